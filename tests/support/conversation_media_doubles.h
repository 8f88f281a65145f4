#pragma once

// Doubles of the conversation's media sources: the voice recorder and the camera's photo
// capture, installed through the container's provider overrides by ConversationHarness, and the
// media files of the attachment tests.

#include "app/features/chat/services/voice_record_service.h"
#include "app/shared/utils/camera_capture.h"

#include <QSize>
#include <QString>

#include <optional>

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::testing {

// A recorder without a microphone: the test chooses whether a start is refused (with which
// error), moves the duration and level, gives a result or none, and stops it at its limit.
class VoiceRecorderDouble final : public app::VoiceRecordService {
    Q_OBJECT

public:
    explicit VoiceRecorderDouble(const QString& folder);
    ~VoiceRecorderDouble() override;

    // A start is refused with this error (an empty text: a blank error).
    std::optional<QString> refuseWith;
    // What a stop gives when nothing is held: none stands for 999 ms or less, an empty file or
    // a failure.
    std::optional<app::VoiceRecordData> result;
    int starts = 0;
    int stops = 0;
    int cancels = 0;

    QCoro::Task<bool> startRecording() override;
    QCoro::Task<std::optional<app::VoiceRecordData>> stopRecording() override;
    QCoro::Task<void> cancelRecording() override;

    // The recorder's once-a-second and level updates.
    void step(int seconds, double amplitude);
    // The recorder's own stop at its limit, in its order: the recording is held for the next
    // stop, then the phase goes stopped and idle.
    void stopAtLimit(const app::VoiceRecordData& held);
    bool isRecording() const { return state().state == app::RecordingState::recording; }

private:
    std::optional<app::VoiceRecordData> m_held;
    // Counts whole seconds while recording, as the recorder does, on the app's clock.
    ClockTimer* m_seconds;
};

// The camera's photo capture: answers each request with the chosen photo, or none.
class CameraCaptureDouble final : public app::CameraCapture {
    Q_OBJECT

public:
    explicit CameraCaptureDouble(ProviderContainer& container);

    std::optional<app::CapturedPhoto> answer;
    int requests = 0;
    Options lastOptions;

    QCoro::Task<std::optional<app::CapturedPhoto>> takePhoto(Options options, QWidget* parent) override;
};

// ---- fixtures ----
// A JPEG of `size` (a gradient) at `path`, padded with zeros after its end to `totalBytes` when
// that is larger; false when it cannot be written.
bool writeJpegFixture(const QString& path, QSize size, qint64 totalBytes = 0);
// Bytes that no image reader takes, named as a picture.
bool writeUndecodableImage(const QString& path);
// A small PDF document.
bool writePdfFixture(const QString& path);
// A file of exactly `bytes` bytes (zeros).
bool writeSizedFile(const QString& path, qint64 bytes);

}  // namespace zuvaro::testing
