// The pieces of the message context menu: the cards, the reaction and "+"
// buttons, the action rows and their icons.
#include "app/features/chat/widgets/message_context_menu_parts.h"

#include "app/core/theme/app_colors.h"
#include "app/shared/views/visible_lottie.h"
#include "app/shared/widgets/glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace zuvaro::app {

namespace {

// What of these is drawn from the application's glyphs.
std::optional<AppGlyph> sharedMessageMenuGlyph(MessageMenuAction value) {
    // Actions that fall to the default are stroked by drawMessageMenuIcon. An action handled in
    // neither switch would give an empty path and no icon.
    switch (value) {
        case MessageMenuAction::copy:
            return AppGlyph::copy;
        case MessageMenuAction::favorite:
            return AppGlyph::heart;
        case MessageMenuAction::edit:
            return AppGlyph::edit;
        case MessageMenuAction::select:
            return AppGlyph::checkCircle;
        case MessageMenuAction::delete_:
            return AppGlyph::trash;
        default:
            return std::nullopt;
    }
}

}  // namespace

// Draws one action's icon into `box`, either as a shared glyph or as a path laid out on a 24 by 24
// grid.
void drawMessageMenuIcon(QPainter& painter, const QRectF& box, MessageMenuAction action,
                         const QColor& color) {
    if (const std::optional<AppGlyph> shared = sharedMessageMenuGlyph(action)) {
        paintGlyph(painter, box, *shared, color);
        return;
    }
    // The caller goes on drawing with this painter, so the scale and pen set below must be undone;
    // MessageMenuRow paints its label right after the icon.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // The pen is scaled together with the grid: in a 12 px box the factor is 0.5 and the 2 unit
    // line becomes 1 px wide.
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // Without this, drawPath would fill the closed shapes with whatever brush the caller had set.
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    switch (action) {
        default:
            break;  // drawn from the application's glyphs
        // An arrow with its tip at (4, 11) and a tail that bends down to the right. Forward is its
        // mirror image, with x replaced by 24 - x, so a change to one belongs in the other too.
        case MessageMenuAction::reply:
            path.moveTo(10, 5);
            path.lineTo(4, 11);
            path.lineTo(10, 17);
            path.moveTo(4, 11);
            path.cubicTo(12, 11, 20, 11, 20, 19);
            break;
        // Strokes of a character at the upper left and a capital A at the lower right, whose
        // crossbar at y 17 ends just inside the legs.
        case MessageMenuAction::translate:
            path.moveTo(3, 6);
            path.lineTo(13, 6);
            path.moveTo(8, 4);
            path.lineTo(8, 6);
            path.moveTo(11, 6);
            path.cubicTo(10, 11, 7, 14, 4, 15);
            path.moveTo(6, 9);
            path.cubicTo(7, 12, 9, 14, 12, 15);
            path.moveTo(12, 20);
            path.lineTo(16, 10);
            path.lineTo(20, 20);
            path.moveTo(13.5, 17);
            path.lineTo(18.5, 17);
            break;
        case MessageMenuAction::forward:
            path.moveTo(14, 5);
            path.lineTo(20, 11);
            path.lineTo(14, 17);
            path.moveTo(20, 11);
            path.cubicTo(12, 11, 4, 11, 4, 19);
            break;
        // A disk: the rounded body, the shutter at its top edge and the label at its bottom edge.
        case MessageMenuAction::saveAs:
            path.addRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
            path.addRect(QRectF(8, 4, 8, 5));
            path.addRect(QRectF(7, 13, 10, 7));
            break;
        case MessageMenuAction::showInFolder:
            path.moveTo(3, 7);
            path.lineTo(3, 19);
            path.lineTo(21, 19);
            path.lineTo(21, 8);
            path.lineTo(11, 8);
            path.lineTo(9, 5);
            path.lineTo(3, 5);
            path.closeSubpath();
            break;
        // The frame is left open between (11, 4) and (20, 13), where the arrow leaves through the
        // upper right corner.
        case MessageMenuAction::openFile:
            path.moveTo(11, 4);
            path.lineTo(4, 4);
            path.lineTo(4, 20);
            path.lineTo(20, 20);
            path.lineTo(20, 13);
            path.moveTo(14, 4);
            path.lineTo(20, 4);
            path.lineTo(20, 10);
            path.moveTo(20, 4);
            path.lineTo(11, 13);
            break;
        // An arrow to the left whose shaft turns back on itself through two curves that meet at
        // (20, 14.5).
        case MessageMenuAction::revoke:
            path.moveTo(9, 4);
            path.lineTo(4, 9);
            path.lineTo(9, 14);
            path.moveTo(4, 9);
            path.lineTo(14, 9);
            path.cubicTo(18, 9, 20, 12, 20, 14.5);
            path.cubicTo(20, 17, 18, 20, 14, 20);
            path.lineTo(8, 20);
            break;
        case MessageMenuAction::pin:
            path.moveTo(9, 3);
            path.lineTo(15, 3);
            path.moveTo(10, 3);
            path.lineTo(10, 10);
            path.lineTo(6, 14);
            path.lineTo(18, 14);
            path.lineTo(14, 10);
            path.lineTo(14, 3);
            path.moveTo(12, 14);
            path.lineTo(12, 21);
            break;
    }
    painter.drawPath(path);
    painter.restore();
}

// The margins reserve room for the shadow, and the translucent background lets what lies beneath
// show through there. A user of the card may set other margins, as the menu does for its bar and
// its list; paintEvent follows them.
MessageMenuCard::MessageMenuCard(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setContentsMargins(kShadow, kShadow, kShadow, kShadow);
}

void MessageMenuCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The card is the area inside the margins, so the layout's children and the painted background
    // stay aligned.
    const QRectF card = QRectF(contentsRect());
    // A soft shadow: a few widening translucent outlines below the card.
    painter.setPen(Qt::NoPen);
    // The shapes overlap, so their faint alpha of 6 out of 255 adds up towards the card. Each is
    // shifted 2 px down: for i = 4 it reaches 4 px out at the sides, 2 px above and 6 px below,
    // with a corner radius of 12.
    for (int i = kShadow; i >= 1; --i) {
        painter.setBrush(QColor(0, 0, 0, 6));
        painter.drawRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), 8 + i, 8 + i);
    }
    // Painted last, because the shadow shapes are filled across the card's area as well.
    painter.setBrush(AppColors::cardFor(this));
    painter.drawRoundedRect(card, 8, 8);
}

// Empty on purpose: the base class would ignore the press and pass it to the parent, and
// MessageContextMenu takes a press that reaches it as one on the backdrop and closes.
void MessageMenuCard::mousePressEvent(QMouseEvent*) {}

MessageReactionButton::MessageReactionButton(const QString& emoji, const QString& animationPath,
                                             QWidget* parent)
    : QAbstractButton(parent), m_emoji(emoji) {
    setFixedSize(kBox, kBox);
    setCursor(Qt::PointingHandCursor);
    // The button sets no text and its emoji is an animation, so a screen reader gets the emoji as
    // its name from here.
    setAccessibleName(emoji);
    auto* animation = new VisibleLottie(animationPath, kBox, kBox, this);
    // The animation covers the whole button, so without this it would take the clicks meant for
    // the button.
    animation->setAttribute(Qt::WA_TransparentForMouseEvents);
    animation->setGeometry(0, 0, kBox, kBox);
}

// Paints just the circle shown while the button is held down. The emoji comes from the child
// widget, which Qt draws over it.
void MessageReactionButton::paintEvent(QPaintEvent*) {
    if (!isDown())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::withOpacity(AppColors::textPrimaryFor(this), 0.08));
    painter.drawEllipse(QRectF(rect()));
}

MessageMenuPlusButton::MessageMenuPlusButton(QWidget* parent) : QAbstractButton(parent) {
    // The same box as the reactions, so that the plus lines up with them in the bar.
    setFixedSize(MessageReactionButton::kBox, MessageReactionButton::kBox);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("+"));
}

void MessageMenuPlusButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fixed pixels that do not follow kBox. The centre is (16, 16), so the horizontal stroke runs
    // from x 10 to 22, and the vertical one does the same in y.
    const QRectF circle(4, 4, 24, 24);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::inputBackgroundFor(this));
    painter.drawEllipse(circle);
    painter.setPen(QPen(AppColors::textSecondaryFor(this), 1.8, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = circle.center();
    painter.drawLine(c - QPointF(6, 0), c + QPointF(6, 0));
    painter.drawLine(c - QPointF(0, 6), c + QPointF(0, 6));
}

MessageMenuRow::MessageMenuRow(MessageMenuAction action, const QString& label, bool separatorAbove,
                               bool separatorBelow, QWidget* parent)
    : QAbstractButton(parent)
    , m_action(action)
    , m_separatorAbove(separatorAbove)
    , m_separatorBelow(separatorBelow) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    // Built from the label's key and not from its text, so the name is the same in every language.
    setObjectName(QStringLiteral("message_menu_") + messageMenuLabelKey(action));
    QFont labelFont = font();
    labelFont.setPixelSize(14);
    setFont(labelFont);
}

// The width matches the menu's kBoxWidth, though the row is painted by its actual width. The
// height decides how tall the action list becomes.
QSize MessageMenuRow::sizeHint() const {
    return {220, kHeight};
}

void MessageMenuRow::enterEvent(QEnterEvent* event) {
    // paintEvent reads this flag, so entering and leaving must both ask for a repaint or the
    // highlight would lag behind the pointer.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MessageMenuRow::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void MessageMenuRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Used for both icon and label. The hover fill below takes the normal text colour instead, so
    // a destructive row is not tinted red.
    const QColor ink = isDestructive() ? QColor(0xFF, 0x3B, 0x30) : AppColors::textPrimaryFor(this);
    if (m_hovered || isDown()) {
        painter.fillRect(rect(), AppColors::withOpacity(AppColors::textPrimaryFor(this), 0.06));
    }
    const QColor line = AppColors::dividerFor(this);
    // A line is centred on its coordinates, so one of width 0.5 drawn at 0.25 covers 0 to 0.5 and
    // stays inside the row. The lower separator mirrors this from the bottom edge.
    painter.setPen(QPen(line, 0.5));
    if (m_separatorAbove)
        painter.drawLine(QPointF(kSeparatorInset, 0.25), QPointF(width() - kSeparatorInset, 0.25));
    if (m_separatorBelow)
        painter.drawLine(QPointF(kSeparatorInset, height() - 0.25),
                         QPointF(width() - kSeparatorInset, height() - 0.25));
    const int left = 14;
    const QRectF icon(left, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    drawMessageMenuIcon(painter, icon, m_action, ink);
    painter.setPen(ink);
    painter.setFont(font());
    // The label takes what is left after the icon and its gap, less 12 px at the right. In a 220
    // px row it ends at 208 whatever the icon's size, and longer text is cut with an ellipsis at
    // that width.
    const QRect label(left + kIconSize + kIconGap, 0, width() - left - kIconSize - kIconGap - 12, height());
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, label.width()));
}

}  // namespace zuvaro::app

#include "moc_message_context_menu_parts.cpp"
