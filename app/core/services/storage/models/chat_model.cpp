/*
 * Maps a chat list entry to and from a database row and describes its table to the generic storage
 * code. ChatProperty numbers tie the parts together: they index the property table, the lists
 * built by toRow() and read by fromRow(), and the columns named in the indexes. A new field
 * therefore needs its enumerator, its table entry and both conversions changed together, in the
 * same position. Enums go into the row through enumColumn(), while their text names serve
 * enumText() and the debug output.
 */
#include "app/core/services/storage/models/chat_model.h"

#include "app/core/services/storage/collection_schema.h"
#include "app/core/services/storage/isar_id.h"
#include "framework/clock.h"

#include <QDebug>

#include <array>

namespace zuvaro::storage {

namespace {

using detail::IndexDef;
using detail::property;
using detail::PropertyDef;
using detail::PropertyKind;
using ChatProperty = ChatModel::Property;

// Indexed by the ChatType value, so the order must follow the enum. A missing name would still
// compile and leave an empty text at the end.
constexpr std::array<QLatin1StringView, kChatTypeCount> kChatTypeNames = {
    QLatin1StringView("private"), QLatin1StringView("group"), QLatin1StringView("channel")};

// Follows the order of MessageType in the same way: position 4 is "voice" and position 10, the
// last, is "call".
constexpr std::array<QLatin1StringView, kMessageTypeCount> kMessageTypeNames = {
    QLatin1StringView("text"),    QLatin1StringView("image"),    QLatin1StringView("video"),
    QLatin1StringView("audio"),   QLatin1StringView("voice"),    QLatin1StringView("file"),
    QLatin1StringView("sticker"), QLatin1StringView("location"), QLatin1StringView("contact"),
    QLatin1StringView("system"),  QLatin1StringView("call"),
};

// Wraps a position as a typed ChatType value. There is no range check here; the property table
// lists the number of values next to this function.
QVariant chatTypeVariant(int position) {
    return QVariant::fromValue(ChatType(position));
}

QVariant messageTypeVariant(int position) {
    return QVariant::fromValue(MessageType(position));
}

// Entry n describes ChatProperty n; lastMessageType, for example, is entry 14 in both. A swapped
// pair would still compile but attach names and kinds to the wrong values. The flag is true for
// plain fields and false for those that are std::optional in ChatModel.
const std::array<PropertyDef, ChatProperty::PropertyCount> kChatProperties = {
    property("accountId", PropertyKind::Text, true),
    property("avatar", PropertyKind::Text, false),
    property("createdAt", PropertyKind::DateTime, true),
    property("draft", PropertyKind::Text, false),
    property("hasMessageGap", PropertyKind::Bool, true),
    property("id", PropertyKind::Text, true),
    property("isArchived", PropertyKind::Bool, true),
    property("isMuted", PropertyKind::Bool, true),
    property("isPinned", PropertyKind::Bool, true),
    property("lastMessage", PropertyKind::Text, false),
    property("lastMessageMediaUrl", PropertyKind::Text, false),
    property("lastMessageSender", PropertyKind::Text, false),
    property("lastMessageSeq", PropertyKind::Int64, true),
    property("lastMessageTime", PropertyKind::DateTime, false),
    PropertyDef{QLatin1StringView("lastMessageType"), PropertyKind::Enum, true, kMessageTypeCount,
                &messageTypeVariant},
    property("lastSyncedAt", PropertyKind::DateTime, false),
    property("lastSyncedSeq", PropertyKind::Int64, true),
    property("memberCount", PropertyKind::Int64, false),
    property("name", PropertyKind::Text, true),
    property("peerUserId", PropertyKind::Text, false),
    PropertyDef{QLatin1StringView("type"), PropertyKind::Enum, true, kChatTypeCount, &chatTypeVariant},
    property("unreadCount", PropertyKind::Int64, true),
    property("updatedAt", PropertyKind::DateTime, true),
};

// The accountId and id pair is what isarId() is built from, and its entry is the one with the flag
// set. The id alone can repeat, since two accounts may both hold the same chat.
const std::array<IndexDef, 5> kChatIndexes = {
    IndexDef{QLatin1StringView("accountId_id"), true, {ChatProperty::AccountId, ChatProperty::Id}},
    IndexDef{QLatin1StringView("id"), false, {ChatProperty::Id}},
    IndexDef{QLatin1StringView("lastMessageTime"), false, {ChatProperty::LastMessageTime}},
    IndexDef{QLatin1StringView("isPinned"), false, {ChatProperty::IsPinned}},
    IndexDef{QLatin1StringView("updatedAt"), false, {ChatProperty::UpdatedAt}},
};

}  // namespace

// A value outside the enum gets the first name instead of reading past the array: position 1 gives
// "ChatType.group", position 9 gives "ChatType.private".
QString enumText(ChatType type) {
    const auto i = std::size_t(type);
    return QStringLiteral("ChatType.") + (i < kChatTypeNames.size() ? kChatTypeNames[i] : kChatTypeNames[0]);
}

// Out-of-range values come out as "MessageType.text", so that text in a log can also stand for an
// unknown number, such as 11.
QString enumText(MessageType type) {
    const auto i = std::size_t(type);
    return QStringLiteral("MessageType.") +
           (i < kMessageTypeNames.size() ? kMessageTypeNames[i] : kMessageTypeNames[0]);
}

ChatModel::ChatModel() {
    // Read once, so both times of a new chat are exactly equal.
    const Timestamp now = Clock::current().now();
    createdAt = now;
    updatedAt = now;
}

qint64 ChatModel::isarId() const {
    // The namespace is needed: unqualified, the name would find this member function instead. The
    // key follows accountId and id, so both must be set before it is used, and changing either
    // gives another key.
    return storage::isarId(accountKeyText(accountId, id));
}

QDebug operator<<(QDebug debug, ChatType type) {
    // Restores the caller's quoting and spacing on return, so noquote() does not leak into what is
    // printed next.
    QDebugStateSaver saver(debug);
    debug.noquote() << enumText(type);
    return debug;
}

QDebug operator<<(QDebug debug, MessageType type) {
    QDebugStateSaver saver(debug);
    debug.noquote() << enumText(type);
    return debug;
}

QDebug operator<<(QDebug debug, const ChatModel& c) {
    QDebugStateSaver saver(debug);
    // The enum printers restore the stream state, so the name after c.type is still printed in
    // quotes.
    debug.nospace() << "ChatModel(" << c.accountId << ':' << c.id << ", " << c.type << ", name " << c.name
                    << ", last " << c.lastMessageType << " seq " << c.lastMessageSeq << ", unread "
                    << c.unreadCount << ", muted " << c.isMuted << ", pinned " << c.isPinned << ", archived "
                    << c.isArchived << ", gap " << c.hasMessageGap << ", syncedSeq " << c.lastSyncedSeq
                    << ", created " << c.createdAt << ", updated " << c.updatedAt;
    // Prints a field just when it holds a value: a memberCount of 12 adds ", memberCount 12", an
    // unset one adds nothing. This tells an unset field from an empty text, which still shows its
    // name.
    const auto optional = [&](const char* name, const auto& value) {
        if (value) {
            debug << ", " << name << ' ' << *value;
        }
    };
    optional("avatar", c.avatar);
    optional("lastMessage", c.lastMessage);
    optional("lastMessageSender", c.lastMessageSender);
    optional("lastMessageMediaUrl", c.lastMessageMediaUrl);
    optional("lastMessageTime", c.lastMessageTime);
    optional("draft", c.draft);
    optional("memberCount", c.memberCount);
    optional("peerUserId", c.peerUserId);
    optional("lastSyncedAt", c.lastSyncedAt);
    debug << ')';
    return debug;
}

namespace detail {

const CollectionDef& ModelTraits<ChatModel>::collection() {
    // Built at the first call and shared by later ones, so callers may keep the reference.
    static const CollectionDef def{QLatin1StringView("ChatModel"), kChatProperties, kChatIndexes};
    return def;
}

QVariantList ModelTraits<ChatModel>::toRow(const ChatModel& c) {
    // Starts with an invalid QVariant for each property; a property not assigned below would stay
    // that way, without a compile error.
    QVariantList row(ChatProperty::PropertyCount);
    row[ChatProperty::AccountId] = textColumn(c.accountId);
    row[ChatProperty::Avatar] = textColumn(c.avatar);
    row[ChatProperty::CreatedAt] = dateTimeColumn(c.createdAt);
    row[ChatProperty::Draft] = textColumn(c.draft);
    row[ChatProperty::HasMessageGap] = boolColumn(c.hasMessageGap);
    row[ChatProperty::Id] = textColumn(c.id);
    row[ChatProperty::IsArchived] = boolColumn(c.isArchived);
    row[ChatProperty::IsMuted] = boolColumn(c.isMuted);
    row[ChatProperty::IsPinned] = boolColumn(c.isPinned);
    row[ChatProperty::LastMessage] = textColumn(c.lastMessage);
    row[ChatProperty::LastMessageMediaUrl] = textColumn(c.lastMessageMediaUrl);
    row[ChatProperty::LastMessageSender] = textColumn(c.lastMessageSender);
    row[ChatProperty::LastMessageSeq] = int64Column(c.lastMessageSeq);
    row[ChatProperty::LastMessageTime] = dateTimeColumn(c.lastMessageTime);
    // Adding a message type at the end keeps existing positions; inserting or reordering one would
    // change what already stored positions mean.
    row[ChatProperty::LastMessageType] = enumColumn(c.lastMessageType);
    row[ChatProperty::LastSyncedAt] = dateTimeColumn(c.lastSyncedAt);
    row[ChatProperty::LastSyncedSeq] = int64Column(c.lastSyncedSeq);
    row[ChatProperty::MemberCount] = int64Column(c.memberCount);
    row[ChatProperty::Name] = textColumn(c.name);
    row[ChatProperty::PeerUserId] = textColumn(c.peerUserId);
    row[ChatProperty::Type] = enumColumn(c.type);
    row[ChatProperty::UnreadCount] = int64Column(c.unreadCount);
    row[ChatProperty::UpdatedAt] = dateTimeColumn(c.updatedAt);
    return row;
}

// The row must hold at least PropertyCount values in property order, since the indexing below does
// not handle a shorter list. Fields that may be unset use the optional readers, matching the false
// flags in kChatProperties.
ChatModel ModelTraits<ChatModel>::fromRow(const QVariantList& row) {
    // The constructor fills in the current time, but both timestamps are replaced by the stored
    // ones below.
    ChatModel c;
    c.accountId = textOf(row[ChatProperty::AccountId]);
    c.avatar = optionalTextOf(row[ChatProperty::Avatar]);
    c.createdAt = dateTimeOf(row[ChatProperty::CreatedAt]);
    c.draft = optionalTextOf(row[ChatProperty::Draft]);
    c.hasMessageGap = boolOf(row[ChatProperty::HasMessageGap]);
    c.id = textOf(row[ChatProperty::Id]);
    c.isArchived = boolOf(row[ChatProperty::IsArchived]);
    c.isMuted = boolOf(row[ChatProperty::IsMuted]);
    c.isPinned = boolOf(row[ChatProperty::IsPinned]);
    c.lastMessage = optionalTextOf(row[ChatProperty::LastMessage]);
    c.lastMessageMediaUrl = optionalTextOf(row[ChatProperty::LastMessageMediaUrl]);
    c.lastMessageSender = optionalTextOf(row[ChatProperty::LastMessageSender]);
    c.lastMessageSeq = int64Of(row[ChatProperty::LastMessageSeq]);
    c.lastMessageTime = optionalDateTimeOf(row[ChatProperty::LastMessageTime]);
    // The cast itself checks nothing, so any limit on the number has to come from enumOf().
    c.lastMessageType = MessageType(enumOf(row[ChatProperty::LastMessageType]));
    c.lastSyncedAt = optionalDateTimeOf(row[ChatProperty::LastSyncedAt]);
    c.lastSyncedSeq = int64Of(row[ChatProperty::LastSyncedSeq]);
    c.memberCount = optionalInt64Of(row[ChatProperty::MemberCount]);
    c.name = textOf(row[ChatProperty::Name]);
    c.peerUserId = optionalTextOf(row[ChatProperty::PeerUserId]);
    c.type = ChatType(enumOf(row[ChatProperty::Type]));
    c.unreadCount = int64Of(row[ChatProperty::UnreadCount]);
    c.updatedAt = dateTimeOf(row[ChatProperty::UpdatedAt]);
    return c;
}

}  // namespace detail

}  // namespace zuvaro::storage
