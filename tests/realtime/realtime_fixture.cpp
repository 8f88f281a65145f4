/*
 * Builds the world a realtime test runs in and tears it down in an order that keeps pointers
 * valid. start() brings up the environment, then the keep-alive store, then the service that uses
 * both; the rebuild methods repeat the tail of that chain. Helpers then drive the service and read
 * back what the double recorded.
 */
#include "tests/realtime/realtime_fixture.h"

#include "framework/async.h"
#include "framework/preferences.h"

using namespace zuvaro;
using namespace zuvaro::app;

RealtimeWorld::RealtimeWorld() = default;

RealtimeWorld::~RealtimeWorld() {
    service.reset();
    // Sockets go with deleteLater; let them go while the double still lives.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool RealtimeWorld::start() {
    if (!env.start()) {
        return false;
    }
    token = env.signedInToken(&userId);
    keepAlive = std::make_unique<BackgroundKeepAlivePolicyStore>(env.preferences.get());
    rebuildService();
    return true;
}

void RealtimeWorld::rebuildService() {
    // The old service owns the monitor that connectivity points to, so both are replaced together;
    // the raw pointer is read before the monitor moves into the options.
    service.reset();
    auto monitor = std::make_unique<ManualConnectivityMonitor>(QStringList{QStringLiteral("wifi")});
    connectivity = monitor.get();
    WebSocketServiceOptions options;
    options.connectivity = std::move(monitor);
    options.jitter = [this] { return jitterSeconds; };
    service = std::make_unique<WebSocketService>(*env.endpoints, *keepAlive, std::move(options));
}

void RealtimeWorld::rebuildEndpointsOn(const QString& wsUrl) {
    // The service was built on the old endpoints, so it goes before they are replaced.
    service.reset();
    env.rebuildEndpoints(api::EndpointSettings::forDefaults(env.service.baseUrl().toString(), wsUrl));
    rebuildService();
}

bool RealtimeWorld::connectNow() {
    zuvaro::fireAndForget(service->open(token));
    return waitForState(WSConnectionState::connected);
}

bool RealtimeWorld::waitForState(WSConnectionState state, int timeoutMs) {
    return QTest::qWaitFor([&] { return service->state() == state; }, timeoutMs);
}

QList<QJsonObject> RealtimeWorld::received(const QString& type) const {
    QList<QJsonObject> frames;
    for (const auto& frame : env.service.realtime().receivedFrames(type)) {
        frames.append(frame.frame);
    }
    return frames;
}

int RealtimeWorld::acceptedAttempts() const {
    int accepted = 0;
    for (const auto& attempt : env.service.realtime().attempts()) {
        accepted += attempt.accepted ? 1 : 0;
    }
    return accepted;
}
