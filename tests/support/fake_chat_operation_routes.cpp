// Changes to one chat, its members and one message, on the records the chat reads serve (see
// fake_chat_routes.cpp for their shape: chats with their "members", messages with "seq").
// What is one user's own view of a chat (pinned, muted, hidden, marked unread, history cleared
// up to a seq), the pinned message of each chat and the join requests live beside the store in
// ChatOperationState.
//
//   POST /api/v1/chat/create          body "type" 1/2/3, "name", "description", "member_ids"
//       (numeric ids or user uuids),
//       "is_public", "avatar": the new chat (a private chat that exists already is returned
//       as it is); the caller owns a group or channel
//   POST /api/v1/chat/{id}/join       a public group or channel: joins, or with
//       "join_approval" files a join request ({"pending": true})
//   POST /api/v1/chat/{id}/leave      a member leaves; an owner of others must hand over first
//   POST /api/v1/chat/{id}/hide       marks the chat hidden for the caller
//   POST /api/v1/chat/{id}/toggle-unread  {"unread_count"}: 1 when marked unread, else 0
//   POST /api/v1/chat/{id}/pin        {"is_pinned"}
//   POST /api/v1/chat/{id}/mute-chat  {"is_muted"}
//   PUT  /api/v1/chat/{id}            the settings of a group or channel (admins; the
//       "allow_*" flags only by the owner): the chat
//   POST /api/v1/message/forward      body "source_chat_id", "source_msg_id", "target_chat_id":
//       the copy, sent by the caller (refused where forwarding is off)
//   POST /api/v1/message/revoke       body "chat_id", "msg_id": the sender, or an admin of a
//       group, revokes: {"msg_id", "is_revoked", "revoked_by"}
//   POST /api/v1/message/reaction/add, .../remove  body "chat_id", "msg_id", "emoji":
//       {"msg_id", "reactions"}
//   POST /api/v1/chat/{id}/pin-message  body "message_id" (admins, or members where
//       "can_pin_messages"); GET: the pinned message or null
//   POST /api/v1/message/translate    body "chat_id", "msg_id" or "text", "target_lang"
//       (default "en"): {"text", "translation", "target_lang"}, the translation being the text
//       tagged "[<lang>] "
//   POST /api/v1/chat/{id}/clear      the caller's own history: {"cleared_seq"}
//   POST /api/v1/chat/{id}/clear-both a private chat's messages, for both sides
//   POST /api/v1/chat/{id}/clear-messages  a group's or channel's messages (admins)
//   (revoke, reactions and clears push their frames: fake_message_event_routes.cpp)
//   PUT  /api/v1/chat/{id}/owner      body "user_id": the owner hands over and becomes admin
//   PUT  /api/v1/chat/{id}/members/{userId}/role  body "role" 1 or 2 (the owner only)
//   GET  /api/v1/chat/{id}/members/search  query "keyword" (in nickname or username, any
//       case), "page", "page_size": {"list", "total", "page", "page_size"}
//   GET  /api/v1/chat/{id}/join-requests   (admins) {"list": pending requests, "total"}
//   POST /api/v1/chat/{id}/join-requests/{requestId}/review  body "approve" (admins)
// Every route needs a valid token. Code 400 for a malformed request, 403 for a refusal, 404
// for an unknown chat, message, user or request.
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPair>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

constexpr qint64 kOwner = 3;
constexpr qint64 kAdmin = 2;
constexpr qint64 kMember = 1;
constexpr int kPrivate = 1;

// One user's own view of one chat.
struct UserChatFlags {
    bool pinned = false;
    bool muted = false;
    bool hidden = false;
    bool markedUnread = false;
    qint64 clearedSeq = 0;  // the caller's history is gone up to here
};

struct ChatOperationState {
    QHash<QPair<qint64, qint64>, UserChatFlags> flags;  // (chat, user)
    QHash<qint64, QString> pinnedMessages;              // chat -> "msg_id"
    QHash<qint64, QList<QJsonObject>> joinRequests;     // chat -> pending requests
    qint64 lastJoinRequestId = 0;
};

std::optional<qint64> idOf(const QJsonValue& value) {
    if (value.isDouble()) {
        return value.toInteger();
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 id = value.toString().trimmed().toLongLong(&ok);
        if (ok) {
            return id;
        }
    }
    return std::nullopt;
}

QString nowText() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString textOf(const QJsonValue& value) {
    return value.isString() ? value.toString() : value.toVariant().toString();
}

int memberIndex(const QJsonObject& chat, qint64 userId) {
    const QJsonArray members = chat.value(u"members").toArray();
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (idOf(members.at(i).toObject().value(u"user_id")) == userId) {
            return int(i);
        }
    }
    return -1;
}

std::optional<qint64> roleOf(const QJsonObject& chat, qint64 userId) {
    const int index = memberIndex(chat, userId);
    if (index < 0) {
        return std::nullopt;
    }
    return chat.value(u"members").toArray().at(index).toObject().value(u"role").toInteger(kMember);
}

bool isManager(std::optional<qint64> role) {
    return role && *role >= kAdmin;
}

// A member entry made from the user's profile.
QJsonObject memberFromUser(const FakeStore& store, qint64 userId, qint64 role) {
    const QJsonObject user = store.user(userId);
    QJsonObject member{
        {u"user_id"_s, QString::number(userId)},
        {u"username"_s, user.value(u"username").toString()},
        {u"nickname"_s, user.value(u"nickname").toString()},
        {u"role"_s, role},
        {u"is_online"_s, false},
        {u"is_muted"_s, false},
    };
    for (const QString& key : {u"avatar"_s, u"nickname_color"_s, u"emoji_avatar"_s, u"vip"_s}) {
        if (user.contains(key)) {
            member.insert(key, user.value(key));
        }
    }
    return member;
}

QString displayNameOf(const FakeStore& store, qint64 userId) {
    const QJsonObject user = store.user(userId);
    const QString nickname = user.value(u"nickname").toString();
    return nickname.isEmpty() ? user.value(u"username").toString() : nickname;
}

// The chat as `viewer` reads it: the counts and own role worked out, the members left out.
QJsonObject chatView(const QJsonObject& record, qint64 viewer) {
    QJsonObject chat = record;
    chat.remove(u"members"_s);
    const QJsonArray members = record.value(u"members").toArray();
    qint64 online = 0;
    for (const QJsonValue& member : members) {
        online += member.toObject().value(u"is_online").toBool() ? 1 : 0;
    }
    chat.insert(u"member_count"_s, members.size());
    chat.insert(u"online_count"_s, online);
    chat.insert(u"my_role"_s, roleOf(record, viewer).value_or(0));
    if (record.value(u"type").toInteger() == kPrivate) {
        for (const QJsonValue& member : members) {
            const QJsonObject other = member.toObject();
            if (idOf(other.value(u"user_id")) != viewer) {
                chat.insert(u"target_user_id"_s, other.value(u"user_id"));
                if (!chat.contains(u"name")) {
                    chat.insert(u"name"_s, other.value(u"nickname"));
                }
            }
        }
    }
    return chat;
}

QJsonObject messageOut(QJsonObject message) {
    message.insert(u"chat_id"_s, QString::number(message.value(u"chat_id").toInteger()));
    return message;
}

// The message of the chat whose "msg_id" (or, failing that, store id) is `id`.
std::optional<QJsonObject> findMessage(const FakeStore& store, qint64 chatId, const QString& id) {
    if (id.isEmpty()) {
        return std::nullopt;
    }
    const QList<QJsonObject> messages = store.messages(chatId);
    for (const QJsonObject& message : messages) {
        if (message.value(u"msg_id").toString() == id) {
            return message;
        }
    }
    for (const QJsonObject& message : messages) {
        if (QString::number(message.value(u"id").toInteger()) == id) {
            return message;
        }
    }
    return std::nullopt;
}

// The chat a request names and the caller's role in it.
struct ChatAccess {
    qint64 chatId = 0;
    QJsonObject chat;
    std::optional<qint64> role;  // none: not a member
    std::optional<FakeReply> refusal;
};

ChatAccess accessChat(const FakeStore& store, const QJsonValue& chatIdValue, qint64 caller,
                      bool membersOnly = true) {
    ChatAccess access;
    const std::optional<qint64> chatId = idOf(chatIdValue);
    if (!chatId) {
        access.refusal = FakeReply::failure(400, u"chat_id required"_s);
        return access;
    }
    if (!store.hasChat(*chatId)) {
        access.refusal = FakeReply::failure(404, u"chat not found"_s);
        return access;
    }
    access.chatId = *chatId;
    access.chat = store.chat(*chatId);
    access.role = roleOf(access.chat, caller);
    if (membersOnly && !access.role) {
        access.refusal = FakeReply::failure(403, u"not a member of this chat"_s);
    }
    return access;
}

ChatOperationState& state(FakeService& service) {
    return service.familyState<ChatOperationState>();
}

FakeReply needManager() {
    return FakeReply::failure(403, u"only the owner or an admin may do this"_s);
}

FakeReply needOwner() {
    return FakeReply::failure(403, u"only the owner may do this"_s);
}

void setMembers(FakeStore& store, ChatAccess& access, const QJsonArray& members) {
    access.chat.insert(u"members"_s, members);
    store.updateChat(access.chatId, access.chat);
}

void appendMember(FakeStore& store, ChatAccess& access, qint64 userId) {
    QJsonArray members = access.chat.value(u"members").toArray();
    members.append(memberFromUser(store, userId, kMember));
    setMembers(store, access, members);
}

void setRole(FakeStore& store, ChatAccess& access, qint64 userId, qint64 role) {
    QJsonArray members = access.chat.value(u"members").toArray();
    const int index = memberIndex(access.chat, userId);
    QJsonObject member = members.at(index).toObject();
    member.insert(u"role"_s, role);
    members.replace(index, member);
    setMembers(store, access, members);
}

void removeAllMessages(FakeStore& store, qint64 chatId) {
    for (const QJsonObject& message : store.messages(chatId)) {
        store.removeMessage(message.value(u"id").toInteger());
    }
}

// A private chat between exactly these two users.
std::optional<qint64> existingPrivateChat(const FakeStore& store, qint64 a, qint64 b) {
    for (const QJsonObject& chat : store.chats()) {
        if (chat.value(u"type").toInteger() == kPrivate && chat.value(u"members").toArray().size() == 2 &&
            memberIndex(chat, a) >= 0 && memberIndex(chat, b) >= 0) {
            return chat.value(u"id").toInteger();
        }
    }
    return std::nullopt;
}

FakeReply createChat(FakeStore& store, const FakeRequest& request) {
    const QJsonObject body = request.json.toObject();
    const qint64 caller = *request.userId;
    const qint64 type = body.value(u"type").toInteger(0);
    if (type < 1 || type > 3) {
        return FakeReply::failure(400, u"invalid chat type"_s);
    }
    QList<qint64> memberIds;
    for (const QJsonValue& value : body.value(u"member_ids").toArray()) {
        // A member is named by numeric id or by the user's public uuid.
        std::optional<qint64> id = idOf(value);
        if (!id && value.isString()) {
            id = store.findUser(u"uuid"_s, value.toString());
        }
        if (!id) {
            return FakeReply::failure(400, u"invalid member id"_s);
        }
        if (!store.hasUser(*id)) {
            return FakeReply::failure(404, u"user not found"_s);
        }
        if (*id != caller && !memberIds.contains(*id)) {
            memberIds.append(*id);
        }
    }
    const QString name = body.value(u"name").toString().trimmed();
    if (type == kPrivate) {
        if (memberIds.size() != 1) {
            return FakeReply::failure(400, u"a private chat needs exactly one other member"_s);
        }
        if (const std::optional<qint64> existing = existingPrivateChat(store, caller, memberIds.first())) {
            return FakeReply::ok(chatView(store.chat(*existing), caller));
        }
    } else if (name.isEmpty()) {
        return FakeReply::failure(400, u"name required"_s);
    }

    QJsonArray members{memberFromUser(store, caller, type == kPrivate ? kMember : kOwner)};
    for (const qint64 id : memberIds) {
        members.append(memberFromUser(store, id, kMember));
    }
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
    const qint64 chatId = store.addChat(chat);
    return FakeReply::ok(chatView(store.chat(chatId), caller));
}

FakeReply joinChat(FakeStore& store, ChatOperationState& state, const FakeRequest& request) {
    const qint64 caller = *request.userId;
    ChatAccess access = accessChat(store, request.pathArg(u"id"_s), caller, false);
    if (access.refusal) {
        return *access.refusal;
    }
    if (access.role) {
        return FakeReply::failure(400, u"already a member"_s);
    }
    if (access.chat.value(u"type").toInteger() == kPrivate || !access.chat.value(u"is_public").toBool()) {
        return FakeReply::failure(403, u"this chat cannot be joined"_s);
    }
    if (access.chat.value(u"join_approval").toBool()) {
        QList<QJsonObject>& pending = state.joinRequests[access.chatId];
        const bool filed = std::any_of(pending.cbegin(), pending.cend(), [caller](const QJsonObject& r) {
            return idOf(r.value(u"user_id")) == caller;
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
        FakeReply reply = FakeReply::ok(QJsonObject{{u"pending"_s, true}});
        reply.message = u"join request sent"_s;
        return reply;
    }
    appendMember(store, access, caller);
    return FakeReply::ok(QJsonObject{{u"chat_id"_s, QString::number(access.chatId)}, {u"joined"_s, true}});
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
    if (*access.role == kOwner && members.size() > 1) {
        return FakeReply::failure(403, u"hand the chat over before leaving"_s);
    }
    members.removeAt(memberIndex(access.chat, caller));
    setMembers(store, access, members);
    state.flags.remove({access.chatId, caller});
    return FakeReply::ok();
}

// The flags of the caller in a chat the caller belongs to.
FakeReply withFlags(FakeStore& store, ChatOperationState& state, const FakeRequest& request,
                    const std::function<QJsonValue(UserChatFlags&)>& change) {
    const ChatAccess access = accessChat(store, request.pathArg(u"id"_s), *request.userId);
    if (access.refusal) {
        return *access.refusal;
    }
    return FakeReply::ok(change(state.flags[{access.chatId, *request.userId}]));
}

FakeReply updateChat(FakeStore& store, const FakeRequest& request) {
    ChatAccess access = accessChat(store, request.pathArg(u"id"_s), *request.userId);
    if (access.refusal) {
        return *access.refusal;
    }
    if (access.chat.value(u"type").toInteger() == kPrivate) {
        return FakeReply::failure(400, u"a private chat has no settings"_s);
    }
    if (!isManager(access.role)) {
        return needManager();
    }
    const QJsonObject body = request.json.toObject();
    if (!body.value(u"name").isString() || body.value(u"name").toString().trimmed().isEmpty()) {
        return FakeReply::failure(400, u"name required"_s);
    }
    const QList<QString> ownerFlags{u"allow_anonymous"_s, u"allow_forward"_s, u"allow_view_history"_s};
    for (const QString& key : ownerFlags) {
        if (body.contains(key) && *access.role != kOwner) {
            return needOwner();
        }
    }
    if (body.value(u"username").isString()) {
        const QString username = body.value(u"username").toString();
        for (const QJsonObject& other : store.chats()) {
            if (other.value(u"id").toInteger() != access.chatId && !username.isEmpty() &&
                other.value(u"username").toString() == username) {
                return FakeReply::failure(400, u"username taken"_s);
            }
        }
    }
    const QList<QString> texts{u"name"_s, u"description"_s, u"avatar"_s, u"username"_s};
    for (const QString& key : texts) {
        if (body.value(key).isString()) {
            access.chat.insert(key, body.value(key).toString());
        }
    }
    const QList<QString> flags{u"is_public"_s,          u"join_approval"_s,    u"can_send_message"_s,
                               u"can_send_media"_s,     u"can_send_links"_s,   u"can_add_members"_s,
                               u"can_pin_messages"_s,   u"allow_anonymous"_s,  u"allow_forward"_s,
                               u"allow_view_history"_s, u"member_protection"_s};
    for (const QString& key : flags) {
        if (body.value(key).isBool()) {
            access.chat.insert(key, body.value(key).toBool());
        }
    }
    store.updateChat(access.chatId, access.chat);
    return FakeReply::ok(chatView(access.chat, *request.userId));
}

FakeReply forwardMessage(FakeStore& store, const FakeRequest& request) {
    const QJsonObject body = request.json.toObject();
    const qint64 caller = *request.userId;
    const ChatAccess source = accessChat(store, body.value(u"source_chat_id"), caller);
    if (source.refusal) {
        return *source.refusal;
    }
    const std::optional<QJsonObject> original =
        findMessage(store, source.chatId, textOf(body.value(u"source_msg_id")));
    if (!original || original->value(u"is_revoked").toBool()) {
        return FakeReply::failure(404, u"message not found"_s);
    }
    if (!source.chat.value(u"allow_forward").toBool(true)) {
        return FakeReply::failure(403, u"forwarding is not allowed in this chat"_s);
    }
    const ChatAccess target = accessChat(store, body.value(u"target_chat_id"), caller);
    if (target.refusal) {
        return *target.refusal;
    }
    QJsonObject copy{
        {u"msg_id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {u"sender_id"_s, QString::number(caller)},
        {u"sender_name"_s, displayNameOf(store, caller)},
        {u"type"_s, original->value(u"type").toInteger(1)},
        {u"content"_s, original->value(u"content")},
        {u"status"_s, 1},
        {u"created_at"_s, nowText()},
        {u"forwarded_from"_s, QJsonObject{{u"chat_id"_s, QString::number(source.chatId)},
                                          {u"msg_id"_s, original->value(u"msg_id")}}},
    };
    const qint64 id = store.addMessage(target.chatId, copy);
    return FakeReply::ok(messageOut(store.message(id)));
}

FakeReply revokeMessage(FakeStore& store, const FakeRequest& request) {
    const QJsonObject body = request.json.toObject();
    const qint64 caller = *request.userId;
    const ChatAccess access = accessChat(store, body.value(u"chat_id"), caller);
    if (access.refusal) {
        return *access.refusal;
    }
    std::optional<QJsonObject> message = findMessage(store, access.chatId, textOf(body.value(u"msg_id")));
    if (!message) {
        return FakeReply::failure(404, u"message not found"_s);
    }
    const bool own = textOf(message->value(u"sender_id")) == QString::number(caller);
    const bool moderator = access.chat.value(u"type").toInteger() != kPrivate && isManager(access.role);
    if (!own && !moderator) {
        return FakeReply::failure(403, u"only the sender may revoke this message"_s);
    }
    message->insert(u"is_revoked"_s, true);
    message->insert(u"revoked_by"_s, QString::number(caller));
    store.updateMessage(message->value(u"id").toInteger(), *message);
    return FakeReply::ok(QJsonObject{{u"msg_id"_s, message->value(u"msg_id")},
                                     {u"is_revoked"_s, true},
                                     {u"revoked_by"_s, QString::number(caller)}});
}

FakeReply changeReaction(FakeStore& store, const FakeRequest& request, bool add) {
    const QJsonObject body = request.json.toObject();
    const qint64 caller = *request.userId;
    const ChatAccess access = accessChat(store, body.value(u"chat_id"), caller);
    if (access.refusal) {
        return *access.refusal;
    }
    const QString emoji = body.value(u"emoji").toString();
    if (emoji.isEmpty()) {
        return FakeReply::failure(400, u"emoji required"_s);
    }
    std::optional<QJsonObject> message = findMessage(store, access.chatId, textOf(body.value(u"msg_id")));
    if (!message || message->value(u"is_revoked").toBool()) {
        return FakeReply::failure(404, u"message not found"_s);
    }
    const QString userId = QString::number(caller);
    QJsonArray reactions;
    bool had = false;
    for (const QJsonValue& value : message->value(u"reactions").toArray()) {
        const QJsonObject reaction = value.toObject();
        if (reaction.value(u"emoji").toString() == emoji && reaction.value(u"user_id").toString() == userId) {
            had = true;
            if (!add) {
                continue;
            }
        }
        reactions.append(reaction);
    }
    if (!add && !had) {
        return FakeReply::failure(404, u"reaction not found"_s);
    }
    if (add && !had) {
        reactions.append(QJsonObject{{u"emoji"_s, emoji},
                                     {u"user_id"_s, userId},
                                     {u"user_name"_s, displayNameOf(store, caller)},
                                     {u"created_at"_s, nowText()}});
    }
    message->insert(u"reactions"_s, reactions);
    store.updateMessage(message->value(u"id").toInteger(), *message);
    return FakeReply::ok(QJsonObject{{u"msg_id"_s, message->value(u"msg_id")}, {u"reactions"_s, reactions}});
}

FakeReply pinMessage(FakeStore& store, ChatOperationState& state, const FakeRequest& request) {
    const ChatAccess access = accessChat(store, request.pathArg(u"id"_s), *request.userId);
    if (access.refusal) {
        return *access.refusal;
    }
    const bool group = access.chat.value(u"type").toInteger() != kPrivate;
    if (group && !isManager(access.role) && !access.chat.value(u"can_pin_messages").toBool()) {
        return FakeReply::failure(403, u"pinning messages is not allowed"_s);
    }
    const std::optional<QJsonObject> message =
        findMessage(store, access.chatId, textOf(request.json.toObject().value(u"message_id")));
    if (!message || message->value(u"is_revoked").toBool()) {
        return FakeReply::failure(404, u"message not found"_s);
    }
    state.pinnedMessages.insert(access.chatId, message->value(u"msg_id").toString());
    return FakeReply::ok(messageOut(*message));
}

FakeReply pinnedMessage(FakeStore& store, ChatOperationState& state, const FakeRequest& request) {
    const ChatAccess access = accessChat(store, request.pathArg(u"id"_s), *request.userId);
    if (access.refusal) {
        return *access.refusal;
    }
    const std::optional<QJsonObject> message =
        findMessage(store, access.chatId, state.pinnedMessages.value(access.chatId));
    if (!message || message->value(u"is_revoked").toBool()) {
        return FakeReply::ok(QJsonValue::Null);
    }
    return FakeReply::ok(messageOut(*message));
}

FakeReply translateMessage(FakeStore& store, const FakeRequest& request) {
    const QJsonObject body = request.json.toObject();
    const ChatAccess access = accessChat(store, body.value(u"chat_id"), *request.userId);
    if (access.refusal) {
        return *access.refusal;
    }
    QString text = body.value(u"text").toString();
    if (body.contains(u"msg_id")) {
        const std::optional<QJsonObject> message =
            findMessage(store, access.chatId, textOf(body.value(u"msg_id")));
        if (!message) {
            return FakeReply::failure(404, u"message not found"_s);
        }
        if (text.isEmpty()) {
            text = message->value(u"content").toObject().value(u"text").toString();
        }
    }
    if (text.trimmed().isEmpty()) {
        return FakeReply::failure(400, u"nothing to translate"_s);
    }
    const QString language = body.value(u"target_lang").toString(u"en"_s);
    return FakeReply::ok(QJsonObject{{u"text"_s, text},
                                     {u"translation"_s, u"[%1] %2"_s.arg(language, text)},
                                     {u"target_lang"_s, language}});
}

FakeReply clearHistory(FakeStore& store, ChatOperationState& state, const FakeRequest& request) {
    const ChatAccess access = accessChat(store, request.pathArg(u"id"_s), *request.userId);
    if (access.refusal) {
        return *access.refusal;
    }
    const QList<QJsonObject> messages = store.messages(access.chatId);
    const qint64 seq = messages.isEmpty() ? 0 : messages.constLast().value(u"seq").toInteger();
    UserChatFlags& flags = state.flags[{access.chatId, *request.userId}];
    flags.clearedSeq = std::max(flags.clearedSeq, seq);
    return FakeReply::ok(QJsonObject{{u"cleared_seq"_s, flags.clearedSeq}});
}

FakeReply clearForEveryone(FakeStore& store, const FakeRequest& request, bool privateChat) {
    const ChatAccess access = accessChat(store, request.pathArg(u"id"_s), *request.userId);
    if (access.refusal) {
        return *access.refusal;
    }
    const bool isPrivate = access.chat.value(u"type").toInteger() == kPrivate;
    if (isPrivate != privateChat) {
        return FakeReply::failure(400, privateChat ? u"only a private chat is cleared for both sides"_s
                                                   : u"only a group or channel is cleared for all"_s);
    }
    if (!privateChat && !isManager(access.role)) {
        return needManager();
    }
    removeAllMessages(store, access.chatId);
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
    if (*access.role != kOwner) {
        return needOwner();
    }
    const std::optional<qint64> target = idOf(request.json.toObject().value(u"user_id"));
    if (!target) {
        return FakeReply::failure(400, u"user_id required"_s);
    }
    if (*target == caller) {
        return FakeReply::failure(400, u"already the owner"_s);
    }
    if (memberIndex(access.chat, *target) < 0) {
        return FakeReply::failure(404, u"member not found"_s);
    }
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
    const QJsonValue roleValue = request.json.toObject().value(u"role");
    const qint64 role = roleValue.toInteger(0);
    if (!roleValue.isDouble() || (role != kMember && role != kAdmin)) {
        return FakeReply::failure(400, u"role must be 1 or 2"_s);
    }
    const std::optional<qint64> target = idOf(request.pathArg(u"userId"_s));
    if (!target || memberIndex(access.chat, *target) < 0) {
        return FakeReply::failure(404, u"member not found"_s);
    }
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
    const QString keyword = request.query.queryItemValue(u"keyword"_s, QUrl::FullyDecoded).trimmed();
    const qint64 page = std::max<qint64>(1, idOf(request.query.queryItemValue(u"page"_s)).value_or(1));
    const qint64 size =
        std::clamp<qint64>(idOf(request.query.queryItemValue(u"page_size"_s)).value_or(20), 1, 500);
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
    for (const QJsonObject& pending : state.joinRequests.value(access.chatId)) {
        list.append(pending);
    }
    return FakeReply::ok(QJsonObject{{u"list"_s, list}, {u"total"_s, list.size()}});
}

FakeReply reviewJoinRequest(FakeStore& store, ChatOperationState& state, const FakeRequest& request) {
    ChatAccess access = accessChat(store, request.pathArg(u"id"_s), *request.userId);
    if (access.refusal) {
        return *access.refusal;
    }
    if (!isManager(access.role)) {
        return needManager();
    }
    const QJsonValue approve = request.json.toObject().value(u"approve");
    if (!approve.isBool()) {
        return FakeReply::failure(400, u"approve required"_s);
    }
    QList<QJsonObject>& pending = state.joinRequests[access.chatId];
    const std::optional<qint64> requestId = idOf(request.pathArg(u"requestId"_s));
    const auto it = std::find_if(pending.begin(), pending.end(), [&](const QJsonObject& r) {
        return requestId && r.value(u"id").toInteger() == *requestId;
    });
    if (it == pending.end()) {
        return FakeReply::failure(404, u"join request not found"_s);
    }
    const std::optional<qint64> applicant = idOf(it->value(u"user_id"));
    pending.erase(it);
    if (approve.toBool() && applicant && store.hasUser(*applicant) &&
        memberIndex(access.chat, *applicant) < 0) {
        appendMember(store, access, *applicant);
    }
    return FakeReply::ok(QJsonObject{{u"approved"_s, approve.toBool()}});
}

}  // namespace

void registerChatOperationRoutes(FakeService& service) {
    using Handler = FakeReply (*)(FakeService&, const FakeRequest&);
    struct Route {
        const char* method;
        const char* path;
        Handler handler;
    };
    static constexpr Route kRoutes[] = {
        {"POST", "/chat/create",
         [](FakeService& s, const FakeRequest& r) { return createChat(s.store(), r); }},
        {"POST", "/chat/{id}/join",
         [](FakeService& s, const FakeRequest& r) { return joinChat(s.store(), state(s), r); }},
        {"POST", "/chat/{id}/leave",
         [](FakeService& s, const FakeRequest& r) { return leaveChat(s.store(), state(s), r); }},
        {"POST", "/chat/{id}/hide",
         [](FakeService& s, const FakeRequest& r) {
             return withFlags(s.store(), state(s), r, [](UserChatFlags& flags) {
                 flags.hidden = true;
                 return QJsonValue(QJsonValue::Null);
             });
         }},
        {"POST", "/chat/{id}/toggle-unread",
         [](FakeService& s, const FakeRequest& r) {
             return withFlags(s.store(), state(s), r, [](UserChatFlags& flags) {
                 flags.markedUnread = !flags.markedUnread;
                 return QJsonValue(QJsonObject{{u"unread_count"_s, flags.markedUnread ? 1 : 0}});
             });
         }},
        {"POST", "/chat/{id}/pin",
         [](FakeService& s, const FakeRequest& r) {
             return withFlags(s.store(), state(s), r, [](UserChatFlags& flags) {
                 flags.pinned = !flags.pinned;
                 return QJsonValue(QJsonObject{{u"is_pinned"_s, flags.pinned}});
             });
         }},
        {"POST", "/chat/{id}/mute-chat",
         [](FakeService& s, const FakeRequest& r) {
             return withFlags(s.store(), state(s), r, [](UserChatFlags& flags) {
                 flags.muted = !flags.muted;
                 return QJsonValue(QJsonObject{{u"is_muted"_s, flags.muted}});
             });
         }},
        {"PUT", "/chat/{id}", [](FakeService& s, const FakeRequest& r) { return updateChat(s.store(), r); }},
        {"POST", "/message/forward",
         [](FakeService& s, const FakeRequest& r) { return forwardMessage(s.store(), r); }},
        {"POST", "/message/revoke",
         [](FakeService& s, const FakeRequest& r) {
             return withEventFrame(s, r, revokeMessage(s.store(), r), MessageEvent::revoke);
         }},
        {"POST", "/message/reaction/add",
         [](FakeService& s, const FakeRequest& r) {
             return withEventFrame(s, r, changeReaction(s.store(), r, true), MessageEvent::reactionAdd);
         }},
        {"POST", "/message/reaction/remove",
         [](FakeService& s, const FakeRequest& r) {
             return withEventFrame(s, r, changeReaction(s.store(), r, false), MessageEvent::reactionRemove);
         }},
        {"POST", "/chat/{id}/pin-message",
         [](FakeService& s, const FakeRequest& r) { return pinMessage(s.store(), state(s), r); }},
        {"GET", "/chat/{id}/pin-message",
         [](FakeService& s, const FakeRequest& r) { return pinnedMessage(s.store(), state(s), r); }},
        {"POST", "/message/translate",
         [](FakeService& s, const FakeRequest& r) { return translateMessage(s.store(), r); }},
        {"POST", "/chat/{id}/clear",
         [](FakeService& s, const FakeRequest& r) {
             return withEventFrame(s, r, clearHistory(s.store(), state(s), r), MessageEvent::clearOwn);
         }},
        {"POST", "/chat/{id}/clear-both",
         [](FakeService& s, const FakeRequest& r) {
             return withEventFrame(s, r, clearForEveryone(s.store(), r, true), MessageEvent::clearAll);
         }},
        {"POST", "/chat/{id}/clear-messages",
         [](FakeService& s, const FakeRequest& r) {
             return withEventFrame(s, r, clearForEveryone(s.store(), r, false), MessageEvent::clearAll);
         }},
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
        const Handler handler = route.handler;
        service.registerRoute(route.method, u"/api/v1"_s + QString::fromLatin1(route.path),
                              requireAuth([&service, handler](const FakeRequest& request) {
                                  return handler(service, request);
                              }));
    }
}

}  // namespace zuvaro::testing
