// Measuring the app's data and cache folders and clearing the cache, over real files in a
// temporary home: a tree of 50,000 files measured on the calling thread (target under 1 s on one
// core), the UI thread's longest stall while the page's background measurement runs (target
// under 16 ms), and a cache of 10,000 files cleared (reported).
#include "app/features/settings/utils/storage_usage.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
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

struct Tree {
    Tree() {
        makeTree(dir.filePath(u"data"_s), 50'000);
        folders.documents = {dir.filePath(u"data"_s)};
        folders.cache = dir.filePath(u"cache"_s);
    }
    QTemporaryDir dir;
    StorageFolders folders;
};

Tree& tree() {
    static Tree* instance = new Tree;  // kept for the process: built once
    return *instance;
}

void BM_Measure50kFiles(benchmark::State& state) {
    Tree& t = tree();
    qint64 total = 0;
    for (auto _ : state) {
        const StorageMeasurement measured = measureStorage(t.folders);
        total = measured.info.total;
        benchmark::DoNotOptimize(total);
    }
    state.counters["bytes"] = double(total);
}
BENCHMARK(BM_Measure50kFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

// The page's measurement runs on a worker; the UI thread keeps turning its event loop, and the
// longest gap between two turns is the stall a user would feel.
void BM_UiThreadWhileMeasuring(benchmark::State& state) {
    Tree& t = tree();
    qint64 longestMs = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { longestMs = std::max(longestMs, sinceTick.restart()); });
        QFutureWatcher<StorageMeasurement> watcher;
        QObject::connect(&watcher, &QFutureWatcher<StorageMeasurement>::finished, &loop, &QEventLoop::quit);
        ticker.start();
        sinceTick.restart();
        watcher.setFuture(measureStorageInBackground(t.folders));
        loop.exec();
        ticker.stop();
    }
    state.counters["longest_stall_ms"] = double(longestMs);
}
BENCHMARK(BM_UiThreadWhileMeasuring)->Unit(benchmark::kMillisecond)->Iterations(3);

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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
