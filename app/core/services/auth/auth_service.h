#pragma once

#include "app/core/services/api/api_response.h"
#include "app/core/services/auth/user.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"
#include "framework/timestamp.h"

#include <QJsonValue>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

class QDebug;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::api {
class ApiClient;
}

namespace zuvaro::app {

enum class AuthStatus {
    initial,          // the start-up restore has not decided yet
    loading,          // a sign-in request is running
    authenticated,    // a token and a user (at worst a placeholder) are known
    unauthenticated,  // nobody is signed in
};

QString authStatusName(AuthStatus status);

// What AuthState::copyWith changes. An omitted member keeps the old value. `user` and `token`
// replace the old value when engaged, also with an empty inner value (that clears them):
// `.user = std::optional<User>()`. `error` replaces the old one only with a non-empty text;
// `clearError` removes it whatever else is given.
struct AuthStateChange {
    std::optional<AuthStatus> status = std::nullopt;
    std::optional<std::optional<User>> user = std::nullopt;
    std::optional<std::optional<QString>> token = std::nullopt;
    std::optional<QString> error = std::nullopt;
    bool clearError = false;
};

// The published sign-in state; replaced, never changed in place.
struct AuthState {
    AuthStatus status = AuthStatus::initial;
    std::optional<User> user;
    std::optional<QString> token;
    std::optional<QString> error;  // already in the interface language

    AuthState copyWith(const AuthStateChange& change) const;

    static AuthState signedOut() { return AuthState{AuthStatus::unauthenticated, {}, {}, {}}; }

    // The account key of the per-account stores: the user's uuid, "" when nobody is signed in.
    QString accountId() const { return user ? user->uuid : QString(); }

    // By status, token, error and the user's JSON form.
    friend bool operator==(const AuthState& a, const AuthState& b);
};

QDebug operator<<(QDebug debug, const AuthState& state);

// The one holder of the sign-in session: restores it at start from the secure store and the
// cached user, re-reads the user from the server, recovers it when the app is resumed, turns
// the REST client's final refusal of the token into a signed-out state, and signs in, registers
// and signs out. No operation throws; failures end in the state, in the returned envelope or in
// the diagnostic sink.
class AuthService : public Notifier<AuthState> {
    Q_OBJECT

public:
    // Connects the REST client's sessionExpired signal and starts the restore (not awaited).
    AuthService(ProviderContainer& container, api::ApiClient& apiClient, QObject* parent = nullptr);
    ~AuthService() override;

    // Re-reads the signed-in user; only a code-0 answer with a user changes anything.
    QCoro::Task<void> getCurrentUser();
    // Called by the root view each time the application is resumed.
    QCoro::Task<void> ensureSessionRecoveredOnResume();
    QCoro::Task<void> logout();

    // Sign-in and account operations; each answer's message is in the interface language.
    QCoro::Task<api::ApiResponse<QJsonValue>> login(QString username, QString password, QString deviceId,
                                                    QString deviceName);
    QCoro::Task<api::ApiResponse<QJsonValue>> verifyDeviceLockLogin(QString code, QString ticket);
    // True when the session ends authenticated.
    QCoro::Task<bool> loginWithToken(QString token);
    QCoro::Task<api::ApiResponse<QJsonValue>> registerAccount(QString username, QString password,
                                                              QString nickname, QString gender,
                                                              std::optional<QString> inviteCode,
                                                              QString deviceId, QString deviceName);
    QCoro::Task<api::ApiResponse<QJsonValue>> sendPasswordResetCode(QString phone);
    QCoro::Task<api::ApiResponse<QJsonValue>> resetPasswordByCode(QString code, QString newPassword,
                                                                  QString phone);
    QCoro::Task<api::ApiResponse<QJsonValue>> sendPhoneBindCode(QString phone);
    QCoro::Task<api::ApiResponse<QJsonValue>> bindPhone(QString phone, QString code);
    QCoro::Task<api::ApiResponse<QJsonValue>> sendPasswordChangeCode();
    QCoro::Task<api::ApiResponse<QJsonValue>> changePasswordByCode(QString code, QString newPassword);
    QCoro::Task<api::ApiResponse<QJsonValue>> sendDeleteAccountCode();

    struct ProfileUpdate {
        std::optional<QString> nickname = std::nullopt;
        std::optional<QString> username = std::nullopt;
        std::optional<QString> avatar = std::nullopt;
        std::optional<QString> bio = std::nullopt;
        std::optional<QString> gender = std::nullopt;
    };
    QCoro::Task<api::ApiResponse<QJsonValue>> updateProfile(ProfileUpdate update);

private:
    struct Private;
    using Reply = api::ApiResponse<QJsonValue>;

    QCoro::Task<void> _init();
    QCoro::Task<bool> _restoreCachedUser(QString token);
    QCoro::Task<void> _refreshCurrentUserAfterCachedRestore(QString token);
    // With `signingIn`, a secure store that will not keep the user fails the caller instead of
    // signing out.
    QCoro::Task<void> _getCurrentUserWithToken(QString token, bool signingIn = false);
    void _kickoffE2EERegistration();
    void _handleTokenExpired();

    // The REST reply with its message in the interface language, the fallbacks for an empty
    // or untranslatable one.
    static Reply _localizeAuthResponseMessage(Reply response, const QString& fallbackEn,
                                              const QString& fallbackZhCN, const QString& fallbackZhTW);
    // Token, user id and cached user, each awaited, then the REST client's token.
    QCoro::Task<void> storeSession(QString token, User user);
    // A sign-in whose session the secure store would not keep (`reason`, for the log): what was
    // stored is taken back, the REST client forgets the token and, with `publishError`, the state is
    // signed out with the store's text. Answers that text as a failure.
    Reply _sessionNotStored(const QString& operation, const QString& reason, bool publishError);
    QCoro::Task<void> saveUser(User user);
    // A POST whose reply only needs its message localized.
    QCoro::Task<Reply> postLocalized(QString operation, QString path, std::optional<QJsonValue> body,
                                     QString fallbackEn, QString fallbackZhCN, QString fallbackZhTW);
    void publish(const AuthStateChange& change);

    std::unique_ptr<Private> d;
};

// The one AuthService of the container, on the container's REST client.
extern const Provider<AuthService> authServiceProvider;

}  // namespace zuvaro::app
