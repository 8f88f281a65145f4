#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QIODevice;

namespace zuvaro::app {

// The largest side a full-size picture viewer decodes: enough for any screen, bounded for huge
// pictures.
inline constexpr int kViewerImageMaxSide = 4096;

// A picture for a full-size viewer, turned by its orientation tag and scaled down to at most
// kViewerImageMaxSide on its longer side; a null image when the data is no picture. Safe to run
// off the GUI thread.
QImage readViewerImage(QIODevice* device);
QImage decodeViewerImageBytes(QByteArray bytes);
// A null image also when `path` is no regular file or cannot be opened.
QImage decodeViewerImageFile(QString path);

// The size, in the picture's own orientation, at which a viewer on a screen of `screen` pixels
// decodes a picture of `source` pixels: enough to fill the screen `zoom` times over, never
// larger than the picture itself or than kViewerImageMaxSide on its longer side.
QSize viewerDecodeSize(QSize source, QSize screen, qreal zoom);
// As readViewerImage, decoded straight at viewerDecodeSize (a JPEG decoder then reads fewer
// pixels), so no larger picture than the screen needs is ever made. Safe off the GUI thread.
QImage readViewerImageForScreen(QIODevice* device, QSize screen, qreal zoom);

}  // namespace zuvaro::app
