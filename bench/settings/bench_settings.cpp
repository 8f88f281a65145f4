// The settings hub off screen at 1280 x 720 over a signed-in client of the service double:
// building it and painting its first frame (target under 30 ms), and relaying it out after a
// language switch (target under 16 ms).
#include "app/core/i18n/language_notifier.h"
#include "app/features/settings/pages/settings_page.h"
#include "bench/widget_bench_main.h"
#include "tests/support/desktop_shell_world.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Times a settings page inside a shown 1280 x 720 window that belongs to a signed-in client. The
// client and window are made once, on the first call of hub(), and serve both benchmarks: one
// builds and paints a new page per iteration, the other keeps a page and switches its language.
// The world is started and signed in before the window is shown, and settle() empties the event
// queue so that left-over work does not fall into the next timing.
struct Hub {
    Hub() {
        world.start();
        world.addAccount(u"bench"_s);
        world.signIn(u"bench"_s);
        world.container().read(languageProvider).setLanguage(AppLanguage::en);
        window.resize(1280, 720);
        window.show();
        settle();
    }
    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    ShellWorld world;
    QWidget window;
};

Hub& hub() {
    static Hub* instance = new Hub;  // kept for the process: the benchmarks share one client
    return *instance;
}

// Rendering into an image makes the whole widget paint within the call, without waiting for the
// window system to ask for it.
void paintOnce(QWidget& widget) {
    QImage frame(widget.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    widget.render(&painter);
}

void BM_BuildAndFirstPaint(benchmark::State& state) {
    Hub& h = hub();
    for (auto _ : state) {
        auto page = std::make_unique<SettingsPage>(h.world.container(), true, &h.window);
        page->resize(h.window.size());
        page->show();
        paintOnce(*page);
        // Destroying the page and handling the events this leaves are not timed; the old page is
        // gone before the next is built in the same window.
        state.PauseTiming();
        page.reset();
        Hub::settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildAndFirstPaint)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

void BM_RelayoutAfterLanguageSwitch(benchmark::State& state) {
    Hub& h = hub();
    SettingsPage page(h.world.container(), true, &h.window);
    page.resize(h.window.size());
    page.show();
    // Painted once before the loop, so the cost of the first frame stays out of the switch times.
    paintOnce(page);
    LanguageNotifier& language = h.world.container().read(languageProvider);
    bool chinese = false;
    for (auto _ : state) {
        // Alternating makes each switch after the first a real change of language, not a repeat of
        // the current one.
        chinese = !chinese;
        language.setLanguage(chinese ? AppLanguage::zhCN : AppLanguage::en);
        Hub::settle();
        paintOnce(page);
    }
}
BENCHMARK(BM_RelayoutAfterLanguageSwitch)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    return zuvaro::bench::runWidgetBenchmarks(argc, argv);
}
