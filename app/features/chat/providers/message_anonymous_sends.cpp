/*
 * Keeps the ids of one chat's anonymously sent rows under a preference key built from the account
 * and the chat. Lookups and single changes go through load() first, which tries the preference
 * once per store; after a change the whole list is written back. Clearing skips the read, as
 * nothing of the old list is kept. The notifier's methods at the end only pass on to this store.
 */
#include "app/features/chat/providers/message_anonymous_sends.h"

#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/providers/message_local_stores.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

AnonymousSendStore::AnonymousSendStore(Preferences* preferences, QString accountId, QString chatId)
    : m_preferences(preferences), m_key(storageKey(accountId, chatId)) {}

QString AnonymousSendStore::storageKey(const QString& accountId, const QString& chatId) {
    return u"anonymous_messages_"_s + encodedStoreKeyPart(accountId) + u'_' + encodedStoreKeyPart(chatId);
}

void AnonymousSendStore::load() const {
    if (m_loaded)
        return;
    // Set before the checks, so a store without preferences, without the key or with an unreadable
    // value does not try again.
    m_loaded = true;
    if (!m_preferences || !m_preferences->contains(m_key))
        return;
    // The marker given as default tells a value that is no list from a stored list, even an empty
    // one.
    const QStringList stored = m_preferences->getStringList(m_key, QStringList{unreadableStoreValue()});
    if (stored == QStringList{unreadableStoreValue()}) {
        debugPrint(u"[MessageProvider] Failed to read anonymous message ids: the stored value is no list"_s);
        return;
    }
    // Ids recorded in memory before the first read stay.
    QStringList merged = stored;
    for (const QString& id : std::as_const(m_ids)) {
        if (!merged.contains(id))
            merged.append(id);
    }
    m_ids = merged;
}

void AnonymousSendStore::write() const {
    if (!m_preferences)
        return;
    // An empty list removes the key, so the next store for this chat finds nothing to read.
    if (m_ids.isEmpty())
        m_preferences->remove(m_key);
    else
        m_preferences->setStringList(m_key, m_ids);
}

bool AnonymousSendStore::contains(const QString& localId) const {
    load();
    return m_ids.contains(localId);
}

void AnonymousSendStore::add(const QString& localId) {
    load();
    if (localId.isEmpty() || m_ids.contains(localId))
        return;
    m_ids.append(localId);
    write();
}

void AnonymousSendStore::remove(const QString& localId) {
    load();
    if (m_ids.removeAll(localId) > 0)
        write();
}

QStringList AnonymousSendStore::ids() const {
    load();
    return m_ids;
}

void AnonymousSendStore::clear() {
    // Counts as loaded, so a later load() cannot bring the stored ids back.
    m_loaded = true;
    m_ids.clear();
    write();
}

// Works on the preference alone: a store that has already loaded keeps its ids in memory.
void AnonymousSendStore::clear(Preferences* preferences, const QString& accountId, const QString& chatId) {
    if (preferences)
        preferences->remove(storageKey(accountId, chatId));
}

// The notifier's side of the record.
void MessageListNotifier::_recordAnonymousSend(const QString& localId) {
    m_anonymousSends.add(localId);
}

void MessageListNotifier::_forgetAnonymousSend(const QString& localId) {
    m_anonymousSends.remove(localId);
}

bool MessageListNotifier::_wasSentAnonymously(const QString& localId) const {
    return m_anonymousSends.contains(localId);
}

}  // namespace zuvaro::app
