#include "app/features/profile/common/profile_media_glyphs.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

QPointF at(const QRectF& box, qreal x, qreal y) {
    return {box.left() + box.width() * x, box.top() + box.height() * y};
}

QPolygonF playTriangle(const QRectF& box) {
    return QPolygonF{at(box, 0.34, 0.24), at(box, 0.34, 0.76), at(box, 0.78, 0.5)};
}

void drawMic(QPainter& painter, const QRectF& box) {
    const qreal w = box.width();
    painter.drawRoundedRect(QRectF(at(box, 0.38, 0.14), QSizeF(w * 0.24, box.height() * 0.44)), w * 0.12,
                            w * 0.12);
    QPainterPath arc;
    arc.moveTo(at(box, 0.26, 0.46));
    arc.cubicTo(at(box, 0.26, 0.78), at(box, 0.74, 0.78), at(box, 0.74, 0.46));
    painter.drawPath(arc);
    painter.drawLine(at(box, 0.5, 0.7), at(box, 0.5, 0.86));
}

}  // namespace

void paintMediaGlyph(QPainter& painter, const QRectF& box, MediaGlyph glyph, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = qMax<qreal>(1.4, box.width() / 12);
    const QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (glyph) {
        case MediaGlyph::back:
            painter.drawPolyline(QPolygonF{at(box, 0.62, 0.2), at(box, 0.32, 0.5), at(box, 0.62, 0.8)});
            break;
        case MediaGlyph::close:
            painter.drawLine(at(box, 0.24, 0.24), at(box, 0.76, 0.76));
            painter.drawLine(at(box, 0.76, 0.24), at(box, 0.24, 0.76));
            break;
        case MediaGlyph::clear:
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(box.adjusted(box.width() * 0.08, box.height() * 0.08, -box.width() * 0.08,
                                             -box.height() * 0.08));
            painter.setPen(QPen(Qt::white, stroke, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(at(box, 0.36, 0.36), at(box, 0.64, 0.64));
            painter.drawLine(at(box, 0.64, 0.36), at(box, 0.36, 0.64));
            break;
        case MediaGlyph::search:
            painter.drawEllipse(QRectF(at(box, 0.16, 0.16), QSizeF(box.width() * 0.5, box.height() * 0.5)));
            painter.drawLine(at(box, 0.6, 0.6), at(box, 0.84, 0.84));
            break;
        case MediaGlyph::playTriangle:
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawPolygon(playTriangle(box));
            break;
        case MediaGlyph::pause:
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawRect(QRectF(at(box, 0.28, 0.22), QSizeF(box.width() * 0.14, box.height() * 0.56)));
            painter.drawRect(QRectF(at(box, 0.58, 0.22), QSizeF(box.width() * 0.14, box.height() * 0.56)));
            break;
        case MediaGlyph::mic:
            drawMic(painter, box);
            break;
        case MediaGlyph::equaliser: {
            const qreal heights[] = {0.3, 0.6, 0.44, 0.7, 0.36};
            for (int i = 0; i < 5; ++i) {
                const qreal x = 0.22 + i * 0.14;
                painter.drawLine(at(box, x, 0.5 - heights[i] / 2), at(box, x, 0.5 + heights[i] / 2));
            }
            break;
        }
        case MediaGlyph::playCircle:
        case MediaGlyph::stopCircle: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            QPainterPath path;
            path.addEllipse(box.adjusted(box.width() * 0.06, box.height() * 0.06, -box.width() * 0.06,
                                         -box.height() * 0.06));
            QPainterPath inner;
            if (glyph == MediaGlyph::playCircle)
                inner.addPolygon(QPolygonF{at(box, 0.4, 0.3), at(box, 0.4, 0.7), at(box, 0.72, 0.5)});
            else
                inner.addRect(QRectF(at(box, 0.34, 0.34), QSizeF(box.width() * 0.32, box.height() * 0.32)));
            painter.drawPath(path.subtracted(inner));
            break;
        }
        case MediaGlyph::link: {
            painter.translate(box.center());
            painter.rotate(-45);
            const qreal w = box.width() * 0.36;
            const qreal h = box.height() * 0.26;
            painter.drawRoundedRect(QRectF(-w - w * 0.1, -h / 2, w, h), h / 2, h / 2);
            painter.drawRoundedRect(QRectF(w * 0.1, -h / 2, w, h), h / 2, h / 2);
            painter.drawLine(QPointF(-w * 0.4, 0), QPointF(w * 0.4, 0));
            break;
        }
        case MediaGlyph::image:
        case MediaGlyph::brokenImage:
        case MediaGlyph::photoLibrary: {
            const QRectF frame = box.adjusted(box.width() * 0.14, box.height() * 0.18, -box.width() * 0.14,
                                              -box.height() * 0.18);
            painter.drawRoundedRect(frame, stroke, stroke);
            if (glyph == MediaGlyph::photoLibrary)
                painter.drawPolyline(QPolygonF{at(box, 0.06, 0.32), at(box, 0.06, 0.9), at(box, 0.74, 0.9)});
            painter.drawEllipse(QRectF(at(box, 0.28, 0.3), QSizeF(box.width() * 0.12, box.height() * 0.12)));
            if (glyph == MediaGlyph::brokenImage) {
                painter.drawPolyline(QPolygonF{at(box, 0.14, 0.66), at(box, 0.36, 0.5), at(box, 0.5, 0.62),
                                               at(box, 0.58, 0.52)});
                painter.drawLine(at(box, 0.6, 0.18), at(box, 0.5, 0.82));
            } else {
                painter.drawPolyline(QPolygonF{at(box, 0.14, 0.74), at(box, 0.4, 0.5), at(box, 0.58, 0.66),
                                               at(box, 0.86, 0.42)});
            }
            break;
        }
        case MediaGlyph::folder: {
            QPainterPath path;
            path.moveTo(at(box, 0.12, 0.26));
            path.lineTo(at(box, 0.4, 0.26));
            path.lineTo(at(box, 0.48, 0.36));
            path.lineTo(at(box, 0.88, 0.36));
            path.lineTo(at(box, 0.88, 0.78));
            path.lineTo(at(box, 0.12, 0.78));
            path.closeSubpath();
            painter.drawPath(path);
            break;
        }
    }
    painter.restore();
}

void paintFileGlyph(QPainter& painter, const QRectF& box, profile_media::FileIcon icon, const QColor& color) {
    using profile_media::FileIcon;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = qMax<qreal>(1.4, box.width() / 14);
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // A sheet with a folded corner and the kind's mark inside.
    QPainterPath sheet;
    sheet.moveTo(at(box, 0.22, 0.1));
    sheet.lineTo(at(box, 0.6, 0.1));
    sheet.lineTo(at(box, 0.8, 0.3));
    sheet.lineTo(at(box, 0.8, 0.9));
    sheet.lineTo(at(box, 0.22, 0.9));
    sheet.closeSubpath();
    painter.drawPath(sheet);
    painter.drawPolyline(QPolygonF{at(box, 0.6, 0.1), at(box, 0.6, 0.3), at(box, 0.8, 0.3)});
    const QRectF inner(at(box, 0.3, 0.4), QSizeF(box.width() * 0.42, box.height() * 0.42));
    QString tag;
    switch (icon) {
        case FileIcon::pdf:
            tag = u"PDF"_s;
            break;
        case FileIcon::document:
            for (int i = 0; i < 3; ++i)
                painter.drawLine(at(box, 0.32, 0.46 + i * 0.13), at(box, 0.7, 0.46 + i * 0.13));
            break;
        case FileIcon::spreadsheet:
            painter.drawRect(inner);
            painter.drawLine(QPointF(inner.center().x(), inner.top()),
                             QPointF(inner.center().x(), inner.bottom()));
            painter.drawLine(QPointF(inner.left(), inner.center().y()),
                             QPointF(inner.right(), inner.center().y()));
            break;
        case FileIcon::slides:
            painter.drawRect(inner.adjusted(0, inner.height() * 0.1, 0, -inner.height() * 0.2));
            break;
        case FileIcon::archive:
            for (int i = 0; i < 4; ++i)
                painter.drawLine(at(box, 0.46, 0.16 + i * 0.14), at(box, 0.54, 0.16 + i * 0.14));
            break;
        case FileIcon::audio:
            painter.drawEllipse(QRectF(at(box, 0.34, 0.64), QSizeF(box.width() * 0.14, box.height() * 0.12)));
            painter.drawPolyline(QPolygonF{at(box, 0.48, 0.7), at(box, 0.48, 0.42), at(box, 0.64, 0.48)});
            break;
        case FileIcon::video:
            painter.setBrush(color);
            painter.drawPolygon(QPolygonF{at(box, 0.42, 0.46), at(box, 0.42, 0.76), at(box, 0.66, 0.61)});
            break;
        case FileIcon::image:
            painter.drawPolyline(
                QPolygonF{at(box, 0.3, 0.78), at(box, 0.44, 0.58), at(box, 0.54, 0.7), at(box, 0.72, 0.5)});
            break;
        case FileIcon::generic:
            break;
    }
    if (!tag.isEmpty()) {
        QFont font = painter.font();
        font.setPixelSize(qMax(6, int(box.height() * 0.22)));
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(at(box, 0.2, 0.44), QSizeF(box.width() * 0.62, box.height() * 0.36)),
                         Qt::AlignCenter, tag);
    }
    painter.restore();
}

}  // namespace zuvaro::app
