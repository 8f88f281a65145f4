#pragma once

#include "app/core/i18n/app_language.h"
#include "app/core/models/chat.h"
#include "framework/timestamp.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QDebug;

namespace zuvaro::app {

// Kind of a chat row.
enum class ChatItemType {
    private_,  // "private" is a C++ keyword; its name is still "private"
    group,
    channel,
};

// The conversation kind a row opens as.
ChatType chatTypeOf(ChatItemType type);

// Kind of a chat's last message, for the row's preview.
enum class MessageContentType {
    text,
    photo,
    video,
    voice,
    file,
    sticker,
    location,
    contact,
    poll,
    call,
};

// The bare value names ("private", "photo"), as the chat list's JSON cache keeps them.
QString chatItemTypeName(ChatItemType type);
QString messageContentTypeName(MessageContentType type);
// The value of that bare name; none for any other text.
std::optional<ChatItemType> chatItemTypeFromName(QStringView name);
std::optional<MessageContentType> messageContentTypeFromName(QStringView name);
// "ChatItemType.private", "MessageContentType.photo".
QString enumText(ChatItemType type);
QString enumText(MessageContentType type);

// The pieces of a row copyWith may replace. An absent member keeps the current value, so no
// optional field can be cleared this way, except lastMessageMediaUrl: absent keeps it,
// `std::optional<QString>()` clears it, a value sets it. Members in name order.
struct ChatItemChange {
    std::optional<QString> avatar{};
    std::optional<QString> description{};
    std::optional<QString> emojiAvatar{};
    std::optional<bool> hasMention{};
    std::optional<bool> isMuted{};
    std::optional<bool> isOnline{};
    std::optional<bool> isPinned{};
    std::optional<bool> isRead{};
    std::optional<bool> isSentByMe{};
    std::optional<QString> lastMessage{};
    std::optional<std::optional<QString>> lastMessageMediaUrl{};
    std::optional<QString> lastMessageSender{};
    std::optional<qint64> lastMessageSeq{};
    std::optional<Timestamp> lastMessageTime{};
    std::optional<MessageContentType> lastMessageType{};
    std::optional<QString> name{};
    std::optional<QString> nicknameColor{};
    std::optional<int> unreadCount{};
};

// One row of the chat list. A value: the state, the caches and the rows share copies freely,
// and a change makes a new row through copyWith.
struct ChatItem {
    QString id;
    QString name;
    std::optional<QString> avatar;       // absolute address
    std::optional<QString> lastMessage;  // preview, already in the interface language
    std::optional<Timestamp> lastMessageTime;
    int unreadCount = 0;
    bool isPinned = false;  // decides the list the row lies in
    bool isMuted = false;
    bool isOnline = false;  // the peer of a private chat
    bool isOfficial = false;
    int pendingJoinRequestCount = 0;
    bool hasPendingJoinRequests = false;
    ChatItemType type = ChatItemType::private_;
    std::optional<QString> draft;
    std::optional<QString> lastMessageSender;
    std::optional<MessageContentType> lastMessageType;
    std::optional<QString> lastMessageMediaUrl;  // photo or video thumbnail, sticker
    bool isSentByMe = false;
    bool isRead = false;
    QStringList memberIds;  // known locally, filled when the user creates a group or channel
    std::optional<QString> description;
    Timestamp createdAt;
    std::optional<QString> targetUserId;    // peer of a private chat
    std::optional<QString> targetUserUuid;  // peer's public id
    std::optional<QString> username;
    int realMemberCount = 0;  // as the server reports it
    std::optional<QString> emojiAvatar;
    std::optional<QString> nicknameColor;  // as the server sends it
    int vipLevel = 0;
    QString vipBadge;
    QString vipBadgeIcon;
    bool isVipActive = false;
    qint64 lastMessageSeq = 0;
    bool hasMention = false;

    // The server's count when above 0, otherwise the number of locally known member ids.
    int memberCount() const { return realMemberCount > 0 ? realMemberCount : int(memberIds.size()); }

    // The row's short time text on the app's clock, in the current interface language.
    QString time() const;

    ChatItem copyWith(const ChatItemChange& change) const;

    friend bool operator==(const ChatItem&, const ChatItem&) = default;
};

// The short time text of a chat row whose last message is at `time`, seen at `now`.
QString chatListTimeText(const std::optional<Timestamp>& time, Timestamp now, AppLanguage language);

// The rows without the one of chat `chatId`, in their order.
QList<ChatItem> chatRowsWithout(const QList<ChatItem>& rows, const QString& chatId);

// What ChatListState::copyWith changes. An omitted member keeps the old value; `clearError`
// removes the error whatever `error` holds, otherwise a given `error` replaces it.
struct ChatListStateChange {
    std::optional<QList<ChatItem>> pinnedChats{};
    std::optional<QList<ChatItem>> regularChats{};
    std::optional<QHash<QString, QString>> typingByChat{};
    std::optional<bool> isLoading{};
    std::optional<bool> isSilentLoading{};
    std::optional<QString> error{};
    std::optional<bool> isInitialized{};
    bool clearError = false;
};

// The chat list as published: replaced as a whole, never changed in place.
struct ChatListState {
    QList<ChatItem> pinnedChats;   // rows with isPinned, in display order
    QList<ChatItem> regularChats;  // every other row, in display order
    QHash<QString, QString> typingByChat;
    bool isLoading = false;        // a visible full load runs
    bool isSilentLoading = false;  // a load behind the rows on screen runs
    std::optional<QString> error;  // of the last visible load, in the interface language
    bool isInitialized = false;    // filled once, from the server or a cache
    // Each publication gets the next number, so a replacement counts as new even when its
    // rows equal the old ones; copies of one published state compare equal.
    quint64 revision = 0;

    QList<ChatItem> allChats() const { return pinnedChats + regularChats; }

    ChatListState copyWith(const ChatListStateChange& change) const;

    friend bool operator==(const ChatListState&, const ChatListState&) = default;
};

QDebug operator<<(QDebug debug, ChatItemType type);
QDebug operator<<(QDebug debug, MessageContentType type);
QDebug operator<<(QDebug debug, const ChatItem& item);
QDebug operator<<(QDebug debug, const ChatListState& state);

}  // namespace zuvaro::app
