/*
 * Keeps chat messages in a local database through a worker thread, so the caller does not wait for
 * disk work. Writes gather in m_queued on the store's thread; handOver() takes the whole queue,
 * joins neighbouring puts and posts it to the Worker, optionally with a function to run
 * afterwards. Reads, flush() and the destructor use that function, and because posted events run
 * in order they see the effect of the writes queued before them. The Worker owns the connection
 * and the list of failures, and reports outcomes back to the store's thread as queued signals.
 */
#include "app/core/services/storage/message_store.h"

#include "app/core/services/storage/collection_core.h"
#include "app/core/services/storage/collection_schema.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_database_p.h"
#include "framework/background_work.h"
#include "framework/diagnostics.h"

#include <QHash>
#include <QPromise>
#include <QSemaphore>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zuvaro::storage {

namespace {

const QString kNotOpen = u"the local database is not open"_s;

// Removes, for each row with a positive seq, the account's other stored rows of its chat with
// that seq: one prepared statement over the chat, account and seq index, run for each row.
StorageResult<void> removeSameSeqRows(IsarDatabase& database, const QString& accountId,
                                      const QList<MessageModel>& rows) {
    // Only chatId, seq and id of `rows` count here.
    QList<QVariantList> numbered;
    for (const MessageModel& row : rows) {
        // Rows without a positive seq are left out: with seq 0 the statement below would match
        // every other stored row of the chat that also has 0, and delete them.
        if (row.seq > 0)
            numbered.append({detail::textColumn(row.chatId), detail::textColumn(accountId), QVariant(row.seq),
                             detail::textColumn(row.id)});
    }
    if (numbered.isEmpty())
        return StorageResult<void>::success();
    // The last condition spares the row itself. With "a" stored at seq 7, an incoming "b" at seq 7
    // removes "a", while an incoming "a" at seq 7 removes nothing and is simply replaced by the
    // put that follows.
    const QString sql =
        u"DELETE FROM \"MessageModel\" WHERE \"chatId\" = ? AND \"accountId\" = ? AND \"seq\" = ? "
        u"AND \"id\" <> ?"_s;
    // The result is taken as the number of leading entries already executed. With 2 of 5 done, the
    // query below carries on with the last three; it must lie between 0 and the list's size for
    // sliced() to be valid.
    const qsizetype direct = detail::execEachDirectly(database.impl().db(), sql, numbered);
    if (direct == numbered.size())
        return StorageResult<void>::success();
    QSqlQuery query(database.impl().db());
    if (!query.prepare(sql))
        return StorageResult<void>::failure(u"cannot clear same-seq rows: "_s +
                                            detail::describe(query.lastError()));
    for (const QVariantList& binds : numbered.sliced(direct)) {
        for (int i = 0; i < binds.size(); ++i)
            query.bindValue(i, binds[i]);
        if (!query.exec())
            return StorageResult<void>::failure(u"cannot clear same-seq rows: "_s +
                                                detail::describe(query.lastError()));
    }
    return StorageResult<void>::success();
}

// Drops the value, here the result of a delete, and keeps the error. A delete that reports zero
// rows therefore counts as a success.
template <typename T>
StorageResult<void> asVoid(const StorageResult<T>& result) {
    return result ? StorageResult<void>::success() : StorageResult<void>::failure(result.error());
}

}  // namespace

// The worker's side: the connection, opened on the worker thread at its first use.
struct MessageStore::Worker : QObject {
    QString filePath;
    // Created and reset on the worker thread, as a Qt SQL connection may be used just from the
    // thread that created it.
    std::unique_ptr<IsarDatabase> database;
    // Set once when opening fails; while it holds text, open() makes no further attempt.
    QString openError;
    // Filled by report() and emptied by flush(), both on the worker thread, so it needs no lock.
    QStringList failuresSinceFlush;

    // Returns the connection, or null when opening failed now or earlier. Callers then take the
    // reason from openError.
    IsarDatabase* open() {
        if (!database && openError.isEmpty()) {
            StorageResult<std::unique_ptr<IsarDatabase>> opened = IsarDatabase::open(filePath);
            if (opened)
                database = std::move(opened).value();
            else
                openError = u"cannot open the message store: "_s + opened.error();
        }
        return database.get();
    }

    // Called on the worker thread. The signal is posted to the store's own thread, and a call
    // still pending when the store is destroyed is discarded with it; the log line and the entry
    // for flush() are made here at once.
    void report(MessageStore* store, const QString& error) {
        warningPrint(u"[MessageStore] Write failed: "_s + error);
        failuresSinceFlush.append(error);
        QMetaObject::invokeMethod(
            store, [store, error] { Q_EMIT store->writeFailed(error); }, Qt::QueuedConnection);
    }

    void committed(MessageStore* store, int writes) {
        QMetaObject::invokeMethod(
            store, [store, writes] { Q_EMIT store->committed(writes); }, Qt::QueuedConnection);
    }

    void run(MessageStore* store, const QList<Write>& batch) {
        // Reads and flushes often arrive with nothing queued. Returning before open() means a
        // flush alone does not open the file.
        if (batch.isEmpty())
            return;
        IsarDatabase* db = open();
        if (!db) {
            // Without a connection every write is reported under its own name, so none is lost
            // silently. A joined put is reported once, not for each of its parts.
            for (const Write& write : batch)
                report(store, write.what + u": "_s + openError);
            return;
        }
        // One transaction around the whole batch. A put calls writeTxn again inside it, so this
        // relies on nested transactions being accepted.
        const StorageResult<void> all = db->writeTxn([&]() -> StorageResult<void> {
            for (const Write& write : batch) {
                // The first failure ends the loop and fails the transaction; the writes after it
                // are not tried until the one-by-one pass.
                if (StorageResult<void> done = write.run(*db); !done)
                    return StorageResult<void>::failure(write.what + u": "_s + done.error());
            }
            return StorageResult<void>::success();
        });
        if (all) {
            // Counts the entries after joining: three puts joined into one are announced as one
            // write.
            committed(store, int(batch.size()));
            return;
        }
        // Repeating a lone plain write would only run the same thing again, so its error is final.
        // A lone joined put goes on, since some of its parts may succeed separately.
        if (batch.size() == 1 && batch.first().parts.empty()) {
            report(store, all.error());
            return;
        }
        // One failing write must not take the others with it.
        warningPrint(u"[MessageStore] Batch of "_s + QString::number(batch.size()) +
                     u" writes failed, writing them one by one: "_s + all.error());
        const auto alone = [&](const Write& write) {
            const StorageResult<void> done = db->writeTxn([&] { return write.run(*db); });
            if (done)
                committed(store, 1);
            else
                report(store, write.what + u": "_s + done.error());
        };
        // Queue order is kept in this pass too. If the third of five joined puts fails, the other
        // four are still stored, each in its own transaction and with its original rows.
        for (const Write& write : batch) {
            if (write.parts.empty()) {
                alone(write);
                continue;
            }
            for (const Write& part : write.parts)
                alone(part);
        }
    }
};

MessageStore::MessageStore(QString filePath, QObject* parent)
    : QObject(parent), m_filePath(std::move(filePath)) {
    // With an empty path the thread and worker stay null, which handOver() and the destructor test
    // for.
    if (m_filePath.isEmpty())
        return;
    m_thread = new QThread;
    m_thread->setObjectName(u"MessageStore"_s);
    // Has no parent, because moveToThread() refuses an object with one; the destructor deletes it.
    m_worker = new Worker;
    // Set before the thread starts, so the worker can read it without a lock.
    m_worker->filePath = m_filePath;
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

MessageStore::~MessageStore() {
    if (!m_thread)
        return;
    // Everything queued is written, then the connection closes on its own thread; only then is
    // the thread told to end, from here. The last event must not end the thread itself: Qt
    // wakes the thread's event dispatcher after the event is in its queue, and a thread that
    // took the event at once and ended meanwhile has deleted that dispatcher.
    QSemaphore closed;
    // Sends the remaining queue along with the closing step. The semaphore is captured by
    // reference, which holds because acquire() below keeps this frame alive until release() is
    // called.
    handOver([&closed](Worker& worker) {
        worker.database.reset();
        closed.release();
    });
    // A thread that has already ended would not run the event, and acquire() would then block
    // forever.
    if (m_thread->isRunning())
        closed.acquire();
    if (m_handOverScheduled)
        BackgroundWork::end();  // the scheduled hand-over goes with this object, unrun
    m_thread->quit();
    // The last event still calls BackgroundWork::end() after releasing the semaphore; waiting lets
    // it finish before the worker is deleted.
    m_thread->wait();
    delete m_worker;
    delete m_thread;
}

// `run` executes later on the worker thread, possibly twice when its batch fails, so it has to own
// copies of what it uses and give the same result when repeated after a rollback.
void MessageStore::enqueue(QString what, std::function<StorageResult<void>(IsarDatabase&)> run) {
    if (!hasDatabase())
        return;
    m_queued.append(Write{std::move(what), std::move(run)});
    if (m_queued.size() >= kMaxQueuedWrites)
        handOver();
    else
        scheduleHandOver();
}

// One posted call serves all writes queued until it runs, so a burst within one turn of the event
// loop becomes one batch.
void MessageStore::scheduleHandOver() {
    if (m_handOverScheduled)
        return;
    m_handOverScheduled = true;
    // Paired with the end() in the posted call, or with the one in the destructor if that call is
    // discarded.
    BackgroundWork::begin();
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_handOverScheduled = false;
            BackgroundWork::end();
            // The queue may be empty by now, because a read, a flush or the size limit has already
            // handed it over.
            if (!m_queued.isEmpty())
                handOver();
        },
        Qt::QueuedConnection);
}

// `after` runs on the worker thread once the batch is done, even if the batch was empty or failed.
// Without a worker it is dropped, so read() and flush() check hasDatabase() first; otherwise their
// futures would not finish.
void MessageStore::handOver(std::function<void(Worker&)> after) {
    if (!m_worker)
        return;
    // Leaves m_queued empty, so writes made from now on form the next batch.
    QList<Write> batch = joinPuts(std::exchange(m_queued, {}));
    Worker* worker = m_worker;
    BackgroundWork::begin();
    QMetaObject::invokeMethod(
        worker,
        [this, worker, batch = std::move(batch), after = std::move(after)] {
            worker->run(this, batch);
            if (after)
                after(*worker);
            BackgroundWork::end();
        },
        Qt::QueuedConnection);
}

template <typename T>
QFuture<StorageResult<T>> MessageStore::read(std::function<StorageResult<T>(IsarDatabase&)> body) {
    // Shared because std::function needs a copyable callable and QPromise can only be moved.
    auto promise = std::make_shared<QPromise<StorageResult<T>>>();
    QFuture<StorageResult<T>> future = promise->future();
    promise->start();
    if (!hasDatabase()) {
        promise->addResult(StorageResult<T>::failure(kNotOpen));
        promise->finish();
        return future;
    }
    // The body runs on the worker thread and the future finishes there, so a caller touching
    // objects of its own thread must attach its continuation with a suitable context.
    handOver([promise, body = std::move(body)](Worker& worker) {
        IsarDatabase* db = worker.open();
        promise->addResult(db ? body(*db) : StorageResult<T>::failure(worker.openError));
        promise->finish();
    });
    return future;
}

StorageResult<void> MessageStore::writeMessages(IsarDatabase& database, const QString& accountId,
                                                const QList<MessageModel>& rows) {
    return database.writeTxn([&]() -> StorageResult<void> {
        // Clearing and putting share one transaction, so a failed put does not leave the cleared
        // rows missing.
        if (StorageResult<void> cleared = removeSameSeqRows(database, accountId, rows); !cleared)
            return cleared;
        return database.messageModels().putAll(rows);
    });
}

// `seqRows` decides which stored rows are cleared and `rows` what is stored. They are equal for a
// single put; a joined put clears for every row but stores just the ones that remain.
MessageStore::Write MessageStore::putWrite(const QString& accountId, QList<MessageModel> seqRows,
                                           QList<MessageModel> rows) {
    Write write;
    write.what = u"put "_s + QString::number(rows.size()) + u" messages"_s;
    write.putAccount = accountId;
    // Copied before `rows` is moved into the function below; joinPuts() needs the rows as data.
    write.putRows = rows;
    write.run = [accountId, seqRows = std::move(seqRows), rows = std::move(rows)](IsarDatabase& db) {
        return db.writeTxn([&]() -> StorageResult<void> {
            if (StorageResult<void> cleared = removeSameSeqRows(db, accountId, seqRows); !cleared)
                return cleared;
            return db.messageModels().putAll(rows);
        });
    };
    return write;
}

QList<MessageStore::Write> MessageStore::joinPuts(QList<Write> writes) {
    QList<Write> joined;
    for (qsizetype i = 0; i < writes.size();) {
        qsizetype end = i + 1;
        // Writes other than puts have an empty putAccount and end the run, so a delete keeps its
        // place. For one account, put, put, delete, put becomes a joined put, the delete and a
        // single put.
        while (!writes[i].putAccount.isEmpty() && end < writes.size() &&
               writes[end].putAccount == writes[i].putAccount)
            ++end;
        if (end == i + 1) {
            joined.append(std::move(writes[i]));
            i = end;
            continue;
        }
        // Every row's seq clears as it would have in its own write; of the rows, what the
        // writes one after the other would leave: a later row replaces an earlier one with its
        // key, and one with its chat and seq under another id.
        QList<MessageModel> seqRows;
        for (qsizetype w = i; w < end; ++w)
            seqRows.append(writes[w].putRows);
        QSet<qint64> laterKeys;
        QSet<std::pair<QString, qint64>> laterSeqs;
        QList<MessageModel> rows;
        // Walks from the newest row back, so the first one met wins. In one chat, "a" seq 5, "b"
        // seq 5, "a" seq 6 keeps "a" seq 6 and "b" seq 5, then skips the oldest because its key is
        // already taken.
        for (qsizetype r = seqRows.size() - 1; r >= 0; --r) {
            const MessageModel& row = seqRows[r];
            const qint64 key = row.isarId();
            if (laterKeys.contains(key) || (row.seq > 0 && laterSeqs.contains({row.chatId, row.seq})))
                continue;
            laterKeys.insert(key);
            if (row.seq > 0)
                laterSeqs.insert({row.chatId, row.seq});
            rows.append(row);
        }
        std::reverse(rows.begin(), rows.end());
        // Must come before the loop below, which moves the writes out, putAccount included.
        Write put = putWrite(writes[i].putAccount, std::move(seqRows), std::move(rows));
        for (qsizetype w = i; w < end; ++w)
            put.parts.push_back(std::move(writes[w]));
        joined.append(std::move(put));
        i = end;
    }
    return joined;
}

// Queues directly instead of through enqueue(), which would leave putAccount empty and the put
// unjoinable.
void MessageStore::putMessages(const QString& accountId, const QList<MessageModel>& rows) {
    if (rows.isEmpty() || accountId.isEmpty() || !hasDatabase())
        return;
    m_queued.append(putWrite(accountId, rows, rows));
    if (m_queued.size() >= kMaxQueuedWrites)
        handOver();
    else
        scheduleHandOver();
}

void MessageStore::replaceMessage(const QString& accountId, const QString& oldId, const MessageModel& row) {
    if (accountId.isEmpty())
        return;
    enqueue(u"replace message "_s + oldId, [accountId, oldId, row](IsarDatabase& db) -> StorageResult<void> {
        // The count is not examined: when it is zero, the new row is still written.
        const StorageResult<qint64> removed =
            db.messageModels().filter().accountIdEqualTo(accountId).idEqualTo(oldId).deleteAll();
        if (!removed)
            return StorageResult<void>::failure(removed.error());
        return writeMessages(db, accountId, {row});
    });
}

void MessageStore::deleteMessages(const QString& accountId, const QString& chatId, const QSet<QString>& ids,
                                  std::optional<qint64> burnedUpToSeq) {
    if (accountId.isEmpty() || (ids.isEmpty() && !burnedUpToSeq))
        return;
    QList<qint64> keys;
    keys.reserve(ids.size());
    for (const QString& id : ids) {
        // The key is computed from a probe holding just accountId and id, so this relies on
        // isarId() using no other field.
        MessageModel probe;
        probe.accountId = accountId;
        probe.id = id;
        keys.append(probe.isarId());
    }
    enqueue(
        u"delete messages of chat "_s + chatId,
        [accountId, chatId, keys, burnedUpToSeq](IsarDatabase& db) -> StorageResult<void> {
            QList<qint64> all = keys;
            if (burnedUpToSeq) {
                const StorageResult<QList<MessageModel>> stored =
                    db.messageModels().filter().accountIdEqualTo(accountId).chatIdEqualTo(chatId).findAll();
                if (!stored)
                    return StorageResult<void>::failure(stored.error());
                for (const MessageModel& row : stored.value()) {
                    // With a limit of 10, incoming burn-after-reading rows at seq 4 and 10 go,
                    // while those at 0 and 11 stay. A row also named in `ids` is listed twice.
                    if (row.burnAfterRead && !row.isOutgoing && row.seq > 0 && row.seq <= *burnedUpToSeq)
                        all.append(row.isarId());
                }
            }
            return asVoid(db.messageModels().deleteAll(all));
        });
}

void MessageStore::deleteMessageId(const QString& accountId, const QString& id) {
    enqueue(u"delete message "_s + id, [accountId, id](IsarDatabase& db) {
        return asVoid(db.messageModels().filter().accountIdEqualTo(accountId).idEqualTo(id).deleteAll());
    });
}

void MessageStore::clearChat(const QString& accountId, const QString& chatId) {
    // Runs in queue order: puts queued earlier are wiped, puts queued later survive.
    enqueue(u"clear chat "_s + chatId, [accountId, chatId](IsarDatabase& db) {
        return asVoid(
            db.messageModels().filter().accountIdEqualTo(accountId).chatIdEqualTo(chatId).deleteAll());
    });
}

QFuture<StorageResult<QList<MessageModel>>> MessageStore::recentMessages(const QString& accountId,
                                                                         const QString& chatId, int limit) {
    return read<QList<MessageModel>>([accountId, chatId, limit](IsarDatabase& db) {
        return db.messageModels()
            .filter()
            .accountIdEqualTo(accountId)
            .chatIdEqualTo(chatId)
            .sortByCreatedAtDesc()
            .limit(limit)
            .findAll();
    });
}

QFuture<StorageResult<QSet<QString>>> MessageStore::burnedIncomingIds(const QString& accountId,
                                                                      const QString& chatId, qint64 upToSeq) {
    return read<QSet<QString>>(
        [accountId, chatId, upToSeq](IsarDatabase& db) -> StorageResult<QSet<QString>> {
            const StorageResult<QList<MessageModel>> stored =
                db.messageModels().filter().accountIdEqualTo(accountId).chatIdEqualTo(chatId).findAll();
            if (!stored)
                return StorageResult<QSet<QString>>::failure(stored.error());
            QSet<QString> ids;
            for (const MessageModel& row : stored.value()) {
                // The same test as in deleteMessages(); the two must stay alike for these ids to
                // match what a delete up to that seq removes.
                if (row.burnAfterRead && !row.isOutgoing && row.seq > 0 && row.seq <= upToSeq)
                    ids.insert(row.id);
            }
            return StorageResult<QSet<QString>>::success(ids);
        });
}

QFuture<StorageResult<void>> MessageStore::flush() {
    auto promise = std::make_shared<QPromise<StorageResult<void>>>();
    QFuture<StorageResult<void>> future = promise->future();
    promise->start();
    if (!hasDatabase()) {
        // Nothing was accepted for writing, so there is nothing to wait for.
        promise->addResult(StorageResult<void>::success());
        promise->finish();
        return future;
    }
    handOver([promise](Worker& worker) {
        // Taken after this flush's own batch has run, so its failures are included, and emptied so
        // that the next flush does not report them again.
        const QStringList failures = std::exchange(worker.failuresSinceFlush, {});
        promise->addResult(failures.isEmpty() ? StorageResult<void>::success()
                                              : StorageResult<void>::failure(failures.join(u"; "_s)));
        promise->finish();
    });
    return future;
}

}  // namespace zuvaro::storage

#include "moc_message_store.cpp"
