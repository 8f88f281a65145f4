// The two membership badge pictures, drawn from code for a box 2.95 times as wide as high:
// a pill in the level's metal (silver for VIP, gold for SVIP) with the level's glyph in a round
// seal and the level's letters drawn as strokes (no font, so every machine draws them alike).
#include "app/features/vip/widgets/vip_glyphs.h"
#include "asset_groups.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QSaveFile>

namespace {

constexpr int kHeight = 120;
constexpr int kWidth = 354;  // 2.95 × 120

// One level's palette, filled by position in silver() and gold(), so reordering the fields would
// swap colours without a compile error.
struct Metal {
    QColor light, mid, dark, edge, ink, sealLight, sealDark, mark;
};

Metal silver() {
    return {QColor(0xF5, 0xF7, 0xFA), QColor(0xDD, 0xE4, 0xEE), QColor(0x9A, 0xAA, 0xBD),
            QColor(0x8E, 0xA1, 0xB7), QColor(0x36, 0x53, 0x6F), QColor(0x5B, 0x7A, 0x99),
            QColor(0x2B, 0x45, 0x5E), QColor(0xF5, 0xF7, 0xFA)};
}

Metal gold() {
    return {QColor(0xFF, 0xF4, 0xC8), QColor(0xFF, 0xE7, 0xA8), QColor(0xD4, 0xA2, 0x45),
            QColor(0xB9, 0x85, 0x2D), QColor(0x6A, 0x43, 0x10), QColor(0x9A, 0x6A, 0x22),
            QColor(0x5A, 0x38, 0x0C), QColor(0xFF, 0xF4, 0xC8)};
}

// One letter as a centre line in a box one unit high; its advance in units.
qreal letter(QChar c, QPainterPath& path, qreal x) {
    // y grows downwards: 0 is the top of a letter and 1 its foot. Each drawn letter opens its own
    // subpath at x, so one path can hold the whole word.
    switch (c.unicode()) {
        case 'V':
            path.moveTo(x, 0);
            path.lineTo(x + 0.36, 1);
            path.lineTo(x + 0.72, 0);
            return 0.72;
        case 'I':
            // A centre line alone has no width, hence the advance of 0; the thickness comes later
            // from the stroker in word().
            path.moveTo(x, 0);
            path.lineTo(x, 1);
            return 0;
        case 'P':
            path.moveTo(x, 1);
            path.lineTo(x, 0);
            path.lineTo(x + 0.30, 0);
            path.cubicTo(x + 0.62, 0, x + 0.62, 0.56, x + 0.30, 0.56);
            path.lineTo(x, 0.56);
            return 0.52;
        case 'S':
            path.moveTo(x + 0.56, 0.14);
            path.cubicTo(x + 0.46, 0.0, x + 0.06, -0.04, x + 0.04, 0.24);
            path.cubicTo(x + 0.02, 0.52, x + 0.58, 0.44, x + 0.58, 0.74);
            path.cubicTo(x + 0.58, 1.04, x + 0.12, 1.02, x, 0.86);
            return 0.58;
        // An unknown character draws nothing but still takes half a unit of space.
        default:
            return 0.5;
    }
}

QPainterPath word(const QString& text, const QRectF& box, qreal strokeUnits) {
    QPainterPath lines;
    qreal x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        x += letter(text.at(i), lines, x);
        if (i + 1 < text.size()) {
            x += 0.34;
        }
    }
    // Scaled into the box's height, centred across it.
    const qreal scale = box.height();
    // Just the height is fitted. "SVIP" is 2.84 units long, so 136.32 px at a height of 48 px,
    // within the 200.6 px box from drawBadge(); a longer word could run out on both sides.
    const qreal width = x * scale;
    QTransform transform;
    // QTransform applies the later call first: points are scaled, then moved. Swapped, the offset
    // would be scaled as well.
    transform.translate(box.center().x() - width / 2, box.top());
    transform.scale(scale, scale);
    QPainterPathStroker stroker;
    stroker.setWidth(strokeUnits);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // The outline is made in letter units and then scaled, so a stroke of 0.2 becomes 9.6 px at 48
    // px high. simplified() merges strokes that cross.
    return transform.map(stroker.createStroke(lines).simplified());
}

QImage drawBadge(const Metal& metal, const QString& label, bool diamond) {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, which would show around the pill's round ends.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The pill, with a metal sheen from top to bottom and a thin darker edge.
    const QRectF pill(3, 3, kWidth - 6, kHeight - 6);
    QLinearGradient sheen(pill.topLeft(), pill.bottomLeft());
    sheen.setColorAt(0, metal.light);
    sheen.setColorAt(0.45, metal.mid);
    sheen.setColorAt(1, metal.dark);
    // The pen is centred on the outline and reaches 2 px outwards; the pill starts 3 px in, so the
    // edge is not cut off.
    p.setPen(QPen(metal.edge, 4));
    p.setBrush(sheen);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    // A highlight along the upper half.
    QPainterPath highlight;
    highlight.addRoundedRect(pill.adjusted(14, 8, -14, -pill.height() * 0.52), 30, 30);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawPath(highlight);

    // The seal with the glyph.
    const qreal sealSide = kHeight * 0.74;
    // The seal shares its centre, (60, 60), with the pill's round left end: 3 + 114 / 2 across and
    // 120 / 2 down.
    const QRectF seal(pill.left() + (pill.height() - sealSide) / 2, (kHeight - sealSide) / 2, sealSide,
                      sealSide);
    QRadialGradient sealFill(seal.center() - QPointF(sealSide * 0.15, sealSide * 0.2), sealSide * 0.7);
    sealFill.setColorAt(0, metal.sealLight);
    sealFill.setColorAt(1, metal.sealDark);
    p.setBrush(sealFill);
    p.setPen(QPen(metal.light, 3));
    p.drawEllipse(seal);
    const QRectF glyphBox = seal.adjusted(sealSide * 0.2, sealSide * 0.2, -sealSide * 0.2, -sealSide * 0.2);
    // The pen stays off from here on, so glyph and letters are plain fills without the seal's rim.
    p.setPen(Qt::NoPen);
    p.setBrush(metal.mark);
    p.drawPath(diamond ? zuvaro::app::vip_glyphs::diamond(glyphBox)
                       : zuvaro::app::vip_glyphs::medal(glyphBox));

    // The letters in the level's ink.
    const qreal textHeight = kHeight * 0.40;
    const QRectF textBox(seal.right() + 8, (kHeight - textHeight) / 2,
                         pill.right() - seal.right() - 8 - pill.height() / 3, textHeight);
    p.setBrush(metal.ink);
    p.drawPath(word(label, textBox, 0.2));
    p.end();
    return image;
}

// Encodes in memory before opening the file, so a failed encoding leaves an existing picture as it
// was. error must not be null: each failure writes to it.
bool writePng(const QDir& root, const QString& relativePath, const QImage& image, QString* error) {
    const QString path = root.filePath(relativePath);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("cannot create the folder of ") + path;
        return false;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        *error = path + QStringLiteral(": cannot encode");
        return false;
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target at commit(); a short write
    // returns before that, and the old picture stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

}  // namespace

// "images/vip_badges/vip.png" and "images/vip_badges/svip.png".
bool makeVipPictures(const QDir& root, QString* error) {
    // && stops at the first failure, so error keeps that failure's text and the second picture is
    // not drawn.
    return writePng(root, QStringLiteral("images/vip_badges/vip.png"),
                    drawBadge(silver(), QStringLiteral("VIP"), false), error) &&
           writePng(root, QStringLiteral("images/vip_badges/svip.png"),
                    drawBadge(gold(), QStringLiteral("SVIP"), true), error);
}
