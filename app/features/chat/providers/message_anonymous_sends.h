#pragma once

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

namespace zuvaro {
class Preferences;
}

namespace zuvaro::app {

// The local ids of one chat's rows that this account sent anonymously and that may still be
// sent again (sending or failed), so that a resend or a re-upload keeps the anonymous flag and
// nothing that went out anonymously is ever sent again under the user's name. A list of texts
// in the preferences beside the deleted ids, oldest first; an id leaves it when its row is
// re-keyed or deleted. The ids are also kept in memory, so a notifier without a preferences
// store still honours them while it lives.
class AnonymousSendStore {
public:
    AnonymousSendStore(Preferences* preferences, QString accountId, QString chatId);

    // "anonymous_messages_" + account + "_" + chat, each id percent-encoded.
    static QString storageKey(const QString& accountId, const QString& chatId);

    // Whether the row with this local id went out anonymously.
    bool contains(const QString& localId) const;
    // Remembers the id (once).
    void add(const QString& localId);
    // Forgets the id; nothing happens when it is not recorded.
    void remove(const QString& localId);
    // The recorded ids, oldest first.
    QStringList ids() const;
    // Forgets every id of the chat (its history is gone).
    void clear();
    // Forgets every id of `accountId` and `chatId` without a notifier, e.g. after the chat was
    // deleted from the list.
    static void clear(Preferences* preferences, const QString& accountId, const QString& chatId);

private:
    void load() const;
    void write() const;

    QPointer<Preferences> m_preferences;
    QString m_key;
    mutable bool m_loaded = false;
    mutable QStringList m_ids;
};

}  // namespace zuvaro::app
