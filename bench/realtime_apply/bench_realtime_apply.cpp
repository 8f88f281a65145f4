// An incoming message applied to a chat's open list of about 120 items: the list change alone
// (parsed before, a message store without a database), the same with the durable write (the
// message store's batched transactions, timed until committed), the SQLite calls the UI thread
// makes during a catch-up of 1,000 messages (none expected), and the time from the double's
// push to the list's new state over loopback (the double runs in this process).
#include "app/core/services/api_providers.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "app/core/services/storage/message_store.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/chat/providers/message_memory_window_cache.h"
#include "framework/state/provider_container.h"
#include "tests/support/fake_message_history.h"
#include "tests/support/message_live_world.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<LiveWorld> g_world;

LiveWorld& world() {
    if (!g_world) {
        g_world = std::make_unique<LiveWorld>();
        if (!g_world->start())
            qFatal("the two clients did not start");
    }
    return *g_world;
}

Message incoming(LiveWorld& w, qint64 seq) {
    return LiveWorld::message(QJsonObject{{u"msg_id"_s, u"bench-%1"_s.arg(seq)},
                                          {u"chat_id"_s, w.chatId()},
                                          {u"seq"_s, seq},
                                          {u"sender_id"_s, w.bob().uuid},
                                          {u"sender_name"_s, u"Bob"_s},
                                          {u"type"_s, 1},
                                          {u"content"_s, QJsonObject{{u"text"_s, u"See you at nine"_s}}},
                                          {u"created_at"_s, u"2024-05-06T07:08:09.123456Z"_s}});
}

// A notifier of its own over Alice's services and `store`, starting with a remembered window of 120.
std::unique_ptr<MessageListNotifier> freshList(LiveWorld& w, qint64 firstSeq, storage::MessageStore& store) {
    QList<MessageItem> items;
    for (qint64 seq = firstSeq + 119; seq >= firstSeq; --seq)
        items.append(MessageItem::fromApiMessage(incoming(w, seq), w.alice().uuid));
    const QString chat = w.chatId();
    MessageMemoryWindowCache::write(w.alice().uuid, chat, items);
    const MessageListServices alice = w.alice().listServices();
    const MessageListServices services{
        alice.chatService,  alice.webSocketService, alice.apiClient,     store,
        alice.offlineQueue, alice.mediaCache,       alice.walletRefresh, alice.preferences};
    return std::make_unique<MessageListNotifier>(chat, w.alice().uuid, services);
}

// Waits until everything the store was given is committed.
void waitCommitted(storage::MessageStore& store) {
    QFuture<storage::StorageResult<void>> flushed = store.flush();
    while (!flushed.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (!flushed.result())
        qFatal("a message write failed: %s", qPrintable(flushed.result().error()));
}

void applyMessages(benchmark::State& state, bool withDatabase) {
    LiveWorld& w = world();
    storage::IsarDatabase* database = w.alice().container->read(isarServiceProvider).isarOrNull();
    storage::MessageStore store(withDatabase && database ? database->filePath() : QString());
    qint64 seq = 1000;
    std::unique_ptr<MessageListNotifier> list = freshList(w, seq, store);
    seq += 120;
    QList<Message> ready;
    for (int i = 0; i < 100; ++i)
        ready.append(incoming(w, seq + i));
    int used = 0;
    for (auto _ : state) {
        if (used == ready.size()) {
            // Back to a window of 120 after every hundred messages.
            // The durable write of the hundred is part of their time: until committed.
            waitCommitted(store);
            state.PauseTiming();
            seq += 200;
            list = freshList(w, seq, store);
            seq += 120;
            ready.clear();
            for (int i = 0; i < 100; ++i)
                ready.append(incoming(w, seq + i));
            used = 0;
            state.ResumeTiming();
        }
        list->handleRealtimeMessage(ready[used++], u"bench"_s);
    }
    waitCommitted(store);
    state.SetItemsProcessed(state.iterations());
    list.reset();
}

void BM_ApplyWithoutDatabase(benchmark::State& state) {
    applyMessages(state, false);
}
BENCHMARK(BM_ApplyWithoutDatabase)->Unit(benchmark::kMicrosecond);

void BM_ApplyWithDatabaseWrite(benchmark::State& state) {
    applyMessages(state, true);
}
BENCHMARK(BM_ApplyWithDatabaseWrite)->Unit(benchmark::kMicrosecond);

// A catch-up of 1,000 messages the list missed, from the double's sync answers to the committed
// rows: the SQLite calls made on the UI thread meanwhile (the message store's worker makes them).
void BM_CatchUpUiThreadSqliteCalls(benchmark::State& state) {
    LiveWorld& w = world();
    MessageListNotifier& list = w.alice().notifier();
    storage::MessageStore& store = w.alice().container->read(messageStoreProvider);
    static qint64 nextSeq = 10'000'000;
    quint64 calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // One known message, then a thousand the list has not seen.
        list.handleRealtimeMessage(incoming(w, nextSeq), u"bench"_s);
        testing::HistorySeed seed;
        seed.count = 1000;
        seed.firstSeq = nextSeq + 1;
        seed.idPrefix = u"catch-up-%1-"_s.arg(nextSeq);
        seed.senders = {w.bob().userId};
        testing::seedMessageHistory(w.service().store(), w.chatId().toLongLong(), seed);
        const qint64 last = nextSeq + 1000;
        nextSeq = last + 1;
        waitCommitted(store);
        state.ResumeTiming();
        const quint64 before = storage::IsarDatabase::callsOnCurrentThread();
        const auto holdsLast = [&] {
            return std::any_of(list.messages().cbegin(), list.messages().cend(),
                               [&](const MessageItem& row) { return row.seq == last; });
        };
        for (int pass = 0; pass < 5 && !holdsLast(); ++pass) {
            bool done = false;
            auto run = [&]() -> QCoro::Task<void> {
                co_await list.ensureReliableSync(u"bench"_s);
                done = true;
            };
            QCoro::Task<void> task = run();
            while (!done)
                QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        waitCommitted(store);
        calls += storage::IsarDatabase::callsOnCurrentThread() - before;
        if (!holdsLast())
            state.SkipWithError("the catch-up did not reach the last message");
    }
    state.counters["ui_thread_sqlite_calls"] = double(calls);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_CatchUpUiThreadSqliteCalls)->Iterations(1)->Unit(benchmark::kMillisecond);

// Median over the runs of one iteration each: the double pushes, Alice's list changes.
void BM_PushToState(benchmark::State& state) {
    LiveWorld& w = world();
    MessageListNotifier& list = w.alice().notifier();
    // Carried over from one repetition to the next: a sequence number the list has seen is a
    // duplicate it drops, and each such push would wait out the 2 s limit.
    static qint64 seq = 1'000'000;
    QList<double> samples;
    for (auto _ : state) {
        const qsizetype before = list.messages().size();
        const Message m = incoming(w, ++seq);
        QJsonObject body{{u"msg_id"_s, m.msgId},
                         {u"chat_id"_s, w.chatId()},
                         {u"seq"_s, seq},
                         {u"sender_id"_s, w.bob().uuid},
                         {u"type"_s, 1},
                         {u"content"_s, QJsonObject{{u"text"_s, u"See you at nine"_s}}},
                         {u"created_at"_s, u"2024-05-06T07:08:09.123456Z"_s}};
        QElapsedTimer timer;
        timer.start();
        w.service().realtime().pushFrameToUser(w.alice().userId, QJsonObject{{u"type"_s, u"new_message"_s},
                                                                             {u"chat_id"_s, w.chatId()},
                                                                             {u"seq"_s, seq},
                                                                             {u"message"_s, body}});
        while (list.messages().size() == before && timer.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        samples.append(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples.isEmpty() ? 0.0 : samples[samples.size() / 2];
}
BENCHMARK(BM_PushToState)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_world.reset();
    benchmark::Shutdown();
    return 0;
}
