// The desktop rail's tab icons, drawn from code: a speech bubble (chats), a person (contacts)
// and a gear (me), each as an outline for the resting tab and filled for the current one; and
// the moments mark (an aperture in a rounded square) that the discover page's "Square" entry
// shows. They are drawn black on transparent; the views tint them to the theme's colour.
#include "asset_groups.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTransform>
#include <QtMath>

namespace {

constexpr int kIconSize = 96;
constexpr qreal kRailStroke = 7;

QPainterPath chatShape() {
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(12, 16, 72, 54), 22, 22);
    QPainterPath tail;
    tail.moveTo(26, 60);
    tail.lineTo(20, 84);
    tail.lineTo(46, 68);
    tail.closeSubpath();
    return bubble.united(tail).simplified();
}

QPainterPath contactShape() {
    QPainterPath person;
    person.addEllipse(QRectF(32, 12, 32, 32));
    QPainterPath body;
    body.moveTo(14, 84);
    body.cubicTo(14, 60, 30, 52, 48, 52);
    body.cubicTo(66, 52, 82, 60, 82, 84);
    body.closeSubpath();
    person.addPath(body);
    return person;
}

QPainterPath gearShape() {
    QPainterPath gear;
    const QPointF centre(48, 48);
    constexpr int kTeeth = 8;
    constexpr qreal kOuter = 38;
    constexpr qreal kInner = 29;
    for (int i = 0; i < kTeeth * 4; ++i) {
        // Each tooth: rise, top, fall, gap, a quarter of its angle each.
        const qreal angle = (i * 2 * M_PI) / (kTeeth * 4) - M_PI / (kTeeth * 4);
        const qreal radius = (i % 4 == 1 || i % 4 == 2) ? kOuter : kInner;
        const QPointF point = centre + QPointF(std::cos(angle) * radius, std::sin(angle) * radius);
        if (i == 0)
            gear.moveTo(point);
        else
            gear.lineTo(point);
    }
    gear.closeSubpath();
    return gear;
}

// Four petals around a centre, cut out of a rounded square.
QPainterPath momentsShape() {
    QPainterPath square;
    square.addRoundedRect(QRectF(10, 10, 76, 76), 22, 22);
    QPainterPath cut;
    const QPointF centre(48, 48);
    for (int i = 0; i < 4; ++i) {
        QPainterPath petal;
        petal.addEllipse(QRectF(-9, -26, 18, 22));
        QTransform turn;
        turn.translate(centre.x(), centre.y());
        turn.rotate(45 + i * 90);
        cut.addPath(turn.map(petal));
    }
    cut.addEllipse(centre, 6, 6);
    return square.subtracted(cut);
}

QImage draw(const QPainterPath& shape, bool filled, bool holeInGear) {
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (filled) {
        QPainterPath path = shape;
        if (holeInGear) {
            QPainterPath hole;
            hole.addEllipse(QPointF(48, 48), 11, 11);
            path = path.subtracted(hole);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawPath(path);
    } else {
        painter.setPen(QPen(Qt::black, kRailStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
        if (holeInGear)
            painter.drawEllipse(QPointF(48, 48), 11, 11);
    }
    painter.end();
    return image;
}

bool saveIcon(const QDir& folder, const QString& name, const QImage& image, QString* error) {
    const QString path = folder.filePath(name);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

}  // namespace

bool makeRailIcons(const QDir& root, QString* error) {
    const QDir folder(root.filePath(QStringLiteral("icons")));
    if (!QDir().mkpath(folder.absolutePath())) {
        *error = QStringLiteral("cannot create ") + folder.absolutePath();
        return false;
    }
    const struct {
        const char* name;
        QPainterPath shape;
        bool gear;
    } icons[] = {
        {"tab_chat", chatShape(), false},
        {"tab_contacts", contactShape(), false},
        {"tab_settings", gearShape(), true},
    };
    for (const auto& icon : icons) {
        const QString name = QString::fromLatin1(icon.name);
        if (!saveIcon(folder, name + QStringLiteral(".png"), draw(icon.shape, false, icon.gear), error) ||
            !saveIcon(folder, name + QStringLiteral("_active.png"), draw(icon.shape, true, icon.gear), error))
            return false;
    }
    return saveIcon(folder, QStringLiteral("tab_moments_active.png"), draw(momentsShape(), true, false),
                    error);
}
