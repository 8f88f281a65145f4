// The own QR card off screen over a signed-in client of the service double: the card rendered
// at pixel ratio 3 and its PNG encoded off the UI thread, as a share does (target under
// 150 ms; the UI thread's part is reported as "ui_ms"), and the doodle painted over
// 1920 x 1080 (target under 4 ms).
#include "app/core/i18n/language_notifier.h"
#include "app/features/settings/pages/profile_qr_code_page.h"
#include "bench/widget_bench_main.h"
#include "tests/support/desktop_shell_world.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

struct Card {
    Card() {
        world.start();
        world.addAccount(u"bench"_s);
        world.signIn(u"bench"_s);
        world.container().read(languageProvider).setLanguage(AppLanguage::en);
        window.resize(480, 900);
        window.show();
        page = new ProfileQRCodePage(world.container(), std::chrono::milliseconds(0), &window);
        page->resize(window.size());
        page->show();
        QCoreApplication::processEvents();
    }
    ShellWorld world;
    QWidget window;
    ProfileQRCodePage* page = nullptr;
};

Card& card() {
    static Card* instance = new Card;  // kept for the process: the benchmarks share one client
    return *instance;
}

QByteArray encodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void BM_RenderAndEncodeCard(benchmark::State& state) {
    Card& c = card();
    qint64 uiNs = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        QElapsedTimer ui;
        ui.start();
        const QImage image = c.page->renderCard(ProfileQRCodePage::kSharePixelRatio);
        uiNs += ui.nsecsElapsed();
        QFuture<QByteArray> encoding = QtConcurrent::run(encodePng, image);
        encoding.waitForFinished();
        bytes = encoding.result().size();
    }
    state.counters["ui_ms"] = benchmark::Counter(double(uiNs) / 1e6 / double(state.iterations()));
    state.counters["png_bytes"] = double(bytes);
}
BENCHMARK(BM_RenderAndEncodeCard)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

QrDoodleBackgroundPainter whiteDoodle() {
    QColor white(Qt::white);
    white.setAlphaF(ProfileQRCodePage::kDoodleOpacity);
    return QrDoodleBackgroundPainter(white);
}

// What the page draws: the repeated period.
void BM_DoodleFullHd(benchmark::State& state) {
    const QrDoodleBackgroundPainter doodle = whiteDoodle();
    for (auto _ : state)
        benchmark::DoNotOptimize(doodle.render(QSize(1920, 1080), 1.0));
}
BENCHMARK(BM_DoodleFullHd)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

// Every shape drawn, for comparison.
void BM_DoodleFullHdEveryShape(benchmark::State& state) {
    const QrDoodleBackgroundPainter doodle = whiteDoodle();
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        doodle.paint(painter, QSizeF(frame.size()));
    }
}
BENCHMARK(BM_DoodleFullHdEveryShape)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    return zuvaro::bench::runWidgetBenchmarks(argc, argv);
}
