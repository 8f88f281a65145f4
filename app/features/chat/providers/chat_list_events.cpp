// The chat list's live chat events: profile and presence changes of chat peers, join results,
// chat settings, edits and recalls of a row's last message, member mutes and permissions; and
// the preview texts of a row's last message.
#include "app/core/i18n/pick_text.h"
#include "app/core/models/message.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/models/chat_model.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/utils/system_message_text.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/json.h"
#include "framework/state/provider_container.h"

#include <QJsonValue>
#include <QMetaObject>

#include <cmath>
#include <exception>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Frame keys of the wrong kind end the handler: the connection's dispatcher logs the throw.
[[noreturn]] void wrongKind(QStringView key, QStringView expected) {
    // The message reads like: frame key "seq": expected number. It is built as a QString and
    // handed to the exception as UTF-8.
    throw std::runtime_error(QString(u"frame key \""_s + key + u"\": expected "_s + expected).toStdString());
}

// QJsonObject::value gives Undefined for a missing key and Null for an explicit null; the readers
// below treat the two alike, so a sender may leave a key out or send null.
bool isAbsent(const QJsonValue& value) {
    return value.isUndefined() || value.isNull();
}

// A key read as text: text or absent.
std::optional<QString> readText(const QJsonObject& frame, QStringView key) {
    // An empty text counts as present: "" comes back as an empty QString, not as nullopt, so
    // callers that need a non-empty value have to check for that themselves. A number or an object
    // here throws.
    const QJsonValue value = frame.value(key);
    if (isAbsent(value)) {
        return std::nullopt;
    }
    if (!value.isString()) {
        wrongKind(key, u"text");
    }
    return value.toString();
}

// A key converted to text: any kind, in its text form.
std::optional<QString> convertText(const QJsonObject& frame, QStringView key) {
    // More lenient than readText: an id sent as a number is accepted and compared in its text
    // form, where readText would end the handler.
    const QJsonValue value = frame.value(key);
    if (isAbsent(value)) {
        return std::nullopt;
    }
    return json::asText(value);
}

// A key read as an integer: a number (truncated) or absent.
std::optional<qint64> readInteger(const QJsonObject& frame, QStringView key) {
    const QJsonValue value = frame.value(key);
    if (isAbsent(value)) {
        return std::nullopt;
    }
    if (!value.isDouble()) {
        wrongKind(key, u"number");
    }
    if (json::isInteger(value)) {
        return value.toInteger();
    }
    const double real = value.toDouble();
    // Infinity and NaN have no integer value, and converting them to qint64 is undefined, so they
    // are refused before the truncation.
    if (!std::isfinite(real)) {
        wrongKind(key, u"number");
    }
    // Truncation goes toward zero: 3.9 becomes 3 and -3.9 becomes -3.
    return qint64(std::trunc(real));
}

// A key read as a boolean: a boolean or absent.
std::optional<bool> readBoolean(const QJsonObject& frame, QStringView key) {
    const QJsonValue value = frame.value(key);
    if (isAbsent(value)) {
        return std::nullopt;
    }
    // There is no loose reading of truth here: 1 or "true" is a wrong kind and throws, and only a
    // missing or null key gives nullopt.
    if (!value.isBool()) {
        wrongKind(key, u"boolean");
    }
    return value.toBool();
}

// A frame may name the peer by UUID or by plain id, so either match is enough. Group and channel
// rows never match, even if one of their target fields equals the id.
bool hasPeer(const ChatItem& row, const QString& userId) {
    return row.type == ChatItemType::private_ && ((row.targetUserUuid && *row.targetUserUuid == userId) ||
                                                  (row.targetUserId && *row.targetUserId == userId));
}

// The revoker's own side wins over the chat type: with byMe set, a group row also says "You
// revoked a message". Otherwise group and channel rows say "Someone", and private rows name the
// other party.
QString recallText(bool byMe, ChatItemType chatType) {
    if (byMe) {
        return pickText(u"You revoked a message"_s, u"你撤回了一条消息"_s, u"你撤回了一則訊息"_s);
    }
    if (chatType != ChatItemType::private_) {
        return pickText(u"Someone revoked a message"_s, u"有人撤回了一条消息"_s, u"有人撤回了一則訊息"_s);
    }
    return pickText(u"The other party revoked a message"_s, u"对方撤回了一条消息"_s, u"對方撤回了一則訊息"_s);
}

}  // namespace

// The order is a contract with _registerChatEventHandlers, which picks the types by index.
// Inserting or moving an entry here without the same change there would send frames to the wrong
// handler.
QStringList ChatListNotifier::chatEventFrameTypes() {
    return {u"profile_updated"_s,         u"user_profile"_s,    u"join_approved"_s,
            u"join_rejected"_s,           u"chat_update"_s,     u"user_status"_s,
            u"message_edited"_s,          u"message_revoked"_s, u"member_mute_status_changed"_s,
            u"chat_permissions_updated"_s};
}

void ChatListNotifier::_registerChatEventHandlers() {
    if (!_wsService) {
        return;
    }
    // As for the main handlers: a guard, so that a frame after dispose finds nothing to do.
    const QPointer<ChatListNotifier> self(this);
    // Ties one frame type to one member function. The registered lambda holds its own copies of
    // self and method, so it does not depend on this local helper once registration is over.
    const auto bind = [this, self](const QString& type,
                                   void (ChatListNotifier::*method)(const QJsonObject&)) {
        _handlerRegistrations.push_back(
            _wsService->registerHandler(type, [self, method](const QJsonObject& frame) {
                // The pointer is tested before _disposed, since reading _disposed through a
                // destroyed notifier would be invalid; QPointer turns null when the object goes
                // away.
                if (self && !self->_disposed) {
                    ((*self).*method)(frame);
                }
            }));
    };
    // Each index below must name the same event as the entry at that place in chatEventFrameTypes;
    // for example types[7] is "message_revoked" and goes to _onMessageRevokedFrame.
    const QStringList types = chatEventFrameTypes();
    bind(types[0], &ChatListNotifier::_onProfileUpdatedFrame);
    bind(types[1], &ChatListNotifier::_onUserProfileFrame);
    bind(types[2], &ChatListNotifier::_onJoinApprovedFrame);
    bind(types[3], &ChatListNotifier::_onJoinRejectedFrame);
    bind(types[4], &ChatListNotifier::_onChatUpdateFrame);
    bind(types[5], &ChatListNotifier::_onUserStatusFrame);
    bind(types[6], &ChatListNotifier::_onMessageEditedFrame);
    bind(types[7], &ChatListNotifier::_onMessageRevokedFrame);
    bind(types[8], &ChatListNotifier::_onMemberMuteStatusFrame);
    bind(types[9], &ChatListNotifier::_onChatPermissionsFrame);
}

// ---- Profiles -----------------------------------------------------------------------------------

void ChatListNotifier::_onProfileUpdatedFrame(const QJsonObject&) {
    // The frame's content is not used. It only triggers a new fetch of the current user, when
    // there is an auth service, and a silent refresh of the list; neither is awaited.
    if (_auth) {
        fireAndForget(_auth->getCurrentUser());
    }
    fireAndForget(silentRefresh(true));
}

// Works in two steps: the rows are updated first, then the open chat's detail is invalidated if
// the frame concerns it. The second step needs an active chat and a provider reference, while the
// first runs without them.
void ChatListNotifier::_onUserProfileFrame(const QJsonObject& frame) {
    _handleUserProfileUpdate(frame);
    if (!_activeChatId || _activeChatId->isEmpty() || !_ref) {
        return;
    }
    const QString activeChatId = *_activeChatId;
    const std::optional<QString> chatId = convertText(frame, u"chat_id");
    const std::optional<QString> userId = convertText(frame, u"user_id");
    // A frame that names the open chat settles the matter without a user id. Otherwise the open
    // chat's row is looked up below and must be a private chat with this user.
    if (chatId && *chatId == activeChatId) {
        invalidateChatDetail(*_ref, activeChatId);
        return;
    }
    if (!userId) {
        return;
    }
    for (const ChatItem& row : state().allChats()) {
        if (row.id == activeChatId && hasPeer(row, *userId)) {
            invalidateChatDetail(*_ref, activeChatId);
            return;
        }
    }
}

// Reads the new profile values once, applies them to both lists, and publishes and stores only
// when some row belongs to this user. Absent keys stay nullopt, which _applyProfileUpdateToChat
// takes as "leave the row's value".
void ChatListNotifier::_handleUserProfileUpdate(const QJsonObject& frame) {
    if (_disposed) {
        return;
    }
    const std::optional<QString> userId = convertText(frame, u"user_id");
    if (!userId || userId->isEmpty()) {
        return;
    }
    std::optional<QString> avatar = readText(frame, u"avatar");
    // An empty avatar is kept as it is and not made into a media URL, so that it can clear the
    // row's avatar further down.
    if (avatar && !avatar->isEmpty()) {
        avatar = api::ApiConfig::getMediaUrl(*avatar);
    }
    // The nickname is preferred, and name is read only when nickname is missing or null. With
    // nickname null and name "Ann" the result is "Ann"; with nickname "" the result is "", name is
    // not consulted, and the row keeps its old name.
    const std::optional<QString> name = frame.contains(u"nickname"_s) && !frame.value(u"nickname").isNull()
                                            ? convertText(frame, u"nickname")
                                            : convertText(frame, u"name");
    const std::optional<QString> nicknameColor = convertText(frame, u"nickname_color");
    const std::optional<QString> emojiAvatar = convertText(frame, u"emoji_avatar");

    // Collects the updated rows of both lists, so that one publication and one database write
    // cover pinned and regular chats together.
    QList<ChatItem> touched;
    const auto mapped = [&](const QList<ChatItem>& rows) {
        QList<ChatItem> result;
        result.reserve(rows.size());
        for (const ChatItem& row : rows) {
            // A value means the row belongs to the user, not that something differs: a frame
            // repeating the known profile still counts the row as touched.
            if (std::optional<ChatItem> updated =
                    _applyProfileUpdateToChat(row, avatar, emojiAvatar, name, nicknameColor, *userId)) {
                // The copy for storage has to be taken before the next line moves the row into the
                // result.
                touched.append(*updated);
                result.append(std::move(*updated));
            } else {
                result.append(row);
            }
        }
        return result;
    };
    QList<ChatItem> pinned = mapped(state().pinnedChats);
    QList<ChatItem> regular = mapped(state().regularChats);
    // A user without a private chat in the list causes no publication and no write, so listeners
    // are not woken for nothing.
    if (touched.isEmpty()) {
        return;
    }
    publish(state().copyWith({.pinnedChats = std::move(pinned), .regularChats = std::move(regular)}));
    _storeProfileRows(touched);
}

// Returns a changed copy for the peer's private chat and nullopt for other rows; the row passed in
// stays untouched. An empty name is ignored, whereas an empty avatar, nickname colour or emoji
// avatar overwrites the old value.
std::optional<ChatItem> ChatListNotifier::_applyProfileUpdateToChat(
    const ChatItem& row, const std::optional<QString>& avatar, const std::optional<QString>& emojiAvatar,
    const std::optional<QString>& name, const std::optional<QString>& nicknameColor,
    const QString& userId) const {
    if (!hasPeer(row, userId)) {
        return std::nullopt;
    }
    ChatItem updated = row;
    if (name && !name->isEmpty()) {
        updated.name = *name;
    }
    if (avatar) {
        updated.avatar = *avatar;
    }
    if (nicknameColor) {
        updated.nicknameColor = *nicknameColor;
    }
    if (emojiAvatar) {
        updated.emojiAvatar = *emojiAvatar;
    }
    return updated;
}

void ChatListNotifier::_storeProfileRows(const QList<ChatItem>& rows) {
    // After the publication, in a later event; the rows were taken when the frame came.
    QMetaObject::invokeMethod(
        this,
        [this, rows] {
            // Qt drops the queued call if the notifier is destroyed first, as it is the context
            // object. This check covers the other case, a notifier that still exists but was
            // disposed in the meantime.
            if (_disposed) {
                return;
            }
            // Qt does not support exceptions leaving an event handler, and this lambda runs from
            // the event loop. So a throw is logged here, just like a write that returns an error.
            try {
                storage::IsarDatabase* database = _isar.isarOrNull();
                const std::optional<QString> accountId = _getCurrentUserId();
                // Without an open database or a signed-in account there is nowhere to store the
                // rows. The published list stays updated, only the write is left out.
                if (!database || !accountId || accountId->isEmpty()) {
                    return;
                }
                QList<storage::ChatModel> models;
                models.reserve(rows.size());
                for (const ChatItem& row : rows) {
                    models.append(_itemToChatModel(row));
                }
                const storage::StorageResult<void> written =
                    database->writeTxn([database, &models] { return database->chatModels().putAll(models); });
                if (!written) {
                    debugPrint(u"[Chat] Profile update not stored: "_s + written.error());
                }
            } catch (...) {
                debugPrint(u"[Chat] Profile update not stored: "_s + exceptionText(std::current_exception()));
            }
        },
        Qt::QueuedConnection);
}

// ---- Joins, chat settings, presence -------------------------------------------------------------

void ChatListNotifier::_onJoinApprovedFrame(const QJsonObject& frame) {
    // Both keys are read before anything else happens, so a value of the wrong kind ends the
    // handler before the list is reloaded or a detail invalidated.
    const std::optional<QString> chatId = readText(frame, u"chat_id");
    const std::optional<QString> name = readText(frame, u"name");
    debugPrint(u"[Chat] Join approved: "_s + chatId.value_or(QString()) + u" "_s + name.value_or(QString()));
    fireAndForget(loadFromServer());
    if (chatId && _ref) {
        invalidateChatDetail(*_ref, *chatId);
    }
}

// Unlike an approval, a rejection does not reload the list from the server; only the chat's detail
// is invalidated.
void ChatListNotifier::_onJoinRejectedFrame(const QJsonObject& frame) {
    const std::optional<QString> chatId = readText(frame, u"chat_id");
    const std::optional<QString> name = readText(frame, u"name");
    debugPrint(u"[Chat] Join rejected: "_s + chatId.value_or(QString()) + u" "_s + name.value_or(QString()));
    if (chatId && _ref) {
        invalidateChatDetail(*_ref, *chatId);
    }
}

void ChatListNotifier::_onChatUpdateFrame(const QJsonObject& frame) {
    const std::optional<QString> chatId = readText(frame, u"chat_id");
    // The chat's detail and members are invalidated when the frame names a chat. The reload below
    // does not depend on that: a frame without chat_id still refreshes the whole list.
    if (chatId && _ref) {
        invalidateChatDetail(*_ref, *chatId);
        invalidateChatMembers(*_ref, *chatId);
    }
    fireAndForget(loadFromServer());
}

void ChatListNotifier::_onUserStatusFrame(const QJsonObject& frame) {
    const std::optional<QString> userId = readText(frame, u"user_id");
    // A missing or null is_online counts as offline, while a value of another kind throws before
    // any row is touched.
    const bool online = readBoolean(frame, u"is_online").value_or(false);
    if (!userId) {
        return;
    }
    std::optional<QString> lastChanged;
    // Sets the flag on copies of the rows, and lastChanged keeps the id of the last match. As
    // regular rows are mapped before pinned ones, a match among the pinned rows replaces an
    // earlier one.
    const auto mapped = [&](const QList<ChatItem>& rows) {
        QList<ChatItem> result = rows;
        for (ChatItem& row : result) {
            if (hasPeer(row, *userId)) {
                row.isOnline = online;
                lastChanged = row.id;
            }
        }
        return result;
    };
    QList<ChatItem> regular = mapped(state().regularChats);
    QList<ChatItem> pinned = mapped(state().pinnedChats);
    if (lastChanged) {
        publish(state().copyWith({.pinnedChats = std::move(pinned), .regularChats = std::move(regular)}));
        if (_ref) {
            invalidateChatDetail(*_ref, *lastChanged);
        }
    }
    // lastChanged names a single row. This pass looks for the first private row matching by UUID,
    // regular rows before pinned ones, invalidates its detail and stops. A match by targetUserId
    // alone is not considered here.
    for (const QList<ChatItem>* rows : {&state().regularChats, &state().pinnedChats}) {
        for (const ChatItem& row : *rows) {
            if (row.type == ChatItemType::private_ && row.targetUserUuid && *row.targetUserUuid == *userId) {
                if (_ref) {
                    invalidateChatDetail(*_ref, row.id);
                }
                return;
            }
        }
    }
}

// ---- Edits and recalls --------------------------------------------------------------------------

void ChatListNotifier::_onMessageEditedFrame(const QJsonObject& frame) {
    fireAndForget(_onMessageEdited(frame));
}

// The frame is taken by value because the coroutine may go on after the caller's reference has
// ended. It prefers the full message object; when that is missing or cannot be parsed, it falls
// back to the flat keys chat_id, new_content and seq.
QCoro::Task<void> ChatListNotifier::_onMessageEdited(QJsonObject frame) {
    const QJsonValue message = frame.value(u"message"_s);
    if (message.isObject() && _chatService) {
        const QPointer<ChatListNotifier> self(this);
        const QPointer<ChatService> service = _chatService;
        std::optional<Message> parsed;
        QString failure;
        try {
            parsed = co_await service->parseIncomingMessage(message.toObject());
            // An empty result is treated like a throw: both leave a reason in failure and go on to
            // the flat keys instead of giving up the edit.
            if (!parsed) {
                failure = u"not a message"_s;
            }
        } catch (...) {
            failure = exceptionText(std::current_exception());
        }
        // The notifier may have been destroyed or disposed while the parse was awaited. self must
        // be tested first, since _disposed is a member of the object that may be gone.
        if (!self || _disposed) {
            co_return;
        }
        if (parsed) {
            const ChatPreview preview = _previewForMessage(*parsed);
            // The preview's text and type come from the same parsed message, so the row's label
            // and type change together. The flat path below has no type to give and passes
            // nullopt.
            _handleMessageEdited(parsed->chatId, preview.text, parsed->seq, preview.type);
            co_return;
        }
        debugPrint(u"[Chat] message_edited parse failed: "_s + failure);
    }
    const std::optional<QString> chatId = convertText(frame, u"chat_id");
    const std::optional<QString> newContent = convertText(frame, u"new_content");
    (void)convertText(frame, u"msg_id");
    const std::optional<qint64> seq = readInteger(frame, u"seq");
    if (chatId && newContent) {
        _handleMessageEdited(*chatId, *newContent, seq, std::nullopt);
    }
}

// Changes a row only when the edit concerns its last message and that message is shown as text. An
// unknown chat is ignored.
void ChatListNotifier::_handleMessageEdited(const QString& chatId, const QString& text,
                                            std::optional<qint64> seq,
                                            std::optional<MessageContentType> lastMessageType) {
    if (_disposed) {
        return;
    }
    const std::optional<ChatItem> row = _findChatById(chatId);
    if (!row) {
        return;
    }
    // With a last sequence number of 42, an edit of 40 is an older message and changes nothing,
    // while 42 goes through. A missing, zero or negative number cannot be compared, so the edit is
    // taken to be for the last message.
    if (seq && *seq > 0 && *seq != row->lastMessageSeq) {
        return;
    }
    // A photo, call or other non-text row keeps its label, as an edited text must not replace it.
    // A row without a type is treated as text.
    if (row->lastMessageType && *row->lastMessageType != MessageContentType::text) {
        return;
    }
    // The text goes through _previewText, so an edit to a built-in sticker marker shows the
    // sticker label rather than the raw marker. Without a new type the row keeps its own.
    updateChat(row->copyWith({
        .lastMessage = _previewText(text),
        .lastMessageMediaUrl = std::optional<QString>(),
        .lastMessageType = lastMessageType ? lastMessageType : row->lastMessageType,
    }));
}

void ChatListNotifier::_onMessageRevokedFrame(const QJsonObject& frame) {
    const std::optional<QString> chatId = readText(frame, u"chat_id");
    const std::optional<QString> revokerId = readText(frame, u"revoker_id");
    const std::optional<qint64> seq = readInteger(frame, u"msg_seq");
    if (!chatId) {
        return;
    }
    const std::optional<ChatItem> row = _findChatById(*chatId);
    if (!row) {
        return;
    }
    // The same rule as for edits: recalling an older message leaves the preview alone, and a
    // recall without a positive sequence number is applied to the last message.
    if (seq && *seq > 0 && *seq != row->lastMessageSeq) {
        return;
    }
    const std::optional<QString> me = _getCurrentUserId();
    // Both ids must be known. With no signed-in account or no revoker_id, the recall is worded as
    // someone else's.
    const bool byMe = me && revokerId && *revokerId == *me;
    updateChat(row->copyWith({
        .lastMessage = recallText(byMe, row->type),
        .lastMessageMediaUrl = std::optional<QString>(),
    }));
}

// ---- Member mutes and permissions ---------------------------------------------------------------

void ChatListNotifier::_onMemberMuteStatusFrame(const QJsonObject& frame) {
    const QJsonValue message = frame.value(u"message"_s);
    // The keys come either from the nested message object or from the frame itself, never mixed:
    // if message is an object without chat_id, the frame's own chat_id is not used and the handler
    // stops.
    const QJsonObject source = message.isObject() ? message.toObject() : frame;
    const std::optional<QString> chatId = readText(source, u"chat_id");
    const std::optional<QString> userId = readText(source, u"user_id");
    if (!chatId || !userId || !_ref) {
        return;
    }
    invalidateMyMuteStatus(*_ref, *chatId, *userId);
    invalidateChatMembers(*_ref, *chatId);
}

void ChatListNotifier::_onChatPermissionsFrame(const QJsonObject& frame) {
    const QJsonValue message = frame.value(u"message"_s);
    std::optional<QString> chatId;
    // Stricter than the mute handler about message, where a present value that is not an object
    // throws, but looser about chat_id: when the nested object lacks it, the frame's own key is
    // tried next.
    if (!isAbsent(message)) {
        if (!message.isObject()) {
            wrongKind(u"message", u"object");
        }
        chatId = readText(message.toObject(), u"chat_id");
    }
    if (!chatId) {
        chatId = readText(frame, u"chat_id");
    }
    if (chatId && _ref) {
        invalidateChatDetail(*_ref, *chatId);
    }
}

// ---- Previews -----------------------------------------------------------------------------------

QString ChatListNotifier::_burnAfterReadPreviewText() {
    return pickText(u"[Burn after reading]"_s, u"[阅后即焚消息]"_s, u"[閱後即焚訊息]"_s);
}

QString ChatListNotifier::_previewText(const QString& text, bool burnAfterRead) const {
    // This check comes first so that the text of a burn-after-read message does not reach the chat
    // list, not even as a sticker label.
    if (burnAfterRead) {
        return _burnAfterReadPreviewText();
    }
    if (text.startsWith("__builtin_sticker__:"_L1)) {
        return _chatPreviewLabel(u"sticker"_s);
    }
    return text;
}

// Gives the preview text and the content type to be stored on the row. Kinds with a fixed label
// ignore the message's content; calls, system events and plain texts build their preview from it.
ChatPreview ChatListNotifier::_previewForMessage(const Message& message) const {
    const auto labelled = [](const QString& key, MessageContentType type) {
        return ChatPreview{_chatPreviewLabel(key), type};
    };
    // The text is the fixed burn-after-read label, but the type still tells the real kind, so a
    // burning photo is marked as photo. Kinds not listed in the switch are marked as text.
    if (message.burnAfterRead) {
        MessageContentType type = MessageContentType::text;
        switch (message.type) {
            case MessageWireType::image:
                type = MessageContentType::photo;
                break;
            case MessageWireType::video:
                type = MessageContentType::video;
                break;
            case MessageWireType::voice:
                type = MessageContentType::voice;
                break;
            case MessageWireType::file:
                type = MessageContentType::file;
                break;
            case MessageWireType::location:
                type = MessageContentType::location;
                break;
            case MessageWireType::sticker:
                type = MessageContentType::sticker;
                break;
            case MessageWireType::contact:
                type = MessageContentType::contact;
                break;
            case MessageWireType::call:
                type = MessageContentType::call;
                break;
            default:
                break;
        }
        return ChatPreview{_burnAfterReadPreviewText(), type};
    }
    switch (message.type) {
        case MessageWireType::image:
            return labelled(u"photo"_s, MessageContentType::photo);
        case MessageWireType::video:
            return labelled(u"video"_s, MessageContentType::video);
        case MessageWireType::voice:
            return labelled(u"voice"_s, MessageContentType::voice);
        case MessageWireType::file:
            return labelled(u"file"_s, MessageContentType::file);
        case MessageWireType::location:
            return labelled(u"location"_s, MessageContentType::location);
        case MessageWireType::sticker:
            return labelled(u"sticker"_s, MessageContentType::sticker);
        case MessageWireType::contact:
            return labelled(u"contact"_s, MessageContentType::contact);
        case MessageWireType::call: {
            // The call text may depend on who placed the call, so the sender is compared with the
            // signed-in user. Without an account the call counts as not placed by the user.
            const std::optional<QString> me = _getCurrentUserId();
            const MessageContent& content = message.content;
            return ChatPreview{_localizedCallPreview(content.text, content.callType, content.status,
                                                     content.duration, me && message.senderId == *me),
                               MessageContentType::call};
        }
        // Red packets and transfers have their own labels but are typed as text, so the type check
        // in _handleMessageEdited does not hold back a later edit of such a row.
        case MessageWireType::redPacket:
            return labelled(u"red_packet"_s, MessageContentType::text);
        case MessageWireType::transfer:
            return labelled(u"transfer"_s, MessageContentType::text);
        case MessageWireType::system:
            return ChatPreview{
                resolveSystemMessageText(message.content.text.value_or(QString()), _getCurrentUserId()),
                MessageContentType::text};
        default:
            break;
    }
    const std::optional<QString>& text = message.content.text;
    // Also reached by kinds the switch does not name. Without a text they get the generic message
    // label, so the row is not left blank.
    if (!text || text->isEmpty()) {
        return labelled(u"message"_s, MessageContentType::text);
    }
    // The text is passed on raw, even a built-in sticker marker; for edits, _handleMessageEdited
    // replaces that marker through _previewText.
    return ChatPreview{*text, MessageContentType::text};
}

}  // namespace zuvaro::app
