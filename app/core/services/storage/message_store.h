#pragma once

#include "app/core/services/storage/models/message_model.h"
#include "app/core/services/storage/storage_result.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QThread;

namespace zuvaro::storage {

class IsarDatabase;

// The stored messages of open chats, written and read off the UI thread: a worker thread with a
// connection of its own to the database file. Writes queue on the calling (UI) thread and go to
// the worker together once the event loop turns (or once many are queued), in one write
// transaction, in the order they were queued; a read runs after every write queued before it.
// A batch that fails is written again one write per transaction, and each write that still
// fails is logged and reported by writeFailed. Destroying the store writes what is queued
// before its connection closes. Without a file (no local database this run) writes are dropped
// and reads fail.
class MessageStore : public QObject {
    Q_OBJECT

public:
    // Writes queued beyond this many go to the worker at once, without waiting for the loop.
    static constexpr int kMaxQueuedWrites = 512;

    explicit MessageStore(QString filePath, QObject* parent = nullptr);
    ~MessageStore() override;

    bool hasDatabase() const { return !m_filePath.isEmpty(); }
    const QString& filePath() const { return m_filePath; }

    // ---- writes -------------------------------------------------------------------------
    // Upserts the rows of `accountId`; a row with a positive seq first removes every other
    // stored row of its chat with that seq (the server's copy may come under another id).
    void putMessages(const QString& accountId, const QList<MessageModel>& rows);
    // Deletes the account's rows with these ids, and with `burnedUpToSeq` also the chat's
    // stored incoming burn-after-reading rows with 0 < seq <= it.
    void deleteMessages(const QString& accountId, const QString& chatId, const QSet<QString>& ids,
                        std::optional<qint64> burnedUpToSeq = std::nullopt);
    // Deletes the account's rows stored under `id` in any chat.
    void deleteMessageId(const QString& accountId, const QString& id);
    void clearChat(const QString& accountId, const QString& chatId);

    // Writes as putMessages does, at once, in one write transaction on `database`, on the
    // caller's thread (the database's own).
    static StorageResult<void> writeMessages(IsarDatabase& database, const QString& accountId,
                                             const QList<MessageModel>& rows);
    // Replaces the account's row stored under `oldId` by `row`, in one write.
    void replaceMessage(const QString& accountId, const QString& oldId, const MessageModel& row);

    // ---- reads --------------------------------------------------------------------------
    // The chat's newest `limit` rows, newest first.
    QFuture<StorageResult<QList<MessageModel>>> recentMessages(const QString& accountId,
                                                               const QString& chatId, int limit);
    // Ids of the chat's stored incoming burn-after-reading rows with 0 < seq <= upToSeq.
    QFuture<StorageResult<QSet<QString>>> burnedIncomingIds(const QString& accountId, const QString& chatId,
                                                            qint64 upToSeq);

    // Hands what is queued to the worker now. Ends once every write queued before is committed
    // or has failed: success, or the failures since the last flush.
    QFuture<StorageResult<void>> flush();

Q_SIGNALS:
    // One transaction committed with that many writes.
    void committed(int writes);
    // A write failed on its own, after its batch did; the error names it.
    void writeFailed(const QString& error);

private:
    struct Worker;
    struct Write {
        QString what;
        std::function<StorageResult<void>(IsarDatabase&)> run;
        // A put of rows: puts of one account that follow each other become one write.
        QString putAccount;
        QList<MessageModel> putRows;
        // A joined put: the puts it joined, written one by one when it fails.
        std::vector<Write> parts;
    };

    // Joins the puts of one account that follow each other into one write of the same effect.
    static QList<Write> joinPuts(QList<Write> writes);
    static Write putWrite(const QString& accountId, QList<MessageModel> seqRows, QList<MessageModel> rows);

    void enqueue(QString what, std::function<StorageResult<void>(IsarDatabase&)> run);
    void scheduleHandOver();
    void handOver(std::function<void(Worker&)> after = {});
    template <typename T>
    QFuture<StorageResult<T>> read(std::function<StorageResult<T>(IsarDatabase&)> body);

    QString m_filePath;
    QList<Write> m_queued;
    bool m_handOverScheduled = false;
    QThread* m_thread = nullptr;
    Worker* m_worker = nullptr;  // lives on m_thread
};

}  // namespace zuvaro::storage
