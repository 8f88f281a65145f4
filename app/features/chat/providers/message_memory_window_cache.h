#pragma once

#include "app/features/chat/models/message_item.h"

#include <QList>
#include <QString>

namespace zuvaro::app {

// The newest items of the most recently used chats, kept in memory for the life of the
// process so that a chat opened again shows at once. Keyed by account and chat; the least
// recently read or written chat goes first. UI thread only.
class MessageMemoryWindowCache {
public:
    static constexpr int kMaxEntries = 10;
    static constexpr int kMaxItemsPerEntry = 120;

    MessageMemoryWindowCache() = delete;

    // The remembered items (newest first), empty when none; a hit makes the chat the most recent.
    static QList<MessageItem> read(const QString& accountId, const QString& chatId);
    // Remembers the chat's own items among `items`, normalised, at most 120. Empty items
    // leave an existing entry as it is.
    static void write(const QString& accountId, const QString& chatId, const QList<MessageItem>& items);
    static void remove(const QString& accountId, const QString& chatId);
    // When the chat's entry shares exactly `items` (an open list's published state), the entry
    // lets go of it, so that its owner can change the list without copying it; the owner writes
    // the entry again before it announces the change.
    static void letGo(const QString& accountId, const QString& chatId, const QList<MessageItem>& items);

    // Keys from least to most recently used, "<account>:<chat>".
    static QStringList keys();
    // Tests: forgets everything.
    static void clear();
};

}  // namespace zuvaro::app
