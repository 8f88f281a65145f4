#pragma once

#include <QString>

#include <QCoroTask>

namespace zuvaro::app {

// Makes a picked image smaller before it is uploaded. Files of 1 MiB and more are re-encoded
// as JPEG (quality 85, at most 1920 pixels on the longer side, never enlarged, turned upright by
// their orientation tag) into a new file of the app's private folder; the copy is used only
// when it is strictly smaller. The copies stay after the call: the upload reads them later.
class ImageCompressUtil {
public:
    ImageCompressUtil() = delete;

    static constexpr qint64 kThresholdBytes = 1'048'576;
    static constexpr int kJpegQuality = 85;
    static constexpr int kMaxDimension = 1920;

    // The path to upload: the compressed copy, or `path` itself. Never fails; logs
    // "[ImageCompress] ..." lines to the diagnostic sink.
    static QCoro::Task<QString> compressImage(QString path);

    // "512 B", "1.5 KB", "2.0 MB".
    static QString formatSize(qint64 bytes);

    // Where the copies go (created on first use, readable by this user only).
    static QString outputFolder();
};

}  // namespace zuvaro::app
