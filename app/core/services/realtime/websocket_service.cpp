/*
 * Runs one token-authenticated QWebSocket connection with coroutines. An attempt enters through
 * open, which joins a pending attempt or lets doConnect open a channel, wire its signals to
 * onMessage, onError and onDone, flush the queue and re-subscribe chats. Those signals carry the
 * generation they were connected under, so raising the generation silences an older attempt.
 * Incoming text is decoded and dispatched to handlers by type, while outgoing frames pass through
 * send to the socket or the queue. Coroutines that touch members after a wait copy m_alive first
 * and check it, because the service may be destroyed meanwhile. Teardown runs through
 * disconnectInternal, for close as well as dispose.
 */
#include "app/core/services/realtime/websocket_service.h"

#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/background_keep_alive_policy_store.h"
#include "app/core/services/realtime/websocket_heartbeat.h"
#include "app/core/services/realtime/websocket_service_p.h"
#include "framework/app_lifecycle.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/completion.h"
#include "framework/diagnostics.h"
#include "framework/json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRandomGenerator>
#include <QWebSocket>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

using realtime_detail::log;

namespace realtime_detail {

void log(QStringView text) {
    // Error texts may quote an address; the token travels in its query.
    debugPrint(redactSecrets(u"[WS] "_s + text));
}

}  // namespace realtime_detail

namespace {

// How the opening wait ended.
struct OpenOutcome {
    enum class Kind { opened, failed, timedOut };
    Kind kind = Kind::failed;
    // Filled only for failed; opened and timedOut leave it empty.
    QString error;
};

constexpr std::chrono::seconds kOpenTimeout(15);
// The log text in closeSocket spells out this limit as "2 s", so the two must change together.
constexpr std::chrono::seconds kCloseTimeout(2);

// Opens `socket` on `url` and waits until it is ready, fails or the time runs out.
QCoro::Task<OpenOutcome> openSocket(QWebSocket* socket, QUrl url) {
    // Shared with the signal callbacks, which hold their own copies through finish.
    auto opened = std::make_shared<Completion>();
    auto outcome = std::make_shared<OpenOutcome>();
    const auto finish = [opened, outcome](OpenOutcome result) {
        // The first event decides. A refused connection can report an error and then a disconnect,
        // and the later one must not overwrite the outcome. The outcome is stored before
        // complete() because completing releases the waiter that reads it.
        if (!opened->isDone()) {
            *outcome = std::move(result);
            opened->complete();
        }
    };
    QList<QMetaObject::Connection> connections;
    connections << QObject::connect(socket, &QWebSocket::connected, socket, [finish] {
        finish({OpenOutcome::Kind::opened, {}});
    });
    connections << QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error),
                                    socket, [finish, socket](QAbstractSocket::SocketError) {
                                        finish({OpenOutcome::Kind::failed, socket->errorString()});
                                    });
    // Covers a peer that ends the connection before the handshake is done without an error being
    // reported first; the close code is then the only detail to show.
    connections << QObject::connect(socket, &QWebSocket::disconnected, socket, [finish, socket] {
        finish({OpenOutcome::Kind::failed,
                u"closed during the handshake (code "_s + QString::number(int(socket->closeCode())) + u')'});
    });
    // Lives in the coroutine frame, so it stays valid across the wait and is destroyed with the
    // frame.
    ClockTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &ClockTimer::timeout, &timer, [finish] {
        finish({OpenOutcome::Kind::timedOut, {}});
    });
    // The timer and all three signal connections are in place before open() is called, so an early
    // failure cannot slip past unheard.
    timer.start(kOpenTimeout);
    socket->open(url);
    Completion::Awaiter awaiter = opened->wait();
    co_await awaiter;
    timer.stop();
    // From here on the socket's signals belong to whoever connects next. doConnect attaches its
    // own listeners, and these would otherwise stay on the socket for its whole life.
    for (const QMetaObject::Connection& connection : std::as_const(connections)) {
        QObject::disconnect(connection);
    }
    co_return *outcome;
}

// Closes the channel's socket and waits at most two seconds for the close to finish; any
// failure is only logged. Touches nothing of the service, so it may outlive it.
QCoro::Task<void> closeSocket(std::shared_ptr<realtime_detail::Channel> channel);

}  // namespace

// The socket gets no QObject parent; the channel is its sole owner and releases it in the
// destructor.
realtime_detail::Channel::Channel() : socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest)) {}

realtime_detail::Channel::~Channel() {
    // Signals are cut before the abort, so nobody hears the disconnect it causes. The delete is
    // deferred because the last reference can be dropped inside one of the socket's own signals,
    // as when onDone releases the channel.
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
}

// Detaches the service's listeners but leaves the socket as it is. Clearing the list makes a
// second call do nothing.
void realtime_detail::Channel::cancelSubscription() {
    for (const QMetaObject::Connection& connection : std::as_const(subscription)) {
        QObject::disconnect(connection);
    }
    subscription.clear();
}

namespace {

QCoro::Task<void> closeSocket(std::shared_ptr<realtime_detail::Channel> channel) {
    if (!channel) {
        co_return;
    }
    // The channel parameter is a shared_ptr held by this coroutine, so the socket stays valid
    // during the wait even after the service has let go of it.
    QWebSocket* socket = channel->socket;
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        co_return;
    }
    if (!socket->isValid()) {
        // No handshake finished: there is nothing to close gracefully.
        socket->abort();
        co_return;
    }
    auto closed = std::make_shared<Completion>();
    // Published on the channel so that the service's destructor can end this wait early.
    channel->closing = closed;
    // Both the disconnected signal and the timer complete the same wait; this flag tells
    // afterwards which one it was.
    auto timedOut = std::make_shared<SharedFlag>(false);
    const QMetaObject::Connection connection =
        QObject::connect(socket, &QWebSocket::disconnected, socket, [closed] { closed->complete(); });
    // Owned by this frame, so that nothing of the wait outlives it.
    ClockTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &ClockTimer::timeout, &timer, [closed, timedOut] {
        *timedOut = true;
        closed->complete();
    });
    timer.start(kCloseTimeout);
    // Starts the close handshake and returns at once; the disconnected signal reports its end. The
    // listener and the timer are already set by then.
    socket->close(QWebSocketProtocol::CloseCodeNormal);
    Completion::Awaiter awaiter = closed->wait();
    co_await awaiter;
    timer.stop();
    QObject::disconnect(connection);
    channel->closing.reset();
    // Nothing is aborted here. The socket goes when the last reference to the channel is released,
    // since the channel's destructor aborts it.
    if (*timedOut) {
        log(u"Close did not finish within 2 s; dropping the socket");
    }
}

}  // namespace

RealtimeLifecycleState realtimeLifecycleState(AppLifecycleState state) {
    switch (state) {
        case AppLifecycleState::resumed:
            return RealtimeLifecycleState::resumed;
        case AppLifecycleState::inactive:
            return RealtimeLifecycleState::inactive;
        case AppLifecycleState::hidden:
            return RealtimeLifecycleState::hidden;
        case AppLifecycleState::paused:
            return RealtimeLifecycleState::paused;
    }
    // Reached only for a value that none of the cases names.
    return RealtimeLifecycleState::detached;
}

// The switch has no default, so a compiler that checks enum switches can point out a newly added
// state that lacks a name.
QString realtimeLifecycleStateName(RealtimeLifecycleState state) {
    switch (state) {
        case RealtimeLifecycleState::resumed:
            return u"resumed"_s;
        case RealtimeLifecycleState::inactive:
            return u"inactive"_s;
        case RealtimeLifecycleState::hidden:
            return u"hidden"_s;
        case RealtimeLifecycleState::paused:
            return u"paused"_s;
        case RealtimeLifecycleState::detached:
            return u"detached"_s;
    }
    return QString();
}

WebSocketService::WebSocketService(api::EndpointManager& endpoints, BackgroundKeepAlivePolicyStore& keepAlive,
                                   WebSocketServiceOptions options, QObject* parent)
    : Notifier<WSConnectionState>(WSConnectionState::disconnected, parent)
    , m_endpoints(endpoints)
    , m_keepAlive(keepAlive)
    , m_connectivity(std::move(options.connectivity))
    , m_jitter(std::move(options.jitter)) {
    if (!m_connectivity) {
        m_connectivity = std::make_unique<ChannelConnectivityMonitor>();
    }
    if (!m_jitter) {
        // The bound is exclusive, so bounded(5) yields 0, 1, 2, 3 or 4.
        m_jitter = [] { return int(QRandomGenerator::global()->bounded(5)); };
    }
    // The hooks capture this without a guard, which holds because the heartbeat is owned by the
    // service and handed to nobody else here.
    WebSocketHeartbeat::Hooks hooks;
    hooks.isDisposed = [this] { return m_disposed; };
    hooks.isConnected = [this] { return state() == WSConnectionState::connected; };
    hooks.sendPing = [this] { send(WSMessage{u"ping"_s, std::nullopt, std::nullopt}); };
    hooks.backgroundPingInterval = [this] { return effectiveBackgroundPingInterval(); };
    hooks.backgroundElapsed = [this] { return backgroundElapsed(); };
    m_heartbeat = std::make_unique<WebSocketHeartbeat>(std::move(hooks));
    QObject::connect(m_heartbeat.get(), &WebSocketHeartbeat::missedPongLimitReached, this,
                     [this] { startForceReconnectIfAllowed(u"pong timeout limit reached"_s); });
    // The handler is a coroutine started from a signal, so there is no caller to await it and it
    // runs detached.
    QObject::connect(m_heartbeat.get(), &WebSocketHeartbeat::resumePongTimedOut, this,
                     [this] { fireAndForget(handleResumePingTimeout()); });
    m_reconnectTimer = makeTimer(true, &WebSocketService::onReconnectTimer);
    m_reconnectMonitor = makeTimer(false, &WebSocketService::onReconnectMonitorTick);
    m_healTimer = makeTimer(true, &WebSocketService::onConnectivityHeal);
    m_debounceTimer = makeTimer(true, &WebSocketService::onReconnectDebounce);

    if (options.lifecycle) {
        // The connection is kept so that dispose can stop following the lifecycle while the
        // service object still exists.
        m_lifecycleConnection = QObject::connect(
            options.lifecycle, &AppLifecycle::stateChanged, this, [this](AppLifecycleState lifecycleState) {
                didChangeAppLifecycleState(realtimeLifecycleState(lifecycleState));
            });
    }
    m_connectivityConnection =
        QObject::connect(m_connectivity.get(), &ConnectivityMonitor::connectivityChanged, this,
                         &WebSocketService::onConnectivityChanged);
}

WebSocketService::~WebSocketService() {
    // Tasks start running when called, so by the time dispose returns, disconnectInternal has
    // taken the channel and closeTracked has listed it among the closing ones. That is why the
    // list is read only afterwards.
    dispose();
    // Whatever is still suspended resumes into a dead service and must stop there.
    *m_alive = false;
    // Closes still under way would wait for the server; a dead service cuts them short.
    const QList<std::weak_ptr<Channel>> closing = std::exchange(m_closingChannels, {});
    for (const std::weak_ptr<Channel>& entry : closing) {
        if (const std::shared_ptr<Channel> channel = entry.lock()) {
            channel->socket->abort();
            // The abort may already have ended the wait through the disconnected signal, and
            // closeSocket then resets closing, hence the check after the abort and not before.
            if (channel->closing) {
                channel->closing->complete();
            }
        }
    }
}

// The timer is a child of the service, so the raw pointers stored in the members need no delete.
ClockTimer* WebSocketService::makeTimer(bool singleShot, void (WebSocketService::*onTimeout)()) {
    auto* timer = new ClockTimer(this);
    timer->setSingleShot(singleShot);
    QObject::connect(timer, &ClockTimer::timeout, this, onTimeout);
    return timer;
}

qint64 WebSocketService::nowMs() const {
    return Clock::current().elapsedMs();
}

int WebSocketService::latencyMs() const {
    return m_heartbeat->latencyMs();
}

int WebSocketService::missedPongs() const {
    return m_heartbeat->missedPongs();
}

bool WebSocketService::isAwaitingPong() const {
    return m_heartbeat->isAwaitingPong();
}

bool WebSocketService::isReconnectScheduled() const {
    return m_reconnectTimer->isActive();
}

bool WebSocketService::isReconnectMonitorRunning() const {
    return m_reconnectMonitor->isActive();
}

void WebSocketService::publish(WSConnectionState next) {
    // Freezes the state after dispose, since a coroutine that was waiting can still resume into a
    // disposed service that is not yet destroyed.
    if (m_disposed) {
        return;
    }
    setState(next);
}

// The token is percent-encoded because it may hold characters with a meaning in a query: "a+b&c"
// becomes "a%2Bb%26c". wsUrl must not have a query of its own, as the "?" is appended
// unconditionally. Strict parsing gives an invalid URL for malformed input instead of a repaired
// one.
QUrl WebSocketService::connectionUrl(const QString& wsUrl, const QString& token) {
    // The service reads the token from the query; "device_type" is always the desktop's value.
    const QString text =
        wsUrl + u"?device_type=windows&token="_s + QString::fromLatin1(QUrl::toPercentEncoding(token));
    return QUrl(text, QUrl::StrictMode);
}

// ---- connect ------------------------------------------------------------------------------

QCoro::Task<void> WebSocketService::open(QString token, std::optional<QString> deviceType,
                                         bool isReconnectAttempt) {
    const std::shared_ptr<SharedFlag> alive = m_alive;
    if (m_disposed) {
        co_return;
    }
    // A forced reconnect under way is allowed to finish first. It may have ended with a newer
    // token than the caller passed, so a stored non-empty token wins; the device type is taken
    // over only if the caller gave none.
    if (m_pendingForceReconnect) {
        const std::shared_ptr<Completion> forced = m_pendingForceReconnect;
        Completion::Awaiter awaiter = forced->wait();
        co_await awaiter;
        if (!*alive || m_disposed) {
            co_return;
        }
        if (hasToken()) {
            token = *m_token;
        }
        if (!deviceType) {
            deviceType = m_deviceType;
        }
    }

    const bool isReconnect = isReconnectAttempt || state() == WSConnectionState::reconnecting;
    // Stored before the pending check, so a caller that joins an attempt still leaves its token
    // for the next one. The attempt being joined goes on with the token it was started with.
    m_token = token;
    m_deviceType = deviceType.value_or(u"windows"_s);

    if (m_pendingConnect) {
        const std::shared_ptr<Completion> pending = m_pendingConnect;
        Completion::Awaiter awaiter = pending->wait();
        co_await awaiter;
        if (!*alive) {
            co_return;
        }
        // Throws the joined attempt's failure to this caller. An attempt ended by
        // invalidateActiveConnection completes without an error, so its joiners return normally.
        pending->rethrowError();
        co_return;
    }
    // Both tests are needed: onDone and onError take the channel away while the state can still
    // read connected, and such a connection must not count as open.
    if (state() == WSConnectionState::connected && m_channel) {
        co_return;
    }

    const auto mine = std::make_shared<Completion>();
    // Set before the state is published and before the first wait, so another open() arriving from
    // then on joins this attempt instead of starting a second socket.
    m_pendingConnect = mine;
    startConnectionGeneration();
    const quint64 generation = m_activeGeneration;
    cancelReconnectSchedule();
    m_heartbeat->forgetPing();
    publish(isReconnect ? WSConnectionState::reconnecting : WSConnectionState::connecting);

    std::exception_ptr failure;
    bool stale = false;
    try {
        co_await doConnect(token, generation, isReconnect);
    } catch (const StaleConnectionAttempt&) {
        stale = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) {
        co_return;
    }
    // A disconnect or a newer attempt may have replaced the pending completion during the wait;
    // clearing it then would hide the newer attempt from callers that should join it.
    const bool wasMine = m_pendingConnect == mine;
    if (wasMine) {
        m_pendingConnect.reset();
    }
    // A replaced attempt neither publishes nor schedules anything, as the state now belongs to
    // whatever replaced it.
    if (failure && !stale && isActiveGeneration(generation)) {
        publish(isReconnect ? WSConnectionState::reconnecting : WSConnectionState::disconnected);
        scheduleReconnect();
        // Callers that joined this attempt get its failure; the one that started it does not.
        mine->complete(failure);
    } else {
        mine->complete();
    }
}

void WebSocketService::startConnect(QString token, std::optional<QString> deviceType,
                                    bool isReconnectAttempt) {
    // The lambda captures nothing and gets everything as parameters. Parameters are copied into
    // the coroutine frame, whereas captures would die with the temporary lambda at the first
    // suspension.
    fireAndForget([](WebSocketService* self, std::shared_ptr<SharedFlag> alive, QString token,
                     std::optional<QString> deviceType, bool isReconnectAttempt) -> QCoro::Task<void> {
        try {
            co_await self->open(std::move(token), std::move(deviceType), isReconnectAttempt);
        } catch (...) {
            if (*alive) {
                log(u"Connect failed: "_s + exceptionText(std::current_exception()));
            }
        }
    }(this, m_alive, std::move(token), std::move(deviceType), isReconnectAttempt));
}

// Makes earlier attempts stale. If an attempt runs under generation 3 and a close raises it to 4,
// callbacks that carry 3 fail isActiveGeneration and return without effect.
void WebSocketService::startConnectionGeneration() {
    ++m_generationCounter;
    m_activeGeneration = m_generationCounter;
}

void WebSocketService::invalidateActiveConnection() {
    startConnectionGeneration();
    // The member is emptied before completing, so a waiter that resumes finds no pending attempt
    // and does not join the dead one.
    if (const std::shared_ptr<Completion> pending = std::exchange(m_pendingConnect, nullptr)) {
        pending->complete();
    }
}

QCoro::Task<void> WebSocketService::doConnect(QString token, quint64 generation, bool isReconnect) {
    const std::shared_ptr<SharedFlag> alive = m_alive;
    const QString endpoint = m_endpoints.currentWsUrl();
    const QUrl url = connectionUrl(endpoint, token);
    const auto channel = std::make_shared<Channel>();
    // The generation was taken before open published the new state. If it was replaced since, the
    // attempt ends here, before its channel displaces m_channel.
    if (!isActiveGeneration(generation)) {
        throw StaleConnectionAttempt();
    }
    m_channel = channel;
    // Never the query: it carries the token.
    log(u"Connecting to "_s + url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo) +
        (isReconnect ? u" (reconnect)"_s : QString()));

    const OpenOutcome outcome = co_await openSocket(channel->socket, url);
    if (!*alive) {
        co_return;
    }

    std::exception_ptr failure;
    if (outcome.kind == OpenOutcome::Kind::timedOut) {
        failure = std::make_exception_ptr(realtime_detail::WebSocketTimeoutError());
    } else if (outcome.kind == OpenOutcome::Kind::failed) {
        failure = std::make_exception_ptr(realtime_detail::WebSocketOpenError(outcome.error.toStdString()));
    } else if (!isActiveGeneration(generation) || m_channel != channel) {
        failure = std::make_exception_ptr(StaleConnectionAttempt());
    }

    if (!failure) {
        QWebSocket* socket = channel->socket;
        channel->subscription << QObject::connect(
            socket, &QWebSocket::textMessageReceived, this,
            [this, generation](const QString& text) { onMessage(text, generation); });
        channel->subscription << QObject::connect(
            socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this, generation, socket](QAbstractSocket::SocketError) {
                onError(generation, socket->errorString());
            });
        channel->subscription << QObject::connect(socket, &QWebSocket::disconnected, this,
                                                  [this, generation] { onDone(generation); });
        // Binary frames are not part of the protocol and are not listened to.

        publish(WSConnectionState::connected);
        m_reconnectAttempts = 0;
        m_lastConnected = nowMs();
        m_heartbeat->connectionOpened();
        log(u"Connected"_s + (isReconnect ? u" (reconnect)"_s : QString()));

        m_heartbeat->startForeground();
        fireAndForget(m_endpoints.markWsSuccess(endpoint));
        m_debounceTimer->stop();
        flushMessageQueue();
        if (!m_subscribedChatIds.isEmpty()) {
            // A QSet has no defined order, so the ids are sorted to give the same frame for the
            // same set. Force is needed because these ids are already in the set and would
            // otherwise be filtered out.
            QStringList ids(m_subscribedChatIds.cbegin(), m_subscribedChatIds.cend());
            std::sort(ids.begin(), ids.end());
            subscribeChats(ids, true);
        }
        m_hasConnected = true;
        if (isReconnect) {
            // Comes last, so handlers of "reconnected" run when the queue has been flushed and the
            // chats have been subscribed again.
            dispatchReconnected();
        }
        co_return;
    }

    // An attempt whose generation was replaced meanwhile (a disconnect, a newer connect)
    // ends quietly, whatever made its opening fail.
    bool stale = !isActiveGeneration(generation);
    try {
        std::rethrow_exception(failure);
    } catch (const StaleConnectionAttempt&) {
        stale = true;
    } catch (...) {
    }
    if (!stale) {
        log(u"Connection failed: "_s + exceptionText(failure));
        co_await m_endpoints.markWsFailure(endpoint);
        if (!*alive) {
            co_return;
        }
        // Reporting the failure is a wait too, and a newer attempt may have installed its own
        // channel meanwhile; only this attempt's channel may be cleared.
        if (isActiveGeneration(generation) && m_channel == channel) {
            m_channel.reset();
        }
    }
    channel->cancelSubscription();
    co_await closeTracked(channel);
    if (!*alive) {
        co_return;
    }
    if (stale) {
        throw StaleConnectionAttempt();
    }
    // Goes to open, which publishes the state, schedules the retry and passes the failure to
    // joined callers.
    std::rethrow_exception(failure);
}

// ---- receiving ----------------------------------------------------------------------------

void WebSocketService::onMessage(const QString& text, quint64 generation) {
    if (isActiveGeneration(generation)) {
        handleIncomingText(text);
    }
}

void WebSocketService::handleIncomingText(const QString& text) {
    if (m_disposed) {
        return;
    }
    QString error;
    const std::optional<DecodedFrame> decoded = decodeServerFrame(text, &error);
    if (!decoded) {
        log(u"Dropping a frame: "_s + error);
        return;
    }
    const QString& type = decoded->type;
    const QJsonObject& frame = decoded->frame;
    // Handlers see a frame before the heartbeat does, so handlers for "pong" run while the ping
    // still counts as unanswered.
    m_handlers.dispatch(type, frame);
    if (type == u"pong") {
        m_heartbeat->pongReceived();
    }
}

void WebSocketService::dispatchReconnected() {
    m_handlers.dispatch(u"reconnected"_s, QJsonObject());
}

void WebSocketService::onDone(quint64 generation) {
    if (!isActiveGeneration(generation)) {
        return;
    }
    int code = 0;
    QString reason;
    // The close code and reason are read here because taking the channel below can destroy the
    // socket's owner.
    if (m_channel) {
        code = int(m_channel->socket->closeCode());
        reason = m_channel->socket->closeReason();
    }
    log(u"Connection closed (code "_s + QString::number(code) + u", reason \""_s + reason + u"\")"_s);
    if (m_disposed) {
        return;
    }
    m_heartbeat->stopPinging();
    if (const std::shared_ptr<Channel> channel = takeChannel()) {
        channel->cancelSubscription();
    }
    scheduleReconnect();
}

void WebSocketService::onError(quint64 generation, const QString& error) {
    if (!isActiveGeneration(generation)) {
        return;
    }
    log(u"Connection error: "_s + error);
    if (m_disposed) {
        return;
    }
    cancelAllTimers();
    // Dropping the subscription keeps the disconnected signal that may follow an error from
    // reaching onDone and scheduling a second reconnect.
    if (const std::shared_ptr<Channel> channel = takeChannel()) {
        channel->cancelSubscription();
    }
    scheduleReconnect();
}

QCoro::Task<void> WebSocketService::closeTracked(std::shared_ptr<Channel> channel) {
    const std::shared_ptr<SharedFlag> alive = m_alive;
    m_closingChannels.append(channel);
    co_await closeSocket(channel);
    if (*alive) {
        // The list holds weak references, so it never keeps a channel alive. Entries that expired
        // in the meantime are swept out together with this one.
        m_closingChannels.removeIf([&channel](const std::weak_ptr<Channel>& closing) {
            const std::shared_ptr<Channel> other = closing.lock();
            return !other || other == channel;
        });
    }
}

std::shared_ptr<realtime_detail::Channel> WebSocketService::takeChannel() {
    return std::exchange(m_channel, nullptr);
}

// ---- sending ------------------------------------------------------------------------------

bool WebSocketService::send(const WSMessage& message) {
    if (m_disposed) {
        return false;
    }
    // A number is used up by each call, even if the frame is then dropped, and a queued frame
    // keeps its own. After 7, an offline typing frame is queued as 8, an offline ping takes 9 and
    // is dropped, and the next frame is 10.
    WSMessage frame{message.type, ++m_outgoingSeq, message.data};
    if (state() == WSConnectionState::connected) {
        return sendMessage(frame);
    }
    if (frame.type != u"ping" && frame.type != u"pong") {
        enqueueMessage(frame);
    }
    return false;
}

bool WebSocketService::sendMessage(const WSMessage& frame) {
    // A frame that cannot be written waits for the next connection, whatever its type; that
    // includes the moment between taking the channel away and publishing the new state.
    if (!m_channel || m_channel->socket->state() != QAbstractSocket::ConnectedState) {
        enqueueMessage(frame);
        return false;
    }
    const qint64 written = m_channel->socket->sendTextMessage(frame.toJsonString());
    if (written <= 0) {
        enqueueMessage(frame);
        return false;
    }
    return true;
}

void WebSocketService::enqueueMessage(const WSMessage& frame) {
    // At the limit the new frame is lost and the older ones stay: with 500 waiting, the 501st is
    // dropped.
    if (m_queue.size() >= kMaxQueuedFrames) {
        log(u"Queue full, dropping: "_s + frame.type);
        return;
    }
    m_queue.append(frame);
}

void WebSocketService::flushMessageQueue() {
    if (m_queue.isEmpty()) {
        return;
    }
    // The queue is emptied first because sendMessage puts a frame it cannot write back into
    // m_queue, which must not be the list being walked.
    const QList<WSMessage> frames = std::exchange(m_queue, {});
    log(u"Sending "_s + QString::number(frames.size()) + u" queued frames"_s);
    for (qsizetype i = 0; i < frames.size(); ++i) {
        if (state() != WSConnectionState::connected) {
            // Keeps the unsent rest in order. If the state changes after two of five frames, those
            // at index 2 to 4 go back.
            m_queue.append(frames.mid(i));
            return;
        }
        sendMessage(frames.at(i));
    }
}

// Ids are trimmed, and empty or already known ones are skipped unless forced. With "a" known, [" a
// ", "", "b"] sends only "b"; with force it sends "a" and "b". Ids are remembered even while
// offline, so the next connection subscribes them.
void WebSocketService::subscribeChats(const QStringList& chatIds, bool force) {
    QStringList kept;
    for (const QString& chatId : chatIds) {
        const QString id = chatId.trimmed();
        if (!id.isEmpty() && (force || !m_subscribedChatIds.contains(id))) {
            kept.append(id);
        }
    }
    if (kept.isEmpty()) {
        return;
    }
    for (const QString& id : std::as_const(kept)) {
        m_subscribedChatIds.insert(id);
    }
    send(WSMessage{u"subscribe"_s, std::nullopt,
                   QJsonObject{{u"chat_ids"_s, QJsonArray::fromStringList(kept)}}});
}

// ---- handlers -----------------------------------------------------------------------------

HandlerRegistration WebSocketService::registerHandler(const QString& type, WSHandler handler) {
    return m_handlers.add(type, std::move(handler));
}

void WebSocketService::removeSpecificHandler(const QString& type, const WSHandler& handler) {
    m_handlers.removeSpecific(type, handler);
}

void WebSocketService::sendTyping(const QString& chatId, bool typing) {
    send(WSMessage{u"typing"_s, std::nullopt,
                   QJsonObject{{u"chat_id"_s, chatId}, {u"action"_s, typing ? u"start"_s : u"stop"_s}}});
}

// ---- disconnect and dispose ---------------------------------------------------------------

QCoro::Task<void> WebSocketService::close(bool clearToken) {
    co_await disconnectInternal(clearToken, true, false);
}

QCoro::Task<void> WebSocketService::disconnectInternal(bool clearToken, bool invalidate,
                                                       bool preserveRecoveringState) {
    const std::shared_ptr<SharedFlag> alive = m_alive;
    // Done before anything else, so a pending attempt and late signals of the old socket are
    // already stale when the wait below begins.
    if (invalidate) {
        invalidateActiveConnection();
    }
    if (clearToken) {
        m_token.reset();
        m_reconnectAttempts = 0;
        m_hasConnected = false;
        m_lastConnected.reset();
        m_lastForcedReconnect.reset();
        m_queue.clear();
        m_subscribedChatIds.clear();
    }
    cancelAllTimers();
    m_heartbeat->reset();

    const std::shared_ptr<Channel> channel = takeChannel();
    if (channel) {
        channel->cancelSubscription();
        co_await closeTracked(channel);
        if (!*alive) {
            co_return;
        }
    }
    if (!m_disposed) {
        // Reconnecting is shown only if the caller asked for it and a token is left to reconnect
        // with. After clearToken there is none, so the result is disconnected.
        publish(preserveRecoveringState && hasToken() ? WSConnectionState::reconnecting
                                                      : WSConnectionState::disconnected);
    }
}

void WebSocketService::dispose() {
    if (m_disposed) {
        return;
    }
    // Set before the teardown, so that the steps below and any coroutine resuming later can
    // neither publish a state nor send a frame.
    m_disposed = true;
    log(u"Disposing"_s);
    QObject::disconnect(m_lifecycleConnection);
    QObject::disconnect(m_connectivityConnection);
    cancelAllTimers();
    // Runs up to its first wait before returning; the rest of the close finishes in the
    // background. The token is left in place, but the queue is emptied below.
    fireAndForget(disconnectInternal(false, true, false));
    m_handlers.clear();
    m_queue.clear();
}

}  // namespace zuvaro::app

#include "moc_websocket_service.cpp"
