#include "app/features/chat/pages/chat_detail_header_icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

#include "app/core/theme/app_colors.h"

namespace zuvaro::app {

QIcon headerIcon(HeaderIcon kind, const QColor& color, int size) {
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPen pen(color, qMax(1.5, s / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (kind) {
        case HeaderIcon::back: {
            QPainterPath path;
            path.moveTo(s * 0.62, s * 0.2);
            path.lineTo(s * 0.32, s * 0.5);
            path.lineTo(s * 0.62, s * 0.8);
            painter.drawPath(path);
            break;
        }
        case HeaderIcon::search:
            painter.drawEllipse(QRectF(s * 0.18, s * 0.18, s * 0.5, s * 0.5));
            painter.drawLine(QPointF(s * 0.6, s * 0.6), QPointF(s * 0.84, s * 0.84));
            break;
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
        case HeaderIcon::favorite: {
            QPainterPath star;
            for (int i = 0; i < 10; ++i) {
                const qreal radius = (i % 2 == 0) ? s * 0.38 : s * 0.16;
                const qreal angle = -M_PI / 2 + i * M_PI / 5;
                const QPointF point(s * 0.5 + radius * std::cos(angle), s * 0.52 + radius * std::sin(angle));
                if (i == 0)
                    star.moveTo(point);
                else
                    star.lineTo(point);
            }
            star.closeSubpath();
            painter.drawPath(star);
            break;
        }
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
        case HeaderIcon::videoCamera: {
            painter.drawRoundedRect(QRectF(s * 0.12, s * 0.3, s * 0.5, s * 0.4), s * 0.08, s * 0.08);
            QPainterPath lens;
            lens.moveTo(s * 0.62, s * 0.44);
            lens.lineTo(s * 0.86, s * 0.32);
            lens.lineTo(s * 0.86, s * 0.68);
            lens.lineTo(s * 0.62, s * 0.56);
            painter.drawPath(lens);
            break;
        }
        case HeaderIcon::phone: {
            QPainterPath handset;
            handset.moveTo(s * 0.26, s * 0.18);
            handset.cubicTo(s * 0.14, s * 0.3, s * 0.3, s * 0.62, s * 0.5, s * 0.76);
            handset.cubicTo(s * 0.66, s * 0.88, s * 0.8, s * 0.84, s * 0.82, s * 0.74);
            painter.drawPath(handset);
            break;
        }
        case HeaderIcon::pin: {
            painter.drawLine(QPointF(s * 0.5, s * 0.56), QPointF(s * 0.5, s * 0.88));
            painter.drawRoundedRect(QRectF(s * 0.32, s * 0.14, s * 0.36, s * 0.3), s * 0.06, s * 0.06);
            painter.drawLine(QPointF(s * 0.22, s * 0.56), QPointF(s * 0.78, s * 0.56));
            break;
        }
        case HeaderIcon::chevron: {
            QPainterPath path;
            path.moveTo(s * 0.4, s * 0.24);
            path.lineTo(s * 0.66, s * 0.5);
            path.lineTo(s * 0.4, s * 0.76);
            painter.drawPath(path);
            break;
        }
    }
    painter.end();
    return QIcon(pixmap);
}

void styleSheetCard(QWidget* content) {
    content->setAttribute(Qt::WA_StyledBackground, true);
    content->setStyleSheet(QStringLiteral("#%1 { background: %2; border-top-left-radius: 16px; "
                                          "border-top-right-radius: 16px; }")
                               .arg(content->objectName(), AppColors::cardFor(content).name()));
}

}  // namespace zuvaro::app
