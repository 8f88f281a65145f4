#pragma once

#include <QList>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPointF>
#include <QRectF>
#include <QtMath>

// The two membership glyphs as filled outlines in a box: the medal of VIP and the diamond of
// SVIP. Header only, so that the asset generator draws the badge pictures with the same
// shapes as the views.
namespace zuvaro::app::vip_glyphs {

inline QPointF at(const QRectF& box, qreal x, qreal y) {
    return QPointF(box.left() + x * box.width(), box.top() + y * box.height());
}

// Softens the corners of an outline, as the rounded icon forms have them.
inline QPainterPath rounded(const QPainterPath& outline, qreal width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCapStyle(Qt::RoundCap);
    return outline.united(stroker.createStroke(outline)).simplified();
}

inline QPainterPath polygonPath(const QRectF& box, std::initializer_list<QPointF> unitPoints) {
    QPolygonF polygon;
    for (const QPointF& p : unitPoints) {
        polygon << at(box, p.x(), p.y());
    }
    polygon << polygon.first();
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

// A round medal with a star cut out of it, on two ribbon tails.
inline QPainterPath medal(const QRectF& box) {
    const qreal side = qMin(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    QPainterPath ribbons =
        polygonPath(square, {{0.30, 0.52}, {0.46, 0.62}, {0.38, 0.95}, {0.31, 0.86}, {0.20, 0.90}});
    ribbons = ribbons.united(
        polygonPath(square, {{0.70, 0.52}, {0.54, 0.62}, {0.62, 0.95}, {0.69, 0.86}, {0.80, 0.90}}));
    QPainterPath disc;
    const QPointF centre = at(square, 0.5, 0.40);
    disc.addEllipse(centre, 0.31 * side, 0.31 * side);
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = (i % 2 == 0 ? 0.16 : 0.07) * side;
        const qreal angle = qDegreesToRadians(-90.0 + 36.0 * i);
        star << QPointF(centre.x() + radius * qCos(angle), centre.y() + radius * qSin(angle));
    }
    star << star.first();
    QPainterPath starPath;
    starPath.addPolygon(star);
    const qreal soft = side * 0.06;
    return rounded(ribbons, soft).united(disc).subtracted(rounded(starPath, soft * 0.5));
}

// A cut gem: a table on top, facets cut in as thin lines, the point below.
inline QPainterPath diamond(const QRectF& box) {
    const qreal side = qMin(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    const qreal soft = side * 0.08;
    const QPainterPath gem = rounded(
        polygonPath(square, {{0.24, 0.16}, {0.76, 0.16}, {0.95, 0.40}, {0.50, 0.90}, {0.05, 0.40}}), soft);
    QPainterPath cuts;
    cuts.moveTo(at(square, 0.08, 0.40));
    cuts.lineTo(at(square, 0.92, 0.40));
    cuts.moveTo(at(square, 0.38, 0.16));
    cuts.lineTo(at(square, 0.31, 0.40));
    cuts.moveTo(at(square, 0.62, 0.16));
    cuts.lineTo(at(square, 0.69, 0.40));
    QPainterPathStroker stroker;
    stroker.setWidth(side * 0.06);
    stroker.setCapStyle(Qt::FlatCap);
    return gem.subtracted(stroker.createStroke(cuts));
}

}  // namespace zuvaro::app::vip_glyphs
