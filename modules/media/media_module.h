#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QtPlugin>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QImage;
class QObject;
class QUrl;

namespace zuvaro::modules {

// Plays one sound at a time; destroying it stops the sound.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Stops the sound before, if any, and plays `source`.
    virtual void play(const QUrl& source) = 0;
    // Whether the next sounds start again at their end until stopped.
    virtual void setLooping(bool looping) { Q_UNUSED(looping); }
    virtual void stop() = 0;
    // 0 (silent) to 1 (full, where every player starts). A player without a volume control of
    // its own plays at full volume.
    virtual void setVolume(float volume) { Q_UNUSED(volume); }
    // Holds the sound where it is; the next play starts its source again from the start.
    virtual void pause() {}
    // Called from the event loop whenever the playback position (milliseconds) moves.
    virtual void setPositionListener(std::function<void(qint64 positionMs)> listener) { Q_UNUSED(listener); }
};

// What a voice recording is made with.
struct VoiceRecordingSettings {
    int bitRate = 128000;
    int sampleRate = 44100;
    int channelCount = 1;
};

// Records the default audio input as AAC in an MPEG-4 file, and reads the input's level.
// One recording at a time; destroying it stops the recording.
class VoiceRecorder {
public:
    virtual ~VoiceRecorder() = default;
    // Whether the system has a default audio input.
    virtual bool hasAudioInput() const = 0;
    // Whether Qt can encode AAC audio in an MPEG-4 file here.
    virtual bool canEncodeAacInMpeg4() const = 0;
    // Starts recording into `path` and calls `started` once from the event loop: with an
    // empty text once the recorder records, else with the reason it does not.
    virtual void start(const QString& path, const VoiceRecordingSettings& settings,
                       std::function<void(const QString& failure)> started) = 0;
    // Stops, and calls `stopped` once from the event loop with the file the recorder wrote,
    // or none when nothing was recorded.
    virtual void stop(std::function<void(const std::optional<QString>& location)> stopped) = 0;
    // The peak level of the input read last, in dBFS; -160 before any sound was read.
    virtual double levelDbfs() const = 0;
};

// Plays one video from an address, paused at its start once loaded. Every change (loading
// ended, position, length, playing, a new picture) calls the `changed` it was made with, from
// the event loop. Destroying it stops the video.
class VideoPlayer {
public:
    enum class Status { loading, ready, failed };
    virtual ~VideoPlayer() = default;
    virtual Status status() const = 0;
    // Why it failed; empty otherwise.
    virtual QString failure() const = 0;
    virtual qint64 positionMs() const = 0;
    // 0 until the length is known.
    virtual qint64 durationMs() const = 0;
    virtual bool isPlaying() const = 0;
    // Waiting for data while it should play (loading more of a network video, stalled).
    virtual bool isBuffering() const { return false; }
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 positionMs) = 0;
    // The picture shown now; null before the first one.
    virtual QImage frame() const = 0;
};

// One camera of the system.
struct CameraInfo {
    enum class Facing { unspecified, back, front };
    QByteArray id;
    QString description;
    Facing facing = Facing::unspecified;
};

// What a camera or its recorder reports: a numeric code (Qt's error enumeration) and its text.
struct CameraFailure {
    int code = 0;
    QString description;
};

// One opened camera with its capture session: preview frames, the torch and one video
// recording (with the default audio input when asked) at a time. Every callback comes from the
// event loop. Destroying it stops the recording and releases the camera.
class CameraSession {
public:
    virtual ~CameraSession() = default;
    // The latest preview frame; null before the first.
    virtual QImage frame() const = 0;
    virtual bool isTorchSupported() const = 0;
    virtual void setTorch(bool on) = 0;
    virtual bool isRecording() const = 0;
    // Starts recording into `path` (its extension may be changed by the encoder); `started` is
    // called once with none when the recorder records, else with the failure.
    virtual void startRecording(const QString& path,
                                std::function<void(std::optional<CameraFailure> failure)> started) = 0;
    // Stops; `stopped` is called once with the file written, or with the failure.
    virtual void stopRecording(
        std::function<void(std::optional<QString> file, std::optional<CameraFailure> failure)> stopped) = 0;
};

struct CameraCallbacks {
    // A new preview frame is there (read it with frame()).
    std::function<void()> frameChanged;
    // The camera failed after it opened.
    std::function<void(CameraFailure failure)> failed;
};

// Sound, video, the camera and the voice recorder: the module "media" (engine/module_loader.h),
// loaded when the first sound plays or the first video still is made. Sounds, videos and stills
// play on GStreamer's playbin, driven from workers so that none of their calls can hold the UI
// thread; the camera and the recorder are Qt Multimedia's, which brings the audio server's
// client and its codecs with it. A start that plays nothing loads none of them.
class MediaModule {
public:
    virtual ~MediaModule() = default;

    // A player that calls `ended` when a sound it plays ends or cannot be played.
    virtual std::unique_ptr<SoundPlayer> createSoundPlayer(std::function<void()> ended) = 0;

    // Decodes the frame of the video in `file` at `position` without sound, on a worker
    // thread, and calls `done` once from the event loop: with the frame, or without one and the
    // reason (an error, the end of the media, a video without pictures, no frame within 20 s).
    // Destroying the returned object cancels it; `done` is then never called.
    using FrameDone = std::function<void(std::optional<QImage> frame, const QString& failure)>;
    virtual std::unique_ptr<QObject> grabVideoFrame(const QString& file, std::chrono::milliseconds position,
                                                    FrameDone done) = 0;

    virtual std::unique_ptr<VoiceRecorder> createVoiceRecorder() = 0;

    // A player of `source` (http or https; the caller checks), loading at once.
    virtual std::unique_ptr<VideoPlayer> createVideoPlayer(const QUrl& source,
                                                           std::function<void()> changed) = 0;

    // The cameras of the system now.
    virtual QList<CameraInfo> videoInputs() = 0;
    // Opens the camera `id` at its highest resolution, with the default audio input for its
    // recordings when `withAudio`; `opened` is called once, with none when the camera runs.
    virtual std::unique_ptr<CameraSession> openCamera(
        const QByteArray& id, bool withAudio, CameraCallbacks callbacks,
        std::function<void(std::optional<CameraFailure>)> opened) = 0;
};

}  // namespace zuvaro::modules

#define ZUVARO_MEDIA_MODULE_IID "org.zuvaro.MediaModule/3"
Q_DECLARE_INTERFACE(zuvaro::modules::MediaModule, ZUVARO_MEDIA_MODULE_IID)
