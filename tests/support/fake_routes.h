#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

namespace zuvaro::testing {

class FakeService;

// Each REST family of the double registers its routes in one function, kept in its own
// fake_<family>_routes.cpp and called from FakeService's constructor. Handlers reach the
// data through service.store() and push realtime frames through service.realtime().

// GET /api/v1/ping and GET /api/v1/client/bootstrap.
void registerCoreRoutes(FakeService& service);
// POST /api/v1/auth/refresh.
void registerAuthRoutes(FakeService& service);
// POST /api/v1/upload/{kind}.
void registerUploadRoutes(FakeService& service);
// GET /media/uploads/... below two levels: seeded pictures and animations.
void registerUploadMediaRoutes(FakeService& service);
// GET /api/v1/app/settings and POST /api/v1/user-settings/sync-official-contacts.
void registerSettingsRoutes(FakeService& service);
// Sign-in, registration, device lock, password reset, the current user and account changes.
void registerAccountRoutes(FakeService& service);
// The privacy options and the blocked users (fake_privacy_routes.h).
void registerPrivacyRoutes(FakeService& service);
// Chat reads: message pages, sync, read marks, one chat, members, mute status, the chat list.
void registerChatRoutes(FakeService& service);
// Changes to one chat, its members and one message.
void registerChatOperationRoutes(FakeService& service);
// Message search, the media gallery, announcements, scheduled messages and global search.
void registerSearchRoutes(FakeService& service);
// Meetings.
void registerMeetingRoutes(FakeService& service);
// Device keys of end-to-end encryption.
void registerE2eeRoutes(FakeService& service);
// Message send and edit, under the crypto mode of the settings document.
void registerMessageSendRoutes(FakeService& service);
// The sign-in screens: agreement texts, QR-login tickets and the availability checks.
void registerSignInScreenRoutes(FakeService& service);
// Calls between two users, their frames and heartbeat, the active call and the block check.
void registerCallRoutes(FakeService& service);
// The wallet: balance, settings, recharge and withdrawal, transactions, red packets, transfers.
void registerWalletRoutes(FakeService& service);
// VIP membership: status, plans, orders and purchases.
void registerVipRoutes(FakeService& service);
// Moments: the feed, hot topics, posts, likes, comments, publishing and blocks.
void registerMomentRoutes(FakeService& service);
// Discover: the banners and entries of the discover page (fake_discover_routes.h).
void registerDiscoverRoutes(FakeService& service);
// The emoji store: the user's cloud document and the sticker catalog.
void registerEmojiStoreRoutes(FakeService& service);
// The default catalog's sticker files as pictures on the media host.
void registerStickerMediaRoutes(FakeService& service);
// The voice transcript of one message (fake_voice_routes.h).
void registerVoiceRoutes(FakeService& service);
// Contacts: the paged list, add, remark and delete.
void registerContactRoutes(FakeService& service);
// The people search: by keyword over users, groups and channels, and nearby by position.
void registerPeopleSearchRoutes(FakeService& service);
// Other users' profiles, their common groups and the block list.
void registerUserProfileRoutes(FakeService& service);
// A group's member administration (mute, unmute, remove, add) and deleting a chat.
void registerGroupProfileRoutes(FakeService& service);
// The chat list's main realtime frames: typing relay, chat state, read sync, removals, new chats.
void registerChatListPushRoutes(FakeService& service);
// What the QR scanner asks: invitation joins and the desktop sign-in confirmation (after the
// sign-in screen's family, whose ticket status route it widens).
void registerQrScanRoutes(FakeService& service);
// Reports about users and channels (fake_report_routes.h).
void registerReportRoutes(FakeService& service);
// The realtime frames of message events (fake_message_event_routes.cpp).
enum class MessageEvent { revoke, reactionAdd, reactionRemove, clearOwn, clearAll };
// Pushes the event's frame when `reply` is a success; returns `reply`.
struct FakeRequest;
struct FakeReply;
FakeReply withEventFrame(FakeService& service, const FakeRequest& request, FakeReply reply,
                         MessageEvent event);
// The receipt POST /message/read pushes to the other members: "read" (the default),
// "read_receipt", "delivered" or "message_delivered", "msg_seq" a number or its text.
void setReadReceiptFrame(FakeService& service, const QString& type, bool seqAsText = false);
void pushReadReceipt(FakeService& service, qint64 chatId, qint64 reader, qint64 seq);
// Edits push {"chat_id", "msg_id", "new_content"} instead of the message object.
void setFlatEditFrames(FakeService& service, bool flat);
bool flatEditFrames(FakeService& service);
// Pushes "message_burned" {"chat_id", "user_id", "msg_seq"} to one user; how many connections got it.
int announceMessageBurned(FakeService& service, qint64 chatId, qint64 userId, qint64 seq);
// Pushes `frame` to every member of `chatId` but `except` (0: none); how many members it went to.
int pushToChatMembers(FakeService& service, qint64 chatId, const QJsonObject& frame, qint64 except = 0);
// "message_pinned" {"chat_id"} without an id (the client then reloads), or with `messageId`
// and `text`, to the members of `chatId`.
void pushMessagePinned(FakeService& service, qint64 chatId, const QString& messageId = {},
                       const QString& text = {});
// "message_unpinned" {"chat_id"} to the members of `chatId` (the client uses no unpin route).
void pushMessageUnpinned(FakeService& service, qint64 chatId);
// One of "meeting_started", "meeting_ended", "meeting_invite", "meeting_title_updated" to
// `userId`: `payload` with "chat_id" added when `chatId` is not 0, at the frame's top level or
// under "data".
void pushMeetingFrame(FakeService& service, qint64 userId, const QString& type, QJsonObject payload,
                      qint64 chatId, bool underData = false);
// How the meeting routes send the frames of a meeting's changes ("meeting_member_joined",
// "meeting_member_left", "meeting_member_kicked", "meeting_member_muted",
// "meeting_host_changed", "meeting_join_request_reviewed"): the payload at the frame's top level,
// or under "data" (FakeService::familyState<MeetingFrameOptions>()).
struct MeetingFrameOptions {
    bool underData = false;
};
// The time sends and edits stamp their messages with (a test's virtual clock); empty: real time.
void setMessageClock(FakeService& service, std::function<QDateTime()> now);
// That clock's time (real time when none was set); member mutes run out by it too.
QDateTime messageClockNow(FakeService& service);
// Sets "message_crypto_mode" of the settings document the double serves.
void setMessageCryptoMode(FakeService& service, const QString& mode);
// The settings document the double serves: the default one, or one a test set.
QJsonObject defaultSettingsDocument();
QJsonObject settingsDocument(const FakeService& service);
void setSettingsDocument(FakeService& service, const QJsonObject& document);

// One part of a multipart/form-data body.
struct MultipartPart {
    QString name;
    QString fileName;
    QByteArray contentType;
    QByteArray body;
};
QList<MultipartPart> parseMultipart(const QByteArray& contentType, const QByteArray& body);

}  // namespace zuvaro::testing
