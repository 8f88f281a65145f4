// The end-to-end family of the double:
//   PUT /api/v1/user/e2ee/device-key     requireAuth; body {"public_key": text, "algo": text}; stores the
//       key for the session's user and device (E2eeState::sessionDevices); code 400 without a bound
//       device or without a public key
//   GET /api/v1/message/e2ee/device-keys requireAuth; query "chat_id"; data {"members": [user ids],
//       "devices": [{"user_id", "device_id", "algo", "public_key", "device_type"}]} over the chat's
//       "members" (objects with "user_id", or bare ids); a chat without them counts the caller as
//       its only member. Code 404 for an unknown chat, 403 for a caller outside the chat.
#include "tests/support/fake_e2ee_routes.h"

#include "tests/support/fake_route_helpers.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

QList<qint64> chatMembers(const QJsonObject& chat, qint64 caller) {
    const QJsonValue members = chat.value(u"members");
    if (!members.isArray()) {
        return {caller};
    }
    QList<qint64> ids;
    for (const QJsonValue& member : members.toArray()) {
        const std::optional<qint64> id =
            idOf(member.isObject() ? member.toObject().value(u"user_id") : member);
        if (id && !ids.contains(*id)) {
            ids.append(*id);
        }
    }
    return ids;
}

}  // namespace

void registerE2eeRoutes(FakeService& service) {
    service.registerRoute(
        "PUT", u"/api/v1/user/e2ee/device-key"_s, requireAuth([&service](const FakeRequest& request) {
            E2eeState& state = service.familyState<E2eeState>();
            const QString deviceId = state.sessionDevices.value(request.bearerToken);
            if (deviceId.isEmpty()) {
                return FakeReply::failure(400, u"no device bound to this session"_s);
            }
            const QJsonObject body = request.json.toObject();
            const QString publicKey = body.value(u"public_key").toString();
            if (publicKey.isEmpty()) {
                return FakeReply::failure(400, u"public_key required"_s);
            }
            state.setDeviceKey(*request.userId, deviceId,
                               E2eeState::DeviceKey{publicKey, body.value(u"algo").toString()});
            return FakeReply::ok();
        }));

    service.registerRoute(
        "GET", u"/api/v1/message/e2ee/device-keys"_s, requireAuth([&service](const FakeRequest& request) {
            // By numeric id or by uuid, as a new private chat is named.
            const std::optional<qint64> found =
                chatIdOf(service.store(), QJsonValue(request.query.queryItemValue(u"chat_id"_s)));
            if (!found || !service.store().hasChat(*found)) {
                return FakeReply::failure(404, u"chat not found"_s);
            }
            const qint64 chatId = *found;
            const QList<qint64> members = chatMembers(service.store().chat(chatId), *request.userId);
            if (!members.contains(*request.userId)) {
                return FakeReply::failure(403, u"not a member of this chat"_s);
            }
            const E2eeState& state = service.familyState<E2eeState>();
            QJsonArray memberIds;
            QJsonArray devices;
            for (const qint64 member : members) {
                memberIds.append(member);
                const QMap<QString, E2eeState::DeviceKey> keys = state.deviceKeys.value(member);
                for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
                    devices.append(QJsonObject{{u"user_id"_s, member},
                                               {u"device_id"_s, it.key()},
                                               {u"algo"_s, it->algo},
                                               {u"public_key"_s, it->publicKey},
                                               {u"device_type"_s, it->deviceType}});
                }
            }
            return FakeReply::ok(QJsonObject{{u"members"_s, memberIds}, {u"devices"_s, devices}});
        }));
}

}  // namespace zuvaro::testing
