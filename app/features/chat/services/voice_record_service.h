#pragma once

#include "framework/state/notifier.h"
#include "framework/state/provider.h"
#include "framework/timestamp.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

class QDebug;

namespace zuvaro {
class ClockTimer;
class Completion;
}

namespace zuvaro::app {

enum class RecordingState { idle, recording, paused, stopped };

// What the recording bar shows.
struct VoiceRecordState {
    RecordingState state = RecordingState::idle;
    int duration = 0;        // whole seconds since the recorder started
    double amplitude = 0.0;  // input level, 0 to 1
    std::optional<QString> error;

    // Each given field replaces the old one; an error given as nullopt keeps the old error.
    VoiceRecordState copyWith(std::optional<RecordingState> state = std::nullopt,
                              std::optional<int> duration = std::nullopt,
                              std::optional<double> amplitude = std::nullopt,
                              std::optional<QString> error = std::nullopt) const;

    friend bool operator==(const VoiceRecordState&, const VoiceRecordState&) = default;
};

QDebug operator<<(QDebug debug, const VoiceRecordState& state);

// One finished recording: the absolute path of its file and the milliseconds from the
// recorder's start to the stop request.
struct VoiceRecordData {
    QString path;
    qint64 durationMs = 0;

    friend bool operator==(const VoiceRecordData&, const VoiceRecordData&) = default;
};

QDebug operator<<(QDebug debug, const VoiceRecordData& data);

// The application's one voice recorder, over the host's "audio_recorder" and "permissions"
// channels. Recordings are AAC-LC in MPEG-4 (128 kbit/s, 44.1 kHz, mono) in the app's own
// "voice" folder (mode 0700), each under a name reserved before the recorder opens it. While
// recording it publishes the level every 100 ms and the whole seconds every second, and stops
// by itself at 300 s; that recording is held for the next stopRecording. UI thread only.
//
// "audio_recorder": hasPermission -> bool; isEncoderSupported {encoder} -> bool;
//   start {path, encoder, bitRate, sampleRate, numChannels, autoGain, echoCancel,
//   noiseSuppress, interruption} -> null; stop -> path or null; getAmplitude -> dBFS or null;
//   dispose -> null.
// "permissions": status {permission} and request {permission} -> "granted", "denied",
//   "restricted", "limited", "permanentlyDenied" or "provisional"; openAppSettings -> bool.
class VoiceRecordService : public Notifier<VoiceRecordState> {
    Q_OBJECT

public:
    // Recordings go into `folder`; empty means "voice" in the app's local data folder.
    explicit VoiceRecordService(QString folder = {}, QObject* parent = nullptr);
    ~VoiceRecordService() override;

    static constexpr int kMaxDurationSeconds = 300;
    static constexpr qint64 kMinDurationMs = 1000;

    static QString recorderChannelName();
    static QString permissionsChannelName();
    // "voice" in the app's local data folder.
    static QString defaultFolder();
    // The level of `dbfs` on the bar: 0 up to -60 dBFS, then linear to 1 at 0 dBFS; 0 for NaN.
    static double amplitudeForLevel(double dbfs);

    // True once the recorder runs and the phase is recording; false after a failure, with
    // the reason in `error`. False, changing nothing, while a recording runs or starts.
    // The three are virtual so that a test recorder can stand in through the provider.
    virtual QCoro::Task<bool> startRecording();
    // The finished recording; none when nothing was recording, when it was shorter than
    // 1000 ms or empty (its file is then deleted), or on failure.
    virtual QCoro::Task<std::optional<VoiceRecordData>> stopRecording();
    // Stops the recorder, deletes the current and any held file, and resets to idle.
    virtual QCoro::Task<void> cancelRecording();
    // Whether the microphone may be used, asking when the system allows it.
    QCoro::Task<bool> checkPermission();
    // Stops everything once; later calls do nothing.
    void dispose();

private:
    // How a stop of the recorder ended, before anyone is told.
    struct StopOutcome {
        enum Kind { nothing, refused, kept, failed } kind = nothing;
        std::optional<VoiceRecordData> data;
    };

    void _startTimers();
    void _stopTimers();
    void onLevelTick();
    void onDurationTick();
    QCoro::Task<void> readLevel(quint64 session);
    QCoro::Task<void> stopAtLimit();
    // Stops the recorder and gives the recording kept or refused, publishing nothing.
    QCoro::Task<StopOutcome> _finishRecording();
    // Publishes the phases that `outcome` ends in.
    void _publishStop(const StopOutcome& outcome);
    // A fresh file in the folder, created empty so nobody else's file is ever opened.
    QString reserveFile(qint64 stamp);
    void forgetRecording();
    void deleteHeld();
    void publish(VoiceRecordState next);

    QString m_folder;
    std::unique_ptr<ClockTimer> m_durationTimer;
    std::unique_ptr<ClockTimer> m_levelTimer;
    std::optional<Timestamp> m_startTime;
    std::optional<QString> m_path;
    // Finished by the time limit, waiting for the next stopRecording.
    std::optional<VoiceRecordData> m_held;
    // While the limit stops the recorder: a stop asked meanwhile waits for it.
    std::shared_ptr<Completion> m_limitStop;
    quint64 m_session = 0;  // counts starts, so a late level of an earlier one is dropped
    bool m_starting = false;
    bool m_disposed = false;
};

// Lives as long as the container (the application).
extern const Provider<VoiceRecordService> voiceRecordProvider;

}  // namespace zuvaro::app
