// Frames per second that the realtime connection decodes and hands to its handlers, alone and
// over loopback from the service double, and the memory each frame queued while down holds.
// The double runs in this process and thread.
#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/background_keep_alive_policy_store.h"
#include "app/core/services/realtime/websocket_service.h"
#include "framework/async.h"
#include "framework/preferences.h"
#include "tests/support/fake_service.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <malloc.h>

using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// `seq` goes into both the frame and the tail of the message id, so no two frames of a batch are
// equal: 7 gives an id ending in "-7". It has to be above zero for the loopback handlers to count
// the frame.
QJsonObject sampleFrame(int seq) {
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("new_message")},
        {QStringLiteral("seq"), seq},
        {QStringLiteral("chat_id"), QStringLiteral("10042")},
        {QStringLiteral("message"),
         QJsonObject{{QStringLiteral("id"), QStringLiteral("6f1c0a52-93de-4f57-9d5c-%1").arg(seq)},
                     {QStringLiteral("sender_id"), QStringLiteral("20077")},
                     {QStringLiteral("type"), 1},
                     {QStringLiteral("content"), QStringLiteral("See you at the station at nine")},
                     {QStringLiteral("created_at"), QStringLiteral("2024-05-06T07:08:09.123456Z")}}}};
}

// The order of the members matters. `preferences` takes its path from `dir`, and destruction runs
// in reverse, so `ws` goes before the endpoints and the policy store it was built on.
struct World {
    QTemporaryDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("preferences.ini"))};
    testing::FakeService service;
    std::unique_ptr<api::EndpointManager> endpoints;
    BackgroundKeepAlivePolicyStore keepAlive;
    std::unique_ptr<WebSocketService> ws;
    qint64 userId = 0;
    QString token;

    World() {
        service.start();
        // Built here and not as a member initialiser, since the addresses are read from the double
        // once it has started.
        endpoints = std::make_unique<api::EndpointManager>(
            api::EndpointSettings::forDefaults(service.baseUrl().toString(), service.wsUrl().toString()),
            preferences);
        userId = service.addUser(QJsonObject{{QStringLiteral("username"), QStringLiteral("bench")}},
                                 QStringLiteral("pw"));
        token = service.issueToken(userId);
        WebSocketServiceOptions options;
        options.connectivity = std::make_unique<ManualConnectivityMonitor>();
        ws = std::make_unique<WebSocketService>(*endpoints, keepAlive, std::move(options));
    }

    // Answers at once when a connection is already up, so repeated runs of a benchmark share one.
    // Otherwise it starts the open, turns the event loop and returns whether the connected state
    // was reached.
    bool connect() {
        if (ws->state() == WSConnectionState::connected) {
            return true;
        }
        // Not awaited: the double lives in this thread too, so neither side gets further until the
        // loop below processes events.
        fireAndForget(ws->open(token));
        // The limit is 5000 passes, not a length of time.
        for (int i = 0; i < 5000 && ws->state() != WSConnectionState::connected; ++i) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        }
        return ws->state() == WSConnectionState::connected;
    }
};

// Created on first use, so after `main` has made the application object, and reset there before
// that object goes.
std::unique_ptr<World> g_world;

World& world() {
    if (!g_world) {
        g_world = std::make_unique<World>();
    }
    return *g_world;
}

// The decode alone: one text frame to its type and object.
void BM_DecodeServerFrame(benchmark::State& state) {
    // Serialised once, outside the timed loop, which leaves only the decode to be measured.
    const QString text = QString::fromUtf8(QJsonDocument(sampleFrame(1)).toJson(QJsonDocument::Compact));
    for (auto _ : state) {
        auto decoded = decodeServerFrame(text);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}

// Frames pushed by the double over loopback, read, decoded and dispatched to three handlers
// of their type; items are frames.
void BM_LoopbackDecodeAndDispatch(benchmark::State& state) {
    World& w = world();
    if (!w.connect()) {
        state.SkipWithError("no connection to the double");
        return;
    }
    const int batch = int(state.range(0));
    qint64 handled = 0;
    std::vector<HandlerRegistration> registrations;
    for (int i = 0; i < 3; ++i) {
        registrations.push_back(
            w.ws->registerHandler(QStringLiteral("new_message"), [&handled](const QJsonObject& frame) {
                handled += frame.value(QStringLiteral("seq")).toInteger() > 0 ? 1 : 0;
            }));
    }
    // Built ahead of the loop so that making the JSON objects is not timed.
    QList<QJsonObject> frames;
    for (int i = 1; i <= batch; ++i) {
        frames << sampleFrame(i);
    }
    for (auto _ : state) {
        // The count starts again for each batch. Three handlers each add one per frame, so a batch
        // of 1000 is done at 3000.
        handled = 0;
        for (const QJsonObject& frame : std::as_const(frames)) {
            w.service.realtime().pushFrame(frame);
        }
        while (handled < qint64(batch) * 3) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
    }
    // The handlers write to the local `handled` through a reference, while the connection outlives
    // this run, so the registrations are dropped here.
    registrations.clear();
    state.SetItemsProcessed(state.iterations() * batch);
}

// The heap each frame takes while it waits in the send queue (a typing frame, as queued by a
// client that is offline); the figure is the counter "bytes_per_frame".
void BM_QueuedFrameMemory(benchmark::State& state) {
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("p.ini")));
    api::EndpointManager endpoints(api::EndpointSettings::forDefaults(QStringLiteral("http://127.0.0.1:9"),
                                                                      QStringLiteral("ws://127.0.0.1:9/ws")),
                                   preferences);
    BackgroundKeepAlivePolicyStore keepAlive;
    double bytesPerFrame = 0;
    for (auto _ : state) {
        // Each iteration has a service of its own, which is never opened, so the frames of one
        // iteration do not add to the next.
        WebSocketServiceOptions options;
        options.connectivity = std::make_unique<ManualConnectivityMonitor>();
        WebSocketService ws(endpoints, keepAlive, std::move(options));
        // Read after the service is constructed, which keeps its own allocations out of the
        // difference.
        const size_t before = mallinfo2().uordblks;
        for (int i = 0; i < WebSocketService::kMaxQueuedFrames; ++i) {
            ws.sendTyping(QString::number(100000 + i), true);
        }
        const size_t after = mallinfo2().uordblks;
        // The growth in bytes malloc has in use, divided by the frames sent. Each iteration
        // overwrites it, so the counter shows the last one.
        bytesPerFrame = double(after - before) / WebSocketService::kMaxQueuedFrames;
        benchmark::DoNotOptimize(ws.queueSize());
    }
    state.counters["bytes_per_frame"] = bytesPerFrame;
    state.SetItemsProcessed(state.iterations() * WebSocketService::kMaxQueuedFrames);
}

}  // namespace

BENCHMARK(BM_DecodeServerFrame);
// Rates are taken from wall time, as the loop spends part of each batch waiting for the sockets
// and not using the CPU.
BENCHMARK(BM_LoopbackDecodeAndDispatch)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QueuedFrameMemory)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Comes before the benchmarks run, because the sockets and `processEvents` need an application
    // object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Before the application object goes.
    g_world.reset();
    return 0;
}
