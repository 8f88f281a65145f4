#include "app/features/auth/widgets/auth_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace zuvaro::app {

namespace {

// Every icon is drawn on a 24 x 24 grid, then scaled into its box.
void strokePath(QPainter& p, const QPainterPath& path) {
    p.drawPath(path);
}

QPainterPath roundedRect(qreal x, qreal y, qreal w, qreal h, qreal r) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

void drawLock(QPainter& p, bool reset) {
    p.drawPath(roundedRect(5, 10.5, 14, 10, 2));
    QPainterPath shackle;
    shackle.moveTo(8, 10.5);
    shackle.lineTo(8, 7.5);
    shackle.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
    shackle.lineTo(16, 10.5);
    p.drawPath(shackle);
    if (reset) {
        p.drawEllipse(QPointF(12, 15.5), 1.2, 1.2);
    } else {
        p.drawLine(QPointF(12, 14.5), QPointF(12, 17));
    }
}

void drawEye(QPainter& p) {
    QPainterPath eye;
    eye.moveTo(2, 12);
    eye.quadTo(12, 2.5, 22, 12);
    eye.quadTo(12, 21.5, 2, 12);
    p.drawPath(eye);
    p.drawEllipse(QPointF(12, 12), 3.2, 3.2);
}

void drawFinder(QPainter& p, qreal x, qreal y) {
    p.drawRect(QRectF(x, y, 6, 6));
    p.fillRect(QRectF(x + 2, y + 2, 2, 2), p.pen().color());
}

void draw(QPainter& p, AuthIcon icon) {
    switch (icon) {
        case AuthIcon::person:
            p.drawEllipse(QPointF(12, 8), 4, 4);
            {
                QPainterPath body;
                body.moveTo(4, 21);
                body.cubicTo(4, 15, 20, 15, 20, 21);
                p.drawPath(body);
            }
            break;
        case AuthIcon::lock:
            drawLock(p, false);
            break;
        case AuthIcon::lockReset:
            drawLock(p, true);
            {
                QPainterPath arrow;
                arrow.arcMoveTo(QRectF(1, 1, 22, 22), 200);
                arrow.arcTo(QRectF(1, 1, 22, 22), 200, -40);
                p.drawPath(arrow);
            }
            break;
        case AuthIcon::eye:
            drawEye(p);
            break;
        case AuthIcon::eyeOff:
            drawEye(p);
            p.drawLine(QPointF(4, 4), QPointF(20, 20));
            break;
        case AuthIcon::shield:
        case AuthIcon::security: {
            QPainterPath shield;
            shield.moveTo(12, 2.5);
            shield.lineTo(20, 5.5);
            shield.lineTo(20, 11);
            shield.cubicTo(20, 16, 16.5, 19.5, 12, 21.5);
            shield.cubicTo(7.5, 19.5, 4, 16, 4, 11);
            shield.lineTo(4, 5.5);
            shield.closeSubpath();
            strokePath(p, shield);
            QPainterPath tick;
            tick.moveTo(8.5, 12);
            tick.lineTo(11, 14.5);
            tick.lineTo(15.5, 9.5);
            p.drawPath(tick);
            break;
        }
        case AuthIcon::qrCode:
            drawFinder(p, 3, 3);
            drawFinder(p, 15, 3);
            drawFinder(p, 3, 15);
            p.fillRect(QRectF(15, 15, 2.5, 2.5), p.pen().color());
            p.fillRect(QRectF(18.5, 18.5, 2.5, 2.5), p.pen().color());
            p.fillRect(QRectF(18.5, 15, 2.5, 2.5), p.pen().color());
            p.fillRect(QRectF(15, 18.5, 2.5, 2.5), p.pen().color());
            break;
        case AuthIcon::refresh: {
            QPainterPath arc;
            arc.arcMoveTo(QRectF(4, 4, 16, 16), 60);
            arc.arcTo(QRectF(4, 4, 16, 16), 60, 300);
            p.drawPath(arc);
            QPainterPath head;
            head.moveTo(16, 3);
            head.lineTo(16.5, 6.5);
            head.lineTo(13, 7.5);
            p.drawPath(head);
            break;
        }
        case AuthIcon::phone:
            p.drawPath(roundedRect(7, 2.5, 10, 19, 2));
            p.drawLine(QPointF(10.5, 18.5), QPointF(13.5, 18.5));
            break;
        case AuthIcon::sms: {
            QPainterPath bubble;
            bubble.addRoundedRect(QRectF(3, 4, 18, 13), 2.5, 2.5);
            bubble.moveTo(7, 17);
            bubble.lineTo(6, 21);
            bubble.lineTo(11, 17);
            p.drawPath(bubble);
            for (qreal x : {8.0, 12.0, 16.0}) {
                p.drawPoint(QPointF(x, 10.5));
            }
            break;
        }
        case AuthIcon::atSign: {
            p.drawEllipse(QPointF(12, 12), 3.5, 3.5);
            QPainterPath ring;
            ring.moveTo(15.5, 9);
            ring.lineTo(15.5, 13.5);
            ring.cubicTo(15.5, 16.5, 20.5, 16.5, 20.5, 12);
            ring.arcTo(QRectF(3.5, 3.5, 17, 17), 0, 300);
            p.drawPath(ring);
            break;
        }
        case AuthIcon::face:
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawPoint(QPointF(9, 10));
            p.drawPoint(QPointF(15, 10));
            {
                QPainterPath smile;
                smile.moveTo(8.5, 14);
                smile.quadTo(12, 17.5, 15.5, 14);
                p.drawPath(smile);
            }
            break;
        case AuthIcon::gift:
            p.drawRect(QRectF(4, 9, 16, 4));
            p.drawRect(QRectF(5.5, 13, 13, 8));
            p.drawLine(QPointF(12, 9), QPointF(12, 21));
            {
                QPainterPath bow;
                bow.moveTo(12, 9);
                bow.cubicTo(9, 3, 5, 6, 8.5, 9);
                bow.moveTo(12, 9);
                bow.cubicTo(15, 3, 19, 6, 15.5, 9);
                p.drawPath(bow);
            }
            break;
        case AuthIcon::male:
            p.drawEllipse(QPointF(10, 14), 5.5, 5.5);
            p.drawLine(QPointF(14, 10), QPointF(20, 4));
            p.drawLine(QPointF(15, 4), QPointF(20, 4));
            p.drawLine(QPointF(20, 4), QPointF(20, 9));
            break;
        case AuthIcon::female:
            p.drawEllipse(QPointF(12, 9), 5.5, 5.5);
            p.drawLine(QPointF(12, 14.5), QPointF(12, 22));
            p.drawLine(QPointF(8.5, 18.5), QPointF(15.5, 18.5));
            break;
        case AuthIcon::camera:
            p.drawPath(roundedRect(3, 7, 18, 13, 2.5));
            p.drawEllipse(QPointF(12, 13.5), 3.8, 3.8);
            p.drawLine(QPointF(8.5, 7), QPointF(10, 4.5));
            p.drawLine(QPointF(10, 4.5), QPointF(14, 4.5));
            p.drawLine(QPointF(14, 4.5), QPointF(15.5, 7));
            break;
        case AuthIcon::back: {
            QPainterPath arrow;
            arrow.moveTo(15, 4.5);
            arrow.lineTo(7.5, 12);
            arrow.lineTo(15, 19.5);
            p.drawPath(arrow);
            break;
        }
        case AuthIcon::check: {
            QPainterPath tick;
            tick.moveTo(5, 12.5);
            tick.lineTo(10, 17.5);
            tick.lineTo(19.5, 7);
            p.drawPath(tick);
            break;
        }
        case AuthIcon::checkCircle: {
            const QColor color = p.pen().color();
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 12), 10, 10);
            p.setBrush(Qt::NoBrush);
            QPen pen = p.pen();
            pen.setColor(Qt::white);
            p.setPen(pen);
            QPainterPath tick;
            tick.moveTo(7, 12.5);
            tick.lineTo(10.5, 16);
            tick.lineTo(17, 8.5);
            p.drawPath(tick);
            break;
        }
        case AuthIcon::cancel: {
            const QColor color = p.pen().color();
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 12), 10, 10);
            p.setBrush(Qt::NoBrush);
            QPen pen = p.pen();
            pen.setColor(Qt::white);
            p.setPen(pen);
            p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
            p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
            break;
        }
        case AuthIcon::errorOutline:
            p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
            p.drawLine(QPointF(12, 7), QPointF(12, 13));
            p.drawPoint(QPointF(12, 16.5));
            break;
        case AuthIcon::devices:
            p.drawPath(roundedRect(2.5, 5, 14, 10, 1.5));
            p.drawLine(QPointF(6, 18.5), QPointF(13, 18.5));
            p.drawPath(roundedRect(16.5, 9, 5.5, 11, 1.2));
            break;
        case AuthIcon::speed: {
            QPainterPath dial;
            dial.arcMoveTo(QRectF(3, 5, 18, 18), 200);
            dial.arcTo(QRectF(3, 5, 18, 18), 200, -220);
            p.drawPath(dial);
            p.drawLine(QPointF(12, 14), QPointF(16.5, 9));
            p.drawEllipse(QPointF(12, 14), 1.2, 1.2);
            break;
        }
    }
}

}  // namespace

void paintAuthIcon(QPainter& painter, AuthIcon icon, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    draw(painter, icon);
    painter.restore();
}

QPixmap authIconPixmap(AuthIcon icon, const QColor& color, int size, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintAuthIcon(painter, icon, QRectF(0, 0, size, size), color);
    return pixmap;
}

QIcon authIconSet(AuthIcon icon, const QColor& color, int size) {
    return QIcon(authIconPixmap(icon, color, size));
}

}  // namespace zuvaro::app
