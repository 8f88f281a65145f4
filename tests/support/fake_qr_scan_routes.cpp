// What the QR scanner asks of the double, beside the families it shares:
//   POST /api/v1/chat/invite/{code}/join       a group's or channel's invitation: a direct join
//        adds the caller to the chat's members; one that needs approval adds nobody; the answer
//        is {"requires_approval", "chat_id", "chat_name", "chat_avatar", "chat_type"}
//        (addFakeInvitation); an unknown code is 404 "邀请链接无效"
// The desktop sign-in tickets a scan leads to (status and confirmation) are the device-session
// family's (fake_device_session_routes.cpp).
// Every path keeps its raw encoded form in the request log, as all routes do.
#include "tests/support/fake_qr_scan_routes.h"

#include "tests/support/fake_route_helpers.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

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
}

}  // namespace zuvaro::testing
