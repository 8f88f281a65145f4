#pragma once

#include "app/features/chat/models/message_item.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace zuvaro::storage {
class MessageStore;
}

namespace zuvaro::app {

class ChatService;
class DeletedMessageIdCache;
class MessageBurnTimers;
struct Message;

// Reads one chat's rows for its message list: the newest stored rows, the server's pages and
// the catch-up after a seq, converted to items without the locally deleted ids, and the merges
// of what was read into a window. The list applies and publishes what it gives. UI thread only;
// an answer that comes after the loader is gone gives nothing.
class MessageListLoader : public QObject {
    Q_OBJECT

public:
    // One server page: its kept items and what the raw answer said about history.
    struct Page {
        QList<MessageItem> items;
        qsizetype rawSize = 0;
        // The smallest positive seq of the raw answer, 0 when none.
        qint64 rawOldestSeq = 0;
    };
    // One catch-up answer: its kept items, its raw size and the highest seq it named.
    struct SyncPage {
        QList<MessageItem> items;
        qsizetype rawSize = 0;
        qint64 newestSeq = 0;
    };

    MessageListLoader(QString chatId, QString currentUserId, ChatService& chatService,
                      storage::MessageStore& store, MessageBurnTimers& burn,
                      DeletedMessageIdCache& deletedIds, QObject* parent = nullptr);

    // The newest `limit` stored rows, deduplicated, with their remembered burn state; a row
    // still sending after more than a minute is failed. None when the read failed or found none.
    QCoro::Task<std::optional<QList<MessageItem>>> readLocal(int limit);
    // The server's page of `limit` before `beforeSeq` (the newest without it); none when the
    // server refused.
    QCoro::Task<std::optional<QList<Message>>> fetchPage(int limit, std::optional<qint64> beforeSeq);
    // The page's items without the deleted ids, read now. `burnState` gives them their
    // remembered burn state; `sorted` puts them newest first.
    Page toPage(const QList<Message>& raw, bool burnState, bool sorted);
    // The messages after `afterSeq`; none when the server refused or had nothing.
    QCoro::Task<std::optional<SyncPage>> fetchSince(qint64 afterSeq);
    // Prefetches the pictures of image and video items, paced, while `goOn` says so.
    QCoro::Task<void> prefetchMediaThumbnails(QList<MessageItem> items, std::function<bool()> goOn);

    // `loaded` merged into `current`: a current row stays when `loaded` does not name it (by id
    // or wallet identity) and it is unsent or newer than everything loaded.
    static QList<MessageItem> mergeLoaded(const QList<MessageItem>& current,
                                          const QList<MessageItem>& loaded);
    // The items of `page` that `current` does not name by id or wallet identity.
    static QList<MessageItem> freshPageItems(const QList<MessageItem>& current,
                                             const QList<MessageItem>& page);
    // The items that `current` does not name by id or by seq.
    static QList<MessageItem> freshSyncedItems(const QList<MessageItem>& current,
                                               const QList<MessageItem>& items);

private:
    const QString m_chatId;
    const QString m_currentUserId;
    ChatService& m_chatService;
    storage::MessageStore& m_store;
    MessageBurnTimers& m_burn;
    DeletedMessageIdCache& m_deletedIds;
};

}  // namespace zuvaro::app
