// The chat list screen holding 5,000 chats: one state change (a chat's new last message moving
// it to the top, or one chat's typing text) published, applied by the page to its keyed lazy
// list and painted; and the list scrolled one row a frame through its first 1,000 chats. The
// page builds only the rows of the viewport and 900 px around it.
#include "app/features/chat_list/pages/chat_page.h"
#include "app/features/chat_list/widgets/chat_list_item.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "tests/support/chat_page_world.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

constexpr int kChats = 5000;
const char* const kTarget = "one state change of a 5,000-chat list applied and painted (target under 16 ms)";

struct World {
    World() {
        world.start();
        list = &world.probe();
        page = world.makePage();
        state.isInitialized = true;
        for (int i = 0; i < kChats; ++i) {
            ChatItem item = chatRow(QString::number(i + 1), i < 5,
                                    i % 3 == 0 ? ChatItemType::private_ : ChatItemType::group);
            item.name = u"Chat "_s + QString::number(i + 1);
            item.unreadCount = i % 7;
            (item.isPinned ? state.pinnedChats : state.regularChats).append(item);
        }
        list->put(state);
        world.window().repaint();
    }
    ChatPageWorld world;
    ProbeChatList* list = nullptr;
    ChatPage* page = nullptr;
    ChatListState state;
    int tick = 0;
};

World& world() {
    static World* instance = new World;
    return *instance;
}

// A chat from deep in the list gets a message and moves to the top of the regular chats.
void BM_NewMessageMovesAChatToTheTop(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        ChatListState next = w.state;
        const qsizetype from = 1000 + (w.tick++ % 3000);
        ChatItem moved = next.regularChats.takeAt(from);
        moved.lastMessage = u"message "_s + QString::number(w.tick);
        moved.unreadCount += 1;
        next.regularChats.prepend(moved);
        w.list->put(next);
        w.state = next;
        w.world.window().repaint();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetLabel(kTarget);
    state.counters["built_rows"] = double(w.page->list()->builtCount());
    state.counters["chats"] = double(w.page->displayedChats().size());
}
BENCHMARK(BM_NewMessageMovesAChatToTheTop)->Unit(benchmark::kMillisecond);

// Someone starts typing in a chat on screen: that row alone takes the text.
void BM_TypingInOneChat(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        ChatListState next = w.state;
        next.typingByChat = {{next.regularChats.at(1).id, u"typing "_s + QString::number(w.tick++)}};
        w.list->put(next);
        w.state = next;
        w.world.window().repaint();
    }
    state.SetLabel(kTarget);
}
BENCHMARK(BM_TypingInOneChat)->Unit(benchmark::kMillisecond);

// A fast wheel scroll: one row further each frame, each frame's rows built, the rows let go
// deleted and the window painted, from the top through the first 1,000 chats.
void BM_ScrollOneRowAFrame(benchmark::State& state) {
    World& w = world();
    LazyListView* list = w.page->list();
    QWidget& window = w.world.window();
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    QList<double> frames;
    for (auto _ : state) {
        frames.clear();
        list->setOffset(0);
        QCoreApplication::processEvents();
        const int end = std::min(list->maxOffset(), 1000 * ChatListItem::kHeight);
        for (int offset = ChatListItem::kHeight; offset < end; offset += ChatListItem::kHeight) {
            QElapsedTimer timer;
            timer.start();
            list->setOffset(offset);
            QCoreApplication::sendPostedEvents();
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
    }
}
BENCHMARK(BM_ScrollOneRowAFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    benchmark::Shutdown();
    return 0;
}
