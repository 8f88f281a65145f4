/*
 * Keeps favourites as one JSON array per account and rewrites the whole array for each change.
 * Each public call first settles the account key, which is where it can suspend, and then loads,
 * changes and saves without another wait, so no other work on the same thread comes between its
 * read and its write. Loading also folds the legacy list into the account's own and deletes it, so
 * even a plain load may write. Dedupe keys decide which entries are the same; toggling accepts an
 * equal message id as well.
 */
#include "app/features/favorites/favorite_message_service.h"

#include "app/core/services/api/token_storage.h"
#include "framework/diagnostics.h"
#include "framework/json.h"
#include "framework/preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace zuvaro::app {

const QString FavoriteMessageService::kStorageKeyPrefix = QStringLiteral("favorite_messages_v1_");
const QString FavoriteMessageService::kLegacyStorageKey = QStringLiteral("favorite_messages_v1");

namespace {

// Entries with equal save times keep the order they came in. Sorting a sorted list again therefore
// changes nothing, and loadForAccount does not take a mere reshuffle for a difference worth
// saving.
void sortNewestSavedFirst(QList<FavoriteMessageEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const FavoriteMessageEntry& a, const FavoriteMessageEntry& b) {
                         return a.collectedAt > b.collectedAt;
                     });
}

// The first entry of each dedupe key, newest saved first.
QList<FavoriteMessageEntry> merged(const QList<FavoriteMessageEntry>& entries) {
    QList<FavoriteMessageEntry> result;
    // Position decides which duplicate survives, so this pass runs before the sort and the caller
    // puts the preferred list first. With keys A, B, A the third entry is dropped even if it was
    // saved last.
    QSet<QString> seen;
    for (const FavoriteMessageEntry& entry : entries) {
        const QString key = entry.dedupeKey();
        if (!seen.contains(key)) {
            seen.insert(key);
            result.append(entry);
        }
    }
    sortNewestSavedFirst(result);
    return result;
}

}  // namespace

FavoriteMessageService::FavoriteMessageService(Preferences& preferences, api::TokenStorage& tokenStorage)
    : m_preferences(preferences), m_tokenStorage(tokenStorage) {}

QCoro::Task<QString> FavoriteMessageService::resolveAccountKey(QString accountId) {
    QString key = accountId.trimmed();
    if (key.isEmpty()) {
        // Only a TokenStorageError is turned into an empty key; other exceptions pass on to the
        // awaiting caller.
        try {
            key = (co_await m_tokenStorage.getUserId()).value_or(QString()).trimmed();
        } catch (const api::TokenStorageError& error) {
            // No account to file favourites under: nothing is read or written.
            debugPrint(QString(QStringLiteral("[Chat] Favourites: no stored user id: ") +
                               QString::fromUtf8(error.what())));
            key.clear();
        }
    }
    co_return key;
}

QList<FavoriteMessageEntry> FavoriteMessageService::loadByKey(const QString& key) const {
    const QString text = m_preferences.getString(key);
    if (text.trimmed().isEmpty()) {
        return {};
    }
    // Text that does not parse, or whose root is not an array, gives an empty array here and so
    // reads as no favourites.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    QList<FavoriteMessageEntry> entries;
    for (const QJsonValue& element : document.array()) {
        // One unusable element is skipped and the rest of the list still loads.
        if (!element.isObject()) {
            continue;
        }
        FavoriteMessageEntry entry = FavoriteMessageEntry::fromJson(element.toObject());
        if (!entry.dedupeKey().isEmpty()) {
            entries.append(entry);
        }
    }
    sortNewestSavedFirst(entries);
    return entries;
}

QList<FavoriteMessageEntry> FavoriteMessageService::loadForAccount(const QString& accountKey) {
    // The legacy list first, so that its entry wins over the account's copy of the same one.
    QList<FavoriteMessageEntry> entries = loadByKey(kLegacyStorageKey);
    const QList<FavoriteMessageEntry> own = loadByKey(kStorageKeyPrefix + accountKey);
    // Noted before the append, after which the list no longer shows where its entries came from.
    // With legacy A, B and own B, C the list runs A, B, B, C, and the merge keeps the legacy B.
    const bool hadLegacy = !entries.isEmpty();
    entries.append(own);
    const QList<FavoriteMessageEntry> result = merged(entries);
    // Written back only when the merge changed something: rewriting the same list costs a
    // whole encode and file write on every call.
    if (!result.isEmpty() && (hadLegacy || result != own)) {
        // Also reached without a legacy list, when two of the account's own entries share a dedupe
        // key and the merge made the list shorter.
        save(accountKey, result);
    }
    // Moved into this account once; no later account sees it, and removed entries stay removed.
    if (m_preferences.contains(kLegacyStorageKey)) {
        // Comes after the save, so that the legacy entries are filed under the account before
        // their old key goes.
        m_preferences.remove(kLegacyStorageKey);
    }
    return result;
}

void FavoriteMessageService::save(const QString& accountKey, const QList<FavoriteMessageEntry>& entries) {
    std::vector<json::OrderedJson> elements;
    elements.reserve(entries.size());
    for (const FavoriteMessageEntry& entry : entries) {
        elements.push_back(entry.toJson());
    }
    m_preferences.setString(kStorageKeyPrefix + accountKey,
                            json::writeJson(json::OrderedJson::array(std::move(elements))));
}

QCoro::Task<QList<FavoriteMessageEntry>> FavoriteMessageService::loadFavorites(QString accountId) {
    const QString key = co_await resolveAccountKey(accountId);
    if (key.isEmpty()) {
        co_return QList<FavoriteMessageEntry>();
    }
    const QList<FavoriteMessageEntry> result = loadForAccount(key);
    co_return result;
}

QCoro::Task<bool> FavoriteMessageService::toggleFavorite(QString accountId, MessageItem message,
                                                         QString chatName) {
    const QString key = co_await resolveAccountKey(accountId);
    if (key.isEmpty()) {
        co_return false;
    }
    QList<FavoriteMessageEntry> entries = loadForAccount(key);
    const QString messageKey = favoriteMessageKey(message);
    const QString messageId = message.id.trimmed();
    // The second test leaves out the chat id that starts each dedupe key. Blank ids must not take
    // part, or a message without an id would match the first entry that has none either.
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const FavoriteMessageEntry& entry) {
        return entry.dedupeKey() == messageKey ||
               (!messageId.isEmpty() && entry.messageId.trimmed() == messageId);
    });
    // Worked out before the list changes, since prepending or erasing makes `found` invalid.
    const bool added = found == entries.end();
    if (added) {
        entries.prepend(FavoriteMessageEntry::fromMessage(message, chatName));
    } else {
        entries.erase(found);
    }
    save(key, entries);
    co_return added;
}

// The arguments are taken by value because the coroutine may still need them after the caller's
// own have gone.
QCoro::Task<void> FavoriteMessageService::removeFavorite(QString accountId, FavoriteMessageEntry entry) {
    const QString key = co_await resolveAccountKey(accountId);
    if (key.isEmpty()) {
        co_return;
    }
    QList<FavoriteMessageEntry> entries = loadForAccount(key);
    const QString dedupeKey = entry.dedupeKey();
    entries.removeIf([&dedupeKey](const FavoriteMessageEntry& e) { return e.dedupeKey() == dedupeKey; });
    save(key, entries);
}

}  // namespace zuvaro::app
