/*
 * Builds a system message, stores it in the chat and pushes the stored form as a live frame to the
 * chat's members, so that history and realtime agree on it.
 */
#include "tests/support/fake_wallet_push_routes.h"

#include "tests/support/fake_chat_operation_shared.h"
#include "tests/support/fake_route_helpers.h"
#include "tests/support/fake_service.h"

#include <QJsonArray>
#include <QUuid>

namespace zuvaro::testing {

using namespace Qt::StringLiterals;

int pushWalletSystemMessage(FakeService& service, qint64 chatId, qint64 senderId, const QString& text) {
    FakeStore& store = service.store();
    const QJsonObject message{
        {u"msg_id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {u"sender_id"_s, QString::number(senderId)},
        {u"sender_name"_s, displayNameOf(store, senderId)},
        {u"type"_s, 99},
        {u"status"_s, 1},
        {u"created_at"_s, nowText()},
        {u"content"_s, QJsonObject{{u"text"_s, text}}},
    };
    const qint64 id = store.addMessage(chatId, message);
    // The frame uses the message read back by its id, since "seq" and "chat_id" come from there
    // and the object built above has neither.
    const QJsonObject stored = chat_ops::messageOut(store.message(id));
    const QJsonObject frame{{u"type"_s, u"new_message"_s},
                            {u"seq"_s, stored.value(u"seq")},
                            {u"chat_id"_s, stored.value(u"chat_id")},
                            {u"message"_s, stored}};
    int reached = 0;
    for (const QJsonValue& member : store.chat(chatId).value(u"members").toArray()) {
        const QJsonValue userId = member.toObject().value(u"user_id");
        // Member ids may be text or numbers; text that is no number gives 0, which the check below
        // skips.
        const qint64 user = userId.isString() ? userId.toString().toLongLong() : userId.toInteger();
        if (user > 0)
            reached += service.realtime().pushFrameToUser(user, frame);
    }
    return reached;
}

}  // namespace zuvaro::testing
