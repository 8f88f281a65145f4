/*
 * Decides whether a change to a chat's settings needs a membership right the caller lacks. Callers
 * the role check would turn away are passed through first. After that the request body is compared
 * with the stored chat, so a right is asked for what the change turns on, not for values it
 * repeats. Nothing is written here.
 */
#include "tests/support/fake_chat_settings_gate.h"

#include "tests/support/fake_chat_operation_shared.h"
#include "tests/support/fake_vip_routes.h"

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

std::optional<FakeReply> chatSettingsEntitlementRefusal(FakeService& service, const FakeRequest& request) {
    if (!request.userId) {
        return std::nullopt;
    }
    const chat_ops::ChatAccess access =
        chat_ops::accessChat(service.store(), request.pathArg(u"id"_s), *request.userId);
    // Strangers and members are refused by the role check, with its own text.
    if (access.refusal || !chat_ops::isManager(access.role)) {
        return std::nullopt;
    }
    const QJsonObject body = request.json.toObject();
    const QJsonObject status = fakeVipStatusOf(service, *request.userId);
    const bool active = status.value(u"is_active").toBool();
    const QJsonObject rights = status.value(u"entitlements").toObject();
    // Sending is_public true for a chat that is already public gives false, so resending unchanged
    // settings needs no right.
    const bool makesPublic =
        body.value(u"is_public").toBool(false) && !access.chat.value(u"is_public").toBool(false);
    const QString username = body.value(u"username").toString();
    // An empty username, or the one the chat already has, does not count as new.
    const bool newUsername = body.value(u"username").isString() && !username.isEmpty() &&
                             username != access.chat.value(u"username").toString();
    if ((makesPublic || newUsername) && !(active && rights.value(u"can_set_public_username").toBool())) {
        return FakeReply::failure(403, u"SVIP required to make a chat public or set its public ID"_s);
    }
    const bool protects = body.value(u"member_protection").toBool(false) &&
                          !access.chat.value(u"member_protection").toBool(false);
    if (protects && !(active && rights.value(u"can_enable_member_protection").toBool())) {
        return FakeReply::failure(403, u"SVIP required to protect the member list"_s);
    }
    return std::nullopt;
}

}  // namespace zuvaro::testing
