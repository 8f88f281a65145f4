// The sign-in, registration and account requests of AuthService.
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/api/token_storage.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/auth/auth_service_p.h"
#include "app/core/services/auth/session_hooks.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/json.h"

#include <QJsonObject>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The service relies on this value whatever the platform.
const QString kDeviceType = u"windows"_s;

// The views point at string literals, which live as long as the program, so the constants can be
// constexpr. The language is picked when text() is called, not when a constant is defined.
struct Fallback {
    QStringView en;
    QStringView zhCN;
    QStringView zhTW;

    QString text() const { return pickText(en.toString(), zhCN.toString(), zhTW.toString()); }
};

constexpr Fallback kLoginFailed{u"Login failed. Please try again later.", u"登录失败，请稍后重试",
                                u"登入失敗，請稍後重試"};
constexpr Fallback kVerificationFailed{u"Verification failed.", u"验证失败", u"驗證失敗"};
constexpr Fallback kQrLoginFailed{u"QR login failed.", u"二维码登录失败", u"二維碼登入失敗"};
// registerAccount() uses this text as the fallback for a server message and for the published
// error. The reply it returns after an exception or an unreadable user carries kRegisterFailed
// instead.
constexpr Fallback kRegisterFailedLater{u"Registration failed. Please try again later.",
                                        u"注册失败，请稍后重试", u"註冊失敗，請稍後重試"};
constexpr Fallback kRegisterFailed{u"Registration failed.", u"注册失败", u"註冊失敗"};
constexpr Fallback kInvalidRegistration{u"Invalid registration response.", u"注册响应格式错误",
                                        u"註冊響應格式錯誤"};
constexpr Fallback kSendFailed{u"Send failed.", u"发送失败", u"發送失敗"};
constexpr Fallback kResetFailed{u"Reset failed.", u"重置失败", u"重置失敗"};
constexpr Fallback kBindFailed{u"Binding failed.", u"绑定失败", u"綁定失敗"};
constexpr Fallback kUpdateFailed{u"Update failed.", u"修改失败", u"修改失敗"};
constexpr Fallback kProfileFailed{u"Failed to update profile.", u"更新资料失败", u"更新資料失敗"};

// Absent data, JSON null and undefined all count as no data. An empty object does count as data;
// its content is checked later by the reader.
bool hasData(const api::ApiResponse<QJsonValue>& reply) {
    return reply.data() && !reply.data()->isNull() && !reply.data()->isUndefined();
}

}  // namespace

// Replaces only the message. Code and data pass through unchanged, so callers can localize first
// and still branch on the code or read the data afterwards.
AuthService::Reply AuthService::_localizeAuthResponseMessage(Reply response, const QString& fallbackEn,
                                                             const QString& fallbackZhCN,
                                                             const QString& fallbackZhTW) {
    const QString localized = localizeServerMessage(
        response.message(), ServerMessageFallbacks{fallbackEn, fallbackZhCN, fallbackZhTW});
    if (localized == response.message()) {
        return response;
    }
    return Reply(response.code(), localized, response.data());
}

namespace {

// "token" (text) and "user" (a readable user) of a sign-in answer's data, or the reason why not.
struct SessionRead {
    // Token and user are either both set or both empty, and in the second case `error` says why.
    // Callers therefore test `user` alone before they dereference either.
    std::optional<QString> token;
    std::optional<User> user;
    QString error;
};

// Stops at the first problem, checking the token before the user. An answer of {"token": 5} gives
// "token: expected string", and {"token": "abc"} gives "user: missing".
SessionRead readSessionData(const QJsonValue& data) {
    SessionRead read;
    if (!data.isObject()) {
        read.error = u"data: expected object"_s;
        return read;
    }
    const QJsonObject object = data.toObject();
    const QJsonValue token = object.value(u"token"_s);
    if (!token.isString()) {
        read.error =
            token.isUndefined() || token.isNull() ? u"token: missing"_s : u"token: expected string"_s;
        return read;
    }
    const QJsonValue user = object.value(u"user"_s);
    if (!user.isObject()) {
        read.error = user.isUndefined() || user.isNull() ? u"user: missing"_s : u"user: expected object"_s;
        return read;
    }
    // Receives the parser's own reason, which then gets the prefix "user." to show where in the
    // answer the trouble was.
    QString userError;
    read.user = User::fromJson(user.toObject(), &userError);
    if (!read.user) {
        read.error = u"user."_s + userError;
        return read;
    }
    // Set only after the user has been read, which keeps the two fields together.
    read.token = token.toString();
    return read;
}

}  // namespace

// Throws when a save fails, and may then leave part of the session in the store. The sign-in
// methods catch that and pass it to _sessionNotStored(), which has the rest removed.
QCoro::Task<void> AuthService::storeSession(QString token, User user) {
    co_await d->tokenStorage.saveToken(token);
    co_await d->tokenStorage.saveUserId(user.uuid);
    co_await d->tokenStorage.saveUserData(user.toJson());
    // Comes after the saves, so a session that could not be stored does not give the client its
    // token.
    d->client.setToken(token);
}

namespace {

// Runs detached, with no caller to receive an exception, so a failed removal is logged here and
// goes no further.
QCoro::Task<void> takeBackSession(api::TokenStorage* storage) {
    try {
        co_await storage->discardSession();
    } catch (...) {
        debugPrintRedacted(u"[Auth] Failed to clear token storage: "_s +
                           exceptionText(std::current_exception()));
    }
}

}  // namespace

// Common end of a sign-in whose session the store refused: undoes what was saved, takes the token
// from the client and builds the failing reply. With `publishError` false the authentication state
// is left alone and only the reply tells of the failure.
AuthService::Reply AuthService::_sessionNotStored(const QString& operation, const QString& reason,
                                                  bool publishError) {
    debugPrintRedacted(u"[Auth] "_s + operation + u" error: session not stored: "_s + reason);
    // Not awaited: a store that does not answer must not hold the screen. The removals still
    // come after whatever this sign-in left waiting in the store.
    fireAndForget(takeBackSession(&d->tokenStorage));
    // Requests made after this must not go out under a session the user is told was not saved.
    d->client.setToken(std::nullopt);
    const QString text = api::secure_store::signInNotSavedText();
    if (publishError) {
        // User and token are passed as explicitly empty, whereas the refused login below leaves
        // both fields out.
        publish({.status = AuthStatus::unauthenticated,
                 .user = std::optional<User>(),
                 .token = std::optional<QString>(),
                 .error = text});
    }
    return Reply::failure(-1, text);
}

// Shared path of the requests that need no change of state. A server answer comes back with its
// message localized, and an exception becomes code -1 with the fallback text, so callers handle
// one kind of result. `operation` appears only in the log. Parameters are taken by value because
// the coroutine outlives the caller's temporaries.
QCoro::Task<AuthService::Reply> AuthService::postLocalized(QString operation, QString path,
                                                           std::optional<QJsonValue> body, QString fallbackEn,
                                                           QString fallbackZhCN, QString fallbackZhTW) {
    try {
        Reply reply = co_await d->client.post(path, std::move(body));
        co_return _localizeAuthResponseMessage(std::move(reply), fallbackEn, fallbackZhCN, fallbackZhTW);
    } catch (...) {
        debugPrintRedacted(u"[Auth] "_s + operation + u" error: "_s +
                           exceptionText(std::current_exception()));
    }
    co_return Reply::failure(-1, pickText(fallbackEn, fallbackZhCN, fallbackZhTW));
}

// ---- Sign-in --------------------------------------------------------------------------------

QCoro::Task<AuthService::Reply> AuthService::login(QString username, QString password, QString deviceId,
                                                   QString deviceName) {
    // The service can be destroyed while a request or a save is pending. After such a wait `self`
    // is tested before the state is touched.
    QPointer<AuthService> self(this);
    publish({.status = AuthStatus::loading, .clearError = true});
    const QJsonObject body{
        {u"username"_s, username},       {u"password"_s, password},      {u"device_id"_s, deviceId},
        {u"device_type"_s, kDeviceType}, {u"device_name"_s, deviceName},
    };
    Reply raw = co_await d->client.post(u"/auth/login"_s, QJsonValue(body));
    Reply reply = _localizeAuthResponseMessage(std::move(raw), kLoginFailed.en.toString(),
                                               kLoginFailed.zhCN.toString(), kLoginFailed.zhTW.toString());
    if (!self) {
        co_return reply;
    }
    // Must come before the general check for a non-zero code, which would publish this answer as
    // an error. The reply goes back whole so that the caller can take the ticket from it.
    if (reply.code() == 1001) {
        // The device lock asks for an SMS code; the ticket is in the reply's "verify_ticket".
        publish({.status = AuthStatus::unauthenticated, .clearError = true});
        co_return reply;
    }
    // A refusal and a code 0 without data end the same way: the server's localized message becomes
    // the published error, and the reply keeps its code.
    if (reply.code() != 0 || !hasData(reply)) {
        publish({.status = AuthStatus::unauthenticated, .error = reply.message()});
        co_return reply;
    }
    // A code-0 answer that cannot be used is a failed sign-in, not a success.
    QString failure;
    // Safe to dereference, since hasData() was checked just above.
    const SessionRead session = readSessionData(*reply.data());
    if (!session.user) {
        failure = session.error;
    } else {
        // Started before the session is stored, and not awaited, so the picture does not delay the
        // sign-in.
        if (session.user->avatar && !session.user->avatar->isEmpty()) {
            d->avatarCache.prefetch(*session.user->avatar);
        }
        // Carries the exception out of the handler, so that `self` can be checked before
        // _sessionNotStored() uses the service's members.
        std::exception_ptr storeFailure;
        try {
            co_await storeSession(*session.token, *session.user);
        } catch (...) {
            storeFailure = std::current_exception();
        }
        // With the service gone there is no state to publish, and the server's answer is all that
        // is left to return.
        if (!self) {
            co_return reply;
        }
        if (storeFailure) {
            co_return _sessionNotStored(u"login"_s, exceptionText(storeFailure), true);
        }
    }
    // The reason reaches both the state and the reply. An answer with a token but no user ends as
    // code -1 with "Parse error: user: missing", although the server sent code 0.
    if (!failure.isEmpty()) {
        const QString error = u"Parse error: "_s + failure;
        debugPrintRedacted(u"[Auth] login error: "_s + error);
        publish({.status = AuthStatus::unauthenticated, .error = error});
        co_return Reply::failure(-1, error);
    }
    // Published only after the session is stored, so whoever reacts to the authenticated state can
    // rely on the saved token and user.
    publish({.status = AuthStatus::authenticated,
             .user = session.user,
             .token = session.token,
             .clearError = true});
    _kickoffE2EERegistration();
    co_return reply;
}

// Second step of a sign-in that login() ended with code 1001; `ticket` comes from that reply. It
// publishes no loading state and no error, so a wrong code is seen only in the returned reply and
// the caller can ask again.
QCoro::Task<AuthService::Reply> AuthService::verifyDeviceLockLogin(QString code, QString ticket) {
    QPointer<AuthService> self(this);
    // Filled by an unusable answer or by an exception. It goes to the log only, and the caller
    // gets the general verification text: a missing user logs "user: missing" and returns
    // "Verification failed."
    QString failure;
    try {
        const QJsonObject body{{u"ticket"_s, ticket}, {u"code"_s, code}};
        Reply raw = co_await d->client.post(u"/auth/device-lock/verify"_s, QJsonValue(body));
        Reply reply = _localizeAuthResponseMessage(std::move(raw), kVerificationFailed.en.toString(),
                                                   kVerificationFailed.zhCN.toString(),
                                                   kVerificationFailed.zhTW.toString());
        // A refusal goes back with its own code and localized message, not with the general text
        // at the end.
        if (!self || reply.code() != 0) {
            co_return reply;
        }
        // Code 0 without a usable session is no sign-in: it fails like any broken answer.
        if (!hasData(reply)) {
            failure = u"no data"_s;
        } else {
            const SessionRead session = readSessionData(*reply.data());
            if (!session.user) {
                failure = session.error;
            } else {
                // The inner try keeps a store failure apart from the outer handler, which would
                // report it as a failed verification.
                std::exception_ptr storeFailure;
                try {
                    co_await storeSession(*session.token, *session.user);
                } catch (...) {
                    storeFailure = std::current_exception();
                }
                if (!self) {
                    co_return reply;
                }
                if (storeFailure) {
                    // The state stays as it was: nobody is signed in yet.
                    co_return _sessionNotStored(u"verifyDeviceLockLogin"_s, exceptionText(storeFailure),
                                                false);
                }
                publish({.status = AuthStatus::authenticated,
                         .user = session.user,
                         .token = session.token,
                         .clearError = true});
                co_return reply;
            }
        }
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    debugPrintRedacted(u"[Auth] verifyDeviceLockLogin error: "_s + failure);
    co_return Reply::failure(-1, kVerificationFailed.text());
}

// Signs in with a token obtained elsewhere, so the user still has to be fetched. The token is
// saved, then given to the client, then used to load the user; the outcome shows in the published
// state.
QCoro::Task<bool> AuthService::loginWithToken(QString token) {
    QPointer<AuthService> self(this);
    publish({.status = AuthStatus::loading});
    std::exception_ptr failure;
    try {
        co_await d->tokenStorage.saveToken(token);
        if (!self) {
            co_return false;
        }
        d->client.setToken(token);
        co_await _getCurrentUserWithToken(token, true);
        // The load gives no result here, so success is read from the state. Testing `self` first
        // keeps state() from being called on a destroyed service.
        co_return self&& state().status == AuthStatus::authenticated;
    } catch (...) {
        failure = std::current_exception();
    }
    // A store failure gets its own text and has the session removed again; other exceptions get
    // the QR sign-in text below.
    if (self && api::secure_store::isStoreFailure(failure)) {
        _sessionNotStored(u"loginWithToken"_s, exceptionText(failure), true);
        co_return false;
    }
    debugPrintRedacted(u"[Auth] loginWithToken error: "_s + exceptionText(failure));
    if (self) {
        publish({.status = AuthStatus::unauthenticated,
                 .user = std::optional<User>(),
                 .token = std::optional<QString>(),
                 .error = kQrLoginFailed.text()});
    }
    co_return false;
}

// Creates the account and, when the answer holds a usable session, signs in with it directly.
// Unlike login(), it turns an exception from the request into a failing reply.
QCoro::Task<AuthService::Reply> AuthService::registerAccount(QString username, QString password,
                                                             QString nickname, QString gender,
                                                             std::optional<QString> inviteCode,
                                                             QString deviceId, QString deviceName) {
    QPointer<AuthService> self(this);
    publish({.status = AuthStatus::loading, .clearError = true});
    QString failure;
    try {
        QJsonObject body{
            {u"username"_s, username},      {u"password"_s, password},  {u"nickname"_s, nickname},
            {u"gender"_s, gender},          {u"device_id"_s, deviceId}, {u"device_type"_s, kDeviceType},
            {u"device_name"_s, deviceName},
        };
        // An empty invite code is treated like none at all: the key is left out, not sent as an
        // empty string.
        if (inviteCode && !inviteCode->isEmpty()) {
            body.insert(u"invite_code"_s, *inviteCode);
        }
        Reply raw = co_await d->client.post(u"/auth/register"_s, QJsonValue(body));
        Reply reply = _localizeAuthResponseMessage(std::move(raw), kRegisterFailedLater.en.toString(),
                                                   kRegisterFailedLater.zhCN.toString(),
                                                   kRegisterFailedLater.zhTW.toString());
        if (!self) {
            co_return reply;
        }
        if (reply.code() != 0 || !hasData(reply)) {
            publish({.status = AuthStatus::unauthenticated, .error = reply.message()});
            co_return reply;
        }
        // Malformed answers part ways here. Data that is no object, or a user that cannot be
        // parsed, is logged and gets the general failure text; an object without a token or a user
        // object gets the invalid-response text.
        if (!reply.data()->isObject()) {
            failure = u"data: expected object"_s;
        } else {
            const QJsonObject data = reply.data()->toObject();
            // Read more loosely than in readSessionData(): the value goes through json::asText()
            // without having to be a string. Missing and null become an empty text, which the next
            // check rejects.
            const QJsonValue tokenValue = data.value(u"token"_s);
            const QString token =
                tokenValue.isUndefined() || tokenValue.isNull() ? QString() : json::asText(tokenValue);
            const QJsonValue userValue = data.value(u"user"_s);
            if (token.isEmpty() || !userValue.isObject()) {
                const QString text = kInvalidRegistration.text();
                publish({.status = AuthStatus::unauthenticated, .error = text});
                co_return Reply::failure(-1, text);
            }
            QString userError;
            const std::optional<User> user = User::fromJson(userValue.toObject(), &userError);
            if (!user) {
                failure = u"user."_s + userError;
            } else {
                // As in verifyDeviceLockLogin(), the inner try lets a store failure reach
                // _sessionNotStored() instead of the outer handler, which would report a failed
                // registration.
                std::exception_ptr storeFailure;
                try {
                    co_await storeSession(token, *user);
                } catch (...) {
                    storeFailure = std::current_exception();
                }
                if (!self) {
                    co_return reply;
                }
                if (storeFailure) {
                    co_return _sessionNotStored(u"Register"_s, exceptionText(storeFailure), true);
                }
                publish(
                    {.status = AuthStatus::authenticated, .user = user, .token = token, .clearError = true});
                _kickoffE2EERegistration();
                co_return reply;
            }
        }
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    // Reached by exceptions and by unreadable answers. The exact reason stays in the log, and
    // neither the state nor the reply carries it.
    debugPrintRedacted(u"[Auth] Register error: "_s + failure);
    if (self) {
        publish({.status = AuthStatus::unauthenticated, .error = kRegisterFailedLater.text()});
    }
    co_return Reply::failure(-1, kRegisterFailed.text());
}

// ---- Password and account codes -------------------------------------------------------------

QCoro::Task<AuthService::Reply> AuthService::sendPasswordResetCode(QString phone) {
    return postLocalized(u"sendPasswordResetCode"_s, u"/auth/password/send-reset-code"_s,
                         QJsonValue(QJsonObject{{u"phone"_s, phone}}), kSendFailed.en.toString(),
                         kSendFailed.zhCN.toString(), kSendFailed.zhTW.toString());
}

// Sends the phone number along with the code, while changePasswordByCode() sends only the code and
// the new password.
QCoro::Task<AuthService::Reply> AuthService::resetPasswordByCode(QString code, QString newPassword,
                                                                 QString phone) {
    return postLocalized(
        u"resetPasswordByCode"_s, u"/auth/password/reset-by-code"_s,
        QJsonValue(QJsonObject{{u"phone"_s, phone}, {u"code"_s, code}, {u"new_password"_s, newPassword}}),
        kResetFailed.en.toString(), kResetFailed.zhCN.toString(), kResetFailed.zhTW.toString());
}

QCoro::Task<AuthService::Reply> AuthService::sendPhoneBindCode(QString phone) {
    return postLocalized(u"sendPhoneBindCode"_s, u"/user/phone/send-bind-code"_s,
                         QJsonValue(QJsonObject{{u"phone"_s, phone}}), kSendFailed.en.toString(),
                         kSendFailed.zhCN.toString(), kSendFailed.zhTW.toString());
}

// A coroutine of its own, unlike its neighbours that pass on the task of postLocalized(), because
// a successful binding has to be followed by a reload of the user.
QCoro::Task<AuthService::Reply> AuthService::bindPhone(QString phone, QString code) {
    QPointer<AuthService> self(this);
    QCoro::Task<Reply> request =
        postLocalized(u"bindPhone"_s, u"/user/phone/bind"_s,
                      QJsonValue(QJsonObject{{u"phone"_s, phone}, {u"code"_s, code}}),
                      kBindFailed.en.toString(), kBindFailed.zhCN.toString(), kBindFailed.zhTW.toString());
    Reply reply = co_await std::move(request);
    if (self && reply.isSuccess()) {
        // The bound number is part of the user: reload it before the caller moves on.
        co_await getCurrentUser();
    }
    // The answer to the binding itself, not the result of the reload.
    co_return reply;
}

QCoro::Task<AuthService::Reply> AuthService::sendPasswordChangeCode() {
    // std::nullopt means that the request is posted without a body value.
    return postLocalized(u"sendPasswordChangeCode"_s, u"/user/password/send-change-code"_s, std::nullopt,
                         kSendFailed.en.toString(), kSendFailed.zhCN.toString(), kSendFailed.zhTW.toString());
}

QCoro::Task<AuthService::Reply> AuthService::changePasswordByCode(QString code, QString newPassword) {
    return postLocalized(u"changePasswordByCode"_s, u"/user/password/change-by-code"_s,
                         QJsonValue(QJsonObject{{u"code"_s, code}, {u"new_password"_s, newPassword}}),
                         kUpdateFailed.en.toString(), kUpdateFailed.zhCN.toString(),
                         kUpdateFailed.zhTW.toString());
}

// Only asks for the code to be sent; nothing is deleted and the state does not change.
QCoro::Task<AuthService::Reply> AuthService::sendDeleteAccountCode() {
    return postLocalized(u"sendDeleteAccountCode"_s, u"/user/account/send-delete-code"_s, std::nullopt,
                         kSendFailed.en.toString(), kSendFailed.zhCN.toString(), kSendFailed.zhTW.toString());
}

// ---- Profile --------------------------------------------------------------------------------

QCoro::Task<AuthService::Reply> AuthService::updateProfile(ProfileUpdate update) {
    QPointer<AuthService> self(this);
    try {
        // Holds only the fields that the caller set. An empty text counts as set and is sent, so
        // an update with just an empty avatar sends {"avatar": ""} and nothing else.
        QJsonObject body;
        const auto put = [&body](const QString& key, const std::optional<QString>& value) {
            if (value) {
                body.insert(key, *value);
            }
        };
        put(u"nickname"_s, update.nickname);
        put(u"username"_s, update.username);
        put(u"avatar"_s, update.avatar);
        put(u"bio"_s, update.bio);
        put(u"gender"_s, update.gender);
        Reply reply = co_await d->client.put(u"/user/me"_s, QJsonValue(body));
        // Without a user in the state, for example after a sign-out during the request, there is
        // nothing to update, and the reply is returned as it is.
        if (!self || !reply.isSuccess() || !state().user) {
            co_return reply;
        }
        // Copied after the wait, so changes published while the request was running are kept and
        // only the updated fields differ.
        User user = *state().user;
        if (update.avatar) {
            // The state holds the resolved media address, not the value sent to the server. An
            // empty avatar skips the resolving and stays empty.
            const QString newAvatar =
                update.avatar->isEmpty() ? QString() : api::ApiConfig::getMediaUrl(*update.avatar);
            // The old picture is removed before the new one is fetched. If both had the same
            // address, the reverse order could throw away the file just requested.
            if (user.avatar && !user.avatar->isEmpty()) {
                d->avatarCache.removeFile(*user.avatar);
            }
            if (!newAvatar.isEmpty()) {
                d->avatarCache.prefetch(newAvatar);
            }
            // A cleared avatar becomes an empty text and not an absent value, which is why readers
            // such as login() check for both.
            user.avatar = newAvatar;
        }
        if (update.username) {
            user.username = *update.username;
        }
        if (update.nickname) {
            user.nickname = *update.nickname;
        }
        if (update.bio) {
            user.bio = update.bio;
        }
        if (update.gender) {
            user.gender = update.gender;
        }
        // Names only the user; status and token are not part of this update.
        publish({.user = user});
        co_return reply;
    } catch (...) {
        debugPrintRedacted(u"[Auth] updateProfile error: "_s + exceptionText(std::current_exception()));
    }
    co_return Reply::failure(-1, kProfileFailed.text());
}

}  // namespace zuvaro::app
