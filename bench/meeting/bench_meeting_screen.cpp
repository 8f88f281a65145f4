// The meeting screen of a host with 100 participants over the double (real HTTP and WebSocket)
// and the fake media layer, 99 others in the media room with their cameras on, so the grid of
// three columns has 12 pages of the fake's video views:
// - a silent reload: from the moment the reloaded detail is applied until the screen (header,
//   card, action bar, participants panel, media panel and grid) is up to date and has painted;
// - a page turn of the grid, until the grid has painted; the kept views are not made again.
// Target: each within one 16 ms frame.
#include "app/core/i18n/app_localizations.h"
#include "app/core/router/app_router.h"
#include "app/core/services/meeting/meeting_service.h"
#include "app/core/services/rtc/rtc_factory_provider.h"
#include "app/features/meeting/pages/meeting_page.h"
#include "app/features/meeting/services/meeting_page_controller.h"
#include "app/features/meeting/widgets/meeting_video_grid.h"
#include "bench/widget_bench_main.h"
#include "engine/method_channel.h"
#include "framework/async.h"
#include "framework/router/router.h"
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
#include <QEvent>
#include <QJsonArray>
#include <QTest>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace std::chrono_literals;

namespace {

// Sets up one host's meeting screen in a full meeting, then times a reload of its detail and page
// turns of its video grid. The world is started once and both benchmarks work on the same page, so
// each measures differences from the counts it finds. One service object acts for the participants
// by switching tokens, while the screen runs on a signed-in client of its own; both talk to the
// same double. The fake media hub joins the two sides: the client's media factory and the peers
// use the same one.
constexpr qint64 kHost = 48001;
constexpr qint64 kChat = 4801;
// Includes the host, so user ids run from 48001 to 48100.
constexpr int kPeople = 100;

// Notes when the widget it watches has painted.
class PaintWatch : public QObject {
public:
    // Nothing sets this back to false, so each measurement needs a new watch.
    bool painted = false;

protected:
    // A filter runs before the widget handles the event, so the flag is set just ahead of the
    // painting. Callers read it after processEvents returns, when the paint is done. The base
    // class's result lets the event go on to the widget.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// The hub is declared before the container, the page's window and the peers because they work with
// it. The page belongs to the window as its child, hence the plain pointer.
struct MeetingBenchWorld {
    ApiEnvironment env;
    testing::FakeRtcHub rtc;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<app::MeetingService> others;
    std::vector<std::unique_ptr<testing::FakeRtcPeer>> peers;
    QWidget window;
    app::MeetingPage* page = nullptr;
    QString meetingId;

    // I/O and events are settled on both sides of the clock step: first the work already under
    // way, then what the step set off.
    void advance(std::chrono::milliseconds span) {
        env.settleIo();
        env.clock.advance(span);
        QCoreApplication::processEvents();
        env.settleIo();
        QCoreApplication::processEvents();
    }
    // Each check first moves the test clock by 50 ms, so timers in the client keep firing while it
    // waits. The limit of 60,000 ms is real time; reaching it gives false.
    bool settle(const std::function<bool()>& done) {
        return QTest::qWaitFor(
            [&] {
                advance(50ms);
                return done();
            },
            60000);
    }

    // The order matters: users and chat, then the meeting and its joins, then the host's screen,
    // and the media peers last, as they need the room name the joined screen knows. Gives false at
    // the first checked step that fails.
    bool start() {
        app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);
        if (!env.start())
            return false;
        engine::MethodChannel(u"connectivity"_s)
            .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
                co_return engine::MethodResult::success(QCborArray{u"wifi"_s});
            });
        QJsonArray members;
        QStringList invitees;
        for (int i = 0; i < kPeople; ++i) {
            const qint64 id = kHost + i;
            const QString name = u"person%1"_s.arg(i);
            env.service.addUser(QJsonObject{{u"id"_s, id},
                                            {u"uuid"_s, QString::number(id)},
                                            {u"username"_s, name},
                                            {u"nickname"_s, u"Person %1"_s.arg(i)},
                                            {u"status"_s, 1},
                                            {u"created_at"_s, u"2023-05-06T07:08:09Z"_s}},
                                u"pw"_s);
            members.append(QJsonObject{{u"user_id"_s, QString::number(id)}, {u"role"_s, 1}});
            // The host creates the meeting and is left out of the invitees: 100 chat members, 99
            // invited.
            if (i > 0)
                invitees.append(QString::number(id));
        }
        env.service.addChat(
            QJsonObject{{u"id"_s, kChat}, {u"type"_s, 2}, {u"name"_s, u"Hall"_s}, {u"members"_s, members}});
        // Passes each media token the service hands out to the hub, with its room and identity.
        // Set before the meeting is created, so no token is handed out without the hub hearing of
        // it.
        env.service.familyState<testing::MeetingMediaKeys>().handedOut = [this](qint64,
                                                                                const QJsonObject& data) {
            rtc.grantToken(data.value(u"token"_s).toString(), data.value(u"room_name"_s).toString(),
                           data.value(u"identity"_s).toString());
        };
        others = std::make_unique<app::MeetingService>(env.client());
        // The token decides who the shared client acts for: the host here, then each participant
        // in turn in the loop below.
        env.client().setToken(env.service.issueToken(kHost));
        const auto created = QCoro::waitFor(
            others->createMeeting(QString::number(kChat), invitees, app::MeetingType::Video, u"All hands"_s));
        if (!created.data())
            return false;
        meetingId = created.data()->meetingId;
        // As many join as the meeting admits; the others stay invited.
        for (int i = 1; i < kPeople; ++i) {
            env.client().setToken(env.service.issueToken(kHost + i));
            QCoro::waitFor(others->joinMeeting(meetingId));
        }

        container = testing::clientContainer(env.service, env.dir.filePath(u"client.ini"_s));
        // Replaced before the page is made, so the page's media calls reach the fake hub.
        container->overrideProvider(app::rtcFactoryProvider, [this](ProviderContainer&) {
            return std::unique_ptr<rtc::RtcFactory>(std::make_unique<testing::FakeRtcFactory>(rtc));
        });
        if (!testing::signInClient(env, *container, kHost, u"person0"_s))
            return false;
        env.clock.advance(1s);

        window.resize(1280, 900);
        router::Page entry;
        // The router gets an entry for the meeting that builds no widget; the real page is made by
        // hand below, inside the bench window.
        entry.view = [](const router::RouterState&) -> QWidget* { return nullptr; };
        container->read(app::appRouterProvider).pushPage(u"/meeting"_s, entry);
        page = new app::MeetingPage(*container, meetingId, QString::number(kChat), u"Hall"_s, &window);
        page->resize(window.size());
        window.show();
        if (!settle([&] { return page->controller().isRtcJoined() && page->videoGrid(); }))
            return false;
        const QString space = page->controller().rtcChannelName();
        // Starts at 1 because the host is already in the room through the page. Each peer's
        // identity is its user id in digits, and it joins before it publishes.
        for (int i = 1; i < kPeople; ++i) {
            peers.push_back(std::make_unique<testing::FakeRtcPeer>(
                rtc, testing::FakeRtcPeer::Form::room, space, kHost + i, QString::number(kHost + i)));
            peers.back()->run(testing::FakeRtcPeer::Step::join);
            peers.back()->run(testing::FakeRtcPeer::Step::publishVideo);
        }
        return settle([&] {
            // At nine tiles a page, 100 tiles fill 11 pages and put one on a twelfth, while 99
            // would need just 11.
            return page->videoGrid() && page->videoGrid()->pageCount() == 12 &&
                   page->controller().detail()->participants.size() == kPeople;
        });
    }
};

// A failed start ends the process, so callers may use the pointer unchecked. The world is never
// deleted.
MeetingBenchWorld* benchWorld() {
    static MeetingBenchWorld* instance = [] {
        auto* world = new MeetingBenchWorld;
        if (!world->start()) {
            std::fprintf(stderr, "the meeting bench world did not start\n");
            std::exit(1);
        }
        return world;
    }();
    return instance;
}

void BM_MeetingSilentReload(benchmark::State& state) {
    MeetingBenchWorld& w = *benchWorld();
    const int madeBefore = w.page->videoViews()->createdCount();
    double totalMs = 0;
    double rebuiltMs = 0;
    for (auto _ : state) {
        // Past the REST client's throttle of repeated reads.
        w.env.clock.advance(1100ms);
        QCoreApplication::processEvents();
        QElapsedTimer whole;
        whole.start();
        QElapsedTimer applied;
        // Runs the timer from the moment the controller reports a change; a second report in the
        // same round would start it again. The lambda refers to a local of this round, so the
        // connection is cut below before that local goes.
        const QMetaObject::Connection started =
            QObject::connect(&w.page->controller(), &app::MeetingPageController::changed,
                             &w.page->controller(), [&applied] { applied.start(); });
        // Read before the reload starts, so the wait below can tell a new build from an old one.
        const int builds = w.page->buildCount();
        bool done = false;
        // The controller and flag are passed as arguments because a coroutine keeps its parameters
        // in its frame. Captures would belong to the temporary lambda, which is gone once the
        // coroutine is first suspended.
        fireAndForget([](app::MeetingPageController* c, bool* flag) -> QCoro::Task<void> {
            co_await c->loadMeetingDetail(true);
            *flag = true;
        }(&w.page->controller(), &done));
        // Needs both: the coroutine may finish before the screen has rebuilt, or the other way
        // round.
        while (!done || w.page->buildCount() == builds) {
            w.env.settleIo(50);
            QCoreApplication::processEvents();
        }
        QObject::disconnect(started);
        rebuiltMs += double(applied.nsecsElapsed()) / 1e6;
        // The updated content on screen: one whole frame of it, as parts kept as they were ask
        // for no paint of their own.
        PaintWatch watch;
        QWidget* content = w.page->content();
        content->installEventFilter(&watch);
        content->update();
        QElapsedTimer guard;
        guard.start();
        // Without a paint the round ends after 2 seconds, and that wait is counted in its time.
        while (!watch.painted && guard.elapsed() < 2000)
            QCoreApplication::processEvents();
        content->removeEventFilter(&watch);
        // The timer has run on since the change, so this covers the rebuild and the paint but not
        // the request.
        state.SetIterationTime(double(applied.nsecsElapsed()) / 1e9);
        totalMs += double(whole.nsecsElapsed()) / 1e6;
    }
    state.counters["participants"] = double(w.page->controller().detail()->participants.size());
    state.counters["grid_pages"] = w.page->videoGrid()->pageCount();
    // A total over the whole run, not per round; 0 means the reloads made no new video view.
    state.counters["views_made"] = w.page->videoViews()->createdCount() - madeBefore;
    state.counters["with_request_ms"] = totalMs / double(state.iterations());
    // Of the measured time, until the screen was brought up to date (the rest lays out and paints).
    state.counters["updated_ms"] = rebuiltMs / double(state.iterations());
}
BENCHMARK(BM_MeetingSilentReload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_MeetingGridPageTurn(benchmark::State& state) {
    MeetingBenchWorld& w = *benchWorld();
    app::MeetingVideoGrid* grid = w.page->videoGrid();
    const int madeBefore = w.page->videoViews()->createdCount();
    int page = grid->currentPage();
    for (auto _ : state) {
        // Wraps after the last page: with 12 pages, 11 goes to (11 + 1) % 12 = 0.
        page = (page + 1) % grid->pageCount();
        grid->settleOn(page);
        // repaint() paints before it returns, so the loop's own timing covers the frame and no
        // manual time is needed.
        grid->repaint();
    }
    state.counters["views_made"] = w.page->videoViews()->createdCount() - madeBefore;
}
// The library picks the number of turns and may call the function several times to do so. The
// starting count is read anew in each call, so views_made belongs to the reported run.
BENCHMARK(BM_MeetingGridPageTurn)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return zuvaro::bench::runWidgetBenchmarks(argc, argv);
}
