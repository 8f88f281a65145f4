// The profiles' chat media list and photo viewer over a signed-in client against the double: a
// grid of 2,000 pictures scrolled from top to end one step a frame offscreen (the frame time,
// the pages loading as the grid nears its end), the memory of the decoded thumbnails the tiles
// hold meanwhile, and the UI thread's longest block while the viewer opens a 24-megapixel JPEG
// (served from a thread of its own, as the service is another process): once fetched by the
// viewer, then twice from the chat media cache, as after the grid's tile stored it.
// Targets: a frame under 8 ms; thumbnails under 100 MB (only tiles in view hold pictures);
// decoding off the UI thread, with no block over 16 ms.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/media_cache/chat_media_cache.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/core/services/media_cache/chat_media_cache_provider.h"
#include "app/features/profile/common/media_list_page.h"
#include "app/features/profile/common/profile_media_viewers.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "engine/method_channel.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_media_files.h"
#include "tests/support/signed_in_client.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QCborArray>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QPainter>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>

#include <time.h>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

constexpr qint64 kMe = 43001;
constexpr int kItems = 2000;

QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// One file served over HTTP from a thread of its own, as the service serves media from another
// process: what the viewer's open costs the UI thread is then the client's own work.
class FileServerThread : public QThread {
public:
    explicit FileServerThread(QByteArray body) : m_body(std::move(body)) {}
    ~FileServerThread() override {
        quit();
        wait();
    }
    // Starts the thread and answers the address of the file.
    QString start() {
        QThread::start();
        m_ready.acquire();
        return u"http://127.0.0.1:%1/uploads/images/big.jpg"_s.arg(m_port);
    }

protected:
    void run() override {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        m_port = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, this] {
                    m_request += socket->readAll();
                    if (!m_request.contains("\r\n\r\n"))
                        return;
                    m_request.clear();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                  QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n");
                    socket->write(m_body);
                    socket->disconnectFromHost();
                });
            }
        });
        m_ready.release();
        exec();
    }

private:
    QByteArray m_body;
    QByteArray m_request;
    quint16 m_port = 0;
    QSemaphore m_ready;
};

struct MediaBenchWorld {
    MediaBenchWorld() {
        MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_BENCH_ASSET_DIR));
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        env = std::make_unique<ApiEnvironment>();
        env->start();
        engine::MethodChannel(u"connectivity"_s)
            .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
                co_return engine::MethodResult::success(QCborArray{u"wifi"_s});
            });
        env->service.addUser(QJsonObject{{u"id"_s, kMe},
                                         {u"uuid"_s, u"be000000-0000-4000-8000-000000000001"_s},
                                         {u"username"_s, u"bench"_s},
                                         {u"nickname"_s, u"Bench"_s}},
                             u"pw"_s);
        chat = env->service.addChat(
            QJsonObject{{u"type"_s, 2},
                        {u"name"_s, u"Gallery"_s},
                        {u"members"_s, QJsonArray{QJsonObject{{u"user_id"_s, kMe}, {u"role"_s, 3}}}}});
        QImage picture(320, 320, QImage::Format_RGB32);
        for (int i = 0; i < kItems; ++i) {
            picture.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
            const QString name = u"t%1.jpg"_s.arg(i);
            testing::seedFakeMediaFile(env->service, u"images"_s, name, encoded(picture, "JPEG", 80),
                                       "image/jpeg");
            env->service.addMessage(
                chat, QJsonObject{{u"sender_id"_s, kMe},
                                  {u"type"_s, 2},
                                  {u"content"_s,
                                   QJsonObject{{u"url"_s, QString(env->service.mediaBaseUrl().toString() +
                                                                  u"/uploads/images/"_s + name)}}},
                                  {u"created_at"_s, u"2024-01-01T00:00:00Z"_s}});
        }
        // 6000 x 4000: a gradient with some detail, so the file is of a camera's size.
        QImage big(6000, 4000, QImage::Format_RGB32);
        QPainter painter(&big);
        QLinearGradient fill(0, 0, 6000, 4000);
        fill.setColorAt(0, QColor(0x2b, 0x5f, 0x8a));
        fill.setColorAt(1, QColor(0xe0, 0x9a, 0x5a));
        painter.fillRect(big.rect(), fill);
        painter.setPen(QPen(Qt::white, 3));
        for (int x = 0; x < 6000; x += 40)
            painter.drawLine(x, 0, 6000 - x, 4000);
        painter.end();
        bigServer = std::make_unique<FileServerThread>(encoded(big, "JPEG", 90));
        bigAddress = bigServer->start();
        container = testing::clientContainer(env->service, env->dir.filePath(u"client.ini"_s));
        if (!testing::signInClient(*env, *container, kMe, u"bench"_s))
            qFatal("the bench's client did not sign in");

        window.resize(420, 800);
        window.show();
        // The window's first paint, before any measure.
        QCoreApplication::processEvents();
    }
    std::unique_ptr<ApiEnvironment> env;
    std::unique_ptr<FileServerThread> bigServer;
    QString bigAddress;
    std::unique_ptr<ProviderContainer> container;
    qint64 chat = 0;
    QWidget window;
};

MediaBenchWorld& benchWorld() {
    static auto* instance = new MediaBenchWorld;
    return *instance;
}

// Runs the event loop until `done`, moving the virtual clock so the client's timers run.
void runUntil(MediaBenchWorld& w, const std::function<bool()>& done, int limitMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        w.env->clock.advance(std::chrono::milliseconds(16));
    }
}

// The CPU time this thread has used, in milliseconds: on a loaded machine a stretch of the UI
// thread can take longer than the work in it, while other processes run.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

qint64 heldThumbnailBytes(QWidget* page) {
    qint64 bytes = 0;
    for (CachedNetworkImage* image : page->findChildren<CachedNetworkImage*>()) {
        const QPixmap& pixmap = image->pixmap();
        bytes += qint64(pixmap.width()) * pixmap.height() * pixmap.depth() / 8;
    }
    return bytes;
}

void BM_MediaGridScroll(benchmark::State& state) {
    MediaBenchWorld& w = benchWorld();
    double worstFrame = 0;
    double peakMb = 0;
    qint64 frames = 0;
    for (auto _ : state) {
        auto* page =
            new MediaListPage(*w.container, MediaListCopy::of(ProfileCopy::group), QString::number(w.chat),
                              u"Photos and Videos"_s, u"media"_s, &w.window);
        page->resize(w.window.size());
        page->show();
        runUntil(w, [&] { return !page->items().isEmpty(); });
        LazyListView* list = page->list();
        QElapsedTimer total;
        total.start();
        double frameSum = 0;
        // One step a frame until every page has come and the end is reached.
        while (total.elapsed() < 120000) {
            QElapsedTimer frame;
            frame.start();
            list->setOffset(list->offset() + 60);
            page->repaint();
            const double ms = double(frame.nsecsElapsed()) / 1e6;
            frameSum += ms;
            worstFrame = std::max(worstFrame, ms);
            ++frames;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            w.env->clock.advance(std::chrono::milliseconds(16));
            peakMb = std::max(peakMb, double(heldThumbnailBytes(page)) / (1024.0 * 1024.0));
            if (!page->hasMore() && list->offset() >= list->maxOffset())
                break;
        }
        state.SetIterationTime(frameSum / 1000.0 / std::max<qint64>(1, frames));
        state.counters["items"] = double(page->items().size());
        state.counters["frames"] = double(frames);
        delete page;
        QCoreApplication::processEvents();
    }
    state.counters["worst_frame_ms"] = worstFrame;
    state.counters["thumbnail_mb_peak"] = peakMb;
}
BENCHMARK(BM_MediaGridScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ViewerOpens24MegapixelJpeg(benchmark::State& state) {
    MediaBenchWorld& w = benchWorld();
    double longest = 0;
    int run = 0;
    // As the runtime does: the viewer reads a picture the chat media cache holds from its file.
    // (The grid runs without the cache, as when its frame target was set.)
    ChatMediaCacheManager::installSource(
        [c = w.container.get()] { return &c->read(chatMediaCacheProvider); });
    for (auto _ : state) {
        if (run == 1) {
            // The grid's tile stores the original in the cache; the later opens read that file.
            auto stored = startTask(w.container->read(chatMediaCacheProvider).downloadFile(w.bigAddress));
            runUntil(w, [&] { return stored->done(); });
            if (!stored->value->has_value())
                qFatal("the picture did not reach the media cache");
            QCoreApplication::processEvents();
        }
        auto* viewer = new profiles::ImagePreviewPage(w.bigAddress, &w.window);
        viewer->resize(w.window.size());
        viewer->show();
        // The UI thread's longest stretch without returning to the event loop.
        QElapsedTimer sinceLast;
        sinceLast.start();
        QElapsedTimer total;
        total.start();
        double worst = 0;
        double worstCpu = 0;
        double cpuBefore = threadCpuMs();
        while (!(viewer->isLoaded() || viewer->isFailed()) && total.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            worst = std::max(worst, double(sinceLast.nsecsElapsed()) / 1e6);
            sinceLast.restart();
            const double cpuNow = threadCpuMs();
            worstCpu = std::max(worstCpu, cpuNow - cpuBefore);
            cpuBefore = cpuNow;
        }
        // The first paint of the opened picture.
        QElapsedTimer paint;
        paint.start();
        viewer->repaint();
        const double paintMs = double(paint.nsecsElapsed()) / 1e6;
        // The worse of the cached opens.
        benchmark::Counter& block = state.counters[run == 0 ? "first_open_block_ms" : "cached_open_block_ms"];
        block.value = std::max(block.value, worst);
        benchmark::Counter& cpu =
            state.counters[run == 0 ? "first_open_block_cpu_ms" : "cached_open_block_cpu_ms"];
        cpu.value = std::max(cpu.value, worstCpu);
        state.counters["first_paint_ms"] = paintMs;
        ++run;
        worst = std::max(worst, paintMs);
        state.SetIterationTime(double(total.nsecsElapsed()) / 1e9);
        state.counters["loaded"] = viewer->isLoaded() ? 1 : 0;
        longest = std::max(longest, worst);
        delete viewer;
        QCoreApplication::processEvents();
    }
    state.counters["longest_block_ms"] = longest;
    ChatMediaCacheManager::installSource({});
}
BENCHMARK(BM_ViewerOpens24MegapixelJpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
