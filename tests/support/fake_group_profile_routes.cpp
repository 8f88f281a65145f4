// What a group's owner and admins do to its members, and deleting a chat, on the records the
// chat reads serve (see fake_chat_routes.cpp):
//
//   POST   /api/v1/chat/{id}/mute     body "user_id", "duration" (whole minutes, 0 for good):
//       the member's "is_muted" true and "mute_end_time" now (the double's clock,
//       setMessageClock) + duration (null for good)
//   POST   /api/v1/chat/{id}/unmute   body "user_id": "is_muted" false, no end time
//   DELETE /api/v1/chat/{id}/members/{userId}  the member leaves the chat
//       (the three: the owner, or an admin, on a member of a lower role than their own)
//   POST   /api/v1/chat/{id}/members  body "user_ids" (numeric ids or user uuids): each that is
//       not a member yet joins as a member (admins and the owner; members where
//       "can_add_members" is on): {"added"}
//   DELETE /api/v1/chat/{id}          the owner deletes the chat: it leaves the store with its
//       messages, and every member's open connections, the owner's included, get
//       {"type": "chat_deleted", "chat_id"}
// Every route needs a valid token. Code 400 for a malformed request, 403 for a refusal, 404
// for an unknown chat or member.
#include "tests/support/fake_chat_operation_shared.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace chat_ops {

namespace group_admin {

// The member that `target` names and the caller may act on, or the refusal.
struct ManagedTarget {
    ChatAccess access;
    qint64 userId = 0;
    std::optional<FakeReply> refusal;
};

ManagedTarget managedTarget(FakeStore& store, const FakeRequest& request, const QJsonValue& target) {
    ManagedTarget result;
    result.access = accessChat(store, request.pathArg(u"id"_s), *request.userId);
    if (result.access.refusal) {
        result.refusal = result.access.refusal;
        return result;
    }
    if (result.access.chat.value(u"type").toInteger() == kPrivate) {
        result.refusal = FakeReply::failure(400, u"a private chat has no members to manage"_s);
        return result;
    }
    const std::optional<qint64> userId = trimmedIdOf(target);
    if (!userId) {
        result.refusal = FakeReply::failure(400, u"user_id required"_s);
        return result;
    }
    const std::optional<qint64> targetRole = roleOf(result.access.chat, *userId);
    if (!targetRole) {
        result.refusal = FakeReply::failure(404, u"member not found"_s);
        return result;
    }
    if (!isManager(result.access.role) || *targetRole >= *result.access.role) {
        result.refusal = FakeReply::failure(403, u"no permission to manage this member"_s);
        return result;
    }
    result.userId = *userId;
    return result;
}

void setMute(FakeStore& store, ChatAccess& access, qint64 userId, bool muted, const QJsonValue& end) {
    QJsonArray members = access.chat.value(u"members").toArray();
    const int index = memberIndex(access.chat, userId);
    QJsonObject member = members.at(index).toObject();
    member.insert(u"is_muted"_s, muted);
    member.insert(u"mute_end_time"_s, end);
    members.replace(index, member);
    setMembers(store, access, members);
}

FakeReply muteMember(FakeStore& store, const FakeRequest& request, const QDateTime& now) {
    const QJsonObject body = request.json.toObject();
    ManagedTarget target = managedTarget(store, request, body.value(u"user_id"));
    if (target.refusal) {
        return *target.refusal;
    }
    const QJsonValue duration = body.value(u"duration");
    if (!duration.isDouble() || duration.toDouble() < 0 ||
        duration.toDouble() != std::floor(duration.toDouble())) {
        return FakeReply::failure(400, u"duration must be whole minutes"_s);
    }
    const qint64 minutes = duration.toInteger();
    const QJsonValue end =
        minutes == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(isoUtc(now.addSecs(minutes * 60)));
    setMute(store, target.access, target.userId, true, end);
    return FakeReply::ok();
}

FakeReply unmuteMember(FakeStore& store, const FakeRequest& request) {
    ManagedTarget target = managedTarget(store, request, request.json.toObject().value(u"user_id"));
    if (target.refusal) {
        return *target.refusal;
    }
    setMute(store, target.access, target.userId, false, QJsonValue::Null);
    return FakeReply::ok();
}

FakeReply removeMember(FakeStore& store, ChatOperationState& state, const FakeRequest& request) {
    ManagedTarget target = managedTarget(store, request, request.pathArg(u"userId"_s));
    if (target.refusal) {
        return *target.refusal;
    }
    QJsonArray members = target.access.chat.value(u"members").toArray();
    members.removeAt(memberIndex(target.access.chat, target.userId));
    setMembers(store, target.access, members);
    state.flags.remove({target.access.chatId, target.userId});
    return FakeReply::ok();
}

FakeReply addMembers(FakeStore& store, const FakeRequest& request) {
    ChatAccess access = accessChat(store, request.pathArg(u"id"_s), *request.userId);
    if (access.refusal) {
        return *access.refusal;
    }
    if (access.chat.value(u"type").toInteger() == kPrivate) {
        return FakeReply::failure(400, u"a private chat takes no members"_s);
    }
    if (!isManager(access.role) && !access.chat.value(u"can_add_members").toBool()) {
        return FakeReply::failure(403, u"no permission to add members"_s);
    }
    const QJsonValue ids = request.json.toObject().value(u"user_ids");
    if (!ids.isArray() || ids.toArray().isEmpty()) {
        return FakeReply::failure(400, u"user_ids required"_s);
    }
    QList<qint64> users;
    for (const QJsonValue& value : ids.toArray()) {
        std::optional<qint64> id = trimmedIdOf(value);
        if (!id && value.isString()) {
            id = store.findUser(u"uuid"_s, value.toString());
        }
        if (!id || !store.hasUser(*id)) {
            return FakeReply::failure(404, u"user not found"_s);
        }
        if (!users.contains(*id)) {
            users.append(*id);
        }
    }
    qint64 added = 0;
    for (const qint64 id : users) {
        if (memberIndex(access.chat, id) < 0) {
            appendMember(store, access, id);
            ++added;
        }
    }
    return FakeReply::ok(QJsonObject{{u"added"_s, added}});
}

FakeReply deleteChat(FakeService& service, const FakeRequest& request) {
    FakeStore& store = service.store();
    const ChatAccess access = accessChat(store, request.pathArg(u"id"_s), *request.userId);
    if (access.refusal) {
        return *access.refusal;
    }
    if (access.chat.value(u"type").toInteger() == kPrivate || access.role != kOwner) {
        return needOwner();
    }
    QList<qint64> members;
    for (const QJsonValue& member : access.chat.value(u"members").toArray()) {
        if (const std::optional<qint64> id = trimmedIdOf(member.toObject().value(u"user_id"));
            id && !members.contains(*id)) {
            members.append(*id);
        }
    }
    store.removeChat(access.chatId);
    chat_ops::state(service).joinRequests.remove(access.chatId);
    const QJsonObject frame{{u"type"_s, u"chat_deleted"_s}, {u"chat_id"_s, QString::number(access.chatId)}};
    for (const qint64 member : std::as_const(members)) {
        service.realtime().pushFrameToUser(member, frame);
    }
    return FakeReply::ok();
}

}  // namespace group_admin

}  // namespace chat_ops

void registerGroupProfileRoutes(FakeService& service) {
    using namespace chat_ops::group_admin;
    using Handler = FakeReply (*)(FakeService&, const FakeRequest&);
    struct Route {
        const char* method;
        const char* path;
        Handler handler;
    };
    static constexpr Route kRoutes[] = {
        {"POST", "/chat/{id}/mute",
         [](FakeService& s, const FakeRequest& r) { return muteMember(s.store(), r, messageClockNow(s)); }},
        {"POST", "/chat/{id}/unmute",
         [](FakeService& s, const FakeRequest& r) { return unmuteMember(s.store(), r); }},
        {"DELETE", "/chat/{id}/members/{userId}",
         [](FakeService& s, const FakeRequest& r) { return removeMember(s.store(), chat_ops::state(s), r); }},
        {"POST", "/chat/{id}/members",
         [](FakeService& s, const FakeRequest& r) { return addMembers(s.store(), r); }},
        {"DELETE", "/chat/{id}", [](FakeService& s, const FakeRequest& r) { return deleteChat(s, r); }},
    };
    for (const Route& route : kRoutes) {
        const Handler handler = route.handler;
        service.registerRoute(route.method, u"/api/v1"_s + QString::fromLatin1(route.path),
                              requireAuth([&service, handler](const FakeRequest& request) {
                                  return handler(service, request);
                              }));
    }
}

}  // namespace zuvaro::testing
