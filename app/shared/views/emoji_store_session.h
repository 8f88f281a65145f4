#pragma once

#include "app/core/services/api/request_client.h"
#include "app/shared/views/emoji_store_data.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>

namespace zuvaro::api {
class ApiClient;
}

namespace zuvaro::app::emoji_store_detail {

// A REST client of the store's own, for one request.
using OwnedClient = api::RequestClient;

// The account an operation of the store was started for, with the preferences of the app's
// container. Every read and write goes through keys scoped to that account, and a write is
// dropped once another account (or nobody) is signed in, so one account's lists never land
// under another's keys or in its cloud document.
class StoreSession {
public:
    // The container whose signed-in account the store works for: the runtime gives it its
    // container at start and nullptr when it ends (a test gives its own). Held weakly: a
    // container that goes ends every session started on it.
    static void setAppContainer(ProviderContainer* container);
    // The signed-in account of that container now; not signed in without one.
    static StoreSession current();

    bool isSignedIn() const { return !m_accountId.isEmpty() && m_preferences; }
    // Still the signed-in account of the same container.
    bool isCurrent() const;
    const QString& accountId() const { return m_accountId; }
    // base + "_" + uuid; "" when not signed in.
    QString key(const QString& base) const;

    QStringList readList(const QString& base) const;
    QString readString(const QString& base) const;
    // Only while isCurrent().
    void writeList(const QString& base, const QStringList& value) const;
    void writeString(const QString& base, const QString& value) const;

    // A fresh client carrying the stored token; null when the account changed meanwhile or
    // the container cannot give one.
    QCoro::Task<OwnedClient> newAuthedClient() const;

private:
    QPointer<ProviderContainer> m_container;
    QPointer<Preferences> m_preferences;
    QString m_accountId;
};

// The store's steps on one account, shared by its operations.
EmojiStoreData defaultSnapshot();
// The local snapshot; writes the installed list back when the defaults had to be added.
EmojiStoreData loadLocalOnly(const StoreSession& session);
QList<CustomEmojiItem> loadCustomEmojis(const StoreSession& session);
void writeCustomEmojis(const StoreSession& session, const QList<CustomEmojiItem>& items);
void writeFavoriteCodes(const StoreSession& session, const QStringList& codes);
void writeInstalledPackIds(const StoreSession& session, const QStringList& ids);
std::optional<QString> cloudUpdatedAt(const StoreSession& session);
// Stores the stamp only when it normalises.
void setCloudUpdatedAt(const StoreSession& session, const QString& value);
QCoro::Task<EmojiStoreData> loadAll(StoreSession session);
// PUTs the current local lists, merging once on a conflict; never fails.
QCoro::Task<void> syncRemoteWithCurrentLocal(StoreSession session);

}  // namespace zuvaro::app::emoji_store_detail
