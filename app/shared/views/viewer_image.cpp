/*
 * Decodes pictures for a viewer at a bounded size, so that large ones need not be held in full.
 * The byte and file entry points limit just the longer side, while the screen variant also shrinks
 * to what the screen and zoom call for through viewerDecodeSize(). A picture that cannot be read
 * comes back as a null image.
 */
#include "app/shared/views/viewer_image.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace zuvaro::app {

QImage readViewerImage(QIODevice* device) {
    QImageReader reader(device);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // If the format does not report a size in advance, the picture is decoded at full size.
    if (size.isValid() && qMax(size.width(), size.height()) > kViewerImageMaxSide)
        reader.setScaledSize(size.scaled(kViewerImageMaxSide, kViewerImageMaxSide, Qt::KeepAspectRatio));
    return reader.read();
}

QSize viewerDecodeSize(QSize source, QSize screen, qreal zoom) {
    if (source.isEmpty())
        return source;
    QSize bounded = source;
    if (!screen.isEmpty() && zoom > 0) {
        // The scale at which the picture covers the screen, `zoom` times over.
        const qreal cover =
            qMax(qreal(screen.width()) / source.width(), qreal(screen.height()) / source.height());
        // For a 4000 by 3000 source, a 1000 by 1000 screen and zoom 2, cover is 1/3 and scale 2/3,
        // giving 2667 by 2000. A scale of 1 or more leaves the source size, so nothing is
        // enlarged.
        const qreal scale = cover * zoom;
        if (scale < 1)
            bounded =
                QSize(qMax(1, qRound(source.width() * scale)), qMax(1, qRound(source.height() * scale)));
    }
    if (qMax(bounded.width(), bounded.height()) > kViewerImageMaxSide)
        bounded = bounded.scaled(kViewerImageMaxSide, kViewerImageMaxSide, Qt::KeepAspectRatio);
    return bounded;
}

QImage readViewerImageForScreen(QIODevice* device, QSize screen, qreal zoom) {
    QImageReader reader(device);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        // The reader's size is the stored one; a picture turned on its side fills the screen
        // the other way round.
        const bool sideways = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        // The scaled size applies before the rotation, so the screen is turned to match the stored
        // picture. The flag is also part of the 270 degree rotation.
        const QSize decoded = viewerDecodeSize(size, sideways ? screen.transposed() : screen, zoom);
        if (decoded != size)
            reader.setScaledSize(decoded);
    }
    return reader.read();
}

QImage decodeViewerImageBytes(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return readViewerImage(&buffer);
}

QImage decodeViewerImageFile(QString path) {
    // Rules out directories and missing paths before opening.
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return readViewerImage(&file);
}

}  // namespace zuvaro::app
