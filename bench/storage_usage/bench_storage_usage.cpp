// Measuring the app's data and cache folders and clearing the cache, over real files in a home of
// the benchmark's own: a tree of 50,000 files measured on the calling thread (target under 1 s on
// one core), the UI thread's longest stall while a measurement runs in the background, alone and
// through the data and storage page from its start to its numbers shown (target under 16 ms), and
// a cache of 10,000 files cleared, alone and through the page (reported).
#include "app/core/i18n/language_notifier.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/settings/pages/data_storage_page.h"
#include "app/features/settings/utils/storage_usage.h"
#include "app/shared/widgets/root_dialog.h"
#include "bench/widget_bench_main.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

const char* const kEndings[] = {".jpg", ".png", ".mp4", ".txt", ".bin", ".webp", ".mov", ".json"};

// `count` small files in folders of 100, several levels deep.
void makeTree(const QString& root, int count) {
    for (int i = 0; i < count; ++i) {
        const QString folder = u"%1/d%2/e%3"_s.arg(root).arg(i / 1000).arg((i / 100) % 10);
        if (i % 100 == 0)
            QDir().mkpath(folder);
        QFile file(folder + u"/f%1"_s.arg(i) + QString::fromLatin1(kEndings[i % 8]));
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(64 + i % 512, 'x'));
    }
}

// The benchmark's home: Qt's test locations under it, 50,000 files in the app's data folder.
struct Home {
    Home() {
        qputenv("HOME", QFile::encodeName(dir.path()));
        QStandardPaths::setTestModeEnabled(true);
        folders = StorageFolders::ofThisApp();
        makeTree(folders.documents.first() + u"/tree"_s, 50'000);
    }
    QTemporaryDir dir;
    StorageFolders folders;
};

Home& home() {
    static Home* instance = new Home;  // kept for the process: built once
    return *instance;
}

// Turns the event loop until `done`, and gives the longest time between two turns: the stall a
// user would feel.
qint64 longestStallUntil(const std::function<void(QEventLoop&)>& start) {
    QEventLoop loop;
    QElapsedTimer sinceTick;
    qint64 longestMs = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestMs = std::max(longestMs, sinceTick.restart()); });
    ticker.start();
    sinceTick.start();
    start(loop);
    loop.exec();
    longestMs = std::max(longestMs, sinceTick.elapsed());
    return longestMs;
}

void BM_Measure50kFiles(benchmark::State& state) {
    Home& h = home();
    qint64 total = 0;
    for (auto _ : state) {
        const StorageMeasurement measured = measureStorage(h.folders);
        total = measured.info.total;
        benchmark::DoNotOptimize(total);
    }
    state.counters["bytes"] = double(total);
}
BENCHMARK(BM_Measure50kFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

// The measurement on its worker, the UI thread turning its event loop meanwhile.
void BM_UiThreadWhileMeasuring(benchmark::State& state) {
    Home& h = home();
    qint64 longestMs = 0;
    for (auto _ : state) {
        QFutureWatcher<StorageMeasurement> watcher;
        longestMs = std::max(longestMs, longestStallUntil([&](QEventLoop& loop) {
                                 QObject::connect(&watcher, &QFutureWatcher<StorageMeasurement>::finished,
                                                  &loop, &QEventLoop::quit);
                                 watcher.setFuture(measureStorageInBackground(h.folders));
                             }));
    }
    state.counters["longest_stall_ms"] = double(longestMs);
}
BENCHMARK(BM_UiThreadWhileMeasuring)->Unit(benchmark::kMillisecond)->Iterations(3);

// The page as the user opens it: built, shown, its measurement started, the numbers shown (the
// list rebuilt with them). The stall counts from the page's first turn of the event loop.
struct PageWorld {
    PageWorld() {
        const QString file = home().dir.filePath(u"preferences.ini"_s);
        container.overrideProvider(
            preferencesProvider, [file](ProviderContainer&) { return std::make_unique<Preferences>(file); });
        container.read(languageProvider).setLanguage(AppLanguage::en);
        window.resize(480, 900);
        window.show();
        QCoreApplication::processEvents();
    }
    // A new page in the window, shown; its measurement starts on its first turn.
    std::unique_ptr<DataStoragePage> openPage() {
        auto page = std::make_unique<DataStoragePage>(container, false, &window);
        page->resize(window.size());
        page->show();
        return page;
    }
    // The page and what it left to delete later go, outside the timing.
    static void closePage(benchmark::State& state, std::unique_ptr<DataStoragePage>& page) {
        state.PauseTiming();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }

    ProviderContainer container;
    QWidget window;
};

void BM_PageShowsItsNumbers(benchmark::State& state) {
    PageWorld world;
    qint64 longestMs = 0;
    for (auto _ : state) {
        auto page = world.openPage();
        longestMs = std::max(longestMs, longestStallUntil([&](QEventLoop& loop) {
                                 QObject::connect(page.get(), &DataStoragePage::storageMeasured, &loop,
                                                  &QEventLoop::quit);
                             }));
        PageWorld::closePage(state, page);
    }
    state.counters["longest_stall_ms"] = double(longestMs);
}
BENCHMARK(BM_PageShowsItsNumbers)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Clear10kFileCache(benchmark::State& state) {
    int removed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        const QString cache = dir->filePath(u"cache"_s);
        makeTree(cache, 10'000);
        state.ResumeTiming();
        removed = clearCacheFolder(cache).removed;
        benchmark::DoNotOptimize(removed);
    }
    state.counters["top_level_entries"] = removed;
}
BENCHMARK(BM_Clear10kFileCache)->Unit(benchmark::kMillisecond)->Iterations(3);

// Clearing through the page: the confirmation's "clear" to the message, which includes the
// measurement of the 50,000-file data folder that follows the clearing.
void BM_PageClears10kFileCache(benchmark::State& state) {
    PageWorld world;
    Home& h = home();
    qint64 longestMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        makeTree(h.folders.cache + u"/chatMediaCache"_s, 10'000);
        auto page = world.openPage();
        {
            QEventLoop first;
            QObject::connect(page.get(), &DataStoragePage::storageMeasured, &first, &QEventLoop::quit);
            first.exec();
        }
        page->showClearCacheConfirm();
        state.ResumeTiming();
        longestMs = std::max(longestMs, longestStallUntil([&](QEventLoop& loop) {
                                 QObject::connect(page.get(), &DataStoragePage::cacheCleared, &loop,
                                                  &QEventLoop::quit);
                                 page->openDialog()->button(u"clear"_s)->click();
                             }));
        PageWorld::closePage(state, page);
    }
    state.counters["longest_stall_ms"] = double(longestMs);
}
BENCHMARK(BM_PageClears10kFileCache)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return zuvaro::bench::runWidgetBenchmarks(argc, argv);
}
