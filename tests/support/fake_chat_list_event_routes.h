#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace zuvaro::testing {

class FakeService;

// The chat list's live-event frames as the service pushes them to one user's open
// connections, keys at the top level of the frame. Chat ids go out as text. Each returns how
// many connections got the frame.

// Where the keys of "member_mute_status_changed" and "chat_permissions_updated" sit: inside
// a "message" object, or at the top level of the frame.
enum class EventShape { nested, flat };

// "profile_updated": the user's own profile changed on another device.
int pushProfileUpdated(FakeService& service, qint64 toUserId);
// "user_profile" of `userId` (an id's text or a uuid) with the changed fields ("avatar",
// "nickname", "name", "nickname_color", "emoji_avatar"); "chat_id" when given.
int pushPeerProfile(FakeService& service, qint64 toUserId, const QJsonValue& userId,
                    const QJsonObject& fields, std::optional<qint64> chatId = std::nullopt);
// "user_status"; "is_online" only when given.
int pushPeerStatus(FakeService& service, qint64 toUserId, const QJsonValue& userId,
                   std::optional<bool> online);
// "join_approved" / "join_rejected" with the chat's name.
int pushJoinResult(FakeService& service, qint64 toUserId, qint64 chatId, bool approved);
// "chat_update"; without a chat id the frame has no "chat_id".
int pushChatUpdate(FakeService& service, qint64 toUserId, std::optional<qint64> chatId);
// "message_edited" with the stored message `msgId` of the chat as "message" (its "content"
// replaced by `newText` when given).
int pushMessageEditedObject(FakeService& service, qint64 toUserId, qint64 chatId, const QString& msgId,
                            const std::optional<QString>& newText = std::nullopt);
// "message_edited" in the flat form: "chat_id", "msg_id", "new_content" and "seq" when given.
int pushMessageEditedFlat(FakeService& service, qint64 toUserId, qint64 chatId, const QString& msgId,
                          const QString& newContent, std::optional<qint64> seq = std::nullopt);
// "message_revoked" as the chat list reads it: "chat_id", "revoker_id", "msg_seq" when given.
int pushChatListRevoke(FakeService& service, qint64 toUserId, qint64 chatId, const QString& revokerId,
                       std::optional<qint64> msgSeq);
// "member_mute_status_changed" for the member `userId` of the chat.
int pushMemberMuteStatus(FakeService& service, qint64 toUserId, qint64 chatId, qint64 userId, bool muted,
                         EventShape shape);
// "chat_permissions_updated" of the chat, with the chat's "permissions" object when it has one.
int pushChatPermissions(FakeService& service, qint64 toUserId, qint64 chatId, EventShape shape);

}  // namespace zuvaro::testing
