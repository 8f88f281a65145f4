// The wallet's card pictures: the red packet and the transfer, drawn from code.
#include "asset_groups.h"

#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

constexpr int kSide = 128;  // sharp at 28 logical pixels up to a device pixel ratio of 4

// The currency sign, drawn as strokes so the picture needs no font.
void drawYuan(QPainter& painter, QPointF center, qreal size, const QColor& color) {
    // The stroke grows with the sign: a size of 18 gives a pen of 2.52 px. The pen stays set on
    // the painter afterwards, so the caller has to choose its own before drawing on.
    QPen pen(color, size * 0.14);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    const qreal half = size / 2;
    // Two arms meet just above the centre, at 5% of the half size, and the stem below starts from
    // the same point so that the joint closes.
    painter.drawPolyline(QPolygonF({center + QPointF(-half * 0.7, -half), center + QPointF(0, -half * 0.05),
                                    center + QPointF(half * 0.7, -half)}));
    painter.drawLine(center + QPointF(0, -half * 0.05), center + QPointF(0, half));
    painter.drawLine(center + QPointF(-half * 0.55, half * 0.15), center + QPointF(half * 0.55, half * 0.15));
    painter.drawLine(center + QPointF(-half * 0.55, half * 0.5), center + QPointF(half * 0.55, half * 0.5));
}

// A red envelope with its flap folded down and a gold seal.
QImage redPacket() {
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // Leaves 22 px free on the left and right and 8 px above and below in the 128 px square.
    const QRectF body(22, 8, 84, 112);
    QLinearGradient red(body.topLeft(), body.bottomRight());
    red.setColorAt(0, QColor(0xF2, 0x55, 0x45));
    red.setColorAt(1, QColor(0xC6, 0x2A, 0x22));
    painter.setPen(Qt::NoPen);
    painter.setBrush(red);
    painter.drawRoundedRect(body, 12, 12);

    // The flap: a curve across the upper third, a shade darker.
    QPainterPath flap;
    // Runs down the left side, along the fold, up the right side and back over the top. The 12 px
    // corners follow the body's rounding, so the flap does not stick out of the envelope.
    flap.moveTo(body.left(), body.top() + 12);
    flap.lineTo(body.left(), body.top() + 34);
    flap.quadTo(body.center().x(), body.top() + 66, body.right(), body.top() + 34);
    flap.lineTo(body.right(), body.top() + 12);
    flap.quadTo(body.right(), body.top(), body.right() - 12, body.top());
    flap.lineTo(body.left() + 12, body.top());
    flap.quadTo(body.left(), body.top(), body.left(), body.top() + 12);
    // The alpha of 0x90, about 56%, lets the body's gradient show through the flap.
    painter.setBrush(QColor(0xA8, 0x1F, 0x19, 0x90));
    painter.drawPath(flap);

    // This is the lowest point of the fold: the curve's middle lies at (34 + 2 × 66 + 34) / 4 = 50
    // below the top. Moving the curve means moving the seal too.
    const QPointF sealCenter(body.center().x(), body.top() + 50);
    QRadialGradient gold(sealCenter - QPointF(5, 5), 22);
    gold.setColorAt(0, QColor(0xFF, 0xE6, 0x8A));
    gold.setColorAt(1, QColor(0xE8, 0xB3, 0x3A));
    painter.setBrush(gold);
    painter.setPen(QPen(QColor(0xC9, 0x8E, 0x1E), 2));
    painter.drawEllipse(sealCenter, 18, 18);
    drawYuan(painter, sealCenter, 18, QColor(0xB0, 0x2A, 0x1C));

    // A thin gold line near the foot.
    painter.setPen(QPen(QColor(0xF6, 0xC9, 0x5C, 0xB0), 2));
    painter.drawLine(QPointF(body.left() + 16, body.bottom() - 16),
                     QPointF(body.right() - 16, body.bottom() - 16));
    return image;
}

// An orange coin crossed by two opposite arrows.
QImage transfer() {
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const QPointF center(kSide / 2.0, kSide / 2.0);
    // The bright spot sits 16 px up and left of the middle, which makes the flat disc look
    // rounded.
    QRadialGradient coin(center - QPointF(16, 16), 70);
    coin.setColorAt(0, QColor(0xFF, 0xD0, 0x80));
    coin.setColorAt(1, QColor(0xF5, 0x8A, 0x1F));
    painter.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 0xE0), 6));
    painter.setBrush(coin);
    // The radius of 56 plus half the 6 px rim gives 59, so 5 px stay clear on each side.
    painter.drawEllipse(center, 56, 56);

    QPen arrow(Qt::white, 9);
    arrow.setCapStyle(Qt::RoundCap);
    arrow.setJoinStyle(Qt::RoundJoin);
    painter.setPen(arrow);
    painter.setBrush(Qt::NoBrush);
    // Right along the top, left along the bottom.
    painter.drawLine(QPointF(34, 46), QPointF(92, 46));
    // The tip lies 2 px beyond the shaft's end, so the shaft's round cap does not poke out of the
    // point.
    painter.drawPolyline(QPolygonF({QPointF(78, 32), QPointF(94, 46), QPointF(78, 60)}));
    // The upper arrow turned half round the centre (64, 64): each point (x, y) becomes (128 - x,
    // 128 - y), so (34, 46) turns into (94, 82). Change both arrows together.
    painter.drawLine(QPointF(94, 82), QPointF(36, 82));
    painter.drawPolyline(QPolygonF({QPointF(50, 68), QPointF(34, 82), QPointF(50, 96)}));
    return image;
}

// Creates the folder if needed and writes the picture as PNG whatever the file's suffix. Folder
// and encoding failures give the same text.
bool saveSticker(const QDir& root, const QString& relative, const QImage& image, QString* error) {
    const QString path = root.filePath(relative);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !image.save(path, "PNG")) {
        // error may be null here; the caller then learns of the failure from the result alone.
        if (error) {
            *error = QStringLiteral("cannot write ") + path;
        }
        return false;
    }
    return true;
}

}  // namespace

// The first failure ends the run; a packet picture already written stays on disk.
bool makeWalletPictures(const QDir& root, QString* error) {
    return saveSticker(root, QStringLiteral("stickers/hongbao.png"), redPacket(), error) &&
           saveSticker(root, QStringLiteral("stickers/zhuanzhang.png"), transfer(), error);
}
