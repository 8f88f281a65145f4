/*
 * Holds the contact list and keeps it in step with the service, the local cache and the signed-in
 * account. A load shows cached contacts when the list is empty, fetches all pages, publishes them
 * and writes them to the cache. An edit goes to the service first and changes the list only after
 * success. Anything that waits compares m_session afterwards or checks for disposal, because
 * sign-out, a change of account and dispose() can happen meanwhile. The cache belongs to the
 * account named under kCacheAccountKey and is used for no other.
 */
#include "app/features/contacts/providers/contact_list_provider.h"

#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/auth/session_hooks.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/contacts/providers/contact_list_cache.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"

#include <QDebug>
#include <QJsonObject>
#include <QSet>

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// At most this many avatars are warmed after one load, as the avatar queue takes them.
constexpr int kMaxAvatarPrefetch = 40;

void log(const QString& line) {
    debugPrint(QString(u"[Contact] "_s + line));
}

}  // namespace

// The state saver restores the stream's spacing, so nospace() does not affect what the caller
// prints next.
QDebug operator<<(QDebug debug, const ContactListState& state) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "ContactListState(#" << state.revision << ", " << state.contacts << ')';
    return debug;
}

// Takes over the current account and sign-in status before connecting to the auth changes. The
// first change is then compared with the real starting point and not mistaken for a new sign-out
// or another account.
ContactListNotifier::ContactListNotifier(api::ApiClient& apiClient, WebSocketService& wsService,
                                         AuthService& auth, Preferences& preferences,
                                         AvatarCachePrefetch& prefetch, storage::IsarService& isar,
                                         QObject* parent)
    : Notifier(ContactListState{}, parent)
    , m_apiClient(&apiClient)
    , m_wsService(&wsService)
    , m_auth(&auth)
    , m_preferences(&preferences)
    , m_prefetch(&prefetch)
    , m_isar(&isar) {
    m_account = account();
    m_signedOut = auth.state().status == AuthStatus::unauthenticated;
    connect(&auth, &NotifierBase::stateChanged, this, &ContactListNotifier::onAuthChanged);
    setupWebSocketHandlers();
}

ContactListNotifier::~ContactListNotifier() {
    dispose();
}

// Empty unless someone is fully signed in. Callers take an empty account to mean that the cache
// must not be read or written.
QString ContactListNotifier::account() const {
    if (!m_auth || m_auth->state().status != AuthStatus::authenticated) {
        return {};
    }
    return m_auth->state().accountId();
}

// The way to a new state within this class: it raises the revision each time, so two publishes
// differ even with equal contacts, and does nothing after disposal.
void ContactListNotifier::publish(QList<ContactItem> contacts) {
    if (m_isDisposed) {
        return;
    }
    setState(ContactListState{std::move(contacts), ++m_revision});
}

// ---- Loads -------------------------------------------------------------------------------------

QCoro::Task<void> ContactListNotifier::initialize() {
    if (!m_isInitialized) {
        co_await loadFromServer(true);
    }
}

QCoro::Task<void> ContactListNotifier::refresh() {
    co_await loadFromServer(true);
}

// Without any load so far a refresh is due. A list exactly kFreshness old still counts as fresh,
// which matches the test in loadFromServer().
bool ContactListNotifier::shouldRefresh() const {
    return !m_lastLoadTime || Clock::current().now() - *m_lastLoadTime > kFreshness;
}

// Unforced calls are held back by the throttle and by a fresh list; forced ones skip both. A
// failed or empty answer leaves the shown list in place, and problems are logged rather than
// passed to the caller.
QCoro::Task<void> ContactListNotifier::loadFromServer(bool force) {
    if (m_isDisposed) {
        co_return;
    }
    const Timestamp now = Clock::current().now();
    // An empty list is never fresh, so it may be asked for again as soon as the throttle allows.
    const bool fresh =
        m_isInitialized && !contacts().isEmpty() && m_lastLoadTime && now - *m_lastLoadTime <= kFreshness;
    if (!force) {
        if (m_lastLoadTime && now - *m_lastLoadTime < kThrottle) {
            co_return;
        }
        if (fresh) {
            co_return;
        }
    }
    // Set before the request, not after it, so that unforced calls arriving while it runs are
    // throttled. A failed attempt counts as well, which spaces out retries.
    m_lastLoadTime = now;

    const QPointer<NotifierBase> self(this);
    // Session and account are noted before the wait. The answer belongs to them, and by the time
    // it arrives someone else may be signed in.
    const quint64 session = m_session;
    const QString account = this->account();
    try {
        if (contacts().isEmpty()) {
            // Cached contacts show while the server answers.
            loadContactListFromCache();
        }
        const ContactFetchResult result = co_await fetchAllContacts(m_apiClient);
        if (!self || m_isDisposed || session != m_session) {
            co_return;  // disposed, signed out or another account by now
        }
        if (result.error) {
            log(u"Load from server failed: "_s + *result.error);
            co_return;
        }
        if (result.contacts.isEmpty()) {
            co_return;  // an empty answer never clears a list
        }
        publish(result.contacts);
        m_isInitialized = true;

        storage::IsarDatabase* db = m_isar->isarOrNull();
        // The list is already published here, so without a database or an account only the caching
        // is left out.
        if (!db || account.isEmpty()) {
            co_return;
        }
        const storage::StorageResult<void> cached = writeContactCache(*db, account, result.contacts);
        if (cached) {
            // The owner is recorded only after the records are written. Otherwise the key could
            // name an account whose contacts were not stored.
            m_preferences->setString(kCacheAccountKey.toString(), account);
        } else {
            log(u"Failed to cache contacts: "_s + cached.error());
        }
        prefetchAvatars(result.contacts);
    } catch (...) {
        log(u"Load from server failed: "_s + exceptionText(std::current_exception()));
    }
}

// Refreshes a list already on screen and publishes only if hasListChanges() finds a difference, so
// watchers are not woken for an equal list. The cache is written either way, which also saves
// fields that the comparison passes over.
QCoro::Task<void> ContactListNotifier::silentRefresh() {
    if (m_isDisposed) {
        co_return;
    }
    const Timestamp now = Clock::current().now();
    if (m_lastLoadTime && now - *m_lastLoadTime < kThrottle) {
        co_return;
    }
    m_lastLoadTime = now;
    // Nothing has been loaded yet, so the full load takes over. It has to be forced, because the
    // time set just above would make the throttle reject it.
    if (!m_isInitialized) {
        co_await loadFromServer(true);
        co_return;
    }

    const QPointer<NotifierBase> self(this);
    const quint64 session = m_session;
    const QString account = this->account();
    try {
        const ContactFetchResult result = co_await fetchAllContacts(m_apiClient);
        if (!self || m_isDisposed || session != m_session) {
            co_return;
        }
        if (result.error) {
            log(u"Silent refresh failed: "_s + *result.error);
            co_return;
        }
        if (result.contacts.isEmpty()) {
            co_return;
        }
        if (hasListChanges(contacts(), result.contacts)) {
            publish(result.contacts);
        }
        storage::IsarDatabase* db = m_isar->isarOrNull();
        if (!db || account.isEmpty()) {
            co_return;
        }
        const storage::StorageResult<void> cached = writeContactCache(*db, account, result.contacts);
        if (cached) {
            m_preferences->setString(kCacheAccountKey.toString(), account);
        } else {
            log(u"Failed to cache contacts in silent refresh: "_s + cached.error());
        }
    } catch (...) {
        log(u"Silent refresh failed: "_s + exceptionText(std::current_exception()));
    }
}

// Fills the list from the cache if the cache is known to belong to the current account. An empty
// cache publishes nothing and leaves m_isInitialized unset, so initialize() still loads.
void ContactListNotifier::loadContactListFromCache() {
    storage::IsarDatabase* db = m_isar->isarOrNull();
    const QString account = this->account();
    if (!db || account.isEmpty()) {
        return;
    }
    if (m_preferences->getString(kCacheAccountKey.toString()) != account) {
        // Another account's list (or one of unknown owner) is neither shown nor kept.
        clearCachedContacts();
        return;
    }
    const storage::StorageResult<QList<ContactItem>> cached = readContactCache(*db, account);
    if (!cached) {
        log(u"Failed to load from cache: "_s + cached.error());
        return;
    }
    if (cached.value().isEmpty()) {
        return;
    }
    publish(cached.value());
    m_isInitialized = true;
}

// Removes the owner's name first. Even if the database is absent or the flags cannot be cleared,
// the next load finds a cache of unknown owner and does not show it.
void ContactListNotifier::clearCachedContacts() {
    m_preferences->remove(kCacheAccountKey.toString());
    storage::IsarDatabase* db = m_isar->isarOrNull();
    if (!db) {
        return;
    }
    const storage::StorageResult<void> cleared = clearContactFlags(*db);
    if (!cleared) {
        log(u"Failed to cache contacts: "_s + cleared.error());
    }
}

// The limit counts different addresses: contacts that share an avatar use up one place, and those
// without an avatar use none.
void ContactListNotifier::prefetchAvatars(const QList<ContactItem>& contacts) {
    QSet<QString> seen;
    for (const ContactItem& contact : contacts) {
        if (seen.size() >= kMaxAvatarPrefetch) {
            break;
        }
        if (!contact.avatar || contact.avatar->isEmpty() || seen.contains(*contact.avatar)) {
            continue;
        }
        seen.insert(*contact.avatar);
        m_prefetch->prefetch(*contact.avatar);
    }
}

// ---- Edits -------------------------------------------------------------------------------------

QCoro::Task<bool> ContactListNotifier::addContact(QString userId) {
    const QPointer<api::ApiClient> client = m_apiClient;
    if (m_isDisposed || !client) {
        co_return false;
    }
    const QPointer<NotifierBase> self(this);
    const QJsonObject body{{u"user_id"_s, userId}};
    const QString path = u"/contact/add"_s;
    const QJsonValue bodyValue(body);
    const api::ApiResponse<QJsonValue> response = co_await client->post(path, bodyValue);
    if (!response.isSuccess()) {
        co_return false;
    }
    if (self && !m_isDisposed) {
        co_await loadFromServer(true);
    }
    co_return true;
}

// Saves the trimmed remark, then shows it at once and lets a forced reload bring the service's own
// version. An empty remark removes the old one.
QCoro::Task<bool> ContactListNotifier::updateRemark(QString contactId, QString remark) {
    const QPointer<api::ApiClient> client = m_apiClient;
    if (m_isDisposed || !client) {
        co_return false;
    }
    const QPointer<NotifierBase> self(this);
    const QString trimmed = remark.trimmed();
    const QJsonObject body{{u"remark"_s, trimmed}};
    const QString path = u"/contact/"_s + api::pathSegment(contactId) + u"/remark"_s;
    const QJsonValue bodyValue(body);
    const api::ApiResponse<QJsonValue> response = co_await client->put(path, bodyValue);
    if (!response.isSuccess()) {
        co_return false;
    }
    // The service has accepted the change, so the answer is true even though there is no list left
    // to update.
    if (!self || m_isDisposed) {
        co_return true;
    }
    QList<ContactItem> next = contacts();
    for (ContactItem& contact : next) {
        if (!contact.isNamedBy(contactId)) {
            continue;
        }
        QString name = contact.name;
        // With the remark "Bob" the name becomes "Bob". With an empty remark, a contact that had
        // one and has the user name "robert" shows "robert", and a contact that had none keeps its
        // name.
        if (!trimmed.isEmpty()) {
            name = trimmed;
        } else if (contact.remark && !contact.remark->isEmpty() && contact.username &&
                   !contact.username->isEmpty()) {
            // The remark is gone: the user name stands in until the reload brings the name.
            name = *contact.username;
        }
        ContactChange change;
        change.remark = trimmed;
        change.name = name;
        contact = contact.copyWith(change);
    }
    publish(std::move(next));
    m_lastLoadTime.reset();
    co_await loadFromServer(true);
    co_return true;
}

// Drops the contact from the list and the cache after the service has agreed. No reload follows,
// and a failure in the cache is logged without changing the answer.
QCoro::Task<bool> ContactListNotifier::removeContact(QString contactId) {
    const QPointer<api::ApiClient> client = m_apiClient;
    if (m_isDisposed || !client) {
        co_return false;
    }
    const QPointer<NotifierBase> self(this);
    const QString path = u"/contact/"_s + api::pathSegment(contactId);
    const api::ApiResponse<QJsonValue> response = co_await client->del(path);
    if (!response.isSuccess()) {
        co_return false;
    }
    if (!self || m_isDisposed) {
        co_return true;
    }
    QList<ContactItem> kept;
    // Starts with the given id and adds the id of each match, because the contact may have been
    // named by something other than the id its record is stored under.
    QStringList removedIds{contactId};
    for (const ContactItem& contact : contacts()) {
        if (contact.isNamedBy(contactId)) {
            removedIds.append(contact.id);
        } else {
            kept.append(contact);
        }
    }
    publish(std::move(kept));
    // Also out of the cache, so that the contact does not come back with the next start.
    storage::IsarDatabase* db = m_isar->isarOrNull();
    const QString account = this->account();
    if (db && !account.isEmpty()) {
        const storage::StorageResult<void> removed = removeCachedContacts(*db, account, removedIds);
        if (!removed) {
            log(u"Failed to cache contacts: "_s + removed.error());
        }
    }
    co_return true;
}

// ---- Session -----------------------------------------------------------------------------------

void ContactListNotifier::reset() {
    // Makes loads that are still waiting drop their answers, which would otherwise fill the
    // emptied list with the previous session's contacts.
    ++m_session;
    m_isInitialized = false;
    publish({});
}

// Reacts to the sign-in status. Signing out empties the list and the cache, while a direct change
// of account empties only the list. In the second case the next load finds another owner's name on
// the cache and clears it.
void ContactListNotifier::onAuthChanged() {
    if (!m_auth || m_isDisposed) {
        return;
    }
    const AuthState& auth = m_auth->state();
    if (auth.status == AuthStatus::unauthenticated) {
        // Auth changes can be reported again while signed out; the mark makes the clean-up run
        // once for each sign-out.
        if (!m_signedOut) {
            m_signedOut = true;
            m_account.clear();
            reset();
            clearCachedContacts();
        }
        return;
    }
    // States between signed in and signed out leave the list and the remembered account alone.
    if (auth.status != AuthStatus::authenticated) {
        return;
    }
    m_signedOut = false;
    const QString account = auth.accountId();
    // An empty m_account means that nobody was signed in before, so there is no earlier list to
    // drop.
    if (!m_account.isEmpty() && account != m_account) {
        reset();  // another account took over without a sign-out in between
    }
    m_account = account;
}

// May be called ahead of the destructor, which calls it again; the second call returns at once.
// The flag and the raised session stop waiting coroutines from publishing.
void ContactListNotifier::dispose() {
    if (m_isDisposed) {
        return;
    }
    m_isDisposed = true;
    ++m_session;
    // Lets go of both realtime handlers.
    m_userStatusHandler.reset();
    m_userProfileHandler.reset();
    if (m_auth) {
        disconnect(m_auth.data(), nullptr, this, nullptr);
    }
    // Watchers are let go: nothing is published from here on.
    disconnect(this, &NotifierBase::stateChanged, nullptr, nullptr);
}

// Reads the services from the container and passes them as references. The notifier does not own
// them.
const Provider<ContactListNotifier> contactListProvider(u"contactListProvider"_s, [](ProviderContainer& c) {
    api::ApiClient& client = c.read(apiClientProvider);
    WebSocketService& ws = c.read(webSocketServiceProvider);
    AuthService& auth = c.read(authServiceProvider);
    Preferences& preferences = c.read(preferencesProvider);
    AvatarCachePrefetch& prefetch = c.read(avatarCachePrefetchProvider);
    storage::IsarService& isar = c.read(isarServiceProvider);
    return std::make_unique<ContactListNotifier>(client, ws, auth, preferences, prefetch, isar);
});

}  // namespace zuvaro::app

#include "moc_contact_list_provider.cpp"
