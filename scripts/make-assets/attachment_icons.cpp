// The attachment panel's icons and the camera choice's, drawn from code in black on
// transparent as line drawings; the tiles tint them to their icon colour.
#include "asset_groups.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QtMath>

#include <functional>

namespace {

// The path functions below use literal coordinates on this 96 by 96 canvas. Changing the size
// alone would crop the drawings or leave them off centre, not scale them.
constexpr int kSize = 96;
// Half of the stroke, 3.5 pixels, falls outside each path, so an outline nearer than that to the
// canvas edge is clipped.
constexpr qreal kAttachmentStroke = 7;

QPainterPath albumIcon() {
    QPainterPath path;
    path.addRoundedRect(QRectF(12, 18, 72, 60), 10, 10);
    // The moveTo starts a separate subpath, so the ridge line is not joined to the frame.
    path.moveTo(16, 70);
    path.lineTo(38, 46);
    path.lineTo(54, 62);
    path.lineTo(64, 52);
    path.lineTo(80, 68);
    path.addEllipse(QPointF(64, 36), 7, 7);
    return path;
}

QPainterPath cameraIcon() {
    QPainterPath path;
    path.moveTo(20, 30);
    path.lineTo(32, 30);
    path.lineTo(38, 20);
    path.lineTo(58, 20);
    path.lineTo(64, 30);
    path.lineTo(76, 30);
    // The control point sits on the square corner, which rounds it over 8 units; the other three
    // body corners work alike.
    path.quadTo(84, 30, 84, 38);
    path.lineTo(84, 70);
    path.quadTo(84, 78, 76, 78);
    path.lineTo(20, 78);
    path.quadTo(12, 78, 12, 70);
    path.lineTo(12, 38);
    path.quadTo(12, 30, 20, 30);
    path.addEllipse(QPointF(48, 53), 14, 14);
    return path;
}

QPainterPath callIcon() {
    // A handset.
    QPainterPath path;
    path.moveTo(30, 14);
    path.lineTo(40, 32);
    path.quadTo(42, 36, 38, 40);
    path.lineTo(33, 45);
    path.quadTo(40, 60, 51, 63);
    path.lineTo(56, 58);
    path.quadTo(60, 54, 64, 56);
    path.lineTo(82, 66);
    path.quadTo(86, 70, 82, 76);
    path.lineTo(76, 82);
    path.quadTo(40, 88, 14, 40);
    path.quadTo(10, 24, 20, 16);
    path.quadTo(26, 11, 30, 14);
    return path;
}

QPainterPath burnIcon() {
    // A flame.
    QPainterPath path;
    path.moveTo(48, 10);
    path.cubicTo(52, 30, 74, 38, 74, 60);
    path.cubicTo(74, 76, 62, 86, 48, 86);
    path.cubicTo(34, 86, 22, 76, 22, 60);
    path.cubicTo(22, 46, 32, 40, 34, 30);
    path.cubicTo(40, 38, 40, 44, 42, 48);
    path.cubicTo(46, 36, 44, 22, 48, 10);
    // A second, smaller outline inside the flame, again ending at its own start point.
    path.moveTo(48, 62);
    path.cubicTo(56, 68, 56, 78, 48, 78);
    path.cubicTo(40, 78, 40, 68, 48, 62);
    return path;
}

QPainterPath favoriteIcon() {
    // A star of five points.
    QPainterPath path;
    const QPointF centre(48, 50);
    for (int i = 0; i < 10; ++i) {
        // Begins at -90 degrees, which is up because y grows downwards, and advances 36 degrees a
        // step. Even steps are tips, odd ones notches: i = 0 gives (48, 12), i = 1 about (57.4,
        // 37.1).
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        const qreal radius = i % 2 == 0 ? 38 : 16;
        const QPointF point = centre + QPointF(std::cos(angle) * radius, std::sin(angle) * radius);
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    // Draws the tenth edge, from the last notch back to the top tip.
    path.closeSubpath();
    return path;
}

QPainterPath fileIcon() {
    QPainterPath path;
    path.moveTo(24, 12);
    path.lineTo(58, 12);
    path.lineTo(76, 30);
    path.lineTo(76, 84);
    path.lineTo(24, 84);
    path.closeSubpath();
    path.moveTo(58, 12);
    path.lineTo(58, 30);
    path.lineTo(76, 30);
    path.moveTo(36, 50);
    path.lineTo(64, 50);
    path.moveTo(36, 64);
    path.lineTo(64, 64);
    return path;
}

QPainterPath videoIcon() {
    QPainterPath path;
    path.addRoundedRect(QRectF(10, 26, 54, 44), 9, 9);
    // The lens is left open on its left side, where the body's right edge (10 + 54 = 64) already
    // closes it.
    path.moveTo(64, 42);
    path.lineTo(86, 28);
    path.lineTo(86, 68);
    path.lineTo(64, 54);
    return path;
}

QImage drawIcon(const QPainterPath& shape) {
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    // A QImage of a given size starts with uninitialised pixels, so it must be cleared before
    // drawing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, kAttachmentStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // With a brush set, Qt would fill open subpaths as well, closing them implicitly.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.end();
    return image;
}

}  // namespace

// Stops at the first failure, keeping icons already committed. `error` must not be null, as it is
// written on failure; on success it is left untouched.
bool makeAttachmentIcons(const QDir& root, QString* error) {
    const QDir folder(root.filePath(QStringLiteral("images/attachment_actions")));
    if (!QDir().mkpath(folder.absolutePath())) {
        *error = QStringLiteral("cannot create ") + folder.absolutePath();
        return false;
    }
    const struct {
        const char* name;
        std::function<QPainterPath()> shape;
    } icons[] = {
        {"album", albumIcon},          {"camera", cameraIcon},     {"call", callIcon},
        {"burn_after_read", burnIcon}, {"favorite", favoriteIcon}, {"file", fileIcon},
        {"video", videoIcon},
    };
    for (const auto& icon : icons) {
        const QString path = folder.filePath(QString::fromLatin1(icon.name) + QStringLiteral(".png"));
        QSaveFile file(path);
        // The order matters: QSaveFile writes to a temporary file and replaces the target only on
        // commit, so a failed save leaves an earlier picture intact.
        if (!file.open(QIODevice::WriteOnly) || !drawIcon(icon.shape()).save(&file, "PNG") ||
            !file.commit()) {
            *error = path + QStringLiteral(": ") + file.errorString();
            return false;
        }
    }
    return true;
}
