// The photo library: listing a 2,000-item album, each file's type read by its content and the
// list sorted newest first (target: under 150 ms), and one 300 x 300 thumbnail of a 12-megapixel
// JPEG (4000 x 3000) decoded at its size on a worker thread and awaited (target: under 40 ms).
#include "app/shared/utils/photo_library.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

using namespace zuvaro::app;
using namespace Qt::StringLiterals;

namespace {

// Creates JPEG files in a temporary directory, then times listing a folder of them and shrinking a
// large one. The fixtures are function-local statics, made on first use before the timed loops and
// reused when a benchmark function is called again. The directory is first requested while the
// other fixtures are being built, so it is constructed before them and outlives them.
QTemporaryDir& benchTree() {
    static QTemporaryDir tree;
    return tree;
}

PhotoAlbum benchAlbum() {
    static const PhotoAlbum album = [] {
        const QString folder = benchTree().filePath(u"Album"_s);
        QDir().mkpath(folder);
        QImage small(16, 16, QImage::Format_RGB32);
        for (int i = 0; i < 2000; ++i) {
            small.fill(QColor::fromHsv(i % 360, 120, 200));
            // Pads the number to four digits: 7 becomes p0007.jpg.
            small.save(QDir(folder).filePath(u"p%1.jpg"_s.arg(i, 4, 10, QLatin1Char('0'))), "JPEG");
        }
        PhotoLibrary::Roots roots;
        roots.images = {folder};
        // Calling first() needs a non-empty result, so the files must be written before the albums
        // are listed.
        return PhotoLibrary::listAlbums(roots, PhotoRequestType::image).first();
    }();
    return album;
}

QString benchLargeJpeg() {
    static const QString path = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QPainter painter(&image);
        for (int i = 0; i < 40; ++i) {
            // Forty squares of 100 px span the full 4000 px width; the last one starts at y = 39 *
            // 73 = 2847 and still fits.
            painter.fillRect(i * 100, (i * 73) % 3000, 100, 100, QColor::fromHsv(i * 9, 200, 230));
        }
        // Painting must end before the image is saved.
        painter.end();
        const QString file = benchTree().filePath(u"large.jpg"_s);
        image.save(file, "JPEG", 90);
        return file;
    }();
    return path;
}

void BM_ListAlbum2000(benchmark::State& state) {
    const PhotoAlbum album = benchAlbum();
    for (auto _ : state) {
        const QList<PhotoItem> items = PhotoLibrary::listItems(album);
        benchmark::DoNotOptimize(items.size());
    }
}
BENCHMARK(BM_ListAlbum2000)->Unit(benchmark::kMillisecond);

void BM_Thumbnail12Megapixel(benchmark::State& state) {
    const QString path = benchLargeJpeg();
    for (auto _ : state) {
        QFuture<std::optional<QByteArray>> future =
            QtConcurrent::run([path] { return PhotoLibrary::squareJpeg(path, QSize(300, 300), 85); });
        // Blocks until the worker is done, so the figure includes handing the job over.
        future.waitForFinished();
        benchmark::DoNotOptimize(future.result());
    }
}
BENCHMARK(BM_Thumbnail12Megapixel)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must precede the application object, which picks its platform plugin while being
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
