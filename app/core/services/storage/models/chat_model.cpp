#include "app/core/services/storage/models/chat_model.h"

#include "app/core/services/storage/collection_schema.h"
#include "app/core/services/storage/isar_id.h"
#include "framework/clock.h"

#include <QDebug>

#include <array>

namespace zuvaro::storage {

namespace {

using detail::IndexDef;
using detail::PropertyDef;
using detail::PropertyKind;
using P = ChatModel::Property;

constexpr std::array<QLatin1StringView, kChatTypeCount> kChatTypeNames = {
    QLatin1StringView("private"), QLatin1StringView("group"), QLatin1StringView("channel")};

constexpr std::array<QLatin1StringView, kMessageTypeCount> kMessageTypeNames = {
    QLatin1StringView("text"),    QLatin1StringView("image"),    QLatin1StringView("video"),
    QLatin1StringView("audio"),   QLatin1StringView("voice"),    QLatin1StringView("file"),
    QLatin1StringView("sticker"), QLatin1StringView("location"), QLatin1StringView("contact"),
    QLatin1StringView("system"),  QLatin1StringView("call"),
};

QVariant chatTypeVariant(int position) {
    return QVariant::fromValue(ChatType(position));
}

QVariant messageTypeVariant(int position) {
    return QVariant::fromValue(MessageType(position));
}

PropertyDef property(const char* name, PropertyKind kind, bool required) {
    return {QLatin1StringView(name), kind, required};
}

const std::array<PropertyDef, P::PropertyCount> kProperties = {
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

const std::array<IndexDef, 5> kIndexes = {
    IndexDef{QLatin1StringView("accountId_id"), true, {P::AccountId, P::Id}},
    IndexDef{QLatin1StringView("id"), false, {P::Id}},
    IndexDef{QLatin1StringView("lastMessageTime"), false, {P::LastMessageTime}},
    IndexDef{QLatin1StringView("isPinned"), false, {P::IsPinned}},
    IndexDef{QLatin1StringView("updatedAt"), false, {P::UpdatedAt}},
};

}  // namespace

QString enumText(ChatType type) {
    const auto i = std::size_t(type);
    return QStringLiteral("ChatType.") + (i < kChatTypeNames.size() ? kChatTypeNames[i] : kChatTypeNames[0]);
}

QString enumText(MessageType type) {
    const auto i = std::size_t(type);
    return QStringLiteral("MessageType.") +
           (i < kMessageTypeNames.size() ? kMessageTypeNames[i] : kMessageTypeNames[0]);
}

ChatModel::ChatModel() {
    const Timestamp now = Clock::current().now();
    createdAt = now;
    updatedAt = now;
}

qint64 ChatModel::isarId() const {
    return storage::isarId(accountKeyText(accountId, id));
}

QDebug operator<<(QDebug debug, ChatType type) {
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
    debug.nospace() << "ChatModel(" << c.accountId << ':' << c.id << ", " << c.type << ", name " << c.name
                    << ", last " << c.lastMessageType << " seq " << c.lastMessageSeq << ", unread "
                    << c.unreadCount << ", muted " << c.isMuted << ", pinned " << c.isPinned << ", archived "
                    << c.isArchived << ", gap " << c.hasMessageGap << ", syncedSeq " << c.lastSyncedSeq
                    << ", created " << c.createdAt << ", updated " << c.updatedAt;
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
    static const CollectionDef def{QLatin1StringView("ChatModel"), kProperties, kIndexes};
    return def;
}

QVariantList ModelTraits<ChatModel>::toRow(const ChatModel& c) {
    QVariantList row(P::PropertyCount);
    row[P::AccountId] = textColumn(c.accountId);
    row[P::Avatar] = textColumn(c.avatar);
    row[P::CreatedAt] = dateTimeColumn(c.createdAt);
    row[P::Draft] = textColumn(c.draft);
    row[P::HasMessageGap] = boolColumn(c.hasMessageGap);
    row[P::Id] = textColumn(c.id);
    row[P::IsArchived] = boolColumn(c.isArchived);
    row[P::IsMuted] = boolColumn(c.isMuted);
    row[P::IsPinned] = boolColumn(c.isPinned);
    row[P::LastMessage] = textColumn(c.lastMessage);
    row[P::LastMessageMediaUrl] = textColumn(c.lastMessageMediaUrl);
    row[P::LastMessageSender] = textColumn(c.lastMessageSender);
    row[P::LastMessageSeq] = int64Column(c.lastMessageSeq);
    row[P::LastMessageTime] = dateTimeColumn(c.lastMessageTime);
    row[P::LastMessageType] = enumColumn(c.lastMessageType);
    row[P::LastSyncedAt] = dateTimeColumn(c.lastSyncedAt);
    row[P::LastSyncedSeq] = int64Column(c.lastSyncedSeq);
    row[P::MemberCount] = int64Column(c.memberCount);
    row[P::Name] = textColumn(c.name);
    row[P::PeerUserId] = textColumn(c.peerUserId);
    row[P::Type] = enumColumn(c.type);
    row[P::UnreadCount] = int64Column(c.unreadCount);
    row[P::UpdatedAt] = dateTimeColumn(c.updatedAt);
    return row;
}

ChatModel ModelTraits<ChatModel>::fromRow(const QVariantList& row) {
    ChatModel c;
    c.accountId = textOf(row[P::AccountId]);
    c.avatar = optionalTextOf(row[P::Avatar]);
    c.createdAt = dateTimeOf(row[P::CreatedAt]);
    c.draft = optionalTextOf(row[P::Draft]);
    c.hasMessageGap = boolOf(row[P::HasMessageGap]);
    c.id = textOf(row[P::Id]);
    c.isArchived = boolOf(row[P::IsArchived]);
    c.isMuted = boolOf(row[P::IsMuted]);
    c.isPinned = boolOf(row[P::IsPinned]);
    c.lastMessage = optionalTextOf(row[P::LastMessage]);
    c.lastMessageMediaUrl = optionalTextOf(row[P::LastMessageMediaUrl]);
    c.lastMessageSender = optionalTextOf(row[P::LastMessageSender]);
    c.lastMessageSeq = int64Of(row[P::LastMessageSeq]);
    c.lastMessageTime = optionalDateTimeOf(row[P::LastMessageTime]);
    c.lastMessageType = MessageType(enumOf(row[P::LastMessageType]));
    c.lastSyncedAt = optionalDateTimeOf(row[P::LastSyncedAt]);
    c.lastSyncedSeq = int64Of(row[P::LastSyncedSeq]);
    c.memberCount = optionalInt64Of(row[P::MemberCount]);
    c.name = textOf(row[P::Name]);
    c.peerUserId = optionalTextOf(row[P::PeerUserId]);
    c.type = ChatType(enumOf(row[P::Type]));
    c.unreadCount = int64Of(row[P::UnreadCount]);
    c.updatedAt = dateTimeOf(row[P::UpdatedAt]);
    return c;
}

}  // namespace detail

}  // namespace zuvaro::storage
