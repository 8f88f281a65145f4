// Placing and answering a call against the service double on loopback (real HTTP and
// WebSocket) over the fake media layer: startCall until it answers true, and an answer until
// both sides are connected. Two signed-in clients in this process, Ann calling Bo.
#include "app/core/services/rtc/rtc_factory_provider.h"
#include "app/features/call/services/call_service.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_call_routes.h"
#include "tests/support/fake_rtc.h"
#include "tests/support/fake_service.h"
#include "tests/support/signed_in_client.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCborArray>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include "engine/method_channel.h"

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

namespace {

constexpr qint64 kAnn = 40001;
constexpr qint64 kBo = 40002;

// Runs the event loop until `done`, waking on each event rather than polling with pauses (at
// most 10 s); the app's clock moves 1 ms a round, for the work that waits on it.
template <typename Done>
bool runUntil(ApiEnvironment& env, Done done) {
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.start(50);
    while (!done()) {
        if (timer.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        env.clock.advance(1ms);
    }
    return true;
}

struct CallBenchWorld {
    CallBenchWorld() {
        env.start();
        engine::MethodChannel(u"connectivity"_s)
            .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
                co_return engine::MethodResult::success(QCborArray{u"wifi"_s});
            });
        for (const auto& [id, name] : {std::pair{kAnn, u"ann"_s}, std::pair{kBo, u"bo"_s}}) {
            env.service.addUser(QJsonObject{{u"id"_s, id},
                                            {u"uuid"_s, QString::number(id)},
                                            {u"username"_s, name},
                                            {u"nickname"_s, name},
                                            {u"status"_s, 1},
                                            {u"created_at"_s, u"2023-05-06T07:08:09Z"_s}},
                                u"pw"_s);
        }
        // The engines of one channel see each other at once.
        QJsonObject config = testing::callConfigDefaults(env.service);
        config.insert(u"rtc_provider"_s, u"agora"_s);
        env.service.familyState<testing::CallState>().config = config;
        env.service.familyState<testing::CallState>().mediaKeys.insert(u"rtc_provider"_s, u"agora"_s);
        ann = client(kAnn, u"ann"_s, u"ann.ini"_s);
        bo = client(kBo, u"bo"_s, u"bo.ini"_s);
    }

    std::unique_ptr<ProviderContainer> client(qint64 id, const QString& name, const QString& file) {
        auto container = testing::clientContainer(env.service, env.dir.filePath(file));
        container->overrideProvider(app::rtcFactoryProvider, [this](ProviderContainer&) {
            return std::make_unique<testing::FakeRtcFactory>(hub);
        });
        testing::signInClient(env, *container, id, name);
        return container;
    }

    app::CallService& annCalls() { return ann->read(app::callServiceProvider); }
    app::CallService& boCalls() { return bo->read(app::callServiceProvider); }

    bool place() {
        const auto placed = startTask(
            annCalls().startCall(std::nullopt, u"bo"_s, QString::number(kBo), app::CallType::video));
        return runUntil(env, [&] { return placed->done(); }) && *placed->value;
    }

    // Back to idle on both sides, the media teardown done.
    void reset() {
        // Bo rings first, so that the end reaches a call Bo holds.
        runUntil(env, [&] { return boCalls().state().state != app::CallState::idle; });
        startTask(annCalls().endCall());
        runUntil(env, [&] {
            return annCalls().state().state == app::CallState::idle &&
                   boCalls().state().state == app::CallState::idle;
        });
        env.clock.advance(3s);
        QCoreApplication::processEvents();
    }

    ApiEnvironment env;
    testing::FakeRtcHub hub;
    std::unique_ptr<ProviderContainer> ann;
    std::unique_ptr<ProviderContainer> bo;
};

CallBenchWorld& world() {
    static CallBenchWorld* instance = new CallBenchWorld;
    return *instance;
}

void BM_StartCallUntilTrue(benchmark::State& state) {
    CallBenchWorld& w = world();
    for (auto _ : state) {
        if (!w.place()) {
            state.SkipWithError("startCall answered false");
            break;
        }
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartCallUntilTrue)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_AnswerUntilBothConnected(benchmark::State& state) {
    CallBenchWorld& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        w.place();
        runUntil(w.env, [&] { return w.boCalls().state().state == app::CallState::incoming; });
        state.ResumeTiming();
        const auto answered = startTask(w.boCalls().acceptCall());
        const bool both = runUntil(w.env, [&] {
            return answered->done() && w.annCalls().state().state == app::CallState::connected &&
                   w.boCalls().state().state == app::CallState::connected;
        });
        if (!both) {
            qWarning("ann %s bo %s", qPrintable(app::callStateName(w.annCalls().state().state)),
                     qPrintable(app::callStateName(w.boCalls().state().state)));
            state.SkipWithError("not connected on both sides");
            break;
        }
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AnswerUntilBothConnected)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
