#pragma once

#include "app/features/favorites/favorite_message_entry.h"

#include <QList>
#include <QString>

#include <QCoroTask>

namespace zuvaro {
class Preferences;
}

namespace zuvaro::api {
class TokenStorage;
}

namespace zuvaro::app {

// The messages a user saved as favourites on this device: one JSON array per account in the
// preferences, under "favorite_messages_v1_" + the account key. It keeps nothing in memory:
// every call reads the list, changes it and writes it back. Without an account key nothing is
// read or written. A list older versions kept without a key is merged once into the first
// account that loads its favourites, and removed. Each screen makes its own; UI thread only.
class FavoriteMessageService {
public:
    static const QString kStorageKeyPrefix;  // "favorite_messages_v1_"
    static const QString kLegacyStorageKey;  // "favorite_messages_v1": read once, never written

    FavoriteMessageService(Preferences& preferences, api::TokenStorage& tokenStorage);

    // The account's favourites, newest saved first. `accountId` is the signed-in uuid; when
    // blank the stored user id stands in.
    QCoro::Task<QList<FavoriteMessageEntry>> loadFavorites(QString accountId);
    // Saves the message at the front, or removes it when it is one already (matched by its key
    // or, across chats, by its message id). True when it is a favourite afterwards; false
    // without an account.
    QCoro::Task<bool> toggleFavorite(QString accountId, MessageItem message, QString chatName);
    // Removes every favourite with the entry's dedupe key.
    QCoro::Task<void> removeFavorite(QString accountId, FavoriteMessageEntry entry);

private:
    QCoro::Task<QString> resolveAccountKey(QString accountId);
    QList<FavoriteMessageEntry> loadByKey(const QString& key) const;
    // Reads and merges the account's list and the legacy one, moving the legacy entries in.
    QList<FavoriteMessageEntry> loadForAccount(const QString& accountKey);
    void save(const QString& accountKey, const QList<FavoriteMessageEntry>& entries);

    Preferences& m_preferences;
    api::TokenStorage& m_tokenStorage;
};

}  // namespace zuvaro::app
