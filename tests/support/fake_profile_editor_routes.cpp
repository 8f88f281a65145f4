/*
 * Answers the signed-in user's username check and lets a test hold or delay that answer. The route
 * passes the name from the body and the caller's id to usernameAvailabilityReply, which tests the
 * format before it looks for a holder in the store. Both script functions start from one shared
 * script that matches the route and a single name.
 */
#include "tests/support/fake_profile_editor_routes.h"

#include "tests/support/fake_service.h"
#include "tests/support/fake_store.h"

#include <QJsonObject>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

FakeReply usernameAvailabilityReply(const FakeStore& store, const QString& username,
                                    std::optional<qint64> self) {
    static const QRegularExpression allowed(u"^[A-Za-z0-9_]{3,20}$"_s);
    // A malformed name is still an ok reply, with "available" false. A missing "username" reads as
    // empty text and ends here.
    if (!allowed.match(username).hasMatch()) {
        return FakeReply::ok(QJsonObject{{u"available"_s, false}, {u"message"_s, u"用户名长度需为3-20位"_s}});
    }
    const std::optional<qint64> holder = store.findUser(u"username"_s, username);
    // With holder 7, self 7 finds the name free, while self 8 or no self finds it taken.
    const bool taken = holder.has_value() && (!self || *holder != *self);
    return FakeReply::ok(QJsonObject{{u"available"_s, !taken},
                                     {u"message"_s, taken ? u"该用户名已被使用"_s : u"用户名可用"_s}});
}

void registerProfileEditorRoutes(FakeService& service) {
    service.registerRoute("POST", u"/api/v1/user/check-username"_s,
                          requireAuth([&service](const FakeRequest& request) {
                              const QString username = request.jsonObject().value(u"username"_s).toString();
                              return usernameAvailabilityReply(service.store(), username, request.userId);
                          }));
}

namespace {

Script usernameCheckScript(const QString& username) {
    Script script;
    script.method = "POST";
    script.path = u"/api/v1/user/check-username"_s;
    // The name is captured by value because the script outlives this call. Checks of other names
    // do not match.
    script.when = [username](const FakeRequest& request) {
        return request.jsonObject().value(u"username"_s).toString() == username;
    };
    return script;
}

}  // namespace

int scriptUsernameCheckHold(FakeService& service, const QString& username) {
    Script script = usernameCheckScript(username);
    script.holdAnswer = true;
    return service.addScript(script);
}

int scriptUsernameCheckDelay(FakeService& service, const QString& username, int delayMs) {
    Script script = usernameCheckScript(username);
    script.delayMs = delayMs;
    return service.addScript(script);
}

}  // namespace zuvaro::testing
