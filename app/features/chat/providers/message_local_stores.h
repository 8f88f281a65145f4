#pragma once

#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuvaro {
class Preferences;
}

namespace zuvaro::app {

// What the chat's stores in the preferences share. Ids from outside never split a store's key:
// each is percent-encoded inside it.
QString encodedStoreKeyPart(const QString& text);
// A value no stored list or text can equal: what the getters give for a value of another kind.
QString unreadableStoreValue();

// The ids of one chat's messages that this account removed locally (deleted or burned), so
// that no later load brings them back. A list of texts in the preferences, oldest first.
// Without a preferences store every read gives nothing and writes are dropped.
class DeletedMessageIdStore {
public:
    DeletedMessageIdStore(Preferences* preferences, QString accountId, QString chatId);

    // "deleted_messages_" + account + "_" + chat, each id percent-encoded.
    static QString storageKey(const QString& accountId, const QString& chatId);

    // The stored ids; none when the stored value cannot be read as a list of texts.
    std::optional<QStringList> read() const;
    // Appends the id to the stored list when it is missing.
    bool add(const QString& messageId);
    // Stores the union of the readable stored list and `ids` (stored order kept, new ids
    // after it), so a write never loses a stored id.
    bool writeUnion(const QSet<QString>& ids);
    // The ids for `accountId` and `chatId`, empty when unreadable; for the chat list's paths.
    static QSet<QString> load(Preferences* preferences, const QString& accountId, const QString& chatId);

private:
    QPointer<Preferences> m_preferences;
    QString m_key;
};

// Burn-after-reading state of one chat's messages: message id -> {"burn_locked",
// "burn_countdown_seconds"}, as one JSON text in the preferences, removed when empty.
class BurnStateStore {
public:
    BurnStateStore(Preferences* preferences, QString accountId, QString chatId);

    // "burn_state_" + account + "_" + chat, each id percent-encoded.
    static QString storageKey(const QString& accountId, const QString& chatId);

    // The stored map: members whose value is an object; an empty map when nothing is stored,
    // none when the text cannot be read (it stays stored until the next write).
    std::optional<QMap<QString, QJsonObject>> read() const;
    // Stores the map, or removes the key when it is empty.
    bool write(const QMap<QString, QJsonObject>& map);
    bool remove();

private:
    QPointer<Preferences> m_preferences;
    QString m_key;
};

}  // namespace zuvaro::app
