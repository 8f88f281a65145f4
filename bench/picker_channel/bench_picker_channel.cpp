// The emoji and sticker panel and the announcement channel over the service double, offscreen on
// the virtual clock:
// - the panel's first show at the composer's 380 x 360: from its construction, its data served by
//   the double, to its first frame ("open_ms"), and from the tap on the tab of a pack of 30
//   animated stickers (the built-in "cubigator") to the first frame of that pack's grid, the
//   200 ms slide left out ("pack_first_frame_ms"); target under 150 ms to the first frame;
// - the panel's cost per frame while the stickers in view play: the clock moved 16 ms, the
//   events run and the panel drawn ("frame_ms" median, "frame_p95_ms");
// - the announcement channel: opened until its first frame with the cards of its first window
//   ("open_ms"), then with 1,000 cards (older pages read into the channel's list while it is
//   open) scrolled from the top to the end 60 px a frame (median frame, target under 8 ms;
//   "frame_p95_ms", "worst_frame_ms").
// Each reports; none fails.
#include "app/core/i18n/app_localizations.h"
#include "app/features/channel/pages/official_announcement_page.h"
#include "app/features/chat/widgets/panel_emoji_picker.h"
#include "app/shared/views/emoji_store_service.h"
#include "app/shared/views/lottie_view.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "bench/widget_bench_main.h"
#include "tests/support/emoji_store_world.h"
#include "tests/support/fake_message_history.h"
#include "tests/support/message_list_world.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

double msSince(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

double percentile(std::vector<double> values, double at) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(at * double(values.size())))];
}

// Runs the event loop, the virtual clock a millisecond a pass, until `done`; false after 30 s.
template <typename Clock, typename Done>
bool spin(Clock& clock, Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        clock.advance(1ms);
    }
    return true;
}

int playingViews(QWidget* root) {
    int count = 0;
    for (LottieView* view : root->findChildren<LottieView*>()) {
        if (view->isPlaying() && view->isVisible())
            ++count;
    }
    return count;
}

void BM_PickerFirstShowWithAPackOf30(benchmark::State& state) {
    MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_BENCH_ASSET_DIR));
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    EmojiStoreService::clearPackCatalogCache();
    StoreWorld world;
    if (!world.start()) {
        state.SkipWithError("the double did not start");
        return;
    }
    world.signIn(u"ana"_s);
    // The pack of 30 first, so its tab comes right after the favourites.
    world.run(EmojiStoreService::setInstalledPackIds({u"cubigator"_s, u"duck"_s, u"premium_gifts"_s}));
    QWidget window;
    window.resize(380, 360);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();
    std::vector<double> frames;
    double openMs = 0;
    double packMs = 0;
    int playing = 0;
    for (auto _ : state) {
        QElapsedTimer open;
        open.start();
        auto* picker = new PanelEmojiPicker(world.container(), {}, 360, &window);
        layout->addWidget(picker);
        picker->show();
        if (!spin(world.env.clock, [picker] { return picker->isLoaded(); })) {
            state.SkipWithError("the panel did not load");
            return;
        }
        picker->repaint();
        openMs = msSince(open);

        int packTab = -1;
        const QList<PanelEmojiPicker::Tab> tabs = picker->tabs();
        for (int i = 0; i < tabs.size(); ++i) {
            if (tabs.at(i).type == PanelEmojiPicker::TabType::pack && tabs.at(i).pack.id == u"cubigator")
                packTab = i;
        }
        QElapsedTimer pack;
        pack.start();
        picker->goToTab(packTab);
        // The 200 ms slide runs on the clock; what is measured is the work, not the slide.
        world.env.clock.advance(250ms);
        QCoreApplication::processEvents();
        picker->repaint();
        packMs = msSince(pack);

        for (int i = 0; i < 120; ++i) {
            QElapsedTimer frame;
            frame.start();
            world.env.clock.advance(16ms);
            QCoreApplication::processEvents();
            picker->repaint();
            frames.push_back(msSince(frame));
        }
        playing = playingViews(picker);
        state.SetIterationTime(packMs / 1000.0);
        delete picker;
        QCoreApplication::processEvents();
    }
    state.counters["open_ms"] = openMs;
    state.counters["pack_first_frame_ms"] = packMs;
    state.counters["target_ms"] = 150;
    state.counters["frame_ms"] = percentile(frames, 0.5);
    state.counters["frame_p95_ms"] = percentile(frames, 0.95);
    state.counters["playing"] = playing;
    world.endContainer();
}
BENCHMARK(BM_PickerFirstShowWithAPackOf30)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AnnouncementChannelOf1000Cards(benchmark::State& state) {
    MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_BENCH_ASSET_DIR));
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    MessageListWorld world;
    if (!world.start()) {
        state.SkipWithError("the double did not start");
        return;
    }
    testing::HistorySeed seed;
    seed.count = 1000;
    seed.senders = {MessageListWorld::kPeer};
    // One post every five hours: about five to a day, with a divider per day.
    seed.firstCreatedAt =
        QDateTime::fromMSecsSinceEpoch(world.env.clock.now().millisecondsSinceEpoch(), Qt::UTC)
            .addSecs(-1000LL * 5 * 3600);
    seed.secondsApart = 5 * 3600;
    seed.shape = [](int index, QJsonObject& message) {
        QString text = u"Announcement %1: what is new this week, and what comes next."_s.arg(index + 1);
        if (index % 3 == 0)
            text += u"\nA second paragraph with the details of the change and where to read more."_s;
        message.insert(u"content"_s, QJsonObject{{u"text"_s, text}});
    };
    world.seed(seed);
    MessageListNotifier& list = world.notifier();
    auto watch = world.watch();
    QWidget window;
    window.resize(420, 800);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();
    std::vector<double> frames;
    double openMs = 0;
    double worst = 0;
    qsizetype cards = 0;
    for (auto _ : state) {
        QElapsedTimer open;
        open.start();
        auto* page = new OfficialAnnouncementPage(*world.container, world.chatId, u"Zuvaro Team"_s,
                                                  u"channel_bench"_s, &window);
        layout->addWidget(page);
        page->show();
        if (!spin(world.env.clock,
                  [&] { return page->initializeCount() == 1 && !page->shownMessages().isEmpty(); })) {
            state.SkipWithError("the channel did not open");
            return;
        }
        page->repaint();
        openMs = msSince(open);
        // The screen shows what the channel's list holds: every older page read into it, each
        // arriving on the open screen.
        for (int round = 0; round < 100 && list.messages().size() < 1000; ++round) {
            const qsizetype before = list.messages().size();
            world.await(list.loadMoreMessages());
            if (list.messages().size() == before)
                break;
        }
        const qsizetype held = list.messages().size();
        if (!spin(world.env.clock, [&] { return page->shownMessages().size() == held; })) {
            state.SkipWithError("the channel did not show its cards");
            return;
        }
        cards = page->shownMessages().size();
        // The cards' fade-in ends before the scroll is measured.
        world.env.clock.advance(2s);
        QCoreApplication::processEvents();
        LazyListView* view = page->list();
        QElapsedTimer total;
        total.start();
        while (total.elapsed() < 120000) {
            QElapsedTimer frame;
            frame.start();
            view->setOffset(view->offset() + 60);
            world.env.clock.advance(16ms);
            QCoreApplication::processEvents();
            page->repaint();
            const double ms = msSince(frame);
            frames.push_back(ms);
            worst = std::max(worst, ms);
            if (view->offset() >= view->maxOffset())
                break;
        }
        state.SetIterationTime(percentile(frames, 0.5) / 1000.0);
        delete page;
        QCoreApplication::processEvents();
    }
    state.counters["cards"] = double(cards);
    state.counters["held"] = double(list.messages().size());
    state.counters["open_ms"] = openMs;
    state.counters["frames"] = double(frames.size());
    state.counters["frame_ms"] = percentile(frames, 0.5);
    state.counters["frame_p95_ms"] = percentile(frames, 0.95);
    state.counters["worst_frame_ms"] = worst;
    state.counters["target_ms"] = 8;
}
// One run: a second open of the page starts the list again from its newest window.
BENCHMARK(BM_AnnouncementChannelOf1000Cards)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return zuvaro::bench::runWidgetBenchmarks(argc, argv);
}
