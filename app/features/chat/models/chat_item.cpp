/*
 * Turns the chat list's models into text and produces changed copies of them. Enum values and
 * their wire-style names are converted through arrays indexed by the enum's numeric value, and the
 * debug output reuses those same names. The time label of a row depends on a message time, a
 * current time and a language, so the formatter itself reads no global state; the row's own
 * accessor supplies the clock and the language. Updates go through const functions that copy the
 * object, apply the fields set in a change and return the result, leaving the source as it was.
 */
#include "app/features/chat/models/chat_item.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "framework/clock.h"

#include <QDate>
#include <QDebug>

#include <array>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Indexed by the numeric value of ChatItemType, so the order must match the enumerators: index 1
// is "group". Reordering either side alone changes the meaning of every name that moved.
constexpr std::array<QStringView, 3> kChatItemTypeNames = {u"private", u"group", u"channel"};
// The same index rule holds for MessageContentType. A new enumerator needs its name at the
// matching position and a larger array size.
constexpr std::array<QStringView, 10> kMessageContentTypeNames = {
    u"text", u"photo", u"video", u"voice", u"file", u"sticker", u"location", u"contact", u"poll", u"call",
};

// Linear search whose matching index becomes the enum value, so "video" at index 2 yields
// MessageContentType(2). The comparison is exact and case-sensitive; "Video" or an empty name
// gives nullopt, leaving the fallback to the caller.
template <typename Enum, std::size_t N>
std::optional<Enum> fromName(const std::array<QStringView, N>& names, QStringView name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) {
            return Enum(i);
        }
    }
    return std::nullopt;
}

// Pads but doesn't truncate: 7 becomes "07", while 12 stays "12".
QString twoDigits(int value) {
    return QString::number(value).rightJustified(2, u'0');
}

QString clockText(const DateTimeFields& fields) {
    return twoDigits(fields.hour) + u':' + twoDigits(fields.minute);
}

QString weekdayText(int dayOfWeek, AppLanguage language) {
    static const std::array<QString, 7> en = {u"Mon"_s, u"Tue"_s, u"Wed"_s, u"Thu"_s,
                                              u"Fri"_s, u"Sat"_s, u"Sun"_s};
    static const std::array<QString, 7> zhCN = {u"周一"_s, u"周二"_s, u"周三"_s, u"周四"_s,
                                                u"周五"_s, u"周六"_s, u"周日"_s};
    static const std::array<QString, 7> zhTW = {u"週一"_s, u"週二"_s, u"週三"_s, u"週四"_s,
                                                u"週五"_s, u"週六"_s, u"週日"_s};
    // Days are numbered from Monday = 1 to Sunday = 7, hence the minus one. The clamp keeps the
    // index inside the arrays even for 0, which QDate returns for an invalid date.
    const std::size_t index = std::size_t(qBound(1, dayOfWeek, 7) - 1);
    return pickText(language, en[index], zhCN[index], zhTW[index]);
}

}  // namespace

// Reads the array without a bounds check, so the value must be a declared enumerator.
QString chatItemTypeName(ChatItemType type) {
    return kChatItemTypeNames[std::size_t(type)].toString();
}

QString messageContentTypeName(MessageContentType type) {
    return kMessageContentTypeNames[std::size_t(type)].toString();
}

std::optional<ChatItemType> chatItemTypeFromName(QStringView name) {
    return fromName<ChatItemType>(kChatItemTypeNames, name);
}

std::optional<MessageContentType> messageContentTypeFromName(QStringView name) {
    return fromName<MessageContentType>(kMessageContentTypeNames, name);
}

QString enumText(ChatItemType type) {
    return u"ChatItemType."_s + chatItemTypeName(type);
}

QString enumText(MessageContentType type) {
    return u"MessageContentType."_s + messageContentTypeName(type);
}

// There is no default case, so compilers that check switches can warn about an enumerator that
// isn't handled. Private chats break out to the final return, which also gives every path a
// result.
ChatType chatTypeOf(ChatItemType type) {
    switch (type) {
        case ChatItemType::group:
            return ChatType::group;
        case ChatItemType::channel:
            return ChatType::channel;
        case ChatItemType::private_:
            break;
    }
    return ChatType::private_;
}

// Tests run from the youngest age to the oldest, and each relies on the earlier ones having
// returned. Ages are elapsed time in whole units, not calendar days: 90 seconds gives 1 minute,
// and 30 hours gives days == 1.
QString chatListTimeText(const std::optional<Timestamp>& time, Timestamp now, AppLanguage language) {
    if (!time) {
        return {};
    }
    const DateTimeFields local = time->toLocalFields();
    // Year 1 or earlier counts as "no time", so the row shows an empty label as it does for a
    // missing value.
    if (local.year <= 1) {
        return {};
    }
    const qint64 ageSeconds = std::chrono::floor<std::chrono::seconds>(now - *time).count();
    // A time ahead of the current clock gives a negative age and also lands here, so clock skew
    // never produces a negative count.
    if (ageSeconds < 60) {
        return pickText(language, u"Just now"_s, u"刚刚"_s, u"剛剛"_s);
    }
    const qint64 minutes = ageSeconds / 60;
    if (minutes < 60) {
        return QString::number(minutes) + pickText(language, u"m ago"_s, u"分钟前"_s, u"分鐘前"_s);
    }
    const qint64 hours = minutes / 60;
    if (hours < 24) {
        return clockText(local);
    }
    const qint64 days = hours / 24;
    if (days == 1) {
        return pickText(language, u"Yesterday "_s, u"昨天 "_s, u"昨天 "_s) + clockText(local);
    }
    if (days < 7) {
        // The weekday comes from the local date fields, so it agrees with the local clock time
        // printed after it.
        const int dayOfWeek = QDate(local.year, local.month, local.day).dayOfWeek();
        return weekdayText(dayOfWeek, language) + u' ' + clockText(local);
    }
    // From seven days on, the year is dropped when both times fall in the same local year: 5 March
    // reads "3/5", or "2023/3/5" when seen in a later year. Month and day aren't padded.
    if (local.year == now.toLocalFields().year) {
        return QString::number(local.month) + u'/' + QString::number(local.day);
    }
    return QString::number(local.year) + u'/' + QString::number(local.month) + u'/' +
           QString::number(local.day);
}

// Computed on each call from the current clock and language, so the label ages without any change
// to the item.
QString ChatItem::time() const {
    return chatListTimeText(lastMessageTime, Clock::current().now(), AppLocalizations::currentLanguage());
}

// An unset field in the change keeps the present value. For fields tested and assigned whole, such
// as avatar or lastMessage, unset therefore can't mean "clear". The id and type are not set from
// the change; they come with the initial copy.
ChatItem ChatItem::copyWith(const ChatItemChange& change) const {
    ChatItem next = *this;
    next.avatar = change.avatar ? change.avatar : avatar;
    next.description = change.description ? change.description : description;
    next.emojiAvatar = change.emojiAvatar ? change.emojiAvatar : emojiAvatar;
    next.hasMention = change.hasMention.value_or(hasMention);
    next.isMuted = change.isMuted.value_or(isMuted);
    next.isOnline = change.isOnline.value_or(isOnline);
    next.isPinned = change.isPinned.value_or(isPinned);
    next.isRead = change.isRead.value_or(isRead);
    next.isSentByMe = change.isSentByMe.value_or(isSentByMe);
    next.lastMessage = change.lastMessage ? change.lastMessage : lastMessage;
    if (change.lastMessageMediaUrl) {
        next.lastMessageMediaUrl = *change.lastMessageMediaUrl;
    }
    next.lastMessageSender = change.lastMessageSender ? change.lastMessageSender : lastMessageSender;
    next.lastMessageSeq = change.lastMessageSeq.value_or(lastMessageSeq);
    next.lastMessageTime = change.lastMessageTime ? change.lastMessageTime : lastMessageTime;
    next.lastMessageType = change.lastMessageType ? change.lastMessageType : lastMessageType;
    next.name = change.name.value_or(name);
    next.nicknameColor = change.nicknameColor ? change.nicknameColor : nicknameColor;
    next.unreadCount = change.unreadCount.value_or(unreadCount);
    return next;
}

// The lists and the typing map are replaced whole, not merged, so a caller must pass the complete
// new content. The revision isn't advanced here.
ChatListState ChatListState::copyWith(const ChatListStateChange& change) const {
    ChatListState next = *this;
    if (change.pinnedChats) {
        next.pinnedChats = *change.pinnedChats;
    }
    if (change.regularChats) {
        next.regularChats = *change.regularChats;
    }
    if (change.typingByChat) {
        next.typingByChat = *change.typingByChat;
    }
    next.isLoading = change.isLoading.value_or(isLoading);
    next.isSilentLoading = change.isSilentLoading.value_or(isSilentLoading);
    next.isInitialized = change.isInitialized.value_or(isInitialized);
    // clearError takes precedence over a new error in the same change. The separate flag is needed
    // because an unset error means "keep the old one".
    if (change.clearError) {
        next.error.reset();
    } else if (change.error) {
        next.error = change.error;
    }
    return next;
}

// noquote keeps QDebug from putting quotes around the QString. The saver restores the stream's
// settings on return, so a caller's own spacing and quoting survive.
QDebug operator<<(QDebug debug, ChatItemType type) {
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << enumText(type);
    return debug;
}

QDebug operator<<(QDebug debug, MessageContentType type) {
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << enumText(type);
    return debug;
}

// Optional parts are printed only when set, and flags only when true, which keeps the line short.
// Strings stay quoted here, so an empty name is still visible.
QDebug operator<<(QDebug debug, const ChatItem& item) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "ChatItem(" << item.id << ", " << item.name << ", " << item.type;
    if (item.lastMessage) {
        debug << ", last " << *item.lastMessage;
    }
    if (item.lastMessageType) {
        debug << ' ' << *item.lastMessageType;
    }
    if (item.lastMessageMediaUrl) {
        debug << ", media " << *item.lastMessageMediaUrl;
    }
    if (item.lastMessageTime) {
        debug << ", at " << *item.lastMessageTime;
    }
    debug << ", unread " << item.unreadCount;
    if (item.isPinned) {
        debug << ", pinned";
    }
    if (item.isMuted) {
        debug << ", muted";
    }
    if (item.hasMention) {
        debug << ", mention";
    }
    debug << ')';
    return debug;
}

// The revision comes first, so successive states can be told apart in a log.
QDebug operator<<(QDebug debug, const ChatListState& state) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "ChatListState(#" << state.revision << ", pinned " << state.pinnedChats << ", regular "
                    << state.regularChats;
    if (state.isLoading) {
        debug << ", loading";
    }
    if (state.isSilentLoading) {
        debug << ", silent loading";
    }
    if (state.error) {
        debug << ", error " << *state.error;
    }
    if (state.isInitialized) {
        debug << ", initialized";
    }
    debug << ')';
    return debug;
}

// Drops every row with this id, keeps the order of the rest and leaves the input unchanged. An
// unknown id yields a list with the same rows.
QList<ChatItem> chatRowsWithout(const QList<ChatItem>& rows, const QString& chatId) {
    QList<ChatItem> kept;
    kept.reserve(rows.size());
    for (const ChatItem& row : rows) {
        if (row.id != chatId) {
            kept.append(row);
        }
    }
    return kept;
}

}  // namespace zuvaro::app
