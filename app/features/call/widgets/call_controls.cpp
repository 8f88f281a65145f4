/*
 * Draws the call icons and the button that carries them. callIconPixmap sends the hourglass to the
 * application's glyph set and the other icons through drawCallIcon, whose coordinates lie on a
 * 24-unit grid, so one drawing serves different sizes. CallActionButton keeps its icon, label,
 * colour and highlight as fields; setContent stores them and then calls restyle, which builds the
 * picture and the style sheet from those fields. The button has no icon until setContent has been
 * called.
 */
#include "app/features/call/widgets/call_controls.h"

#include "app/shared/widgets/glyphs.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Drawn after the icon it crosses, so the bar lies on top. The round caps reach one unit past each
// end, which keeps it from 2 to 22 on the grid.
void drawCross(QPainter& painter, const QColor& color) {
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.drawLine(QPointF(3, 3), QPointF(21, 21));
}

// The body ends at x = 16 and the lens starts at x = 17, so a gap of one unit separates the two
// filled shapes.
void drawCamera(QPainter& painter, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(2, 6, 14, 12), 2.5, 2.5);
    QPainterPath lens;
    lens.moveTo(17, 10);
    lens.lineTo(22, 7);
    lens.lineTo(22, 17);
    lens.lineTo(17, 14);
    lens.closeSubpath();
    painter.drawPath(lens);
}

// The capsule is 6 wide with radius 3, which makes its ends half circles. The holder is an
// outline, so the brush is cleared before it.
void drawMic(QPainter& painter, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(9, 2.5, 6, 11.5), 3, 3);
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock: this
    // runs from nine o'clock through the bottom to three. The arc's lowest point is (12, 18),
    // where the stem begins.
    painter.drawArc(QRectF(5.5, 6, 13, 12), 180 * 16, 180 * 16);
    painter.drawLine(QPointF(12, 18), QPointF(12, 21.5));
}

// One closed outline, filled without a pen; closeSubpath adds the last edge from (8.9, 8.6) back
// to the start at (6.6, 10.8).
void drawHandset(QPainter& painter, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    QPainterPath path;
    path.moveTo(6.6, 10.8);
    path.cubicTo(8.0, 13.6, 10.4, 16.0, 13.2, 17.4);
    path.lineTo(15.4, 15.2);
    path.cubicTo(15.7, 14.9, 16.1, 14.8, 16.4, 15.0);
    path.cubicTo(17.5, 15.4, 18.7, 15.6, 20.0, 15.6);
    path.cubicTo(20.6, 15.6, 21.0, 16.0, 21.0, 16.6);
    path.lineTo(21.0, 20.0);
    path.cubicTo(21.0, 20.6, 20.6, 21.0, 20.0, 21.0);
    path.cubicTo(10.6, 21.0, 3.0, 13.4, 3.0, 4.0);
    path.cubicTo(3.0, 3.4, 3.4, 3.0, 4.0, 3.0);
    path.lineTo(7.5, 3.0);
    path.cubicTo(8.1, 3.0, 8.5, 3.4, 8.5, 4.0);
    path.cubicTo(8.5, 5.3, 8.7, 6.5, 9.1, 7.6);
    path.cubicTo(9.2, 7.9, 9.1, 8.3, 8.9, 8.6);
    path.closeSubpath();
    painter.drawPath(path);
}

// The call's own icons, on the 24-unit grid.
void drawCallIcon(QPainter& painter, CallIcon icon, const QColor& color) {
    // Used by the two arrow icons, expand and minimize; the filled shapes and the cross set their
    // own pen.
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (icon) {
        case CallIcon::phone:
            drawHandset(painter, color);
            break;
        case CallIcon::videoCamera:
            drawCamera(painter, color);
            break;
        case CallIcon::videoCameraOff:
            drawCamera(painter, color);
            drawCross(painter, color);
            break;
        case CallIcon::mic:
            drawMic(painter, color);
            break;
        case CallIcon::micOff:
            drawMic(painter, color);
            drawCross(painter, color);
            break;
        case CallIcon::hangUp:
            // Turns the handset 135 degrees clockwise about the grid's centre: the centre is moved
            // to the origin, rotated, and moved back. The transform stays on the painter, so
            // anything drawn after it would be turned too.
            painter.translate(12, 12);
            painter.rotate(135);
            painter.translate(-12, -12);
            drawHandset(painter, color);
            break;
        // Two arrows pointing outwards: each has its corner at (20, 4) or (4, 20) and a shaft
        // running in towards the middle.
        case CallIcon::expand: {
            painter.setPen(pen);
            QPainterPath path;
            path.moveTo(14, 4);
            path.lineTo(20, 4);
            path.lineTo(20, 10);
            path.moveTo(20, 4);
            path.lineTo(13, 11);
            path.moveTo(10, 20);
            path.lineTo(4, 20);
            path.lineTo(4, 14);
            path.moveTo(4, 20);
            path.lineTo(11, 13);
            painter.drawPath(path);
            break;
        }
        // callIconPixmap answers this icon before it gets here; the case keeps the switch
        // complete.
        case CallIcon::hourglass:
            break;
        // The reverse of expand: the corners sit near the centre, at (10, 10) and (14, 14), and
        // the shafts come in from outside.
        case CallIcon::minimize: {
            painter.setPen(pen);
            QPainterPath path;
            path.moveTo(4, 10);
            path.lineTo(10, 10);
            path.lineTo(10, 4);
            path.moveTo(10, 10);
            path.lineTo(3, 3);
            path.moveTo(20, 14);
            path.lineTo(14, 14);
            path.lineTo(14, 20);
            path.moveTo(14, 14);
            path.lineTo(21, 21);
            painter.drawPath(path);
            break;
        }
    }
}

}  // namespace

QPixmap callIconPixmap(CallIcon icon, const QColor& color, int size, qreal devicePixelRatio) {
    // The call's handset, camera and microphone are filled, unlike the line glyphs of the set.
    if (icon == CallIcon::hourglass) {
        return glyphPixmap(AppGlyph::hourglass, color, size, devicePixelRatio);
    }
    // The key names the icon by its enum number, so phone gives "call-icon:0"; colour, size and
    // pixel ratio are passed beside it. The lambda holds copies, so it doesn't depend on this
    // call's arguments.
    return lineIconPixmap(u"call-icon:%1"_s.arg(int(icon)), color, size, devicePixelRatio,
                          [icon, color](QPainter& painter) { drawCallIcon(painter, icon, color); });
}

CallActionButton::CallActionButton(const QString& objectName, int side, QWidget* parent)
    : QWidget(parent), m_button(new QToolButton(this)), m_caption(new QLabel(this)), m_side(side) {
    m_button->setObjectName(objectName);
    m_button->setFixedSize(side, side);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setIconSize(QSize(side / 2, side / 2));
    // A click leaves the keyboard focus where it was.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.85); font-size: 12px;"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    layout->addWidget(m_caption, 0, Qt::AlignHCenter);
    connect(m_button, &QToolButton::clicked, this, &CallActionButton::clicked);
}

void CallActionButton::setContent(CallIcon icon, const QString& label, const QColor& background,
                                  bool highlighted) {
    // The fields are set before restyle, which reads them and takes no arguments.
    m_icon = icon;
    m_label = label;
    m_background = background;
    m_highlighted = highlighted;
    m_button->setToolTip(label);
    m_button->setAccessibleName(label);
    m_caption->setText(label);
    // An empty caption is hidden rather than left blank, since a visible one would still take its
    // place and the 8-pixel spacing in the layout.
    m_caption->setVisible(m_captionVisible && !label.isEmpty());
    restyle();
}

// Tests the label as setContent does, so the two may be called in either order with the same
// result.
void CallActionButton::setCaptionVisible(bool visible) {
    m_captionVisible = visible;
    m_caption->setVisible(visible && !m_label.isEmpty());
}

// A highlighted button ignores its own background and is white with dark ink. The sizes follow the
// side: 32 gives a 16-pixel icon and a corner radius of 8.
void CallActionButton::restyle() {
    const QColor fill = m_highlighted ? QColor(Qt::white) : m_background;
    const QColor ink = m_highlighted ? QColor(0x1C, 0x1C, 0x1E) : QColor(Qt::white);
    m_button->setIcon(QIcon(callIconPixmap(m_icon, ink, m_side / 2, devicePixelRatioF())));
    // The colour is written with its alpha, because the plain name would drop it: white at alpha
    // 40 becomes "#28ffffff".
    m_button->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }")
            .arg(fill.name(QColor::HexArgb))
            .arg(m_side / 4));
}

}  // namespace zuvaro::app

#include "moc_call_controls.cpp"
