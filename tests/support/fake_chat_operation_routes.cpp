// Changes to one chat and one message, on the records the chat reads serve (see
// fake_chat_routes.cpp for their shape: chats with their "members", messages with "seq").
// What is one user's own view of a chat (pinned, muted, hidden, marked unread, history cleared
// up to a seq), the pinned message of each chat and the join requests live beside the store in
// ChatOperationState (fake_chat_operation_shared.h). Who belongs to a chat (create, join,
// leave, roles, member search, join requests): fake_chat_membership_routes.cpp.
//
//   POST /api/v1/chat/{id}/hide       marks the chat hidden for the caller
//   POST /api/v1/chat/{id}/toggle-unread  {"unread_count"}: 1 when marked unread, else 0
//   POST /api/v1/chat/{id}/pin        {"is_pinned"}
//   POST /api/v1/chat/{id}/mute-chat  {"is_muted"}
//       (the three toggles push "chat_state_changed" {"chat_id", "unread_count", "is_pinned",
//       "is_muted"} to the caller's connections signed in with another token)
//   PUT  /api/v1/chat/{id}            the settings of a group or channel (admins; the
//       "allow_*" flags only by the owner; making it public, a new "username" and turning
//       "member_protection" on need the caller's membership, fake_chat_settings_gate.h): the chat
//   POST /api/v1/message/forward      body "source_chat_id", "source_msg_id", "target_chat_id":
//       the copy, sent by the caller (refused where forwarding is off), pushed as
//       "new_message" to the target chat's members
//   POST /api/v1/message/revoke       body "chat_id", "msg_id": the sender, or an admin of a
//       group, revokes: {"msg_id", "is_revoked", "revoked_by"} (the revoker's uuid, stored on
//       the message too)
//   POST /api/v1/message/reaction/add, .../remove  body "chat_id", "msg_id", "emoji":
//       {"msg_id", "reactions"}
//   POST /api/v1/chat/{id}/pin-message  body "message_id" (admins, or members where
//       "can_pin_messages"), then "message_pinned" {"chat_id", "message_id", "message_text"} to
//       the members; GET: the pinned message or null. Both answer the message with
//       "message_id" and "message_text" added
//   POST /api/v1/message/translate    body "chat_id", "msg_id" or "text", "target_lang"
//       (default "en"): {"text", "translation", "target_lang"}, the translation being the text
//       tagged "[<lang>] "
//   POST /api/v1/chat/{id}/clear      the caller's own history: {"cleared_seq"}
//   POST /api/v1/chat/{id}/clear-both a private chat's messages, for both sides
//   POST /api/v1/chat/{id}/clear-messages  a group's or channel's messages (admins)
//   (revoke, reactions and clears push their frames: fake_message_event_routes.cpp)
// Every route needs a valid token. Code 400 for a malformed request, 403 for a refusal, 404
// for an unknown chat, message or user.
#include "tests/support/fake_chat_operation_shared.h"
#include "tests/support/fake_chat_settings_gate.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

// Inside chat_ops, so its helpers win over same-named ones of files built into one unit.
namespace chat_ops {

namespace {

// The flags of the caller in a chat the caller belongs to.
FakeReply withFlags(FakeStore& store, ChatOperationState& state, const FakeRequest& request,
                    const std::function<QJsonValue(UserChatFlags&)>& change) {
    const ChatAccess access = accessChat(store, request.pathArg(u"id"_s), *request.userId);
    if (access.refusal) {
        return *access.refusal;
    }
    return FakeReply::ok(change(state.flags[{access.chatId, *request.userId}]));
}

// A pin, mute or unread toggle the caller made: its reply, and "chat_state_changed" with the
// chat's new state for the caller's other connections (those signed in with another token).
FakeReply withStateFrame(FakeService& service, const FakeRequest& request,
                         const std::function<QJsonValue(UserChatFlags&)>& change) {
    const FakeReply reply = withFlags(service.store(), state(service), request, change);
    if (reply.code != 0 || !request.userId) {
        return reply;
    }
    const std::optional<qint64> chatId =
        accessChat(service.store(), request.pathArg(u"id"_s), *request.userId).chatId;
    const UserChatFlags flags = state(service).flags.value({*chatId, *request.userId});
    const QJsonObject frame{
        {u"type"_s, u"chat_state_changed"_s},
        {u"chat_id"_s, QString::number(*chatId)},
        {u"unread_count"_s, flags.markedUnread ? 1 : 0},
        {u"is_pinned"_s, flags.pinned},
        {u"is_muted"_s, flags.muted},
    };
    FakeRealtime& realtime = service.realtime();
    for (const int connection : realtime.connectionIdsOf(*request.userId)) {
        const std::optional<FakeRealtime::Connection> info = realtime.connection(connection);
        if (info && info->token != request.bearerToken) {
            realtime.pushFrameTo(connection, frame);
        }
    }
    return reply;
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

// The copy also reaches the target chat's members as "new_message".
FakeReply forwardAndPush(FakeService& service, const FakeRequest& request) {
    const FakeReply reply = forwardMessage(service.store(), request);
    if (reply.code != 0) {
        return reply;
    }
    const QJsonObject stored = reply.data.toObject();
    const qint64 targetId = trimmedIdOf(stored.value(u"chat_id")).value_or(0);
    const QJsonObject frame{{u"type"_s, u"new_message"_s},
                            {u"seq"_s, stored.value(u"seq")},
                            {u"chat_id"_s, stored.value(u"chat_id")},
                            {u"message"_s, stored}};
    for (const QJsonValue& member : service.store().chat(targetId).value(u"members").toArray()) {
        if (const std::optional<qint64> userId = trimmedIdOf(member.toObject().value(u"user_id"))) {
            service.realtime().pushFrameToUser(*userId, frame);
        }
    }
    return reply;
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
    // The revoker goes by uuid, as the client compares it with the signed-in user's.
    QString revoker = store.user(caller).value(u"uuid").toString();
    if (revoker.isEmpty()) {
        revoker = QString::number(caller);
    }
    message->insert(u"is_revoked"_s, true);
    message->insert(u"revoked_by"_s, revoker);
    store.updateMessage(message->value(u"id").toInteger(), *message);
    return FakeReply::ok(QJsonObject{
        {u"msg_id"_s, message->value(u"msg_id")}, {u"is_revoked"_s, true}, {u"revoked_by"_s, revoker}});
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

// The pinned message as the service answers it: the message with its id and text under
// "message_id" and "message_text" too.
QJsonObject pinnedOut(const QJsonObject& message) {
    QJsonObject out = messageOut(message);
    const QJsonValue content = message.value(u"content");
    out.insert(u"message_id"_s, message.value(u"msg_id"));
    out.insert(u"message_text"_s,
               content.isObject() ? content.toObject().value(u"text").toString() : content.toString());
    return out;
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
    return FakeReply::ok(pinnedOut(*message));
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
    return FakeReply::ok(pinnedOut(*message));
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

void registerOperationRoutes(FakeService& service) {
    using Handler = FakeReply (*)(FakeService&, const FakeRequest&);
    struct Route {
        const char* method;
        const char* path;
        Handler handler;
    };
    static constexpr Route kRoutes[] = {
        {"POST", "/chat/{id}/hide",
         [](FakeService& s, const FakeRequest& r) {
             return withFlags(s.store(), state(s), r, [](UserChatFlags& flags) {
                 flags.hidden = true;
                 return QJsonValue(QJsonValue::Null);
             });
         }},
        {"POST", "/chat/{id}/toggle-unread",
         [](FakeService& s, const FakeRequest& r) {
             return withStateFrame(s, r, [](UserChatFlags& flags) {
                 flags.markedUnread = !flags.markedUnread;
                 return QJsonValue(QJsonObject{{u"unread_count"_s, flags.markedUnread ? 1 : 0}});
             });
         }},
        {"POST", "/chat/{id}/pin",
         [](FakeService& s, const FakeRequest& r) {
             return withStateFrame(s, r, [](UserChatFlags& flags) {
                 flags.pinned = !flags.pinned;
                 return QJsonValue(QJsonObject{{u"is_pinned"_s, flags.pinned}});
             });
         }},
        {"POST", "/chat/{id}/mute-chat",
         [](FakeService& s, const FakeRequest& r) {
             return withStateFrame(s, r, [](UserChatFlags& flags) {
                 flags.muted = !flags.muted;
                 return QJsonValue(QJsonObject{{u"is_muted"_s, flags.muted}});
             });
         }},
        {"PUT", "/chat/{id}",
         [](FakeService& s, const FakeRequest& r) {
             if (std::optional<FakeReply> refusal = chatSettingsEntitlementRefusal(s, r)) {
                 return *refusal;
             }
             return updateChat(s.store(), r);
         }},
        {"POST", "/message/forward",
         [](FakeService& s, const FakeRequest& r) { return forwardAndPush(s, r); }},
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
         [](FakeService& s, const FakeRequest& r) {
             FakeReply reply = pinMessage(s.store(), state(s), r);
             if (reply.code == 0 && reply.data.isObject()) {
                 // The members hear of the pin with the message's id and text.
                 const QJsonObject pinned = reply.data.toObject();
                 const qint64 chatId = accessChat(s.store(), r.pathArg(u"id"_s), *r.userId).chatId;
                 pushToChatMembers(s, chatId,
                                   QJsonObject{{u"type"_s, u"message_pinned"_s},
                                               {u"chat_id"_s, QString::number(chatId)},
                                               {u"message_id"_s, pinned.value(u"message_id")},
                                               {u"message_text"_s, pinned.value(u"message_text")}});
             }
             return reply;
         }},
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
    };
    for (const Route& route : kRoutes) {
        const Handler handler = route.handler;
        service.registerRoute(route.method, u"/api/v1"_s + QString::fromLatin1(route.path),
                              requireAuth([&service, handler](const FakeRequest& request) {
                                  return handler(service, request);
                              }));
    }
}

}  // namespace

}  // namespace chat_ops

void registerChatOperationRoutes(FakeService& service) {
    chat_ops::registerChatMembershipRoutes(service);
    chat_ops::registerOperationRoutes(service);
}

}  // namespace zuvaro::testing
