/*
 * Sends pings through the owner's hooks and times the answers on the app's clock. Heartbeat and
 * resume pings share one outstanding-ping state and one pong timer, and m_pongWait records which
 * rule applies when that timer runs out. A late heartbeat pong raises the miss count and is
 * signalled at the limit; a late resume pong is signalled at once and counted only when the owner
 * calls noteResumePingTimeout. pongReceived settles either kind and clears both counts. The owner
 * picks the ping mode and has to call connectionOpened or reset as the connection comes and goes.
 */
#include "app/core/services/realtime/websocket_heartbeat.h"

#include "app/core/services/realtime/websocket_service_p.h"
#include "framework/clock.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

using realtime_detail::log;

namespace {

constexpr std::chrono::seconds kPingInterval(25);
constexpr std::chrono::seconds kPongTimeout(10);
constexpr std::chrono::seconds kResumePongTimeout(8);
constexpr std::chrono::seconds kResumePingRetry(2);
constexpr std::chrono::seconds kResumePingMinGap(8);

qint64 wholeSeconds(std::chrono::milliseconds span) {
    return std::chrono::duration_cast<std::chrono::seconds>(span).count();
}

}  // namespace

WebSocketHeartbeat::WebSocketHeartbeat(Hooks hooks, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks)) {
    // The timers are children of this object, so they go with it and need no deletion in the
    // destructor.
    const auto makeTimer = [this](bool singleShot, void (WebSocketHeartbeat::*onTimeout)()) {
        auto* timer = new ClockTimer(this);
        timer->setSingleShot(singleShot);
        QObject::connect(timer, &ClockTimer::timeout, this, onTimeout);
        return timer;
    };
    m_pingTimer = makeTimer(false, &WebSocketHeartbeat::onPingTick);
    m_pongTimer = makeTimer(true, &WebSocketHeartbeat::onPongTimeout);
    m_resumePingRetryTimer = makeTimer(true, &WebSocketHeartbeat::onResumePingRetry);
}

WebSocketHeartbeat::~WebSocketHeartbeat() = default;

qint64 WebSocketHeartbeat::nowMs() const {
    return Clock::current().elapsedMs();
}

void WebSocketHeartbeat::startForeground() {
    m_pingTimer->stop();
    m_missedPongs = 0;
    m_pingMode = PingMode::foreground;
    m_pingTimer->start(kPingInterval);
}

// Unlike startForeground this keeps the missed pongs, so misses from before and after the switch
// add up.
void WebSocketHeartbeat::startBackground(std::chrono::milliseconds tick) {
    m_pingTimer->stop();
    m_pingMode = PingMode::background;
    m_pingTimer->start(tick);
}

// A resume retry already set may still fire after this; onResumePingRetry checks the connection
// itself.
void WebSocketHeartbeat::stopPinging() {
    m_pingTimer->stop();
    m_pongTimer->stop();
}

void WebSocketHeartbeat::stopAll() {
    m_pingTimer->stop();
    m_pongTimer->stop();
    m_resumePingRetryTimer->stop();
}

void WebSocketHeartbeat::forgetPing() {
    m_awaitingPong = false;
    m_pingSent.reset();
    m_missedPongs = 0;
}

void WebSocketHeartbeat::connectionOpened() {
    m_lastPong = nowMs();
    m_awaitingPong = false;
    m_pingSent.reset();
    m_missedPongs = 0;
    m_resumePingTimeouts = 0;
}

void WebSocketHeartbeat::reset() {
    m_awaitingPong = false;
    m_pingSent.reset();
    m_lastPong.reset();
    m_missedPongs = 0;
    m_resumePingTimeouts = 0;
}

void WebSocketHeartbeat::markAlive() {
    m_lastPong = nowMs();
}

void WebSocketHeartbeat::forgetBackgroundPing() {
    m_lastBackgroundPing.reset();
}

void WebSocketHeartbeat::onPingTick() {
    if (m_hooks.isDisposed()) {
        m_pingTimer->stop();
        return;
    }
    if (m_pingMode == PingMode::background) {
        maybeSendBackgroundPing();
    } else if (m_hooks.isConnected()) {
        sendPingWithTimeout();
    }
}

void WebSocketHeartbeat::sendPingWithTimeout() {
    if (m_hooks.isDisposed()) {
        return;
    }
    m_awaitingPong = true;
    // Taken before the write, so the measured latency includes it.
    m_pingSent = nowMs();
    m_hooks.sendPing();
    m_pongWait = PongWait::heartbeat;
    m_pongTimer->start(kPongTimeout);
}

void WebSocketHeartbeat::maybeSendBackgroundPing() {
    if (m_hooks.isDisposed() || !m_hooks.isConnected()) {
        return;
    }
    const qint64 now = nowMs();
    const std::chrono::milliseconds interval = m_hooks.backgroundPingInterval();
    // With an interval of 60 s and the last ping at 100000 ms, a tick at 159999 ms is passed over
    // and one at 160000 ms sends.
    if (m_lastBackgroundPing && now - *m_lastBackgroundPing < interval.count()) {
        return;
    }
    m_lastBackgroundPing = now;
    log(u"Background ping (interval "_s + QString::number(wholeSeconds(interval)) + u"s, in background "_s +
        QString::number(wholeSeconds(m_hooks.backgroundElapsed())) + u"s)"_s);
    sendPingWithTimeout();
}

void WebSocketHeartbeat::onPongTimeout() {
    if (m_hooks.isDisposed() || !m_awaitingPong) {
        return;
    }
    // m_awaitingPong stays true here: the retry sends only while the pong is still outstanding.
    if (m_pongWait == PongWait::resumePing) {
        Q_EMIT resumePongTimedOut();
        return;
    }
    ++m_missedPongs;
    log(u"Pong timeout ("_s + QString::number(m_missedPongs) + u" missed)"_s);
    // Unanswered foreground pings at 25, 50 and 75 s time out at 35, 60 and 85 s, and the third
    // emits the signal. The count is cleared first, so a slot already sees 0.
    if (m_missedPongs >= kMissedPongLimit) {
        m_missedPongs = 0;
        Q_EMIT missedPongLimitReached();
    }
}

void WebSocketHeartbeat::pongReceived() {
    m_awaitingPong = false;
    const qint64 now = nowMs();
    m_lastPong = now;
    // A pong without a recorded ping still counts as a sign of life but leaves the last latency as
    // it was.
    if (m_pingSent) {
        m_latencyMs = int(now - *m_pingSent);
    }
    m_missedPongs = 0;
    m_resumePingTimeouts = 0;
    m_pongTimer->stop();
}

void WebSocketHeartbeat::sendResumePing() {
    if (m_hooks.isDisposed() || !m_hooks.isConnected()) {
        return;
    }
    // The gap equals the resume wait of 8 s, so a retry 2 s after a time-out passes this check,
    // while a heartbeat ping sent 3 s ago blocks it.
    if (m_awaitingPong && m_pingSent &&
        nowMs() - *m_pingSent < std::chrono::milliseconds(kResumePingMinGap).count()) {
        log(u"Resume ping skipped: a ping is still unanswered"_s);
        return;
    }
    m_awaitingPong = true;
    m_pingSent = nowMs();
    m_hooks.sendPing();
    m_pongWait = PongWait::resumePing;
    m_pongTimer->start(kResumePongTimeout);
}

int WebSocketHeartbeat::noteResumePingTimeout() {
    return ++m_resumePingTimeouts;
}

void WebSocketHeartbeat::clearResumePingTimeouts() {
    m_resumePingTimeouts = 0;
}

void WebSocketHeartbeat::retryResumePingLater() {
    m_resumePingRetryTimer->start(kResumePingRetry);
}

void WebSocketHeartbeat::onResumePingRetry() {
    if (m_hooks.isDisposed() || !m_hooks.isConnected() || !m_awaitingPong) {
        return;
    }
    sendResumePing();
}

}  // namespace zuvaro::app

#include "moc_websocket_heartbeat.cpp"
