// Picking 50 twelve-megapixel JPEGs from disk into the conversation's pending strip: the time
// from the file dialog's answer until every thumbnail is drawn, and the longest stall of the UI
// thread meanwhile. The dimensions come from the headers; the thumbnails are decoded scaled, off
// the UI thread. With ZUVARO_BENCH_STALL_TRACE=1 it also prints the events the UI thread handled
// during its longest stall, each with the thread's CPU time until the next event, to show what
// held it.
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
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QMetaEnum>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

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

// Every event of the UI thread with the thread's CPU time when it began.
class EventTrace : public QObject {
public:
    struct Entry {
        qint64 cpu;
        QEvent::Type type;
        QByteArray receiver;
    };

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_on) {
            QByteArray name = watched->metaObject()->className();
            if (!watched->objectName().isEmpty())
                name += '#' + watched->objectName().toUtf8();
            m_entries.push_back(Entry{threadCpuNs(), event->type(), std::move(name)});
        }
        return false;
    }
    void start() {
        m_entries.clear();
        m_on = true;
    }
    void stop() { m_on = false; }
    // The events that began between `from` and `to` (CPU times), the costliest first.
    void print(qint64 from, qint64 to) const {
        struct Cost {
            qint64 ns;
            const Entry* entry;
        };
        std::vector<Cost> costs;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const Entry& entry = m_entries[i];
            if (entry.cpu < from || entry.cpu > to)
                continue;
            const qint64 end = i + 1 < m_entries.size() ? std::min(m_entries[i + 1].cpu, to) : to;
            costs.push_back(Cost{end - entry.cpu, &entry});
        }
        std::sort(costs.begin(), costs.end(), [](const Cost& a, const Cost& b) { return a.ns > b.ns; });
        const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
        std::fprintf(stderr, "longest stall: %.2f ms of UI thread CPU, %zu events\n", (to - from) / 1e6,
                     costs.size());
        // Up to the next event: an event sent from inside another takes its share apart.
        for (size_t i = 0; i < costs.size() && i < 25; ++i) {
            const char* type = types.valueToKey(costs[i].entry->type);
            std::fprintf(stderr, "  %7.3f ms  %-22s %s\n", costs[i].ns / 1e6, type ? type : "?",
                         costs[i].entry->receiver.constData());
        }
        QHash<QByteArray, qint64> byType;
        for (const Cost& cost : costs) {
            const char* type = types.valueToKey(cost.entry->type);
            byType[type ? QByteArray(type) : QByteArray("?")] += cost.ns;
        }
        std::fprintf(stderr, "  by event type:");
        for (auto it = byType.cbegin(); it != byType.cend(); ++it)
            std::fprintf(stderr, " %s %.2f;", it.key().constData(), it.value() / 1e6);
        std::fprintf(stderr, "\n");
    }

private:
    std::vector<Entry> m_entries;
    bool m_on = false;
};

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
    const bool tracing = qEnvironmentVariableIntValue("ZUVARO_BENCH_STALL_TRACE") == 1;
    EventTrace trace;
    if (tracing)
        qApp->installEventFilter(&trace);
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
        qint64 worstCpuFrom = 0;
        std::vector<qint64> gapsCpu;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            worst = std::max(worst, now - last);
            if (tracing)
                gapsCpu.push_back(cpu - lastCpu);
            if (cpu - lastCpu > worstCpu) {
                worstCpu = cpu - lastCpu;
                worstCpuFrom = lastCpu;
            }
            last = now;
            lastCpu = cpu;
        });
        ticker.start();
        if (tracing)
            trace.start();
        QElapsedTimer timer;
        timer.start();
        album->trigger();
        while (drawnThumbnails(world) < kPhotos && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        ticker.stop();
        if (tracing) {
            trace.stop();
            trace.print(worstCpuFrom, worstCpuFrom + worstCpu);
            std::sort(gapsCpu.rbegin(), gapsCpu.rend());
            std::fprintf(stderr, "  the longest stalls (UI thread CPU, ms):");
            for (size_t i = 0; i < gapsCpu.size() && i < 8; ++i)
                std::fprintf(stderr, " %.2f", gapsCpu[i] / 1e6);
            std::fprintf(stderr, "\n");
        }
        longestStall = std::max(longestStall, worst / 1e6);
        longestBusy = std::max(longestBusy, worstCpu / 1e6);
        if (drawnThumbnails(world) < kPhotos) {
            state.SkipWithError("not every thumbnail was drawn");
            return;
        }
        world.state().composer()->setPendingImages({});
    }
    if (tracing)
        qApp->removeEventFilter(&trace);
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
