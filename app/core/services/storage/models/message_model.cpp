/*
 * Converts a chat message between its C++ record, the positional row that storage works with, and
 * debug text. MessageModel::Property holds it together: the property table, the index list, toRow
 * and fromRow all address a column by the same number, so a change to one must reach the others
 * and the SQL migrations. A new record takes its times from the current clock, goes out through
 * toRow and comes back through fromRow, which overwrites those starting values.
 */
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
using MessageProperty = MessageModel::Property;

// Indexed by the numeric value of MsgType, so the order must follow the enum: redPacket is 13 and
// finds its name at index 13. Too many names do not compile, but too few do and leave empty names
// at the end. Rows store the position, so a new type belongs after transfer; inserting one earlier
// would change what existing rows mean.
constexpr std::array<QLatin1StringView, kMsgTypeCount> kMsgTypeNames = {
    QLatin1StringView("text"),    QLatin1StringView("image"),     QLatin1StringView("video"),
    QLatin1StringView("audio"),   QLatin1StringView("voice"),     QLatin1StringView("file"),
    QLatin1StringView("sticker"), QLatin1StringView("gif"),       QLatin1StringView("location"),
    QLatin1StringView("contact"), QLatin1StringView("poll"),      QLatin1StringView("system"),
    QLatin1StringView("call"),    QLatin1StringView("redPacket"), QLatin1StringView("transfer"),
};

// Follows the order of MsgStatus in the same way. The numbers are no scale of progress: failed is
// 4 and read is 3, so a test for "delivered or later" by number would also accept failed messages.
constexpr std::array<QLatin1StringView, kMsgStatusCount> kMsgStatusNames = {
    QLatin1StringView("sending"), QLatin1StringView("sent"),   QLatin1StringView("delivered"),
    QLatin1StringView("read"),    QLatin1StringView("failed"),
};

// Gives the property table a way to build the enum from a position, so the QVariant holds a
// MsgType and not a plain int. MsgType is a quint8, so the cast keeps the low eight bits: 256
// would come out as text.
QVariant msgTypeVariant(int position) {
    return QVariant::fromValue(MsgType(position));
}

QVariant msgStatusVariant(int position) {
    return QVariant::fromValue(MsgStatus(position));
}

// The view does not copy the name, so pass a string literal or other text that outlives the table.
PropertyDef text(const char* name, bool required) {
    return {QLatin1StringView(name), PropertyKind::Text, required};
}

// Entry n describes property n: "chatId" is entry 4, as is Property::ChatId. The compiler does not
// check the pairing, so two swapped lines would exchange the names and kinds of two columns. The
// columns of the first migration's table have the same order, after isarId. The flag is true for a
// plain member and false for a std::optional one.
const std::array<PropertyDef, MessageProperty::PropertyCount> kMessageProperties = {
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

// True marks a unique index. It covers account and id together, so two accounts can each hold
// message "m1", but one account cannot hold it twice. The list is no exact mirror of the SQL: the
// second migration replaces the plain createdAt index with a wider one led by the same column, and
// the third adds one over chat, account and seq.
const std::array<IndexDef, 5> kMessageIndexes = {
    IndexDef{QLatin1StringView("accountId_id"), true, {MessageProperty::AccountId, MessageProperty::Id}},
    IndexDef{QLatin1StringView("id"), false, {MessageProperty::Id}},
    IndexDef{
        QLatin1StringView("chatId_createdAt"), false, {MessageProperty::ChatId, MessageProperty::CreatedAt}},
    IndexDef{QLatin1StringView("senderId"), false, {MessageProperty::SenderId}},
    IndexDef{QLatin1StringView("createdAt"), false, {MessageProperty::CreatedAt}},
};

}  // namespace

// A value beyond the table gets the first name instead of reading past the end: MsgType(20) gives
// "MsgType.text", so that text does not prove the number was 0.
QString enumText(MsgType type) {
    const auto i = std::size_t(type);
    return QStringLiteral("MsgType.") + (i < kMsgTypeNames.size() ? kMsgTypeNames[i] : kMsgTypeNames[0]);
}

QString enumText(MsgStatus status) {
    const auto i = std::size_t(status);
    return QStringLiteral("MsgStatus.") +
           (i < kMsgStatusNames.size() ? kMsgStatusNames[i] : kMsgStatusNames[0]);
}

// Reads the clock once, so both times are equal in a new record; two readings could differ.
MessageModel::MessageModel() {
    const Timestamp now = Clock::current().now();
    createdAt = now;
    cachedAt = now;
}

// Worked out from the current accountId and id on each call, so set both first. The storage::
// qualifier is needed because the bare name would find this member, which takes no argument.
qint64 MessageModel::isarId() const {
    return storage::isarId(accountKeyText(accountId, id));
}

// Copies of a QDebug share one stream, so the saver has to put the caller's quoting back. Without
// it, the sender and content that follow the type in a printed message would lose their quotes.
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

// Automatic spacing is turned off because the literals carry their own separators; the saver
// restores it for the caller.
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
    // Tests for presence, not for content: a mediaSize of 0 still prints as ", mediaSize 0", and a
    // present but empty fileName still prints its label.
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

// Built on the first call and shared by later ones. The name is also the SQL table's name and the
// prefix of its indexes, as in MessageModel_chatId_createdAt, so a rename here needs a matching
// migration.
const CollectionDef& ModelTraits<MessageModel>::collection() {
    static const CollectionDef def{QLatin1StringView("MessageModel"), kMessageProperties, kMessageIndexes};
    return def;
}

// Slots are filled by number, so the order of these lines is free, but a property left out would
// keep an invalid QVariant without a compile error. The row has no slot for isarId: slot 0 is
// accountId, although the table's first column is isarId.
QVariantList ModelTraits<MessageModel>::toRow(const MessageModel& m) {
    QVariantList row(MessageProperty::PropertyCount);
    row[MessageProperty::AccountId] = textColumn(m.accountId);
    row[MessageProperty::BurnAfterRead] = boolColumn(m.burnAfterRead);
    row[MessageProperty::BurnAfterSeconds] = int64Column(m.burnAfterSeconds);
    row[MessageProperty::CachedAt] = dateTimeColumn(m.cachedAt);
    row[MessageProperty::ChatId] = textColumn(m.chatId);
    row[MessageProperty::ContactAvatar] = textColumn(m.contactAvatar);
    row[MessageProperty::ContactName] = textColumn(m.contactName);
    row[MessageProperty::ContactUserId] = textColumn(m.contactUserId);
    row[MessageProperty::ContactUsername] = textColumn(m.contactUsername);
    row[MessageProperty::Content] = textColumn(m.content);
    row[MessageProperty::CreatedAt] = dateTimeColumn(m.createdAt);
    row[MessageProperty::EditedAt] = dateTimeColumn(m.editedAt);
    row[MessageProperty::FileName] = textColumn(m.fileName);
    row[MessageProperty::ForwardFrom] = textColumn(m.forwardFrom);
    row[MessageProperty::Id] = textColumn(m.id);
    row[MessageProperty::IsDeleted] = boolColumn(m.isDeleted);
    row[MessageProperty::IsOutgoing] = boolColumn(m.isOutgoing);
    row[MessageProperty::IsRead] = boolColumn(m.isRead);
    row[MessageProperty::LocalPath] = textColumn(m.localPath);
    row[MessageProperty::MediaDuration] = int64Column(m.mediaDuration);
    row[MessageProperty::MediaHeight] = int64Column(m.mediaHeight);
    row[MessageProperty::MediaSize] = int64Column(m.mediaSize);
    row[MessageProperty::MediaWidth] = int64Column(m.mediaWidth);
    row[MessageProperty::Reactions] = textColumn(m.reactions);
    row[MessageProperty::RemoteUrl] = textColumn(m.remoteUrl);
    row[MessageProperty::ReplyToId] = textColumn(m.replyToId);
    row[MessageProperty::ReplyToPreview] = textColumn(m.replyToPreview);
    row[MessageProperty::SenderAvatar] = textColumn(m.senderAvatar);
    row[MessageProperty::SenderEmojiAvatar] = textColumn(m.senderEmojiAvatar);
    row[MessageProperty::SenderId] = textColumn(m.senderId);
    row[MessageProperty::SenderName] = textColumn(m.senderName);
    row[MessageProperty::SenderNicknameColor] = textColumn(m.senderNicknameColor);
    row[MessageProperty::Seq] = int64Column(m.seq);
    row[MessageProperty::Status] = enumColumn(m.status);
    row[MessageProperty::Thumbnail] = textColumn(m.thumbnail);
    row[MessageProperty::Type] = enumColumn(m.type);
    return row;
}

// Reverses toRow slot by slot, so the row must hold indexes 0 to 35 in property order. Plain
// members and std::optional members use different readers; keep the choice in step with the flag
// in the property table.
MessageModel ModelTraits<MessageModel>::fromRow(const QVariantList& row) {
    // The constructor sets the current time and defaults such as isOutgoing = true. Each property
    // is assigned below, so none of these remains; a new property without a line here would
    // quietly keep its default instead of the stored value.
    MessageModel m;
    m.accountId = textOf(row[MessageProperty::AccountId]);
    m.burnAfterRead = boolOf(row[MessageProperty::BurnAfterRead]);
    m.burnAfterSeconds = int64Of(row[MessageProperty::BurnAfterSeconds]);
    m.cachedAt = dateTimeOf(row[MessageProperty::CachedAt]);
    m.chatId = textOf(row[MessageProperty::ChatId]);
    m.contactAvatar = optionalTextOf(row[MessageProperty::ContactAvatar]);
    m.contactName = optionalTextOf(row[MessageProperty::ContactName]);
    m.contactUserId = optionalTextOf(row[MessageProperty::ContactUserId]);
    m.contactUsername = optionalTextOf(row[MessageProperty::ContactUsername]);
    m.content = textOf(row[MessageProperty::Content]);
    m.createdAt = dateTimeOf(row[MessageProperty::CreatedAt]);
    m.editedAt = optionalDateTimeOf(row[MessageProperty::EditedAt]);
    m.fileName = optionalTextOf(row[MessageProperty::FileName]);
    m.forwardFrom = optionalTextOf(row[MessageProperty::ForwardFrom]);
    m.id = textOf(row[MessageProperty::Id]);
    m.isDeleted = boolOf(row[MessageProperty::IsDeleted]);
    m.isOutgoing = boolOf(row[MessageProperty::IsOutgoing]);
    m.isRead = boolOf(row[MessageProperty::IsRead]);
    m.localPath = optionalTextOf(row[MessageProperty::LocalPath]);
    m.mediaDuration = optionalInt64Of(row[MessageProperty::MediaDuration]);
    m.mediaHeight = optionalInt64Of(row[MessageProperty::MediaHeight]);
    m.mediaSize = optionalInt64Of(row[MessageProperty::MediaSize]);
    m.mediaWidth = optionalInt64Of(row[MessageProperty::MediaWidth]);
    m.reactions = optionalTextOf(row[MessageProperty::Reactions]);
    m.remoteUrl = optionalTextOf(row[MessageProperty::RemoteUrl]);
    m.replyToId = optionalTextOf(row[MessageProperty::ReplyToId]);
    m.replyToPreview = optionalTextOf(row[MessageProperty::ReplyToPreview]);
    m.senderAvatar = optionalTextOf(row[MessageProperty::SenderAvatar]);
    m.senderEmojiAvatar = optionalTextOf(row[MessageProperty::SenderEmojiAvatar]);
    m.senderId = textOf(row[MessageProperty::SenderId]);
    m.senderName = textOf(row[MessageProperty::SenderName]);
    m.senderNicknameColor = optionalTextOf(row[MessageProperty::SenderNicknameColor]);
    m.seq = int64Of(row[MessageProperty::Seq]);
    m.status = MsgStatus(enumOf(row[MessageProperty::Status]));
    m.thumbnail = optionalTextOf(row[MessageProperty::Thumbnail]);
    m.type = MsgType(enumOf(row[MessageProperty::Type]));
    return m;
}

}  // namespace detail

}  // namespace zuvaro::storage
