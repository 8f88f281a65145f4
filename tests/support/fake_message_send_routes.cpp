// Sending and editing messages on the double, on the records the chat reads serve (see
// fake_chat_routes.cpp for their shape), under the crypto mode of the settings document the
// double serves ("message_crypto_mode"; setMessageCryptoMode changes it):
//
//   POST /api/v1/message/send  body "chat_id", "type", and "msg_id", "anonymous",
//       "burn_after_read", "burn_after_seconds" when given; then "content", "reply_to",
//       "mentions" (the plain form) or "e2ee" (the encrypted form). Stores the message in the
//       chat (FakeStore::addMessage: "msg_id" as given or a new UUID, "sender_id" as text,
//       "sender_name", "type", the form as received, "status" 1, "created_at") and answers with
//       it; the "e2ee" payload is kept and relayed untouched, so the double never holds the text
//       of an encrypted message. A "msg_id" the sender already used in the chat answers with
//       that message again. Every member's open connections get the frame
//       {"type": "new_message", "seq", "chat_id", "message"}.
//   POST /api/v1/message/edit  body "chat_id", "msg_id" (the sender's id, else the server's),
//       then "content" (the new text), "e2ee" (the new text encrypted) or "media" (an image's
//       new media). The sender edits a text message (text or encrypted) or an image (media);
//       the message gets "is_edited" true and "edited_at"; answers with it and sends every
//       member {"type": "message_edited", "chat_id", "message"}, or with setFlatEditFrames
//       {"type": "message_edited", "chat_id", "msg_id", "new_content"}.
//
// "created_at" and "edited_at" come from the clock setMessageClock gives, else the real time.
//
// Crypto mode, as the service enforces it: "plain" refuses an "e2ee" form with
// "当前系统已关闭消息加密"; "strict" refuses a plain send of an encryptable type (1, 2, 3, 4, 5,
// 6, 10) with "严格加密模式下，消息必须使用端到端加密发送", a plain send of any other type with
// "严格加密模式下，当前消息类型暂不支持发送" and a plain text edit with
// "严格加密模式下，编辑消息必须使用端到端加密"; "compatible" takes both forms. Media edits are
// not checked. These refusals are code 400. Every route needs a valid token; code 400 for a
// malformed body, 403 for a caller outside the chat or not the sender, 404 for an unknown
// chat or message.
#include "tests/support/fake_route_helpers.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

#include <functional>

#include <optional>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

const QString kEncryptionOff = u"当前系统已关闭消息加密"_s;
const QString kStrictSend = u"严格加密模式下，消息必须使用端到端加密发送"_s;
const QString kStrictType = u"严格加密模式下，当前消息类型暂不支持发送"_s;
const QString kStrictEdit = u"严格加密模式下，编辑消息必须使用端到端加密"_s;

// Message times come from the test's clock when it set one (setMessageClock).
struct MessageClock {
    std::function<QDateTime()> now;
};

QDateTime messageNow(FakeService& service) {
    const MessageClock& clock = service.familyState<MessageClock>();
    return clock.now ? clock.now() : QDateTime::currentDateTimeUtc();
}

QString messageNowText(FakeService& service) {
    return messageNow(service).toUTC().toString(Qt::ISODateWithMs);
}

QString cryptoMode(const FakeService& service) {
    return settingsDocument(service).value(u"message_crypto_mode").toString().trimmed().toLower();
}

bool encryptable(qint64 type) {
    switch (type) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 10:
            return true;
        default:
            return false;
    }
}

QList<qint64> memberIds(const QJsonObject& chat) {
    QList<qint64> ids;
    for (const QJsonValue& member : chat.value(u"members").toArray()) {
        const std::optional<qint64> id =
            idOf(member.isObject() ? member.toObject().value(u"user_id") : member);
        if (id && !ids.contains(*id)) {
            ids.append(*id);
        }
    }
    return ids;
}

// A stored message as the client gets it: "chat_id" as text.
QJsonObject messageOut(QJsonObject message) {
    message.insert(u"chat_id"_s, QString::number(message.value(u"chat_id").toInteger()));
    return message;
}

// The chat a request names, for its members only (member objects or bare ids).
struct MemberChat {
    qint64 chatId = 0;
    QJsonObject chat;
    std::optional<FakeReply> refusal;
};

MemberChat memberChat(const FakeStore& store, const QJsonValue& chatIdValue, qint64 caller) {
    MemberChat access;
    // A chat is named by its numeric id or by its uuid, as a new private chat is.
    const std::optional<qint64> chatId = chatIdOf(store, chatIdValue);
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
    if (!memberIds(access.chat).contains(caller)) {
        access.refusal = FakeReply::failure(403, u"not a member of this chat"_s);
    }
    return access;
}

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

void pushToMembers(FakeService& service, const QJsonObject& chat, const QJsonObject& frame) {
    for (const qint64 member : memberIds(chat)) {
        service.realtime().pushFrameToUser(member, frame);
    }
}

FakeReply sendMessage(FakeService& service, const FakeRequest& request) {
    FakeStore& store = service.store();
    const QJsonObject body = request.json.toObject();
    const qint64 caller = *request.userId;
    const MemberChat access = memberChat(store, body.value(u"chat_id"), caller);
    if (access.refusal) {
        return *access.refusal;
    }
    const std::optional<qint64> type =
        body.value(u"type").isDouble() ? idOf(body.value(u"type")) : std::nullopt;
    if (!type) {
        return FakeReply::failure(400, u"type required"_s);
    }
    const QJsonValue e2ee = body.value(u"e2ee");
    if (!e2ee.isUndefined() && !e2ee.isObject()) {
        return FakeReply::failure(400, u"e2ee must be an object"_s);
    }
    const QString mode = cryptoMode(service);
    if (e2ee.isObject() && mode != u"compatible" && mode != u"strict") {
        return FakeReply::failure(400, kEncryptionOff);
    }
    if (!e2ee.isObject() && mode == u"strict") {
        return FakeReply::failure(400, encryptable(*type) ? kStrictSend : kStrictType);
    }

    const QString senderId = QString::number(caller);
    const QString msgId = body.value(u"msg_id").toString();
    if (const std::optional<QJsonObject> earlier = findMessage(store, access.chatId, msgId);
        earlier && earlier->value(u"msg_id").toString() == msgId &&
        earlier->value(u"sender_id").toVariant().toString() == senderId) {
        return FakeReply::ok(messageOut(*earlier));
    }

    QJsonObject message{
        {u"msg_id"_s, msgId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : msgId},
        {u"sender_id"_s, senderId},
        {u"sender_name"_s, displayNameOf(store, caller)},
        {u"type"_s, *type},
        {u"status"_s, 1},
        {u"created_at"_s, messageNowText(service)},
    };
    const QJsonValue avatar = store.user(caller).value(u"avatar");
    if (avatar.isString() && !avatar.toString().isEmpty()) {
        message.insert(u"sender_avatar"_s, avatar);
    }
    if (e2ee.isObject()) {
        message.insert(u"e2ee"_s, e2ee);
    } else {
        message.insert(u"content"_s, body.value(u"content").toObject());
        for (const QString& key : {u"reply_to"_s, u"mentions"_s}) {
            if (body.contains(key)) {
                message.insert(key, body.value(key));
            }
        }
    }
    if (body.value(u"anonymous").toBool()) {
        message.insert(u"anonymous"_s, true);
    }
    if (body.value(u"burn_after_read").toBool()) {
        message.insert(u"burn_after_read"_s, true);
        message.insert(u"burn_after_seconds"_s, body.value(u"burn_after_seconds").toInteger(0));
    }
    const qint64 id = store.addMessage(access.chatId, message);
    const QJsonObject stored = messageOut(store.message(id));
    pushToMembers(service, access.chat,
                  QJsonObject{{u"type"_s, u"new_message"_s},
                              {u"seq"_s, stored.value(u"seq")},
                              {u"chat_id"_s, stored.value(u"chat_id")},
                              {u"message"_s, stored}});
    return FakeReply::ok(stored);
}

FakeReply editMessage(FakeService& service, const FakeRequest& request) {
    FakeStore& store = service.store();
    const QJsonObject body = request.json.toObject();
    const MemberChat access = memberChat(store, body.value(u"chat_id"), *request.userId);
    if (access.refusal) {
        return *access.refusal;
    }
    std::optional<QJsonObject> message =
        findMessage(store, access.chatId, body.value(u"msg_id").toVariant().toString());
    if (!message) {
        return FakeReply::failure(404, u"message not found"_s);
    }
    if (message->value(u"sender_id").toVariant().toString() != QString::number(*request.userId)) {
        return FakeReply::failure(403, u"only the sender may edit this message"_s);
    }
    if (message->value(u"is_revoked").toBool()) {
        return FakeReply::failure(400, u"message revoked"_s);
    }
    const qint64 type = message->value(u"type").toInteger(1);
    const QString mode = cryptoMode(service);
    if (body.value(u"media").isObject()) {
        if (type != 2) {
            return FakeReply::failure(400, u"only an image takes new media"_s);
        }
        message->insert(u"content"_s, QJsonObject{{u"media"_s, body.value(u"media")}});
        message->remove(u"e2ee"_s);
    } else if (body.value(u"e2ee").isObject()) {
        if (mode != u"compatible" && mode != u"strict") {
            return FakeReply::failure(400, kEncryptionOff);
        }
        if (type != 1) {
            return FakeReply::failure(400, u"only a text can be edited"_s);
        }
        message->insert(u"e2ee"_s, body.value(u"e2ee"));
        message->remove(u"content"_s);
    } else if (body.value(u"content").isString()) {
        if (mode == u"strict") {
            return FakeReply::failure(400, kStrictEdit);
        }
        if (type != 1) {
            return FakeReply::failure(400, u"only a text can be edited"_s);
        }
        message->insert(u"content"_s, QJsonObject{{u"text"_s, body.value(u"content")}});
        message->remove(u"e2ee"_s);
    } else {
        return FakeReply::failure(400, u"content required"_s);
    }
    message->insert(u"is_edited"_s, true);
    message->insert(u"edited_at"_s, messageNowText(service));
    const qint64 id = message->value(u"id").toInteger();
    store.updateMessage(id, *message);
    const QJsonObject stored = messageOut(store.message(id));
    if (flatEditFrames(service)) {
        const QJsonObject content = stored.value(u"content").toObject();
        const QJsonValue newContent = content.value(u"media").isObject()
                                          ? content.value(u"media").toObject().value(u"url")
                                          : content.value(u"text");
        pushToMembers(service, access.chat,
                      QJsonObject{{u"type"_s, u"message_edited"_s},
                                  {u"chat_id"_s, stored.value(u"chat_id")},
                                  {u"msg_id"_s, stored.value(u"msg_id")},
                                  {u"new_content"_s, newContent.toString()}});
    } else {
        pushToMembers(service, access.chat,
                      QJsonObject{{u"type"_s, u"message_edited"_s},
                                  {u"chat_id"_s, stored.value(u"chat_id")},
                                  {u"message"_s, stored}});
    }
    return FakeReply::ok(stored);
}

}  // namespace

void setMessageClock(FakeService& service, std::function<QDateTime()> now) {
    service.familyState<MessageClock>().now = std::move(now);
}

QDateTime messageClockNow(FakeService& service) {
    return messageNow(service);
}

void setMessageCryptoMode(FakeService& service, const QString& mode) {
    QJsonObject document = settingsDocument(service);
    document.insert(u"message_crypto_mode"_s, mode);
    setSettingsDocument(service, document);
}

void registerMessageSendRoutes(FakeService& service) {
    service.registerRoute(
        "POST", u"/api/v1/message/send"_s,
        requireAuth([&service](const FakeRequest& request) { return sendMessage(service, request); }));
    service.registerRoute(
        "POST", u"/api/v1/message/edit"_s,
        requireAuth([&service](const FakeRequest& request) { return editMessage(service, request); }));
}

}  // namespace zuvaro::testing
