// The desktop shell off screen: switching the open chat (a fresh conversation each time, and a
// rebuild that keeps the open chat's keyed conversation while a panel opens and closes beside
// it), opening a new panel (a fresh build each time), and the rail's unread sum over 2,000 chats.
// A switch is timed from the selection write until the shell has rebuilt.
#include "app/core/services/api_providers.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/home/pages/home_desktop_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "bench/widget_bench_main.h"
#include "tests/support/desktop_shell_world.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

class PublishedChatList : public ChatListNotifier {
public:
    using ChatListNotifier::ChatListNotifier;
    void setRows(QList<ChatItem> pinned, QList<ChatItem> regular) {
        ChatListState next = state();
        next.pinnedChats = std::move(pinned);
        next.regularChats = std::move(regular);
        publish(next);
    }
};

struct Shell {
    Shell() {
        world.start();
        world.container().overrideProvider(chatListProvider, [](ProviderContainer& c) {
            return std::make_unique<PublishedChatList>(c.read(chatServiceProvider),
                                                       c.read(webSocketServiceProvider), c);
        });
        world.addAccount(u"bench"_s);
        world.signIn(u"bench"_s);
        QList<ChatItem> pinned;
        QList<ChatItem> regular;
        for (int i = 0; i < 2000; ++i) {
            ChatItem item;
            item.id = QString::number(i + 1);
            item.name = u"Chat "_s + item.id;
            item.unreadCount = i % 7;
            (i < 20 ? pinned : regular).append(item);
        }
        // The chat list screen in the sidebar loads the (empty) server list after its first
        // frame; the rows are published once that load has ended, so it cannot replace them.
        world.shell();
        auto& list = static_cast<PublishedChatList&>(world.container().read(chatListProvider));
        world.advanceUntil([&list] {
            const ChatListState& now = list.state();
            return now.isInitialized && !now.isLoading && !now.isSilentLoading;
        });
        list.setRows(std::move(pinned), std::move(regular));
        settle();
        if (world.shell().unreadChatCount() == 0)
            qFatal("the bench's chat rows did not reach the shell");
    }
    void open(const QString& chatId) {
        ProviderContainer& c = world.container();
        c.read(selectedChatIdProvider).set(chatId);
        c.read(selectedChatInfoProvider)
            .set(makeSelectedChatInfo(chatId, u"Chat "_s + chatId, std::nullopt, ChatType::private_));
    }
    void panel(DesktopPanelType type, const QString& id) {
        world.container().read(desktopProfileProvider).set(makeDesktopProfileInfo(type, id));
    }
    void closePanel() { world.container().read(desktopProfileProvider).set(noDesktopPanel()); }
    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    ShellWorld world;
};

Shell& shell() {
    static Shell* instance = new Shell;
    return *instance;
}

void BM_SwitchBetweenTwoChats(benchmark::State& state) {
    Shell& s = shell();
    int i = 0;
    for (auto _ : state) {
        s.open(i++ % 2 == 0 ? u"1"_s : u"2"_s);
        Shell::settle();
    }
}
BENCHMARK(BM_SwitchBetweenTwoChats)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

void BM_RebuildKeepingTheConversation(benchmark::State& state) {
    Shell& s = shell();
    s.open(u"1"_s);
    s.panel(DesktopPanelType::settingsNotification, u"notification"_s);
    Shell::settle();
    int i = 0;
    for (auto _ : state) {
        // The panel beside the chat comes and goes; the chat's keyed conversation stays.
        if (i++ % 2 == 0)
            s.closePanel();
        else
            s.panel(DesktopPanelType::settingsNotification, u"notification"_s);
        Shell::settle();
    }
}
BENCHMARK(BM_RebuildKeepingTheConversation)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

void BM_OpenANewPanel(benchmark::State& state) {
    Shell& s = shell();
    s.open(u"1"_s);
    Shell::settle();
    int i = 0;
    for (auto _ : state) {
        s.panel(DesktopPanelType::user, QString::number(++i));  // a new identity: a fresh screen
        Shell::settle();
    }
}
BENCHMARK(BM_OpenANewPanel)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

void BM_UnreadSumOver2000Chats(benchmark::State& state) {
    Shell& s = shell();
    HomeDesktopPage& page = s.world.shell();
    int sum = 0;
    for (auto _ : state) {
        sum = page.unreadChatCount();
        benchmark::DoNotOptimize(sum);
    }
    state.counters["sum"] = sum;
}
BENCHMARK(BM_UnreadSumOver2000Chats)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    return zuvaro::bench::runWidgetBenchmarks(argc, argv);
}
