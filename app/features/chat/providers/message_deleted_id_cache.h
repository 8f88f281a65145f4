#pragma once

#include "app/features/chat/providers/message_local_stores.h"

#include <QSet>
#include <QString>

#include <optional>

namespace zuvaro::app {

// The ids of one open chat's locally deleted or burned messages, read from their
// DeletedMessageIdStore on first use and kept in memory; every addition is written through.
// A failed read gives an empty set that is not kept, so the next use reads again.
class DeletedMessageIdCache {
public:
    DeletedMessageIdCache(Preferences* preferences, QString accountId, QString chatId);

    // The set, loaded on first use.
    QSet<QString> ids();
    // One deleted message: kept in the set when it is loaded, appended to the stored list.
    void add(const QString& messageId);
    // Burned messages: the stored list takes the union of the set and these ids, or of the
    // stored list and these ids when the set could not be loaded; nothing is written when the
    // loaded set held them all.
    void addAll(const QSet<QString>& messageIds);
    // Forgets the set in memory; the stored list stays and is read again on next use.
    void reset();

private:
    DeletedMessageIdStore m_store;
    std::optional<QSet<QString>> m_ids;
};

}  // namespace zuvaro::app
