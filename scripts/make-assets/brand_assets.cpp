// The application's logo, drawn from code: a rounded blue tile carrying a white speech bubble
// with the letter Z cut into it.
#include "asset_groups.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

namespace {

constexpr int kLogoSize = 512;

QImage drawLogo() {
    QImage image(kLogoSize, kLogoSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The tile.
    const QRectF tile(16, 16, kLogoSize - 32, kLogoSize - 32);
    QLinearGradient tileGradient(tile.topLeft(), tile.bottomRight());
    tileGradient.setColorAt(0, QColor(0x7A, 0xB6, 0xFF));
    tileGradient.setColorAt(0.5, QColor(0x5E, 0xA1, 0xFF));
    tileGradient.setColorAt(1, QColor(0x2F, 0x5F, 0xD0));
    p.setPen(Qt::NoPen);
    p.setBrush(tileGradient);
    p.drawRoundedRect(tile, 112, 112);

    // A soft highlight over the upper half.
    QLinearGradient shine(QPointF(0, tile.top()), QPointF(0, tile.center().y()));
    shine.setColorAt(0, QColor(255, 255, 255, 60));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    QPainterPath upper;
    upper.addRoundedRect(tile, 112, 112);
    QPainterPath half;
    half.addRect(QRectF(tile.left(), tile.top(), tile.width(), tile.height() / 2));
    p.setBrush(shine);
    p.drawPath(upper.intersected(half));

    // The bubble with its tail at the lower left.
    QPainterPath bubble;
    const QRectF body(104, 110, 304, 236);
    bubble.addRoundedRect(body, 96, 96);
    QPainterPath tail;
    tail.moveTo(150, 300);
    tail.lineTo(120, 402);
    tail.lineTo(236, 332);
    tail.closeSubpath();
    bubble = bubble.united(tail);

    // The letter Z, cut out of the bubble.
    QPainterPath letter;
    letter.moveTo(186, 170);
    letter.lineTo(326, 170);
    letter.lineTo(326, 206);
    letter.lineTo(236, 288);
    letter.lineTo(330, 288);
    letter.lineTo(330, 326);
    letter.lineTo(182, 326);
    letter.lineTo(182, 290);
    letter.lineTo(272, 208);
    letter.lineTo(186, 208);
    letter.closeSubpath();

    p.setBrush(QColor(0, 0, 0, 40));
    p.drawPath(bubble.translated(0, 8));
    p.setBrush(Qt::white);
    p.drawPath(bubble.subtracted(letter));
    p.end();
    return image;
}

}  // namespace

bool makeBrandPictures(const QDir& root, QString* error) {
    if (!QDir().mkpath(root.absolutePath())) {
        *error = QStringLiteral("cannot create ") + root.absolutePath();
        return false;
    }
    const QImage logo = drawLogo();
    const QString path = root.filePath(QStringLiteral("logo.png"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !logo.save(&file, "PNG") || !file.commit()) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    // The tray icon: Qt's ICO writer, at the format's largest size.
    const QString icoPath = root.filePath(QStringLiteral("logo.ico"));
    QSaveFile ico(icoPath);
    const QImage icon = logo.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!ico.open(QIODevice::WriteOnly) || !icon.save(&ico, "ICO") || !ico.commit()) {
        *error = icoPath + QStringLiteral(": ") +
                 (ico.errorString().isEmpty() ? QStringLiteral("no ICO writer") : ico.errorString());
        return false;
    }
    return true;
}
