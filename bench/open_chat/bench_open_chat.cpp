// Opening one chat of a signed-in account whose database holds 100,000 messages across 200
// chats. Targets: the first state from the memory window under 0.5 ms from the provider read;
// the first state from the database (query, conversion, normalisation) under 8 ms; the window
// normalisation of 500 items under 0.3 ms; a catch-up page of 100 merged (network excluded)
// under 2 ms. Prints the median and the worst run of each.
#include "app/core/models/message.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "app/core/services/storage/message_store.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/chat/providers/message_list_rules.h"
#include "app/features/chat/providers/message_memory_window_cache.h"
#include "tests/support/message_list_world.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;

namespace {

// Fills a database through the message store, then times four steps of opening and updating a
// chat, one section after another in main. The sections share one world, one container and the
// numbering of rowFor, which yields the same row for the same index, so section 1 can rebuild
// stored rows without querying them. The fill comes first because section 2 reads its rows back,
// and section 2 clears the memory windows that section 1 leaves behind. A wrong item count or a
// failed write ends the program with 1, while a missed target is only printed.
constexpr int kMessages = 100'000;
// Rows go round the chats, so each chat gets 100,000 / 200 = 500 messages.
constexpr int kChats = 200;
// Must divide kMessages: fillDatabase stores full batches only, here 100 of them, and a remainder
// would make its final count fail.
constexpr int kBatch = 1000;
// Equal to kChats, so run % kChats visits each chat once in sections 1 and 2.
constexpr int kRuns = 200;

struct Figure {
    double median = 0;
    double worst = 0;
};

// Takes a copy, so sorting leaves the caller's runs in order. With 200 runs the median is element
// 100, the upper of the two middle ones. The list must not be empty.
Figure figureOf(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return Figure{ms[ms.size() / 2], ms.back()};
}

void report(const char* what, const Figure& figure, double target) {
    std::printf("%-58s median %7.3f ms  worst %7.3f ms  (target %.1f ms: %s)\n", what, figure.median,
                figure.worst, target, figure.median < target ? "met" : "MISSED");
}

// Goes through nanoseconds because whole milliseconds would turn the targets below 1 ms into
// zeros.
double elapsedMs(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

QString chatOf(int index) {
    return u"bench-chat-"_s + QString::number(index);
}

// A row as the list stores it: texts, one sender in three is the account itself.
MessageItem rowFor(const QString& accountId, int i) {
    // Row 1234, for example, lands in chat 34 with seq 7; 1234 % 3 is 1, so it is incoming, from
    // user-13.
    MessageItem item;
    item.id = u"bench-m"_s + QString::number(i);
    item.chatId = chatOf(i % kChats);
    const bool own = i % 3 == 0;
    item.senderId = own ? accountId : u"user-"_s + QString::number(i % 37);
    item.senderName = u"Sender "_s + QString::number(i % 37);
    item.senderAvatar = u"https://media.example/avatars/"_s + QString::number(i % 37) + u".png"_s;
    item.content =
        u"Message number "_s + QString::number(i) + u" with a typical length of text in it, 你好"_s;
    item.isOutgoing = own;
    item.status = MessageStatus::read;
    item.isRead = true;
    // Counts from 1 without gaps inside each chat: rows 5, 205 and 405 of chat 5 get 1, 2 and 3.
    item.seq = i / kChats + 1;
    // Time grows with the index, so a higher index is also a newer message. The cast matters:
    // 99,999 steps of 1,000,123 microseconds do not fit in an int.
    item.createdAt = Timestamp::fromMicrosecondsSinceEpoch(1'700'000'000'000'000LL + qint64(i) * 1'000'123);
    return item;
}

// Writes the rows through the container's store and waits until its worker committed them.
bool storeAndWait(ProviderContainer& container, const QList<MessageItem>& rows, const QString& accountId) {
    MessageListNotifier::persistMessageItemsToIsarCache(container.read(messageStoreProvider), rows,
                                                        accountId);
    QFuture<storage::StorageResult<void>> flushed = container.read(messageStoreProvider).flush();
    // Polls instead of blocking, so that events for this thread are still delivered while the
    // store works.
    while (!flushed.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return flushed.result().ok();
}

bool fillDatabase(ProviderContainer& container, const QString& accountId) {
    QList<MessageItem> batch;
    batch.reserve(kBatch);
    for (int i = 0; i < kMessages; ++i) {
        batch.append(rowFor(accountId, i));
        if (batch.size() == kBatch) {
            if (!storeAndWait(container, batch, accountId))
                return false;
            batch.clear();
        }
    }
    // Counts in the database itself, so the fill passes only if the account holds exactly
    // kMessages rows; a missing database becomes a failed result and ends the same way.
    storage::IsarDatabase* database = container.read(isarServiceProvider).isarOrNull();
    const auto count = database ? database->messageModels().filter().accountIdEqualTo(accountId).count()
                                : storage::StorageResult<qint64>::failure(u"no database"_s);
    return count && count.value() == kMessages;
}

Message wireMessage(const QString& chatId, qint64 seq, const QString& senderId) {
    // The time base lies beyond the last row of rowFor, which stays near 1,700,100 billion
    // microseconds, so these messages are newer than everything stored by the fill.
    const QJsonObject json{
        {u"msg_id"_s, QString(u"sync-"_s + QString::number(seq))},
        {u"chat_id"_s, chatId},
        {u"seq"_s, seq},
        {u"sender_id"_s, senderId},
        {u"sender_name"_s, u"Peer"_s},
        {u"type"_s, 1},
        {u"content"_s, QJsonObject{{u"text"_s, QString(u"Caught up after the reconnect, message "_s +
                                                       QString::number(seq))}}},
        {u"created_at"_s,
         Timestamp::fromMicrosecondsSinceEpoch(1'800'000'000'000'000LL + seq * 1'000'000).toIso8601Utc()}};
    return Message::fromJson(json).value_or(Message());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    MessageListWorld world;
    if (!world.start()) {
        std::fprintf(stderr, "the world did not start\n");
        return 1;
    }
    const QString me = world.meUuid;
    QElapsedTimer fill;
    fill.start();
    if (!fillDatabase(*world.container, me)) {
        std::fprintf(stderr, "filling the database failed\n");
        return 1;
    }
    std::printf("database: %d messages across %d chats written in %.1f s\n", kMessages, kChats,
                double(fill.elapsed()) / 1000.0);
    ProviderContainer& container = *world.container;

    // 1. A remembered chat: the provider read builds the notifier with the window as its state.
    {
        std::vector<double> runs;
        for (int run = 0; run < kRuns; ++run) {
            const QString chat = chatOf(run % kChats);
            QList<MessageItem> window;
            // Starts at the chat's newest row and steps back by kChats to stay in the chat: run 5
            // takes 99,805, 99,605 and so on, newest first, until 120 rows are held.
            for (int i = kMessages - kChats + run % kChats; i >= 0 && window.size() < 120; i -= kChats)
                window.append(rowFor(me, i));
            MessageMemoryWindowCache::write(me, chat, window);
            QElapsedTimer timer;
            timer.start();
            const qsizetype shown = container.read(messageListProvider(chat)).messages().size();
            runs.push_back(elapsedMs(timer));
            if (shown != 120) {
                std::fprintf(stderr, "the window gave %lld items\n", qint64(shown));
                return 1;
            }
            // Drops this notifier, since section 2 reads the same chats and must not start from
            // the state built here.
            container.invalidate(messageListProvider(chat));
        }
        report("first state from the memory window", figureOf(runs), 0.5);
    }

    // 2. A chat not remembered: the first state is the database's newest 50, published before
    // the first load waits for the server.
    {
        // Section 1 left a window for each chat; with one in place the first state would come from
        // memory, not the database.
        MessageMemoryWindowCache::clear();
        std::vector<double> runs;
        for (int run = 0; run < kRuns; ++run) {
            const QString chat = chatOf(run % kChats);
            MessageMemoryWindowCache::remove(me, chat);
            MessageListNotifier& list = container.read(messageListProvider(chat));
            // Negative means that no state has been published yet; the handler stores the first
            // time only, so later publishes of the same load do not overwrite it.
            double firstState = -1;
            QElapsedTimer timer;
            const QMetaObject::Connection watching =
                QObject::connect(&list, &NotifierBase::stateChanged, [&] {
                    if (firstState < 0)
                        firstState = elapsedMs(timer);
                });
            // Started after the connection and right before the load, so a state published during
            // the call itself is caught, and building the notifier is left out.
            timer.start();
            QCoro::Task<void> load = list.loadMessages();
            // The rows come from the message store's worker thread.
            while (firstState < 0 && timer.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            // The handler holds references to firstState and timer, locals of this run, and the
            // load is still to publish more.
            QObject::disconnect(watching);
            if (firstState < 0 || list.messages().size() != MessageListNotifier::kLocalPageSize) {
                std::fprintf(stderr, "the database gave %lld items\n", qint64(list.messages().size()));
                return 1;
            }
            runs.push_back(firstState);
            // Lets the rest of the load finish outside the figure, before its notifier is dropped.
            world.await(std::move(load));
            container.invalidate(messageListProvider(chat));
            world.env.clock.advance(std::chrono::seconds(1));  // past the REST client's shared reads
        }
        report("first state from the database (newest 50 of 500)", figureOf(runs), 8.0);
    }

    // 3. The normalisation every merge passes through, on 500 items with duplicates.
    {
        QList<MessageItem> items;
        // Multiples of kChats all fall in chat 0, giving seq 1 to 450.
        for (int i = 0; i < 450; ++i)
            items.append(rowFor(me, i * kChats));
        // The highest multiple is 49 * 9 = 441, below 450, so all 50 rows repeat one from above
        // and exactly 450 must remain.
        for (int i = 0; i < 50; ++i)
            items.append(rowFor(me, i * 9 * kChats));  // copies of earlier items
        std::vector<double> runs;
        qsizetype kept = 0;
        for (int run = 0; run < 2000; ++run) {
            QElapsedTimer timer;
            timer.start();
            kept = message_rules::_dedupeReliableMessageWindow(items).size();
            runs.push_back(elapsedMs(timer));
        }
        if (kept != 450) {
            std::fprintf(stderr, "the normalisation kept %lld items\n", qint64(kept));
            return 1;
        }
        report("window normalisation of 500 items", figureOf(runs), 0.3);
    }

    // 4. A catch-up page of 100 newer messages: conversion, duplicate checks and the merge into
    // a window of 120, as the catch-up does once the page has arrived (no database write).
    {
        const QString chat = chatOf(7);
        QList<MessageItem> window;
        // rowFor would spread these rows over many chats, so chat, id and seq are overwritten to
        // form one window, seq 120 down to 1.
        for (int i = 120; i >= 1; --i) {
            MessageItem item = rowFor(me, i);
            item.chatId = chat;
            item.id = u"w"_s + QString::number(i);
            item.seq = i;
            window.append(item);
        }
        QList<Message> page;
        // Continues right after the window's seq 120 with no overlap, so all 100 are fresh and the
        // merge must give 120 + 100 = 220.
        for (qint64 seq = 121; seq <= 220; ++seq)
            page.append(wireMessage(chat, seq, world.peerUuid));
        std::vector<double> runs;
        std::vector<double> writes;
        qsizetype merged = 0;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer timer;
            timer.start();
            // The lookup sets are built inside the timing, as part of the cost of each catch-up.
            QSet<QString> ids;
            QSet<QString> seqKeys;
            for (const MessageItem& item : window) {
                ids.insert(item.id);
                // An item may have no seq key; it is then matched by its id alone.
                if (const auto key = message_rules::seqKey(item))
                    seqKeys.insert(*key);
            }
            QList<MessageItem> fresh;
            fresh.reserve(page.size());
            for (const Message& message : page) {
                MessageItem item = MessageItem::fromApiMessage(message, me);
                const auto key = message_rules::seqKey(item);
                if (!ids.contains(item.id) && !(key && seqKeys.contains(*key)))
                    fresh.append(std::move(item));
            }
            merged = message_rules::_mergeReliableSyncedWindow(window, fresh).size();
            // Read before the write below, which keeps the database out of this figure.
            runs.push_back(elapsedMs(timer));
            // The write of the fresh rows, reported beside it.
            QElapsedTimer write;
            write.start();
            // Every run converts the same page, so from the second run on the store is given
            // messages it has already received.
            if (!storeAndWait(container, fresh, me)) {
                std::fprintf(stderr, "the page's write failed\n");
                return 1;
            }
            writes.push_back(elapsedMs(write));
        }
        if (merged != 220) {
            std::fprintf(stderr, "the merge gave %lld items\n", qint64(merged));
            return 1;
        }
        report("catch-up page of 100 merged into 120 (network excluded)", figureOf(runs), 2.0);
        const Figure write = figureOf(writes);
        // The write has no target, so it is printed here and not through report.
        std::printf("%-58s median %7.3f ms  worst %7.3f ms  (reported)\n",
                    "  the same page written by the store until committed", write.median, write.worst);
    }
    return 0;
}
