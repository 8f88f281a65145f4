#pragma once

#include <QImage>
#include <QString>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace zuvaro::app {

class CameraCapture;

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

    // One photo taken with `camera` (its capture dialog over `parent`), scaled into the bound and
    // re-encoded like a picked picture. None, without a dialog, when the system has no camera;
    // none when the user cancels, the camera does not open or the picture cannot be written.
    static QCoro::Task<std::optional<QString>> capturePhoto(CameraCapture& camera,
                                                            ImagePickOptions options = {},
                                                            QWidget* parent = nullptr);

    // The re-encoding step on its own (runs on the calling thread).
    static std::optional<QString> reencode(const QString& path, const ImagePickOptions& options);
    static std::optional<QString> reencode(QImage image, const ImagePickOptions& options);
    static QString outputFolder();
};

}  // namespace zuvaro::app
