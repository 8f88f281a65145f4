#pragma once

#include "app/features/chat/models/message_item.h"
#include "app/features/chat/widgets/message_options.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

class QAbstractButton;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ClockAnimation;
class PanelEmojiPicker;
struct PickerChoice;

// What the menu can do for its message. An absent callback means the page does not offer
// that action for the message; the menu then shows no row for it.
struct MessageContextMenuActions {
    using Callback = std::function<void()>;

    std::function<void(const QString& emoji)> onReaction;  // always given
    Callback onReply;
    Callback onCopy;
    Callback onTranslate;
    Callback onForward;
    Callback onFavorite;
    Callback onEdit;
    Callback onDelete;
    Callback onRevoke;
    Callback onSelect;
    Callback onPin;
    Callback onSaveAs;
    Callback onShowInFolder;
    Callback onOpenFile;

    const Callback& callbackFor(MessageMenuAction action) const;
    Callback& callbackFor(MessageMenuAction action);
    // The actions whose callback is given.
    MessageMenuActions given() const;
};

// The quick reactions of the menu, in their fixed order: the emoji text a tap reports (the
// heart with its variation selector) and its animation file.
struct QuickReaction {
    QString emoji;
    QString animationFile;
};
const QList<QuickReaction>& quickReactions();

// A message's options over the whole window: a blurred and darkened backdrop from a snapshot
// of the window, the quick reactions with "+" (the emoji grid, whose emoji also become a
// reaction) and the action list. It knows nothing of the page; every choice goes out through
// the callbacks. Opening and closing take 250 ms on the app's clock; a chosen action runs
// only after the menu closed, a reaction at once.
class MessageContextMenu : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBoxWidth = 220;  // the action list's width
    static constexpr int kEdgeMargin = 20;
    static constexpr int kGap = 6;  // between the reaction bar and the action list
    static constexpr std::chrono::milliseconds kAnimationDuration{250};
    static constexpr std::chrono::milliseconds kPanelDuration{300};
    static constexpr qreal kMaxBlurSigma = 15;
    static constexpr qreal kMaxDarkness = 0.3;
    static constexpr int kPanelWidth = 320;
    static constexpr int kPanelHeight = 300;

    // The top-left corner of a menu of `menuSize` for a pointer position, kept 20 px inside a
    // window of `windowSize` (at 20 px from the start when the window is too small for it).
    static QPoint clampedPosition(QPoint position, QSize windowSize, QSize menuSize);
    // The Translate row's label: the table's text, unless it is empty or the key itself.
    static QString translateLabel(const QString& tableText);

    // `position` is in the coordinates of the layer of `window` (`overlayLayerFor`), which the
    // menu covers. `backdrop` is that layer's picture from before the menu opened. `onDismiss`
    // runs once, when it has closed; a lock closes it at once.
    MessageContextMenu(ProviderContainer& container, MessageItem message, QPoint position,
                       MessageContextMenuActions actions, QImage backdrop, std::function<void()> onDismiss,
                       QWidget* window);
    ~MessageContextMenu() override;

    const MessageItem& message() const { return m_message; }
    QPoint position() const { return m_position; }
    // Where the content's top-left corner sits, in the menu's (the window's) coordinates.
    QPoint contentTopLeft() const;
    // The reaction bar over the action list, as large as they are drawn (shadows left out):
    // the menu is placed by this size, so that every row stays inside the window.
    QSize menuSize() const;
    QList<MessageMenuAction> rows() const { return m_rows; }
    QAbstractButton* rowButton(MessageMenuAction action) const;
    QAbstractButton* reactionButton(int index) const;
    QAbstractButton* plusButton() const;
    // The emoji panel's picker, once "+" first opened it.
    PanelEmojiPicker* emojiPicker() const;
    bool isEmojiPanelOpen() const { return m_showEmojiPanel; }
    // 0 closed, 1 open.
    qreal openProgress() const;
    qreal panelProgress() const;
    qreal blurSigma() const;
    qreal backdropDarkness() const;
    bool isClosing() const { return m_closing; }

    // Closes the menu (panel first, then the whole menu), then runs `onDismiss`.
    void dismiss(std::function<void()> then = {});
    // What a choice in the emoji panel does: an emoji becomes a reaction.
    void choosePanelEmoji(const PickerChoice& choice);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildContent();
    void handleAction(MessageMenuAction action);
    void handleReaction(const QString& emoji);
    void toggleEmojiPanel();
    void onOpenProgress();
    void onPanelProgress();
    void placeContent();
    void snapshotContent();
    void finishDismiss();
    const QImage& blurredBackdrop(int sigma);

    ProviderContainer& m_container;
    MessageItem m_message;
    QPoint m_position;
    MessageContextMenuActions m_actions;
    QImage m_backdrop;
    std::function<void()> m_onDismiss;
    QList<MessageMenuAction> m_rows;

    ClockAnimation* m_animController;
    ClockAnimation* m_panelAnimController;
    bool m_showEmojiPanel = false;
    bool m_closing = false;
    bool m_dismissed = false;
    QList<std::function<void()>> m_afterDismiss;
    // Where the keys went before the menu took them; they go back there when it closes.
    QPointer<QWidget> m_focusBefore;

    struct Ui {
        QPointer<QWidget> content;
        QPointer<QWidget> reactionBar;
        QPointer<QWidget> actionList;
        QPointer<QWidget> panel;
        QPointer<PanelEmojiPicker> picker;
        QList<QPointer<QAbstractButton>> reactions;
        QPointer<QAbstractButton> plus;
        QList<std::pair<MessageMenuAction, QPointer<QAbstractButton>>> rows;
    } ui_;
    QImage m_contentSnapshot;
    QList<std::pair<int, QImage>> m_blurCache;
};

// Opens the menu for `message` over the pages' layer of `context`, for the pointer at
// `globalPosition` (screen coordinates), and ends when it has closed.
QCoro::Task<> showMessageContextMenu(ProviderContainer& container, QWidget* context, MessageItem message,
                                     MessageContextMenuActions actions, QPoint globalPosition);

}  // namespace zuvaro::app
