// Placing and answering a call against the service double on loopback (real HTTP and
// WebSocket) over the fake media layer: startCall until it answers true, and an answer until
// both sides are connected. Two signed-in clients in this process, Ann calling Bo. Then over
// the media page with the tests' loopback provider (Chromium's fake cameras, signalled through
// the double's loopback socket), in real time: an answer until Ann's first remote video frame is
// decoded (reported, no target).
#include "app/core/services/rtc/rtc_factory.h"
#include "app/core/services/rtc/rtc_factory_provider.h"
#include "app/core/services/rtc/rtc_page_factory.h"
#include "app/core/services/rtc/rtc_room.h"
#include "app/features/call/services/call_service.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_call_routes.h"
#include "tests/support/fake_rtc.h"
#include "tests/support/fake_service.h"
#include "tests/support/rtc_page_fixture.h"
#include "tests/support/signed_in_client.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCborArray>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "engine/method_channel.h"

#include <chrono>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

namespace {

// The ids serve twice: as the numeric id of each account and, written out as text, as its uuid,
// which is how startCall names Bo. Both worlds below reuse them, since each has an ApiEnvironment
// of its own.
constexpr qint64 kAnn = 40001;
constexpr qint64 kBo = 40002;

// Runs the event loop until `done`, waking on each event rather than polling with pauses (at
// most 10 s); the app's clock moves 1 ms a round, for the work that waits on it.
template <typename Done>
bool runUntil(ApiEnvironment& env, Done done) {
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    // WaitForMoreEvents blocks until something arrives, so this repeating 50 ms timer bounds each
    // wait. Without it a quiet loop would sleep on and never come back to test the 10 s limit.
    wake.start(50);
    while (!done()) {
        // The limit is real time, not the app's clock, and it is tested only after `done` has said
        // no. A condition that already holds therefore returns true without running the loop at
        // all.
        if (timer.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // The step is per round, not per millisecond passed: a busy loop can move the app's clock
        // faster than real time, and a quiet one, woken every 50 ms, slower.
        env.clock.advance(1ms);
    }
    return true;
}

// Everything the two fake-media benchmarks share. It is built once, and each iteration must hand
// it back with both sides idle, or the next startCall begins in the middle of an old call.
struct CallBenchWorld {
    CallBenchWorld() {
        env.start();
        // Answers every method of the channel with the list ["wifi"], whatever was asked, so both
        // clients are told they have a network.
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
        // The provider goes into the config and into the media keys alike, so that the two answers
        // of the double agree. Both are set before either client is made, so neither can read the
        // defaults first.
        config.insert(u"rtc_provider"_s, u"agora"_s);
        env.service.familyState<testing::CallState>().config = config;
        env.service.familyState<testing::CallState>().mediaKeys.insert(u"rtc_provider"_s, u"agora"_s);
        ann = client(kAnn, u"ann"_s, u"ann.ini"_s);
        bo = client(kBo, u"bo"_s, u"bo.ini"_s);
    }

    std::unique_ptr<ProviderContainer> client(qint64 id, const QString& name, const QString& file) {
        auto container = testing::clientContainer(env.service, env.dir.filePath(file));
        // The override goes in before sign-in, so that nothing started by signing in can build the
        // real factory. Every factory made here refers to the same hub, which is what joins Ann's
        // engine to Bo's.
        container->overrideProvider(app::rtcFactoryProvider, [this](ProviderContainer&) {
            return std::make_unique<testing::FakeRtcFactory>(hub);
        });
        testing::signInClient(env, *container, id, name);
        return container;
    }

    app::CallService& annCalls() { return ann->read(app::callServiceProvider); }
    app::CallService& boCalls() { return bo->read(app::callServiceProvider); }

    // False means either that startCall did not finish within runUntil's limit or that it answered
    // false. The value is read only after done(), as the && stops at a timeout.
    bool place() {
        const auto placed = startTask(
            annCalls().startCall(std::nullopt, u"bo"_s, QString::number(kBo), app::CallType::video));
        return runUntil(env, [&] { return placed->done(); }) && *placed->value;
    }

    // Back to idle on both sides, the media teardown done.
    void reset() {
        // Bo rings first, so that the end reaches a call Bo holds.
        runUntil(env, [&] { return boCalls().state().state != app::CallState::idle; });
        // The task's own result is not looked at; the wait below, for both sides to be idle, is
        // what shows that the end has reached Bo too.
        startTask(annCalls().endCall());
        runUntil(env, [&] {
            return annCalls().state().state == app::CallState::idle &&
                   boCalls().state().state == app::CallState::idle;
        });
        // Idle comes before the delayed work is over. The jump makes due what was set for the next
        // 3 s of the app's clock, and the pass through the event loop lets it run before another
        // call is placed.
        env.clock.advance(3s);
        QCoreApplication::processEvents();
    }

    // The containers come after the environment and the hub because they refer to both: members
    // are destroyed in reverse order, so the clients would go first.
    ApiEnvironment env;
    testing::FakeRtcHub hub;
    std::unique_ptr<ProviderContainer> ann;
    std::unique_ptr<ProviderContainer> bo;
};

CallBenchWorld& world() {
    // Built at the first call, which the benchmarks make ahead of their loops, so sign-in is not
    // timed. It is left on the heap on purpose of lifetime: a static object would be destroyed
    // after main's QApplication has gone.
    static CallBenchWorld* instance = new CallBenchWorld;
    return *instance;
}

void BM_StartCallUntilTrue(benchmark::State& state) {
    CallBenchWorld& w = world();
    for (auto _ : state) {
        if (!w.place()) {
            state.SkipWithError("startCall answered false");
            // SkipWithError only marks the run as failed; the loop has to be left by hand.
            break;
        }
        // Waiting for Bo to ring and hanging up are kept out of the figure, which covers only the
        // time until startCall's answer.
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}
// Real time is reported because most of a call is spent waiting in the event loop, which CPU time
// would leave out. The count is fixed, so each run makes the same ten calls.
BENCHMARK(BM_StartCallUntilTrue)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_AnswerUntilBothConnected(benchmark::State& state) {
    CallBenchWorld& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        w.place();
        // The clock starts only once Bo's side holds the incoming call, as acceptCall needs a call
        // to answer.
        runUntil(w.env, [&] { return w.boCalls().state().state == app::CallState::incoming; });
        state.ResumeTiming();
        const auto answered = startTask(w.boCalls().acceptCall());
        // The last of three things ends the measurement: acceptCall returning, Ann connected, Bo
        // connected. The two states arrive separately, so neither alone would do.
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

// The page factory's rooms, the last one kept for its page's figures.
class LoopbackRoomFactory final : public rtc::RtcFactory {
public:
    // `last` is a slot owned by the caller, kept as a pointer and written at each createRoom, so
    // it must outlive the factory. In this program the slots are members of LoopbackCallWorld.
    LoopbackRoomFactory(std::unique_ptr<rtc::RtcFactory> inner, std::shared_ptr<rtc::RtcRoom>& last)
        : m_inner(std::move(inner)), m_last(&last) {}
    std::shared_ptr<rtc::RtcEngine> createEngine() override { return m_inner->createEngine(); }
    std::shared_ptr<rtc::RtcRoom> createRoom() override {
        // The slot shares ownership, so a room stays alive after its call ends, until the next
        // call's room replaces it. A filled slot is therefore no sign of a running call.
        std::shared_ptr<rtc::RtcRoom> room = m_inner->createRoom();
        *m_last = room;
        return room;
    }

private:
    std::unique_ptr<rtc::RtcFactory> m_inner;
    std::shared_ptr<rtc::RtcRoom>* m_last;
};

// Ann and Bo on LiveKit-form rooms of the media page over the loopback provider; both rooms of a
// call share one token, which names the loopback room.
struct LoopbackCallWorld {
    LoopbackCallWorld() {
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
        // The same loopback address is given under two names, livekit_server_url in the config and
        // server_url in the media keys, so both lead to the double's socket.
        const QString signalUrl = env.service.rtcLoopbackUrl().toString();
        QJsonObject config = testing::callConfigDefaults(env.service);
        config.insert(u"rtc_provider"_s, u"livekit"_s);
        config.insert(u"livekit_server_url"_s, signalUrl);
        testing::CallState& calls = env.service.familyState<testing::CallState>();
        calls.config = config;
        calls.mediaKeys.insert(u"rtc_provider"_s, u"livekit"_s);
        calls.mediaKeys.insert(u"server_url"_s, signalUrl);
        // The token is the same for every iteration too, so successive calls meet under one room
        // name. That is one more reason to end a call fully before placing the next.
        calls.mediaKeys.insert(u"token"_s, u"bench-loopback-room"_s);
        ann = client(kAnn, u"ann"_s, u"ann-loopback.ini"_s, annRoom);
        bo = client(kBo, u"bo"_s, u"bo-loopback.ini"_s, boRoom);
        // Both controllers listen from the start.
        annCalls();
        boCalls();
        env.clock.advance(1s);
    }

    std::unique_ptr<ProviderContainer> client(qint64 id, const QString& name, const QString& file,
                                              std::shared_ptr<rtc::RtcRoom>& last) {
        auto container = testing::clientContainer(env.service, env.dir.filePath(file));
        // `last` is captured by reference and used whenever the provider is built, after this
        // method has returned. That holds because the argument is annRoom or boRoom, not a local.
        container->overrideProvider(app::rtcFactoryProvider, [this, &last](ProviderContainer&) {
            return std::make_unique<LoopbackRoomFactory>(
                rtc::createPageRtcFactory(fixture.fakeProviderOptions()), last);
        });
        testing::signInClient(env, *container, id, name);
        return container;
    }

    app::CallService& annCalls() { return ann->read(app::callServiceProvider); }
    app::CallService& boCalls() { return bo->read(app::callServiceProvider); }

    // Frames decoded by the remote (unmirrored) views of Ann's room's page.
    qint64 annRemoteFrames() {
        // Zero stands for "nothing yet" throughout: no room, no page session or no answer from the
        // page. The caller polls, so each of these simply leads to another try.
        if (!annRoom)
            return 0;
        rtc::RtcPageSession* session = rtc::pageSessionOf(*annRoom);
        if (!session)
            return 0;
        const rtc::testing::Outcome<QJsonValue> stats =
            rtc::testing::runCall(*session, u"bridge.viewStats"_s);
        if (!stats.value)
            return 0;
        qint64 frames = 0;
        for (const QJsonValue& view : stats.value->toArray()) {
            // The mirrored view is the user's own camera, whose frames say nothing of the peer.
            // With a mirrored view at 30 frames and a remote one at 2, the result is 2; with the
            // mirrored one alone it is 0.
            if (!view.toObject().value(u"mirrored"_s).toBool())
                frames = std::max(frames, view.toObject().value(u"framesDecoded"_s).toInteger());
        }
        return frames;
    }

    // Shown when a round fails.
    void printLog() const {
        for (const QString& line : log.lines()) {
            // The last tag has no closing bracket, so it matches every tag that begins with those
            // letters.
            if (line.contains(u"[CallService]"_s) || line.contains(u"[LiveKit]"_s) ||
                line.contains(u"[Rtc"_s))
                std::fprintf(stderr, "%s\n", qPrintable(line));
        }
    }

    // Declared first, so that it already captures while the fixture, the environment and the
    // clients are being built.
    DiagnosticCapture log;
    rtc::testing::RtcPageFixture fixture;
    ApiEnvironment env;
    std::shared_ptr<rtc::RtcRoom> annRoom;
    std::shared_ptr<rtc::RtcRoom> boRoom;
    std::unique_ptr<ProviderContainer> ann;
    std::unique_ptr<ProviderContainer> bo;
};

LoopbackCallWorld& loopbackWorld() {
    static LoopbackCallWorld* instance = new LoopbackCallWorld;
    return *instance;
}

void BM_LoopbackAnswerUntilCallersFirstRemoteFrame(benchmark::State& state) {
    LoopbackCallWorld& w = loopbackWorld();
    // Checked before the loop starts, so a plain return is enough here.
    if (!w.fixture.isValid()) {
        state.SkipWithError("the media page's files are missing");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const auto placed = startTask(
            w.annCalls().startCall(std::nullopt, u"bo"_s, QString::number(kBo), app::CallType::video));
        const bool rang = runUntil(
            w.env, [&] { return placed->done() && w.boCalls().state().state == app::CallState::incoming; });
        // The order matters: the value may be read only when the task is done, which `rang`
        // guarantees.
        if (!rang || !*placed->value) {
            qWarning("placed %d ann %s bo %s: %s", placed->done(),
                     qPrintable(app::callStateName(w.annCalls().state().state)),
                     qPrintable(app::callStateName(w.boCalls().state().state)),
                     qPrintable(w.annCalls().state().errorMessage.value_or(QString())));
            w.printLog();
            state.SkipWithError("the call was not placed");
            break;
        }
        state.ResumeTiming();
        // From here the time covers the answer, the connection, the making of the view and the
        // polling of the page, up to the first count above zero.
        const auto answered = startTask(w.boCalls().acceptCall());
        std::unique_ptr<QWidget> remoteView;
        const bool frame = runUntil(w.env, [&] {
            // Three stages, one try per round: wait until Ann is connected with remote video on,
            // make the view once, then ask for its frames. A null view is asked for again in the
            // next round.
            if (!remoteView) {
                // The call screen's remote view: the peer's picture once its video track is in.
                const app::CallServiceState& ann = w.annCalls().state();
                if (ann.state != app::CallState::connected || !ann.isRemoteVideoEnabled)
                    return false;
                remoteView.reset(w.annCalls().getRemoteView());
                if (!remoteView)
                    return false;
                remoteView->resize(320, 240);
                remoteView->show();
            }
            return w.annRemoteFrames() > 0;
        });
        if (!frame) {
            qWarning("ann %s bo %s", qPrintable(app::callStateName(w.annCalls().state().state)),
                     qPrintable(app::callStateName(w.boCalls().state().state)));
            w.printLog();
            if (w.annRoom) {
                const auto stats =
                    rtc::testing::runCall(*rtc::pageSessionOf(*w.annRoom), u"bridge.viewStats"_s);
                std::fprintf(
                    stderr, "views %s\n",
                    stats.value ? QJsonDocument(stats.value->toArray()).toJson().constData() : "none");
            }
            state.SkipWithError("no remote frame on the caller's side");
            break;
        }
        state.PauseTiming();
        // The view belongs to this loop, so it is deleted here, while the call it shows is still
        // up.
        remoteView.reset();
        // The first frame can arrive before acceptCall has returned. Waiting for it keeps the
        // hang-up from crossing an answer still under way.
        runUntil(w.env, [&] { return answered->done(); });
        startTask(w.annCalls().endCall());
        runUntil(w.env, [&] {
            return w.annCalls().state().state == app::CallState::idle &&
                   w.boCalls().state().state == app::CallState::idle;
        });
        w.env.clock.advance(3s);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoopbackAnswerUntilCallersFirstRemoteFrame)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The environment is set before QApplication exists, since the platform plugin is chosen when
    // it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The media page's Chromium: fake devices, loopback peer connections, a closed network.
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The fake UI flag grants the camera and microphone prompt, which nobody is there to answer.
    // With the mDNS feature off, local peer candidates carry plain addresses instead of generated
    // host names, which the resolver rule would refuse.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--no-sandbox --disable-gpu \"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1\" "
            "--use-fake-device-for-media-stream --use-fake-ui-for-media-stream "
            "--allow-loopback-in-peer-connection --disable-features=WebRtcHideLocalIpsWithMdns");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
