#pragma once

// The conversation header: who or what the chat is, the way back with the unread count of the
// other chats, the typing line, the profile behind a tap, and the search and more menu of
// groups and channels with the question before leaving. Standing alone it is translucent over
// a blur of the page's background.

#include "app/core/models/chat.h"
#include "app/features/chat/pages/chat_detail_realtime_state.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ChatDetailPage;
struct ChatItem;
struct ChatListState;
struct ContactItem;

// What the header shows of the chat, each from the first source that has it.
struct ChatHeaderValues {
    QString displayName;
    std::optional<QString> avatarUrl;
    QString avatarUserId;
    std::optional<QString> nameColor;
    std::optional<QString> emojiStatus;
    qint64 vipLevel = 0;
    QString vipBadge;
    QString vipBadgeIcon;

    friend bool operator==(const ChatHeaderValues&, const ChatHeaderValues&) = default;
};
QDebug operator<<(QDebug debug, const ChatHeaderValues& values);

// The header's second line: `text`, then `onlineText` in green (a group's online members);
// `typing` draws it italic and blue, `online` green.
struct ChatHeaderSubtitle {
    QString text;
    QString onlineText;
    bool typing = false;
    bool online = false;

    bool isEmpty() const { return text.isEmpty() && onlineText.isEmpty(); }
    friend bool operator==(const ChatHeaderSubtitle&, const ChatHeaderSubtitle&) = default;
};
QDebug operator<<(QDebug debug, const ChatHeaderSubtitle& subtitle);

// The details as the header shows them: loading only before the first answer, then the last
// answer while they are fetched again.
struct ChatHeaderDetails {
    bool loading = true;
    bool failed = false;
    std::optional<Chat> chat;
};

class ChatDetailHeader : public QWidget {
    Q_OBJECT

public:
    // `backdropSource` is what lies behind a standalone header (the page's background).
    ChatDetailHeader(ProviderContainer& container, ChatDetailPage& page, QWidget* backdropSource,
                     QWidget* parent = nullptr);
    ~ChatDetailHeader() override;

    // ---- the header's rules, free of the page ----
    static ChatHeaderValues headerValuesFor(ChatType chatType, const QString& chatId,
                                            const QString& displayName,
                                            const std::optional<QString>& pageAvatar,
                                            const std::optional<Chat>& details,
                                            const std::optional<ChatItem>& chatItem,
                                            const std::optional<ContactItem>& contact);
    static ChatHeaderSubtitle subtitleFor(ChatType chatType, const ChatHeaderDetails& details,
                                          const std::optional<ChatItem>& chatItem,
                                          const std::optional<ContactItem>& contact,
                                          const TypingUsers& typing);
    // Unread messages of every other chat of the list.
    static int unreadTotalExcept(const ChatListState& chatList, const QString& chatId);
    // "" for none, the count, or "99+" from 100 on.
    static QString unreadBadgeText(int total);
    // The more menu's anchor for a button's rectangle (window coordinates).
    static QRect moreMenuAnchor(const QRect& button);
    // The blur sigma behind a standalone bar; none when embedded.
    static constexpr qreal kBlurSigma = 30;

    bool embedded() const { return m_embedded; }
    // The header as it is now; the blurred backdrop of a standalone header (none embedded).
    ChatHeaderValues headerValues() const;
    ChatHeaderSubtitle headerSubtitle() const;
    const QPixmap& blurredBackdrop() const { return m_blurred; }

public Q_SLOTS:
    // Who is typing now (the second line shows the latest).
    void setTypingUsers(const TypingUsers& typing);
    // Draws the header again from its sources.
    void refresh();
    // Follows the details, the contacts and the chat list (again after they were rebuilt).
    void watchSources();
    // The chat's message search; a chosen result is asked to be shown.
    QCoro::Task<void> openSearchMessages();
    // Reports nothing more.
    void dispose();

Q_SIGNALS:
    void backRequested();
    // A search result to show in the list.
    void messageJumpRequested(const QString& messageId);
    void favoritesRequested();
    // The user confirmed leaving the group or unsubscribing from the channel.
    void leaveConfirmed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The backdrop changed (a new theme or chat background, a new size): blurred again on a
    // later turn, outside of any painting.
    void invalidateBackdrop();
    void rebuildBackdrop();
    void build(QWidget* backdropSource);
    QWidget* _buildBackButton(QWidget* parent);
    void _refreshBackBadge();
    ChatHeaderDetails _headerDetails() const;
    void _showChatInfo();
    void _showMoreOptions(QWidget* button);
    void _showDesktopPopupMenu(QWidget* button, bool isGroup, bool isChannel, bool canManage, bool isDark);
    void _openEditPage();
    void _showLeaveConfirmDialog(bool isChannel);

    ProviderContainer& m_container;
    ChatDetailPage& m_page;
    bool m_embedded;
    bool m_mounted = true;
    TypingUsers m_typing;
    QPointer<QWidget> m_middle;
    QPointer<QHBoxLayout> m_row;
    QPointer<QWidget> m_content;  // the middle's current content
    std::optional<ChatHeaderValues> m_shownValues;
    std::optional<ChatHeaderSubtitle> m_shownSubtitle;
    QPointer<QLabel> m_subtitleLabel;
    // What lies behind the bar (the page's background), in the bar's own coordinates.
    QPointer<QWidget> m_backdropSource;
    bool m_backdropQueued = false;
    QPixmap m_blurred;
    // What the header last showed of the details, kept while they are fetched again.
    std::optional<std::optional<Chat>> _headerLastDetails;
    QPointer<QWidget> _backBadge;
    int _shownUnreadTotal = -1;
    QList<QMetaObject::Connection> _headerConnections;
};

}  // namespace zuvaro::app
