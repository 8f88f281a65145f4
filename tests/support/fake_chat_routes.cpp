// The chat reads of the double: message pages, sync, read marks, one chat, members, mute
// status and the chat list.
//
// Shape of the data, shared with the other chat families (operations, search, end-to-end
// keys), which read and change the same records:
// - A chat is a store record (FakeStore::addChat) holding the server's chat object with the
//   keys the client reads from GET /chat/{id} ("uuid", "type" 1 private / 2 group / 3 channel,
//   "name", "avatar", "description", "is_public", "invite_link", "username", "emoji_avatar",
//   "nickname_color", "vip", "can_send_message", ..., "join_approval", "created_at"), and its
//   members under "members": a list of member objects as GET /chat/{id}/members gives them
//   ("user_id" as text, "username", "nickname", "avatar", "role" 3 owner / 2 admin / 1 member,
//   "is_online", "is_muted", "mute_end_time", "nickname_color", "emoji_avatar", "vip").
//   "member_count", "online_count", "my_role" and, for a private chat, "target_user_id" are
//   worked out from "members" for each viewer when a chat is read, not kept.
// - A message is a store record (FakeStore::addMessage) holding the server's message object
//   ("msg_id", "sender_id" as text, "sender_name", "type", "content", "reply_to", "status",
//   "created_at", ...); the store keeps "id", "chat_id" and "seq" (numbered per chat), and
//   answers give "chat_id" as text.
// - Read marks live beside the store (ChatReadMarks): the highest seq each user has read in
//   each chat, which gives the chat list its unread counts.
//
//   GET  /api/v1/message/list         query "chat_id", "before_seq" (optional), "limit" (default
//       30, at most 100): the newest messages below "before_seq", newest first, as a bare list
//   POST /api/v1/message/sync         body "chat_id", "last_seq", "limit" (at most 100): the
//       messages after "last_seq", oldest first: {"messages", "has_more", "last_seq"}, or the
//       bare list after setSyncAnswerForm(bareList)
//   POST /api/v1/message/read         body "chat_id", "msg_seq" (optional; the newest message
//       when absent): raises the caller's read mark; in a private chat the other side's
//       messages up to it get "status" 3: {"chat_id", "read_seq"}; the other members get the
//       receipt frame of fake_message_event_routes.cpp
//   GET  /api/v1/chat/{id}            the chat object for the caller (a public chat also for
//       someone outside it, with "my_role" 0)
//   GET  /api/v1/chat/{id}/members    {"list": members, "total"}
//   GET  /api/v1/chat/{id}/mute-status query "user_id": {"is_muted", "mute_end_time"}; a mute
//       whose end has passed on the double's clock (setMessageClock) is over
//   GET  /api/v1/chat/list            query "page_size" (default 20, at most 100) and "page"
//       (from 1), or "cursor": the caller's chats, the one with the newest message first, as
//       rows {"id", "chat_id", "target_id", "target_uuid", "last_msg_text", "last_msg_sender",
//       "last_msg_time", "last_msg_type", "last_msg_seq", "last_msg_media_url",
//       "last_msg_burn_after_read" (true, with an empty text and no media, for a
//       burn-after-reading last message), "unread_count", "is_pinned", "is_muted", "name",
//       "avatar", "type", "username", "member_count", "emoji_avatar", "nickname_color", "vip"}:
//       {"list", "page", "page_size", "total", "has_more"}, and "next_cursor" when the request
//       came by cursor and more rows follow. ChatListServing (fake_chat_list_serving.h) lays
//       keys over rows (pins, join requests), appends raw rows, hands out cursors from the
//       first page and fails every page from a given one on.
// A test lays per-viewer details over a chat object (setChatDetailsFor, fake_chat_details.h),
// and a message's "reply_to" given as the quoted message's "msg_id" (as "/message/send" stores
// it) is answered as the quote object {"msg_id", "sender_id", "sender_name", "content"}.
// Every route needs a valid token. Code 404 for an unknown chat, 403 for a caller outside it
// (a public chat's reads are open to anyone; its read marks only to members), 400 for a
// request without a usable chat id. Per-user pins and mutes are kept by the operations family
// and not seen here: the list reports "is_pinned" and "is_muted" false.
#include "tests/support/fake_chat_details.h"
#include "tests/support/fake_chat_list_serving.h"
#include "tests/support/fake_message_history.h"
#include "tests/support/fake_route_helpers.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPair>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

constexpr int kDefaultMessagePage = 30;
constexpr int kDefaultChatPage = 20;
constexpr int kMaxPage = 100;

// Details a test laid over chat objects, per (chat, viewer).
struct ChatViewerDetails {
    QHash<QPair<qint64, qint64>, QJsonObject> details;
};

// The highest seq each user has read in each chat.
struct ChatReadMarks {
    QHash<QPair<qint64, qint64>, qint64> seqs;  // (chat, user) -> seq
};

std::optional<qint64> queryNumber(const FakeRequest& request, const QString& key) {
    if (!request.query.hasQueryItem(key)) {
        return std::nullopt;
    }
    return idOf(request.query.queryItemValue(key, QUrl::FullyDecoded));
}

int pageSize(std::optional<qint64> requested, int fallback) {
    return int(std::clamp<qint64>(requested.value_or(fallback), 1, kMaxPage));
}

QJsonArray membersOf(const QJsonObject& chat) {
    return chat.value(u"members").toArray();
}

std::optional<QJsonObject> memberOf(const QJsonObject& chat, qint64 userId) {
    for (const QJsonValue& member : membersOf(chat)) {
        const QJsonObject object = member.toObject();
        if (idOf(object.value(u"user_id")) == userId) {
            return object;
        }
    }
    return std::nullopt;
}

std::optional<QDateTime> parseTime(const QJsonValue& value) {
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!time.isValid()) {
        return std::nullopt;
    }
    return time;
}

// A member whose mute has run out by `now` speaks again.
QJsonObject withCurrentMute(QJsonObject member, const QDateTime& now) {
    if (member.value(u"is_muted").toBool()) {
        const std::optional<QDateTime> end = parseTime(member.value(u"mute_end_time"));
        if (end && *end <= now) {
            member.insert(u"is_muted"_s, false);
            member.insert(u"mute_end_time"_s, QJsonValue::Null);
        }
    }
    return member;
}

QJsonArray currentMembers(const QJsonObject& chat, const QDateTime& now) {
    QJsonArray members;
    for (const QJsonValue& member : membersOf(chat)) {
        members.append(withCurrentMute(member.toObject(), now));
    }
    return members;
}

// The chat object as `viewer` reads it.
QJsonObject chatFor(const QJsonObject& record, qint64 viewer, const QJsonObject& laid = {}) {
    QJsonObject chat = record;
    chat.remove(u"members"_s);
    const QJsonArray members = membersOf(record);
    qint64 online = 0;
    for (const QJsonValue& member : members) {
        online += member.toObject().value(u"is_online").toBool() ? 1 : 0;
    }
    chat.insert(u"member_count"_s, members.size());
    chat.insert(u"online_count"_s, online);
    const std::optional<QJsonObject> own = memberOf(record, viewer);
    chat.insert(u"my_role"_s, own ? own->value(u"role").toInteger(1) : 0);
    if (const std::optional<QJsonObject> other = counterpartOf(record, viewer)) {
        chat.insert(u"target_user_id"_s, other->value(u"user_id"));
        for (const auto& [key, memberKey] :
             {std::pair{u"name"_s, u"nickname"_s}, std::pair{u"avatar"_s, u"avatar"_s},
              std::pair{u"username"_s, u"username"_s}, std::pair{u"nickname_color"_s, u"nickname_color"_s},
              std::pair{u"emoji_avatar"_s, u"emoji_avatar"_s}, std::pair{u"vip"_s, u"vip"_s}}) {
            if (!chat.contains(key) && other->contains(memberKey)) {
                chat.insert(key, other->value(memberKey));
            }
        }
    }
    for (auto it = laid.begin(); it != laid.end(); ++it) {
        chat.insert(it.key(), it.value());
    }
    return chat;
}

// A stored message as the client gets it; a quote kept as the quoted "msg_id" becomes the
// quote object (an unknown id drops the quote).
QJsonObject messageOut(const FakeStore& store, QJsonObject message) {
    const qint64 chatId = message.value(u"chat_id").toInteger();
    message.insert(u"chat_id"_s, QString::number(chatId));
    const QJsonValue reply = message.value(u"reply_to");
    if (reply.isString() || reply.isDouble()) {
        const QString quoted = reply.toVariant().toString();
        message.remove(u"reply_to"_s);
        for (const QJsonObject& other : store.messages(chatId)) {
            if (other.value(u"msg_id").toVariant().toString() == quoted ||
                QString::number(other.value(u"id").toInteger()) == quoted) {
                message.insert(u"reply_to"_s,
                               QJsonObject{{u"msg_id"_s, other.value(u"msg_id").toVariant().toString()},
                                           {u"sender_id"_s, other.value(u"sender_id").toVariant().toString()},
                                           {u"sender_name"_s, other.value(u"sender_name").toString()},
                                           {u"content"_s,
                                            other.value(u"content").toObject().value(u"text").toString()}});
                break;
            }
        }
    }
    return message;
}

qint64 latestSeq(const FakeStore& store, qint64 chatId) {
    const QList<QJsonObject> messages = store.messages(chatId);
    return messages.isEmpty() ? 0 : messages.constLast().value(u"seq").toInteger();
}

// The chat a request names (query or body "chat_id"), and whether the caller may read it.
struct ChatAccess {
    qint64 chatId = 0;
    QJsonObject chat;
    std::optional<FakeReply> refusal;
};

ChatAccess accessChat(const FakeStore& store, const QJsonValue& chatIdValue, qint64 caller,
                      bool publicReadable) {
    ChatAccess access;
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
    if (!memberOf(access.chat, caller) && !(publicReadable && access.chat.value(u"is_public").toBool())) {
        access.refusal = FakeReply::failure(403, u"not a member of this chat"_s);
    }
    return access;
}

// One row of the caller's chat list.
QJsonObject chatRow(const FakeStore& store, const ChatReadMarks& marks, const QJsonObject& record,
                    qint64 viewer, bool marksBurnAfterRead) {
    const qint64 chatId = record.value(u"id").toInteger();
    const QJsonObject chat = chatFor(record, viewer);
    QJsonObject row{
        {u"id"_s, chatId},
        {u"chat_id"_s, QString::number(chatId)},
        {u"type"_s, chat.value(u"type").toInteger(1)},
        {u"member_count"_s, chat.value(u"member_count")},
        {u"is_pinned"_s, false},
        {u"is_muted"_s, false},
    };
    for (const QString& key :
         {u"name"_s, u"avatar"_s, u"username"_s, u"emoji_avatar"_s, u"nickname_color"_s, u"vip"_s}) {
        if (chat.contains(key)) {
            row.insert(key, chat.value(key));
        }
    }
    if (const std::optional<QJsonObject> other = counterpartOf(record, viewer)) {
        const QJsonValue targetId = other->value(u"user_id");
        row.insert(u"target_id"_s, targetId);
        if (const std::optional<qint64> id = idOf(targetId); id && store.hasUser(*id)) {
            const QJsonValue uuid = store.user(*id).value(u"uuid");
            if (uuid.isString()) {
                row.insert(u"target_uuid"_s, uuid);
            }
        }
    }

    const QList<QJsonObject> messages = store.messages(chatId);
    const qint64 readSeq = marks.seqs.value({chatId, viewer}, 0);
    const QString viewerText = QString::number(viewer);
    qint64 unread = 0;
    for (const QJsonObject& message : messages) {
        if (message.value(u"seq").toInteger() > readSeq &&
            message.value(u"sender_id").toVariant().toString() != viewerText) {
            ++unread;
        }
    }
    row.insert(u"unread_count"_s, unread);
    if (messages.isEmpty()) {
        row.insert(u"last_msg_seq"_s, 0);
        return row;
    }
    const QJsonObject last = messages.constLast();
    const QJsonObject content = last.value(u"content").toObject();
    row.insert(u"last_msg_seq"_s, last.value(u"seq"));
    row.insert(u"last_msg_type"_s, last.value(u"type").toInteger(1));
    // A burn-after-reading message never shows its content, in a list row either.
    const bool burn = marksBurnAfterRead && last.value(u"burn_after_read").toBool();
    row.insert(u"last_msg_text"_s, burn ? QString() : content.value(u"text").toString());
    if (burn) {
        row.insert(u"last_msg_burn_after_read"_s, true);
    }
    row.insert(u"last_msg_sender"_s, last.value(u"sender_name").toString());
    if (last.contains(u"created_at")) {
        row.insert(u"last_msg_time"_s, last.value(u"created_at"));
    }
    const QString mediaUrl = content.value(u"media").toObject().value(u"url").toString();
    if (!mediaUrl.isEmpty() && !burn) {
        row.insert(u"last_msg_media_url"_s, mediaUrl);
    }
    return row;
}

// When the chat last moved: its newest message, else its creation.
QDateTime activityOf(const FakeStore& store, const QJsonObject& record) {
    const QList<QJsonObject> messages = store.messages(record.value(u"id").toInteger());
    const QJsonValue time =
        messages.isEmpty() ? record.value(u"created_at") : messages.constLast().value(u"created_at");
    return parseTime(time).value_or(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
}

}  // namespace

void setChatDetailsFor(FakeService& service, qint64 chatId, qint64 viewer, const QJsonObject& details) {
    QJsonObject& laid = service.familyState<ChatViewerDetails>().details[{chatId, viewer}];
    if (details.isEmpty()) {
        laid = QJsonObject();
        return;
    }
    for (auto it = details.begin(); it != details.end(); ++it) {
        laid.insert(it.key(), it.value());
    }
}

ChatListServing& chatListServing(FakeService& service) {
    return service.familyState<ChatListServing>();
}

void registerChatRoutes(FakeService& service) {
    FakeStore& store = service.store();

    service.registerRoute(
        "GET", u"/api/v1/message/list"_s, requireAuth([&store](const FakeRequest& request) {
            const ChatAccess access = accessChat(
                store, request.query.queryItemValue(u"chat_id"_s, QUrl::FullyDecoded), *request.userId, true);
            if (access.refusal) {
                return *access.refusal;
            }
            const std::optional<qint64> beforeSeq = queryNumber(request, u"before_seq"_s);
            const int limit = pageSize(queryNumber(request, u"limit"_s), kDefaultMessagePage);
            const QList<QJsonObject> messages = store.messages(access.chatId);
            QJsonArray page;
            for (auto it = messages.crbegin(); it != messages.crend() && page.size() < limit; ++it) {
                if (!beforeSeq || it->value(u"seq").toInteger() < *beforeSeq) {
                    page.append(messageOut(store, *it));
                }
            }
            return FakeReply::ok(page);
        }));

    service.registerRoute(
        "POST", u"/api/v1/message/sync"_s, requireAuth([&service, &store](const FakeRequest& request) {
            const QJsonObject body = request.json.toObject();
            const ChatAccess access = accessChat(store, body.value(u"chat_id"), *request.userId, true);
            if (access.refusal) {
                return *access.refusal;
            }
            const qint64 lastSeq = idOf(body.value(u"last_seq")).value_or(0);
            const int limit = pageSize(idOf(body.value(u"limit")), kMaxPage);
            QJsonArray messages;
            bool hasMore = false;
            qint64 newest = lastSeq;
            for (const QJsonObject& message : store.messages(access.chatId)) {
                const qint64 seq = message.value(u"seq").toInteger();
                if (seq <= lastSeq) {
                    continue;
                }
                if (messages.size() == limit) {
                    hasMore = true;
                    break;
                }
                messages.append(messageOut(store, message));
                newest = seq;
            }
            if (syncAnswerForm(service) == SyncAnswerForm::bareList) {
                return FakeReply::ok(messages);
            }
            return FakeReply::ok(QJsonObject{
                {u"messages"_s, messages},
                {u"has_more"_s, hasMore},
                {u"last_seq"_s, newest},
            });
        }));

    service.registerRoute(
        "POST", u"/api/v1/message/read"_s, requireAuth([&service, &store](const FakeRequest& request) {
            const QJsonObject body = request.json.toObject();
            const ChatAccess access = accessChat(store, body.value(u"chat_id"), *request.userId, false);
            if (access.refusal) {
                return *access.refusal;
            }
            const qint64 newest = latestSeq(store, access.chatId);
            const qint64 upTo = std::min(idOf(body.value(u"msg_seq")).value_or(newest), newest);
            ChatReadMarks& marks = service.familyState<ChatReadMarks>();
            const QPair<qint64, qint64> key{access.chatId, *request.userId};
            const qint64 mark = std::max(marks.seqs.value(key, 0), upTo);
            marks.seqs.insert(key, mark);
            if (access.chat.value(u"type").toInteger() == 1) {
                const QString reader = QString::number(*request.userId);
                for (const QJsonObject& message : store.messages(access.chatId)) {
                    if (message.value(u"seq").toInteger() <= mark &&
                        message.value(u"sender_id").toVariant().toString() != reader &&
                        message.value(u"status").toInteger(1) < 3) {
                        QJsonObject read = message;
                        read.insert(u"status"_s, 3);
                        store.updateMessage(message.value(u"id").toInteger(), read);
                    }
                }
            }
            pushReadReceipt(service, access.chatId, *request.userId, mark);
            return FakeReply::ok(
                QJsonObject{{u"chat_id"_s, QString::number(access.chatId)}, {u"read_seq"_s, mark}});
        }));

    service.registerRoute(
        "GET", u"/api/v1/chat/{id}"_s, requireAuth([&service, &store](const FakeRequest& request) {
            const ChatAccess access = accessChat(store, request.pathArg(u"id"_s), *request.userId, true);
            if (access.refusal) {
                return *access.refusal;
            }
            const QJsonObject laid =
                service.familyState<ChatViewerDetails>().details.value({access.chatId, *request.userId});
            return FakeReply::ok(chatFor(access.chat, *request.userId, laid));
        }));

    service.registerRoute(
        "GET", u"/api/v1/chat/{id}/members"_s, requireAuth([&service, &store](const FakeRequest& request) {
            const ChatAccess access = accessChat(store, request.pathArg(u"id"_s), *request.userId, true);
            if (access.refusal) {
                return *access.refusal;
            }
            const QJsonArray members = currentMembers(access.chat, messageClockNow(service));
            return FakeReply::ok(QJsonObject{{u"list"_s, members}, {u"total"_s, members.size()}});
        }));

    service.registerRoute(
        "GET", u"/api/v1/chat/{id}/mute-status"_s,
        requireAuth([&service, &store](const FakeRequest& request) {
            const ChatAccess access = accessChat(store, request.pathArg(u"id"_s), *request.userId, true);
            if (access.refusal) {
                return *access.refusal;
            }
            const std::optional<qint64> userId =
                idOf(request.query.queryItemValue(u"user_id"_s, QUrl::FullyDecoded));
            const std::optional<QJsonObject> member = userId ? memberOf(access.chat, *userId) : std::nullopt;
            if (!member) {
                return FakeReply::failure(404, u"member not found"_s);
            }
            const QJsonObject current = withCurrentMute(*member, messageClockNow(service));
            return FakeReply::ok(QJsonObject{
                {u"is_muted"_s, current.value(u"is_muted").toBool()},
                {u"mute_end_time"_s, current.value(u"is_muted").toBool() ? current.value(u"mute_end_time")
                                                                         : QJsonValue(QJsonValue::Null)},
            });
        }));

    service.registerRoute(
        "GET", u"/api/v1/chat/list"_s, requireAuth([&service, &store](const FakeRequest& request) {
            const qint64 viewer = *request.userId;
            QList<QJsonObject> chats;
            for (const QJsonObject& chat : store.chats()) {
                if (memberOf(chat, viewer)) {
                    chats.append(chat);
                }
            }
            QHash<qint64, QDateTime> activity;
            for (const QJsonObject& chat : chats) {
                activity.insert(chat.value(u"id").toInteger(), activityOf(store, chat));
            }
            std::stable_sort(chats.begin(), chats.end(),
                             [&activity](const QJsonObject& a, const QJsonObject& b) {
                                 const qint64 idA = a.value(u"id").toInteger();
                                 const qint64 idB = b.value(u"id").toInteger();
                                 const QDateTime timeA = activity.value(idA);
                                 const QDateTime timeB = activity.value(idB);
                                 return timeA != timeB ? timeA > timeB : idA > idB;
                             });

            const int size = pageSize(queryNumber(request, u"page_size"_s), kDefaultChatPage);
            const QString cursor = request.query.queryItemValue(u"cursor"_s, QUrl::FullyDecoded);
            const bool byCursor = request.query.hasQueryItem(u"cursor"_s) && !cursor.isEmpty();
            qint64 offset = 0;
            qint64 page = 1;
            if (byCursor) {
                // Cursors are the offset of the next row, as this double hands them out.
                bool ok = false;
                offset = cursor.startsWith(u"c") ? cursor.mid(1).toLongLong(&ok) : 0;
                if (!ok || offset < 0) {
                    return FakeReply::failure(400, u"invalid cursor"_s);
                }
            } else {
                page = std::max<qint64>(1, queryNumber(request, u"page"_s).value_or(1));
                offset = (page - 1) * size;
            }

            const ChatListServing& serving = service.familyState<ChatListServing>();
            if (serving.failFromPage > 0 && offset / size + 1 >= serving.failFromPage) {
                return FakeReply::failure(500, u"chat list unavailable"_s);
            }
            const ChatReadMarks& marks = service.familyState<ChatReadMarks>();
            const qint64 total = chats.size() + serving.extraRows.size();
            QJsonArray rows;
            for (qint64 i = offset; i < total && rows.size() < size; ++i) {
                if (i >= chats.size()) {
                    rows.append(serving.extraRows.at(i - chats.size()));
                    continue;
                }
                QJsonObject row = chatRow(store, marks, chats.at(i), viewer, serving.marksBurnAfterRead);
                const QJsonObject extras = serving.rowExtras.value(chats.at(i).value(u"id").toInteger());
                for (auto it = extras.begin(); it != extras.end(); ++it) {
                    row.insert(it.key(), it.value());
                }
                rows.append(row);
            }
            const bool hasMore = offset + rows.size() < total;
            QJsonObject data{
                {u"list"_s, rows},
                {u"page_size"_s, size},
                {u"total"_s, total},
                {u"has_more"_s, hasMore},
            };
            if (byCursor || serving.cursorFromFirstPage) {
                if (hasMore) {
                    data.insert(u"next_cursor"_s, u"c%1"_s.arg(offset + rows.size()));
                }
            }
            if (!byCursor) {
                data.insert(u"page"_s, page);
            }
            return FakeReply::ok(data);
        }));
}

}  // namespace zuvaro::testing
