#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

// Keeps the realtime connection's liveness in view: a ping every 25 s in the foreground, a
// sparser one in the background, the pong's time-out and the latency it measures, and the
// quicker "resume" ping sent after the app comes back or the network changes. It only
// counts; the service owning it decides what a missed pong leads to.
class WebSocketHeartbeat : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // Whether the owner was disposed: then nothing is sent and the ping timer stops.
        std::function<bool()> isDisposed;
        std::function<bool()> isConnected;
        // Writes one "ping" frame.
        std::function<void()> sendPing;
        // The background ping's interval now (it grows after a long background).
        std::function<std::chrono::milliseconds()> backgroundPingInterval;
        // How long the app has been in the background, for the log.
        std::function<std::chrono::milliseconds()> backgroundElapsed;
    };

    static constexpr int kMissedPongLimit = 3;

    explicit WebSocketHeartbeat(Hooks hooks, QObject* parent = nullptr);
    ~WebSocketHeartbeat() override;

    // Pings every 25 s from now on; the count of missed pongs starts again.
    void startForeground();
    // Ticks every `tick`, pinging only when the current background interval has passed.
    void startBackground(std::chrono::milliseconds tick);
    // Stops the ping and the pong's wait.
    void stopPinging();
    // Stops every timer, the resume ping's retry included.
    void stopAll();

    // A new attempt starts: no ping is outstanding.
    void forgetPing();
    // The connection opened: it counts as alive now and no ping or miss is outstanding.
    void connectionOpened();
    // The connection went away: forgets every ping, pong and miss.
    void reset();
    // Treats the connection as alive now (going to the background while connected).
    void markAlive();
    // Back in the foreground: the next background ping is not held back by the last one.
    void forgetBackgroundPing();

    void pongReceived();
    // A ping answered within 8 s, unless one sent less than 8 s ago is still unanswered.
    void sendResumePing();
    // Counts a resume ping that went unanswered and returns how many did in a row.
    int noteResumePingTimeout();
    void clearResumePingTimeouts();
    // Sends the resume ping again in 2 s, if still connected and unanswered by then.
    void retryResumePingLater();

    int latencyMs() const { return m_latencyMs; }
    int missedPongs() const { return m_missedPongs; }
    bool isAwaitingPong() const { return m_awaitingPong; }

Q_SIGNALS:
    // The third pong in a row did not come.
    void missedPongLimitReached();
    // The resume ping's answer did not come within its time.
    void resumePongTimedOut();

private:
    enum class PongWait { heartbeat, resumePing };
    enum class PingMode { foreground, background };

    void onPingTick();
    void onPongTimeout();
    void onResumePingRetry();
    void sendPingWithTimeout();
    void maybeSendBackgroundPing();
    qint64 nowMs() const;

    Hooks m_hooks;
    ClockTimer* m_pingTimer = nullptr;
    ClockTimer* m_pongTimer = nullptr;
    ClockTimer* m_resumePingRetryTimer = nullptr;
    PingMode m_pingMode = PingMode::foreground;
    PongWait m_pongWait = PongWait::heartbeat;

    int m_missedPongs = 0;
    int m_resumePingTimeouts = 0;
    int m_latencyMs = 0;
    bool m_awaitingPong = false;
    // Moments on the clock's monotonic scale (elapsedMs).
    std::optional<qint64> m_lastPong;
    std::optional<qint64> m_pingSent;
    std::optional<qint64> m_lastBackgroundPing;
};

}  // namespace zuvaro::app
