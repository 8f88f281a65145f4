// What the QR scanner asks of the double, beside the families it shares:
//   POST /api/v1/chat/invite/{code}/join       a group's or channel's invitation: a direct join
//        adds the caller to the chat's members; one that needs approval adds nobody; the answer
//        is {"requires_approval", "chat_id", "chat_name", "chat_avatar", "chat_type"}
//        (addFakeInvitation); an unknown code is 404 "邀请链接无效"
//   POST /api/v1/auth/qr-login/confirm/{ticket} the signed-in caller confirms a pending ticket
//        (confirmQrLogin); anything else is refused with "二维码已失效"
//   GET  /api/v1/auth/qr-login/status/{ticket} as the sign-in screen's route, and also for a
//        signed-in caller without the secret: {"status"} only, never the token
// Every path keeps its raw encoded form in the request log, as all routes do.
#include "tests/support/fake_qr_scan_routes.h"

#include "tests/support/fake_route_helpers.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_sign_in_screen_routes.h"

#include <QHash>
#include <QJsonArray>

namespace zuvaro::testing {

using namespace Qt::StringLiterals;

namespace {

struct QrScanFamily {
    QHash<QString, FakeInvitation> invitations;
};

FakeReply joinByInvitation(FakeService& service, const FakeRequest& request) {
    const QrScanFamily& family = service.familyState<QrScanFamily>();
    const auto it = family.invitations.constFind(request.pathArg(u"code"_s));
    if (it == family.invitations.cend() || !service.store().hasChat(it->chatId))
        return FakeReply::failure(404, u"邀请链接无效"_s);
    QJsonObject chat = service.store().chat(it->chatId);
    if (!it->requiresApproval) {
        QJsonArray members = chat.value(u"members"_s).toArray();
        const QString caller = QString::number(*request.userId);
        bool member = false;
        for (const QJsonValue& entry : members)
            member = member || entry.toObject().value(u"user_id"_s).toVariant().toString() == caller;
        if (!member) {
            members.append(QJsonObject{{u"user_id"_s, caller}, {u"role"_s, 1}});
            chat.insert(u"members"_s, members);
            service.store().updateChat(it->chatId, chat);
        }
    }
    const QJsonValue uuid = chat.value(u"uuid"_s);
    QJsonObject answer{
        {u"requires_approval"_s, it->requiresApproval},
        {u"chat_id"_s,
         uuid.isString() && !uuid.toString().isEmpty() ? uuid : QJsonValue(QString::number(it->chatId))},
        {u"chat_name"_s, chat.value(u"name"_s).toString()},
        {u"chat_avatar"_s, chat.value(u"avatar"_s).toString()},
        {u"chat_type"_s, chat.value(u"type"_s).toInteger(2)},
    };
    for (auto key = it->answer.begin(); key != it->answer.end(); ++key)
        answer.insert(key.key(), key.value());
    for (const QString& key : it->droppedKeys)
        answer.remove(key);
    return FakeReply::ok(answer);
}

}  // namespace

void addFakeInvitation(FakeService& service, const QString& code, const FakeInvitation& invitation) {
    service.familyState<QrScanFamily>().invitations.insert(code, invitation);
}

void registerQrScanRoutes(FakeService& service) {
    service.registerRoute(
        "POST", u"/api/v1/chat/invite/{code}/join"_s,
        requireAuth([&service](const FakeRequest& request) { return joinByInvitation(service, request); }));
    service.registerRoute("POST", u"/api/v1/auth/qr-login/confirm/{ticket}"_s,
                          requireAuth([&service](const FakeRequest& request) {
                              if (!confirmQrLogin(service, request.pathArg(u"ticket"_s), *request.userId))
                                  return FakeReply::failure(400, u"二维码已失效"_s);
                              return FakeReply::ok();
                          }));
    service.registerRoute(
        "GET", u"/api/v1/auth/qr-login/status/{ticket}"_s, [&service](const FakeRequest& request) {
            const SignInScreenState& state = service.familyState<SignInScreenState>();
            const auto it = state.qrTickets.constFind(request.pathArg(u"ticket"_s));
            if (it == state.qrTickets.constEnd())
                return FakeReply::failure(404, u"二维码不存在"_s);
            const QString secret = request.query.queryItemValue(u"secret"_s, QUrl::FullyDecoded);
            if (secret.isEmpty() && request.userId) {
                // A signed-in phone looking at the ticket it scanned: the status, never the token.
                return FakeReply::ok(QJsonObject{{u"status"_s, it->status},
                                                 {u"device_name"_s, it->deviceName},
                                                 {u"device_type"_s, it->deviceType}});
            }
            if (secret != it->secret)
                return FakeReply::failure(403, u"二维码无效"_s);
            QJsonObject data{{u"status"_s, it->status}};
            if (it->status == u"confirmed"_s)
                data.insert(u"token"_s, it->token);
            return FakeReply::ok(data);
        });
}

}  // namespace zuvaro::testing
