#pragma once

#include "framework/state/provider.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace zuvaro::app {

enum class CameraLensDirection { front, back, external };

// One camera of the system.
struct CameraDescription {
    QByteArray id;
    QString name;
    CameraLensDirection lens = CameraLensDirection::external;

    friend bool operator==(const CameraDescription&, const CameraDescription&) = default;
};

// What a camera reports when it fails: a code and, where it has one, a description.
struct CameraError {
    QString code;
    QString description;

    // The description, else the code.
    QString text() const { return description.isEmpty() ? code : description; }
    friend bool operator==(const CameraError&, const CameraError&) = default;
};

// One opened camera: its preview, the torch and one video recording with sound at a time.
// Made closed; `initialize` opens it. `dispose` releases it; a second release is harmless, and
// every later call answers the error "disposed". UI thread only.
class CameraController : public QObject {
    Q_OBJECT

public:
    struct StopResult {
        std::optional<QString> file;  // the recorded file, which the caller then owns
        std::optional<CameraError> error;
    };

    explicit CameraController(QObject* parent = nullptr) : QObject(parent) {}
    ~CameraController() override;

    const CameraDescription& description() const { return m_description; }

    virtual QCoro::Task<std::optional<CameraError>> initialize() = 0;
    virtual bool isInitialized() const = 0;
    virtual bool isRecordingVideo() const = 0;
    // The torch on, or the flash off.
    virtual QCoro::Task<std::optional<CameraError>> setTorch(bool on) = 0;
    virtual QCoro::Task<std::optional<CameraError>> prepareForVideoRecording() = 0;
    virtual QCoro::Task<std::optional<CameraError>> startVideoRecording() = 0;
    virtual QCoro::Task<StopResult> stopVideoRecording() = 0;
    // The latest preview picture (null before the first) and its size.
    virtual QImage previewFrame() const = 0;
    virtual std::optional<QSize> previewSize() const = 0;
    virtual void dispose() = 0;
    virtual bool isDisposed() const = 0;

Q_SIGNALS:
    void frameChanged();
    // The camera failed after it opened.
    void failed(const zuvaro::app::CameraError& error);

protected:
    CameraDescription m_description;
};

// The cameras of the system and their controllers (the chat's video recorder; the QR scanner
// can take its device choice, frames and torch from it).
class CameraRecorder : public QObject {
    Q_OBJECT

public:
    explicit CameraRecorder(QObject* parent = nullptr) : QObject(parent) {}
    ~CameraRecorder() override;

    virtual QCoro::Task<QList<CameraDescription>> availableCameras() = 0;
    // A closed controller of `camera` at the high quality preset, with sound when `enableAudio`.
    virtual std::unique_ptr<CameraController> createController(const CameraDescription& camera,
                                                               bool enableAudio) = 0;

    // Where recordings are written: the app's private media folder, each under a name of its
    // own.
    static QString recordingsFolder();
    static QString newRecordingPath();
};

// The cameras of Qt Multimedia, through the media module.
std::unique_ptr<CameraRecorder> createMediaModuleCameraRecorder();

extern const Provider<CameraRecorder> cameraRecorderProvider;

}  // namespace zuvaro::app
