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

}  // namespace zuvaro::app
