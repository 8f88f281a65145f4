// Cost of animated stickers: one 512 x 512 frame of a packaged sticker (target: under 4 ms),
// and the memory and per-frame time of 50 stickers playing at once in a window.

#include "app/shared/views/lottie_composition.h"
#include "app/shared/views/lottie_image.h"
#include "app/shared/views/lottie_view.h"
#include "app/shared/views/media_source_policy.h"
#include "framework/clock.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QTest>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Renders packaged Lottie stickers and reports the cost of a single frame and of fifty playing
// together. The first benchmark parses one asset and draws its frames directly; the second goes
// through the sticker widgets, waits until each has its view, and then moves them on with a
// virtual clock. Memory is read before the window is made and again after the loop, while the
// stickers are still alive. The asset root has to be set before any of this runs, as main does.
QByteArray readAsset(const QString& key) {
    QFile file(MediaSourcePolicy::assetFilePath(key));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The single-frame benchmark covers indexes 0 to 3, so its range must follow a change in length.
// The fifty stickers use the first three only, and rely on their names ending in two digits and
// ".json".
const QString kStickers[] = {
    QStringLiteral("assets/stickers/cubigator/cubigator_01.json"),
    QStringLiteral("assets/stickers/duck/duck_01.json"),
    QStringLiteral("assets/stickers/premium_gifts/premium_gifts_01.json"),
    QStringLiteral("assets/emoji/lottie/joy.json"),
};

// The second field of statm is the resident set in pages, hence the multiplication by the page
// size. An unreadable file or a missing field gives 0.
double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// Bytes the allocator has handed out and not had back.
double heapMegabytes() {
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// One frame of a sticker drawn at 512 x 512, frame after frame through the animation.
void BM_RenderStickerFrame512(benchmark::State& state) {
    const QString key = kStickers[state.range(0)];
    state.SetLabel(key.section(u'/', -1).toStdString());
    const auto composition = LottieComposition::fromJson(readAsset(key));
    if (!composition) {
        state.SkipWithError("the sticker did not load");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        QImage image = composition->render(frame, QSize(512, 512));
        // Keeps the compiler from dropping a frame that nothing else reads.
        benchmark::DoNotOptimize(image.constBits());
        frame = (frame + 1) % composition->totalFrames();
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderStickerFrame512)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// 50 stickers of 160 x 160 playing in one window: the resident memory they add and the time
// to advance and draw all of them by one frame.
void BM_FiftyStickersPlaying(benchmark::State& state) {
    // The clock is in place before the first sticker is created, and as it is declared before the
    // window it also outlives the stickers.
    VirtualClock clock;
    ScopedClock scoped(clock);
    const double rssBefore = residentMegabytes();
    const double heapBefore = heapMegabytes();
    auto window = std::make_unique<QWidget>();
    auto* grid = new QGridLayout(window.get());
    QList<LottieImage*> stickers;
    for (int i = 0; i < 50; ++i) {
        StickerViewOptions options;
        // Cuts the last 7 characters, the number and ".json", and puts in a new number: i = 4
        // takes the duck path, leaves "duck_" and makes "duck_05.json". The group repeats every 3
        // and the number every 29, so no two of the 50 share a file.
        options.source = kStickers[i % 3].left(kStickers[i % 3].size() - 7) +
                         QStringLiteral("%1.json").arg(i % 29 + 1, 2, 10, QLatin1Char('0'));
        options.width = 160;
        options.height = 160;
        auto* sticker = new LottieImage(options, LottieImage::Packing::json);
        sticker->setFixedSize(160, 160);
        grid->addWidget(sticker, i / 10, i % 10);
        stickers.append(sticker);
    }
    window->show();
    // Loading goes on in the event loop, which this wait keeps running. The loops below
    // dereference view(), so they may run only once each sticker has one.
    const bool loaded = QTest::qWaitFor(
        [&] {
            return std::all_of(stickers.begin(), stickers.end(),
                               [](LottieImage* s) { return s->view() != nullptr; });
        },
        20000);
    if (!loaded) {
        state.SkipWithError("the stickers did not load");
        return;
    }
    for (auto _ : state) {
        // Steps the time by 33 ms, about one frame at 30 per second, without waiting for it, so
        // the figure holds only the work of advancing and drawing.
        clock.advance(std::chrono::milliseconds(33));
        for (LottieImage* sticker : std::as_const(stickers)) {
            QImage frame = sticker->view()->renderedFrame();
            benchmark::DoNotOptimize(frame.constBits());
        }
    }
    // Read while the window still exists; the difference includes the widgets and the layout as
    // well as the animations.
    state.counters["heap_added_mb"] = heapMegabytes() - heapBefore;
    state.counters["rss_added_mb"] = residentMegabytes() - rssBefore;
    state.counters["playing"] = double(std::count_if(stickers.begin(), stickers.end(),
                                                     [](LottieImage* s) { return s->view()->isPlaying(); }));
}
BENCHMARK(BM_FiftyStickersPlaying)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The platform must be chosen before the application object is made; a value from the caller
    // is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_BENCH_ASSET_DIR));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
