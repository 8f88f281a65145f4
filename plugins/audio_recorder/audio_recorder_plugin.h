#pragma once

#include "plugins/channel_plugin.h"

#include <QString>

#include <memory>
#include <optional>

namespace zuvaro::modules {
class VoiceRecorder;
}

namespace zuvaro::plugins {

// Records voice messages from the default audio input with Qt Multimedia (the media module,
// loaded by the first call): AAC in an MPEG-4 file, through a capture session, an audio input
// and a media recorder. Calls run one at a time, in the order they came.
//
// Channel "audio_recorder":
//   hasPermission                    -> bool  (a default audio input exists)
//   isEncoderSupported {encoder}     -> bool  (only "aacLc", when Qt offers AAC in MPEG-4)
//   start {path, bitRate, sampleRate, numChannels, ...} -> null once recording
//   stop                             -> the recorded file's path, or null
//   getAmplitude                     -> the input's peak level in dBFS (-160 before any sound)
//   dispose                          -> null
// Gain control, echo cancellation, noise suppression and the pause on interruption have no
// setting here; their keys are accepted and change nothing.
// Errors: "invalid-argument" (no absolute "path"), "start-failed", "unavailable" (the media
// module could not be loaded).
class AudioRecorderPlugin : public ChannelPlugin {
    Q_OBJECT

public:
    AudioRecorderPlugin(engine::PluginRegistrar* registrar, QObject* parent);
    ~AudioRecorderPlugin() override;

Q_SIGNALS:
    void turnEnded();
    void recorderAnswered();

protected:
    QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) override;

private:
    QCoro::Task<engine::MethodResult> run(engine::MethodCall call);
    QCoro::Task<engine::MethodResult> start(const QCborValue& arguments);
    QCoro::Task<engine::MethodResult> stop();
    // The recorder, made on first use; null when Qt Multimedia cannot be loaded, `error` then
    // saying why.
    modules::VoiceRecorder* ensureRecorder(QString* error);

    std::unique_ptr<modules::VoiceRecorder> m_recorder;
    quint64 m_nextTicket = 0;
    quint64 m_serving = 0;
    // The recorder's last answer, read after recorderAnswered.
    QString m_startFailure;
    std::optional<QString> m_stoppedAt;
};

void registerAudioRecorderPlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
