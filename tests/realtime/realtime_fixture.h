#pragma once

#include "app/core/services/background_keep_alive_policy_store.h"
#include "app/core/services/realtime/connectivity_monitor.h"
#include "app/core/services/realtime/websocket_service.h"
#include "tests/support/api_fixture.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>

// One test's realtime world: the API environment (virtual clock, preferences, service double,
// endpoint manager), a signed-in user of the double, a keep-alive store of its own, a
// connectivity monitor the test sets, and the service under test with a fixed jitter.
class RealtimeWorld {
public:
    RealtimeWorld();
    ~RealtimeWorld();

    // Starts the double and builds the service; false when something failed.
    bool start();
    // Drops the service and builds a new one on the same double.
    void rebuildService();
    // Builds endpoints whose WebSocket address is `wsUrl` (the API stays on the double) and a
    // service on them.
    void rebuildEndpointsOn(const QString& wsUrl);

    zuvaro::app::WebSocketService& ws() { return *service; }
    zuvaro::testing::FakeRealtime& server() { return env.service.realtime(); }

    // Starts connect with the user's token without waiting, then waits (in real time, for the
    // loopback I/O) until the service is connected.
    bool connectNow();
    // Waits for loopback I/O until `condition` holds; the virtual clock does not move.
    template <typename Condition>
    bool waitFor(Condition condition, int timeoutMs = 5000) {
        return QTest::qWaitFor(condition, timeoutMs);
    }
    bool waitForState(zuvaro::app::WSConnectionState state, int timeoutMs = 5000);
    // Moves virtual time; timers due meanwhile fire in order.
    void advance(std::chrono::milliseconds span) { env.clock.advance(span); }
    qint64 elapsedMs() const { return env.clock.elapsedMs(); }

    // The frames of `type` the double received, in order.
    QList<QJsonObject> received(const QString& type) const;
    int receivedCount(const QString& type) const { return int(received(type).size()); }
    // Open connections at the double.
    int openConnections() const { return int(env.service.realtime().connections().size()); }
    int acceptedAttempts() const;

    ApiEnvironment env;
    std::unique_ptr<zuvaro::app::BackgroundKeepAlivePolicyStore> keepAlive;
    zuvaro::app::ManualConnectivityMonitor* connectivity = nullptr;  // owned by the service
    std::unique_ptr<zuvaro::app::WebSocketService> service;
    QString token;
    qint64 userId = 0;
    int jitterSeconds = 0;
};

// A handler that records the frames it gets.
struct FrameLog {
    QList<QJsonObject> frames;
    zuvaro::app::WSHandler handler() {
        return zuvaro::app::WSHandler([this](const QJsonObject& frame) { frames.append(frame); });
    }
};
