/*
 * Turns the chat a request names into a ChatAccess, which carries either a refusal to send back or
 * a copy of the chat record with the caller's role. Handlers check the refusal first, then the
 * role. Member edits change that copy and write it back through setMembers, so several edits in a
 * row on one ChatAccess build on each other. What one user sees differently, along with pins and
 * join requests, sits in ChatOperationState and never enters the chat record.
 */
#pragma once
// What the chat operation routes share: the caller's view of one chat (its flags beside the
// store), access checks, member entries and message lookups. Used by
// fake_chat_operation_routes.cpp and fake_chat_membership_routes.cpp only.
#include "tests/support/fake_route_helpers.h"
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

namespace zuvaro::testing::chat_ops {

using namespace Qt::StringLiterals;

// Roles are ordered by rank, so isManager can test with >=. chatView gives 0, below all three, to
// a viewer who is not a member.
inline constexpr qint64 kOwner = 3;
inline constexpr qint64 kAdmin = 2;
inline constexpr qint64 kMember = 1;
inline constexpr int kPrivate = 1;

// One user's own view of one chat.
struct UserChatFlags {
    bool pinned = false;
    bool muted = false;
    bool hidden = false;
    bool markedUnread = false;
    qint64 clearedSeq = 0;  // the caller's history is gone up to here
};

struct ChatOperationState {
    // A pair without an entry reads through value() as default flags: nothing set and no history
    // cleared.
    QHash<QPair<qint64, qint64>, UserChatFlags> flags;  // (chat, user)
    QHash<qint64, QString> pinnedMessages;              // chat -> "msg_id"
    QHash<qint64, QList<QJsonObject>> joinRequests;     // chat -> pending requests
    qint64 lastJoinRequestId = 0;
};

inline QString textOf(const QJsonValue& value) {
    // An id may come as text or as a number: 42 and "42" both give "42", and a missing value gives
    // empty text.
    return value.isString() ? value.toString() : value.toVariant().toString();
}

// Gives the position in "members", or -1 when the user is absent or the chat has no members.
inline int memberIndex(const QJsonObject& chat, qint64 userId) {
    const QJsonArray members = chat.value(u"members").toArray();
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (trimmedIdOf(members.at(i).toObject().value(u"user_id")) == userId) {
            return int(i);
        }
    }
    return -1;
}

inline std::optional<qint64> roleOf(const QJsonObject& chat, qint64 userId) {
    const int index = memberIndex(chat, userId);
    if (index < 0) {
        return std::nullopt;
    }
    // An entry without a numeric role counts as a plain member, which keeps it apart from the
    // empty result for an outsider.
    return chat.value(u"members").toArray().at(index).toObject().value(u"role").toInteger(kMember);
}

inline bool isManager(std::optional<qint64> role) {
    return role && *role >= kAdmin;
}

// A member entry made from the user's profile.
inline QJsonObject memberFromUser(const FakeStore& store, qint64 userId, qint64 role) {
    const QJsonObject user = store.user(userId);
    QJsonObject member{
        {u"user_id"_s, QString::number(userId)},
        {u"username"_s, user.value(u"username").toString()},
        {u"nickname"_s, user.value(u"nickname").toString()},
        {u"role"_s, role},
        {u"is_online"_s, false},
        {u"is_muted"_s, false},
    };
    // Copied only when the profile has them, so an absent key stays absent in the entry instead of
    // turning into null.
    for (const QString& key : {u"avatar"_s, u"nickname_color"_s, u"emoji_avatar"_s, u"vip"_s}) {
        if (user.contains(key)) {
            member.insert(key, user.value(key));
        }
    }
    return member;
}

// The chat as `viewer` reads it: the counts and own role worked out, the members left out.
inline QJsonObject chatView(const QJsonObject& record, qint64 viewer) {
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
    // The other side is whoever is not the viewer. Their nickname stands in only when the record
    // has no "name" key; an empty name is kept.
    if (record.value(u"type").toInteger() == kPrivate) {
        for (const QJsonValue& member : members) {
            const QJsonObject other = member.toObject();
            if (trimmedIdOf(other.value(u"user_id")) != viewer) {
                chat.insert(u"target_user_id"_s, other.value(u"user_id"));
                if (!chat.contains(u"name")) {
                    chat.insert(u"name"_s, other.value(u"nickname"));
                }
            }
        }
    }
    return chat;
}

inline QJsonObject messageOut(QJsonObject message) {
    // Expects the numeric chat_id of a store record: 12 becomes "12", but a message already
    // converted would come out as "0", since toInteger does not parse text.
    message.insert(u"chat_id"_s, QString::number(message.value(u"chat_id").toInteger()));
    return message;
}

// The message of the chat whose "msg_id" (or, failing that, store id) is `id`.
inline std::optional<QJsonObject> findMessage(const FakeStore& store, qint64 chatId, const QString& id) {
    // Without this check an empty id would match the first message that has no msg_id.
    if (id.isEmpty()) {
        return std::nullopt;
    }
    const QList<QJsonObject> messages = store.messages(chatId);
    for (const QJsonObject& message : messages) {
        if (message.value(u"msg_id").toString() == id) {
            return message;
        }
    }
    // A second pass, so that a msg_id match anywhere wins: "7" finds the message whose msg_id is
    // "7" even when an earlier one has store id 7.
    for (const QJsonObject& message : messages) {
        if (QString::number(message.value(u"id").toInteger()) == id) {
            return message;
        }
    }
    return std::nullopt;
}

// The chat a request names and the caller's role in it.
struct ChatAccess {
    // Stays 0, with an empty chat, after a 400 or 404 refusal; a 403 leaves both filled in.
    qint64 chatId = 0;
    QJsonObject chat;
    std::optional<qint64> role;  // none: not a member
    std::optional<FakeReply> refusal;
};

// With membersOnly false an outsider passes without a refusal and with an empty role, so the
// handler must test the role before reading it.
inline ChatAccess accessChat(const FakeStore& store, const QJsonValue& chatIdValue, qint64 caller,
                             bool membersOnly = true) {
    ChatAccess access;
    std::optional<qint64> chatId = trimmedIdOf(chatIdValue);
    if (!chatId) {
        chatId = chatIdOf(store, chatIdValue);
    }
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

// Hold the result by reference; changes made to a copy would not reach the service's state.
inline ChatOperationState& state(FakeService& service) {
    return service.familyState<ChatOperationState>();
}

inline FakeReply needManager() {
    return FakeReply::failure(403, u"only the owner or an admin may do this"_s);
}

inline FakeReply needOwner() {
    return FakeReply::failure(403, u"only the owner may do this"_s);
}

// Writes the whole copy back, so other changes made to access.chat are saved too, and anything
// stored for this chat since accessChat is overwritten.
inline void setMembers(FakeStore& store, ChatAccess& access, const QJsonArray& members) {
    access.chat.insert(u"members"_s, members);
    store.updateChat(access.chatId, access.chat);
}

// Does not look for an existing entry; callers check memberIndex first, or the user is listed
// twice.
inline void appendMember(FakeStore& store, ChatAccess& access, qint64 userId) {
    QJsonArray members = access.chat.value(u"members").toArray();
    members.append(memberFromUser(store, userId, kMember));
    setMembers(store, access, members);
}

// The user must already be a member, because the index is used unchecked. access.role is not
// refreshed, even when the caller's own role changes.
inline void setRole(FakeStore& store, ChatAccess& access, qint64 userId, qint64 role) {
    QJsonArray members = access.chat.value(u"members").toArray();
    const int index = memberIndex(access.chat, userId);
    QJsonObject member = members.at(index).toObject();
    member.insert(u"role"_s, role);
    members.replace(index, member);
    setMembers(store, access, members);
}

// Only the store is touched: a pinned message id or clearedSeq in ChatOperationState is left for
// the caller to reset.
inline void removeAllMessages(FakeStore& store, qint64 chatId) {
    for (const QJsonObject& message : store.messages(chatId)) {
        store.removeMessage(message.value(u"id").toInteger());
    }
}

// A private chat between exactly these two users.
inline std::optional<qint64> existingPrivateChat(const FakeStore& store, qint64 a, qint64 b) {
    // The two ids must differ: with a equal to b both lookups hit the same entry, and any
    // two-member private chat of that user would match.
    for (const QJsonObject& chat : store.chats()) {
        if (chat.value(u"type").toInteger() == kPrivate && chat.value(u"members").toArray().size() == 2 &&
            memberIndex(chat, a) >= 0 && memberIndex(chat, b) >= 0) {
            return chat.value(u"id").toInteger();
        }
    }
    return std::nullopt;
}

// The membership routes: create, join, leave, hand-over, roles, member search, join requests.
void registerChatMembershipRoutes(FakeService& service);

}  // namespace zuvaro::testing::chat_ops
