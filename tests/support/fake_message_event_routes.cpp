// The realtime frames that message events push to the members of a chat, on the records the
// chat reads serve (see fake_chat_routes.cpp). The routes that change a message call in here
// once their change is made:
//
//   POST /message/read     "read" {"chat_id", "user_id", "msg_seq"} to every other member;
//       setReadReceiptFrame sends "read_receipt", "delivered" or "message_delivered" instead,
//       with "msg_seq" as a number or as text.
//   POST /message/revoke   "message_revoked" {"chat_id", "msg_id", "revoker_id"} to every member,
//       "revoker_id" being the revoker's uuid.
//   POST /message/reaction/add, .../remove  "reaction" {"chat_id", "msg_id", "user_id",
//       "user_name", "emoji", "action" "add"/"remove"} to every member.
//   POST /message/edit     "message_edited" {"chat_id", "message"} (the object form), or with
//       setFlatEditFrames {"chat_id", "msg_id", "new_content"} (the flat form).
//   POST /chat/{id}/clear  "chat_history_cleared" {"chat_id", "cleared_at"} to the caller;
//       .../clear-both and .../clear-messages to every member.
//   announceMessageBurned  "message_burned" {"chat_id", "user_id", "msg_seq"} to one user.
// User ids go out as the id's text, as "sender_id" does (the revoker: its uuid).
#include "tests/support/fake_route_helpers.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

#include <QDateTime>
#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

struct MessageEventOptions {
    QString readReceiptType = u"read"_s;
    bool readSeqAsText = false;
    bool flatEdits = false;
};

QList<qint64> membersOf(const FakeStore& store, qint64 chatId) {
    QList<qint64> ids;
    for (const QJsonValue& member : store.chat(chatId).value(u"members").toArray()) {
        const std::optional<qint64> id =
            idOf(member.isObject() ? member.toObject().value(u"user_id") : member);
        if (id && !ids.contains(*id)) {
            ids.append(*id);
        }
    }
    return ids;
}

void pushToMembers(FakeService& service, qint64 chatId, const QJsonObject& frame) {
    for (const qint64 member : membersOf(service.store(), chatId)) {
        service.realtime().pushFrameToUser(member, frame);
    }
}

}  // namespace

int pushToChatMembers(FakeService& service, qint64 chatId, const QJsonObject& frame, qint64 except) {
    int reached = 0;
    for (const qint64 member : membersOf(service.store(), chatId)) {
        if (member == except)
            continue;
        service.realtime().pushFrameToUser(member, frame);
        ++reached;
    }
    return reached;
}

void pushMessagePinned(FakeService& service, qint64 chatId, const QString& messageId, const QString& text) {
    QJsonObject frame{{u"type"_s, u"message_pinned"_s}, {u"chat_id"_s, QString::number(chatId)}};
    if (!messageId.isEmpty()) {
        frame.insert(u"message_id"_s, messageId);
        frame.insert(u"message_text"_s, text);
    }
    pushToChatMembers(service, chatId, frame);
}

void pushMessageUnpinned(FakeService& service, qint64 chatId) {
    pushToChatMembers(
        service, chatId,
        QJsonObject{{u"type"_s, u"message_unpinned"_s}, {u"chat_id"_s, QString::number(chatId)}});
}

void pushMeetingFrame(FakeService& service, qint64 userId, const QString& type, QJsonObject payload,
                      qint64 chatId, bool underData) {
    if (chatId != 0)
        payload.insert(u"chat_id"_s, QString::number(chatId));
    QJsonObject frame;
    if (underData) {
        frame.insert(u"data"_s, payload);
    } else {
        frame = payload;
    }
    frame.insert(u"type"_s, type);
    service.realtime().pushFrameToUser(userId, frame);
}

void setReadReceiptFrame(FakeService& service, const QString& type, bool seqAsText) {
    MessageEventOptions& options = service.familyState<MessageEventOptions>();
    options.readReceiptType = type;
    options.readSeqAsText = seqAsText;
}

void setFlatEditFrames(FakeService& service, bool flat) {
    service.familyState<MessageEventOptions>().flatEdits = flat;
}

bool flatEditFrames(FakeService& service) {
    return service.familyState<MessageEventOptions>().flatEdits;
}

void pushReadReceipt(FakeService& service, qint64 chatId, qint64 reader, qint64 seq) {
    const MessageEventOptions& options = service.familyState<MessageEventOptions>();
    const QJsonObject frame{
        {u"type"_s, options.readReceiptType},
        {u"chat_id"_s, QString::number(chatId)},
        {u"user_id"_s, QString::number(reader)},
        {u"msg_seq"_s, options.readSeqAsText ? QJsonValue(QString::number(seq)) : QJsonValue(seq)},
    };
    for (const qint64 member : membersOf(service.store(), chatId)) {
        if (member != reader) {
            service.realtime().pushFrameToUser(member, frame);
        }
    }
}

FakeReply withEventFrame(FakeService& service, const FakeRequest& request, FakeReply reply,
                         MessageEvent event) {
    if (reply.code != 0 || !request.userId) {
        return reply;
    }
    const qint64 caller = *request.userId;
    const QJsonObject body = request.json.toObject();
    const QJsonObject data = reply.data.toObject();
    const std::optional<qint64> chatId =
        chatIdOf(service.store(), event == MessageEvent::clearOwn || event == MessageEvent::clearAll
                                      ? QJsonValue(request.pathArg(u"id"_s))
                                      : body.value(u"chat_id"));
    if (!chatId) {
        return reply;
    }
    const QString chat = QString::number(*chatId);
    switch (event) {
        case MessageEvent::revoke:
            pushToMembers(service, *chatId,
                          QJsonObject{{u"type"_s, u"message_revoked"_s},
                                      {u"chat_id"_s, chat},
                                      {u"msg_id"_s, data.value(u"msg_id")},
                                      {u"revoker_id"_s, data.value(u"revoked_by")}});
            break;
        case MessageEvent::reactionAdd:
        case MessageEvent::reactionRemove:
            pushToMembers(
                service, *chatId,
                QJsonObject{{u"type"_s, u"reaction"_s},
                            {u"chat_id"_s, chat},
                            {u"msg_id"_s, data.value(u"msg_id")},
                            {u"user_id"_s, QString::number(caller)},
                            {u"user_name"_s, displayNameOf(service.store(), caller)},
                            {u"emoji"_s, body.value(u"emoji")},
                            {u"action"_s, event == MessageEvent::reactionAdd ? u"add"_s : u"remove"_s}});
            break;
        case MessageEvent::clearOwn:
        case MessageEvent::clearAll: {
            const QJsonObject frame{
                {u"type"_s, u"chat_history_cleared"_s},
                {u"chat_id"_s, chat},
                {u"cleared_at"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
            if (event == MessageEvent::clearOwn) {
                service.realtime().pushFrameToUser(caller, frame);
            } else {
                pushToMembers(service, *chatId, frame);
            }
            break;
        }
    }
    return reply;
}

int announceMessageBurned(FakeService& service, qint64 chatId, qint64 userId, qint64 seq) {
    return service.realtime().pushFrameToUser(userId, QJsonObject{{u"type"_s, u"message_burned"_s},
                                                                  {u"chat_id"_s, QString::number(chatId)},
                                                                  {u"user_id"_s, QString::number(userId)},
                                                                  {u"msg_seq"_s, seq}});
}

}  // namespace zuvaro::testing
