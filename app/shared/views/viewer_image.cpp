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
    if (size.isValid() && qMax(size.width(), size.height()) > kViewerImageMaxSide)
        reader.setScaledSize(size.scaled(kViewerImageMaxSide, kViewerImageMaxSide, Qt::KeepAspectRatio));
    return reader.read();
}

QImage decodeViewerImageBytes(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return readViewerImage(&buffer);
}

QImage decodeViewerImageFile(QString path) {
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return readViewerImage(&file);
}

}  // namespace zuvaro::app
