// The user-profile family of the double: other users' profiles and the block list.
//   GET    /api/v1/user/{id}                 a user by numeric id or uuid: "id", "uuid",
//          "username", "nickname", "bio", "avatar", "nickname_color", "emoji_avatar", "vip",
//          "status", "last_seen" (the fields the record carries)
//   GET    /api/v1/user/{id}/common-groups   {"groups": the groups (type 2) both users belong
//          to, each {"id", "name", "avatar", "member_count"}}
//   GET    /api/v1/user/{id}/common-info     {"common_group_count"}
//   POST   /api/v1/user/blocked {"user_id"}  blocks; a second block is refused with
//          "已经屏蔽该用户"
//   DELETE /api/v1/user/blocked/{id}          unblocks (also the privacy family's listed
//                                             entries); 404 when not blocked
// The block list is the one GET /user/blocked/check reads (CallState::blocked): ids kept as
// the text the client sent. Unknown users are 404.
#include "tests/support/fake_call_routes.h"
#include "tests/support/fake_privacy_routes.h"
#include "tests/support/fake_route_helpers.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

std::optional<qint64> profileUserOf(const FakeStore& store, const QString& id) {
    const std::optional<qint64> numeric = idOf(QJsonValue(id));
    if (numeric && store.hasUser(*numeric))
        return numeric;
    return store.findUser(u"uuid"_s, id);
}

QJsonObject profileOf(const FakeStore& store, qint64 userId) {
    const QJsonObject user = store.user(userId);
    QJsonObject profile{{u"id"_s, userId}};
    for (const QString& key :
         {u"uuid"_s, u"username"_s, u"nickname"_s, u"bio"_s, u"avatar"_s, u"nickname_color"_s,
          u"emoji_avatar"_s, u"vip"_s, u"status"_s, u"last_seen"_s}) {
        if (user.contains(key))
            profile.insert(key, user.value(key));
    }
    return profile;
}

bool memberOfChat(const QJsonObject& chat, qint64 userId) {
    for (const QJsonValue& member : chat.value(u"members"_s).toArray()) {
        if (idOf(member.toObject().value(u"user_id"_s)) == userId)
            return true;
    }
    return false;
}

QJsonArray commonGroupsOf(const FakeStore& store, qint64 viewer, qint64 other) {
    QJsonArray groups;
    for (const QJsonObject& chat : store.chats()) {
        if (chat.value(u"type"_s).toInteger() != 2 || !memberOfChat(chat, viewer) ||
            !memberOfChat(chat, other))
            continue;
        groups.append(QJsonObject{{u"id"_s, chat.value(u"id"_s)},
                                  {u"name"_s, chat.value(u"name"_s)},
                                  {u"avatar"_s, chat.value(u"avatar"_s)},
                                  {u"member_count"_s, chat.value(u"members"_s).toArray().size()}});
    }
    return groups;
}

}  // namespace

void registerUserProfileRoutes(FakeService& service) {
    service.registerRoute("GET", u"/api/v1/user/{id}"_s, requireAuth([&service](const FakeRequest& request) {
                              const std::optional<qint64> user =
                                  profileUserOf(service.store(), request.pathArg(u"id"_s));
                              if (!user)
                                  return FakeReply::failure(404, u"user not found"_s);
                              return FakeReply::ok(profileOf(service.store(), *user));
                          }));
    service.registerRoute(
        "GET", u"/api/v1/user/{id}/common-groups"_s, requireAuth([&service](const FakeRequest& request) {
            const std::optional<qint64> user = profileUserOf(service.store(), request.pathArg(u"id"_s));
            if (!user)
                return FakeReply::failure(404, u"user not found"_s);
            return FakeReply::ok(
                QJsonObject{{u"groups"_s, commonGroupsOf(service.store(), *request.userId, *user)}});
        }));
    service.registerRoute(
        "GET", u"/api/v1/user/{id}/common-info"_s, requireAuth([&service](const FakeRequest& request) {
            const std::optional<qint64> user = profileUserOf(service.store(), request.pathArg(u"id"_s));
            if (!user)
                return FakeReply::failure(404, u"user not found"_s);
            return FakeReply::ok(QJsonObject{
                {u"common_group_count"_s, commonGroupsOf(service.store(), *request.userId, *user).size()}});
        }));
    service.registerRoute(
        "POST", u"/api/v1/user/blocked"_s, requireAuth([&service](const FakeRequest& request) {
            const QJsonValue value = request.json.toObject().value(u"user_id"_s);
            const QString id = value.isString() ? value.toString() : QString::number(value.toInteger());
            if (id.isEmpty() || !profileUserOf(service.store(), id))
                return FakeReply::failure(404, u"user not found"_s);
            QSet<QString>& blocked = service.familyState<CallState>().blocked[*request.userId];
            if (blocked.contains(id))
                return FakeReply::failure(400, u"已经屏蔽该用户"_s);
            blocked.insert(id);
            return FakeReply::ok();
        }));
    service.registerRoute(
        "DELETE", u"/api/v1/user/blocked/{id}"_s, requireAuth([&service](const FakeRequest& request) {
            // One block list for the calls' check and for the privacy screen's listed entries.
            const QString id = request.pathArg(u"id"_s);
            bool removed = service.familyState<CallState>().blocked[*request.userId].remove(id);
            QJsonArray& listed = service.familyState<PrivacyState>().blocked[*request.userId];
            QJsonArray kept;
            for (const QJsonValue& entry : std::as_const(listed)) {
                if (blockedEntryId(entry.toObject()) == id)
                    removed = true;
                else
                    kept.append(entry);
            }
            listed = kept;
            if (!removed)
                return FakeReply::failure(404, u"user is not blocked"_s);
            return FakeReply::ok();
        }));
}

}  // namespace zuvaro::testing
