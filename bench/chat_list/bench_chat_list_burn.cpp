// The local part of a chat list load of 5,000 chats, on the UI thread: the answer's entries
// turned into rows, the burn-after-reading mask over the stored messages (one in ten chats
// ends with a stored burn message), and the two lists split and sorted. No target: it gives
// the figure for the load's cost on a large account.
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "app/core/services/storage/models/message_model.h"
#include "app/features/chat/providers/chat_list_json_cache.h"
#include "framework/state/provider_container.h"
#include "tests/support/chat_list_load_world.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

constexpr int kChats = 5000;

Timestamp minute(int i) {
    return Timestamp::fromMillisecondsSinceEpoch(1'704'096'000'000 + qint64(i) * 60'000);
}

QList<UserChat> answer() {
    QList<UserChat> entries;
    for (int i = 0; i < kChats; ++i) {
        UserChat entry;
        entry.id = QString::number(i + 1);
        entry.chatId = QString::number(1000 + i);
        entry.name = u"Chat "_s + QString::number(i);
        entry.lastMsgText = u"message number "_s + QString::number(i);
        entry.lastMsgType = 1;
        entry.lastMsgSender = u"Sender "_s + QString::number(i % 13);
        entry.lastMsgTime = minute((i * 37) % kChats);
        entry.lastMsgSeq = 1 + i * 3;
        entry.type = 1 + i % 3;
        entries.append(entry);
    }
    return entries;
}

class BenchNotifier : public LoadProbe {
public:
    using ChatListNotifier::_maskBurnPreviews;
    using LoadProbe::LoadProbe;
};

LoadWorld* g_world = nullptr;

void BM_LoadOfManyChats(benchmark::State& state) {
    ProviderContainer& container = g_world->container();
    BenchNotifier notifier(container.read(chatServiceProvider), container.read(webSocketServiceProvider),
                           container);
    const QList<UserChat> entries = answer();
    const std::optional<QString> account = g_world->uuidOf(u"ann"_s);
    for (auto _ : state) {
        QList<ChatItem> rows;
        rows.reserve(entries.size());
        const Timestamp now = minute(kChats);
        for (const UserChat& entry : entries) {
            rows.append(chatItemFromServer(entry, now, account));
        }
        const ChatLists lists = splitChatLists(uniqueChatRows(notifier._maskBurnPreviews(entries, rows)));
        benchmark::DoNotOptimize(lists.regular.size());
    }
}
BENCHMARK(BM_LoadOfManyChats)
    ->Name("a list load of 5,000 chats: rows, burn mask, split")
    ->Unit(benchmark::kMillisecond);

// Every chat keeps its last message on this device; one in ten is a burn-after-reading one.
bool storeLastMessages(storage::IsarDatabase& database, const QString& account) {
    QList<storage::MessageModel> messages;
    for (const UserChat& entry : answer()) {
        storage::MessageModel message;
        message.accountId = account;
        message.id = u"m-"_s + entry.chatId;
        message.chatId = entry.chatId;
        message.seq = entry.lastMsgSeq;
        message.content = entry.lastMsgText.value_or(QString());
        message.burnAfterRead = entry.chatId.toInt() % 10 == 0;
        messages.append(message);
    }
    return bool(database.messageModels().putAll(messages));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LoadWorld world;
    if (!world.start(true) || !world.signIn(u"ann"_s)) {
        std::fprintf(stderr, "the world did not start\n");
        return 1;
    }
    storage::IsarDatabase* database = world.container().read(isarServiceProvider).isarOrNull();
    if (!database || !storeLastMessages(*database, world.uuidOf(u"ann"_s))) {
        std::fprintf(stderr, "the messages were not stored\n");
        return 1;
    }
    g_world = &world;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
