#pragma once

// The chat list's rows in their other forms: the server's list entries, the stored rows, and
// the JSON text kept in the preferences ("chat_window_<account>") for start-ups without a
// database; with the preview and sender normalisers they share. Pure functions, UI thread
// (the labels follow the current interface language).

#include "app/core/services/storage/storage_result.h"
#include "app/features/chat/models/chat_item.h"
#include "framework/json.h"
#include "framework/timestamp.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace zuvaro::storage {
class IsarDatabase;
struct ChatModel;
enum class MessageType : quint8;
}  // namespace zuvaro::storage

namespace zuvaro::app {

struct UserChat;

inline constexpr int kChatListWebCacheMaxRows = 100;
inline constexpr int kChatListDatabaseCacheMaxRows = 200;

// The six characters in which older data holds the Chinese name of the system sender.
QString legacySystemSenderMojibake();

// The trimmed name; the system sender's label for the legacy marker; a none or blank name as
// it came.
std::optional<QString> normalizePreviewSenderName(const std::optional<QString>& name);

// The kind of a last message from its wire type; none for none.
std::optional<MessageContentType> messageContentTypeFromWire(std::optional<qint64> wireType);

// The wire type of a structured record carried as a text (a transfer, red packet, contact
// card, location, call or file, as a JSON object), told from its members; none for any other text.
std::optional<qint64> structuredRecordWireType(const QString& text);

// The preview of a server list entry, from its text and wire type, for the account `accountId`.
// Without a wire type, a text that is a structured record previews as its kind.
QString normalizeServerChatPreview(const std::optional<QString>& text, std::optional<qint64> wireType,
                                   const std::optional<QString>& accountId);
// The preview of a stored row, from its text and stored kind.
QString normalizeStoredChatPreview(const std::optional<QString>& text, storage::MessageType type,
                                   const std::optional<QString>& accountId);

// A server list entry as a row, created `now`.
ChatItem chatItemFromServer(const UserChat& entry, Timestamp now, const std::optional<QString>& accountId);
// A stored row as a list row.
ChatItem chatItemFromModel(const storage::ChatModel& model, const std::optional<QString>& accountId);

// The two lists of a load.
struct ChatLists {
    QList<ChatItem> pinned;
    QList<ChatItem> regular;

    bool isEmpty() const { return pinned.isEmpty() && regular.isEmpty(); }
};

// The rows in their order, each id once (the first wins).
QList<ChatItem> uniqueChatRows(const QList<ChatItem>& rows);
// Split by the pin and each list sorted newest last message first (none as 1970, local);
// rows of one time keep their order. `rows` are unique already.
ChatLists splitChatLists(const QList<ChatItem>& rows);

// Whether the visible parts of a row differ.
bool chatItemChanged(const ChatItem& current, const ChatItem& next);
// Whether `next` shows anything other than the lists of `state`.
bool hasChatListChanges(const ChatListState& state, const ChatLists& next);

// Puts the rows in one write transaction; with `prune` the account's other stored rows go
// first, so its rows become exactly these.
storage::StorageResult<void> storeChatListRows(storage::IsarDatabase& database, const QString& accountId,
                                               const QList<storage::ChatModel>& rows, bool prune);

// ---- the JSON cache ----------------------------------------------------------------------

// "chat_window_" + the account; "" without an account (nothing is read or written then).
QString chatListWebCacheKey(const std::optional<QString>& accountId);

// One row as an object with the cache's keys in their order.
json::OrderedJson chatItemToCacheJson(const ChatItem& item);
// One cached element as a row. None without `error` for an element to skip (no object, no
// id); none with `error` set for a value of the wrong kind, which fails the whole cache.
std::optional<ChatItem> chatItemFromCacheJson(const QJsonValue& value, QString* error = nullptr);

// The cache text: the newest 100 rows by last message time alone (pins do not count).
QString encodeChatListCache(const QList<ChatItem>& rows);
// The cached rows, each id once; none with the reason when the text is no JSON array or holds
// a value of the wrong kind.
std::optional<QList<ChatItem>> decodeChatListCache(const QString& text, QString* error = nullptr);

}  // namespace zuvaro::app
