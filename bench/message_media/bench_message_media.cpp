// Picture rows and file downloads on this machine:
// - a 4000 x 3000 JPEG decoded to a bubble's size (280 x 210, decoded at 560 x 420) off the UI
//   thread, with the longest stall of the UI thread meanwhile (target under 80 ms, stalls
//   under 4 ms); the same for an album of four tiles at 560 x 560;
// - one scroll frame (a 40-pixel step and the paint of an 800-pixel viewport) of a
//   conversation of 1,000 picture rows whose pictures are cached (target under 8 ms median);
// - a 32 MB file downloaded from the service double by the file bubble's downloader and by a
//   raw QNetworkAccessManager GET of a fresh manager writing the same file (target: under 10 %
//   slower).
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/shared/utils/media_downloader.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "framework/state/provider_container.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_upload_media_routes.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroTask>

#include <memory>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;

namespace {

// Times three jobs through the app's own widgets and downloader: decoding a large picture,
// scrolling a long column of picture rows, and fetching a big file. The inputs are made on first
// use and kept in function statics, so the picture file and the download service are each set up
// once and shared by the benchmarks that need them. Image loads and downloads finish through
// signals, so each timed step runs a local event loop on the main thread until its work reports
// back. Row building, cache warming and deleting downloaded files stay outside the timed parts.
QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// The static's initialiser runs once, so later calls cost only the return of the path. Each
// channel is a ramp that wraps at 256, for example red at x = 40 is 280 & 0xFF = 24, which gives
// the decoder varied content rather than one flat colour.
QString largeJpeg() {
    static const QString path = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb((x * 7) & 0xFF, (y * 3) & 0xFF, ((x + y) * 5) & 0xFF);
        }
        const QString file = scratch().filePath(u"large.jpg"_s);
        image.save(file, "JPEG", 85);
        return file;
    }();
    return path;
}

// Runs the event loop until every image has loaded, measuring the longest gap between two ticks
// of a 1 ms timer on the UI thread.
struct LoadFigures {
    double milliseconds = 0;
    double longestStallMs = 0;
};

// Starts one load for each size and returns when the last has finished, so the time for several
// images is that of the whole group. The list must not be empty, because only a loaded or failed
// signal ends the loop.
LoadFigures loadAll(const QList<QSize>& decodeSizes) {
    // Nothing an earlier iteration left in Qt's pixmap cache may stand in for a decode.
    QPixmapCache::clear();
    QEventLoop loop;
    int pending = int(decodeSizes.size());
    std::vector<std::unique_ptr<CachedNetworkImage>> images;
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    // The timer can fire only when the UI thread is back in its event loop, so a long gap means
    // the thread was busy. Ticks at 5, 6 and 14 ms give a longest gap of 8 ms. The normal 1 ms
    // spacing is part of the figure.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = qMax(longest, now - lastTick);
        lastTick = now;
    });
    ticker.start();
    for (const QSize& size : decodeSizes) {
        CachedImageOptions options;
        options.localFile = true;
        options.decodeSize = size;
        // Without a fade no animation adds its own work to the UI thread during the measurement.
        options.fadeInDuration = std::chrono::milliseconds(0);
        auto image = std::make_unique<CachedNetworkImage>(largeJpeg(), options);
        QObject::connect(image.get(), &CachedNetworkImage::loaded, &loop, [&] {
            if (--pending == 0)
                loop.quit();
        });
        // A failed load counts down as well; otherwise the loop would wait for it forever.
        QObject::connect(image.get(), &CachedNetworkImage::failed, &loop, [&] {
            if (--pending == 0)
                loop.quit();
        });
        images.push_back(std::move(image));
    }
    // Restarts the gap measurement, so building the widgets above is not taken for a stall. The
    // total time still includes it, since the clock itself keeps running.
    lastTick = clock.nsecsElapsed();
    loop.exec();
    return LoadFigures{clock.nsecsElapsed() / 1e6, longest / 1e6};
}

void runDecode(benchmark::State& state, const QList<QSize>& sizes) {
    // Writes the JPEG before the first timed load, so encoding it is not charged to the decode.
    largeJpeg();
    double stall = 0;
    for (auto _ : state) {
        const LoadFigures figures = loadAll(sizes);
        // The library takes seconds here, and UseManualTime at the registration makes it report
        // this value instead of its own timing. Destroying the images is thereby left out.
        state.SetIterationTime(figures.milliseconds / 1000.0);
        stall = qMax(stall, figures.longestStallMs);
    }
    state.counters["ui_stall_max_ms"] = stall;
}

void BM_DecodeTwelveMegapixelToBubble(benchmark::State& state) {
    runDecode(state, {CachedNetworkImage::decodeSizeFor(QSizeF(280, 210))});
}
BENCHMARK(BM_DecodeTwelveMegapixelToBubble)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DecodeAlbumOfFour(benchmark::State& state) {
    const QSize tile(560, 560);
    runDecode(state, {tile, tile, tile, tile});
}
BENCHMARK(BM_DecodeAlbumOfFour)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Gives a picture as a data URL, so the rows need no server. The callers pass 0 to 15, which
// yields 16 different hues: 9 gives 333, and 10 gives 370 % 360 = 10.
QString smallPng(int i) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 37) % 360, 160, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return u"data:image/png;base64,"_s + QString::fromLatin1(bytes.toBase64());
}

void BM_ScrollFramePictureRows(benchmark::State& state) {
    // Declared before the scroll area, so it is destroyed after the bubbles that were given a
    // reference to it.
    ProviderContainer container;
    QScrollArea area;
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(0);
    for (int i = 0; i < 1000; ++i) {
        MessageItem item;
        item.id = u"p"_s + QString::number(i);
        item.type = MessageItemType::image;
        item.isOutgoing = i % 2 == 0;
        item.status = MessageStatus::read;
        item.createdAt = Timestamp::fromMillisecondsSinceEpoch(1'704'102'060'000 + i * 60'000LL);
        item.mediaUrl = smallPng(i % 16);
        item.mediaWidth = 400 + (i % 5) * 200;
        item.mediaHeight = 300 + (i % 3) * 150;
        MessageBubble::Options options;
        options.message = item;
        // Rows 3, 10, 17 and so on become albums of three. Prepending stores the members in
        // reverse, so row 3 holds p3-2, p3-1, p3-0.
        if (i % 7 == 3) {
            for (int j = 0; j < 3; ++j) {
                MessageItem member = item;
                member.id = item.id + u'-' + QString::number(j);
                member.mediaUrl = smallPng((i + j) % 16);
                options.albumItems.prepend(member);
            }
        }
        layout->addWidget(new MessageBubble(container, std::move(options)));
    }
    // The area takes ownership of the column. The layout has to be in place before this call, or
    // the column would not show.
    area.setWidget(column);
    area.setWidgetResizable(true);
    area.resize(480, 800);
    area.show();
    // Every picture decoded once: the frames below draw cached pictures.
    const qint64 until = QDateTime::currentMSecsSinceEpoch() + 20000;
    // Steps of 600 in a viewport of about 800 pixels overlap, so no strip between two stops is
    // passed over. The maximum is read again at each step because it may change as the layout
    // settles, and the time limit ends the warm-up on a slow machine.
    for (int value = 0;
         value <= area.verticalScrollBar()->maximum() && QDateTime::currentMSecsSinceEpoch() < until;
         value += 600) {
        area.verticalScrollBar()->setValue(value);
        QCoreApplication::processEvents();
    }
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    QImage canvas(area.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int value = 0;
    for (auto _ : state) {
        // Wraps to the top at the end of the range: with a maximum of 1000, 960 + 40 gives 0. The
        // lower bound of 1 avoids a modulo by zero when there is nothing to scroll.
        value = (value + 40) % qMax(1, area.verticalScrollBar()->maximum());
        area.verticalScrollBar()->setValue(value);
        QPainter painter(&canvas);
        // Paints at once into the image, so the frame does not depend on when the window system
        // asks for a repaint.
        area.viewport()->render(&painter);
        painter.end();
    }
}
BENCHMARK(BM_ScrollFramePictureRows)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

struct DownloadHost {
    testing::FakeService service;
    QByteArray body = QByteArray(32 * 1024 * 1024, 'd');
    QString url;
    DownloadHost() {
        // The service is started before its base URL is read below.
        service.start();
        testing::seedFakeMediaDownload(service, u"uploads/files/big.bin"_s, body, "application/octet-stream");
        url = service.baseUrl().toString() + u"/uploads/files/big.bin"_s;
    }
};

DownloadHost& downloadHost() {
    static DownloadHost host;
    return host;
}

void BM_FileDownloadDownloader(benchmark::State& state) {
    DownloadHost& host = downloadHost();
    QTemporaryDir folder;
    for (auto _ : state) {
        MediaDownloader downloader;
        const MediaDownloader::Result result =
            QCoro::waitFor(downloader.download(host.url, folder.path(), u"big.bin"_s));
        if (!result.ok)
            state.SkipWithError("download failed");
        state.PauseTiming();
        // Removed outside the timing, so the next iteration again writes a new file under the same
        // name.
        QFile::remove(result.path);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * host.body.size());
}
BENCHMARK(BM_FileDownloadDownloader)->Unit(benchmark::kMillisecond)->Iterations(8)->Repetitions(3);

// The baseline: the same GET by a fresh manager (as each download has its own), its body
// written to a file as it arrives.
void BM_FileDownloadRawGet(benchmark::State& state) {
    DownloadHost& host = downloadHost();
    QTemporaryDir folder;
    for (auto _ : state) {
        QNetworkAccessManager network;
        QFile file(folder.filePath(u"raw.bin"_s));
        file.open(QIODevice::WriteOnly);
        QEventLoop loop;
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(host.url)));
        // Connecting after the get call loses nothing, since the reply's signals arrive only once
        // the event loop runs.
        QObject::connect(reply, &QNetworkReply::readyRead, [&] { file.write(reply->readAll()); });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // Takes whatever is still buffered in the reply when it finishes. Closing then flushes the
        // file, so that write is timed too and the size check below sees the full length.
        file.write(reply->readAll());
        file.close();
        // Deleted while its manager and the file its handler writes to still exist.
        delete reply;
        if (file.size() != host.body.size())
            state.SkipWithError("short body");
        state.PauseTiming();
        QFile::remove(file.fileName());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * host.body.size());
}
BENCHMARK(BM_FileDownloadRawGet)->Unit(benchmark::kMillisecond)->Iterations(8)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
