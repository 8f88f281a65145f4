#pragma once

#include "app/core/services/realtime/realtime_handler_registry.h"
#include "app/features/contacts/models/contact_item.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"
#include "framework/timestamp.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QDebug;

namespace zuvaro {
class Preferences;
}

namespace zuvaro::api {
class ApiClient;
}

namespace zuvaro::storage {
class IsarService;
}

namespace zuvaro::app {

class AuthService;
class AvatarCachePrefetch;
class WebSocketService;

// The published contact list. Every change is a new list: two states are equal only when they
// are the same publication, so watchers hear each one, and a refresh that finds nothing new
// leaves the state alone.
struct ContactListState {
    QList<ContactItem> contacts;
    quint64 revision = 0;

    friend bool operator==(const ContactListState& a, const ContactListState& b) {
        return a.revision == b.revision;
    }
};

QDebug operator<<(QDebug debug, const ContactListState& state);

// The outcome of reading every page of the contact list.
struct ContactFetchResult {
    std::optional<QString> error;  // set: the fetch failed and its contacts count for nothing
    QList<ContactItem> contacts;
    int requests = 0;
};

// The signed-in user's contacts, once for the app: loaded page by page, kept in the local user
// collection of the account (so the next start shows them at once), kept current by the
// "user_status" and "user_profile" frames and changed by add, remark and remove.
// UI thread only. Loads may overlap; each publishes its own non-empty result, so the last one to
// finish stands. Nothing a load of one account finds is published after that account signed out.
class ContactListNotifier : public Notifier<ContactListState> {
    Q_OBJECT

public:
    static constexpr int kPageSize = 500;
    static constexpr std::chrono::milliseconds kThrottle{500};
    static constexpr std::chrono::seconds kFreshness{30};
    // The preference naming the account the cached contacts belong to.
    static constexpr QStringView kCacheAccountKey = u"contact_cache_account";

    // Registers the two realtime handlers at once. `auth` gives the account of the cache and
    // its sign-out resets the list; `prefetch` warms the avatar cache after a load.
    ContactListNotifier(api::ApiClient& apiClient, WebSocketService& wsService, AuthService& auth,
                        Preferences& preferences, AvatarCachePrefetch& prefetch, storage::IsarService& isar,
                        QObject* parent = nullptr);
    ~ContactListNotifier() override;

    const QList<ContactItem>& contacts() const { return state().contacts; }

    // A forced load unless a non-empty list has been loaded already.
    QCoro::Task<void> initialize();
    // Without `force`: nothing within 500 ms of the last load, nor within 30 s of one that
    // gave a non-empty list.
    QCoro::Task<void> loadFromServer(bool force = false);
    QCoro::Task<void> refresh();
    // Reloads in the background and publishes only a list that differs in what is shown; the
    // cache takes the new list either way.
    QCoro::Task<void> silentRefresh();
    // Whether no load has run in the last 30 seconds.
    bool shouldRefresh() const;

    // True on success; a refusal changes nothing locally.
    QCoro::Task<bool> addContact(QString userId);
    QCoro::Task<bool> updateRemark(QString contactId, QString remark);
    QCoro::Task<bool> removeContact(QString contactId);

    // Empties the list and marks it not loaded (every sign-out). The throttle time stays.
    void reset();
    // Unregisters the handlers; nothing is published afterwards. The second call does nothing.
    void dispose();

    bool isInitialized() const { return m_isInitialized; }
    bool isDisposed() const { return m_isDisposed; }
    std::optional<Timestamp> lastLoadTime() const { return m_lastLoadTime; }

    // Every page of the list: pages of 500 keyed by trimmed uuid (else id), ending at an empty
    // page, a page without a new contact, `total`, or a short page. A failed first page is
    // asked once more without paging; a failed later page fails the whole fetch.
    static QCoro::Task<ContactFetchResult> fetchAllContacts(QPointer<api::ApiClient> client);
    // Whether `next` differs from `current` in what the contact screens show.
    static bool hasListChanges(const QList<ContactItem>& current, const QList<ContactItem>& next);

private:
    // The account of the cache and of the loads: the signed-in uuid, empty while nobody is.
    QString account() const;
    void publish(QList<ContactItem> contacts);
    void onAuthChanged();
    void clearCachedContacts();
    void loadContactListFromCache();
    void prefetchAvatars(const QList<ContactItem>& contacts);
    void setupWebSocketHandlers();
    void onUserStatus(const QJsonObject& frame);
    void onUserProfile(const QJsonObject& frame);

    QPointer<api::ApiClient> m_apiClient;
    QPointer<WebSocketService> m_wsService;
    QPointer<AuthService> m_auth;
    Preferences* m_preferences;
    AvatarCachePrefetch* m_prefetch;
    storage::IsarService* m_isar;
    bool m_isInitialized = false;
    bool m_isDisposed = false;
    HandlerRegistration m_userStatusHandler;
    HandlerRegistration m_userProfileHandler;
    std::optional<Timestamp> m_lastLoadTime;
    // Moves on with every reset and change of account: work begun before belongs to the old one.
    quint64 m_session = 0;
    QString m_account;
    bool m_signedOut = false;
    quint64 m_revision = 0;
};

// The app's one contact list, built on first use and kept while nobody watches. It is built on
// the REST client: a new client disposes the old list (its handlers with it) and the next read
// builds a new one.
extern const Provider<ContactListNotifier> contactListProvider;

}  // namespace zuvaro::app
