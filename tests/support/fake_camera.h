#pragma once

#include "app/shared/views/camera_recorder.h"

#include <QList>
#include <QPointer>

#include <memory>

namespace zuvaro {
class Completion;
}

namespace zuvaro::testing {

class FakeCameraRecorder;

// A camera of a test: opens at once (or fails as scripted, or waits for the test), shows a
// coloured frame, and a finished recording is a small file under the recorder's folder.
class FakeCameraController final : public app::CameraController {
    Q_OBJECT

public:
    FakeCameraController(FakeCameraRecorder* owner, app::CameraDescription camera, bool audio);
    ~FakeCameraController() override;

    QCoro::Task<std::optional<app::CameraError>> initialize() override;
    bool isInitialized() const override { return m_initialized && !m_disposed; }
    bool isRecordingVideo() const override { return m_recording && !m_disposed; }
    QCoro::Task<std::optional<app::CameraError>> setTorch(bool on) override;
    QCoro::Task<std::optional<app::CameraError>> prepareForVideoRecording() override;
    QCoro::Task<std::optional<app::CameraError>> startVideoRecording() override;
    QCoro::Task<StopResult> stopVideoRecording() override;
    QImage previewFrame() const override { return m_frame; }
    std::optional<QSize> previewSize() const override;
    void dispose() override;
    bool isDisposed() const override { return m_disposed; }

    bool audio() const { return m_audio; }
    bool torch() const { return m_torch; }
    int disposeCalls() const { return m_disposeCalls; }
    const QString& recordingPath() const { return m_path; }
    // A held stop (FakeCameraRecorder::holdStops) ends now.
    void releaseStop();
    // The camera delivers `frame` as its next preview picture.
    void showFrame(const QImage& frame);

private:
    QPointer<FakeCameraRecorder> m_owner;
    bool m_audio;
    bool m_initialized = false;
    bool m_recording = false;
    bool m_disposed = false;
    bool m_torch = false;
    int m_disposeCalls = 0;
    QString m_path;
    QImage m_frame;
    std::weak_ptr<Completion> m_heldStop;
};

class FakeCameraRecorder final : public app::CameraRecorder {
    Q_OBJECT

public:
    FakeCameraRecorder();
    ~FakeCameraRecorder() override;

    // The cameras: a back and a front one unless a test sets others (none: no device).
    QList<app::CameraDescription> cameras;
    std::optional<app::CameraError> openError;
    std::optional<app::CameraError> startError;
    std::optional<app::CameraError> stopError;
    // Stops wait for FakeCameraController::releaseStop.
    bool holdStops = false;

    QCoro::Task<QList<app::CameraDescription>> availableCameras() override;
    std::unique_ptr<app::CameraController> createController(const app::CameraDescription& camera,
                                                            bool enableAudio) override;

    // Every controller made, oldest first (gone ones are null).
    QList<QPointer<FakeCameraController>> controllers;
    QList<app::CameraDescription> opened;
    FakeCameraController* current() const;

    static app::CameraDescription backCamera();
    static app::CameraDescription frontCamera();
};

}  // namespace zuvaro::testing
