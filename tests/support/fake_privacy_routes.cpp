// The privacy family of the double:
//   GET    /api/v1/user/privacy         data = the user's stored object
//   PUT    /api/v1/user/privacy         merges the body's keys; data null
//   GET    /api/v1/user/blocked         data {"list": [...]}
//   (DELETE /api/v1/user/blocked/{id} is the user-profile family's: it also drops these entries)
//   POST   /api/v1/user/two-step        {"password_hash", "hint"}: stored, "two_step_enabled" on
//   POST   /api/v1/user/sessions/terminate-others   ends the user's other tokens
//   DELETE /api/v1/user/account?code=   the deletion code the double sent this account: the user
//                                        record, its tokens and its privacy records go
// Refusals and held answers come from the service's scripts.
#include "tests/support/fake_privacy_routes.h"
#include "tests/support/fake_account_routes.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

// "user_id" wins as soon as the key is present, even with an unusable value: {"user_id": null,
// "blocked_user_id": 7} gives an empty string, not "7". Text comes back exactly as stored.
QString blockedEntryId(const QJsonObject& entry) {
    const QJsonValue value =
        entry.contains(u"user_id"_s) ? entry.value(u"user_id"_s) : entry.value(u"blocked_user_id"_s);
    if (value.isString())
        return value.toString();
    // Going through qint64 keeps plain digits. Formatting the double directly would turn 1234567
    // into "1.23457e+06", which matches no id.
    if (value.isDouble())
        return QString::number(qint64(value.toDouble()));
    // Null, a missing key or a value of another kind names nobody.
    return {};
}

// The handlers keep a reference to the service, so it must outlive its routes. They dereference
// request.userId without checking it, so each must stay wrapped in requireAuth.
void registerPrivacyRoutes(FakeService& service) {
    service.registerRoute(
        "GET", u"/api/v1/user/privacy"_s, requireAuth([&service](const FakeRequest& request) {
            // value() gives an empty object for a user with nothing stored, and adds no entry by
            // asking.
            return FakeReply::ok(service.familyState<PrivacyState>().privacy.value(*request.userId));
        }));
    service.registerRoute(
        "PUT", u"/api/v1/user/privacy"_s, requireAuth([&service](const FakeRequest& request) {
            // Checked before the lookup below, which creates an entry, so a refused body leaves no
            // state behind.
            if (!request.json.isObject())
                return FakeReply::failure(400, u"参数错误"_s);
            // A reference, so the inserts land in the shared state. Only top-level keys merge:
            // {"a": 1, "b": 2} with {"b": 3} becomes {"a": 1, "b": 3}, while a nested object is
            // replaced whole.
            QJsonObject& stored = service.familyState<PrivacyState>().privacy[*request.userId];
            const QJsonObject body = request.json.toObject();
            for (auto it = body.begin(); it != body.end(); ++it)
                stored.insert(it.key(), it.value());
            return FakeReply::ok();
        }));
    service.registerRoute(
        "GET", u"/api/v1/user/blocked"_s, requireAuth([&service](const FakeRequest& request) {
            return FakeReply::ok(
                QJsonObject{{u"list"_s, service.familyState<PrivacyState>().blocked.value(*request.userId)}});
        }));
    service.registerRoute("POST", u"/api/v1/user/two-step"_s,
                          requireAuth([&service](const FakeRequest& request) {
                              const QJsonObject body = request.json.toObject();
                              const QJsonValue hash = body.value(u"password_hash"_s);
                              const QJsonValue hint = body.value(u"hint"_s);
                              // Only the length of the hash is checked, not its characters. The
                              // hint must be sent but may be empty. A body that is not an object
                              // reads as an empty one and is refused here too.
                              if (!hash.isString() || hash.toString().size() != 64 || !hint.isString())
                                  return FakeReply::failure(400, u"参数错误"_s);
                              PrivacyState& state = service.familyState<PrivacyState>();
                              state.twoStep[*request.userId] = {hash.toString(), hint.toString()};
                              // The flag lives in the object GET /user/privacy returns, so the
                              // next read shows it; a later PUT can overwrite it.
                              state.privacy[*request.userId].insert(u"two_step_enabled"_s, true);
                              return FakeReply::ok();
                          }));
    service.registerRoute("POST", u"/api/v1/user/sessions/terminate-others"_s,
                          requireAuth([&service](const FakeRequest& request) {
                              // The token that made this request is spared, so the caller stays
                              // signed in.
                              service.store().expireTokensOfUserExcept(*request.userId, request.bearerToken);
                              return FakeReply::ok();
                          }));
    service.registerRoute(
        "DELETE", u"/api/v1/user/account"_s, requireAuth([&service](const FakeRequest& request) {
            QString query = request.query.toString(QUrl::FullyEncoded);
            // QUrlQuery leaves a plus sign alone, so it is turned into an encoded space first.
            // This has to precede decoding: "a+b" becomes "a b", while "a%2Bb" still yields "a+b".
            query.replace(u'+', u"%20"_s);
            const QString code = QUrlQuery(query).queryItemValue(u"code"_s, QUrl::FullyDecoded);
            // Recorded before the check, so wrong codes are listed as well.
            service.familyState<PrivacyState>().deletionCodes.append(code);
            AccountState& accounts = service.familyState<AccountState>();
            const QString target = accountCodeTarget(service.store(), *request.userId);
            bool valid = false;
            // No break at the first match: if the same code was sent twice, both records are spent
            // and neither works again.
            for (AccountState::SentCode& sent : accounts.sentCodes) {
                if (sent.purpose == AccountState::Purpose::AccountDeletion && sent.target == target &&
                    !sent.used && sent.code == code) {
                    sent.used = true;
                    valid = true;
                }
            }
            // A refusal leaves before anything is removed.
            if (!valid)
                return FakeReply::failure(400, u"验证码错误"_s);
            // The account goes with its tokens and its privacy records.
            PrivacyState& privacy = service.familyState<PrivacyState>();
            // These maps are keyed by user id beside the store, so each is cleared by hand. A new
            // per-user map needs its own line here.
            privacy.privacy.remove(*request.userId);
            privacy.blocked.remove(*request.userId);
            privacy.twoStep.remove(*request.userId);
            accounts.deletionRequested.remove(*request.userId);
            service.store().removeUser(*request.userId);
            return FakeReply::ok();
        }));
}

}  // namespace zuvaro::testing
