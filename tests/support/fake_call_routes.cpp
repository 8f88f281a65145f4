// The call family of the double, as far as the client reconciles its call with the service:
//   GET    /api/v1/call/active           the caller's call (see CallState), or {"active": false}
//   DELETE /api/v1/call/{id}              withdraws the caller's unanswered call with that id
//   POST   /api/v1/call/end {"call_id", "reason"}   ends the caller's call with that id
// Every route needs a signed-in user; a call id the user does not hold is 404.
#include "tests/support/fake_call_routes.h"

#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

QString callIdText(const QJsonValue& value) {
    return value.isDouble() ? QString::number(qint64(value.toDouble())) : value.toString();
}

FakeReply endCall(FakeService& service, qint64 userId, const QString& callId) {
    CallState& calls = service.familyState<CallState>();
    const auto it = calls.activeCalls.constFind(userId);
    if (callId.isEmpty() || it == calls.activeCalls.constEnd() ||
        callIdText(it->value(u"call_id"_s)) != callId)
        return FakeReply::failure(404, u"call not found"_s);
    calls.activeCalls.remove(userId);
    return FakeReply::ok();
}

}  // namespace

void registerCallRoutes(FakeService& service) {
    service.registerRoute(
        "GET", u"/api/v1/call/active"_s, requireAuth([&service](const FakeRequest& request) {
            const CallState& calls = service.familyState<CallState>();
            return FakeReply::ok(calls.activeCalls.value(*request.userId, QJsonObject{{u"active"_s, false}}));
        }));
    service.registerRoute("DELETE", u"/api/v1/call/{id}"_s,
                          requireAuth([&service](const FakeRequest& request) {
                              return endCall(service, *request.userId, request.pathArg(u"id"_s));
                          }));
    service.registerRoute("POST", u"/api/v1/call/end"_s, requireAuth([&service](const FakeRequest& request) {
                              return endCall(service, *request.userId,
                                             callIdText(request.json.toObject().value(u"call_id"_s)));
                          }));
}

}  // namespace zuvaro::testing
