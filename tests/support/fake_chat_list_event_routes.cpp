// The chat list's live-event frames: profile, presence, join results, chat updates, the chat
// list's forms of edits and recalls, member mutes and permission changes. No REST route of the
// double causes them yet; tests push them with the helpers below, as the service would after the
// change (another device, an administrator, another member).
#include "tests/support/fake_chat_list_event_routes.h"

#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

// The type goes in last, so it wins over a "type" key that a caller's fields may carry. The frame
// is taken by value, which leaves the caller's object unchanged.
int push(FakeService& service, qint64 toUserId, const QString& type, QJsonObject frame) {
    frame.insert(u"type"_s, type);
    return service.realtime().pushFrameToUser(toUserId, frame);
}

QString chatText(qint64 chatId) {
    return QString::number(chatId);
}

// The stored message of that chat with the sender's id, or an empty object.
QJsonObject storedMessage(const FakeService& service, qint64 chatId, const QString& msgId) {
    // The text may be a "msg_id" or the record's own "id"; going through QVariant lets a numeric
    // id 57 match "57". The first match wins.
    for (const QJsonObject& message : service.store().messages(chatId)) {
        if (message.value(u"msg_id").toString() == msgId ||
            message.value(u"id").toVariant().toString() == msgId) {
            return message;
        }
    }
    return {};
}

// Nested gives {"message": {"chat_id": "7", ...}}. The type is not part of the keys here, because
// push() adds it afterwards at the top level in both shapes.
QJsonObject shaped(EventShape shape, const QJsonObject& keys) {
    return shape == EventShape::nested ? QJsonObject{{u"message"_s, keys}} : keys;
}

}  // namespace

int pushProfileUpdated(FakeService& service, qint64 toUserId) {
    return push(service, toUserId, u"profile_updated"_s, {});
}

int pushPeerProfile(FakeService& service, qint64 toUserId, const QJsonValue& userId,
                    const QJsonObject& fields, std::optional<qint64> chatId) {
    QJsonObject frame = fields;
    // Inserted after the fields are copied, so a "user_id" among them cannot replace the one asked
    // for.
    frame.insert(u"user_id"_s, userId);
    if (chatId) {
        frame.insert(u"chat_id"_s, chatText(*chatId));
    }
    return push(service, toUserId, u"user_profile"_s, frame);
}

int pushPeerStatus(FakeService& service, qint64 toUserId, const QJsonValue& userId,
                   std::optional<bool> online) {
    QJsonObject frame{{u"user_id"_s, userId}};
    // Absent and false are different frames: nullopt leaves the key out, while false sends
    // "is_online": false.
    if (online) {
        frame.insert(u"is_online"_s, *online);
    }
    return push(service, toUserId, u"user_status"_s, frame);
}

int pushJoinResult(FakeService& service, qint64 toUserId, qint64 chatId, bool approved) {
    const QJsonObject chat = service.store().chat(chatId);
    // The "name" key is present even for a chat without a name, as an empty text.
    return push(service, toUserId, approved ? u"join_approved"_s : u"join_rejected"_s,
                QJsonObject{{u"chat_id"_s, chatText(chatId)}, {u"name"_s, chat.value(u"name").toString()}});
}

int pushChatUpdate(FakeService& service, qint64 toUserId, std::optional<qint64> chatId) {
    QJsonObject frame;
    if (chatId) {
        frame.insert(u"chat_id"_s, chatText(*chatId));
    }
    return push(service, toUserId, u"chat_update"_s, frame);
}

int pushMessageEditedObject(FakeService& service, qint64 toUserId, qint64 chatId, const QString& msgId,
                            const std::optional<QString>& newText) {
    // This is a copy, so the edit below shows only in the frame and the store keeps the old text.
    QJsonObject message = storedMessage(service, chatId, msgId);
    // Zero here means no such message was stored and nothing was sent; a test cannot tell it from
    // a user without open connections.
    if (message.isEmpty()) {
        return 0;
    }
    if (newText) {
        // Only "text" is replaced and the other content keys survive. Content that is not an
        // object reads as an empty one and becomes just {"text": ...}. Without newText the message
        // goes out as stored, "is_edited" included.
        QJsonObject content = message.value(u"content").toObject();
        content.insert(u"text"_s, *newText);
        message.insert(u"content"_s, content);
        message.insert(u"is_edited"_s, true);
    }
    // Set inside the message too, so that both levels carry the chat id as text whatever form the
    // record holds.
    message.insert(u"chat_id"_s, chatText(chatId));
    return push(service, toUserId, u"message_edited"_s,
                QJsonObject{{u"chat_id"_s, chatText(chatId)}, {u"message"_s, message}});
}

int pushMessageEditedFlat(FakeService& service, qint64 toUserId, qint64 chatId, const QString& msgId,
                          const QString& newContent, std::optional<qint64> seq) {
    // Built from the arguments alone with no look into the store, so it can name a message that
    // the chat does not hold.
    QJsonObject frame{{u"chat_id"_s, chatText(chatId)}, {u"msg_id"_s, msgId}, {u"new_content"_s, newContent}};
    if (seq) {
        frame.insert(u"seq"_s, *seq);
    }
    return push(service, toUserId, u"message_edited"_s, frame);
}

int pushChatListRevoke(FakeService& service, qint64 toUserId, qint64 chatId, const QString& revokerId,
                       std::optional<qint64> msgSeq) {
    QJsonObject frame{{u"chat_id"_s, chatText(chatId)}, {u"revoker_id"_s, revokerId}};
    // The sequence number is the only key that points at the revoked message; without it the frame
    // names just the chat and the revoker.
    if (msgSeq) {
        frame.insert(u"msg_seq"_s, *msgSeq);
    }
    return push(service, toUserId, u"message_revoked"_s, frame);
}

int pushMemberMuteStatus(FakeService& service, qint64 toUserId, qint64 chatId, qint64 userId, bool muted,
                         EventShape shape) {
    return push(service, toUserId, u"member_mute_status_changed"_s,
                shaped(shape, QJsonObject{{u"chat_id"_s, chatText(chatId)},
                                          {u"user_id"_s, QString::number(userId)},
                                          {u"is_muted"_s, muted}}));
}

int pushChatPermissions(FakeService& service, qint64 toUserId, qint64 chatId, EventShape shape) {
    QJsonObject keys{{u"chat_id"_s, chatText(chatId)}};
    // A missing key reads as undefined, which is not an object, so the frame then goes out without
    // "permissions" rather than with a null.
    const QJsonValue permissions = service.store().chat(chatId).value(u"permissions");
    if (permissions.isObject()) {
        keys.insert(u"permissions"_s, permissions);
    }
    return push(service, toUserId, u"chat_permissions_updated"_s, shaped(shape, keys));
}

}  // namespace zuvaro::testing
