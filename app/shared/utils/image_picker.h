#pragma once

#include <QImage>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace zuvaro::app {

// Limits for a picked picture. Any of them set: the picture is scaled down to fit the bound
// (never up) and written again as a JPEG of the quality (the decoder's default without one).
struct ImagePickOptions {
    std::optional<int> imageQuality;  // 0 to 100
    std::optional<int> maxWidth;
    std::optional<int> maxHeight;

    bool hasLimits() const { return imageQuality || maxWidth || maxHeight; }
};

// Picks one picture from the user's files through the file-dialog plug-in (channel
// "file_selector", method "openFile"). Gives the path, or none when the user gave up, the
// plug-in failed or the picture could not be read. A re-encoded picture is a fresh file in the
// app's own folder, readable by this user only; the original is never changed.
class ImagePicker {
public:
    ImagePicker() = delete;

    static QString channelName() { return QStringLiteral("file_selector"); }
    static QCoro::Task<std::optional<QString>> pickImage(ImagePickOptions options = {});

    // One photo from the camera, re-encoded like a picked picture. None without a camera, when
    // the capture fails or when the picture cannot be written.
    static QCoro::Task<std::optional<QString>> capturePhoto(ImagePickOptions options = {});
    // The camera capture gives one frame, or none. None installed: this machine has no camera.
    using CameraCapture = std::function<QCoro::Task<std::optional<QImage>>()>;
    static void setCameraCapture(CameraCapture capture);
    static bool hasCamera();

    // The re-encoding step on its own (runs on the calling thread).
    static std::optional<QString> reencode(const QString& path, const ImagePickOptions& options);
    static std::optional<QString> reencode(QImage image, const ImagePickOptions& options);
    static QString outputFolder();
};

}  // namespace zuvaro::app
