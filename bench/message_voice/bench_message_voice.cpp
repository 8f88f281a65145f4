// Voice and video rows on this machine:
// - one frame of a playing voice bubble: the wave moves and the bubble's view repaints what
//   changed (target under 0.3 ms);
// - 20 voice bubbles on screen with one playing, for 60 frames of wave and position reports:
//   the paints of the playing bubble's view and of all the others (reported; the others should
//   be 0);
// - the tile size rule and the two chips' texts for 1,000 video rows (reported).
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_video.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_voice.h"
#include "framework/state/provider_container.h"
#include "tests/support/audio_platform.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;

namespace {

// Measures voice rows in a real window driven by a test audio platform, and the video size and
// text rules without any widget. A screen is built with its bubbles, a simulated tap starts the
// first voice, and only then can position reports be sent, because they are addressed to the id
// last played. Each report reaches the bubble through the event loop, so events are processed
// after it is sent. One benchmark then times a direct paint of the view, another counts the paint
// events each view receives.
MessageItem benchVoice(const QString& id) {
    MessageItem item;
    item.id = id;
    item.chatId = u"bench"_s;
    item.senderId = u"u-bob"_s;
    item.type = MessageItemType::voice;
    item.status = MessageStatus::sent;
    item.mediaUrl = u"https://media.example.test/uploads/voice/"_s + id + u".m4a"_s;
    item.mediaDuration = 20000;
    item.createdAt = Timestamp::fromMillisecondsSinceEpoch(1'704'102'060'000);
    return item;
}

// Counts the paint events of the views it watches.
class PaintCounter : public QObject {
public:
    // Keyed by the watched view. A view that was never painted has no entry, and value() then
    // reads as 0.
    QHash<QObject*, int> paints;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        // Lets the event through, so the watched views still paint as usual.
        return false;
    }
};

// The members are destroyed in reverse order, so the window and the bubbles it owns go before the
// audio platform and the container they work with.
struct VoiceScreen {
    ProviderContainer container;
    AudioPlatform audio;
    QWidget window;
    QList<MessageBubble*> bubbles;

    explicit VoiceScreen(int count) {
        auto* layout = new QVBoxLayout(&window);
        for (int i = 0; i < count; ++i) {
            MessageBubble::Options options;
            options.message = benchVoice(u"v"_s + QString::number(i));
            options.incomingColor = Qt::white;
            options.outgoingColor = QColor(0xDC, 0xF8, 0xC6);
            auto* bubble = new MessageBubble(container, options);
            // The layout is already installed on the window, so adding the bubble makes the window
            // its parent and owner. The list below only keeps plain pointers.
            layout->addWidget(bubble);
            bubbles.append(bubble);
        }
        window.resize(420, 90 * count);
        window.show();
        // Lets the window be shown and laid out, so that the content rectangle used for the tap is
        // the final one.
        QCoreApplication::processEvents();
    }

    VoicePlaybackState* stateOf(int index) const {
        return voiceBubbleFacts(*bubbles.at(index)->content()).state;
    }
    QWidget* viewOf(int index) const { return voiceBubbleFacts(*bubbles.at(index)->content()).view; }

    // Starts the first bubble's voice and waits until it plays.
    bool startFirst() {
        const QRectF content = bubbles.first()->contentRect();
        // The point must fall on the part of the bubble that starts playback. If it does not, the
        // wait below runs out and the method returns false.
        fireAndForgetTap(bubbles.first(), content.topLeft() + QPointF(30, 30));
        QElapsedTimer timer;
        timer.start();
        // Playback starts asynchronously, so events are processed until the state changes, for
        // five seconds at most.
        while (!stateOf(0)->isPlaying() && timer.elapsed() < 5000)
            QCoreApplication::processEvents();
        return stateOf(0)->isPlaying();
    }

    // Delivers both events straight to the target and synchronously. The release carries no
    // pressed buttons, because Qt gives the button state as it is after the event.
    static void fireAndForgetTap(QWidget* target, QPointF at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
    }
};

void BM_PlayingVoiceFrame(benchmark::State& state) {
    VoiceScreen screen(1);
    if (!screen.startFirst()) {
        state.SkipWithError("the voice did not start");
        return;
    }
    QWidget* view = screen.viewOf(0);
    // Sized in device pixels: a view of 200 x 60 at a ratio of 2 needs 400 x 120. Setting the
    // ratio on the image lets the view paint in its own logical coordinates.
    QImage target(view->size() * view->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(view->devicePixelRatio());
    qint64 position = 0;
    for (auto _ : state) {
        // The report's way through the channel is not the frame's cost.
        state.PauseTiming();
        // 16 ms a frame is about 60 frames a second. The remainder keeps the position inside the
        // 20,000 ms voice: after 1,250 frames it is back at 0, so the end is never reported.
        position += 16;
        screen.audio.sendPosition(screen.audio.lastPlayedId(), position % 20000);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QPainter painter(&target);
        view->render(&painter);
    }
    state.SetLabel("the view's paint per frame; target under 0.3 ms");
}
BENCHMARK(BM_PlayingVoiceFrame)->Unit(benchmark::kMicrosecond);

void BM_OnlyThePlayingVoiceRepaints(benchmark::State& state) {
    VoiceScreen screen(20);
    if (!screen.startFirst()) {
        state.SkipWithError("the voice did not start");
        return;
    }
    PaintCounter counter;
    // Installed after playback has begun, so the paints of the start are not counted.
    for (int i = 0; i < screen.bubbles.size(); ++i)
        screen.viewOf(i)->installEventFilter(&counter);
    qint64 position = 0;
    for (auto _ : state) {
        // Cleared for each iteration, so the counters read after the loop describe the last 60
        // frames, not the sum of all iterations.
        counter.paints.clear();
        for (int frame = 0; frame < 60; ++frame) {
            position += 16;
            screen.audio.sendPosition(screen.audio.lastPlayedId(), position % 20000);
            // The report, then the repaints it asked for.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
    }
    int others = 0;
    // Starts at 1 because bubble 0 is the one playing.
    for (int i = 1; i < screen.bubbles.size(); ++i)
        others += counter.paints.value(screen.viewOf(i));
    state.counters["playing_paints_per_60_frames"] = counter.paints.value(screen.viewOf(0));
    state.counters["other_paints_per_60_frames"] = others;
}
BENCHMARK(BM_OnlyThePlayingVoiceRepaints)->Unit(benchmark::kMillisecond)->Iterations(5);

// Row 100 is 1020 x 2480, so wide and tall shapes both occur. Durations run from 0 to about 23
// minutes and sizes from 0 to about 105 MB, so the texts are made for zero and for large values.
// One iteration covers all 1,000 rows.
void BM_TileRulesFor1000Rows(benchmark::State& state) {
    QList<MessageItem> rows;
    for (int i = 0; i < 1000; ++i) {
        MessageItem item;
        item.mediaWidth = 320 + (i * 37) % 3000;
        item.mediaHeight = 180 + (i * 53) % 3000;
        item.mediaDuration = qint64(i) * 1371;
        item.mediaSize = qint64(i) * 104729;
        rows.append(item);
    }
    for (auto _ : state) {
        qreal total = 0;
        for (const MessageItem& item : std::as_const(rows)) {
            const QSizeF size = video_rules::tileSize(item.mediaWidth, item.mediaHeight);
            const QString duration = video_rules::formatTileDuration(item.mediaDuration.value_or(0));
            const QString bytes = video_rules::formatTileFileSize(item.mediaSize.value_or(0));
            // Folding all three results into one sum that is handed to DoNotOptimize keeps the
            // compiler from dropping the calls.
            total += size.width() + duration.size() + bytes.size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_TileRulesFor1000Rows)->Unit(benchmark::kMicrosecond);

}  // namespace

// The application object must exist before any benchmark creates a widget.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
