#pragma once

#include "app/features/chat/models/chat_item.h"
#include "app/features/chat_list/widgets/chat_list_preview.h"
#include "app/shared/accessibility/accessible_text.h"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

#include <QMenu>

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

// The action a chat row's context menu reports; the caller carries it out.
enum class SwipeAction { pin, mute, read, delete_ };

QDebug operator<<(QDebug debug, SwipeAction action);

// One conversation of the chat list: the avatar, the name line with the chat's marks and the
// time, the one-line preview and the badges. It keeps no state and calls no service: a click
// runs onTap, a right click opens the context menu whose choice goes to onSwipeAction. The row
// paints itself; only the avatar, the name marks and the thumbnail are child views. Changing
// the typing text or the selection repaints this row alone, and so does the clock when it moves
// the time text on (the name line is laid out anew for the new text). A screen reader finds a
// button named after the chat that opens it as a tap does, the rest of the row its description.
class ChatListItem : public QWidget, public AccessibleText {
    Q_OBJECT

public:
    static constexpr int kHeight = 78;
    static constexpr qreal kAvatarSize = 52;
    static constexpr qreal kVipAvatarSize = 48;
    static constexpr qreal kThumbnailSize = 22;
    static constexpr int kThumbnailDecodePixels = 96;

    // What the thumbnail place shows.
    enum class Thumbnail { none, fallback, localFile, network, sticker };
    Q_ENUM(Thumbnail)

    ChatListItem(ChatItem chat, std::function<void()> onTap, std::function<void(SwipeAction)> onSwipeAction,
                 bool isOfficial, bool isSelected, bool hasPendingJoinRequests,
                 std::optional<QString> typingText = std::nullopt, QWidget* parent = nullptr);
    ~ChatListItem() override;

    const ChatItem& chat() const { return m_chat; }
    bool isSelected() const { return m_selected; }
    const std::optional<QString>& typingText() const { return m_typingText; }
    // Each repaints this row only, and only when the value changes.
    void setSelected(bool selected);
    void setTypingText(const std::optional<QString>& typingText);

    const ChatListPreview& preview() const { return m_preview; }
    bool showsMentionBadge() const;
    bool showsPinMark() const;
    bool showsUnreadBadge() const;
    QString unreadBadgeText() const;
    QColor unreadBadgeColor() const;
    QColor backgroundColor() const;
    QColor nameColor() const;
    QString typeTag() const;

    Thumbnail thumbnail() const { return m_thumbnail; }
    QWidget* thumbnailView() const { return ui_.thumbnail; }
    QWidget* avatarView() const { return ui_.avatar; }
    QWidget* nameView() const { return ui_.name; }

    // Opens the context menu at `globalPosition`; the open menu, while it is open.
    QMenu* showContextMenu(const QPoint& globalPosition);
    QMenu* contextMenu() const { return ui_.menu; }

    int paintCount() const { return m_paints; }
    // The time text as laid out and drawn, and its place on the name line.
    const QString& shownTime() const { return m_shownTime; }
    QRectF timeRect() const { return m_geometry.time; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QString accessibleTextName() const override;
    // The preview (or who types, or the draft), the time, the unread count, the "@" mark and the
    // chat's states, in the current language.
    QString accessibleTextDescription() const override;
    Role accessibleTextRole() const override { return Role::button; }
    // The open chat's row is the selected one of the list.
    std::optional<bool> accessibleTextSelected() const override { return m_selected; }
    bool accessibleTextPressable() const override { return bool(m_onTap); }
    void accessibleTextPress() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void buildChildren();
    void buildThumbnail();
    void relayout();
    void scheduleTimeRefresh();
    void refreshTime();
    bool isDark() const;
    QColor secondaryColor() const;
    QColor tertiaryColor() const;
    void paintNameLine(QPainter& painter);
    void paintPreviewLine(QPainter& painter);
    qreal paintPreviewContent(QPainter& painter, qreal x, qreal right, qreal top);

    ChatItem m_chat;
    std::function<void()> m_onTap;
    std::function<void(SwipeAction)> m_onSwipeAction;
    bool m_official;
    bool m_selected;
    bool m_pendingRequests;
    std::optional<QString> m_typingText;
    ChatListPreview m_preview;
    Thumbnail m_thumbnail = Thumbnail::none;
    struct Geometry {
        QRectF avatar;
        QRectF typeTag;
        QRectF name;
        QRectF emojiStatus;
        QRectF official;
        QRectF vipBadge;
        QRectF channelTag;
        QRectF pendingDot;
        QRectF muted;
        QRectF time;
        QRectF mention;
        QRectF badge;  // unread badge or pin mark
        qreal previewRight = 0;
    } m_geometry;
    struct Ui {
        QPointer<QWidget> avatar;
        QPointer<QWidget> onlineDot;
        QPointer<QWidget> name;
        QPointer<QWidget> emojiStatus;
        QPointer<QWidget> official;
        QPointer<QWidget> vipBadge;
        QPointer<QWidget> thumbnail;
        QPointer<QMenu> menu;
    } ui_;
    int m_paints = 0;
    QString m_shownTime;
    ClockTimer* m_timeTimer = nullptr;
};

}  // namespace zuvaro::app
