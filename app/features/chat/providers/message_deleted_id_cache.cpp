/*
 * Puts a set in memory in front of the stored list of deleted ids, so lookups after the first
 * successful read do not go to the store. Both ways of adding load the set first, then join the
 * new ids to the stored list through writeUnion().
 */
#include "app/features/chat/providers/message_deleted_id_cache.h"

#include "framework/diagnostics.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

DeletedMessageIdCache::DeletedMessageIdCache(Preferences* preferences, QString accountId, QString chatId)
    : m_store(preferences, std::move(accountId), std::move(chatId)) {}

QSet<QString> DeletedMessageIdCache::ids() {
    if (m_ids)
        return *m_ids;
    const std::optional<QStringList> stored = m_store.read();
    if (!stored)
        return {};
    m_ids = QSet<QString>(stored->cbegin(), stored->cend());
    return *m_ids;
}

void DeletedMessageIdCache::add(const QString& messageId) {
    // Called to load the set, not for its result. After a failed read m_ids stays unset and the id
    // goes to the store alone.
    ids();
    if (m_ids)
        m_ids->insert(messageId);
    // The stored list keeps its order; the id joins it once.
    if (!m_store.writeUnion({messageId}))
        debugPrint(u"[MessageProvider] Failed to save deleted message id: no preferences"_s);
}

void DeletedMessageIdCache::addAll(const QSet<QString>& messageIds) {
    ids();
    // Without a loaded set nothing tells which ids are new, so any non-empty batch is written.
    bool added = !m_ids && !messageIds.isEmpty();
    if (m_ids) {
        for (const QString& id : messageIds) {
            if (!m_ids->contains(id)) {
                m_ids->insert(id);
                added = true;
            }
        }
    }
    if (!added)
        return;
    // The set in memory goes with the stored list, so no stored id is lost.
    if (!m_store.writeUnion(m_ids ? *m_ids : messageIds))
        debugPrint(u"[MessageProvider] Failed to save deleted message ids: no preferences"_s);
}

void DeletedMessageIdCache::reset() {
    m_ids.reset();
}

}  // namespace zuvaro::app
