// Targets: the 500-chat answer under 5 ms (its JSON parse is the REST benchmark's), 500 stored
// rows with the prune under 15 ms, one new message on a 500-row list under 0.1 ms (parsing
// excluded), the JSON cache of 100 rows under 2 ms.
#include "app/core/models/chat.h"
#include "app/core/models/message.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/models/chat_model.h"
#include "app/features/chat/providers/chat_list_json_cache.h"
#include "framework/clock.h"
#include "framework/preferences.h"
#include "framework/state/notifier.h"
#include "framework/state/provider_container.h"
#include "tests/support/chat_list_load_world.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Generated chats feed four timed loops: a whole answer converted and published, the rows stored
// in the database, a JSON cache written to the preferences, and single messages handed to a
// notifier. answer() is the common source and rows() its converted form, so the loops work on the
// same chats. Input is built before each loop starts, which leaves only the step under test in the
// figure. The publishing loop needs no set-up, while the other three rely on objects that main()
// has to create first.
constexpr int kChats = 500;
const QString kAccount = u"uuid-bench"_s;

// Times count from a fixed base, so the input is the same on each run. The widening to qint64
// comes before the multiplication: as an int, i * 60'000 would overflow from i = 35,792, which the
// new-message loop can reach when it runs long enough.
Timestamp minute(int i) {
    return Timestamp::fromMillisecondsSinceEpoch(1'704'096'000'000 + qint64(i) * 60'000);
}

// The server's entries as the chat service hands them over, already parsed.
QList<UserChat> answer() {
    QList<UserChat> entries;
    for (int i = 0; i < kChats; ++i) {
        UserChat entry;
        entry.id = QString::number(i + 1);
        entry.chatId = QString::number(1000 + i);
        entry.name = u"Chat "_s + QString::number(i);
        entry.avatar = u"http://127.0.0.1/media/uploads/a"_s + QString::number(i) + u".png"_s;
        entry.lastMsgText = i % 7 == 0 ? u"photo.png"_s : u"message number "_s + QString::number(i);
        entry.lastMsgType = i % 7 == 0 ? 2 : 1;
        entry.lastMsgSender = u"Sender "_s + QString::number(i % 13);
        // 37 and 500 share no factor, so the times are the minutes 0 to 499, each used once but
        // out of order: chat 1 gets minute 37, chat 14 gets 518 % 500 = 18. The sort therefore has
        // real work and no ties.
        entry.lastMsgTime = minute((i * 37) % kChats);
        entry.lastMsgSeq = i * 3;
        entry.unreadCount = i % 5;
        // Chats 0, 50, 100 and so on up to 450 are pinned: 10 pinned rows against 490 regular ones
        // after the split.
        entry.isPinned = i % 50 == 0;
        entry.type = 1 + i % 3;
        entry.memberCount = 2 + i % 40;
        entries.append(entry);
    }
    return entries;
}

// The conversion gets minute(0) as its current time instead of the clock's, so the rows do not
// depend on when the benchmark runs.
QList<ChatItem> rows() {
    QList<ChatItem> items;
    for (const UserChat& entry : answer()) {
        items.append(chatItemFromServer(entry, minute(0), kAccount));
    }
    return items;
}

class ListHolder : public Notifier<ChatListState> {
public:
    // The new revision is taken from the held state, not from next, so each publish is one above
    // the last whatever number the copy carries.
    void publish(ChatListState next) {
        next.revision = state().revision + 1;
        setState(std::move(next));
    }
};

void BM_AnswerToPublishedList(benchmark::State& state) {
    const QList<UserChat> entries = answer();
    // Kept across iterations, so each publish after the first replaces a state that already holds
    // the 500 chats.
    ListHolder holder;
    for (auto _ : state) {
        QList<ChatItem> converted;
        converted.reserve(entries.size());
        const Timestamp now = Clock::current().now();
        for (const UserChat& entry : entries) {
            converted.append(chatItemFromServer(entry, now, kAccount));
        }
        const ChatLists lists = splitChatLists(uniqueChatRows(converted));
        holder.publish(holder.state().copyWith({.pinnedChats = lists.pinned,
                                                .regularChats = lists.regular,
                                                .isLoading = false,
                                                .isSilentLoading = false,
                                                .isInitialized = true,
                                                .clearError = true}));
        benchmark::DoNotOptimize(holder.state().revision);
    }
}
BENCHMARK(BM_AnswerToPublishedList)
    ->Name("answer of 500 chats converted, split, sorted, published (< 5 ms)")
    ->Unit(benchmark::kMillisecond);

// These pointers own nothing: main() holds the objects and sets the pointers before it runs the
// benchmarks, and they are used without a null check.
QTemporaryDir* g_dir = nullptr;
storage::IsarDatabase* g_database = nullptr;

void BM_StoreWithPrune(benchmark::State& state) {
    // Built once, before the loop, so the copying from rows into models is not timed.
    QList<storage::ChatModel> models;
    for (const ChatItem& item : rows()) {
        storage::ChatModel model;
        model.accountId = kAccount;
        model.id = item.id;
        model.name = item.name;
        model.avatar = item.avatar;
        model.lastMessage = item.lastMessage;
        model.lastMessageTime = item.lastMessageTime;
        model.unreadCount = item.unreadCount;
        model.isPinned = item.isPinned;
        model.lastMessageSeq = item.lastMessageSeq;
        models.append(model);
    }
    for (auto _ : state) {
        // Each pass has to put the stale rows back, because the store of the pass before removed
        // them; without this only the first pass would have anything to prune. The pause keeps the
        // extra write out of the figure.
        state.PauseTiming();
        // Ten rows of chats that left the list, for the prune to remove.
        QList<storage::ChatModel> stale;
        for (int i = 0; i < 10; ++i) {
            storage::ChatModel model;
            model.accountId = kAccount;
            model.id = u"gone-"_s + QString::number(i);
            stale.append(model);
        }
        (void)g_database->chatModels().putAll(stale);
        state.ResumeTiming();
        const storage::StorageResult<void> stored = storeChatListRows(*g_database, kAccount, models, true);
        if (!stored) {
            // SkipWithError only marks the run as failed and does not leave the function, so the
            // return has to follow it.
            state.SkipWithError(qPrintable(stored.error()));
            return;
        }
    }
}
BENCHMARK(BM_StoreWithPrune)->Name("500 rows stored with the prune (< 15 ms)")->Unit(benchmark::kMillisecond);

void BM_JsonCacheWrite(benchmark::State& state) {
    // The first 100 rows in the order generated, not sorted, with two pinned ones among them (0
    // and 50). The encoding sits inside the loop, so the figure covers it as well as the write.
    const QList<ChatItem> items = rows().mid(0, 100);
    Preferences preferences(g_dir->filePath(u"bench.ini"_s));
    for (auto _ : state) {
        preferences.setString(chatListWebCacheKey(kAccount), encodeChatListCache(items));
    }
}
BENCHMARK(BM_JsonCacheWrite)->Name("JSON cache of 100 rows written (< 2 ms)")->Unit(benchmark::kMillisecond);

// The notifier with a message handed straight to it, as the frame handler does after parsing.
class BenchNotifier : public LoadProbe {
public:
    using ChatListNotifier::_handleNewMessage;
    using LoadProbe::LoadProbe;
};

LoadWorld* g_world = nullptr;

void BM_NewMessageOnList(benchmark::State& state) {
    ProviderContainer& container = g_world->container();
    BenchNotifier notifier(container.read(chatServiceProvider), container.read(webSocketServiceProvider),
                           container);
    // The list is filled once and then changes with each message, so later iterations work on the
    // order the earlier ones left.
    const ChatLists lists = splitChatLists(rows());
    notifier.fill(lists.pinned, lists.regular);
    const QString me = g_world->uuidOf(u"ann"_s);
    qint64 serial = 0;
    for (auto _ : state) {
        Message message;
        // The serial gives each message an id of its own, so none repeats an earlier one.
        ++serial;
        message.id = u"bench-"_s + QString::number(serial);
        message.msgId = message.id;
        // Walks through all the chats in turn: serial 1 goes to chat 1001, 499 to 1499, and 500
        // wraps round to 1000.
        message.chatId = QString::number(1000 + int(serial % kChats));
        // Above the highest sequence number in the list, 499 * 3 = 1497, and rising, so each
        // message is newer than the last one its chat holds. The time set below follows the same
        // rule, starting after the list's latest minute, 499.
        message.seq = 10'000 + serial;
        message.senderId = me;  // the user's own: no sound or toast in the timing
        message.senderName = u"Ann"_s;
        message.content.text = u"bench text"_s;
        message.createdAt = minute(kChats + int(serial));
        notifier._handleNewMessage(message);
        state.PauseTiming();
        QCoreApplication::processEvents();  // the stored copy of the row, outside the timing
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NewMessageOnList)
    ->Name("one new message on a 500-row list (< 0.1 ms)")
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Declared before the database so that it is destroyed after it: the folder must outlast the
    // database whose file lies in it.
    QTemporaryDir dir;
    g_dir = &dir;
    auto opened = storage::IsarDatabase::open(dir.filePath(u"bench.isar"_s));
    if (!opened) {
        std::fprintf(stderr, "the database did not open: %s\n", qPrintable(opened.error()));
        return 1;
    }
    std::unique_ptr<storage::IsarDatabase> database = std::move(opened).value();
    g_database = database.get();
    LoadWorld world;
    // The sign-in is needed as well as the start, because the new-message benchmark looks up ann's
    // uuid to make her the sender.
    if (!world.start(false) || !world.signIn(u"ann"_s)) {
        std::fprintf(stderr, "the world did not start\n");
        return 1;
    }
    g_world = &world;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
