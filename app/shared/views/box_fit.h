#pragma once

#include <QRectF>
#include <QSizeF>

namespace zuvaro::app {

// How a picture is scaled into its box: whole inside it (contain) or filling it, cut at the
// edges (cover). Both keep the picture's aspect ratio and centre it.
enum class BoxFit { contain, cover };

// The rectangle, inside or around `box`, that a picture of `source` size takes under `fit`.
inline QRectF fittedRect(const QSizeF& source, const QRectF& box, BoxFit fit) {
    if (source.isEmpty() || box.isEmpty())
        return {};
    const qreal sx = box.width() / source.width();
    const qreal sy = box.height() / source.height();
    const qreal scale = fit == BoxFit::contain ? qMin(sx, sy) : qMax(sx, sy);
    const QSizeF size = source * scale;
    return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                  size.height());
}

}  // namespace zuvaro::app
