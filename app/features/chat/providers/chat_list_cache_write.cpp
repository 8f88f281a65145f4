// The chat list's rows as the local database keeps them, and the write of one row.
#include "app/features/chat/providers/chat_list_provider.h"

#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/models/chat_model.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QMetaObject>

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

storage::MessageType storedMessageType(const std::optional<MessageContentType>& type) {
    // A missing type is stored as text.
    switch (type.value_or(MessageContentType::text)) {
        case MessageContentType::text:
        case MessageContentType::poll:  // the stored rows know no polls
            return storage::MessageType::text;
        case MessageContentType::photo:
            return storage::MessageType::image;
        case MessageContentType::video:
            return storage::MessageType::video;
        case MessageContentType::voice:
            return storage::MessageType::voice;
        case MessageContentType::file:
            return storage::MessageType::file;
        case MessageContentType::sticker:
            return storage::MessageType::sticker;
        case MessageContentType::location:
            return storage::MessageType::location;
        case MessageContentType::contact:
            return storage::MessageType::contact;
        case MessageContentType::call:
            return storage::MessageType::call;
    }
    // No default label above, so compilers that check switches over enums can point out a new
    // enumerator; a value matching none is stored as text.
    return storage::MessageType::text;
}

storage::ChatType storedChatType(ChatItemType type) {
    switch (type) {
        case ChatItemType::private_:
            return storage::ChatType::private_;
        case ChatItemType::group:
            return storage::ChatType::group;
        // Channel leaves the switch and shares the final return with values that match no
        // enumerator.
        case ChatItemType::channel:
            break;
    }
    return storage::ChatType::channel;
}

}  // namespace

std::optional<Timestamp> normalizeChatListTime(const std::optional<Timestamp>& time) {
    // A time in year 1 or earlier counts as no time. The year is a local one, so the first instant
    // of year 1 in UTC falls in an earlier year in zones west of it, and `<=` still catches it.
    if (!time || time->toLocalFields().year <= 1) {
        return std::nullopt;
    }
    return time;
}

storage::ChatModel ChatListNotifier::_itemToChatModel(const ChatItem& item) const {
    storage::ChatModel row;
    row.accountId = _getCurrentUserId().value_or(QString());
    row.id = item.id;
    row.name = item.name;
    row.avatar = item.avatar;
    row.lastMessage = item.lastMessage;
    row.lastMessageSender = item.lastMessageSender;
    row.lastMessageMediaUrl = item.lastMessageMediaUrl;
    row.type = storedChatType(item.type);
    row.lastMessageType = storedMessageType(item.lastMessageType);
    row.lastMessageTime = normalizeChatListTime(item.lastMessageTime);
    row.unreadCount = item.unreadCount;
    row.isMuted = item.isMuted;
    row.isPinned = item.isPinned;
    row.isArchived = false;
    row.draft = item.draft;
    const int memberCount = item.memberCount();
    // A count of 0 or less is stored as absent, not as a number: 12 stays 12, 0 becomes null.
    row.memberCount = memberCount > 0 ? std::optional<qint64>(memberCount) : std::nullopt;
    row.peerUserId = item.targetUserId;
    row.lastMessageSeq = item.lastMessageSeq;
    // This and the next two fields are constants, not read from the item.
    row.lastSyncedSeq = 0;
    row.lastSyncedAt = std::nullopt;
    row.hasMessageGap = false;
    row.createdAt = item.createdAt;
    // The moment the row is built, not the time of the last message.
    row.updatedAt = Clock::current().now();
    return row;
}

// Returns before anything is stored. Failures later on are only printed, so the caller cannot tell
// whether the row was written.
void ChatListNotifier::_updateChatInCache(const ChatItem& item) {
    const std::optional<QString> accountId = _getCurrentUserId();
    // Rows belong to an account, so without one nothing is queued.
    if (!accountId || accountId->isEmpty()) {
        return;
    }
    // Later, on the UI thread; queued calls on one object run in the order they were made,
    // so two writes of one chat land in that order.
    QMetaObject::invokeMethod(
        this,
        [this, item] {
            // Covers a notifier that was disposed while the call waited but still exists as an
            // object.
            if (_disposed) {
                return;
            }
            try {
                // Built when the queued call runs, so updatedAt is close to the time of writing,
                // not the time of the request.
                const storage::ChatModel row = _itemToChatModel(item);
                storage::StorageResult<storage::IsarDatabase*> isar = _isar.isar();
                if (!isar) {
                    debugPrint(
                        QString(u"[Chat] Chat row not stored ("_s + item.id + u"): "_s + isar.error()));
                    return;
                }
                storage::IsarDatabase* database = isar.value();
                // The put's result is returned from the transaction function, and the outcome is
                // checked once, in `written`.
                const storage::StorageResult<void> written =
                    database->writeTxn([database, &row] { return database->chatModels().put(row); });
                if (!written) {
                    debugPrint(
                        QString(u"[Chat] Chat row not stored ("_s + item.id + u"): "_s + written.error()));
                }
            } catch (const std::exception& error) {
                // Qt does not support exceptions passing through its event loop, which is what
                // runs this call, so standard exceptions end here as a debug line.
                debugPrint(QString(u"[Chat] Chat row not stored ("_s + item.id + u"): "_s +
                                   QString::fromUtf8(error.what())));
            }
        },
        Qt::QueuedConnection);
}

}  // namespace zuvaro::app
