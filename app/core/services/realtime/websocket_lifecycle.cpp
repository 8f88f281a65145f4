// The service's reaction to the app's lifecycle, the on-demand connection and the token hand-over.

#include "app/core/services/background_keep_alive_policy_store.h"
#include "app/core/services/realtime/websocket_heartbeat.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/realtime/websocket_service_p.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/completion.h"
#include "framework/diagnostics.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

using realtime_detail::log;

namespace {

constexpr std::chrono::milliseconds kEnsurePollInterval(120);
constexpr std::chrono::seconds kEnsureDeadline(10);

// Resumes after `span` on the clock unless `context` goes first (then never). Kept here rather
// than zuvaro::delay, whose context guard outlives its firing timer.
QCoro::Task<void> pause(std::chrono::milliseconds span, QObject* context) {
    // Shared with the timer's callback, so the completion lives as long as either side needs it.
    auto elapsed = std::make_shared<Completion>();
    ClockTimer::singleShot(span, context, [elapsed] { elapsed->complete(); });
    Completion::Awaiter awaiter = elapsed->wait();
    co_await awaiter;
}

}  // namespace

void WebSocketService::didChangeAppLifecycleState(RealtimeLifecycleState lifecycleState) {
    log(u"App lifecycle changed: "_s + realtimeLifecycleStateName(lifecycleState));
    if (m_disposed) {
        return;
    }
    switch (lifecycleState) {
        case RealtimeLifecycleState::resumed:
            // The background marks are cleared before any reconnect below, because
            // scheduleReconnect and the cooldown read them: a retry after the resume then follows
            // the foreground delays.
            m_backgroundSince.reset();
            m_heartbeat->forgetBackgroundPing();
            m_lastBackgroundReconnect.reset();
            m_backgroundReconnectCount = 0;
            m_keepAlive.load();
            if (state() == WSConnectionState::connected) {
                m_heartbeat->startForeground();
            }
            // This acts on the state as it is now; the nudge after it waits for a connectivity
            // reading and catches a reconnect that has neither a timer nor a pending connect.
            checkAndReconnect();
            fireAndForget(nudgeReconnectIfConnectivityOnline());
            break;
        case RealtimeLifecycleState::paused:
        case RealtimeLifecycleState::hidden:
            // Both hidden and paused may arrive on the way to the background; the first one sets
            // the start, so the elapsed time is not cut short by the second.
            if (!m_backgroundSince) {
                m_backgroundSince = nowMs();
            }
            // The tick keeps the normal interval even in a long background; the heartbeat asks its
            // hook for the current interval and passes over ticks that come too early.
            m_heartbeat->startBackground(m_keepAlive.profile().backgroundPingInterval);
            if (state() == WSConnectionState::connected) {
                m_heartbeat->markAlive();
            }
            break;
        case RealtimeLifecycleState::inactive:
        case RealtimeLifecycleState::detached:
            break;
    }
}

std::chrono::milliseconds WebSocketService::effectiveBackgroundPingInterval() const {
    const BackgroundKeepAliveProfile& profile = m_keepAlive.profile();
    return isLongBackground() ? profile.longBackgroundPingInterval : profile.backgroundPingInterval;
}

void WebSocketService::checkAndReconnect() {
    // An attempt already under way is left alone. A connected socket is tested with a resume ping,
    // unless a ping is outstanding whose pong wait already does that.
    if (!hasToken() || state() == WSConnectionState::reconnecting ||
        state() == WSConnectionState::connecting) {
        return;
    }
    if (state() == WSConnectionState::disconnected) {
        log(u"Reconnecting after resume..."_s);
        m_reconnectAttempts = 0;
        startConnect(*m_token, m_deviceType, true);
    } else if (state() == WSConnectionState::connected && !m_heartbeat->isAwaitingPong()) {
        m_heartbeat->sendResumePing();
    }
}

QCoro::Task<void> WebSocketService::nudgeReconnectIfConnectivityOnline() {
    // The service may be destroyed while this coroutine is suspended. This copy of the flag lives
    // in the coroutine's frame and must be checked after a co_await before any member is touched.
    const std::shared_ptr<SharedFlag> alive = m_alive;
    if (m_disposed || !hasToken()) {
        co_return;
    }
    try {
        const QStringList results = co_await m_connectivity->checkConnectivity();
        // The alive flag has to come first: the short circuit keeps the other tests from reading a
        // destroyed service.
        if (!*alive || m_disposed || !hasToken() || !ConnectivityMonitor::isOnline(results)) {
            co_return;
        }
        if (state() == WSConnectionState::disconnected) {
            log(u"Resume snapshot: online but WS disconnected -> reconnect"_s);
            m_reconnectTimer->stop();
            m_reconnectAttempts = 0;
            // A running retry timer or pending connect will move things on by itself; only a
            // reconnecting state with neither is stuck and needs a push.
            co_await open(*m_token, m_deviceType, true);
        } else if (state() == WSConnectionState::reconnecting && !m_reconnectTimer->isActive() &&
                   !m_pendingConnect) {
            log(u"Resume snapshot: reconnecting without active timer -> retry connect"_s);
            m_reconnectAttempts = 0;
            co_await open(*m_token, m_deviceType, true);
        }
    } catch (...) {
        if (*alive) {
            log(u"checkConnectivity on resume failed: "_s + exceptionText(std::current_exception()));
        }
    }
}

// Gives true once connected, and false when disposed, without a token or when 10 s pass. A connect
// already pending is waited for, not doubled.
QCoro::Task<bool> WebSocketService::ensureConnectedForRealtime() {
    const std::shared_ptr<SharedFlag> alive = m_alive;
    if (m_disposed) {
        co_return false;
    }
    if (state() == WSConnectionState::connected) {
        co_return true;
    }
    if (!hasToken()) {
        co_return false;
    }
    if (!m_pendingConnect) {
        if (state() == WSConnectionState::disconnected) {
            startConnect(*m_token, m_deviceType, false);
        } else if (state() == WSConnectionState::reconnecting) {
            // Stops the backoff timer and the slow monitor, which could otherwise start another
            // connect beside this one.
            cancelReconnectSchedule();
            m_reconnectAttempts = 0;
            startConnect(*m_token, m_deviceType, true);
        }
    }
    const qint64 deadline = nowMs() + std::chrono::milliseconds(kEnsureDeadline).count();
    while (!m_disposed && nowMs() < deadline) {
        if (state() == WSConnectionState::connected) {
            co_return true;
        }
        co_await pause(kEnsurePollInterval, this);
        if (!*alive) {
            co_return false;
        }
        // A connect that fails during the wait may arm the backoff again. Even the first delay is
        // 2 s plus up to 4 s of jitter, a large part of the 10 s deadline, so it is dropped for an
        // immediate try.
        if (!m_pendingConnect && state() == WSConnectionState::reconnecting && m_reconnectTimer->isActive() &&
            hasToken()) {
            cancelReconnectSchedule();
            m_reconnectAttempts = 0;
            startConnect(*m_token, m_deviceType, true);
        }
    }
    // The connection may have opened during the last pause, just as the deadline passed.
    co_return state() == WSConnectionState::connected;
}

void WebSocketService::applyRefreshedHttpToken(const QString& token) {
    if (m_disposed || token.isEmpty()) {
        return;
    }
    log(u"applyRefreshedHttpToken -> force reconnect"_s);
    // Stored before the reconnect starts, because triggerForceReconnect reads m_token only after
    // the old connection is closed. If such a close is already running, that run opens with this
    // token too.
    m_token = token;
    m_reconnectAttempts = 0;
    startTriggerForceReconnect();
}

}  // namespace zuvaro::app
