/*
 * Builds chat list rows from three sources, server entries, database records and a JSON text, and
 * writes them back to the latter two. Server and database rows get their preview from a normaliser
 * that turns message kinds, call records and system events into readable labels; the JSON form
 * stores the finished preview and reads it back as it is. Helpers remove duplicate ids, split rows
 * into pinned and regular lists sorted newest first, and tell whether a new pair of lists differs
 * from the current state. The functions keep no state between calls, so the account id and the
 * current time come from the caller, except that JSON decoding asks the clock when a creation time
 * is missing.
 */
#include "app/features/chat/providers/chat_list_json_cache.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/models/chat.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/models/chat_model.h"
#include "app/features/chat/providers/chat_list_previews.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/utils/system_message_text.h"
#include "framework/clock.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// fromUtf16 is called without a length and reads up to the closing zero, so the key must be a
// null-terminated literal.
QString label(const char16_t* key) {
    return _chatPreviewLabel(QString::fromUtf16(key));
}

// A system text of either form, resolved; none when the text is no system text.
std::optional<QString> systemPreview(const QString& trimmed, const std::optional<QString>& accountId) {
    if (!looksLikeServerSystemPreviewText(trimmed)) {
        return std::nullopt;
    }
    return resolveServerPreviewText(trimmed, accountId);
}

// A call without any text gets the plain call label; otherwise the text itself is handed on to be
// localised.
QString callPreview(const QString& trimmed) {
    return trimmed.isEmpty() ? label(u"call") : _localizedCallPreview(trimmed);
}

// Rows without a time sort as the first moment of 1970 in local time.
Timestamp missingTimeStandIn() {
    return Timestamp::fromDateTime(QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime));
}

// The sort is stable, so rows with equal times, including rows without a time, keep the order they
// came in. Times of 10:00, none and 12:00 end up as 12:00, 10:00, none.
void sortByTimeNewestFirst(QList<ChatItem>& rows) {
    const Timestamp standIn = missingTimeStandIn();
    std::stable_sort(rows.begin(), rows.end(), [standIn](const ChatItem& a, const ChatItem& b) {
        // The comparison must stay strict: with >= two equal rows would each come before the
        // other, which std::stable_sort does not allow.
        return a.lastMessageTime.value_or(standIn) > b.lastMessageTime.value_or(standIn);
    });
}

// ---- cache reading ------------------------------------------------------------------------

// Reads the members of one cached object; the first value of a wrong kind is kept.
class CacheObjectReader {
public:
    explicit CacheObjectReader(const QJsonObject& object) : m_object(object) {}

    const QString& error() const { return m_error; }

    // A key holding null counts as missing, which matches the writer: chatItemToCacheJson writes
    // null for a time or message type that is not set.
    bool present(const QString& key) const {
        const QJsonValue value = m_object.value(key);
        return !value.isUndefined() && !value.isNull();
    }

    std::optional<QString> optionalText(const QString& key) const {
        if (!present(key)) {
            return std::nullopt;
        }
        return json::asText(m_object.value(key));
    }

    QString text(const QString& key) const { return optionalText(key).value_or(QString()); }

    // Only a JSON true counts. A missing key, 1 or "true" reads as false and is not recorded as an
    // error.
    bool isTrue(const QString& key) const {
        const QJsonValue value = m_object.value(key);
        return value.isBool() && value.toBool();
    }

    // A missing or null number is 0 without an error, so a cache entry lacking a count still
    // loads. A present value of another kind is recorded, and the 0 returned then is discarded
    // with the row.
    qint64 integer(const QString& key) {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull()) {
            return 0;
        }
        if (!value.isDouble()) {
            fail(key, u"number"_s);
            return 0;
        }
        // A number beyond 64 bits is no count or sequence number that the cache holds.
        const double number = value.toDouble();
        // The upper bound is exclusive because 2^63 itself does not fit into qint64, while -2^63
        // does. Writing the test as a negated range also refuses NaN, for which both comparisons
        // are false.
        if (!(number >= -0x1p63 && number < 0x1p63)) {
            fail(key, u"integer"_s);
            return 0;
        }
        return qint64(number);
    }

    // Only the container has to be an array; its elements are converted to text whatever their
    // kind, so a numeric member id is accepted.
    QStringList textList(const QString& key) {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull()) {
            return {};
        }
        if (!value.isArray()) {
            fail(key, u"array"_s);
            return {};
        }
        QStringList list;
        for (const QJsonValue& element : value.toArray()) {
            list.append(json::asText(element));
        }
        return list;
    }

    // A missing, empty or non-text time is simply no time and records no error, so it cannot make
    // the whole cache unreadable the way a wrong count does.
    std::optional<Timestamp> time(const QString& key) const {
        const QJsonValue value = m_object.value(key);
        if (!value.isString() || value.toString().isEmpty()) {
            return std::nullopt;
        }
        return Timestamp::parseIso8601(value.toString());
    }

private:
    void fail(const QString& key, const QString& expected) {
        // Later failures do not overwrite the first, so the message names the first bad key in
        // reading order, for example "unread_count: expected number".
        if (m_error.isEmpty()) {
            m_error = key + u": expected "_s + expected;
        }
    }

    QJsonObject m_object;
    QString m_error;
};

// The value whose name is the raw value's text form, else the fallback.
template <typename Enum>
Enum enumByName(std::optional<Enum> (*fromName)(QStringView), const QJsonValue& raw, Enum fallback) {
    // A name that fromName does not know gives the fallback without an error, so an unfamiliar
    // type does not cost the row.
    return fromName(json::asText(raw)).value_or(fallback);
}

}  // namespace

// ---- normalisers -----------------------------------------------------------------------------

QString legacySystemSenderMojibake() {
    // Spelled as UTF-16 code units, the text does not depend on how the source file is encoded.
    // The closing 0 is needed, since fromUtf16 gets no length.
    static const char16_t kMarker[] = {0x7EEF, 0x837B, 0x7CBA, 0x5A11, 0x581F, 0x4F05, 0};
    return QString::fromUtf16(kMarker);
}

// Trims the name and replaces the legacy marker with the localised system name. " Ann " becomes
// "Ann", while a missing name stays missing and a blank one is returned untouched, spaces
// included.
std::optional<QString> normalizePreviewSenderName(const std::optional<QString>& name) {
    if (!name) {
        return name;
    }
    const QString trimmed = name->trimmed();
    if (trimmed.isEmpty()) {
        return name;
    }
    if (trimmed == legacySystemSenderMojibake()) {
        return pickText(u"System"_s, u"系统消息"_s, u"系統消息"_s);
    }
    return trimmed;
}

// No wire type gives no content type, but an unlisted number gives text. So a red packet (12) or a
// transfer (13) is typed as text here and gets its own label only through
// normalizeServerChatPreview.
std::optional<MessageContentType> messageContentTypeFromWire(std::optional<qint64> wireType) {
    if (!wireType) {
        return std::nullopt;
    }
    switch (*wireType) {
        case 2:
            return MessageContentType::photo;
        case 3:
            return MessageContentType::video;
        case 4:
            return MessageContentType::voice;
        case 5:
            return MessageContentType::file;
        case 6:
            return MessageContentType::location;
        case 8:
            return MessageContentType::sticker;
        case 10:
            return MessageContentType::contact;
        case 11:
            return MessageContentType::call;
        default:
            return MessageContentType::text;  // text, 7, 9, red packets, transfers, system, ...
    }
}

// Recognises a message record carried as JSON text by its member names and returns the matching
// wire type, or nullopt for ordinary text. The tests run in a fixed order and the first match
// wins, so moving one can change how a record with several of these keys is read.
std::optional<qint64> structuredRecordWireType(const QString& text) {
    const QString trimmed = text.trimmed();
    // A cheap test before the parser runs: ordinary text is turned away here. A text such as
    // "{hi}" passes it but is not valid JSON, and is rejected at the object check below.
    if (!trimmed.startsWith(u'{') || !trimmed.endsWith(u'}')) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8());
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject record = document.object();
    // has only asks whether the key exists, so a null value counts; holds below also wants the
    // value to be an object.
    const auto has = [&record](QStringView key) { return record.contains(key.toString()); };
    const auto holds = [&record](QStringView key) { return record.value(key.toString()).isObject(); };
    // Must come before the transfer test: a record with both total_count and amount is a red
    // packet (12), and with the order swapped it would be taken for a transfer (13).
    if (has(u"total_amount") || has(u"total_count") || has(u"remaining_count") || has(u"red_packet_id")) {
        return 12;
    }
    if (has(u"amount") || has(u"transfer_id")) {
        return 13;
    }
    if (has(u"call_type") || has(u"call_id")) {
        return 11;
    }
    // One coordinate is not enough: latitude without longitude is no location, unless there is a
    // nested location object.
    if ((has(u"latitude") && has(u"longitude")) || holds(u"location")) {
        return 6;
    }
    // user_id alone says too little to make a contact, so a nickname or username must come with
    // it, or else a nested contact object.
    if (holds(u"contact") || (has(u"user_id") && (has(u"nickname") || has(u"username")))) {
        return 10;
    }
    // A url and a name alone do not make a file; a size or MIME type is needed as well, unless
    // there is a file object or a file_name key.
    if (holds(u"file") || has(u"file_name") ||
        (has(u"url") && has(u"name") && (has(u"size") || has(u"mime_type")))) {
        return 5;
    }
    return std::nullopt;
}

// Tries, in this order, a JSON record in the text, a system text, and finally the wire type. With
// the text {"amount":5} and no wire type, the record is recognised as 13 and previews as the
// transfer label instead of raw JSON.
QString normalizeServerChatPreview(const std::optional<QString>& text, std::optional<qint64> wireType,
                                   const std::optional<QString>& accountId) {
    const QString trimmed = text.value_or(QString()).trimmed();
    // A record carried as the text (a transfer, a red packet, ...) previews as its kind, by its
    // wire type, or told from its members when there is none (a global search hit); a system
    // event's payload and a typed text keep their own rules.
    if (const std::optional<qint64> recordType = structuredRecordWireType(trimmed);
        recordType && !isKnownSystemEventPayload(trimmed)) {
        // A given wire type overrules the guess from the members. If a text message (type 1)
        // consists of JSON that looks like a transfer, kind is 1, neither branch below applies,
        // and the typed text is shown as it stands.
        const qint64 kind = wireType.value_or(*recordType);
        if (kind == 11) {
            const QJsonObject call = QJsonDocument::fromJson(trimmed.toUtf8()).object();
            // Members that are not text are passed on as missing instead of being converted, so a
            // numeric call_type does not reach the localiser as a word.
            const auto textOf = [&call](const char16_t* key) -> std::optional<QString> {
                const QJsonValue value = call.value(QString::fromUtf16(key));
                return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
            };
            const QJsonValue duration = call.value(u"duration"_s);
            return _localizedCallPreview(
                textOf(u"text"), textOf(u"call_type"), textOf(u"status"),
                duration.isDouble() ? std::optional<qint64>(qint64(duration.toDouble())) : std::nullopt);
        }
        if (kind == 5 || kind == 6 || kind == 10 || kind == 12 || kind == 13) {
            // Calls itself with an empty text so that the raw record cannot show up and the kind
            // alone picks the label. It goes no deeper than once, since an empty text is never
            // recognised as a record.
            return normalizeServerChatPreview(QString(), kind, accountId);
        }
    }
    // Runs before the wire type is looked at, so a system text is resolved even when it arrives
    // under another type, such as plain text.
    if (std::optional<QString> system = systemPreview(trimmed, accountId)) {
        return *system;
    }
    // -1 stands for a missing wire type; no case uses it, so such a preview falls to the default
    // and shows the trimmed text.
    switch (wireType.value_or(-1)) {
        case 2:
            return label(u"photo");
        case 3:
            return label(u"video");
        case 4:
            return label(u"voice");
        case 5:
            return label(u"file");
        case 6:
            return label(u"location");
        case 8:
            return label(u"sticker");
        case 10:
            return label(u"contact");
        case 12:
            return label(u"red_packet");
        case 13:
            return label(u"transfer");
        case 11:
            return callPreview(trimmed);
        case 99:
            return resolveSystemMessageText(trimmed, accountId);
        default:
            return trimmed;
    }
}

// The stored counterpart of normalizeServerChatPreview. A system text again goes first, but JSON
// records are not looked for: apart from that the stored type alone decides, and a text message is
// returned trimmed.
QString normalizeStoredChatPreview(const std::optional<QString>& text, storage::MessageType type,
                                   const std::optional<QString>& accountId) {
    const QString trimmed = text.value_or(QString()).trimmed();
    if (std::optional<QString> system = systemPreview(trimmed, accountId)) {
        return *system;
    }
    switch (type) {
        case storage::MessageType::text:
            return trimmed;
        case storage::MessageType::image:
            return label(u"photo");
        case storage::MessageType::video:
            return label(u"video");
        case storage::MessageType::audio:
        case storage::MessageType::voice:
            return label(u"voice");
        case storage::MessageType::file:
            return label(u"file");
        case storage::MessageType::sticker:
            return label(u"sticker");
        case storage::MessageType::location:
            return label(u"location");
        case storage::MessageType::contact:
            return label(u"contact");
        case storage::MessageType::system:
            return resolveSystemMessageText(trimmed, accountId);
        case storage::MessageType::call:
            return callPreview(trimmed);
    }
    // Reached only by a value that none of the cases names; the text is then shown as it is.
    return trimmed;
}

// ---- conversions ----------------------------------------------------------------------------

ChatItem chatItemFromServer(const UserChat& entry, Timestamp now, const std::optional<QString>& accountId) {
    // The row shares the previews and sender rules of this code, while the current time is handed
    // in by the caller rather than read here.
    ChatItem row;
    row.id = entry.chatId;
    // Only a missing name is replaced by the localised "Unknown"; an empty one is taken over as it
    // is.
    row.name = entry.name ? *entry.name : pickText(u"Unknown"_s, u"未知"_s, u"未知"_s);
    row.avatar = entry.avatar;
    row.lastMessage = normalizeServerChatPreview(entry.lastMsgText, entry.lastMsgType, accountId);
    row.lastMessageTime = entry.lastMsgTime;
    row.unreadCount = int(entry.unreadCount);
    row.isPinned = entry.isPinned;
    row.isMuted = entry.isMuted;
    row.pendingJoinRequestCount = int(entry.pendingRequestCount.value_or(0));
    // Either sign is enough: a count of 2 sets the flag even when the server sends no flag, and a
    // flag without a count sets it while the count stays 0.
    row.hasPendingJoinRequests = row.pendingJoinRequestCount >= 1 || entry.pendingRequest.value_or(false);
    // 2 is a group and 3 a channel; any other number, including one not known here, is treated as
    // a private chat.
    row.type = entry.type == 2   ? ChatItemType::group
               : entry.type == 3 ? ChatItemType::channel
                                 : ChatItemType::private_;
    row.lastMessageSender = normalizePreviewSenderName(entry.lastMsgSender);
    row.lastMessageType = messageContentTypeFromWire(entry.lastMsgType);
    row.lastMessageMediaUrl = entry.lastMsgMediaUrl;
    // Holds the time passed in by the caller, not a creation time from the server entry, so it
    // must not be read as the age of the chat.
    row.createdAt = now;
    row.targetUserId = entry.targetId;
    row.targetUserUuid = entry.targetUuid;
    row.username = entry.username;
    row.realMemberCount = int(entry.memberCount);
    row.emojiAvatar = entry.emojiAvatar;
    row.nicknameColor = entry.nicknameColor;
    row.vipLevel = int(entry.vip.level);
    row.vipBadge = entry.vip.badge;
    row.vipBadgeIcon = entry.vip.badgeIcon;
    row.isVipActive = entry.vip.isActive;
    row.lastMessageSeq = entry.lastMsgSeq;
    return row;
}

// The stored type serves twice: it picks the preview label through normalizeStoredChatPreview, and
// the switch below maps it to the row's content type.
ChatItem chatItemFromModel(const storage::ChatModel& model, const std::optional<QString>& accountId) {
    ChatItem row;
    row.id = model.id;
    row.name = model.name;
    row.avatar = model.avatar;
    row.lastMessage = normalizeStoredChatPreview(model.lastMessage, model.lastMessageType, accountId);
    row.lastMessageTime = normalizeChatListTime(model.lastMessageTime);
    row.unreadCount = int(model.unreadCount);
    row.isPinned = model.isPinned;
    row.isMuted = model.isMuted;
    row.lastMessageMediaUrl = model.lastMessageMediaUrl;
    row.createdAt = model.createdAt;
    row.lastMessageSeq = model.lastMessageSeq;
    row.lastMessageSender = normalizePreviewSenderName(model.lastMessageSender);
    switch (model.lastMessageType) {
        case storage::MessageType::image:
            row.lastMessageType = MessageContentType::photo;
            break;
        case storage::MessageType::video:
            row.lastMessageType = MessageContentType::video;
            break;
        case storage::MessageType::voice:
            row.lastMessageType = MessageContentType::voice;
            break;
        case storage::MessageType::file:
            row.lastMessageType = MessageContentType::file;
            break;
        case storage::MessageType::sticker:
            row.lastMessageType = MessageContentType::sticker;
            break;
        case storage::MessageType::location:
            row.lastMessageType = MessageContentType::location;
            break;
        case storage::MessageType::contact:
            row.lastMessageType = MessageContentType::contact;
            break;
        case storage::MessageType::call:
            row.lastMessageType = MessageContentType::call;
            break;
        case storage::MessageType::text:
        case storage::MessageType::audio:
        case storage::MessageType::system:
            row.lastMessageType = MessageContentType::text;
            break;
    }
    // Anything that is neither private nor a group becomes a channel, whereas chatItemFromServer
    // falls back to a private chat.
    row.type = model.type == storage::ChatType::private_ ? ChatItemType::private_
               : model.type == storage::ChatType::group  ? ChatItemType::group
                                                         : ChatItemType::channel;
    // Only the plain id is filled in here, not targetUserUuid, so code that looks for a row by the
    // peer's UUID will not find one built from the database until fresh data supplies it.
    row.targetUserId = model.peerUserId;
    row.realMemberCount = int(model.memberCount.value_or(0));
    return row;
}

// The first row with an id wins and the order is kept: ids a, b, a give a, b with the data of the
// first a. Callers who want the newer of two rows have to put it first.
QList<ChatItem> uniqueChatRows(const QList<ChatItem>& rows) {
    QList<ChatItem> unique;
    unique.reserve(rows.size());
    QSet<QString> seen;
    seen.reserve(rows.size());
    for (const ChatItem& row : rows) {
        if (seen.contains(row.id)) {
            continue;
        }
        seen.insert(row.id);
        unique.append(row);
    }
    return unique;
}

// A row goes into exactly one of the two lists, and each list is sorted on its own, so an old
// pinned chat is not measured against newer regular ones.
ChatLists splitChatLists(const QList<ChatItem>& rows) {
    ChatLists lists;
    for (const ChatItem& row : rows) {
        (row.isPinned ? lists.pinned : lists.regular).append(row);
    }
    sortByTimeNewestFirst(lists.pinned);
    sortByTimeNewestFirst(lists.regular);
    return lists;
}

// Compares a chosen set of fields, not the whole row. A difference only in another field, such as
// type, lastMessageSeq or isOnline, counts as no change, so a new field that should count must be
// added here.
bool chatItemChanged(const ChatItem& current, const ChatItem& next) {
    return current.id != next.id || current.lastMessage != next.lastMessage ||
           current.lastMessageMediaUrl != next.lastMessageMediaUrl ||
           current.lastMessageTime != next.lastMessageTime || current.unreadCount != next.unreadCount ||
           current.hasMention != next.hasMention || current.isPinned != next.isPinned ||
           current.isMuted != next.isMuted || current.name != next.name || current.avatar != next.avatar;
}

bool hasChatListChanges(const ChatListState& state, const ChatLists& next) {
    // Equal sizes are also what makes the loops below valid, since they use the index of one list
    // to read from the other.
    if (state.pinnedChats.size() != next.pinned.size() || state.regularChats.size() != next.regular.size()) {
        return true;
    }
    for (qsizetype i = 0; i < next.pinned.size(); ++i) {
        // Rows are compared place by place, so two chats that swapped positions count as a change
        // through their ids, even if their contents are the same.
        if (chatItemChanged(state.pinnedChats.at(i), next.pinned.at(i))) {
            return true;
        }
    }
    for (qsizetype i = 0; i < next.regular.size(); ++i) {
        if (chatItemChanged(state.regularChats.at(i), next.regular.at(i))) {
            return true;
        }
    }
    return false;
}

// Runs as one write transaction. With prune set, stored rows of this account that are missing from
// the given rows are deleted first; without it, the given rows are only put and the others stay.
storage::StorageResult<void> storeChatListRows(storage::IsarDatabase& database, const QString& accountId,
                                               const QList<storage::ChatModel>& rows, bool prune) {
    return database.writeTxn([&database, &accountId, &rows, prune]() -> storage::StorageResult<void> {
        if (prune) {
            // The ids of the rows to keep. If rows is empty, nothing is kept, and pruning deletes
            // the account's whole stored chat list, so an empty list must mean "no chats" and not
            // "not loaded".
            QSet<QString> kept;
            kept.reserve(rows.size());
            for (const storage::ChatModel& row : rows) {
                kept.insert(row.id);
            }
            // The search is limited to this account, so the chats another account has stored are
            // not pruned.
            storage::StorageResult<QList<storage::ChatModel>> existing =
                database.chatModels().filter().accountIdEqualTo(accountId).findAll();
            if (!existing) {
                return storage::StorageResult<void>::failure(existing.error());
            }
            QList<qint64> gone;
            for (const storage::ChatModel& stored : existing.value()) {
                if (!kept.contains(stored.id)) {
                    // Rows are matched by chat id but deleted by their database key, which is what
                    // deleteAll is given.
                    gone.append(stored.isarId());
                }
            }
            if (!gone.isEmpty()) {
                const storage::StorageResult<qint64> removed = database.chatModels().deleteAll(gone);
                // A failed search or delete returns before putAll, so the new rows are not put
                // after an incomplete clean-up.
                if (!removed) {
                    return storage::StorageResult<void>::failure(removed.error());
                }
            }
        }
        return database.chatModels().putAll(rows);
    });
}

// ---- the JSON cache -------------------------------------------------------------------------

QString chatListWebCacheKey(const std::optional<QString>& accountId) {
    // An empty key means there is no account to cache for; callers have to check for it before
    // using the key. Account "42" gives "chat_window_42".
    if (!accountId || accountId->isEmpty()) {
        return {};
    }
    return u"chat_window_"_s + *accountId;
}

json::OrderedJson chatItemToCacheJson(const ChatItem& item) {
    using json::OrderedJson;
    // A missing time is written as null and present ones in UTC, so the text does not depend on
    // the device's time zone.
    const auto time = [](const std::optional<Timestamp>& value) {
        return value ? OrderedJson(value->toIso8601Utc()) : OrderedJson();
    };
    std::vector<OrderedJson> memberIds;
    memberIds.reserve(size_t(item.memberIds.size()));
    for (const QString& id : item.memberIds) {
        memberIds.emplace_back(id);
    }
    // The names must match those in chatItemFromCacheJson. Fields not listed here, such as
    // isOnline and the VIP fields, are lost in the cache and come back with their defaults.
    // real_member_count holds the result of memberCount(), which the reader puts into
    // realMemberCount.
    return OrderedJson::object({
        {u"id"_s, item.id},
        {u"name"_s, item.name},
        {u"avatar"_s, OrderedJson::optional(item.avatar)},
        {u"last_message"_s, OrderedJson::optional(item.lastMessage)},
        {u"last_message_time"_s, time(item.lastMessageTime)},
        {u"unread_count"_s, item.unreadCount},
        {u"is_pinned"_s, item.isPinned},
        {u"is_muted"_s, item.isMuted},
        {u"pending_join_request_count"_s, item.pendingJoinRequestCount},
        {u"has_pending_join_requests"_s, item.hasPendingJoinRequests},
        {u"type"_s, chatItemTypeName(item.type)},
        {u"draft"_s, OrderedJson::optional(item.draft)},
        {u"last_message_sender"_s, OrderedJson::optional(item.lastMessageSender)},
        {u"last_message_type"_s,
         item.lastMessageType ? OrderedJson(messageContentTypeName(*item.lastMessageType)) : OrderedJson()},
        {u"last_message_media_url"_s, OrderedJson::optional(item.lastMessageMediaUrl)},
        {u"is_sent_by_me"_s, item.isSentByMe},
        {u"is_read"_s, item.isRead},
        {u"member_ids"_s, OrderedJson::array(std::move(memberIds))},
        {u"description"_s, OrderedJson::optional(item.description)},
        {u"created_at"_s, item.createdAt.toIso8601Utc()},
        {u"target_user_id"_s, OrderedJson::optional(item.targetUserId)},
        {u"target_user_uuid"_s, OrderedJson::optional(item.targetUserUuid)},
        {u"username"_s, OrderedJson::optional(item.username)},
        {u"real_member_count"_s, item.memberCount()},
        {u"emoji_avatar"_s, OrderedJson::optional(item.emojiAvatar)},
        {u"nickname_color"_s, OrderedJson::optional(item.nicknameColor)},
        {u"last_message_seq"_s, item.lastMessageSeq},
        {u"has_mention"_s, item.hasMention},
    });
}

// Returns nullopt in two ways. With error filled, a value had the wrong kind and
// decodeChatListCache rejects the whole text; with error left alone, the element is no object or
// has no id and is just skipped.
std::optional<ChatItem> chatItemFromCacheJson(const QJsonValue& value, QString* error) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    CacheObjectReader read(object);
    ChatItem row;
    row.id = read.text(u"id"_s);
    row.name = read.text(u"name"_s);
    row.avatar = read.optionalText(u"avatar"_s);
    row.lastMessage = read.optionalText(u"last_message"_s);
    row.lastMessageTime = read.time(u"last_message_time"_s);
    row.unreadCount = int(read.integer(u"unread_count"_s));
    row.isPinned = read.isTrue(u"is_pinned"_s);
    row.isMuted = read.isTrue(u"is_muted"_s);
    row.pendingJoinRequestCount = int(read.integer(u"pending_join_request_count"_s));
    row.hasPendingJoinRequests = read.isTrue(u"has_pending_join_requests"_s);
    row.type = enumByName(&chatItemTypeFromName, object.value(u"type"), ChatItemType::private_);
    row.draft = read.optionalText(u"draft"_s);
    row.lastMessageSender = normalizePreviewSenderName(read.optionalText(u"last_message_sender"_s));
    // A missing type stays unset, while a present but unknown name becomes text. Without the check
    // both would end up as text.
    if (read.present(u"last_message_type"_s)) {
        row.lastMessageType = enumByName(&messageContentTypeFromName, object.value(u"last_message_type"),
                                         MessageContentType::text);
    }
    row.lastMessageMediaUrl = read.optionalText(u"last_message_media_url"_s);
    row.isSentByMe = read.isTrue(u"is_sent_by_me"_s);
    row.isRead = read.isTrue(u"is_read"_s);
    row.memberIds = read.textList(u"member_ids"_s);
    row.description = read.optionalText(u"description"_s);
    // A cache entry without a readable creation time gets the current time, as this field is not
    // optional.
    row.createdAt = read.time(u"created_at"_s).value_or(Clock::current().now());
    row.targetUserId = read.optionalText(u"target_user_id"_s);
    row.targetUserUuid = read.optionalText(u"target_user_uuid"_s);
    row.username = read.optionalText(u"username"_s);
    row.realMemberCount = int(read.integer(u"real_member_count"_s));
    row.emojiAvatar = read.optionalText(u"emoji_avatar"_s);
    row.nicknameColor = read.optionalText(u"nickname_color"_s);
    row.lastMessageSeq = read.integer(u"last_message_seq"_s);
    row.hasMention = read.isTrue(u"has_mention"_s);
    // The reader collects errors while the row is being filled, so one check at the end covers the
    // fields above. Only the numbers and the member list can report one; texts, flags, times and
    // enum names cannot.
    if (!read.error().isEmpty()) {
        if (error) {
            *error = read.error();
        }
        return std::nullopt;
    }
    // Without an id a row cannot be told from others or opened, so it is dropped without an error.
    if (row.id.isEmpty()) {
        return std::nullopt;
    }
    return row;
}

QString encodeChatListCache(const QList<ChatItem>& rows) {
    QList<ChatItem> sorted = rows;
    // Sorting has to come before the cut below, so that the newest rows survive. Pinned chats get
    // no precedence: an old pinned chat beyond the limit is dropped like any other.
    sortByTimeNewestFirst(sorted);
    if (sorted.size() > kChatListWebCacheMaxRows) {
        sorted.resize(kChatListWebCacheMaxRows);
    }
    std::vector<json::OrderedJson> elements;
    elements.reserve(size_t(sorted.size()));
    // as_const keeps the loop from detaching the list, which would copy the rows for a read-only
    // walk.
    for (const ChatItem& row : std::as_const(sorted)) {
        elements.push_back(chatItemToCacheJson(row));
    }
    return json::writeJson(json::OrderedJson::array(std::move(elements)));
}

// Accepts the text as a whole or not at all: invalid JSON, a top level that is not an array, or
// one value of the wrong kind gives nullopt with a reason. An empty array is valid and gives an
// empty list, so callers can tell "no chats" from "unreadable".
std::optional<QList<ChatItem>> decodeChatListCache(const QString& text, QString* error) {
    const auto fail = [error](const QString& reason) -> std::optional<QList<ChatItem>> {
        if (error) {
            *error = reason;
        }
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return fail(parseError.errorString());
    }
    if (!document.isArray()) {
        return fail(u"expected array"_s);
    }
    const QJsonArray elements = document.array();
    QList<ChatItem> rows;
    rows.reserve(elements.size());
    for (qsizetype i = 0; i < elements.size(); ++i) {
        QString elementError;
        std::optional<ChatItem> row = chatItemFromCacheJson(elements.at(i), &elementError);
        // The error text, not the missing row, decides here. A wrong kind in the fourth element is
        // reported as "[3] unread_count: expected number", the index counting from 0.
        if (!elementError.isEmpty()) {
            return fail(u"["_s + QString::number(i) + u"] "_s + elementError);
        }
        // No row and no error means the element was no object or had no id; it is passed over and
        // the rest is still used.
        if (row) {
            rows.append(std::move(*row));
        }
    }
    // If an id appears twice, the earlier row is kept; in a text from encodeChatListCache that is
    // the one with the newer last message.
    return uniqueChatRows(rows);
}

}  // namespace zuvaro::app
