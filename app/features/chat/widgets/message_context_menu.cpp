/*
 * Shows a message's options as a layer over the whole window and reports the choice through
 * callbacks. showMessageContextMenu pictures the layer, builds a MessageContextMenu with that
 * picture and suspends until the menu object is destroyed. Two clocks drive what is seen: one for
 * the backdrop and the opening and closing, one for the emoji panel that takes the place of the
 * action list. Clicks end in handleAction or handleReaction, and both go through dismiss, which
 * plays the closing animations and ends in finishDismiss. The flag m_closing blocks further
 * choices once dismiss has begun, and m_dismissed lets the final step happen once.
 */
#include "app/features/chat/widgets/message_context_menu.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/features/chat/widgets/message_context_menu_parts.h"
#include "app/features/chat/widgets/panel_emoji_picker.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/emoji_animations.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/escape_closes.h"
#include "app/shared/widgets/overlay_layer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <coroutine>
#include <memory>
#include <utility>

namespace zuvaro::app {

namespace {

// Runs `then` once, the next time `animation` reaches its target.
void onceFinished(ClockAnimation* animation, QObject* context, std::function<void()> then) {
    // The slot has to know its own connection, which exists only after connect returns. The shared
    // holder is captured first and filled in afterwards.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(animation, &ClockAnimation::finished, context, [connection, then] {
        // Disconnected before `then` runs, because `then` may start an animation again and a later
        // finish must not call it a second time.
        QObject::disconnect(*connection);
        then();
    });
}

// Progress is clamped to 0..1 before the curve is applied. Halfway, OutQuad gives 1 - 0.5 * 0.5 =
// 0.75.
qreal eased(QEasingCurve::Type type, qreal t) {
    return QEasingCurve(type).valueForProgress(qBound<qreal>(0, t, 1));
}

// Rows 1 to 3 carry a separator below them, row 4 none, rows 5 to 13 one above them.
bool separatorBelow(MessageMenuAction row) {
    return row == MessageMenuAction::reply || row == MessageMenuAction::copy ||
           row == MessageMenuAction::translate;
}

// The complement of separatorBelow, with forward left out. With Reply, Forward and Delete shown,
// Reply draws the line under itself, Delete the line above itself, and Forward draws none between
// them.
bool separatorAbove(MessageMenuAction row) {
    return !separatorBelow(row) && row != MessageMenuAction::forward;
}

// Wakes the coroutine that waits for a menu to go, once, on a later turn of the event loop.
struct MenuClosedWaiter {
    // Set by wake even when nobody waits yet. await_ready then reports true and the coroutine goes
    // on without suspending, so a menu that is gone early does not leave it hanging.
    bool done = false;
    std::coroutine_handle<> handle;

    void wake() {
        if (done)
            return;
        done = true;
        // The handle is copied into the queued call. Resuming directly would run the rest of the
        // coroutine inside the menu's destructor, since wake is called from the destroyed signal.
        if (const std::coroutine_handle<> waiting = handle)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }
};

struct MenuClosedAwaiter {
    // Shared with the slot on the destroyed signal, so the state lives as long as either side
    // needs it.
    std::shared_ptr<MenuClosedWaiter> waiter;

    bool await_ready() const noexcept { return waiter->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->handle = handle; }
    void await_resume() const noexcept {}
};

}  // namespace

const MessageContextMenuActions::Callback& MessageContextMenuActions::callbackFor(
    MessageMenuAction action) const {
    // The non-const overload changes nothing, and its result is handed back as const, so the two
    // overloads can share one switch.
    return const_cast<MessageContextMenuActions*>(this)->callbackFor(action);
}

MessageContextMenuActions::Callback& MessageContextMenuActions::callbackFor(MessageMenuAction action) {
    switch (action) {
        case MessageMenuAction::reply:
            return onReply;
        case MessageMenuAction::copy:
            return onCopy;
        case MessageMenuAction::translate:
            return onTranslate;
        case MessageMenuAction::forward:
            return onForward;
        case MessageMenuAction::favorite:
            return onFavorite;
        case MessageMenuAction::saveAs:
            return onSaveAs;
        case MessageMenuAction::showInFolder:
            return onShowInFolder;
        case MessageMenuAction::openFile:
            return onOpenFile;
        case MessageMenuAction::edit:
            return onEdit;
        case MessageMenuAction::revoke:
            return onRevoke;
        case MessageMenuAction::pin:
            return onPin;
        case MessageMenuAction::select:
            return onSelect;
        case MessageMenuAction::delete_:
            return onDelete;
    }
    return onDelete;
}

MessageMenuActions MessageContextMenuActions::given() const {
    MessageMenuActions actions;
    for (const MessageMenuAction action : allMessageMenuActions()) {
        // An empty std::function tests false, so this set holds exactly the actions that can be
        // run. The constructor passes it to messageMenuRows to get the rows.
        if (callbackFor(action))
            actions |= action;
    }
    return actions;
}

// Built on the first call and kept. The order is also the index used in the buttons' object names
// and by reactionButton.
const QList<QuickReaction>& quickReactions() {
    static const QList<QuickReaction> reactions{
        {QStringLiteral("\U0001F44D"), QStringLiteral("thumbs_up.json")},
        {QStringLiteral("\u2764\uFE0F"), QStringLiteral("heart.json")},
        {QStringLiteral("\U0001F602"), QStringLiteral("joy.json")},
        {QStringLiteral("\U0001F62E"), QStringLiteral("surprised.json")},
        {QStringLiteral("\U0001F622"), QStringLiteral("crying.json")},
        {QStringLiteral("\U0001F64F"), QStringLiteral("pray.json")},
    };
    return reactions;
}

// The far edge is handled first and the near edge last, so the near edge wins when both cannot
// hold. A 220 px menu at x 700 in an 800 px window moves to 800 - 220 - 20 = 560; in a 200 px
// window the same step gives -40, which becomes 20.
QPoint MessageContextMenu::clampedPosition(QPoint position, QSize windowSize, QSize menuSize) {
    int left = position.x();
    if (left + menuSize.width() > windowSize.width() - kEdgeMargin)
        left = windowSize.width() - menuSize.width() - kEdgeMargin;
    if (left < kEdgeMargin)
        left = kEdgeMargin;
    int top = position.y();
    if (top + menuSize.height() > windowSize.height() - kEdgeMargin)
        top = windowSize.height() - menuSize.height() - kEdgeMargin;
    if (top < kEdgeMargin)
        top = kEdgeMargin;
    return {left, top};
}

QString MessageContextMenu::translateLabel(const QString& tableText) {
    if (tableText.isEmpty() || tableText == QLatin1String("translate"))
        return pickText(QStringLiteral("Translate"), QStringLiteral("翻译"), QStringLiteral("翻譯"));
    return tableText;
}

// m_rows is computed from the members, not from the moved-from parameters. Members are initialised
// in the header's order, so m_message and m_actions must stay declared before m_rows. The opening
// clock is linear because the curves are applied where its value is used.
MessageContextMenu::MessageContextMenu(ProviderContainer& container, MessageItem message, QPoint position,
                                       MessageContextMenuActions actions, QImage backdrop,
                                       std::function<void()> onDismiss, QWidget* window)
    : QWidget(overlayLayerFor(window))
    , m_container(container)
    , m_message(std::move(message))
    , m_position(position)
    , m_actions(std::move(actions))
    , m_backdrop(std::move(backdrop))
    , m_onDismiss(std::move(onDismiss))
    , m_rows(messageMenuRows(m_message, m_actions.given()))
    , m_animController(new ClockAnimation(kAnimationDuration, QEasingCurve::Linear, this))
    , m_panelAnimController(new ClockAnimation(kPanelDuration, QEasingCurve::OutCubic, this)) {
    setObjectName(QStringLiteral("message_context_menu"));
    // paintEvent covers the whole widget, so Qt need not fill a background first.
    setAttribute(Qt::WA_NoSystemBackground);
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    // A menu does not come back after a lock: it closes as the gate covers it, choosing nothing.
    dismissWhenLocked(this, [self = QPointer<MessageContextMenu>(this)] {
        // The lock can come when the menu is already gone, and finishDismiss runs callbacks that
        // may delete it. The pointer is therefore tested before and after that call.
        if (!self)
            return;
        self->finishDismiss();
        if (self)
            self->hide();
    });
    buildContent();
    connect(m_animController, &ClockAnimation::valueChanged, this, &MessageContextMenu::onOpenProgress);
    connect(m_panelAnimController, &ClockAnimation::valueChanged, this, &MessageContextMenu::onPanelProgress);
    // Opening needs this picture: the content starts hidden, and onOpenProgress takes a new one
    // only when visible content is about to be hidden.
    snapshotContent();
    // The menu takes the keys while it is up: Escape closes it, and nothing beneath acts on them.
    setFocusPolicy(Qt::StrongFocus);
    // Read before setFocus below, which would otherwise make the menu itself the widget to return
    // to.
    m_focusBefore = QApplication::focusWidget();
    raise();
    show();
    setFocus(Qt::PopupFocusReason);
    m_animController->animateTo(1.0);
    GlobalHaptics::medium();
}

MessageContextMenu::~MessageContextMenu() = default;

// Stacks the reaction bar and the action list in one column. The cards' margins hold their
// shadows, so sizes here include the shadow while menuSize takes it off again.
void MessageContextMenu::buildContent() {
    auto* content = new QWidget(this);
    ui_.content = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Keeps the content at exactly its size hint, the size from which menuSize computes the
    // placement.
    column->setSizeConstraint(QLayout::SetFixedSize);

    const int shadow = MessageMenuCard::kShadow;
    auto* bar = new MessageMenuCard(content);
    bar->setObjectName(QStringLiteral("message_menu_reactions"));
    // No margin at the bottom, because the list's top margin of kGap makes the whole distance
    // between the two cards.
    bar->setContentsMargins(shadow, shadow, shadow, 0);
    ui_.reactionBar = bar;
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(6, 4, 6, 4);
    barRow->setSpacing(4);
    int index = 0;
    for (const QuickReaction& reaction : quickReactions()) {
        auto* button =
            new MessageReactionButton(reaction.emoji, EmojiAnimations::getPath(reaction.animationFile), bar);
        button->setObjectName(QStringLiteral("message_menu_reaction_") + QString::number(index++));
        const QString emoji = reaction.emoji;
        connect(button, &QAbstractButton::clicked, this, [this, emoji] { handleReaction(emoji); });
        clickOnReturn(button);
        barRow->addWidget(button);
        ui_.reactions.append(button);
    }
    auto* plus = new MessageMenuPlusButton(bar);
    plus->setObjectName(QStringLiteral("message_menu_more_reactions"));
    connect(plus, &QAbstractButton::clicked, this, &MessageContextMenu::toggleEmojiPanel);
    barRow->addWidget(plus);
    ui_.plus = plus;
    column->addWidget(bar, 0, Qt::AlignLeft);

    // The list keeps the gap to the bar with its own top margin.
    auto* list = new MessageMenuCard(content);
    list->setObjectName(QStringLiteral("message_menu_actions"));
    list->setContentsMargins(shadow, kGap, shadow, shadow);
    // The fixed width counts the shadow margins, so the card drawn inside them is kBoxWidth wide.
    list->setFixedWidth(kBoxWidth + 2 * shadow);
    ui_.actionList = list;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    const AppLocalizations texts = AppLocalizations::current();
    for (const MessageMenuAction action : m_rows) {
        QString label = texts.get(messageMenuLabelKey(action));
        if (action == MessageMenuAction::translate)
            label = translateLabel(label);
        auto* row = new MessageMenuRow(action, label, separatorAbove(action), separatorBelow(action), list);
        connect(row, &QAbstractButton::clicked, this, [this, action] { handleAction(action); });
        clickOnReturn(row);
        rows->addWidget(row);
        ui_.rows.append({action, row});
    }
    // With no rows the list leaves the layout, and the menu is then measured and placed as the
    // reaction bar alone.
    list->setVisible(!m_rows.isEmpty());
    column->addWidget(list, 0, Qt::AlignLeft);
    // Hidden explicitly, so that showing the menu does not show the content too; it appears when
    // onOpenProgress finds the opening finished.
    content->hide();
    placeContent();
}

// Moves the content and, if it exists, the panel to fit the present size and panel progress. The
// layout is activated first because the size hint must reflect rows that were just shown or
// hidden.
void MessageContextMenu::placeContent() {
    if (!ui_.content)
        return;
    const int shadow = MessageMenuCard::kShadow;
    ui_.content->layout()->activate();
    ui_.content->adjustSize();
    const QPoint topLeft = contentTopLeft();
    // contentTopLeft is the corner of the visible card; the widget starts one shadow width further
    // up and left.
    ui_.content->move(topLeft - QPoint(shadow, shadow));
    if (ui_.panel) {
        const int width = kPanelWidth + 2 * shadow;
        int left = topLeft.x() - shadow;
        // The shadow terms make the limits apply to the drawn card: its right edge stays
        // kEdgeMargin from the window's edge. The left limit is applied last and wins in a narrow
        // window.
        left = qMin(left, this->width() - kEdgeMargin - width + shadow);
        left = qMax(left, kEdgeMargin - shadow);
        // Puts the panel's card kGap below the bar's card, at the height where the action list's
        // card begins. The second shadow is taken off because the panel widget has its own margin
        // above its card.
        const int top = topLeft.y() + ui_.reactionBar->height() - shadow + kGap - shadow;
        // The panel opens by growing downwards: at progress 0.5 its card is 150 px high, plus the
        // shadow on both sides.
        const int height = qRound(panelProgress() * kPanelHeight) + 2 * shadow;
        ui_.panel->setGeometry(left, top, width, height);
    }
}

QPoint MessageContextMenu::contentTopLeft() const {
    return clampedPosition(m_position, size(), menuSize());
}

// Hidden children do not count in the size hint, so the result shrinks while the panel replaces
// the action list. Without content the size is invalid.
QSize MessageContextMenu::menuSize() const {
    const int shadow = MessageMenuCard::kShadow;
    if (!ui_.content)
        return {};
    return ui_.content->sizeHint() - QSize(2 * shadow, 2 * shadow);
}

QAbstractButton* MessageContextMenu::rowButton(MessageMenuAction action) const {
    for (const auto& [rowAction, button] : ui_.rows) {
        if (rowAction == action)
            return button;
    }
    return nullptr;
}

QAbstractButton* MessageContextMenu::reactionButton(int index) const {
    return index >= 0 && index < ui_.reactions.size() ? ui_.reactions.at(index).data() : nullptr;
}

QAbstractButton* MessageContextMenu::plusButton() const {
    return ui_.plus;
}

PanelEmojiPicker* MessageContextMenu::emojiPicker() const {
    return ui_.picker;
}

qreal MessageContextMenu::openProgress() const {
    return m_animController->value();
}

qreal MessageContextMenu::panelProgress() const {
    return m_panelAnimController->value();
}

// At half progress this is 15 * 0.75 = 11.25. paintEvent rounds it, so the blur moves through
// whole steps from 0 to 15.
qreal MessageContextMenu::blurSigma() const {
    return kMaxBlurSigma * eased(QEasingCurve::OutQuad, openProgress());
}

qreal MessageContextMenu::backdropDarkness() const {
    return kMaxDarkness * eased(QEasingCurve::OutQuad, openProgress());
}

void MessageContextMenu::snapshotContent() {
    if (!ui_.content)
        return;
    ui_.content->layout()->activate();
    // grab also renders a hidden widget, which makes the picture possible before the content was
    // ever shown.
    m_contentSnapshot = ui_.content->grab().toImage();
}

void MessageContextMenu::onOpenProgress() {
    // The live content shows once fully open; while it moves, its picture is drawn scaled.
    const bool settled = !m_closing && openProgress() >= 1.0;
    // Acts at the change between moving and settled, not on each step of the clock. On the way out
    // the picture is taken before the content is hidden, so it shows the latest state.
    if (ui_.content && ui_.content->isVisible() != settled) {
        if (!settled)
            snapshotContent();
        ui_.content->setVisible(settled);
        // Once open, the keys and a reader start at the first action (the reactions lie before
        // it, a Shift+Tab away).
        if (settled && hasFocus() && !ui_.rows.isEmpty() && ui_.rows.first().second)
            ui_.rows.first().second->setFocus(Qt::PopupFocusReason);
    }
    update();
}

// Panel and action list share one place, so the list is hidden as soon as the panel has any height
// and returns at 0. Visibility is set before placeContent because the placement depends on it.
void MessageContextMenu::onPanelProgress() {
    const bool shown = panelProgress() > 0.0;
    if (ui_.panel)
        ui_.panel->setVisible(shown);
    if (ui_.actionList)
        ui_.actionList->setVisible(!shown && !m_rows.isEmpty());
    placeContent();
    update();
}

// The callback is handed to dismiss and runs in finishDismiss, after the closing animation. An
// action without a callback leaves the menu open.
void MessageContextMenu::handleAction(MessageMenuAction action) {
    const MessageContextMenuActions::Callback callback = m_actions.callbackFor(action);
    if (!callback || m_closing)
        return;
    GlobalHaptics::selection();
    dismiss(callback);
}

void MessageContextMenu::handleReaction(const QString& emoji) {
    // A second click during the closing animation reports nothing, so one menu gives at most one
    // reaction.
    if (m_closing)
        return;
    GlobalHaptics::selection();
    if (m_actions.onReaction)
        m_actions.onReaction(emoji);
    dismiss();
}

void MessageContextMenu::choosePanelEmoji(const PickerChoice& choice) {
    // Only an emoji can be a reaction; stickers and the delete key mean nothing here.
    if (choice.kind == PickerChoice::Kind::emoji && !choice.value.isEmpty())
        handleReaction(choice.value);
}

void MessageContextMenu::toggleEmojiPanel() {
    if (m_closing)
        return;
    GlobalHaptics::selection();
    m_showEmojiPanel = !m_showEmojiPanel;
    // The picker is built when the panel first opens and reused afterwards. The panel is a child
    // of the menu, not of the content, so it is neither measured by menuSize nor part of the
    // snapshot.
    if (m_showEmojiPanel && !ui_.panel) {
        auto* panel = new MessageMenuCard(this);
        panel->setObjectName(QStringLiteral("message_menu_emoji_panel"));
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* picker = new PanelEmojiPicker(
            m_container, [this](const PickerChoice& choice) { choosePanelEmoji(choice); }, kPanelHeight,
            panel);
        layout->addWidget(picker, 0, Qt::AlignTop);
        // The store page opens under this menu's layer: the menu steps aside while it is up.
        connect(picker, &PanelEmojiPicker::storePageShown, this, [this](bool shown) { setVisible(!shown); });
        ui_.panel = panel;
        ui_.picker = picker;
        // Stays hidden until onPanelProgress sees a progress above 0.
        panel->hide();
    }
    m_panelAnimController->animateTo(m_showEmojiPanel ? 1.0 : 0.0);
}

// `then` is queued before the closing check, so a call made while the menu is closing still gets
// its callback run at the end without restarting the animations.
void MessageContextMenu::dismiss(std::function<void()> then) {
    if (then)
        m_afterDismiss.append(std::move(then));
    if (m_closing)
        return;
    m_closing = true;
    const auto closeMenu = [this] {
        // Connected before animateTo, so that a finish reported straight away is not missed.
        onceFinished(m_animController, this, [this] { finishDismiss(); });
        // m_closing is already set, so this swaps the live content for its picture now instead of
        // waiting for the clock's first step.
        onOpenProgress();
        m_animController->animateTo(0.0);
    };
    // The progress test catches a panel that is still shrinking after Escape, when the flag is
    // already false.
    if (m_showEmojiPanel || panelProgress() > 0.0) {
        m_showEmojiPanel = false;
        onceFinished(m_panelAnimController, this, closeMenu);
        m_panelAnimController->animateTo(0.0);
    } else {
        closeMenu();
    }
}

void MessageContextMenu::finishDismiss() {
    // Both the closing animation and a lock lead here, and a lock can come in the middle of the
    // animation.
    if (m_dismissed)
        return;
    m_dismissed = true;
    // Focus is handed back only if the menu or one of its children holds it; a widget elsewhere
    // that took it meanwhile keeps it.
    if (hasFocus() || isAncestorOf(QApplication::focusWidget())) {
        if (m_focusBefore && m_focusBefore->isVisible())
            m_focusBefore->setFocus(Qt::PopupFocusReason);
        else
            clearFocus();
    }
    // Both are taken into locals because onDismiss may delete the menu. After that call no member
    // may be touched, so the callbacks run from the local list.
    const QList<std::function<void()>> after = std::exchange(m_afterDismiss, {});
    const std::function<void()> onDismiss = m_onDismiss;
    if (onDismiss)
        onDismiss();
    for (const std::function<void()>& callback : after)
        callback();
}

// Sigma is a whole number from 0 to 15 here, so at most 16 blurred pictures are kept. The
// reference points into the list and must be used before the next call, whose append may move the
// entries.
const QImage& MessageContextMenu::blurredBackdrop(int sigma) {
    for (const auto& [cachedSigma, image] : m_blurCache) {
        if (cachedSigma == sigma)
            return image;
    }
    m_blurCache.append({sigma, blurMenuBackdrop(m_backdrop, sigma)});
    return m_blurCache.constLast().second;
}

void MessageContextMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_backdrop.isNull())
        painter.drawImage(QRectF(rect()), blurredBackdrop(qRound(blurSigma())));
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(backdropDarkness())));
    // Drawn only while the live content is hidden, so the two do not appear on top of each other.
    if (ui_.content && !ui_.content->isVisible() && !m_contentSnapshot.isNull()) {
        const qreal t = openProgress();
        // OutBack overshoots its end value: the scale starts at 0.8, is about 1.02 at half
        // progress and settles at 1.0.
        const qreal scale = 0.8 + 0.2 * QEasingCurve(QEasingCurve::OutBack).valueForProgress(t);
        const QRectF target(ui_.content->geometry());
        painter.setOpacity(eased(QEasingCurve::OutQuad, t));
        // Moving to the centre, scaling and moving back by half the size makes the picture grow
        // from its middle, not from its corner.
        painter.translate(target.center());
        painter.scale(scale, scale);
        painter.translate(-target.width() / 2, -target.height() / 2);
        painter.drawImage(QRectF(QPointF(0, 0), target.size()), m_contentSnapshot);
    }
}

void MessageContextMenu::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Presses on the cards stop there; whatever reaches the menu is the backdrop.
    if (!m_closing)
        dismiss();
}

bool MessageContextMenu::event(QEvent* event) {
    // Escape belongs to the menu before any shortcut of the page beneath.
    if (claimEscapeShortcut(event))
        return true;
    return QWidget::event(event);
}

void MessageContextMenu::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted even while the menu is closing, so that a repeated Escape does not reach the
    // widgets beneath.
    event->accept();
    if (m_closing)
        return;
    // The innermost first: the emoji panel, then the menu. Nothing is chosen.
    if (m_showEmojiPanel) {
        m_showEmojiPanel = false;
        m_panelAnimController->animateTo(0.0);
    } else {
        dismiss();
    }
}

void MessageContextMenu::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Placed anew from the original pointer position. The menu that was pushed from x 700 to 560
    // in an 800 px window goes back to 700 when the window grows to 1000 px.
    placeContent();
}

QCoro::Task<> showMessageContextMenu(ProviderContainer& container, QWidget* context, MessageItem message,
                                     MessageContextMenuActions actions, QPoint globalPosition) {
    // Over the pages' layer, beneath the lock gate.
    QWidget* window = overlayLayerFor(context);
    if (!window)
        co_return;
    const QPoint position = window->mapFromGlobal(globalPosition);
    // Taken before the menu exists, or the menu would be part of its own backdrop.
    QImage backdrop = window->grab().toImage();
    auto waiter = std::make_shared<MenuClosedWaiter>();
    // onDismiss must be passed to the constructor before there is a menu to point to. It shares
    // this holder, which is filled right after construction.
    auto holder = std::make_shared<QPointer<MessageContextMenu>>();
    const auto onDismiss = [holder] {
        if (MessageContextMenu* menu = *holder) {
            menu->hide();
            // Deletion is deferred because onDismiss is called from finishDismiss, a method of
            // this same menu that has not returned yet.
            menu->deleteLater();
        }
    };
    auto* menu = new MessageContextMenu(container, std::move(message), position, std::move(actions),
                                        std::move(backdrop), onDismiss, window);
    *holder = menu;
    // Waits for destruction, not for onDismiss, so the coroutine also ends when the layer is
    // destroyed and takes the menu with it.
    QObject::connect(menu, &QObject::destroyed, [waiter] { waiter->wake(); });
    MenuClosedAwaiter closed{waiter};
    co_await closed;
}

}  // namespace zuvaro::app

#include "moc_message_context_menu.cpp"
