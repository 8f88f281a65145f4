/*
 * Keeps one sign-in state in step with the secure store, the REST client and the server's
 * "/user/me" answer. At start a user from local data is shown first and re-read from the server
 * shortly afterwards; a resume either repeats that read or refreshes the token. Sign-out and token
 * expiry raise a shared generation counter, and the user reads compare it after waiting, so a late
 * answer cannot bring an ended session back. A refusal by the server ends in logout, while an
 * unusable answer or a network failure falls back to local data.
 */
#include "app/core/services/auth/auth_service.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/token_storage.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service_p.h"
#include "app/core/services/auth/session_hooks.h"
#include "app/core/services/e2ee/e2ee_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"

#include <QDebug>
#include <QPointer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

// Resume recoveries at most this often.
constexpr std::chrono::microseconds kResumeSpacing = 180s;
// The re-read after a restore from local data waits for start-up to settle.
constexpr std::chrono::milliseconds kRefreshAfterCachedRestore = 1500ms;

QString initFailedText() {
    return pickText(u"Initialization failed."_s, u"初始化失败"_s, u"初始化失敗"_s);
}

QString networkErrorText() {
    return pickText(u"Network error. Check your connection and try again."_s, u"网络异常，请检查网络后重试"_s,
                    u"網絡異常，請檢查網絡後重試"_s);
}

QString sessionExpiredText() {
    return pickText(u"Session expired. Please log in again."_s, u"登录已过期，请重新登录"_s,
                    u"登入已過期，請重新登入"_s);
}

// Decides what a failed user read does to the session: a match makes _getCurrentUserWithToken fall
// back to local data, no match makes it log out. The match is a case-sensitive substring test, so
// "Connection refused" counts through "Connection".
bool looksLikeNetworkFailure(const QString& text) {
    return text.contains(u"SocketException"_s) || text.contains(u"Connection"_s) ||
           text.contains(u"timeout"_s) || text.contains(u"网络"_s);
}

bool sameUser(const std::optional<User>& a, const std::optional<User>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    // Both sides are present or both absent by now, so an empty a means two absent users, and b is
    // dereferenced only when it holds a value.
    return !a || a->toJsonText() == b->toJsonText();
}

}  // namespace

// ---- AuthState ------------------------------------------------------------------------------

QString authStatusName(AuthStatus status) {
    switch (status) {
        case AuthStatus::initial:
            return u"initial"_s;
        case AuthStatus::loading:
            return u"loading"_s;
        case AuthStatus::authenticated:
            return u"authenticated"_s;
        case AuthStatus::unauthenticated:
            return u"unauthenticated"_s;
    }
    // Only a value outside the enumerators gets here and yields a null string. With no default
    // case, a compiler can warn when a new enumerator is not handled.
    return {};
}

AuthState AuthState::copyWith(const AuthStateChange& change) const {
    AuthState next = *this;
    if (change.status) {
        next.status = *change.status;
    }
    if (change.user) {
        next.user = *change.user;
    }
    if (change.token) {
        next.token = *change.token;
    }
    if (change.clearError) {
        next.error.reset();
    } else if (change.error && !change.error->isEmpty()) {
        next.error = change.error;
    }
    return next;
}

bool operator==(const AuthState& a, const AuthState& b) {
    return a.status == b.status && a.token == b.token && a.error == b.error && sameUser(a.user, b.user);
}

QDebug operator<<(QDebug debug, const AuthState& state) {
    // Restores the caller's stream settings on return, so nospace and noquote do not leak into the
    // rest of the log line.
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "AuthState(" << authStatusName(state.status);
    // Only whether a token is there: the token itself never goes into a log.
    debug << ", token: " << (state.token ? (state.token->isEmpty() ? "empty" : "set") : "none");
    debug << ", error: " << (state.error ? *state.error : u"none"_s);
    if (state.user) {
        debug << ", " << *state.user;
    } else {
        debug << ", user: none";
    }
    debug << ')';
    return debug;
}

// ---- AuthService: construction and state ----------------------------------------------------

const Provider<AuthService> authServiceProvider(u"authServiceProvider"_s, [](ProviderContainer& container) {
    return std::make_unique<AuthService>(container, container.read(apiClientProvider));
});

// The hooks are read from the container once and kept as references, so an override installed
// later does not reach this session. The trailing values start the generation at 0, both flags at
// false and the resume time at none.
AuthService::AuthService(ProviderContainer& container, api::ApiClient& apiClient, QObject* parent)
    : Notifier<AuthState>(AuthState{}, parent)
    , d(new Private{container, apiClient, container.read(tokenStorageProvider),
                    container.read(pushTokenRegistryProvider), container.read(momentsStateResetProvider),
                    container.read(offlineQueueResetProvider), container.read(avatarCachePrefetchProvider), 0,
                    false, false, std::nullopt}) {
    // Connected before the restore starts, so an expiry reported during start-up already reaches
    // _handleTokenExpired.
    connect(&apiClient, &api::ApiClient::sessionExpired, this, [this] { _handleTokenExpired(); });
    fireAndForget(_init());
}

// Defaulted here because unique_ptr needs the complete Private type to delete it, and the public
// header only declares that type.
AuthService::~AuthService() = default;

void AuthService::publish(const AuthStateChange& change) {
    setState(state().copyWith(change));
}

// ---- Start-up restore -----------------------------------------------------------------------

QCoro::Task<void> AuthService::_init() {
    // While this flag is set, ensureSessionRecoveredOnResume returns at once as well, so a resume
    // during start-up does not begin a second recovery.
    if (d->restoring) {
        co_return;
    }
    d->restoring = true;
    // The service can be destroyed while a co_await is suspended. After each await here, self is
    // tested before d or the state is touched; a new await needs the same test.
    QPointer<AuthService> self(this);
    std::exception_ptr failure;
    try {
        const std::optional<QString> token = co_await d->tokenStorage.getToken();
        if (!self) {
            co_return;
        }
        // A missing token is the ordinary signed-out start and carries no error text, unlike the
        // failure handled at the end.
        if (!token || token->isEmpty()) {
            publish({.status = AuthStatus::unauthenticated});
        } else {
            // _getCurrentUserWithToken sends its request through the client without setting a
            // token first, so the caller has to put it in place.
            d->client.setToken(*token);
            const bool restored = co_await _restoreCachedUser(*token);
            if (!self) {
                co_return;
            }
            if (restored) {
                // Not awaited: the restore finishes with the local user on show and the server is
                // asked later. That coroutine also starts the device key registration, which the
                // other branch does itself.
                fireAndForget(_refreshCurrentUserAfterCachedRestore(*token));
            } else {
                co_await _getCurrentUserWithToken(*token);
                if (!self) {
                    co_return;
                }
                if (state().status == AuthStatus::authenticated) {
                    _kickoffE2EERegistration();
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        debugPrintRedacted(u"[Auth] Init error: "_s + exceptionText(failure));
        publish({.status = AuthStatus::unauthenticated, .error = initFailedText()});
    }
    // The returns after the flag was set are taken only when the object is gone, so a living
    // service gets here and clears it, after a failure too.
    d->restoring = false;
}

// Signs in from local data without asking the server. True means an authenticated state was
// published. False means nothing was published, whether through missing or unreadable data, a
// store failure or a sign-out meanwhile, so the caller has to decide what follows.
QCoro::Task<bool> AuthService::_restoreCachedUser(QString token) {
    QPointer<AuthService> self(this);
    const qint64 generation = d->generation;
    try {
        const std::optional<QJsonObject> cached = co_await d->tokenStorage.getUserData();
        // A sign-out meanwhile wins: nothing signs the user back in.
        if (!self || d->generation != generation) {
            co_return false;
        }
        if (cached) {
            QString error;
            const std::optional<User> user = User::fromJson(*cached, &error);
            if (!user) {
                debugPrintRedacted(u"[Auth] Restore cached user failed: "_s + error);
                // Unreadable user data ends the attempt; the stored user id is tried only when
                // there is no cached user at all.
                co_return false;
            }
            d->client.setToken(token);
            publish({.status = AuthStatus::authenticated, .user = user, .token = token, .clearError = true});
            co_return true;
        }
        const std::optional<QString> userId = co_await d->tokenStorage.getUserId();
        if (!self || d->generation != generation) {
            co_return false;
        }
        if (userId && !userId->isEmpty()) {
            d->client.setToken(token);
            publish({.status = AuthStatus::authenticated,
                     .user = User::placeholder(*userId),
                     .token = token,
                     .clearError = true});
            co_return true;
        }
    } catch (...) {
        debugPrintRedacted(u"[Auth] Restore cached user failed: "_s +
                           exceptionText(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<void> AuthService::_refreshCurrentUserAfterCachedRestore(QString token) {
    // A false result leaves before any member is touched. The QPointer created next covers the
    // later await.
    if (!co_await delay(kRefreshAfterCachedRestore, this)) {
        co_return;
    }
    QPointer<AuthService> self(this);
    // The token is compared as well as the status because another sign-in may have happened during
    // the wait. If the restore used token "A" and the state now holds "B", the refresh for "A"
    // stops.
    const auto stillSignedInWith = [this, &token] {
        return state().token == token && state().status == AuthStatus::authenticated;
    };
    if (!stillSignedInWith()) {
        co_return;
    }
    co_await _getCurrentUserWithToken(token);
    // The read may have ended in a sign-out, so the session is tested again before a key is
    // registered. self comes first because the lambda uses a raw this.
    if (self && stillSignedInWith()) {
        _kickoffE2EERegistration();
    }
}

// ---- The current user -----------------------------------------------------------------------

QCoro::Task<void> AuthService::saveUser(User user) {
    // The avatar fetch is only started, not awaited. Store exceptions from the writes below are
    // not caught here and reach the caller.
    if (user.avatar && !user.avatar->isEmpty()) {
        d->avatarCache.prefetch(*user.avatar);
    }
    co_await d->tokenStorage.saveUserId(user.uuid);
    co_await d->tokenStorage.saveUserData(user.toJson());
}

namespace {

// What a "/user/me" answer says. A code-0 answer whose data is not a readable user counts
// as an answer the client could not use (code -1), never as a refusal.
struct UserAnswer {
    qint64 code = -1;
    std::optional<User> user;
    QString parseError;
};

UserAnswer readUserAnswer(const api::ApiResponse<QJsonValue>& response) {
    UserAnswer answer;
    answer.code = response.code();
    // Absent or null data keeps the server's code and leaves both user and parseError empty, so
    // callers have to test the user as well as the code. Data of the wrong shape is different:
    // code 0 with an array becomes code -1 with an error text.
    if (response.code() != 0 || !response.data() || response.data()->isNull() ||
        response.data()->isUndefined()) {
        return answer;
    }
    if (!response.data()->isObject()) {
        answer.code = -1;
        answer.parseError = u"data: expected object"_s;
        return answer;
    }
    answer.user = User::fromJson(response.data()->toObject(), &answer.parseError);
    if (!answer.user) {
        answer.code = -1;
    }
    return answer;
}

}  // namespace

// Has four outcomes. Code 0 with a user saves and publishes it; code -1 or a network-like
// exception tries local data; a store failure while signing in goes back to the caller; everything
// else reaches the logout at the end. Callers learn the result from the state, not from a return
// value.
QCoro::Task<void> AuthService::_getCurrentUserWithToken(QString token, bool signingIn) {
    QPointer<AuthService> self(this);
    const qint64 generation = d->generation;
    const auto stale = [&] { return !self || d->generation != generation; };
    std::exception_ptr failure;
    try {
        const api::ApiResponse<QJsonValue> response = co_await d->client.get(u"/user/me"_s);
        if (stale()) {
            co_return;
        }
        const UserAnswer answer = readUserAnswer(response);
        if (!answer.parseError.isEmpty()) {
            debugPrintRedacted(u"[Auth] Get user with token failed: "_s + answer.parseError);
        }
        if (answer.code == 0 && answer.user) {
            co_await saveUser(*answer.user);
            // Saving suspends too, so a sign-out can fall between the answer and the publish.
            if (stale()) {
                co_return;
            }
            publish({.status = AuthStatus::authenticated, .user = answer.user, .token = token});
            co_return;
        }
        if (answer.code == -1) {
            // No usable answer: the session stays on this machine. Without local data the user
            // is shown as signed out, the stored token is kept and the next resume tries again;
            // only a refusal by the server signs out.
            if (co_await _restoreCachedUser(token) || stale()) {
                co_return;
            }
            publish({.status = AuthStatus::unauthenticated,
                     .user = std::optional<User>(),
                     .token = std::optional<QString>(),
                     .error = networkErrorText()});
            co_return;
        }
    } catch (...) {
        // C++ does not allow co_await inside a catch handler. The exception is kept so that the
        // fallback and the logout can be awaited after it.
        failure = std::current_exception();
    }
    if (stale()) {
        co_return;
    }
    if (failure) {
        // Tested before the text match, so a store failure during sign-in is not mistaken for a
        // network failure because of its wording.
        if (signingIn && api::secure_store::isStoreFailure(failure)) {
            std::rethrow_exception(failure);
        }
        const QString text = exceptionText(failure);
        debugPrintRedacted(u"[Auth] Get user with token failed: "_s + text);
        if (looksLikeNetworkFailure(text)) {
            if (co_await _restoreCachedUser(token) || stale()) {
                co_return;
            }
            // With no usable local data, a user already held in memory keeps the session signed
            // in. The other branch leaves out the user because it is known to be empty.
            if (state().user) {
                publish({.status = AuthStatus::authenticated, .user = state().user, .token = token});
            } else {
                publish({.status = AuthStatus::unauthenticated,
                         .token = std::optional<QString>(),
                         .error = networkErrorText()});
            }
            co_return;
        }
    }
    co_await logout();
}

QCoro::Task<void> AuthService::getCurrentUser() {
    QPointer<AuthService> self(this);
    const qint64 generation = d->generation;
    // An answer that comes after a sign-out must not sign anyone back in.
    const auto stale = [&] { return !self || d->generation != generation; };
    try {
        const api::ApiResponse<QJsonValue> response = co_await d->client.get(u"/user/me"_s);
        if (stale()) {
            co_return;
        }
        const UserAnswer answer = readUserAnswer(response);
        // Unlike _getCurrentUserWithToken, a refusal here is only logged and the current state
        // stays as it is.
        if (answer.code != 0 || !answer.user) {
            debugPrintRedacted(u"[Auth] Get current user failed: "_s +
                               (answer.parseError.isEmpty() ? response.message() : answer.parseError));
            co_return;
        }
        co_await saveUser(*answer.user);
        if (stale()) {
            co_return;
        }
        // The token is left out, so the state keeps the one it holds.
        publish({.status = AuthStatus::authenticated, .user = answer.user});
    } catch (...) {
        debugPrintRedacted(u"[Auth] Get current user failed: "_s + exceptionText(std::current_exception()));
    }
}

// ---- End-to-end key, resume, expiry, sign-out -----------------------------------------------

namespace {

// A free coroutine that keeps no raw pointer to the service. self is tested after the settings
// arrive and before the container is used again. Failures end in the log, so they do not affect
// the sign-in.
QCoro::Task<void> registerDeviceKey(QPointer<AuthService> self, ProviderContainer* container) {
    try {
        const SystemSettings settings =
            co_await container->read(systemSettingsServiceProvider).getSettings(false);
        if (!self) {
            co_return;
        }
        if (settings.messageCryptoMode() == MessageCryptoMode::Plain) {
            debugPrintRedacted(u"[Auth] Skip eager E2EE registration in plain mode"_s);
            co_return;
        }
        const std::optional<QString> error =
            co_await container->read(e2eeServiceProvider).ensureDeviceKeyRegistered();
        if (error) {
            debugPrintRedacted(u"[Auth] E2EE device registration skipped: "_s + *error);
        }
    } catch (...) {
        debugPrintRedacted(u"[Auth] E2EE device registration skipped: "_s +
                           exceptionText(std::current_exception()));
    }
}

}  // namespace

void AuthService::_kickoffE2EERegistration() {
    fireAndForget(registerDeviceKey(QPointer<AuthService>(this), &d->container));
}

QCoro::Task<void> AuthService::ensureSessionRecoveredOnResume() {
    if (d->restoring || d->recovering) {
        co_return;
    }
    const Timestamp now = Clock::current().now();
    // An attempt exactly 180 s after the last one is allowed, one after 179 s is not. The time is
    // stored before the work starts, so a failed attempt counts too, whereas a call turned away by
    // the flags above does not.
    if (d->lastResumeAttempt && now - *d->lastResumeAttempt < kResumeSpacing) {
        co_return;
    }
    d->lastResumeAttempt = now;
    d->recovering = true;
    QPointer<AuthService> self(this);
    try {
        co_await d->tokenStorage.migrateFromSharedPreferences();
        if (!self) {
            co_return;
        }
        std::optional<QString> token = co_await d->tokenStorage.getToken();
        if (!self) {
            co_return;
        }
        if (token && !token->isEmpty()) {
            // The stored token wins over a different or missing one in the client.
            if (d->client.token() != token) {
                d->client.setToken(*token);
            }
            const AuthState& current = state();
            // An incomplete session needs the user read again; a complete one only needs its token
            // refreshed.
            if (current.status != AuthStatus::authenticated || !current.user || !current.token) {
                co_await _getCurrentUserWithToken(*token);
                if (!self) {
                    co_return;
                }
                if (state().status == AuthStatus::authenticated) {
                    _kickoffE2EERegistration();
                }
            } else {
                // Taken just before the refresh, so a sign-out or expiry during that call shows up
                // as a changed number.
                const qint64 generation = d->generation;
                const std::optional<QString> refreshed = co_await d->client.refreshTokenSilently();
                if (!self) {
                    co_return;
                }
                // A refused refresh has ended the session meanwhile: the old token must not
                // sign the user back in.
                if (d->generation == generation) {
                    // Without a new token the stored one stays in use. If the state holds "A" and
                    // the refresh gives "B", "B" is published; if the tokens match and no error is
                    // set, nothing is published.
                    if (refreshed && !refreshed->isEmpty()) {
                        token = refreshed;
                    }
                    if (state().token != token || state().error) {
                        publish({.status = AuthStatus::authenticated, .token = token, .clearError = true});
                    }
                }
            }
        }
    } catch (...) {
        debugPrintRedacted(u"[Auth] Session recovery on resume failed: "_s +
                           exceptionText(std::current_exception()));
    }
    // The early returns above happen only when the service is gone, so for a living service the
    // flag is cleared after success and failure alike.
    if (self) {
        d->recovering = false;
    }
}

// Raises the generation first so that user reads still waiting drop their answers. The user and
// token are given as engaged but empty values, which clears them instead of leaving them
// unchanged.
void AuthService::_handleTokenExpired() {
    ++d->generation;
    d->restoring = false;
    publish({.status = AuthStatus::unauthenticated,
             .user = std::optional<User>(),
             .token = std::optional<QString>(),
             .error = sessionExpiredText()});
}

// Each clean-up step has its own try block, so a failing one is logged and the next still runs.
// The generation is raised before the first wait, which makes pending user reads stale from the
// start.
QCoro::Task<void> AuthService::logout() {
    ++d->generation;
    d->restoring = false;
    QPointer<AuthService> self(this);
    try {
        co_await d->pushTokens.clearToken();
    } catch (...) {
        debugPrintRedacted(u"[Auth] Failed to clear push token: "_s +
                           exceptionText(std::current_exception()));
    }
    if (!self) {
        co_return;
    }
    try {
        d->moments.reset();
    } catch (...) {
        debugPrintRedacted(u"[Auth] Failed to reset moment provider: "_s +
                           exceptionText(std::current_exception()));
    }
    try {
        co_await d->tokenStorage.clear();
    } catch (...) {
        debugPrintRedacted(u"[Auth] Failed to clear token storage: "_s +
                           exceptionText(std::current_exception()));
    }
    if (!self) {
        co_return;
    }
    // Done after the storage step even if that step failed, so the client drops its token either
    // way.
    d->client.setToken(std::nullopt);
    try {
        co_await d->offlineQueue.clear();
    } catch (...) {
        debugPrintRedacted(u"[Auth] Failed to clear offline message queue: "_s +
                           exceptionText(std::current_exception()));
    }
    if (!self) {
        co_return;
    }
    // Comes last, so this method publishes the signed-out state only after every clean-up step was
    // tried. It replaces the whole state, which also removes an earlier error.
    setState(AuthState::signedOut());
}

}  // namespace zuvaro::app

#include "moc_auth_service.cpp"
