#pragma once

#include "app/core/services/realtime/connectivity_monitor.h"
#include "app/core/services/realtime/realtime_handler_registry.h"
#include "app/core/services/realtime/reconnect_policy.h"
#include "app/core/services/realtime/ws_message.h"
#include "framework/shared_flag.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QWebSocket;

namespace zuvaro {
class AppLifecycle;
class ClockTimer;
enum class AppLifecycleState;
}  // namespace zuvaro

namespace zuvaro {
class Completion;
}

namespace zuvaro::api {
class EndpointManager;
}

namespace zuvaro::app {

class BackgroundKeepAlivePolicyStore;
class WebSocketHeartbeat;
namespace realtime_detail {
struct Channel;
}  // namespace realtime_detail

// The lifecycle states the service reacts to: the desktop's four (see AppLifecycle) and
// "detached", the engine's end of the view, which changes nothing here.
enum class RealtimeLifecycleState { resumed, inactive, hidden, paused, detached };

RealtimeLifecycleState realtimeLifecycleState(AppLifecycleState state);
QString realtimeLifecycleStateName(RealtimeLifecycleState state);

// What the service is built with beside the endpoints and the keep-alive policy.
struct WebSocketServiceOptions {
    // Owned by the service; nullptr gives the platform monitor on the "connectivity" channel.
    std::unique_ptr<ConnectivityMonitor> connectivity;
    // Followed from construction to dispose; nullptr: nothing is followed (the lifecycle
    // reaction is still reachable through didChangeAppLifecycleState).
    AppLifecycle* lifecycle = nullptr;
    // The reconnect jitter in whole seconds, 0 to 4; empty: uniform from QRandomGenerator.
    std::function<int()> jitter;
};

// The one realtime WebSocket connection of the signed-in user: connects with the sign-in
// token, hands every decoded frame to the handlers of its type, queues frames while down,
// re-subscribes chats on every new connection, keeps the connection alive with pings,
// reconnects with growing delays and follows the network and the app's lifecycle.
// UI thread only; every timer and every "now" come from the framework clock.
class WebSocketService : public Notifier<WSConnectionState> {
    Q_OBJECT

public:
    static constexpr int kMaxQueuedFrames = 500;
    static constexpr int kMaxReconnectAttempts = app::kMaxReconnectAttempts;

    WebSocketService(api::EndpointManager& endpoints, BackgroundKeepAlivePolicyStore& keepAlive,
                     WebSocketServiceOptions options = {}, QObject* parent = nullptr);
    ~WebSocketService() override;

    // Opens the connection unless one is open or being opened; completes when this attempt
    // has ended. A caller that joins a pending attempt receives its failure; the caller that
    // started it never does.
    QCoro::Task<void> open(QString token, std::optional<QString> deviceType = std::nullopt,
                           bool isReconnectAttempt = false);
    // Closes the connection; with clearToken also forgets the token, the queue and the
    // subscriptions (sign-out).
    QCoro::Task<void> close(bool clearToken = false);
    // Ends the service for good; the second call does nothing.
    void dispose();

    // Writes the frame (its seq is replaced by the next one) when connected, else queues it
    // ("ping" and "pong" are never queued). True only when it was written to the socket.
    bool send(const WSMessage& message);
    void subscribeChats(const QStringList& chatIds, bool force = false);
    // The handler stays registered as long as the returned registration is kept.
    HandlerRegistration registerHandler(const QString& type, WSHandler handler);
    // Removes the first entry equal to `handler` from the type's list and every registration
    // of that type and handler.
    void removeSpecificHandler(const QString& type, const WSHandler& handler);

    // A text frame from the server, as the open connection receives it: decoded and handed to
    // the handlers of its type ("pong" also answers the heartbeat's ping). Dropped with a log
    // line when it is no frame, and after dispose.
    void handleIncomingText(const QString& text);

    void sendTyping(const QString& chatId, bool typing);
    // Whether the connection is usable for a realtime action: connects when needed and waits
    // up to 10 seconds for it.
    QCoro::Task<bool> ensureConnectedForRealtime();
    // Takes the token the REST client just refreshed and reconnects with it at once.
    void applyRefreshedHttpToken(const QString& token);
    void didChangeAppLifecycleState(RealtimeLifecycleState state);

    // Read by views and tests.
    int latencyMs() const;
    int reconnectAttempts() const { return m_reconnectAttempts; }
    // Handlers registered for a frame type now.
    int handlerCount(const QString& type) const { return m_handlers.count(type); }
    int queueSize() const { return int(m_queue.size()); }
    QList<WSMessage> queuedMessages() const { return m_queue; }
    QSet<QString> subscribedChatIds() const { return m_subscribedChatIds; }
    int missedPongs() const;
    bool isAwaitingPong() const;
    bool isNetworkAvailable() const { return m_networkAvailable; }
    bool hasToken() const { return m_token.has_value() && !m_token->isEmpty(); }
    QString deviceType() const { return m_deviceType; }
    bool isDisposed() const { return m_disposed; }
    bool isConnectPending() const { return m_pendingConnect != nullptr; }
    bool isReconnectScheduled() const;
    bool isReconnectMonitorRunning() const;
    // Milliseconds on the clock's monotonic scale when the app went to the background.
    std::optional<qint64> backgroundSinceMs() const { return m_backgroundSince; }
    int backgroundReconnectCount() const { return m_backgroundReconnectCount; }
    ConnectivityMonitor* connectivityMonitor() const { return m_connectivity.get(); }

    // The address of a connection with `token` on WebSocket endpoint `wsUrl`.
    static QUrl connectionUrl(const QString& wsUrl, const QString& token);

private:
    class StaleConnectionAttempt;
    using Channel = realtime_detail::Channel;

    // Connection.
    QCoro::Task<void> doConnect(QString token, quint64 generation, bool isReconnect);
    QCoro::Task<void> disconnectInternal(bool clearToken, bool invalidateActiveConnection,
                                         bool preserveRecoveringState);
    void startConnectionGeneration();
    void invalidateActiveConnection();
    bool isActiveGeneration(quint64 generation) const { return generation == m_activeGeneration; }
    std::shared_ptr<Channel> takeChannel();
    // Closes the channel's socket (at most 2 s); the destructor aborts the closes still open.
    QCoro::Task<void> closeTracked(std::shared_ptr<Channel> channel);
    void onMessage(const QString& text, quint64 generation);
    void onDone(quint64 generation);
    void onError(quint64 generation, const QString& error);
    void dispatchReconnected();
    bool sendMessage(const WSMessage& frame);
    void enqueueMessage(const WSMessage& frame);
    void flushMessageQueue();
    void publish(WSConnectionState state);
    // Runs connect without waiting and logs what a joined attempt reports.
    void startConnect(QString token, std::optional<QString> deviceType, bool isReconnectAttempt);

    // Heartbeat and reconnection.
    void scheduleReconnect();
    void onReconnectTimer();
    void cancelReconnectSchedule();
    void cancelAllTimers();
    void startReconnectMonitor();
    void onReconnectMonitorTick();
    QCoro::Task<void> forceReconnectIfAllowed(
        QString reason, std::chrono::milliseconds minInterval = std::chrono::seconds(12));
    void startForceReconnectIfAllowed(QString reason,
                                      std::chrono::milliseconds minInterval = std::chrono::seconds(12));
    bool shouldThrottleForceReconnect(std::chrono::milliseconds minInterval) const;
    bool isWithinWindow(const std::optional<qint64>& moment, std::chrono::milliseconds window) const;
    QCoro::Task<void> triggerForceReconnect();
    void startTriggerForceReconnect();
    QCoro::Task<void> enterReconnectMode();
    void onConnectivityChanged(const QStringList& results);
    void scheduleConnectivityHeal();
    void onConnectivityHeal();
    QCoro::Task<void> verifyTransportAfterConnectivityChange();
    void debounceReconnectWhileDisconnected();
    void onReconnectDebounce();
    QCoro::Task<void> handleResumePingTimeout();
    QCoro::Task<bool> quickProbeApiReachable();
    std::chrono::milliseconds backgroundReconnectCooldown() const;
    std::chrono::milliseconds backgroundElapsed() const;
    bool isLongBackground() const;

    // Lifecycle.
    std::chrono::milliseconds effectiveBackgroundPingInterval() const;
    void checkAndReconnect();
    QCoro::Task<void> nudgeReconnectIfConnectivityOnline();

    qint64 nowMs() const;
    ClockTimer* makeTimer(bool singleShot, void (WebSocketService::*onTimeout)());

    api::EndpointManager& m_endpoints;
    BackgroundKeepAlivePolicyStore& m_keepAlive;
    std::unique_ptr<ConnectivityMonitor> m_connectivity;
    std::function<int()> m_jitter;
    QMetaObject::Connection m_lifecycleConnection;
    QMetaObject::Connection m_connectivityConnection;
    // Cleared first thing in the destructor; coroutines check it after every wait.
    std::shared_ptr<SharedFlag> m_alive = std::make_shared<SharedFlag>(true);

    std::shared_ptr<Channel> m_channel;
    QList<std::weak_ptr<Channel>> m_closingChannels;
    std::optional<QString> m_token;
    QString m_deviceType = QStringLiteral("windows");
    quint64 m_generationCounter = 0;
    quint64 m_activeGeneration = 0;
    std::shared_ptr<Completion> m_pendingConnect;
    std::shared_ptr<Completion> m_pendingForceReconnect;

    RealtimeHandlerRegistry m_handlers;
    qint64 m_outgoingSeq = 0;
    QList<WSMessage> m_queue;
    QSet<QString> m_subscribedChatIds;
    bool m_disposed = false;
    bool m_networkAvailable = true;
    bool m_hasConnected = false;
    std::optional<QStringList> m_lastConnectivity;

    std::unique_ptr<WebSocketHeartbeat> m_heartbeat;
    ClockTimer* m_reconnectTimer = nullptr;
    ClockTimer* m_reconnectMonitor = nullptr;
    ClockTimer* m_healTimer = nullptr;
    ClockTimer* m_debounceTimer = nullptr;

    int m_reconnectAttempts = 0;
    int m_backgroundReconnectCount = 0;
    // Moments on the clock's monotonic scale (elapsedMs).
    std::optional<qint64> m_lastConnected;
    std::optional<qint64> m_lastForcedReconnect;
    std::optional<qint64> m_backgroundSince;
    std::optional<qint64> m_lastBackgroundReconnect;
};

// The one realtime connection, tied to the sign-in state: it connects when the user is
// signed in and disconnects (forgetting token, queue and subscriptions) on sign-out.
extern const Provider<WebSocketService> webSocketServiceProvider;

}  // namespace zuvaro::app
