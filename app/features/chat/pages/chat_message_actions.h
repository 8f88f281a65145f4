#pragma once

#include "app/core/models/chat.h"
#include "app/features/call/services/call_models.h"
#include "app/features/chat/models/message_item.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QJsonObject;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ChatDetailPage;
class FavoriteMessageService;

// What the conversation does with one message: the tap on a bubble, the options menu and its
// actions (copy, reply, reaction, pin). It reads the chat's id and type from the page when an
// action runs and shows the menu and its own notices over the page; what the page has to do
// about an action (quote the message, start a call, show the pinned message, show a notice in
// its floating bar) is one of its signals.
class ChatMessageActions : public QObject {
    Q_OBJECT

public:
    ChatMessageActions(ProviderContainer& container, ChatDetailPage& page, QObject* parent = nullptr);
    ~ChatMessageActions() override;

    // What a tap on a message does: a locked incoming burn message opens, a call record of a
    // private chat calls back; anything else does nothing.
    enum class MessageTapAction { none, revealBurn, redialCall };
    static MessageTapAction messageTapActionFor(const MessageItem& message, ChatType chatType);

    // A tap on a bubble.
    void handleTap(const MessageItem& message);
    // Opens the message's context menu at a global position.
    void showOptions(const MessageItem& message, QPoint globalPosition);
    // The page goes: actions still under way report nothing any more.
    void dispose();

    // Whether a message may be forwarded from this chat (the menu's Forward row); set by the page.
    void setForwardRule(std::function<bool(const MessageItem&)> rule) { m_forwardRule = std::move(rule); }

    // ---- translation (chat_detail_translation_actions) ----
    static QString _messageTextForTranslation(const MessageItem& message);
    static bool _canTranslateMessage(const MessageItem& message);
    static QString _translationTargetLanguage();
    QCoro::Task<> _handleTranslateMessage(MessageItem message);
    void _showTranslationDialog(const QString& translation, const QString& sourceText);

    // ---- favourites (chat_detail_favorite_actions) ----
    QCoro::Task<> _toggleFavoriteMessage(MessageItem message);
    // The favourites page of the signed-in account, until it closes.
    QCoro::Task<> _openFavoriteMessages();
    FavoriteMessageService& favoriteService() const { return *_favoriteService; }

Q_SIGNALS:
    // The message is to be quoted by the next text.
    void replyRequested(const zuvaro::app::MessageItem& message);
    void callRequested(zuvaro::app::CallType type);
    // The server pinned a message: its id and the text the pinned bar shows.
    void pinnedMessageChanged(const QString& messageId, const QString& text);
    // A notice for the page's floating bar.
    void noticeRequested(const QString& text, bool isError = false, int durationMs = 2000);
    // The menu's Edit, Delete, Revoke and Select: the page runs them.
    void editRequested(const zuvaro::app::MessageItem& message);
    void deleteRequested(const zuvaro::app::MessageItem& message);
    void revokeRequested(const zuvaro::app::MessageItem& message);
    void selectRequested(const zuvaro::app::MessageItem& message);
    void forwardRequested(const zuvaro::app::MessageItem& message);
    void saveAsRequested(const zuvaro::app::MessageItem& message);
    void showInFolderRequested(const zuvaro::app::MessageItem& message);
    void openFileRequested(const zuvaro::app::MessageItem& message);

private:
    bool mounted() const { return m_active; }
    // The signed-in uuid trimmed; a warning and empty when there is none.
    QString _favoriteAccountOrWarn();
    // What a tap on a message does; none when a tap does nothing.
    std::function<void()> _buildMessageTapHandler(const MessageItem& message);
    // Ends when the menu closed.
    QCoro::Task<> _showMessageOptions(MessageItem message, QPoint globalPosition);
    void _handleReply(const MessageItem& message);
    void _handleCopy(const MessageItem& message);
    // Ends when the server answered; takes the user's reaction back when it is given already.
    QCoro::Task<> _handleReaction(MessageItem message, QString emoji);
    QCoro::Task<> _handlePinMessage(MessageItem message);
    void _redialFromCallMessage(const MessageItem& message);
    QString _buildPinnedMessagePreview(const MessageItem& message) const;
    static std::optional<QString> _readPinnedMessageId(const QJsonObject& data);
    static std::optional<QString> _readPinnedMessageText(const QJsonObject& data);

    ProviderContainer& m_container;
    ChatDetailPage& m_page;
    bool m_active = true;
    std::unique_ptr<FavoriteMessageService> _favoriteService;
    std::function<bool(const MessageItem&)> m_forwardRule;
};

}  // namespace zuvaro::app
