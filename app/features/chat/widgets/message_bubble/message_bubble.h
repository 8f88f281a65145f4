#pragma once

#include "app/features/chat/models/message_item.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_helpers.h"
#include "app/shared/accessibility/accessible_text.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QAbstractButton;

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
}  // namespace zuvaro

namespace zuvaro::app {

class BubbleContent;
struct BubbleHit;
enum class MessageContentView;

// One message of a conversation as one row of the message list: for other people's messages
// in groups and channels the avatar column, then the sender header, the content view chosen by
// the message's kind and the reactions row. The row lays out and paints itself (a few child
// views only for avatars, name marks and the retry target), keeps no state of its own and
// reports what the user does through its signals; the conversation builds a new row when the
// message changes. A screen reader reads the content's first line as the row's name and the
// rest (sender, further lines, time, state, reactions) as its description.
class MessageBubble : public QWidget, public AccessibleText {
    Q_OBJECT

public:
    // What the row shows and which gestures it reports. A gesture that is not reported is not
    // taken: its press does nothing (a tap that is not reported opens nothing either).
    struct Options {
        MessageItem message;
        // An album's members, newest first; two or more make an image message an album.
        QList<MessageItem> albumItems;
        bool isFirstInGroup = true;  // the oldest of its sender run
        bool isLastInGroup = true;   // the newest of its sender run: the avatar's row
        // The sender header and, for other people's messages, the avatar column.
        bool showSenderName = false;
        bool isGroup = false;
        // A tap on the avatar or the name opens the sender's profile.
        bool avatarTappable = true;
        QColor outgoingColor = QColor(0xDC, 0xF8, 0xC6);
        QColor incomingColor = QColor(Qt::white);
        qreal fontSize = 16;

        bool tappable = false;             // tapped
        bool doubleTappable = false;       // doubleTapped; a tap then waits for a second click
        bool optionsOnPress = false;       // optionsRequested on a long press or the secondary button
        bool replyTappable = false;        // replyTapped on the quote
        bool retryable = false;            // retryRequested from the failed mark of an own message
        bool avatarLongPressable = false;  // avatarLongPressed

        // The width the bubble will be given, when the one building it knows it (0: unknown).
        // Until it is placed, its size hints lay it out at this width rather than at a default
        // that it is never shown at, and that the layouts around it would keep asking.
        int expectedWidth = 0;
    };

    static constexpr qreal kAvatarSize = 38;
    static constexpr qreal kVipAvatarSize = 34;
    static constexpr qreal kVipRingWidth = 2;
    static constexpr qreal kAvatarGap = 8;
    static constexpr qreal kOuterSpacing = 8;
    static constexpr qreal kRunSpacing = 2;
    static constexpr qreal kHeaderGap = 2;     // between the sender header and the content
    static constexpr qreal kReactionsGap = 4;  // above the reactions row, between chips and lines
    static constexpr int kLongPressMs = 500;
    static constexpr int kDoubleTapMs = 300;

    MessageBubble(ProviderContainer& container, Options options, QWidget* parent = nullptr);
    ~MessageBubble() override;

    ProviderContainer& container() const { return m_container; }
    // The content's size changed (a picture of unknown size arrived): lays the row out again.
    void contentChanged();

    const Options& options() const { return m_options; }
    const MessageItem& item() const { return m_options.message; }
    bool isFirstInGroup() const { return m_options.isFirstInGroup; }
    bool isLastInGroup() const { return m_options.isLastInGroup; }
    bool isMine() const { return m_options.message.isOutgoing; }
    bool isDark() const;
    qreal fontSize() const { return m_options.fontSize; }
    // The bubble, text and time colours of this message.
    BubbleColors colors() const;
    BubbleRadii bubbleRadius(bool isMine) const;

    // The content view the dispatch chose (after the countdown wrap, which keeps the view).
    MessageContentView contentView() const;
    BubbleContent* content() const;

    bool showsAvatarColumn() const;
    // The avatar (an AvatarWidget, or a VipAvatarFrame around one) on the last row of a run.
    QWidget* avatarView() const;
    // The trimmed sender name, or "Unknown user" in the current language.
    QString senderDisplayName() const;
    // The plain name's colour (the fallback palette), when the name has no colour of its own.
    QColor senderFallbackColor() const;
    QWidget* coloredNameView() const;
    QWidget* emojiStatusView() const;
    QWidget* vipBadgeView() const;

    // The reactions grouped by emoji, first seen first.
    struct ReactionChip {
        QString emoji;
        int count = 0;
        QString asset;  // the built-in animation, if any
        QRectF rect;    // in the row's coordinates once laid out
    };
    static QList<ReactionChip> groupReactions(const QList<MessageReaction>& reactions);
    const QList<ReactionChip>& reactionChips() const;

    // Geometry in the row's coordinates, after layout.
    QRectF avatarRect() const;
    QRectF headerRect() const;
    QRectF contentRect() const;
    QRectF reactionsRect() const;
    QRectF columnRect() const;
    // The delivery-status mark, when the content shows one.
    std::optional<QRectF> statusMarkRect() const;

    // The tap target of a failed own message that reports retries ("Retry send").
    QAbstractButton* retryButton() const;

    // Paints so far, for tests and benchmarks.
    int paintCount() const { return m_paints; }
    // Layouts of the content made so far (each for a width not laid out just before).
    int layoutCount() const { return m_layouts; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    QString accessibleTextName() const override;
    QString accessibleTextDescription() const override;
    Role accessibleTextRole() const override;
    // A press runs the content's own action (open the picture, the file, play the voice), else
    // the row's tap.
    bool accessibleTextPressable() const override;
    void accessibleTextPress() override;
    // The card, not the row it lies in.
    QRect accessibleTextRect() const override;
    // The message's menu, as a right click on it opens it.
    bool accessibleTextHasMenu() const override;
    void accessibleTextShowMenu() override;

Q_SIGNALS:
    // A tap on the bubble (after the double-tap time when double taps are reported).
    void tapped();
    void doubleTapped();
    // A long press or the secondary button on the bubble; the position is global.
    void optionsRequested(const QPoint& globalPosition);
    // A tap on the quote of the message it answers.
    void replyTapped();
    void retryRequested();
    // A tap on the avatar or the name, when it opens the sender's profile.
    void avatarTapped(const QString& senderId);
    void avatarLongPressed(const QString& senderId, const QString& senderName);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Layout;
    enum class Region { none, avatar, header, link, mention, reply, action, column };
    struct Press {
        Region region = Region::none;
        QString text;
        int index = -1;
        QPoint position;
        bool longPressed = false;
    };

    void build();
    void buildHeader();
    void buildAvatar();
    const Layout& layoutFor(int width) const;
    void applyLayout();
    Region regionAt(const QPointF& point, QString* text, int* index = nullptr) const;
    void onLongPress();
    void openSenderProfile();
    void openMentionSearch(const QString& mention);
    void openLink(const QString& link);
    void runTap();
    QString accessibleSender() const;
    // The content's own action a press runs, when it has one.
    std::optional<BubbleHit> accessibleActionHit() const;
    void updateAnimationClient();
    // Given a size by a layout or a caller, or shown.
    bool placed() const;

    ProviderContainer& m_container;
    Options m_options;
    const MessageItem& m_item;  // m_options.message

    std::unique_ptr<BubbleContent> m_content;
    bool m_dark = false;
    bool m_rebuildQueued = false;
    mutable std::unique_ptr<Layout> m_layout;
    // The height last measured at a width other than the laid-out one, as (width, height).
    mutable std::optional<std::pair<int, int>> m_otherHeight;
    struct Ui {
        QPointer<QWidget> avatar;
        QPointer<QWidget> coloredName;
        QPointer<QWidget> emojiStatus;
        QPointer<QWidget> vipBadge;
        QPointer<QAbstractButton> retry;
    } ui_;
    ClockTimer* m_longPressTimer;
    ClockTimer* m_tapTimer;
    Press m_press;
    bool m_registered = false;
    int m_paints = 0;
    mutable int m_layouts = 0;
};

}  // namespace zuvaro::app
