#pragma once

#include "app/core/models/chat.h"
#include "app/core/models/chat_member.h"
#include "app/core/models/message.h"
#include "app/core/services/api/api_response.h"
#include "app/core/services/chat/chat_operation_models.h"
#include "app/core/services/chat/chat_search_models.h"
#include "app/core/services/e2ee/e2ee_service.h"
#include "framework/state/provider.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace zuvaro::api {
class ApiClient;
}

namespace zuvaro::app {

class E2EEService;
class SystemSettingsService;

// The chat list as getChatList gathered it, each chat once. `partial`: a later page failed,
// so rows may be missing; merge these into what is shown instead of replacing it.
struct ChatListResult {
    QList<UserChat> chats;
    bool partial = false;

    friend bool operator==(const ChatListResult&, const ChatListResult&) = default;
};

QDebug operator<<(QDebug debug, const ChatListResult& result);

// The REST service of conversations and messages. Keeps no state of its own: every operation
// is one request (a read of a message page may decrypt what it got) and returns the envelope.
class ChatService : public QObject {
    Q_OBJECT

public:
    ChatService(api::ApiClient& api, E2EEService& e2ee, SystemSettingsService& settings,
                QObject* parent = nullptr);
    ~ChatService() override;

    // ---- reads -------------------------------------------------------------------------
    // None of these throws. Data of the wrong kind for its reader gives code -1 with the
    // client's generic text ("Unknown error occurred."); a message object that cannot be read
    // is skipped.

    static constexpr int kSyncLimit = 100;
    static constexpr int kChatListPageSize = 50;
    static constexpr int kChatListMaxRequests = 50;

    // A page of the chat's messages, before `beforeSeq` when given (GET "/message/list").
    QCoro::Task<api::ApiResponse<QList<Message>>> getMessages(QString chatId, int limit,
                                                              std::optional<qint64> beforeSeq = std::nullopt);
    // Marks the chat read, up to `msgSeq` when given (POST "/message/read"); the reply as it came.
    QCoro::Task<api::ApiResponse<QJsonValue>> markAsRead(QString chatId,
                                                         std::optional<qint64> msgSeq = std::nullopt);
    // Up to 100 messages after `lastSeq` (POST "/message/sync").
    QCoro::Task<api::ApiResponse<QList<Message>>> syncMessages(QString chatId, qint64 lastSeq);
    // One chat's details (GET "/chat/{id}").
    QCoro::Task<api::ApiResponse<Chat>> getChat(QString chatId);
    // The chat's members (GET "/chat/{id}/members").
    QCoro::Task<api::ApiResponse<QList<ChatMember>>> getMembers(QString chatId);
    // Whether `userId` may speak in the chat (GET "/chat/{id}/mute-status").
    QCoro::Task<api::ApiResponse<MuteStatus>> getMuteStatus(QString chatId, QString userId);
    // The whole chat list, page by page (GET "/chat/list"), at most 50 requests of 50 rows,
    // following the server's cursor when it gives one. A failure after the first rows came
    // gives code 0 with those rows and `partial` set; only a failure before is reported.
    QCoro::Task<api::ApiResponse<ChatListResult>> getChatList();
    // A message object from a page, a realtime frame or a send reply, decrypted when it carries
    // an end-to-end payload. One that cannot be decrypted becomes a text with a placeholder and
    // keeps the object as received (Message::encryptedSource). None when it is no message.
    QCoro::Task<std::optional<Message>> parseIncomingMessage(QJsonObject message);

    // ---- sending and editing -----------------------------------------------------------
    // Every send and text edit first reads the server's crypto mode with a forced settings
    // fetch (one that fails leaves the last mode known in force; the plain default only when
    // none ever was), then posts the plain or the end-to-end form by that mode. Code 460 is a
    // refusal made here, with nothing posted. A refusal showing that the mode read was stale
    // is answered by one settings refresh and one repeat, which the caller sees instead.
    // Replies carrying the server's crypto texts come back in the current language. None of
    // these throws.

    static constexpr qint64 kCryptoRefusalCode = 460;

    struct SendOptions {
        std::optional<QString> msgId;  // the client's id for the message; sent when not empty
        std::optional<ReplyInfo> replyTo;
        std::optional<QStringList> mentions;  // sent as given, also when empty
        bool burnAfterRead = false;
        qint64 burnAfterSeconds = 0;  // sent when above 0 for a burn-after-reading message
        bool anonymous = false;
        bool allowModeRetry = true;  // callers leave it
    };

    // POST "/message/send". On code 0 the server's message, decrypted when it came encrypted
    // (none when the data is no readable message object).
    QCoro::Task<api::ApiResponse<Message>> sendMessage(QString chatId, MessageContent content, qint64 type);
    QCoro::Task<api::ApiResponse<Message>> sendMessage(QString chatId, MessageContent content, qint64 type,
                                                       SendOptions options);
    // POST "/message/edit" with the new text of a sent message; the server's data as it came.
    QCoro::Task<api::ApiResponse<QJsonValue>> editMessage(QString chatId, QString msgId, QString newText,
                                                          bool allowModeRetry = true);
    // POST "/message/edit" with the replacement media of an image message: no crypto policy,
    // the reply as it came.
    QCoro::Task<api::ApiResponse<QJsonValue>> editImageMessage(QString chatId, QString msgId,
                                                               MediaInfo media);

Q_SIGNALS:
    // An encryption for the chat met devices seen for the first time (pinned and used) or
    // pinned devices that now list another key (left out until
    // E2EEService::acceptDeviceKeyChange), whether or not the message then went out.
    void deviceKeysReported(const QString& chatId, const QList<zuvaro::app::E2EEDeviceRef>& newDevices,
                            const QList<zuvaro::app::E2EEDeviceRef>& changedDevices);

public:
    // ---- chat, member and message operations ------------------------------------------
    // One request each; nothing is kept or changed locally. "Raw" answers are the client's as
    // they came. None of these throws: data of the wrong kind for its reader gives code -1
    // with the client's generic text.

    static constexpr int kMemberSearchPageSize = 200;

    // POST "/chat/create"; the new chat.
    QCoro::Task<api::ApiResponse<Chat>> createChat(ChatType type, NewChatOptions options = {});
    // POST "/chat/{id}/join", ".../leave", ".../hide"; raw.
    QCoro::Task<api::ApiResponse<QJsonValue>> joinChat(QString chatId);
    QCoro::Task<api::ApiResponse<QJsonValue>> leaveChat(QString chatId);
    QCoro::Task<api::ApiResponse<QJsonValue>> hideChat(QString chatId);
    // POST "/chat/{id}/toggle-unread"; the unread count the chat has now.
    QCoro::Task<api::ApiResponse<qint64>> toggleUnread(QString chatId);
    // POST "/chat/{id}/pin"; whether the chat is pinned now.
    QCoro::Task<api::ApiResponse<bool>> togglePin(QString chatId);
    // POST "/chat/{id}/mute-chat"; whether the chat is muted now.
    QCoro::Task<api::ApiResponse<bool>> toggleMuteChat(QString chatId);
    // PUT "/chat/{id}" with the editor's settings; the chat as saved.
    QCoro::Task<api::ApiResponse<Chat>> updateChat(QString chatId, ChatSettingsUpdate settings);
    // POST "/message/forward"; the copy in the target chat, read as it came (not decrypted).
    QCoro::Task<api::ApiResponse<Message>> forwardMessage(QString sourceChatId, QString sourceMsgId,
                                                          QString targetChatId);
    // POST "/message/revoke"; raw.
    QCoro::Task<api::ApiResponse<QJsonValue>> revokeMessage(QString chatId, QString msgId);
    // POST "/message/reaction/add" and ".../remove"; raw.
    QCoro::Task<api::ApiResponse<QJsonValue>> addReaction(QString chatId, QString msgId, QString emoji);
    QCoro::Task<api::ApiResponse<QJsonValue>> removeReaction(QString chatId, QString msgId, QString emoji);
    // POST and GET "/chat/{id}/pin-message"; raw.
    QCoro::Task<api::ApiResponse<QJsonValue>> pinMessage(QString chatId, QString msgId);
    QCoro::Task<api::ApiResponse<QJsonValue>> getPinnedMessage(QString chatId);
    // POST "/message/translate". The message id, the text and the target language are trimmed
    // and sent only when not empty.
    QCoro::Task<api::ApiResponse<MessageTranslationResult>> translateMessage(
        QString chatId, QString msgId, QString targetLang, std::optional<QString> text = std::nullopt);
    // POST "/chat/{id}/clear" (own history), ".../clear-both" (both sides of a private chat),
    // ".../clear-messages" (a group's messages); raw.
    QCoro::Task<api::ApiResponse<QJsonValue>> clearChatHistory(QString chatId);
    QCoro::Task<api::ApiResponse<QJsonValue>> clearChatHistoryForBoth(QString chatId);
    QCoro::Task<api::ApiResponse<QJsonValue>> clearGroupMessages(QString chatId);
    // PUT "/chat/{id}/owner"; raw.
    QCoro::Task<api::ApiResponse<QJsonValue>> transferOwner(QString chatId, QString userId);
    // PUT "/chat/{id}/members/{userId}/role"; raw.
    QCoro::Task<api::ApiResponse<QJsonValue>> setMemberRole(QString chatId, QString userId, qint64 role);
    // GET "/chat/{id}/members/search", first page of 200. Always carries a list (empty on failure).
    QCoro::Task<api::ApiResponse<QList<ChatMember>>> searchMembers(QString chatId, QString keyword);
    // GET "/chat/{id}/join-requests". Success says "success"; a failure without a text of its
    // own says "Request failed.".
    QCoro::Task<api::ApiResponse<QList<JoinRequest>>> getJoinRequests(QString chatId);
    // POST "/chat/{id}/join-requests/{requestId}/review"; raw.
    QCoro::Task<api::ApiResponse<QJsonValue>> reviewJoinRequest(QString chatId, QString requestId,
                                                                bool approve);

    // ---- search, gallery, announcements, scheduled messages ---------------------------
    // One request each, none throws. The typed answers read the data (a map, or for the rules
    // a list) on code 0 and carry nothing otherwise; a saved rule is read whenever one came.

    static constexpr int kChatMediaPageSize = 20;
    static constexpr int kGlobalSearchLimit = 8;

    // GET "/chat/{id}/search" with the keyword; no paging.
    QCoro::Task<api::ApiResponse<SearchMessageResult>> searchMessages(QString chatId, QString keyword);
    // GET "/message/media/count".
    QCoro::Task<api::ApiResponse<ChatMediaCounts>> getChatMediaCounts(QString chatId);
    // GET "/message/media": one page of 20 of a gallery kind ("media", "file", "link", "voice").
    QCoro::Task<api::ApiResponse<ChatMediaResult>> getChatMedia(QString chatId, QString kind, int page);
    // GET "/chat/{id}/announcements".
    QCoro::Task<api::ApiResponse<AnnouncementListResult>> getAnnouncements(QString chatId, int page,
                                                                           int pageSize);
    // POST, PUT "/chat/{id}/announcements[/{id}]" and DELETE; raw.
    QCoro::Task<api::ApiResponse<QJsonValue>> createAnnouncement(QString chatId, QString content);
    QCoro::Task<api::ApiResponse<QJsonValue>> updateAnnouncement(QString chatId, qint64 announcementId,
                                                                 QString content);
    QCoro::Task<api::ApiResponse<QJsonValue>> deleteAnnouncement(QString chatId, qint64 announcementId);
    // GET "/chat/{id}/auto-messages": the chat's scheduled message rules.
    QCoro::Task<api::ApiResponse<QList<ChatAutoMessage>>> getAutoMessages(QString chatId);
    // POST "/chat/{id}/auto-messages" and PUT ".../{id}"; the rule as saved.
    QCoro::Task<api::ApiResponse<ChatAutoMessage>> createAutoMessage(QString chatId,
                                                                     ChatAutoMessagePayload payload);
    QCoro::Task<api::ApiResponse<ChatAutoMessage>> updateAutoMessage(QString chatId, qint64 ruleId,
                                                                     ChatAutoMessagePayload payload);
    // DELETE "/chat/{id}/auto-messages/{id}"; raw.
    QCoro::Task<api::ApiResponse<QJsonValue>> deleteAutoMessage(QString chatId, qint64 ruleId);
    // GET "/search/global": eight hits of each kind per page.
    QCoro::Task<api::ApiResponse<GlobalSearchResult>> globalSearch(QString keyword, int page);

private:
    // The messages of a page's list, each object through parseIncomingMessage, in order.
    QCoro::Task<api::ApiResponse<QList<Message>>> parseMessageList(api::ApiResponse<QJsonValue> reply,
                                                                   bool syncShape);

    api::ApiClient& m_api;
    E2EEService& m_e2ee;
    SystemSettingsService& m_settings;
};

// The placeholder text of a message of wire type `type` that cannot be decrypted, in the
// current language.
QString encryptedPlaceholder(qint64 type);

// The one ChatService of the container, built again whenever the REST client, the end-to-end
// service, the settings service or the realtime connection is.
extern const Provider<ChatService> chatServiceProvider;

}  // namespace zuvaro::app
