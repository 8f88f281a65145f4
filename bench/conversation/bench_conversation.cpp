// The conversation page's message list: the display rows of 10,000 messages (albums and names
// from contacts), scrolling a 1280 x 800 list of 5,000 message rows frame by frame, and opening
// a chat whose 120 rows are cached until its list is first painted.
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/message_list_area.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/contacts/models/contact_item.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "bench/widget_bench_main.h"
#include "framework/state/provider_container.h"
#include "tests/support/conversation_harness.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;

namespace {

MessageItem message(int i) {
    static const QStringList texts{
        u"Are we still on for Saturday?"_s,
        u"Plain words that wrap over two or three lines of the bubble when the column is narrow enough"_s,
        u"ok 👍"_s,
        u"Have a look at www.example.com/docs before the call"_s,
    };
    MessageItem item;
    item.id = u"m"_s + QString::number(i);
    item.chatId = u"c1"_s;
    item.senderId = u"u"_s + QString::number(i % 5);
    item.senderName = u"Sender "_s + QString::number(i % 5);
    item.isOutgoing = i % 5 == 0;
    item.status = MessageStatus::read;
    item.createdAt = Timestamp::fromMillisecondsSinceEpoch(1'704'102'060'000 - i * 90'000LL);
    // Every tenth message opens an album of three images.
    if (i % 10 < 3) {
        item.type = MessageItemType::image;
        item.mediaGroupId = u"g"_s + QString::number(i / 10);
        item.senderId = u"u1"_s;
    } else {
        item.content = texts.at(i % texts.size()) + u' ' + QString::number(i);
    }
    return item;
}

void BM_DisplayItems10k(benchmark::State& state) {
    QList<MessageItem> messages;
    for (int i = 0; i < 10000; ++i)
        messages << message(i);
    QList<ContactItem> contacts;
    for (int i = 0; i < 200; ++i) {
        ContactItem contact;
        contact.id = u"u"_s + QString::number(i);
        contact.uuid = u"uuid-"_s + QString::number(i);
        contact.name = u"  Contact "_s + QString::number(i);
        contacts << contact;
    }
    for (auto _ : state) {
        const QHash<QString, QString> names = MessageListArea::buildContactDisplayNameMap(contacts);
        QList<MessageDisplayItem> rows = MessageListArea::displayItemsOf(messages);
        MessageListArea::applyContactDisplayNames(rows, names);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_DisplayItems10k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// The row as the message area builds it: side padding, the content box and the message view.
QWidget* rowWidget(ProviderContainer& container, const MessageItem& item, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(8, 0, 8, 0);
    column->setSpacing(0);
    auto* box = new QWidget(row);
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(0, 0, 0, 0);
    MessageBubble::Options options;
    options.message = item;
    options.showSenderName = true;
    options.isGroup = true;
    options.outgoingColor = QColor::fromRgba(0xFFD4D4D8);
    options.incomingColor = QColor::fromRgba(0xFFF4F4F5);
    inner->addWidget(new MessageBubble(container, std::move(options), box));
    column->addWidget(box);
    return row;
}

void BM_ScrollFiveThousandRows(benchmark::State& state) {
    ProviderContainer container;
    QWidget window;
    window.resize(1280, 800);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = new LazyListView(400, &window);
    list->setReversed(true);
    layout->addWidget(list);
    QList<LazyListView::Row> rows;
    for (int i = 0; i < 5000; ++i) {
        MessageItem item = message(i);
        item.type = MessageItemType::text;
        item.mediaGroupId.reset();
        if (item.content.isEmpty())
            item.content = u"Photo caption "_s + QString::number(i);
        LazyListView::Row row;
        row.key = item.id;
        row.revision = 1;
        row.estimatedHeight = 64;
        row.build = [&container, item](QWidget* parent) { return rowWidget(container, item, parent); };
        rows << row;
    }
    list->setRows(rows);
    window.show();
    QCoreApplication::processEvents();
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    QList<double> frames;
    for (auto _ : state) {
        frames.clear();
        list->setOffset(0);
        QCoreApplication::processEvents();
        // One frame per 60 px step, as a fast wheel scroll does, from the newest end to the oldest.
        for (int offset = 60; offset < list->maxOffset(); offset += 60) {
            QElapsedTimer timer;
            timer.start();
            list->setOffset(offset);
            QCoreApplication::sendPostedEvents();
            // The rows the list let go are deleted in the frame, as the event loop does between
            // frames; left to pile up, every later frame walks them in the posted-event queue.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QPainter painter(&frame);
            window.render(&painter);
            painter.end();
            frames << timer.nsecsElapsed() / 1e6;
        }
    }
    std::sort(frames.begin(), frames.end());
    if (!frames.isEmpty()) {
        state.counters["frames"] = double(frames.size());
        state.counters["median_ms"] = frames.at(frames.size() / 2);
        state.counters["p99_ms"] =
            frames.at(std::min<qsizetype>(frames.size() - 1, frames.size() * 99 / 100));
        state.counters["worst_ms"] = frames.last();
    }
}
BENCHMARK(BM_ScrollFiveThousandRows)->Unit(benchmark::kMillisecond)->Iterations(1);

// Catches the event loop's first frame of the page's message list with its rows, the frame the
// user sees first, and the time at which it was done: the window's update request that painted
// the list is handled here, so that its end is known. The list does not exist before the
// opening, so the whole application is watched.
class FirstListFrame : public QObject {
public:
    FirstListFrame(ConversationHarness& world, const QElapsedTimer& timer) : m_world(world), m_timer(timer) {
        qApp->installEventFilter(this);
    }
    ~FirstListFrame() override { qApp->removeEventFilter(this); }
    bool done() const { return m_doneNs >= 0; }
    // Nanoseconds from the timer's start to the end of the frame.
    qint64 doneNs() const { return m_doneNs; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (done())
            return false;
        if (event->type() == QEvent::Paint) {
            MessageListArea* area = m_world.page() ? m_world.state().messageArea() : nullptr;
            if (area && watched == area->list()->viewport() && area->list()->builtCount() > 0)
                m_listPainted = true;
        } else if (event->type() == QEvent::UpdateRequest && m_world.page() && watched == m_world.page()->window()) {
            // The whole frame: the window's widgets painted and the result flushed.
            watched->event(event);
            if (m_listPainted)
                m_doneNs = m_timer.nsecsElapsed();
            return true;
        }
        return false;
    }

private:
    ConversationHarness& m_world;
    const QElapsedTimer& m_timer;
    bool m_listPainted = false;
    qint64 m_doneNs = -1;
};

// The measured opening on its own, so that a profile can count it alone:
// valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*openToFirstPaint*'
// It ends with the event-loop round that painted the list's first frame.
[[gnu::noinline]] qint64 openToFirstPaint(ConversationHarness& world) {
    QElapsedTimer timer;
    timer.start();
    FirstListFrame frame(world, timer);
    world.showEmbedded(world.privateChatId(), u"Bob"_s, ChatType::private_);
    while (!frame.done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents();
    return frame.done() ? frame.doneNs() : timer.nsecsElapsed();
}

void BM_OpenCachedChatToFirstPaint(benchmark::State& state) {
    ConversationHarness world;
    if (!world.start()) {
        state.SkipWithError("the harness did not start");
        return;
    }
    world.seedOlderHistory(110);  // with the seeded ten: 120 rows and more
    // The first opening fills the memory window and the local rows.
    if (!world.openEmbedded(world.privateChatId(), u"Bob"_s, ChatType::private_) || !world.waitOpened()) {
        state.SkipWithError("the page did not open");
        return;
    }
    for (int i = 0; i < 5 && world.messageList(world.privateChatId()).messages().size() < 120; ++i) {
        LazyListView* list = world.state().messageArea()->list();
        list->setOffset(list->maxOffset());
        world.advance(std::chrono::milliseconds(500));
    }
    state.counters["rows"] = double(world.messageList(world.privateChatId()).messages().size());
    QList<double> openings;
    for (auto _ : state) {
        world.closePage();
        world.processEvents();
        const qint64 ns = openToFirstPaint(world);
        state.SetIterationTime(double(ns) / 1e9);
        openings << double(ns) / 1e6;
        // The rest of the opening (its loads, the pictures' answers) runs outside the span.
        world.processEvents();
    }
    // One slow opening (the machine's, not the client's) moves the mean; the median stands.
    std::sort(openings.begin(), openings.end());
    if (!openings.isEmpty()) {
        state.counters["median_ms"] = openings.at(openings.size() / 2);
        state.counters["worst_ms"] = openings.last();
    }
}
BENCHMARK(BM_OpenCachedChatToFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);

}  // namespace

int main(int argc, char** argv) {
    qputenv("TZ", "UTC");
    return zuvaro::bench::runWidgetBenchmarks(
        argc, argv, [] { MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_BENCH_ASSET_DIR)); });
}
