#include "app/core/services/storage/models/message_model.h"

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
using P = MessageModel::Property;

constexpr std::array<QLatin1StringView, kMsgTypeCount> kMsgTypeNames = {
    QLatin1StringView("text"),    QLatin1StringView("image"),     QLatin1StringView("video"),
    QLatin1StringView("audio"),   QLatin1StringView("voice"),     QLatin1StringView("file"),
    QLatin1StringView("sticker"), QLatin1StringView("gif"),       QLatin1StringView("location"),
    QLatin1StringView("contact"), QLatin1StringView("poll"),      QLatin1StringView("system"),
    QLatin1StringView("call"),    QLatin1StringView("redPacket"), QLatin1StringView("transfer"),
};

constexpr std::array<QLatin1StringView, kMsgStatusCount> kMsgStatusNames = {
    QLatin1StringView("sending"), QLatin1StringView("sent"),   QLatin1StringView("delivered"),
    QLatin1StringView("read"),    QLatin1StringView("failed"),
};

QVariant msgTypeVariant(int position) {
    return QVariant::fromValue(MsgType(position));
}

QVariant msgStatusVariant(int position) {
    return QVariant::fromValue(MsgStatus(position));
}

PropertyDef text(const char* name, bool required) {
    return {QLatin1StringView(name), PropertyKind::Text, required};
}

const std::array<PropertyDef, P::PropertyCount> kProperties = {
    text("accountId", true),
    PropertyDef{QLatin1StringView("burnAfterRead"), PropertyKind::Bool, true},
    PropertyDef{QLatin1StringView("burnAfterSeconds"), PropertyKind::Int64, true},
    PropertyDef{QLatin1StringView("cachedAt"), PropertyKind::DateTime, true},
    text("chatId", true),
    text("contactAvatar", false),
    text("contactName", false),
    text("contactUserId", false),
    text("contactUsername", false),
    text("content", true),
    PropertyDef{QLatin1StringView("createdAt"), PropertyKind::DateTime, true},
    PropertyDef{QLatin1StringView("editedAt"), PropertyKind::DateTime, false},
    text("fileName", false),
    text("forwardFrom", false),
    text("id", true),
    PropertyDef{QLatin1StringView("isDeleted"), PropertyKind::Bool, true},
    PropertyDef{QLatin1StringView("isOutgoing"), PropertyKind::Bool, true},
    PropertyDef{QLatin1StringView("isRead"), PropertyKind::Bool, true},
    text("localPath", false),
    PropertyDef{QLatin1StringView("mediaDuration"), PropertyKind::Int64, false},
    PropertyDef{QLatin1StringView("mediaHeight"), PropertyKind::Int64, false},
    PropertyDef{QLatin1StringView("mediaSize"), PropertyKind::Int64, false},
    PropertyDef{QLatin1StringView("mediaWidth"), PropertyKind::Int64, false},
    text("reactions", false),
    text("remoteUrl", false),
    text("replyToId", false),
    text("replyToPreview", false),
    text("senderAvatar", false),
    text("senderEmojiAvatar", false),
    text("senderId", true),
    text("senderName", true),
    text("senderNicknameColor", false),
    PropertyDef{QLatin1StringView("seq"), PropertyKind::Int64, true},
    PropertyDef{QLatin1StringView("status"), PropertyKind::Enum, true, kMsgStatusCount, &msgStatusVariant},
    text("thumbnail", false),
    PropertyDef{QLatin1StringView("type"), PropertyKind::Enum, true, kMsgTypeCount, &msgTypeVariant},
};

const std::array<IndexDef, 5> kIndexes = {
    IndexDef{QLatin1StringView("accountId_id"), true, {P::AccountId, P::Id}},
    IndexDef{QLatin1StringView("id"), false, {P::Id}},
    IndexDef{QLatin1StringView("chatId_createdAt"), false, {P::ChatId, P::CreatedAt}},
    IndexDef{QLatin1StringView("senderId"), false, {P::SenderId}},
    IndexDef{QLatin1StringView("createdAt"), false, {P::CreatedAt}},
};

}  // namespace

QString enumText(MsgType type) {
    const auto i = std::size_t(type);
    return QStringLiteral("MsgType.") + (i < kMsgTypeNames.size() ? kMsgTypeNames[i] : kMsgTypeNames[0]);
}

QString enumText(MsgStatus status) {
    const auto i = std::size_t(status);
    return QStringLiteral("MsgStatus.") +
           (i < kMsgStatusNames.size() ? kMsgStatusNames[i] : kMsgStatusNames[0]);
}

MessageModel::MessageModel() {
    const Timestamp now = Clock::current().now();
    createdAt = now;
    cachedAt = now;
}

qint64 MessageModel::isarId() const {
    return storage::isarId(accountKeyText(accountId, id));
}

QDebug operator<<(QDebug debug, MsgType type) {
    QDebugStateSaver saver(debug);
    debug.noquote() << enumText(type);
    return debug;
}

QDebug operator<<(QDebug debug, MsgStatus status) {
    QDebugStateSaver saver(debug);
    debug.noquote() << enumText(status);
    return debug;
}

QDebug operator<<(QDebug debug, const MessageModel& m) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "MessageModel(" << m.accountId << ':' << m.id << ", chat " << m.chatId << ", "
                    << m.type << ", " << m.status << ", seq " << m.seq << ", sender " << m.senderId << ' '
                    << m.senderName << ", content " << m.content << ", created " << m.createdAt << ", cached "
                    << m.cachedAt;
    if (m.editedAt) {
        debug << ", edited " << *m.editedAt;
    }
    debug << ", outgoing " << m.isOutgoing << ", read " << m.isRead << ", deleted " << m.isDeleted
          << ", burn " << m.burnAfterRead << '/' << m.burnAfterSeconds;
    const auto optional = [&](const char* name, const auto& value) {
        if (value) {
            debug << ", " << name << ' ' << *value;
        }
    };
    optional("senderAvatar", m.senderAvatar);
    optional("senderNicknameColor", m.senderNicknameColor);
    optional("senderEmojiAvatar", m.senderEmojiAvatar);
    optional("localPath", m.localPath);
    optional("remoteUrl", m.remoteUrl);
    optional("thumbnail", m.thumbnail);
    optional("mediaWidth", m.mediaWidth);
    optional("mediaHeight", m.mediaHeight);
    optional("mediaSize", m.mediaSize);
    optional("mediaDuration", m.mediaDuration);
    optional("fileName", m.fileName);
    optional("replyToId", m.replyToId);
    optional("replyToPreview", m.replyToPreview);
    optional("forwardFrom", m.forwardFrom);
    optional("reactions", m.reactions);
    optional("contactUserId", m.contactUserId);
    optional("contactName", m.contactName);
    optional("contactAvatar", m.contactAvatar);
    optional("contactUsername", m.contactUsername);
    debug << ')';
    return debug;
}

namespace detail {

const CollectionDef& ModelTraits<MessageModel>::collection() {
    static const CollectionDef def{QLatin1StringView("MessageModel"), kProperties, kIndexes};
    return def;
}

QVariantList ModelTraits<MessageModel>::toRow(const MessageModel& m) {
    QVariantList row(P::PropertyCount);
    row[P::AccountId] = textColumn(m.accountId);
    row[P::BurnAfterRead] = boolColumn(m.burnAfterRead);
    row[P::BurnAfterSeconds] = int64Column(m.burnAfterSeconds);
    row[P::CachedAt] = dateTimeColumn(m.cachedAt);
    row[P::ChatId] = textColumn(m.chatId);
    row[P::ContactAvatar] = textColumn(m.contactAvatar);
    row[P::ContactName] = textColumn(m.contactName);
    row[P::ContactUserId] = textColumn(m.contactUserId);
    row[P::ContactUsername] = textColumn(m.contactUsername);
    row[P::Content] = textColumn(m.content);
    row[P::CreatedAt] = dateTimeColumn(m.createdAt);
    row[P::EditedAt] = dateTimeColumn(m.editedAt);
    row[P::FileName] = textColumn(m.fileName);
    row[P::ForwardFrom] = textColumn(m.forwardFrom);
    row[P::Id] = textColumn(m.id);
    row[P::IsDeleted] = boolColumn(m.isDeleted);
    row[P::IsOutgoing] = boolColumn(m.isOutgoing);
    row[P::IsRead] = boolColumn(m.isRead);
    row[P::LocalPath] = textColumn(m.localPath);
    row[P::MediaDuration] = int64Column(m.mediaDuration);
    row[P::MediaHeight] = int64Column(m.mediaHeight);
    row[P::MediaSize] = int64Column(m.mediaSize);
    row[P::MediaWidth] = int64Column(m.mediaWidth);
    row[P::Reactions] = textColumn(m.reactions);
    row[P::RemoteUrl] = textColumn(m.remoteUrl);
    row[P::ReplyToId] = textColumn(m.replyToId);
    row[P::ReplyToPreview] = textColumn(m.replyToPreview);
    row[P::SenderAvatar] = textColumn(m.senderAvatar);
    row[P::SenderEmojiAvatar] = textColumn(m.senderEmojiAvatar);
    row[P::SenderId] = textColumn(m.senderId);
    row[P::SenderName] = textColumn(m.senderName);
    row[P::SenderNicknameColor] = textColumn(m.senderNicknameColor);
    row[P::Seq] = int64Column(m.seq);
    row[P::Status] = enumColumn(m.status);
    row[P::Thumbnail] = textColumn(m.thumbnail);
    row[P::Type] = enumColumn(m.type);
    return row;
}

MessageModel ModelTraits<MessageModel>::fromRow(const QVariantList& row) {
    MessageModel m;
    m.accountId = textOf(row[P::AccountId]);
    m.burnAfterRead = boolOf(row[P::BurnAfterRead]);
    m.burnAfterSeconds = int64Of(row[P::BurnAfterSeconds]);
    m.cachedAt = dateTimeOf(row[P::CachedAt]);
    m.chatId = textOf(row[P::ChatId]);
    m.contactAvatar = optionalTextOf(row[P::ContactAvatar]);
    m.contactName = optionalTextOf(row[P::ContactName]);
    m.contactUserId = optionalTextOf(row[P::ContactUserId]);
    m.contactUsername = optionalTextOf(row[P::ContactUsername]);
    m.content = textOf(row[P::Content]);
    m.createdAt = dateTimeOf(row[P::CreatedAt]);
    m.editedAt = optionalDateTimeOf(row[P::EditedAt]);
    m.fileName = optionalTextOf(row[P::FileName]);
    m.forwardFrom = optionalTextOf(row[P::ForwardFrom]);
    m.id = textOf(row[P::Id]);
    m.isDeleted = boolOf(row[P::IsDeleted]);
    m.isOutgoing = boolOf(row[P::IsOutgoing]);
    m.isRead = boolOf(row[P::IsRead]);
    m.localPath = optionalTextOf(row[P::LocalPath]);
    m.mediaDuration = optionalInt64Of(row[P::MediaDuration]);
    m.mediaHeight = optionalInt64Of(row[P::MediaHeight]);
    m.mediaSize = optionalInt64Of(row[P::MediaSize]);
    m.mediaWidth = optionalInt64Of(row[P::MediaWidth]);
    m.reactions = optionalTextOf(row[P::Reactions]);
    m.remoteUrl = optionalTextOf(row[P::RemoteUrl]);
    m.replyToId = optionalTextOf(row[P::ReplyToId]);
    m.replyToPreview = optionalTextOf(row[P::ReplyToPreview]);
    m.senderAvatar = optionalTextOf(row[P::SenderAvatar]);
    m.senderEmojiAvatar = optionalTextOf(row[P::SenderEmojiAvatar]);
    m.senderId = textOf(row[P::SenderId]);
    m.senderName = textOf(row[P::SenderName]);
    m.senderNicknameColor = optionalTextOf(row[P::SenderNicknameColor]);
    m.seq = int64Of(row[P::Seq]);
    m.status = MsgStatus(enumOf(row[P::Status]));
    m.thumbnail = optionalTextOf(row[P::Thumbnail]);
    m.type = MsgType(enumOf(row[P::Type]));
    return m;
}

}  // namespace detail

}  // namespace zuvaro::storage
