#pragma once

#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QString>

#include <QCoroTask>

#include <optional>

class QDebug;

namespace zuvaro::app {

enum class RecordingState { idle, recording, paused, stopped };

// What the recording bar shows.
struct VoiceRecordState {
    RecordingState state = RecordingState::idle;
    int duration = 0;        // whole seconds
    double amplitude = 0.0;  // 0 to 1
    std::optional<QString> error;

    friend bool operator==(const VoiceRecordState&, const VoiceRecordState&) = default;
};

QDebug operator<<(QDebug debug, const VoiceRecordState& state);

// One finished recording.
struct VoiceRecordData {
    QString filePath;
    qint64 durationMs = 0;

    friend bool operator==(const VoiceRecordData&, const VoiceRecordData&) = default;
};

// The application's one voice recorder. Until the recording subsystem brings its microphone
// access, no microphone can be opened: a start is refused with the same error a denied
// device gives, so the page's recording flow ends where it would on such a machine.
class VoiceRecordService : public Notifier<VoiceRecordState> {
    Q_OBJECT

public:
    explicit VoiceRecordService(QObject* parent = nullptr);
    ~VoiceRecordService() override;

    // False, with the error "Unable to access the microphone" in the current language.
    QCoro::Task<bool> startRecording();
    // Nothing while no recording runs, which is always the case here.
    QCoro::Task<std::optional<VoiceRecordData>> stopRecording();
    // Back to idle with duration and amplitude 0.
    QCoro::Task<void> cancelRecording();
};

// Lives as long as the container (the application).
extern const Provider<VoiceRecordService> voiceRecordProvider;

}  // namespace zuvaro::app
