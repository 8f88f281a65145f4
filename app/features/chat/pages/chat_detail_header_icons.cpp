/*
 * Turns a header icon kind into a QIcon and gives sheet content its card look. A kind is first
 * looked up among the shared glyphs, and a hit is rendered there and returned at once. The
 * remaining kinds are painted by hand on a transparent pixmap, with coordinates given as fractions
 * of the icon size so that they scale together. Both paths use the same colour, size and device
 * pixel ratio.
 */
#include "app/features/chat/pages/chat_detail_header_icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include "app/core/theme/app_colors.h"
#include "app/shared/widgets/glyphs.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

#include <optional>

namespace zuvaro::app {

namespace {

// What of these is drawn from the application's glyphs.
std::optional<AppGlyph> sharedHeaderGlyph(HeaderIcon value) {
    switch (value) {
        case HeaderIcon::back:
            return AppGlyph::chevronLeft;
        case HeaderIcon::search:
            return AppGlyph::search;
        case HeaderIcon::favorite:
            return AppGlyph::star;
        case HeaderIcon::videoCamera:
            return AppGlyph::videoCamera;
        case HeaderIcon::phone:
            return AppGlyph::phone;
        case HeaderIcon::chevron:
            return AppGlyph::chevronRight;
        default:
            return std::nullopt;
    }
}

}  // namespace

QIcon headerIcon(HeaderIcon kind, const QColor& color, int size) {
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    if (const std::optional<AppGlyph> shared = sharedHeaderGlyph(kind))
        return QIcon(glyphPixmap(*shared, color, size, ratio, glyphStrokeAtLeast(size, 1.5)));
    // The pixmap has size times ratio real pixels, but painting stays in logical units once the
    // ratio is set: size 20 at ratio 2 gives 40 by 40 pixels drawn with coordinates from 0 to 20.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // The stroke grows with the icon but stops at 1.5: size 24 gives 2.0, while size 18 and below
    // give 1.5.
    QPen pen(color, qMax(1.5, s / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (kind) {
        default:
            break;  // drawn from the application's glyphs
        case HeaderIcon::more:
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            for (const qreal y : {0.22, 0.5, 0.78})
                painter.drawEllipse(QPointF(s * 0.5, s * y), s * 0.08, s * 0.08);
            break;
        case HeaderIcon::manage:
            painter.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.14, s * 0.14);
            painter.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.32, s * 0.32);
            break;
        case HeaderIcon::leave:
        case HeaderIcon::join: {
            painter.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.62, s * 0.5));
            QPainterPath arrow;
            arrow.moveTo(s * 0.48, s * 0.34);
            arrow.lineTo(s * 0.64, s * 0.5);
            arrow.lineTo(s * 0.48, s * 0.66);
            painter.drawPath(arrow);
            painter.drawLine(QPointF(s * 0.8, s * 0.2), QPointF(s * 0.8, s * 0.8));
            break;
        }
        case HeaderIcon::pin: {
            painter.drawLine(QPointF(s * 0.5, s * 0.56), QPointF(s * 0.5, s * 0.88));
            painter.drawRoundedRect(QRectF(s * 0.32, s * 0.14, s * 0.36, s * 0.3), s * 0.06, s * 0.06);
            painter.drawLine(QPointF(s * 0.22, s * 0.56), QPointF(s * 0.78, s * 0.56));
            break;
        }
    }
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

// The rule selects by object name, so the content must have its name before this call and keep it
// afterwards. The card colour is read once, here.
void styleSheetCard(QWidget* content) {
    content->setAttribute(Qt::WA_StyledBackground, true);
    content->setStyleSheet(QStringLiteral("#%1 { background: %2; border-top-left-radius: 16px; "
                                          "border-top-right-radius: 16px; }")
                               .arg(content->objectName(), AppColors::cardFor(content).name()));
}

}  // namespace zuvaro::app
