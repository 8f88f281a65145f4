// Message rows on one core: a text bubble's layout and first paint (1,000 mixed texts with
// links, mentions, inline emoji and replies, cycled), the paint of one 800-pixel viewport of a
// 2,000-row chat list, and one animation tick with 50 bubbles of inline emoji on screen.
#include "app/features/chat/widgets/message_bubble/inline_animations.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat_list/widgets/chat_list_item.h"
#include "app/shared/views/media_source_policy.h"
#include "bench/widget_bench_main.h"
#include "framework/clock.h"
#include "framework/state/provider_container.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;

namespace {

MessageItem message(int i) {
    static const QStringList texts{
        u"Have a look at www.example.com/docs before the call, @lina_k"_s,
        u"I ❤️ this idea 😂 let's ship it"_s,
        u"Plain words that wrap over two or three lines of the bubble when the column is narrow enough"_s,
        u"@bob_1 and @carol_2: https://news.example.org/today 👍"_s,
        u"ok"_s,
    };
    MessageItem item;
    item.id = u"m"_s + QString::number(i);
    item.senderId = u"u"_s + QString::number(i % 7);
    item.senderName = u"Sender "_s + QString::number(i % 7);
    item.content = texts.at(i % texts.size()) + u' ' + QString::number(i);
    item.isOutgoing = i % 3 == 0;
    item.status = MessageStatus::read;
    item.createdAt = Timestamp::fromMillisecondsSinceEpoch(1'704'102'060'000 + i * 60'000LL);
    if (i % 4 == 1)
        item.replyTo = MessageItem::ReplyInfo{u"q"_s, u"Ann"_s, u"The quoted message of the reply"_s};
    return item;
}

MessageBubble* bubble(ProviderContainer& container, const MessageItem& item, QWidget* parent) {
    MessageBubble::Options options;
    options.message = item;
    return new MessageBubble(container, std::move(options), parent);
}

void BM_TextBubbleLayoutAndFirstPaint(benchmark::State& state) {
    ProviderContainer container;
    QList<MessageItem> items;
    for (int i = 0; i < 1000; ++i)
        items << message(i);
    QImage canvas(QSize(420, 400), QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        MessageBubble* row = bubble(container, items[i++ % items.size()], nullptr);
        row->resize(420, row->heightForWidth(420));
        QPainter painter(&canvas);
        row->render(&painter);
        painter.end();
        state.PauseTiming();
        delete row;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextBubbleLayoutAndFirstPaint)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_ChatListViewport(benchmark::State& state) {
    QList<ChatItem> chats;
    for (int i = 0; i < 2000; ++i) {
        ChatItem chat;
        chat.id = u"c"_s + QString::number(i);
        chat.name = u"Chat number "_s + QString::number(i);
        chat.type = ChatItemType(i % 3);
        chat.lastMessage = i % 5 == 0 ? u"😂 ok"_s : u"The last words of chat "_s + QString::number(i);
        chat.lastMessageSender = u"Lina"_s;
        chat.lastMessageType = MessageContentType::text;
        chat.unreadCount = i % 4 == 0 ? i : 0;
        chat.isMuted = i % 6 == 0;
        chat.isPinned = i % 9 == 0;
        chat.lastMessageTime = Timestamp::fromMillisecondsSinceEpoch(1'704'099'600'000 - i * 3'600'000LL);
        chats << chat;
    }
    QWidget viewport;
    viewport.resize(380, 800);
    auto* layout = new QVBoxLayout(&viewport);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    const int visible = 800 / ChatListItem::kHeight + 1;
    QList<ChatListItem*> rows;
    for (int r = 0; r < visible; ++r) {
        rows << new ChatListItem(
            chats[r], [] {}, [](SwipeAction) {}, false, false, false, std::nullopt, &viewport);
        layout->addWidget(rows.last());
    }
    layout->activate();
    QImage canvas(viewport.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&canvas);
        viewport.render(&painter);
    }
}
BENCHMARK(BM_ChatListViewport)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// One animation frame as the screen sees it: 25 rows of two inline emoji each (50 animations)
// stacked at their own heights in one column, the shared renderer advanced by one tick, and
// every row the tick asked to repaint painted again. The rows are placed by hand: a layout
// would size the window to its minimum, many thousand pixels tall, and the figure would be the
// background fill of that window instead of the rows.
void BM_FiftyAnimatedEmojiFrame(benchmark::State& state) {
    ProviderContainer container;
    QWidget window;
    constexpr int kWidth = 420;
    int y = 0;
    QList<MessageBubble*> rows;
    for (int i = 0; i < 25; ++i) {
        MessageItem item = message(1);
        item.id = u"e"_s + QString::number(i);
        MessageBubble* row = bubble(container, item, &window);
        const int height = row->heightForWidth(kWidth);
        row->setGeometry(0, y, kWidth, height);
        y += height;
        rows << row;
    }
    window.resize(kWidth, y);
    window.show();
    QImage canvas(window.size(), QImage::Format_ARGB32_Premultiplied);
    VirtualClock clock;
    ScopedClock scoped(clock);
    const qint64 rendersBefore = InlineAnimations::instance().renderCount();
    for (auto _ : state) {
        clock.advance(std::chrono::milliseconds(InlineAnimations::kTickMs));
        QPainter painter(&canvas);
        for (MessageBubble* row : std::as_const(rows))
            row->render(&painter, row->pos(), QRegion(), QWidget::DrawChildren);
    }
    state.counters["emoji"] = 50;
    state.counters["renders_per_frame"] =
        double(InlineAnimations::instance().renderCount() - rendersBefore) / double(state.iterations());
    state.counters["window_height"] = y;
}
BENCHMARK(BM_FiftyAnimatedEmojiFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    return zuvaro::bench::runWidgetBenchmarks(
        argc, argv, [] { MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_BENCH_ASSET_DIR)); });
}
