// Figures of the media page's bridge with the tests' fake provider on Chromium's fake devices,
// in real time: run as `bench_rtc_bridge` (it sets Chromium's switches for itself). Targets: an
// operation's round trip and an event's delivery under 5 ms each; the UI thread's longest stall
// while two loopback sessions run with a local and a remote view each under 16 ms.

#include "app/core/services/rtc/rtc_engine.h"
#include "app/core/services/rtc/rtc_factory.h"
#include "app/core/services/rtc/rtc_page_factory.h"
#include "app/core/services/rtc/rtc_video_view.h"
#include "tests/support/fake_service.h"
#include "tests/support/rtc_page_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace zuvaro::rtc;
using namespace zuvaro::rtc::testing;

namespace {

// Measures how fast C++ and a media page talk to each other, and what two live sessions cost the
// UI thread. The main function starts and releases four engines for the start-up figures, then
// sends one engine 300 pings and 300 emitted events, and last joins two sessions to one channel
// through the service's loopback address. Handlers, timers and waits share the main thread, so
// waiting is done by turning an event loop and not by sleeping. Samples are kept in milliseconds
// and reduced to medians and percentiles when printed.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // With an even count this is the upper of the two middle values, not their mean: 300 samples
    // give index 150, the 151st smallest.
    return values[values.size() / 2];
}

// Picks the sample at index p times the count, without interpolation: 300 samples at 0.95 give
// index 285, the 286th smallest. The cap at the last index keeps p = 1 in range. The vector is
// taken by value, so sorting leaves the caller's samples in their order.
double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Runs a local event loop for the given time, so handlers, painting and other timers go on
// meanwhile; a sleep would hold them all back.
void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Tests the condition before the clock, so one that already holds returns at once, even with a
// time-out of 0. Between tests it spins for 5 ms, so a time taken after it returns can be late by
// about one step.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        spin(5);
    }
    return true;
}

// One participant of the channel. Members are destroyed in reverse order, so the views go before
// the engine that created them.
struct Session {
    std::shared_ptr<RtcEngine> engine;
    std::shared_ptr<RtcEngineEventHandler> handler = std::make_shared<RtcEngineEventHandler>();
    std::unique_ptr<RtcVideoView> localView;
    std::unique_ptr<RtcVideoView> remoteView;
    bool peerJoined = false;

    // Dereferences the engine, so it may be called only after join has created one.
    RtcPageSession& session() { return *pageSessionOf(*engine); }
};

// Asks the page for its view statistics and takes a view not marked as mirrored for the remote
// one; with several of these the last one counts. A failed call or a missing remote view gives 0,
// which the caller's wait reads as no frame yet.
qint64 remoteFramesDecoded(Session& side) {
    const Outcome<QJsonValue> stats = runCall(side.session(), u"bridge.viewStats"_s);
    if (!stats.value)
        return 0;
    qint64 frames = 0;
    for (const QJsonValue& view : stats.value->toArray()) {
        if (!view.toObject().value(u"mirrored"_s).toBool())
            frames = view.toObject().value(u"framesDecoded"_s).toInteger();
    }
    return frames;
}

// Creates the engine first, because session() needs it, then registers the handler and sets the
// signalling address before any step that could use them. The steps are chained with &&, so the
// first that fails ends the join and gives false. The handler keeps a reference to the Session,
// which must therefore stay where it is while events can arrive.
bool join(Session& side, RtcFactory& factory, const QString& signalUrl, qint64 uid) {
    side.engine = factory.createEngine();
    side.handler->onUserJoined = [&side](const RtcConnection&, qint64) { side.peerJoined = true; };
    side.engine->registerEventHandler(side.handler);
    runCall(side.session(), u"test.setSignalUrl"_s, QJsonArray{signalUrl});
    ChannelMediaOptions options;
    options.publishCameraTrack = true;
    options.publishMicrophoneTrack = true;
    options.autoSubscribeAudio = true;
    options.autoSubscribeVideo = true;
    return runTask(side.engine->initialize(RtcEngineContext{u"bench-app"_s, ChannelProfile::communication}))
               .value &&
           runTask(side.engine->enableAudio()).value && runTask(side.engine->enableVideo()).value &&
           runTask(side.engine->startPreview()).value &&
           runTask(side.engine->joinChannel(u"bench-token"_s, u"bench-channel"_s, uid, options)).value;
}

}  // namespace

int main(int argc, char** argv) {
    // The environment is set before the application object and Chromium start, since they read it
    // then; a platform chosen by the caller is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The fake device and fake permission prompt let capture run without a camera or a user. The
    // resolver rule makes host names fail to resolve except the loopback address, and turning off
    // the mDNS hiding leaves plain local addresses in the connection candidates, so two peers on
    // one machine can find each other.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--no-sandbox --disable-gpu \"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1\" "
            "--use-fake-device-for-media-stream --use-fake-ui-for-media-stream "
            "--allow-loopback-in-peer-connection --disable-features=WebRtcHideLocalIpsWithMdns");
    QApplication app(argc, argv);
    RtcPageFixture fixture;
    if (!fixture.isValid()) {
        std::fprintf(stderr, "the media page's files are missing\n");
        return 1;
    }
    std::unique_ptr<RtcFactory> factory = createPageRtcFactory(fixture.fakeProviderOptions());
    zuvaro::testing::FakeService service;
    service.start();

    // A page's start until its adapter is ready (the first one also starts Chromium).
    std::vector<double> starts;
    for (int i = 0; i < 4; ++i) {
        QElapsedTimer timer;
        timer.start();
        std::shared_ptr<RtcEngine> engine = factory->createEngine();
        // The answer can come only from a page that is up, so it marks the end of the start. The
        // release below is outside the time and done before the next engine is created, so starts
        // do not overlap.
        runCall(*pageSessionOf(*engine), u"bridge.ping"_s);
        starts.push_back(double(timer.nsecsElapsed()) / 1e6);
        runTask(engine->release());
    }

    // An operation's round trip, and an event from the page to its C++ handler.
    std::shared_ptr<RtcEngine> engine = factory->createEngine();
    RtcPageSession& session = *pageSessionOf(*engine);
    // An untimed ping first, so that loading the page does not count in the round trips and the
    // ready information is there to be read.
    runCall(session, u"bridge.ping"_s);
    const QString chromium = session.readyInfo().value(u"chromium"_s).toString();
    runTask(engine->initialize(RtcEngineContext{u"bench-app"_s, ChannelProfile::communication}));
    std::vector<double> roundTrips;
    for (int i = 0; i < 300; ++i) {
        QElapsedTimer timer;
        timer.start();
        runCall(session, u"bridge.ping"_s);
        roundTrips.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::vector<double> events;
    QElapsedTimer eventTimer;
    bool delivered = false;
    auto handler = std::make_shared<RtcEngineEventHandler>();
    handler->onUserJoined = [&](const RtcConnection&, qint64) {
        // The time is taken in the handler itself, so the 5 ms polling of waitUntil does not enter
        // the figure.
        events.push_back(double(eventTimer.nsecsElapsed()) / 1e6);
        delivered = true;
    };
    engine->registerEventHandler(handler);
    const QJsonArray oneEvent{
        QJsonObject{{u"name"_s, u"onUserJoined"_s}, {u"data"_s, QJsonObject{{u"remoteUid"_s, 7}}}}};
    for (int i = 0; i < 300; ++i) {
        delivered = false;
        eventTimer.start();
        // The page emits the event before it answers; this is the time from the request until
        // the handler ran, an upper bound of the event's own way back.
        runCall(session, u"test.emit"_s, QJsonArray{oneEvent});
        // Without this wait a late event would be timed against the next round's start. An event
        // that does not come within a second simply adds no sample.
        waitUntil([&] { return delivered; }, 1000);
    }
    runTask(engine->release());

    // Two loopback sessions, each with a local and a remote view: the join until the first
    // remote frame is decoded, and the UI thread's longest stall meanwhile.
    const QString signalUrl = service.rtcLoopbackUrl().toString();
    Session a;
    Session b;
    join(a, *factory, signalUrl, 11);
    QElapsedTimer joinTimer;
    // Started once the first side's join has returned, so the figure covers the second side's
    // join, the making of all four views and the wait for its first decoded frame.
    joinTimer.start();
    join(b, *factory, signalUrl, 22);
    for (Session* side : {&a, &b}) {
        side->localView.reset(side->engine->createLocalView());
        // Each side shows the other's user id: side a, joined as 11, shows 22, and side b shows
        // 11.
        side->remoteView.reset(side->engine->createRemoteView(side == &a ? 22 : 11, u"bench-channel"_s));
        for (RtcVideoView* view : {side->localView.get(), side->remoteView.get()}) {
            view->resize(320, 240);
            view->show();
        }
    }
    const bool firstFrame = waitUntil([&] { return remoteFramesDecoded(b) > 0; }, 20000);
    const double toFirstFrame = double(joinTimer.nsecsElapsed()) / 1e6;

    double longestStall = 0;
    QElapsedTimer tick;
    tick.start();
    QTimer probe;
    probe.setInterval(1);
    // The gap between two ticks of a 1 ms timer shows how long the loop was kept from it: an idle
    // loop gives about 1 ms, a handler that blocks for 20 ms gives about 20. The interval itself
    // is part of the figure.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, double(tick.nsecsElapsed()) / 1e6);
        tick.restart();
    });
    probe.start();
    spin(5000);
    probe.stop();
    const qint64 framesA = remoteFramesDecoded(a);
    const qint64 framesB = remoteFramesDecoded(b);

    std::printf("media page bridge (fake provider, Chromium %s)\n", qPrintable(chromium));
    std::printf(
        "  page start until the adapter is ready: first %.1f ms (Chromium's start), then median %.1f ms\n",
        starts.front(), median(std::vector<double>(starts.begin() + 1, starts.end())));
    std::printf("  operation round trip:  median %.3f ms, p95 %.3f ms (target < 5 ms)\n", median(roundTrips),
                percentile(roundTrips, 0.95));
    std::printf("  event to its handler:  median %.3f ms, p95 %.3f ms (target < 5 ms)\n", median(events),
                percentile(events, 0.95));
    std::printf("  loopback join until the first remote frame: %s %.0f ms\n", firstFrame ? "" : "(none) ",
                toFirstFrame);
    std::printf(
        "  UI thread's longest stall over 5 s of two loopback sessions: %.1f ms (target < 16 ms); "
        "remote frames decoded %lld and %lld\n",
        longestStall, static_cast<long long>(framesA), static_cast<long long>(framesB));

    // Both sides leave and release their engines while the application, the factory and the
    // service still exist.
    for (Session* side : {&a, &b}) {
        runTask(side->engine->leaveChannel());
        runTask(side->engine->release());
    }
    return 0;
}
