// The user profile screen over a signed-in client: the time from constructing the page to its
// first painted frame (its requests go out meanwhile; their answers arrive later), and one
// repaint of the header block with its tinted pattern already drawn (on screen, with the views
// over it; and alone). Targets: first frame under 30 ms, header repaint under 2 ms.
#include "app/core/i18n/language_notifier.h"
#include "app/features/profile/pages/user_profile_header.h"
#include "app/features/profile/pages/user_profile_page.h"
#include "app/shared/views/media_source_policy.h"
#include "bench/widget_bench_main.h"
#include "tests/support/contact_world.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPixmap>
#include <QPointer>

#include <memory>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Notes the first paint of the widget it watches.
class FirstPaint : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

struct ProfileBenchWorld {
    ProfileBenchWorld() {
        MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_BENCH_ASSET_DIR));
        world.start();
        me = world.signIn(u"bench"_s);
        world.container().read(languageProvider).setLanguage(AppLanguage::en);
        window.resize(600, 1000);
        window.show();
    }
    ContactWorld world;
    qint64 me = 0;
    QWidget window;
};

ProfileBenchWorld& benchWorld() {
    static auto* instance = new ProfileBenchWorld;
    return *instance;
}

void BM_UserProfileFirstFrame(benchmark::State& state) {
    ProfileBenchWorld& w = benchWorld();
    for (auto _ : state) {
        FirstPaint watcher;
        QElapsedTimer timer;
        timer.start();
        auto* page = new UserProfilePage(w.world.container(), QString::number(w.me + 1), u"Someone"_s,
                                         std::nullopt, std::nullopt, false, &w.window);
        page->installEventFilter(&watcher);
        page->resize(w.window.size());
        page->show();
        while (!watcher.painted)
            QCoreApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        page->removeEventFilter(&watcher);
        delete page;
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_UserProfileFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_UserProfileHeaderRepaint(benchmark::State& state) {
    ProfileBenchWorld& w = benchWorld();
    auto* page = new UserProfilePage(w.world.container(), QString::number(w.me + 1), u"Someone"_s,
                                     std::nullopt, std::nullopt, false, &w.window);
    page->resize(w.window.size());
    page->show();
    QCoreApplication::processEvents();
    page->headerBackground()->repaint();
    for (auto _ : state)
        page->headerBackground()->repaint();
    state.counters["pattern_renders"] = page->headerBackground()->patternRenders();
    state.counters["scroll_bar_draws"] = page->scrollBar()->drawCount();
    delete page;
}
BENCHMARK(BM_UserProfileHeaderRepaint)->Unit(benchmark::kMillisecond);

// The header block's own paint (the gradient and pattern composed once), without the views
// that lie over it on screen.
void BM_UserProfileHeaderPaintAlone(benchmark::State& state) {
    ProfileBenchWorld& w = benchWorld();
    auto* page = new UserProfilePage(w.world.container(), QString::number(w.me + 1), u"Someone"_s,
                                     std::nullopt, std::nullopt, false, &w.window);
    page->resize(w.window.size());
    page->show();
    QCoreApplication::processEvents();
    UserProfileHeaderBackground* header = page->headerBackground();
    QPixmap target(header->size() * header->devicePixelRatioF());
    target.setDevicePixelRatio(header->devicePixelRatioF());
    header->render(&target, {}, {}, QWidget::DrawWindowBackground);
    for (auto _ : state)
        header->render(&target, {}, {}, QWidget::DrawWindowBackground);
    delete page;
}
BENCHMARK(BM_UserProfileHeaderPaintAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return zuvaro::bench::runWidgetBenchmarks(argc, argv);
}
