// Reconnection with backoff, forced reconnects, the reactions to network changes and to an
// unanswered resume ping.

#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/background_keep_alive_policy_store.h"
#include "app/core/services/realtime/reconnect_policy.h"
#include "app/core/services/realtime/websocket_heartbeat.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/realtime/websocket_service_p.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/completion.h"
#include "framework/diagnostics.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

using realtime_detail::log;

namespace {

// The give-up message in scheduleReconnect spells out these 45 s, so the two have to change
// together.
constexpr std::chrono::seconds kReconnectMonitorInterval(45);
constexpr std::chrono::seconds kConnectedGrace(6);
constexpr std::chrono::seconds kNetworkEventWindow(5);
constexpr std::chrono::milliseconds kHealDelay(400);
constexpr std::chrono::milliseconds kDebounceDelay(600);
constexpr std::chrono::seconds kProbeTimeout(4);

// Cuts to whole seconds for the log: 1999 ms shows as 1s.
QString seconds(std::chrono::milliseconds span) {
    return QString::number(std::chrono::duration_cast<std::chrono::seconds>(span).count()) + u's';
}

}  // namespace

// ---- reconnect schedule -------------------------------------------------------------------

void WebSocketService::scheduleReconnect() {
    // A retry already waiting is kept, so several reports of one loss neither push it back nor use
    // up more attempts.
    if (m_disposed || m_reconnectTimer->isActive()) {
        return;
    }
    ReconnectInput input;
    input.attempts = m_reconnectAttempts;
    input.hasToken = hasToken();
    // The jitter source is asked only when an attempt can follow, as before.
    if (input.attempts < kMaxReconnectAttempts && input.hasToken) {
        input.jitterSeconds = std::clamp(m_jitter(), 0, 4);
    }
    // Both cooldown fields stay empty in the foreground, which is how nextReconnect tells the two
    // cases apart.
    if (m_backgroundSince) {
        input.backgroundCooldown = backgroundReconnectCooldown();
        if (m_lastBackgroundReconnect) {
            input.sinceBackgroundReconnect = std::chrono::milliseconds(nowMs() - *m_lastBackgroundReconnect);
        }
    }
    const ReconnectDecision decision = nextReconnect(input);
    if (decision.action == ReconnectDecision::Action::giveUp) {
        log(u"Reconnect attempts exhausted; monitoring every 45 s"_s);
        // The monitor acts on the disconnected state, and its tick sets the attempts back to 0, so
        // giving up here ends the backoff but not the reconnecting.
        publish(WSConnectionState::disconnected);
        startReconnectMonitor();
        return;
    }
    if (decision.action == ReconnectDecision::Action::stay) {
        return;
    }
    publish(WSConnectionState::reconnecting);

    QString background = u"foreground"_s;
    // Recorded after the decision, so this reconnect is measured against the previous one and not
    // against itself.
    if (input.backgroundCooldown) {
        m_lastBackgroundReconnect = nowMs();
        ++m_backgroundReconnectCount;
        background = u"background (long "_s + (isLongBackground() ? u"yes"_s : u"no"_s) + u", cooldown "_s +
                     seconds(*input.backgroundCooldown) + u", remaining "_s +
                     seconds(decision.cooldownRemaining) + u", count "_s +
                     QString::number(m_backgroundReconnectCount) + u')';
    }
    // Raised only now, while the base delay in the log uses the value from before. With 3 attempts
    // so far and a jitter of 2 s, the foreground delay is (2 << 3) + 2 = 18 s, logged as attempt 4
    // with base 16s.
    ++m_reconnectAttempts;
    log(u"Reconnecting in "_s + seconds(decision.delay) + u" (attempt "_s +
        QString::number(m_reconnectAttempts) + u", base "_s +
        QString::number(foregroundReconnectDelay(input.attempts, 0).count()) + u"s, jitter "_s +
        QString::number(input.jitterSeconds) + u"s, "_s + background + u')');
    m_reconnectTimer->start(decision.delay);
}

// The token is checked again because a sign-out may have come while the timer ran.
void WebSocketService::onReconnectTimer() {
    if (m_disposed || !hasToken()) {
        return;
    }
    startConnect(*m_token, m_deviceType, true);
}

// The heal and debounce timers keep running; cancelAllTimers stops those as well.
void WebSocketService::cancelReconnectSchedule() {
    m_reconnectTimer->stop();
    m_reconnectMonitor->stop();
}

void WebSocketService::cancelAllTimers() {
    m_heartbeat->stopAll();
    m_reconnectTimer->stop();
    m_reconnectMonitor->stop();
    m_healTimer->stop();
    m_debounceTimer->stop();
}

void WebSocketService::startReconnectMonitor() {
    m_reconnectMonitor->stop();
    m_reconnectMonitor->start(kReconnectMonitorInterval);
}

void WebSocketService::onReconnectMonitorTick() {
    // The monitor repeats until it finds the service connected or disposed and then stops itself.
    // A tick that meets a connect in progress does nothing and leaves it to the next one.
    if (m_disposed || state() == WSConnectionState::connected) {
        m_reconnectMonitor->stop();
        return;
    }
    if (hasToken() &&
        (state() == WSConnectionState::disconnected || state() == WSConnectionState::reconnecting)) {
        log(u"Reconnect monitor: forcing a reconnect"_s);
        // Gives the backoff its full set of attempts again should this reconnect fail.
        m_reconnectAttempts = 0;
        startTriggerForceReconnect();
    }
}

std::chrono::milliseconds WebSocketService::backgroundElapsed() const {
    return m_backgroundSince ? std::chrono::milliseconds(nowMs() - *m_backgroundSince) : 0ms;
}

bool WebSocketService::isLongBackground() const {
    return m_backgroundSince && backgroundElapsed() >= m_keepAlive.profile().longBackgroundThreshold;
}

std::chrono::milliseconds WebSocketService::backgroundReconnectCooldown() const {
    if (!m_backgroundSince) {
        return 0ms;
    }
    const BackgroundKeepAliveProfile& profile = m_keepAlive.profile();
    // The short cooldown holds for the first few reconnects of a short background. With
    // shortCooldownAttempts at 3, counts 0, 1 and 2 get it and count 3 gets the long one; past the
    // long-background threshold the count no longer matters.
    if (!isLongBackground() && m_backgroundReconnectCount < profile.shortCooldownAttempts) {
        return profile.shortReconnectCooldown;
    }
    return profile.longReconnectCooldown;
}

// ---- forced reconnects --------------------------------------------------------------------

bool WebSocketService::isWithinWindow(const std::optional<qint64>& moment,
                                      std::chrono::milliseconds window) const {
    // An empty moment is outside every window, and so is an age equal to the window: with 5 s,
    // 4999 ms is inside and 5000 ms is not.
    return moment && nowMs() - *moment < window.count();
}

// Holds back a forced reconnect that follows another too closely, and one that would tear down a
// connection opened less than 6 s ago.
bool WebSocketService::shouldThrottleForceReconnect(std::chrono::milliseconds minInterval) const {
    return isWithinWindow(m_lastForcedReconnect, minInterval) ||
           (state() == WSConnectionState::connected && isWithinWindow(m_lastConnected, kConnectedGrace));
}

QCoro::Task<void> WebSocketService::forceReconnectIfAllowed(QString reason,
                                                            std::chrono::milliseconds minInterval) {
    if (m_disposed || !hasToken()) {
        co_return;
    }
    // A connect in progress may already bring the fresh connection that is asked for. Skipping
    // here leaves m_lastForcedReconnect alone, so a later request is not throttled because of this
    // one.
    if (m_pendingConnect) {
        log(u"Forced reconnect skipped (connect pending): "_s + reason);
        co_return;
    }
    if (shouldThrottleForceReconnect(minInterval)) {
        log(u"Forced reconnect throttled: "_s + reason);
        co_return;
    }
    log(u"Forcing a reconnect: "_s + reason);
    // Set before the wait, so a second request arriving while the old connection closes is
    // throttled.
    m_lastForcedReconnect = nowMs();
    co_await triggerForceReconnect();
}

void WebSocketService::startForceReconnectIfAllowed(QString reason, std::chrono::milliseconds minInterval) {
    // Everything is passed as a parameter and nothing is captured: the lambda object is a
    // temporary that is gone after this statement, while parameters are kept in the coroutine's
    // frame across its suspensions.
    fireAndForget([](WebSocketService* self, std::shared_ptr<SharedFlag> alive, QString reason,
                     std::chrono::milliseconds minInterval) -> QCoro::Task<void> {
        try {
            co_await self->forceReconnectIfAllowed(reason, minInterval);
        } catch (...) {
            if (*alive) {
                log(u"Forced reconnect failed: "_s + exceptionText(std::current_exception()));
            }
        }
    }(this, m_alive, std::move(reason), minInterval));
}

// Closes the current connection and opens a new one at once, without backoff or throttling.
// m_pendingForceReconnect marks the closing part only, so that callers arriving meanwhile share
// one close.
QCoro::Task<void> WebSocketService::triggerForceReconnect() {
    const std::shared_ptr<SharedFlag> alive = m_alive;
    if (m_disposed) {
        co_return;
    }
    if (m_pendingForceReconnect) {
        // The first caller resets the member before it completes, so this copy keeps the
        // completion alive. Only the close is waited for; opening is left to that first caller.
        const std::shared_ptr<Completion> running = m_pendingForceReconnect;
        Completion::Awaiter awaiter = running->wait();
        co_await awaiter;
        co_return;
    }
    const auto mine = std::make_shared<Completion>();
    m_pendingForceReconnect = mine;
    // Copied before the close, so the new connection uses the device type that was set when the
    // reconnect began.
    const QString deviceType = m_deviceType;

    invalidateActiveConnection();
    publish(WSConnectionState::reconnecting);
    // A failed close is held back until the waiters are released; thrown from here, it would leave
    // them suspended and the pending mark set.
    std::exception_ptr failure;
    try {
        co_await disconnectInternal(false, false, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) {
        co_return;
    }
    // Cleared before complete(), so that whoever resumes from it finds no close pending and does
    // not wait on a finished one.
    if (m_pendingForceReconnect == mine) {
        m_pendingForceReconnect.reset();
    }
    // Every connect that waited for the close goes on now.
    mine->complete();
    if (failure) {
        std::rethrow_exception(failure);
    }

    m_reconnectAttempts = 0;
    // Token and disposal are read again after the close, since either may have changed during it:
    // a sign-out stops here and a refreshed token is used.
    if (!m_disposed && hasToken()) {
        co_await open(*m_token, deviceType, true);
    }
}

void WebSocketService::startTriggerForceReconnect() {
    // As in startForceReconnectIfAllowed, the service and its flag go in as parameters because the
    // coroutine outlives the lambda.
    fireAndForget([](WebSocketService* self, std::shared_ptr<SharedFlag> alive) -> QCoro::Task<void> {
        try {
            co_await self->triggerForceReconnect();
        } catch (...) {
            if (*alive) {
                log(u"Forced reconnect failed: "_s + exceptionText(std::current_exception()));
            }
        }
    }(this, m_alive));
}

// Drops the connection and goes through the backoff, where triggerForceReconnect would open again
// at once. That suits a lost network, on which an immediate connect has little chance.
QCoro::Task<void> WebSocketService::enterReconnectMode() {
    const std::shared_ptr<SharedFlag> alive = m_alive;
    if (m_disposed || !hasToken() ||
        (state() == WSConnectionState::reconnecting && m_reconnectTimer->isActive())) {
        co_return;
    }
    log(u"Entering reconnect mode"_s);
    invalidateActiveConnection();
    co_await disconnectInternal(false, false, true);
    if (!*alive) {
        co_return;
    }
    scheduleReconnect();
}

// ---- network changes ----------------------------------------------------------------------

void WebSocketService::onConnectivityChanged(const QStringList& results) {
    // Only an identical list is dropped. A switch between two kinds of network gets through
    // although both are online, because the old socket may not survive it.
    if (m_lastConnectivity && *m_lastConnectivity == results) {
        return;
    }
    m_lastConnectivity = results;
    const bool available = ConnectivityMonitor::isOnline(results);
    // The old value is read before it is overwritten; the pair tells a restored network from a
    // mere switch. Both are kept up to date even without a token.
    const bool wasAvailable = m_networkAvailable;
    m_networkAvailable = available;
    log(u"Connectivity changed: "_s + results.join(u',') + (available ? u" (online)"_s : u" (offline)"_s));
    if (!hasToken()) {
        return;
    }
    // Online before and after means the network was switched: a live connection is tested, a
    // missing one is retried soon, and a connect in progress is left alone.
    if (available && wasAvailable) {
        switch (state()) {
            case WSConnectionState::disconnected:
            case WSConnectionState::reconnecting:
                debounceReconnectWhileDisconnected();
                break;
            case WSConnectionState::connected:
                scheduleConnectivityHeal();
                break;
            case WSConnectionState::connecting:
                break;
        }
    } else if (available) {
        // The forced reconnect takes over, so a waiting debounce must not start a connect beside
        // it.
        m_debounceTimer->stop();
        m_reconnectAttempts = 0;
        startForceReconnectIfAllowed(u"network restored from offline"_s, kNetworkEventWindow);
    } else if (m_hasConnected && state() != WSConnectionState::connecting) {
        fireAndForget(enterReconnectMode());
    }
}

void WebSocketService::scheduleConnectivityHeal() {
    m_healTimer->start(kHealDelay);
}

void WebSocketService::onConnectivityHeal() {
    // The 400 ms since the event may have brought a sign-out or the loss of the network, so the
    // conditions are checked afresh.
    if (m_disposed || !hasToken() || !m_networkAvailable) {
        return;
    }
    if (state() == WSConnectionState::connected) {
        fireAndForget(verifyTransportAfterConnectivityChange());
    } else if (state() == WSConnectionState::disconnected) {
        m_reconnectAttempts = 0;
        startConnect(*m_token, m_deviceType, true);
    }
}

QCoro::Task<void> WebSocketService::verifyTransportAfterConnectivityChange() {
    const std::shared_ptr<SharedFlag> alive = m_alive;
    if (m_disposed || state() != WSConnectionState::connected) {
        co_return;
    }
    const bool reachable = co_await quickProbeApiReachable();
    if (!*alive) {
        co_return;
    }
    log(u"API probe after connectivity change: "_s + (reachable ? u"reachable"_s : u"unreachable"_s));
    // The probe can take several seconds; a connection lost meanwhile already has its own
    // reconnect.
    if (m_disposed || state() != WSConnectionState::connected) {
        co_return;
    }
    // A reachable API proves the network works but not that the old socket survived the switch, so
    // the socket gets a ping of its own. Without the API the socket is given up directly.
    if (reachable) {
        m_heartbeat->sendResumePing();
    } else {
        startForceReconnectIfAllowed(u"api probe failed after connectivity change"_s);
    }
}

void WebSocketService::debounceReconnectWhileDisconnected() {
    m_debounceTimer->start(kDebounceDelay);
}

void WebSocketService::onReconnectDebounce() {
    // Connected or connecting by now means the 600 ms wait has made this retry needless.
    if (m_disposed || !hasToken() || !m_networkAvailable || state() == WSConnectionState::connected ||
        state() == WSConnectionState::connecting) {
        return;
    }
    if (m_pendingConnect) {
        return;
    }
    m_reconnectAttempts = 0;
    // Reconnecting without a timer goes through the throttled path, which also closes what is left
    // of the old connection. Otherwise the backoff still waiting is dropped for an immediate
    // connect.
    if (state() == WSConnectionState::reconnecting && !m_reconnectTimer->isActive()) {
        startForceReconnectIfAllowed(u"connectivity event while offline"_s, kNetworkEventWindow);
    } else {
        m_reconnectTimer->stop();
        startConnect(*m_token, m_deviceType, true);
    }
}

// ---- resume ping --------------------------------------------------------------------------

QCoro::Task<void> WebSocketService::handleResumePingTimeout() {
    const std::shared_ptr<SharedFlag> alive = m_alive;
    // The pong may have arrived, or the connection gone, before this coroutine ran; neither counts
    // as a time-out.
    if (m_disposed || state() != WSConnectionState::connected || !m_heartbeat->isAwaitingPong()) {
        co_return;
    }
    const int timeouts = m_heartbeat->noteResumePingTimeout();
    log(u"Resume ping timed out ("_s + QString::number(timeouts) + u')');
    // The first time-out comes 8 s after the ping. If the probe succeeds, a second ping follows 2
    // s later and has 8 s too, so a dead socket behind a working network is replaced about 18 s
    // after the first ping, plus the probe's time.
    if (timeouts >= 2) {
        m_heartbeat->clearResumePingTimeouts();
        startForceReconnectIfAllowed(u"resume ping timed out twice"_s);
        co_return;
    }
    const bool reachable = co_await quickProbeApiReachable();
    if (!*alive) {
        co_return;
    }
    log(u"API probe after resume ping time-out: "_s + (reachable ? u"reachable"_s : u"unreachable"_s));
    // A pong that came during the probe settles the matter, and pongReceived has already cleared
    // the count.
    if (m_disposed || state() != WSConnectionState::connected || !m_heartbeat->isAwaitingPong()) {
        co_return;
    }
    if (reachable) {
        m_heartbeat->retryResumePingLater();
    } else {
        // Cleared so that this time-out is not added to the next one, which would then count as
        // the second in a row.
        m_heartbeat->clearResumePingTimeouts();
        startForceReconnectIfAllowed(u"resume ping timeout and api probe failed"_s);
    }
}

// ---- API probe ----------------------------------------------------------------------------

QCoro::Task<bool> WebSocketService::quickProbeApiReachable() {
    const QUrl url(m_endpoints.currentApiUrl());
    if (!url.isValid() || url.scheme().isEmpty()) {
        co_return false;
    }
    // A client of its own, so that the probe shares no connection with the REST client.
    auto manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    // A redirect is already an answer from the host; following it would test some other address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = manager->get(request);

    // The time-out and the reply's end complete the same object, and the flag tells afterwards
    // which came first.
    auto finished = std::make_shared<Completion>();
    auto timedOut = std::make_shared<SharedFlag>(false);
    ClockTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &ClockTimer::timeout, &timer, [finished, timedOut] {
        *timedOut = true;
        finished->complete();
    });
    // Four seconds to reach the host, then four more for its answer.
    QObject::connect(reply, &QNetworkReply::requestSent, &timer, [&timer] { timer.start(kProbeTimeout); });
    // The body is read and thrown away, so a long answer does not pile up in memory.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->readAll(); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [finished] { finished->complete(); });
    timer.start(kProbeTimeout);
    Completion::Awaiter awaiter = finished->wait();
    co_await awaiter;
    timer.stop();

    // The status attribute is set only when an HTTP response came in, so 404 or 500 still counts
    // as reachable while a refused connection or a failed name lookup does not.
    const bool answered = !*timedOut && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // abort() emits finished on a running reply, so the slots are disconnected before it.
    reply->disconnect();
    reply->abort();
    reply->deleteLater();
    // Deleting the manager from inside a reply's signal is not safe; let the loop do it.
    manager.release()->deleteLater();
    co_return answered;
}

}  // namespace zuvaro::app
