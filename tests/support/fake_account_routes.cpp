/*
 * Answers the account requests of the service double: sign-in, registration, password reset,
 * profile and changes confirmed by a code. Handlers read JSON fields, check them, change the
 * shared FakeStore and reply. Codes tie the request pairs together: one route records a code in
 * AccountState under a purpose and a target, and a later route must present the newest one for the
 * same pair. Routes that sign someone in all end in sessionData(), which issues the token and
 * binds it to the device.
 */
#include "tests/support/fake_account_routes.h"

#include "tests/support/fake_e2ee_routes.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

// Searches from the newest entry back and ignores whether the code was used. An empty string means
// none was sent for this pair.
QString AccountState::lastCode(Purpose purpose, const QString& target) const {
    for (auto it = sentCodes.crbegin(); it != sentCodes.crend(); ++it) {
        if (it->purpose == purpose && it->target == target) {
            return it->code;
        }
    }
    return {};
}

// The phone number when the user has one, otherwise a key such as "user:7". Sending and checking
// both derive it afresh, so a phone bound in between changes the target and the earlier code no
// longer matches.
QString accountCodeTarget(const FakeStore& store, qint64 userId) {
    const QString phone = store.user(userId).value(u"phone"_s).toString();
    return phone.isEmpty() ? u"user:%1"_s.arg(userId) : phone;
}

namespace {

using Purpose = AccountState::Purpose;

// A missing field and one that is not a string both read as empty, so the handlers' empty checks
// cover all three cases.
QString stringField(const FakeRequest& request, const QString& key) {
    return request.jsonObject().value(key).toString();
}

// The user as the sign-in answers and "/user/me" give it; every account has a "uuid".
QJsonObject userJson(const FakeStore& store, qint64 userId) {
    // Works on a copy: the filled-in value, "uuid-7" for user 7, goes into the reply and is not
    // stored.
    QJsonObject user = store.user(userId);
    if (user.value(u"uuid"_s).toString().isEmpty()) {
        user.insert(u"uuid"_s, u"uuid-%1"_s.arg(userId));
    }
    return user;
}

// A new session of the user on the device; the device may then publish its end-to-end key.
QJsonObject sessionData(FakeService& service, qint64 userId, const QString& deviceId) {
    FakeStore& store = service.store();
    // The token comes first, since the device binding and the refresh token are both looked up by
    // it.
    const QString token = store.issueToken(userId);
    service.familyState<E2eeState>().bindSession(token, deviceId);
    return QJsonObject{
        {u"token"_s, token},
        {u"refresh_token"_s, store.refreshTokenFor(token)},
        {u"user"_s, userJson(store, userId)},
    };
}

QString sendCode(AccountState& state, Purpose purpose, const QString& target) {
    // The upper bound is exclusive, so codes run from 100000 to 999999 and always have six digits.
    const QString code = QString::number(QRandomGenerator::global()->bounded(100000, 1000000));
    // Appended rather than replaced: the list is a history, and consumeCode() makes a newer entry
    // outrank the older ones.
    state.sentCodes.append({purpose, target, code, false});
    return code;
}

// Uses up the newest unused code for (purpose, target) when it equals `code`.
bool consumeCode(AccountState& state, Purpose purpose, const QString& target, const QString& code) {
    // The search stops at the first match from the end, whatever the outcome. With 111111 and then
    // 222222 sent to one phone, 111111 is refused, and once 222222 is used both are. A wrong guess
    // does not use the code up.
    for (auto it = state.sentCodes.rbegin(); it != state.sentCodes.rend(); ++it) {
        if (it->purpose == purpose && it->target == target) {
            if (it->used || code.isEmpty() || it->code != code) {
                return false;
            }
            it->used = true;
            return true;
        }
    }
    return false;
}

QString accountTarget(const FakeStore& store, qint64 userId) {
    return accountCodeTarget(store, userId);
}

FakeReply badParameters() {
    return FakeReply::failure(400, u"参数错误"_s);
}

FakeReply wrongCode() {
    return FakeReply::failure(400, u"验证码错误"_s);
}

void registerSignIn(FakeService& service) {
    service.registerRoute("POST", u"/api/v1/auth/login"_s, [&service](const FakeRequest& request) {
        // Store and state are fetched on each request, so a test can change them between requests
        // and the next one sees it.
        FakeStore& store = service.store();
        AccountState& state = service.familyState<AccountState>();
        const QString username = stringField(request, u"username"_s);
        const QString deviceId = stringField(request, u"device_id"_s);
        // The device is required as well as the name, because the lock below and the session
        // binding depend on it.
        if (username.isEmpty() || deviceId.isEmpty()) {
            return badParameters();
        }
        const std::optional<qint64> userId = store.findUser(u"username"_s, username);
        // An unknown name and a wrong password get the same answer. The order matters: the id may
        // be dereferenced only once it is known to exist.
        if (!userId || !store.checkPassword(*userId, stringField(request, u"password"_s))) {
            return FakeReply::failure(401, u"用户名或密码错误"_s);
        }
        // Applies only to users marked as locked, and only on a device not yet trusted. A user
        // with no trusted devices yields an empty set, so every device is challenged.
        if (state.deviceLocked.contains(*userId) && !state.trustedDevices.value(*userId).contains(deviceId)) {
            // The ticket serves as the target of the code, so a code sent for one sign-in attempt
            // cannot confirm another.
            const QString ticket = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const QString code = sendCode(state, Purpose::DeviceLock, ticket);
            state.tickets.insert(ticket, {*userId, deviceId, code});
            FakeReply reply = FakeReply::failure(1001, u"新设备登录需要短信验证"_s);
            // The client needs this ticket for the verify route; no session is issued at this
            // point.
            reply.data = QJsonObject{{u"verify_ticket"_s, ticket}};
            return reply;
        }
        return FakeReply::ok(sessionData(service, *userId, deviceId));
    });

    service.registerRoute(
        "POST", u"/api/v1/auth/device-lock/verify"_s, [&service](const FakeRequest& request) {
            AccountState& state = service.familyState<AccountState>();
            const QString ticket = stringField(request, u"ticket"_s);
            const auto it = state.tickets.constFind(ticket);
            if (ticket.isEmpty() || it == state.tickets.constEnd()) {
                return FakeReply::failure(400, u"验证已过期，请重新登录"_s);
            }
            // A wrong code leaves the ticket in place, so the client can try again with the same
            // one.
            if (!consumeCode(state, Purpose::DeviceLock, ticket, stringField(request, u"code"_s))) {
                return wrongCode();
            }
            // Copied before the removal, which ends the life of the entry the iterator refers to.
            const AccountState::Ticket used = it.value();
            state.tickets.remove(ticket);
            // The device comes from the ticket, not from this request. From now on sign-in from it
            // skips the challenge.
            state.trustedDevices[used.userId].insert(used.deviceId);
            return FakeReply::ok(sessionData(service, used.userId, used.deviceId));
        });

    service.registerRoute("POST", u"/api/v1/auth/register"_s, [&service](const FakeRequest& request) {
        FakeStore& store = service.store();
        const AccountState& state = service.familyState<AccountState>();
        const QString username = stringField(request, u"username"_s);
        const QString password = stringField(request, u"password"_s);
        const QString nickname = stringField(request, u"nickname"_s);
        // Both ends of each range are allowed: a name of 3 or 20 characters passes, one of 2 or 21
        // does not. Length is counted in UTF-16 units.
        if (username.size() < 3 || username.size() > 20 || password.size() < 6 || password.size() > 20) {
            return FakeReply::failure(400, u"参数错误：用户名3-20位，密码6-20位"_s);
        }
        // Trimming serves the check only; the nickname is stored with its spaces as sent.
        if (nickname.trimmed().isEmpty()) {
            return FakeReply::failure(400, u"昵称不能为空"_s);
        }
        // Without a code list registration is open. With one, even an empty one, the request must
        // name a listed code. The code is not used up, so several accounts can register with it.
        if (state.inviteCodes && !state.inviteCodes->contains(stringField(request, u"invite_code"_s))) {
            return FakeReply::failure(400, u"当前注册必须填写邀请码"_s);
        }
        if (store.findUser(u"username"_s, username)) {
            return FakeReply::failure(400, u"用户名已存在"_s);
        }
        const qint64 userId = store.addUser(
            QJsonObject{
                {u"uuid"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
                {u"username"_s, username},
                {u"nickname"_s, nickname},
                {u"gender"_s, stringField(request, u"gender"_s)},
                {u"status"_s, 1},
                {u"created_at"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
            },
            password);
        // An id of 0 means that the store did not add the user.
        if (userId == 0) {
            return FakeReply::failure(400, u"注册失败"_s);
        }
        // Registration signs the user in directly. Unlike at sign-in, a missing device id is not
        // refused here and is passed on as an empty string.
        return FakeReply::ok(sessionData(service, userId, stringField(request, u"device_id"_s)));
    });
}

void registerPasswordReset(FakeService& service) {
    service.registerRoute("POST", u"/api/v1/auth/password/send-reset-code"_s,
                          [&service](const FakeRequest& request) {
                              const QString phone = stringField(request, u"phone"_s);
                              if (phone.isEmpty()) {
                                  return badParameters();
                              }
                              // Checked before sending, so no code is recorded for a phone that
                              // belongs to nobody.
                              if (!service.store().findUser(u"phone"_s, phone)) {
                                  return FakeReply::failure(404, u"用户不存在"_s);
                              }
                              // The code does not appear in the reply; a test gets it through
                              // AccountState::lastCode() with the same purpose and phone.
                              sendCode(service.familyState<AccountState>(), Purpose::PasswordReset, phone);
                              return FakeReply::ok();
                          });

    service.registerRoute(
        "POST", u"/api/v1/auth/password/reset-by-code"_s, [&service](const FakeRequest& request) {
            FakeStore& store = service.store();
            const QString phone = stringField(request, u"phone"_s);
            const QString newPassword = stringField(request, u"new_password"_s);
            const std::optional<qint64> userId = store.findUser(u"phone"_s, phone);
            // Comes before the code is consumed, so a password that is too short, say 5
            // characters, does not cost the user the code.
            if (phone.isEmpty() || newPassword.size() < 6 || !userId) {
                return badParameters();
            }
            if (!consumeCode(service.familyState<AccountState>(), Purpose::PasswordReset, phone,
                             stringField(request, u"code"_s))) {
                return wrongCode();
            }
            store.setPassword(*userId, newPassword);
            // Gives the username back, as the client knew only the phone; it still has to sign in
            // with the new password.
            return FakeReply::ok(QJsonObject{{u"username"_s, store.user(*userId).value(u"username"_s)}});
        });
}

void registerCurrentUser(FakeService& service) {
    // Handlers wrapped in requireAuth dereference request.userId without a check and rely on the
    // wrapper to have it set.
    service.registerRoute("GET", u"/api/v1/user/me"_s, requireAuth([&service](const FakeRequest& request) {
                              return FakeReply::ok(userJson(service.store(), *request.userId));
                          }));

    service.registerRoute(
        "PUT", u"/api/v1/user/me"_s, requireAuth([&service](const FakeRequest& request) {
            FakeStore& store = service.store();
            const QJsonObject changes = request.jsonObject();
            QJsonObject user = store.user(*request.userId);
            // Only these keys are taken over. Others in the body, such as "phone" or "status", are
            // ignored without an error; the phone has its own route with a code.
            for (const QString& key : {u"nickname"_s, u"username"_s, u"avatar"_s, u"bio"_s, u"gender"_s,
                                       u"emoji_avatar"_s, u"nickname_color"_s}) {
                if (changes.contains(key)) {
                    user.insert(key, changes.value(key));
                }
            }
            // Tested only when the request names the field, so a change of the nickname alone
            // passes. Nothing has been saved yet, and a refusal here drops all the changes
            // together.
            if (changes.contains(u"username"_s) && changes.value(u"username"_s).toString().isEmpty()) {
                return badParameters();
            }
            if (!store.updateUser(*request.userId, user)) {
                return FakeReply::failure(400, u"该用户名已被使用"_s);
            }
            return FakeReply::ok(userJson(store, *request.userId));
        }));

    // GET /user/devices (the list seeded in AccountState::devices, else the user's sessions) is
    // the device-session family's.

    service.registerRoute(
        "PUT", u"/api/v1/user/push-settings"_s, requireAuth([&service](const FakeRequest& request) {
            const QJsonValue preview = request.jsonObject().value(u"show_preview"_s);
            // A missing field or the string "true" is refused; only a JSON boolean counts.
            if (!preview.isBool()) {
                return badParameters();
            }
            // Each accepted change is appended, so a test sees the whole sequence and not just the
            // last value.
            service.familyState<AccountState>().pushSettings.append({*request.userId, preview.toBool()});
            return FakeReply::ok(QJsonValue());
        }));
}

void registerAccountCodes(FakeService& service) {
    service.registerRoute("POST", u"/api/v1/user/phone/send-bind-code"_s,
                          requireAuth([&service](const FakeRequest& request) {
                              const QString phone = stringField(request, u"phone"_s);
                              if (phone.isEmpty()) {
                                  return badParameters();
                              }
                              const std::optional<qint64> owner = service.store().findUser(u"phone"_s, phone);
                              // A phone that is free or already the user's own is accepted; only
                              // one held by somebody else is refused.
                              if (owner && *owner != *request.userId) {
                                  return FakeReply::failure(400, u"该手机号已被绑定"_s);
                              }
                              sendCode(service.familyState<AccountState>(), Purpose::PhoneBind, phone);
                              return FakeReply::ok();
                          }));

    service.registerRoute("POST", u"/api/v1/user/phone/bind"_s,
                          requireAuth([&service](const FakeRequest& request) {
                              FakeStore& store = service.store();
                              const QString phone = stringField(request, u"phone"_s);
                              // The phone is the target of the code, so a code sent to one number
                              // cannot bind a different one.
                              if (!consumeCode(service.familyState<AccountState>(), Purpose::PhoneBind, phone,
                                               stringField(request, u"code"_s))) {
                                  return wrongCode();
                              }
                              // Starts from the whole stored user, so the update keeps the other
                              // fields.
                              QJsonObject user = store.user(*request.userId);
                              user.insert(u"phone"_s, phone);
                              store.updateUser(*request.userId, user);
                              return FakeReply::ok();
                          }));

    service.registerRoute("POST", u"/api/v1/user/password/send-change-code"_s,
                          requireAuth([&service](const FakeRequest& request) {
                              // Reads nothing from the body: the target follows from the signed-in
                              // account, and an account without a phone still gets a code.
                              sendCode(service.familyState<AccountState>(), Purpose::PasswordChange,
                                       accountTarget(service.store(), *request.userId));
                              return FakeReply::ok();
                          }));

    service.registerRoute(
        "POST", u"/api/v1/user/password/change-by-code"_s,
        requireAuth([&service](const FakeRequest& request) {
            FakeStore& store = service.store();
            const QString newPassword = stringField(request, u"new_password"_s);
            // As in the reset by phone, the length is checked first so that a refused password
            // leaves the code usable.
            if (newPassword.size() < 6) {
                return badParameters();
            }
            if (!consumeCode(service.familyState<AccountState>(), Purpose::PasswordChange,
                             accountTarget(store, *request.userId), stringField(request, u"code"_s))) {
                return wrongCode();
            }
            store.setPassword(*request.userId, newPassword);
            return FakeReply::ok();
        }));

    service.registerRoute("POST", u"/api/v1/user/account/send-delete-code"_s,
                          requireAuth([&service](const FakeRequest& request) {
                              AccountState& state = service.familyState<AccountState>();
                              sendCode(state, Purpose::AccountDeletion,
                                       accountTarget(service.store(), *request.userId));
                              // Notes the request without deleting anything. Asking again sends a
                              // new code but keeps a single entry for the user.
                              state.deletionRequested.insert(*request.userId);
                              return FakeReply::ok();
                          }));
}

}  // namespace

// Sign-in with the device lock, registration, password reset by SMS code, the current user and
// the account's code-confirmed changes. The codes the double sends are in AccountState.
void registerAccountRoutes(FakeService& service) {
    registerSignIn(service);
    registerPasswordReset(service);
    registerCurrentUser(service);
    registerAccountCodes(service);
}

}  // namespace zuvaro::testing
