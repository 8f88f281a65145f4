/*
 * Binds one store operation to the account that was signed in when it began. current() captures
 * the container, its preferences and the account id; reads then use the captured id, while writes
 * and new clients first compare it with the live auth state. A session left empty by current()
 * reads as empty and writes nothing, so callers need no separate signed-out path.
 */
#include "app/shared/views/emoji_store_session.h"

#include "app/core/services/api/api_client.h"
#include "app/core/services/api/token_storage.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"

namespace zuvaro::app::emoji_store_detail {

namespace {

// Turns null by itself when the container is destroyed, after which current() gives signed-out
// sessions.
QPointer<ProviderContainer> g_appContainer;

// The signed-in uuid of `container`; "" when its session has not been built or nobody is in.
QString signedInAccount(ProviderContainer& container) {
    if (!container.exists(authServiceProvider)) {
        return {};
    }
    const AuthState& state = container.read(authServiceProvider).state();
    return state.status == AuthStatus::authenticated ? state.accountId() : QString();
}

}  // namespace

void StoreSession::setAppContainer(ProviderContainer* container) {
    g_appContainer = container;
}

StoreSession StoreSession::current() {
    StoreSession session;
    if (!g_appContainer) {
        return session;
    }
    ProviderContainer& container = *g_appContainer;
    const QString account = signedInAccount(container);
    if (account.isEmpty()) {
        return session;
    }
    session.m_container = &container;
    session.m_preferences = &container.read(preferencesProvider);
    session.m_accountId = account;
    return session;
}

bool StoreSession::isCurrent() const {
    // The null check on m_container must come before it is dereferenced. A session started for
    // account A turns false once B signs in, and true again if A returns to the same container.
    return isSignedIn() && m_container && g_appContainer == m_container &&
           signedInAccount(*m_container) == m_accountId;
}

QString StoreSession::key(const QString& base) const {
    return api::accountScopedKey(base, m_accountId);
}

QStringList StoreSession::readList(const QString& base) const {
    // Needs no live account check: a session whose account has since signed out still reads that
    // account's own keys.
    return isSignedIn() ? m_preferences->getStringList(key(base)) : QStringList();
}

QString StoreSession::readString(const QString& base) const {
    return isSignedIn() ? m_preferences->getString(key(base)) : QString();
}

void StoreSession::writeList(const QString& base, const QStringList& value) const {
    // isCurrent() includes isSignedIn(), so m_preferences is non-null here.
    if (isCurrent()) {
        m_preferences->setStringList(key(base), value);
    }
}

void StoreSession::writeString(const QString& base, const QString& value) const {
    if (isCurrent()) {
        m_preferences->setString(key(base), value);
    }
}

QCoro::Task<OwnedClient> StoreSession::newAuthedClient() const {
    if (!isCurrent()) {
        co_return OwnedClient();
    }
    OwnedClient client = co_await api::newRequestClient(*m_container);
    // The token read may have waited on the secure store while the account changed.
    if (!isCurrent()) {
        co_return OwnedClient();
    }
    co_return client;
}

}  // namespace zuvaro::app::emoji_store_detail
