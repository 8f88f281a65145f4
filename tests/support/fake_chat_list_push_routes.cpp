// The chat list's main realtime frames that follow a user's own changes, as the service sends
// them to the user's other devices (the caller's connections opened with another token) or to
// the other members. They follow the requests of the chat routes (fake_chat_operation_routes.cpp,
// fake_chat_routes.cpp) once those have run, for a caller who is a member of the chat:
//
//   POST /chat/{id}/pin, .../mute-chat, .../toggle-unread
//       "chat_state_changed" {"chat_id", "is_pinned" | "is_muted" | "unread_count"} (each a
//       toggle of the caller's own flag, 1/0 for unread) to the caller's other connections;
//   POST /message/read {"chat_id"}  "read_sync" {"chat_id"} to the caller's other connections;
//   POST /chat/{id}/hide            "chat_hidden" {"chat_id"} to the caller's other connections;
//   POST /chat/{id}/leave           "chat_left" {"chat_id"} to the caller's other connections;
//   POST /chat/create               "new_chat" {"message": {"id" (text), "type", "name",
//       "avatar", "username"}} to the open connections of every other member of the new chat
//       (a private chat's name, avatar and username are those of the member's counterpart).
// The typing relay lives with the WebSocket side (fake_realtime.cpp). Keys sit at the top level.
#include "tests/support/fake_route_helpers.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

#include <QHash>
#include <QJsonArray>
#include <QPair>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

struct PushFlags {
    bool pinned = false;
    bool muted = false;
    bool unread = false;
};

struct ChatListPushState {
    QHash<QPair<qint64, qint64>, PushFlags> flags;  // (chat, user)
};

QList<qint64> memberIdsOf(const QJsonObject& chat) {
    QList<qint64> ids;
    for (const QJsonValue& member : chat.value(u"members").toArray()) {
        const qint64 id =
            trimmedIdOf(member.isObject() ? member.toObject().value(u"user_id") : member).value_or(0);
        if (id != 0 && !ids.contains(id)) {
            ids.append(id);
        }
    }
    return ids;
}

QString tokenAfterBearer(const RecordedRequest& request) {
    const QByteArray header = request.header("Authorization");
    return header.startsWith("Bearer ") ? QString::fromUtf8(header.mid(7)).trimmed() : QString();
}

// The caller's connections other than the ones opened with the request's token.
void pushToOtherDevices(FakeService& service, qint64 userId, const QString& token, const QJsonObject& frame) {
    for (const FakeRealtime::Connection& connection : service.realtime().connections()) {
        if (connection.userId == userId && connection.token != token) {
            service.realtime().pushFrameTo(connection.id, frame);
        }
    }
}

void later(FakeService& service, std::function<void()> push) {
    service.runSoon(std::move(push));
}

void onRequest(FakeService& service, const RecordedRequest& request) {
    if (request.method != "POST") {
        return;
    }
    const QString token = tokenAfterBearer(request);
    const std::optional<qint64> caller = service.store().userForToken(token);
    if (!caller) {
        return;
    }
    static const QRegularExpression chatPath(
        u"^/api/v1/chat/(\\d+)/(pin|mute-chat|toggle-unread|hide|leave)$"_s);
    const QRegularExpressionMatch match = chatPath.match(request.path);
    if (match.hasMatch()) {
        const qint64 chatId = match.captured(1).toLongLong();
        if (!memberIdsOf(service.store().chat(chatId)).contains(*caller)) {
            return;
        }
        const QString action = match.captured(2);
        const QString chat = QString::number(chatId);
        QJsonObject frame{{u"chat_id"_s, chat}};
        PushFlags& flags = service.familyState<ChatListPushState>().flags[{chatId, *caller}];
        if (action == u"pin") {
            flags.pinned = !flags.pinned;
            frame.insert(u"type"_s, u"chat_state_changed"_s);
            frame.insert(u"is_pinned"_s, flags.pinned);
        } else if (action == u"mute-chat") {
            flags.muted = !flags.muted;
            frame.insert(u"type"_s, u"chat_state_changed"_s);
            frame.insert(u"is_muted"_s, flags.muted);
        } else if (action == u"toggle-unread") {
            flags.unread = !flags.unread;
            frame.insert(u"type"_s, u"chat_state_changed"_s);
            frame.insert(u"unread_count"_s, flags.unread ? 1 : 0);
        } else {
            frame.insert(u"type"_s, action == u"hide" ? u"chat_hidden"_s : u"chat_left"_s);
        }
        const qint64 user = *caller;
        later(service, [&service, user, token, frame] { pushToOtherDevices(service, user, token, frame); });
        return;
    }
    if (request.path == u"/api/v1/message/read") {
        const qint64 chatId = trimmedIdOf(request.jsonObject().value(u"chat_id")).value_or(0);
        if (chatId == 0 || !memberIdsOf(service.store().chat(chatId)).contains(*caller)) {
            return;
        }
        service.familyState<ChatListPushState>().flags[{chatId, *caller}].unread = false;
        const QJsonObject frame{{u"type"_s, u"read_sync"_s}, {u"chat_id"_s, QString::number(chatId)}};
        const qint64 user = *caller;
        later(service, [&service, user, token, frame] { pushToOtherDevices(service, user, token, frame); });
        return;
    }
    if (request.path == u"/api/v1/chat/create") {
        QSet<qint64> before;
        for (const QJsonObject& chat : service.store().chats()) {
            before.insert(trimmedIdOf(chat.value(u"id")).value_or(0));
        }
        const qint64 user = *caller;
        later(service, [&service, user, before] {
            for (const QJsonObject& chat : service.store().chats()) {
                const qint64 chatId = trimmedIdOf(chat.value(u"id")).value_or(0);
                const QList<qint64> members = memberIdsOf(chat);
                if (before.contains(chatId) || !members.contains(user)) {
                    continue;
                }
                QJsonObject message{
                    {u"id"_s, QString::number(chatId)},
                    {u"type"_s, chat.value(u"type").toInteger(1)},
                };
                for (const QString& key : {u"name"_s, u"avatar"_s, u"username"_s}) {
                    if (chat.value(key).isString()) {
                        message.insert(key, chat.value(key));
                    }
                }
                for (const qint64 member : members) {
                    if (member == user) {
                        continue;
                    }
                    // A private chat is named for each member after the other one, as the
                    // chat list serves it.
                    QJsonObject seen = message;
                    if (const std::optional<QJsonObject> other = counterpartOf(chat, member)) {
                        for (const auto& [key, memberKey] :
                             {std::pair{u"name"_s, u"nickname"_s}, std::pair{u"avatar"_s, u"avatar"_s},
                              std::pair{u"username"_s, u"username"_s}}) {
                            if (!seen.contains(key) && other->value(memberKey).isString()) {
                                seen.insert(key, other->value(memberKey));
                            }
                        }
                    }
                    service.realtime().pushFrameToUser(
                        member, QJsonObject{{u"type"_s, u"new_chat"_s}, {u"message"_s, seen}});
                }
            }
        });
    }
}

}  // namespace

void registerChatListPushRoutes(FakeService& service) {
    QObject::connect(&service, &FakeService::requestReceived, &service,
                     [&service](const RecordedRequest& request) { onRequest(service, request); });
}

}  // namespace zuvaro::testing
