/*
 * Keeps two records per account and chat in the preferences: the ids of locally removed messages
 * and the burn state. Neither class caches anything, so each read goes to the preferences. A read
 * tells a missing value (empty result) from an unreadable one (no result) by checking the key
 * first and then passing a marker as the getter's default. The id store merges into what is
 * stored, whereas BurnStateStore::write replaces the whole map, so a caller that changes one entry
 * must start from read().
 */
#include "app/features/chat/providers/message_local_stores.h"

#include "framework/diagnostics.h"
#include "framework/preferences.h"

#include <QJsonDocument>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

QString encodedStoreKeyPart(const QString& text) {
    // The encoded text is plain ASCII, so the Latin-1 conversion loses nothing: "a/b" becomes
    // "a%2Fb".
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString unreadableStoreValue() {
    return u"\u0001unreadable"_s;
}

DeletedMessageIdStore::DeletedMessageIdStore(Preferences* preferences, QString accountId, QString chatId)
    : m_preferences(preferences), m_key(storageKey(accountId, chatId)) {}

QString DeletedMessageIdStore::storageKey(const QString& accountId, const QString& chatId) {
    return u"deleted_messages_"_s + encodedStoreKeyPart(accountId) + u'_' + encodedStoreKeyPart(chatId);
}

std::optional<QStringList> DeletedMessageIdStore::read() const {
    // Without the contains check a missing key would give the marker below and pass for an
    // unreadable value.
    if (!m_preferences || !m_preferences->contains(m_key))
        return QStringList();
    const QStringList stored = m_preferences->getStringList(m_key, QStringList{unreadableStoreValue()});
    if (stored == QStringList{unreadableStoreValue()}) {
        debugPrint(u"[MessageProvider] Failed to read deleted message ids: the stored value is no list"_s);
        return std::nullopt;
    }
    return stored;
}

bool DeletedMessageIdStore::add(const QString& messageId) {
    if (!m_preferences)
        return false;
    const std::optional<QStringList> stored = read();
    if (!stored) {
        // Unreadable: keep it rather than replacing it with a list of one id.
        debugPrint(u"[MessageProvider] Failed to add deleted message id"_s);
        return false;
    }
    // An id already stored counts as success, and nothing is written.
    if (stored->contains(messageId))
        return true;
    QStringList next = *stored;
    next.append(messageId);
    m_preferences->setStringList(m_key, next);
    return true;
}

bool DeletedMessageIdStore::writeUnion(const QSet<QString>& ids) {
    if (!m_preferences)
        return false;
    const std::optional<QStringList> stored = read();
    // Unlike add, an unreadable value counts as an empty list here and is replaced. Otherwise the
    // stored order stays: stored b, a with the ids a, c gives b, a, c.
    QStringList next = stored.value_or(QStringList());
    QSet<QString> present(next.cbegin(), next.cend());
    QStringList added(ids.cbegin(), ids.cend());
    added.sort();  // a set has no order; sorted keeps the stored text stable
    for (const QString& id : std::as_const(added)) {
        if (!present.contains(id)) {
            present.insert(id);
            next.append(id);
        }
    }
    // Nothing new means no write. The test on stored makes an unreadable value be overwritten even
    // when ids is empty.
    if (stored && next == *stored)
        return true;
    m_preferences->setStringList(m_key, next);
    return true;
}

QSet<QString> DeletedMessageIdStore::load(Preferences* preferences, const QString& accountId,
                                          const QString& chatId) {
    const std::optional<QStringList> stored = DeletedMessageIdStore(preferences, accountId, chatId).read();
    // An unreadable list looks like an empty one here; a caller that must tell them apart uses
    // read().
    if (!stored)
        return {};
    return QSet<QString>(stored->cbegin(), stored->cend());
}

BurnStateStore::BurnStateStore(Preferences* preferences, QString accountId, QString chatId)
    : m_preferences(preferences), m_key(storageKey(accountId, chatId)) {}

QString BurnStateStore::storageKey(const QString& accountId, const QString& chatId) {
    return u"burn_state_"_s + encodedStoreKeyPart(accountId) + u'_' + encodedStoreKeyPart(chatId);
}

std::optional<QMap<QString, QJsonObject>> BurnStateStore::read() const {
    QMap<QString, QJsonObject> map;
    if (!m_preferences || !m_preferences->contains(m_key))
        return map;
    const QString text = m_preferences->getString(m_key, unreadableStoreValue());
    if (text == unreadableStoreValue()) {
        debugPrint(u"[MessageProvider] Failed to load burn state: the stored value is no text"_s);
        return std::nullopt;
    }
    if (text.isEmpty())
        return map;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        debugPrint(u"[MessageProvider] Failed to load burn state: "_s + error.errorString());
        return std::nullopt;
    }
    // Valid JSON of another kind, such as an array, counts as an empty map; only a text that does
    // not parse gives no result.
    if (!document.isObject())
        return map;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Members of another kind are skipped: {"m1":{},"m2":5} gives only m1.
        if (it.value().isObject())
            map.insert(it.key(), it.value().toObject());
    }
    return map;
}

bool BurnStateStore::write(const QMap<QString, QJsonObject>& map) {
    if (!m_preferences)
        return false;
    // Removing the key reads back the same as an empty map, since read() gives one for a missing
    // key.
    if (map.isEmpty()) {
        m_preferences->remove(m_key);
        return true;
    }
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it.value());
    m_preferences->setString(m_key, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    return true;
}

bool BurnStateStore::remove() {
    if (!m_preferences)
        return false;
    // The result only tells whether there was a preferences store, not whether the key existed.
    m_preferences->remove(m_key);
    return true;
}

}  // namespace zuvaro::app
