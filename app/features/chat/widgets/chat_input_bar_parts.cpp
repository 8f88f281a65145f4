/*
 * Draws and drives the round buttons of the chat input row, the slot that swaps one button for
 * another, and the floating emoji card. Both button types funnel mouse, key and accessibility
 * presses into their own tap(), which runs a stored callback. Their icons come from one shared
 * painter working in fractions of a box, and they size themselves from their current width, so the
 * slot can shrink and grow them with plain resizes. The emoji layer covers its whole parent,
 * places the card once from the button's position, and reports choices and dismissal through
 * callbacks. Callbacks may rebuild or remove the widget that calls them, so a copy is run and no
 * member is touched afterwards.
 */
#include "app/features/chat/widgets/chat_input_bar_parts.h"

#include "app/core/theme/app_colors.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/escape_closes.h"
#include "app/shared/widgets/key_focus.h"
#include "app/shared/widgets/overlay_layer.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app::chat_input_bar_detail {

namespace {

bool isDark(const QWidget* widget) {
    return AppColors::brightnessOf(widget) == Brightness::dark;
}

// What a reader calls a round button by what it shows.
void nameByGlyph(QWidget* button, Glyph glyph) {
    switch (glyph) {
        case Glyph::addCircle:
            setAccessibleNameTexts(button, u"More Actions"_s, u"更多功能"_s, u"更多功能"_s);
            break;
        case Glyph::badge:
            setAccessibleNameTexts(button, u"Anonymous"_s, u"匿名"_s, u"匿名"_s);
            break;
        case Glyph::keyboard:
            setAccessibleNameTexts(button, u"Keyboard"_s, u"键盘"_s, u"鍵盤"_s);
            break;
        case Glyph::smile:
            setAccessibleNameTexts(button, u"Emoji"_s, u"表情"_s, u"表情"_s);
            break;
        case Glyph::microphone:
            setAccessibleNameTexts(button, u"Voice Message"_s, u"语音消息"_s, u"語音訊息"_s);
            break;
        case Glyph::send:
            setAccessibleNameTexts(button, u"Send"_s, u"发送"_s, u"傳送"_s);
            break;
        case Glyph::none:
            break;
    }
}

}  // namespace

// Every offset is a fraction of the box's width, so a glyph scales with its box; callers pass a
// square one. The save and restore pair keeps the caller's pen, brush and render hints as they
// were.
void paintGlyph(QPainter& painter, const QRectF& box, Glyph glyph, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = box.width();
    // The stroke is a twelfth of the box, but not below 1.5: a 24-pixel box gets 2.0, while a
    // 12-pixel box would get 1.0 and is raised to 1.5. The round cap also matters to the glyphs
    // that use drawPoint, since it turns each point into a round dot as wide as the pen.
    QPen pen(color, qMax(1.5, s / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF c = box.center();
    switch (glyph) {
        case Glyph::addCircle: {
            painter.drawEllipse(box.adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08));
            painter.drawLine(QPointF(c.x() - s * 0.2, c.y()), QPointF(c.x() + s * 0.2, c.y()));
            painter.drawLine(QPointF(c.x(), c.y() - s * 0.2), QPointF(c.x(), c.y() + s * 0.2));
            break;
        }
        case Glyph::badge: {
            // A name badge: a card with a face circle and two lines.
            const QRectF card = box.adjusted(s * 0.08, s * 0.18, -s * 0.08, -s * 0.18);
            painter.drawRoundedRect(card, s * 0.1, s * 0.1);
            painter.drawEllipse(QPointF(card.left() + card.width() * 0.3, card.center().y()), s * 0.1,
                                s * 0.1);
            painter.drawLine(QPointF(card.left() + card.width() * 0.55, card.center().y() - s * 0.08),
                             QPointF(card.right() - card.width() * 0.12, card.center().y() - s * 0.08));
            painter.drawLine(QPointF(card.left() + card.width() * 0.55, card.center().y() + s * 0.08),
                             QPointF(card.right() - card.width() * 0.2, card.center().y() + s * 0.08));
            break;
        }
        case Glyph::keyboard: {
            const QRectF board = box.adjusted(s * 0.06, s * 0.22, -s * 0.06, -s * 0.22);
            painter.drawRoundedRect(board, s * 0.08, s * 0.08);
            // Keys sit at 0.2, 0.4, 0.6 and 0.8 of the board's width, in rows at 0.3 and 0.55 of
            // its height. The line drawn after them, at 0.78 of the height, is the space bar.
            for (int row = 0; row < 2; ++row) {
                for (int col = 0; col < 4; ++col) {
                    const QPointF dot(board.left() + board.width() * (0.2 + 0.2 * col),
                                      board.top() + board.height() * (0.3 + 0.25 * row));
                    painter.drawPoint(dot);
                }
            }
            painter.drawLine(
                QPointF(board.left() + board.width() * 0.3, board.bottom() - board.height() * 0.22),
                QPointF(board.right() - board.width() * 0.3, board.bottom() - board.height() * 0.22));
            break;
        }
        case Glyph::smile: {
            painter.drawEllipse(box.adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08));
            painter.drawPoint(QPointF(c.x() - s * 0.15, c.y() - s * 0.1));
            painter.drawPoint(QPointF(c.x() + s * 0.15, c.y() - s * 0.1));
            // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock.
            // Running from 200 to 340 degrees passes through 270, the lowest point, so the curve
            // reads as a smile.
            painter.drawArc(QRectF(c.x() - s * 0.22, c.y() - s * 0.15, s * 0.44, s * 0.38), 200 * 16,
                            140 * 16);
            break;
        }
        case Glyph::microphone: {
            // The corner radius is half of the 0.26 width, which makes both ends full half
            // circles.
            painter.drawRoundedRect(QRectF(c.x() - s * 0.13, box.top() + s * 0.1, s * 0.26, s * 0.48),
                                    s * 0.13, s * 0.13);
            // The lower half of a circle whose bottom lies at 0.7 of the box, exactly where the
            // stem on the next line starts. Changing one means changing the other.
            painter.drawArc(QRectF(c.x() - s * 0.25, box.top() + s * 0.2, s * 0.5, s * 0.5), 180 * 16,
                            180 * 16);
            painter.drawLine(QPointF(c.x(), box.top() + s * 0.7), QPointF(c.x(), box.bottom() - s * 0.1));
            break;
        }
        case Glyph::send: {
            QPainterPath plane;
            plane.moveTo(box.left() + s * 0.1, box.top() + s * 0.15);
            plane.lineTo(box.right() - s * 0.08, c.y());
            plane.lineTo(box.left() + s * 0.1, box.bottom() - s * 0.15);
            // This fourth point is the notch in the plane's tail: it lies further right (0.22)
            // than the two tail corners (0.1).
            plane.lineTo(box.left() + s * 0.22, c.y());
            plane.closeSubpath();
            // The one glyph that is filled; the others keep the empty brush set at the top and are
            // outlines.
            painter.setBrush(color);
            painter.drawPath(plane);
            break;
        }
        case Glyph::none:
            break;
    }
    painter.restore();
}

// ---- CircleIconButton ----

CircleIconButton::CircleIconButton(QWidget* parent) : QWidget(parent) {
    setFixedSize(44, 44);
    setAccessibleTap(this, [this] { tap(); });
    // A Tab stop while it has a tap: Return and Space run it, as a reader's press does.
    makeKeyPressable(this);
    setFocusPolicy(Qt::NoFocus);  // until it has a tap
}

void CircleIconButton::setGlyph(Glyph glyph) {
    m_glyph = glyph;
    nameByGlyph(this, glyph);
    update();
}
void CircleIconButton::setBackground(const QColor& color) {
    m_background = color;
    update();
}
// Without a value, paintEvent falls back to a colour of the current theme, looked up at each
// paint.
void CircleIconButton::setIconColor(std::optional<QColor> color) {
    m_iconColor = color;
    update();
}
// The size is meant for the full 44-pixel circle; paintEvent scales it down with the button.
// Without a value it is 24.
void CircleIconButton::setIconSize(std::optional<qreal> size) {
    m_iconSize = size;
    update();
}
void CircleIconButton::setBordered(bool bordered) {
    m_bordered = bordered;
    update();
}
// An empty function makes the button inert: arrow cursor, no Tab stop, and tap() returns before
// the haptic tick. Setting a function again restores all three.
void CircleIconButton::setOnTap(std::function<void()> onTap) {
    m_onTap = std::move(onTap);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_onTap ? Qt::TabFocus : Qt::NoFocus);
}

void CircleIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark(this);
    // Half a pixel of inset keeps the one-pixel border inside the widget: at 44 pixels the outline
    // runs from 0.5 to 43.5, so its stroke covers 0 to 44 and is not clipped.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(m_bordered ? QPen(dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 15), 1) : Qt::NoPen);
    painter.setBrush(m_background);
    painter.drawEllipse(circle);
    // Scaled with the slot's swap: the icon keeps its share of the circle.
    const qreal iconSize = m_iconSize.value_or(24.0) * width() / 44.0;
    const QColor color = m_iconColor.value_or(dark ? AppColors::primaryFor(Brightness::dark)
                                                   : AppColors::textSecondaryFor(this));
    const QRectF box(rect().center().x() + 0.5 - iconSize / 2, rect().center().y() + 0.5 - iconSize / 2,
                     iconSize, iconSize);
    paintGlyph(painter, box, m_glyph, color);
}

// Pressing another button while the left one is held clears the flag, so that left release no
// longer counts as a tap.
void CircleIconButton::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

// A tap needs a left press that began here and a release still inside; dragging off before letting
// go cancels it. The flag is cleared before tap(), because the callback may change or remove this
// button.
void CircleIconButton::mouseReleaseEvent(QMouseEvent* event) {
    const bool tapped =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tapped)
        tap();
}

void CircleIconButton::tap() {
    if (!m_onTap)
        return;
    Haptics::selectionClick();
    const std::function<void()> onTap = m_onTap;  // the callback may rebuild this button
    onTap();
}

// ---- SendButton ----

SendButton::SendButton(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap)) {
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    setAccessibleTap(this, [this] { tap(); });
    makeKeyPressable(this);
    nameByGlyph(this, Glyph::send);
}

// Gives no haptic tick of its own, unlike CircleIconButton::tap(). The local copy keeps the
// function alive while it runs, even if the call ends up destroying this button.
void SendButton::tap() {
    if (m_onTap) {
        const std::function<void()> onTap = m_onTap;
        onTap();
    }
}

void SendButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, QColor(0x3B, 0x82, 0xF6));
    gradient.setColorAt(1, QColor(0x25, 0x63, 0xEB));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(QRectF(rect()));
    // Follows the width during a swap: 22 pixels in the full 44-pixel circle, 11 when the slot has
    // shrunk the button to 22.
    const qreal iconSize = 22.0 * width() / 44.0;
    const QRectF box(width() / 2.0 - iconSize / 2 + 1, height() / 2.0 - iconSize / 2, iconSize, iconSize);
    paintGlyph(painter, box, Glyph::send, Qt::white);
}

void SendButton::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void SendButton::mouseReleaseEvent(QMouseEvent* event) {
    const bool tapped =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tapped)
        tap();
}

// ---- TrailingSlot ----

TrailingSlot::TrailingSlot(QWidget* parent)
    : QWidget(parent)
    , m_animation(new ClockAnimation(std::chrono::milliseconds(200), QEasingCurve::Linear, this)) {
    setFixedSize(44, 44);
    // The value 1.0 means "no swap under way". It is set before the connection, so this first
    // value does not reach onProgress().
    m_animation->setValue(1.0);
    connect(m_animation, &ClockAnimation::valueChanged, this, &TrailingSlot::onProgress);
}

// The slot becomes the form's parent and so deletes it with itself. The form stays hidden until
// showForm() picks it, and showForm() expects a form that was added here, since it places it in
// the slot's coordinates.
void TrailingSlot::addForm(QWidget* form) {
    form->setParent(this);
    form->hide();
    m_forms.append(form);
}

bool TrailingSlot::isSwapping() const {
    return m_animation->isRunning();
}

// Makes `form` the current one, growing it from nothing while the former one shrinks. Asking for
// the form already current does nothing, so repeated calls leave a running swap undisturbed.
void TrailingSlot::showForm(QWidget* form) {
    if (form == m_current)
        return;
    // A call in mid-swap: with A shrinking and B growing, asking for C hides A at once and B
    // becomes the shrinking one. Asking for A again must not hide it, as it is about to be
    // current.
    if (m_previous && m_previous != form)
        m_previous->hide();
    m_previous = m_current;
    m_current = form;
    // The first form has nothing to replace, so it appears at full size without animation.
    if (!m_previous) {
        place(form, 1.0);
        form->show();
        return;
    }
    // Sized to zero before it is shown, so that it does not flash at full size before the first
    // step.
    place(form, 0.0);
    form->show();
    m_animation->setValue(0.0);
    m_animation->animateTo(1.0);
}

// The two sizes always add up to a whole: at 0.25 the current form is 11 pixels wide and the
// former one 33. At 1.0 the former one is hidden and forgotten, which ends the swap.
void TrailingSlot::onProgress(qreal value) {
    if (m_current)
        place(m_current, value);
    if (m_previous) {
        if (value >= 1.0) {
            m_previous->hide();
            m_previous = nullptr;
        } else {
            place(m_previous, 1.0 - value);
        }
    }
}

// The forms have a fixed size, so a plain resize would be held back; the fixed size itself is
// changed. At scale 0.5 in a 44-pixel slot the side is 22 and the form sits at 11, 11, which keeps
// it centred. Negative scales are treated as zero.
void TrailingSlot::place(QWidget* form, qreal scale) {
    const int side = qMax(0, qRound(44 * scale));
    form->setFixedSize(side, side);
    form->move((width() - side) / 2, (height() - side) / 2);
}

// Re-centres a form at rest. During a swap the next animation step does it, and placing the form
// at full size here would break the growth.
void TrailingSlot::resizeEvent(QResizeEvent*) {
    if (m_current && !isSwapping())
        place(m_current, 1.0);
}

// ---- DesktopEmojiOverlay ----

DesktopEmojiOverlay::DesktopEmojiOverlay(ProviderContainer& container, QWidget* context, QPoint buttonTopLeft,
                                         QSize buttonSize,
                                         std::function<void(const PickerChoice&)> onSelected,
                                         std::function<void()> onDismiss)
    : QWidget(overlayLayerFor(context)), m_onDismiss(std::move(onDismiss)) {
    QWidget* window = parentWidget();
    setObjectName(QStringLiteral("chat_emoji_overlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(window->rect());
    // The layer does not follow its parent's size by itself; eventFilter() watches for the resize.
    window->installEventFilter(this);

    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("chat_emoji_card"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    // The selector names the card, so the background and rounded corners do not spread to the
    // picker's widgets inside it.
    m_card->setStyleSheet(QStringLiteral("#chat_emoji_card { background: %1; border-radius: 16px; }")
                              .arg(AppColors::cardFor(window).name(QColor::HexArgb)));
    auto* shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(0, 0, 0, 40));
    m_card->setGraphicsEffect(shadow);
    // The button's position arrives in global coordinates and is mapped into the parent, whose
    // origin the layer shares.
    m_card->setGeometry(cardGeometry(window->mapFromGlobal(buttonTopLeft), buttonSize, window->size()));
    auto* layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(0, 0, 0, 0);
    m_picker = new PanelEmojiPicker(container, std::move(onSelected), kCardHeight, m_card);
    // The card's rounded top is its edge: a straight line would cut across its corners.
    m_picker->setTopHairline(false);
    layout->addWidget(m_picker);
    // The store page opens under this window-level layer: the layer hides while it is up.
    connect(m_picker, &PanelEmojiPicker::storePageShown, this, [this](bool shown) { setVisible(!shown); });
    // Escape dismisses as a press outside the card does.
    closeOnEscape(this, [this] {
        const std::function<void()> onDismiss = m_onDismiss;  // removes this layer
        if (onDismiss)
            onDismiss();
    });
}

// Puts the card's right edge 20 pixels past the button's and its bottom kMargin above the button's
// top. With a button at x 700 and 44 wide, the right edge aims for 764. The left margin is applied
// first and the right one last, so in a window too narrow for both, the right margin wins.
QRect DesktopEmojiOverlay::cardGeometry(QPoint buttonTopLeft, QSize buttonSize, QSize windowSize) {
    int left = buttonTopLeft.x() + buttonSize.width() + 20 - kCardWidth;
    left = qMax(left, kMargin);
    if (left + kCardWidth > windowSize.width() - kMargin)
        left = windowSize.width() - kCardWidth - kMargin;
    const int bottom = buttonTopLeft.y() - kMargin;
    return QRect(left, bottom - kCardHeight, kCardWidth, kCardHeight);
}

// The press is accepted even when it lands on the card, so it does not travel on to the parent.
// Only one outside the card dismisses.
void DesktopEmojiOverlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (m_card->geometry().contains(event->position().toPoint()))
        return;
    const std::function<void()> onDismiss = m_onDismiss;  // removes this layer
    if (onDismiss)
        onDismiss();
}

// Stretches the layer with its parent so that presses anywhere outside the card still reach it.
// The card keeps its place, and the event is passed on, so the parent still handles its own
// resize.
bool DesktopEmojiOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

}  // namespace zuvaro::app::chat_input_bar_detail

#include "moc_chat_input_bar_parts.cpp"
