// Picking 50 twelve-megapixel JPEGs from disk into the conversation's pending strip: the time
// from the file dialog's answer until every thumbnail is drawn, and the longest stall of the UI
// thread meanwhile. The dimensions come from the headers; the thumbnails are decoded scaled, off
// the UI thread.
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_attachment_sheet.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/widgets/chat_input_bar.h"
#include "app/features/chat/widgets/pending_image_strip.h"
#include "app/shared/views/media_source_policy.h"
#include "bench/widget_bench_main.h"
#include "tests/support/conversation_harness.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>

#include <time.h>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;

namespace {

constexpr int kPhotos = 50;

qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int drawnThumbnails(ConversationHarness& world) {
    const PendingImageStrip* strip = world.state().composer()->pendingImageStrip();
    return strip ? strip->pictureCount() : 0;
}

void BM_PickFiftyTwelveMegapixelPhotos(benchmark::State& state) {
    ConversationHarness world;
    if (!world.start()) {
        state.SkipWithError("the harness did not start");
        return;
    }
    // One photo drawn, then copied: every file is its own 12-megapixel JPEG on disk.
    const QString first = world.twelveMegapixelJpeg(u"photo_0.jpg"_s);
    QStringList photos{first};
    for (int i = 1; i < kPhotos; ++i) {
        const QString copy = world.mediaFolder() + u"/photo_%1.jpg"_s.arg(i);
        QFile::copy(first, copy);
        photos.append(copy);
    }
    world.answerFilePicksWith(photos);
    double longestStall = 0;
    double longestBusy = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.closePage();
        world.processEvents();
        if (!world.openEmbedded(world.privateChatId(), u"Bob"_s, ChatType::private_) || !world.waitOpened()) {
            state.SkipWithError("the page did not open");
            return;
        }
        world.processEvents();
        ChatComposer* composer = world.state().composer();
        Q_EMIT composer->inputBar()->attachRequested();
        world.processEvents();
        AttachmentOption* album = composer->attachmentSheet()->options().first();
        state.ResumeTiming();

        // The UI thread's stalls: the longest gap between two turns of a 1 ms timer, on the wall
        // clock and in the thread's own CPU time (what it worked in that gap, without the time a
        // loaded machine kept it waiting for a core).
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        qint64 lastCpu = threadCpuNs();
        qint64 worst = 0;
        qint64 worstCpu = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            worst = std::max(worst, now - last);
            worstCpu = std::max(worstCpu, cpu - lastCpu);
            last = now;
            lastCpu = cpu;
        });
        ticker.start();
        QElapsedTimer timer;
        timer.start();
        album->trigger();
        while (drawnThumbnails(world) < kPhotos && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        ticker.stop();
        longestStall = std::max(longestStall, worst / 1e6);
        longestBusy = std::max(longestBusy, worstCpu / 1e6);
        if (drawnThumbnails(world) < kPhotos) {
            state.SkipWithError("not every thumbnail was drawn");
            return;
        }
        world.state().composer()->setPendingImages({});
    }
    state.counters["longest_stall_ms"] = longestStall;
    state.counters["longest_stall_cpu_ms"] = longestBusy;
    state.counters["photos"] = kPhotos;
}
BENCHMARK(BM_PickFiftyTwelveMegapixelPhotos)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("TZ", "UTC");
    return zuvaro::bench::runWidgetBenchmarks(
        argc, argv, [] { MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_BENCH_ASSET_DIR)); });
}
