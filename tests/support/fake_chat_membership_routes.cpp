// Who belongs to a chat, on the records the chat reads serve (see fake_chat_routes.cpp):
//
//   POST /api/v1/chat/create          body "type" 1/2/3, "name", "description", "member_ids"
//       (numeric ids or user uuids), "is_public", "avatar": the new chat with its numeric "id"
//       and text "uuid" (a private chat that exists already is returned as it is); the caller
//       owns a group or channel
//   POST /api/v1/chat/{id}/join       a public group or channel: joins, or with
//       "join_approval" files a join request; {"requires_approval", "message"} either way; the
//       caller then reads the chat with "pending_request" true
//   POST /api/v1/chat/{id}/leave      a member leaves; an owner of others must hand over first
//   PUT  /api/v1/chat/{id}/owner      body "user_id": the owner hands over and becomes admin
//   PUT  /api/v1/chat/{id}/members/{userId}/role  body "role" 1 (admin) or 0 (member), the
//       owner only
//   GET  /api/v1/chat/{id}/members/search  query "keyword" (in nickname or username, any
//       case), "page", "page_size": {"list", "total", "page", "page_size"}
//   GET  /api/v1/chat/{id}/join-requests   (admins) {"list": pending requests, "total"}
//   POST /api/v1/chat/{id}/join-requests/{requestId}/review  body "approve" (admins)
// "/chat/create" records every body it receives and answers a standing refusal while one is set
// (fake_create_chat_knobs.h).
// Every route needs a valid token. Code 400 for a malformed request, 403 for a refusal, 404
// for an unknown chat, user or request.
#include "tests/support/fake_chat_details.h"
#include "tests/support/fake_chat_operation_shared.h"
#include "tests/support/fake_create_chat_knobs.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

// Inside chat_ops, so its helpers win over same-named ones of files built into one unit.
namespace chat_ops {

namespace {

// Checks the whole body before it touches the store, so a refused request leaves no half-made
// chat. The members are settled first, because the private chat rules depend on how many remain
// after the caller and repeats are dropped.
FakeReply createChat(FakeStore& store, const FakeRequest& request) {
    const QJsonObject body = request.json.toObject();
    // Dereferenced without a check, here and in the handlers below, because each of them is
    // registered behind requireAuth.
    const qint64 caller = *request.userId;
    // A missing, textual or fractional type falls back to 0 and is refused by the range check.
    const qint64 type = body.value(u"type").toInteger(0);
    if (type < 1 || type > 3) {
        return FakeReply::failure(400, u"invalid chat type"_s);
    }
    QList<qint64> memberIds;
    for (const QJsonValue& value : body.value(u"member_ids").toArray()) {
        // A member is named by numeric id or by the user's public uuid.
        std::optional<qint64> id = trimmedIdOf(value);
        // Only text that does not read as a number is tried as a uuid, so a numeric id takes
        // precedence.
        if (!id && value.isString()) {
            id = store.findUser(u"uuid"_s, value.toString());
        }
        if (!id) {
            return FakeReply::failure(400, u"invalid member id"_s);
        }
        if (!store.hasUser(*id)) {
            return FakeReply::failure(404, u"user not found"_s);
        }
        // The caller and repeats are dropped without an error. For caller 5, the ids [5, 7, 7]
        // leave [7], which still counts as exactly one other member for a private chat.
        if (*id != caller && !memberIds.contains(*id)) {
            memberIds.append(*id);
        }
    }
    const QString name = body.value(u"name").toString().trimmed();
    if (type == kPrivate) {
        if (memberIds.size() != 1) {
            return FakeReply::failure(400, u"a private chat needs exactly one other member"_s);
        }
        // Creating the same private chat twice gives the first one back, and the other keys of the
        // second request are ignored.
        if (const std::optional<qint64> existing = existingPrivateChat(store, caller, memberIds.first())) {
            return FakeReply::ok(chatView(store.chat(*existing), caller));
        }
    } else if (name.isEmpty()) {
        return FakeReply::failure(400, u"name required"_s);
    }

    // The caller comes first in the list. In a private chat both sides are plain members, so the
    // checks for an owner or a manager find neither there.
    QJsonArray members{memberFromUser(store, caller, type == kPrivate ? kMember : kOwner)};
    for (const qint64 id : memberIds) {
        members.append(memberFromUser(store, id, kMember));
    }
    // "is_public" is stored as sent even for a private chat; joinChat() tests the type as well, so
    // the flag does not open such a chat.
    QJsonObject chat{
        {u"uuid"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {u"type"_s, type},
        {u"is_public"_s, body.value(u"is_public").toBool(false)},
        {u"can_send_message"_s, true},
        {u"can_send_media"_s, true},
        {u"can_send_links"_s, true},
        {u"can_add_members"_s, false},
        {u"can_pin_messages"_s, false},
        {u"allow_anonymous"_s, false},
        {u"allow_forward"_s, true},
        {u"allow_view_history"_s, true},
        {u"member_protection"_s, false},
        {u"join_approval"_s, false},
        {u"created_at"_s, nowText()},
        {u"members"_s, members},
    };
    if (type != kPrivate) {
        chat.insert(u"name"_s, name);
    }
    for (const QString& key : {u"description"_s, u"avatar"_s}) {
        if (body.value(key).isString()) {
            chat.insert(key, body.value(key));
        }
    }
    // The object built above has no "id". The reply is made from the record read back under the id
    // that addChat() returned, so it shows what later reads will find.
    const qint64 chatId = store.addChat(chat);
    return FakeReply::ok(chatView(store.chat(chatId), caller));
}

// Either adds the caller at once or, with "join_approval", only files a request and leaves the
// member list alone. The "requires_approval" key in the reply tells the two apart, and the route's
// wrapper relies on it.
FakeReply joinChat(FakeStore& store, ChatOperationState& state, const FakeRequest& request) {
    const qint64 caller = *request.userId;
    // The false lets a caller who is not a member through; the other handlers leave it out and can
    // then dereference the role straight away.
    ChatAccess access = accessChat(store, request.pathArg(u"id"_s), caller, false);
    if (access.refusal) {
        return *access.refusal;
    }
    if (access.role) {
        return FakeReply::failure(400, u"already a member"_s);
    }
    // A record without "is_public" reads as false and is refused like a closed chat.
    if (access.chat.value(u"type").toInteger() == kPrivate || !access.chat.value(u"is_public").toBool()) {
        return FakeReply::failure(403, u"this chat cannot be joined"_s);
    }
    if (access.chat.value(u"join_approval").toBool()) {
        // A reference into the state, created empty on the first request for this chat, so the
        // append below is kept.
        QList<QJsonObject>& pending = state.joinRequests[access.chatId];
        // The id is stored as text and therefore parsed before comparing. Someone who asks again
        // keeps the first request, with its note, and gets the same reply as the first time.
        const bool filed = std::any_of(pending.cbegin(), pending.cend(), [caller](const QJsonObject& r) {
            return trimmedIdOf(r.value(u"user_id")) == caller;
        });
        if (!filed) {
            const QJsonObject user = store.user(caller);
            QJsonObject joinRequest{
                {u"id"_s, ++state.lastJoinRequestId},
                {u"user_id"_s, QString::number(caller)},
                {u"nickname"_s, user.value(u"nickname").toString()},
                {u"username"_s, user.value(u"username").toString()},
                {u"created_at"_s, nowText()},
            };
            if (user.value(u"avatar").isString()) {
                joinRequest.insert(u"avatar"_s, user.value(u"avatar"));
            }
            const QJsonValue note = request.json.toObject().value(u"message");
            if (note.isString()) {
                joinRequest.insert(u"message"_s, note);
            }
            pending.append(joinRequest);
        }
        FakeReply reply = FakeReply::ok(QJsonObject{
            {u"pending"_s, true}, {u"requires_approval"_s, true}, {u"message"_s, u"join request sent"_s}});
        reply.message = u"join request sent"_s;
        return reply;
    }
    // The open case: the caller is a member when the reply goes out, and "requires_approval" false
    // keeps the wrapper from marking the chat as pending.
    appendMember(store, access, caller);
    return FakeReply::ok(QJsonObject{{u"chat_id"_s, QString::number(access.chatId)},
                                     {u"joined"_s, true},
                                     {u"requires_approval"_s, false},
                                     {u"message"_s, QString()}});
}

FakeReply leaveChat(FakeStore& store, ChatOperationState& state, const FakeRequest& request) {
    const qint64 caller = *request.userId;
    ChatAccess access = accessChat(store, request.pathArg(u"id"_s), caller);
    if (access.refusal) {
        return *access.refusal;
    }
    if (access.chat.value(u"type").toInteger() == kPrivate) {
        return FakeReply::failure(400, u"a private chat cannot be left"_s);
    }
    QJsonArray members = access.chat.value(u"members").toArray();
    // An owner may leave only when alone. With three members this answers 403; with one the list
    // becomes empty and the chat record itself stays in the store.
    if (*access.role == kOwner && members.size() > 1) {
        return FakeReply::failure(403, u"hand the chat over before leaving"_s);
    }
    // The index is valid because accessChat() has already found the caller's role, and it fits
    // this array because both come from the same access.chat.
    members.removeAt(memberIndex(access.chat, caller));
    setMembers(store, access, members);
    // Dropped with the membership, so someone who joins again does not find the flags from before.
    state.flags.remove({access.chatId, caller});
    return FakeReply::ok();
}

FakeReply transferOwner(FakeStore& store, const FakeRequest& request) {
    const qint64 caller = *request.userId;
    ChatAccess access = accessChat(store, request.pathArg(u"id"_s), caller);
    if (access.refusal) {
        return *access.refusal;
    }
    if (access.chat.value(u"type").toInteger() == kPrivate) {
        return FakeReply::failure(400, u"a private chat has no owner"_s);
    }
    // The role is tested before the body is read, so a member who is not the owner gets the same
    // refusal whatever they send.
    if (*access.role != kOwner) {
        return needOwner();
    }
    const std::optional<qint64> target = trimmedIdOf(request.json.toObject().value(u"user_id"));
    if (!target) {
        return FakeReply::failure(400, u"user_id required"_s);
    }
    if (*target == caller) {
        return FakeReply::failure(400, u"already the owner"_s);
    }
    if (memberIndex(access.chat, *target) < 0) {
        return FakeReply::failure(404, u"member not found"_s);
    }
    // Every check lies above, so nothing can return between the two changes and leave the chat
    // with two owners.
    setRole(store, access, *target, kOwner);
    setRole(store, access, caller, kAdmin);
    return FakeReply::ok();
}

FakeReply setMemberRole(FakeStore& store, const FakeRequest& request) {
    const qint64 caller = *request.userId;
    ChatAccess access = accessChat(store, request.pathArg(u"id"_s), caller);
    if (access.refusal) {
        return *access.refusal;
    }
    if (access.chat.value(u"type").toInteger() == kPrivate) {
        return FakeReply::failure(400, u"a private chat has no roles"_s);
    }
    if (*access.role != kOwner) {
        return needOwner();
    }
    // The request speaks 1 for admin and 0 for member, not the member roles.
    const QJsonValue roleValue = request.json.toObject().value(u"role");
    // Text, a missing key and a fraction such as 1.5 all come back as -1 and are refused below; 1
    // and 1.0 both pass as admin.
    const qint64 wireRole = roleValue.toInteger(-1);
    if (!roleValue.isDouble() || roleValue.toDouble() != double(wireRole) ||
        (wireRole != 0 && wireRole != 1)) {
        return FakeReply::failure(400, u"role must be 1 (admin) or 0 (member)"_s);
    }
    const qint64 role = wireRole == 1 ? kAdmin : kMember;
    const std::optional<qint64> target = trimmedIdOf(request.pathArg(u"userId"_s));
    // An unreadable id and a user outside the chat get the same answer.
    if (!target || memberIndex(access.chat, *target) < 0) {
        return FakeReply::failure(404, u"member not found"_s);
    }
    // Only the owner gets this far, so the target is the owner here. Changing that role would
    // leave the chat without one; transferOwner() fills the place in the same step.
    if (*target == caller) {
        return FakeReply::failure(400, u"the owner's role changes only by a hand-over"_s);
    }
    setRole(store, access, *target, role);
    return FakeReply::ok();
}

FakeReply searchMembers(FakeStore& store, const FakeRequest& request) {
    const ChatAccess access = accessChat(store, request.pathArg(u"id"_s), *request.userId);
    if (access.refusal) {
        return *access.refusal;
    }
    // Fully decoded, so percent-encoded letters and spaces compare as plain text. An empty keyword
    // matches every member.
    const QString keyword = request.query.queryItemValue(u"keyword"_s, QUrl::FullyDecoded).trimmed();
    // Kept at 1 or above so that the start index below cannot be negative. A missing page size
    // becomes 20 and one of 1000 is cut to 500; the reply returns the values used, not those asked
    // for.
    const qint64 page = std::max<qint64>(1, trimmedIdOf(request.query.queryItemValue(u"page"_s)).value_or(1));
    const qint64 size =
        std::clamp<qint64>(trimmedIdOf(request.query.queryItemValue(u"page_size"_s)).value_or(20), 1, 500);
    QJsonArray hits;
    for (const QJsonValue& value : access.chat.value(u"members").toArray()) {
        const QJsonObject member = value.toObject();
        if (keyword.isEmpty() ||
            member.value(u"nickname").toString().contains(keyword, Qt::CaseInsensitive) ||
            member.value(u"username").toString().contains(keyword, Qt::CaseInsensitive)) {
            hits.append(member);
        }
    }
    QJsonArray list;
    // With 45 hits, page 3 and size 20, the loop starts at index 40 and adds the last 5. A page
    // past the end gives an empty list, while "total" still counts all 45.
    for (qint64 i = (page - 1) * size; i < hits.size() && list.size() < size; ++i) {
        list.append(hits.at(i));
    }
    return FakeReply::ok(
        QJsonObject{{u"list"_s, list}, {u"total"_s, hits.size()}, {u"page"_s, page}, {u"page_size"_s, size}});
}

FakeReply joinRequests(FakeStore& store, ChatOperationState& state, const FakeRequest& request) {
    const ChatAccess access = accessChat(store, request.pathArg(u"id"_s), *request.userId);
    if (access.refusal) {
        return *access.refusal;
    }
    if (!isManager(access.role)) {
        return needManager();
    }
    QJsonArray list;
    // Reads with value() rather than [], so asking about a chat without requests does not create
    // an entry for it. The requests come in the order they were filed.
    for (const QJsonObject& pending : state.joinRequests.value(access.chatId)) {
        list.append(pending);
    }
    return FakeReply::ok(QJsonObject{{u"list"_s, list}, {u"total"_s, list.size()}});
}

// Settles a request once: it leaves the list on approval and on rejection alike, so reviewing it a
// second time answers 404.
FakeReply reviewJoinRequest(FakeStore& store, ChatOperationState& state, const FakeRequest& request) {
    ChatAccess access = accessChat(store, request.pathArg(u"id"_s), *request.userId);
    if (access.refusal) {
        return *access.refusal;
    }
    if (!isManager(access.role)) {
        return needManager();
    }
    const QJsonValue approve = request.json.toObject().value(u"approve");
    // Strictly a boolean: a missing key, 1 or "true" is refused while the request is still
    // pending.
    if (!approve.isBool()) {
        return FakeReply::failure(400, u"approve required"_s);
    }
    QList<QJsonObject>& pending = state.joinRequests[access.chatId];
    const std::optional<qint64> requestId = trimmedIdOf(request.pathArg(u"requestId"_s));
    // Searches this chat's list only, so the id of a request to another chat is not found. An
    // unreadable id matches nothing.
    const auto it = std::find_if(pending.begin(), pending.end(), [&](const QJsonObject& r) {
        return requestId && r.value(u"id").toInteger() == *requestId;
    });
    if (it == pending.end()) {
        return FakeReply::failure(404, u"join request not found"_s);
    }
    // Read before the erase, which invalidates the iterator.
    const std::optional<qint64> applicant = trimmedIdOf(it->value(u"user_id"));
    pending.erase(it);
    // Between request and review the user may have become a member by other means, and adding them
    // again would make a duplicate. In that case the request is just used up, and "approved" still
    // repeats the decision.
    if (approve.toBool() && applicant && store.hasUser(*applicant) &&
        memberIndex(access.chat, *applicant) < 0) {
        appendMember(store, access, *applicant);
    }
    return FakeReply::ok(QJsonObject{{u"approved"_s, approve.toBool()}});
}

}  // namespace

void registerChatMembershipRoutes(FakeService& service) {
    using Handler = FakeReply (*)(FakeService&, const FakeRequest&);
    // The handler is a plain function pointer, which lambdas without captures convert to; that is
    // what allows the table to be constexpr. A handler that needs the service gets it as an
    // argument.
    struct Route {
        const char* method;
        const char* path;
        Handler handler;
    };
    static constexpr Route kRoutes[] = {
        {"POST", "/chat/create",
         [](FakeService& s, const FakeRequest& r) {
             ChatCreateState& creates = fakeChatCreate(s);
             // Recorded before the refusal is looked at, so a test can read the body of a refused
             // request too. A refusal returns before createChat(), and the store stays as it was.
             creates.bodies.append(r.json.toObject());
             if (creates.refusal)
                 return FakeReply::failure(creates.refusal->code, creates.refusal->message);
             return createChat(s.store(), r);
         }},
        {"POST", "/chat/{id}/join",
         [](FakeService& s, const FakeRequest& r) {
             FakeReply reply = joinChat(s.store(), state(s), r);
             // The one who asked reads the chat with their request waiting, as the service
             // serves it.
             const QJsonObject data = reply.data.toObject();
             // Failure replies have no such key and a direct join has it false, so only a request
             // that waits for approval gets past this, including a repeated one.
             if (data.value(u"requires_approval").toBool()) {
                 bool numeric = false;
                 // The id is taken from the path again because the reply for a waiting request
                 // does not contain it.
                 const qint64 chatId = r.pathArg(u"id"_s).toLongLong(&numeric);
                 if (numeric)
                     setChatDetailsFor(s, chatId, *r.userId, QJsonObject{{u"pending_request"_s, true}});
             }
             return reply;
         }},
        {"POST", "/chat/{id}/leave",
         [](FakeService& s, const FakeRequest& r) { return leaveChat(s.store(), state(s), r); }},
        {"PUT", "/chat/{id}/owner",
         [](FakeService& s, const FakeRequest& r) { return transferOwner(s.store(), r); }},
        {"PUT", "/chat/{id}/members/{userId}/role",
         [](FakeService& s, const FakeRequest& r) { return setMemberRole(s.store(), r); }},
        {"GET", "/chat/{id}/members/search",
         [](FakeService& s, const FakeRequest& r) { return searchMembers(s.store(), r); }},
        {"GET", "/chat/{id}/join-requests",
         [](FakeService& s, const FakeRequest& r) { return joinRequests(s.store(), state(s), r); }},
        {"POST", "/chat/{id}/join-requests/{requestId}/review",
         [](FakeService& s, const FakeRequest& r) { return reviewJoinRequest(s.store(), state(s), r); }},
    };
    for (const Route& route : kRoutes) {
        // Copied into the closure below, which then depends on the service alone and not on the
        // loop variable.
        const Handler handler = route.handler;
        service.registerRoute(route.method, u"/api/v1"_s + QString::fromLatin1(route.path),
                              requireAuth([&service, handler](const FakeRequest& request) {
                                  return handler(service, request);
                              }));
    }
}

}  // namespace chat_ops

// The state belongs to the service it is asked from, so the bodies and refusals of one test's
// service do not show in another's.
ChatCreateState& fakeChatCreate(FakeService& service) {
    return service.familyState<ChatCreateState>();
}

void refuseChatCreate(FakeService& service, const QString& message, int code) {
    // Replaces an earlier refusal and stands for every later create request until it is cleared.
    fakeChatCreate(service).refusal = ChatCreateState::Refusal{code, message};
}

void clearChatCreateRefusal(FakeService& service) {
    // Only the refusal goes; the bodies recorded so far stay readable.
    fakeChatCreate(service).refusal.reset();
}

}  // namespace zuvaro::testing
