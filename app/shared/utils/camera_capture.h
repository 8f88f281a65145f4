#pragma once

#include "framework/state/provider.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class CameraRecorder;

// One photo taken with the camera: a file (the usual case), or only bytes with a name.
struct CapturedPhoto {
    QString path;
    QString name;
    QByteArray bytes;

    friend bool operator==(const CapturedPhoto&, const CapturedPhoto&) = default;
};

// Takes one photo: a dialog with the live picture of the camera that the camera recorder
// chooses, a shutter and a cancel button. The picture is scaled to fit the size bound and
// written as JPEG at the given quality into the app's private cache folder. Nothing when the
// user cancels or no camera opens. The photo is the preview frame on screen when the shutter is
// pressed, so it is what the user saw. The conversation's camera item, the profile editor and
// the publish screen go through it, so that a test can hand back a photo without a camera. UI
// thread only.
class CameraCapture : public QObject {
    Q_OBJECT

public:
    struct Options {
        int quality = 80;                   // 0 to 100
        QSize maxSize = QSize(1920, 1920);  // the photo fits inside, never enlarged
    };

    explicit CameraCapture(ProviderContainer& container, QObject* parent = nullptr);
    ~CameraCapture() override;

    virtual QCoro::Task<std::optional<CapturedPhoto>> takePhoto(Options options, QWidget* parent);
    // Whether the system has a camera to take one with.
    virtual QCoro::Task<bool> hasCamera();

    // Where photos go: "camera" in the app's cache folder, readable by this user only.
    static QString outputFolder();
    // `frame` scaled to the bound and written as a new JPEG file of its own in outputFolder();
    // none when it is null or cannot be written.
    static std::optional<CapturedPhoto> writePhoto(const QImage& frame, const Options& options);

private:
    ProviderContainer& m_container;
};

extern const Provider<CameraCapture> cameraCaptureProvider;

}  // namespace zuvaro::app
