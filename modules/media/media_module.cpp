// The media module (modules/media.so beside the program): the one part of the program that
// links Qt Multimedia.

#include "modules/media/media_module.h"
#include "modules/media/playbin_player.h"
#include "modules/media/video_still.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QAudioSource>
#include <QCamera>
#include <QCameraDevice>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace zuvaro::modules {

namespace {

// A sound on a playbin of its own (playbin_player.h): nothing it does waits on the UI thread.
class PlaybinSoundPlayer : public SoundPlayer {
public:
    explicit PlaybinSoundPlayer(std::function<void()> ended)
        : m_player(PlaybinPlayer::Kind::sound, listenerFor(ended)) {}

    void play(const QUrl& source) override { m_player.load(source, true); }
    void stop() override { m_player.stop(); }
    void pause() override { m_player.pause(); }
    // Replaces the function inside the shared holder rather than the listener of m_player, which
    // was fixed at construction and looks into the holder at each report. An empty function turns
    // the reports off.
    void setPositionListener(std::function<void(qint64)> listener) override {
        *m_positionListener = std::move(listener);
    }
    void setLooping(bool looping) override { m_player.setLooping(looping); }
    void setVolume(float volume) override { m_player.setVolume(double(volume)); }

private:
    // Runs while m_player is being initialised. The functions capture the holder and copies of
    // ended, not this, so they do not depend on the rest of the object.
    PlaybinPlayer::Listener listenerFor(const std::function<void()>& ended) {
        PlaybinPlayer::Listener listener;
        listener.ended = ended;
        // A failure is passed on as an end and its text is dropped, since ended() is the one
        // signal the caller gave. ended must be callable: it is invoked here without a check.
        listener.failed = [ended](const QString&) { ended(); };
        // Drops repeats of the same position. last starts at -1 so that a first report of 0 still
        // gets through, and it moves only when a listener was there to hear: reports 0, 0, 40
        // reach the listener as 0, 40. It is a shared pointer because the captures of a lambda
        // that is not mutable are const.
        listener.positionChanged = [position = m_positionListener,
                                    last = std::make_shared<qint64>(-1)](qint64 at) {
            if (at == *last || !*position)
                return;
            *last = at;
            (*position)(at);
        };
        return listener;
    }

    // Must stay declared before m_player: members are created in this order, and listenerFor()
    // copies this pointer while m_player is initialised.
    std::shared_ptr<std::function<void(qint64)>> m_positionListener =
        std::make_shared<std::function<void(qint64)>>();
    PlaybinPlayer m_player;
};

// The stills' workers wait on their pipelines, so they have a pool of their own rather than
// holding the application's shared one (two threads on a two-core machine). It is the
// application's child: the application waits for its workers as it ends. UI thread only.
QThreadPool* stillPool() {
    // The application deletes the pool as its child; the QPointer then reads null instead of
    // dangling, and a later call would build a new pool.
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName(u"videoStills"_s);
        // At most two stills decode at once; further ones wait in the pool's queue.
        pool->setMaxThreadCount(2);
    }
    return pool;
}

// Decodes the still on a worker of the stills' pool and answers from the event loop. Going
// cancels the worker's pipeline within a tenth of a second, without waiting for it.
class FrameGrab : public QObject {
public:
    FrameGrab(const QString& path, std::chrono::milliseconds position, MediaModule::FrameDone done)
        : m_cancelled(std::make_shared<std::atomic_bool>(false)), m_done(std::move(done)) {
        // Connected before setFuture(), so that a decode that finishes at once is still noticed.
        connect(&m_watcher, &QFutureWatcher<VideoStill>::finished, this, &FrameGrab::onDecoded);
        // The worker gets copies of the path and position and a share of the flag, not this: it
        // may still be running, or waiting in the queue, after the FrameGrab has gone.
        m_watcher.setFuture(QtConcurrent::run(stillPool(), [path, position, cancelled = m_cancelled] {
            return decodeVideoStill(path, position, *cancelled);
        }));
    }

    // Only raises the flag. The worker's share keeps it alive, and an answer already queued for
    // this object is discarded by Qt with it, so done is not called after destruction.
    ~FrameGrab() override { m_cancelled->store(true); }

private:
    // Told from the event loop, never inside the watcher's own signal: the caller may destroy
    // this object in its answer.
    void onDecoded() {
        VideoStill still = m_watcher.result();
        QMetaObject::invokeMethod(
            this,
            [this, still = std::move(still)] {
                // done is moved out into a local before the call and still belongs to the queued
                // lambda, so nothing of this object is touched once the caller's answer has
                // destroyed it.
                if (MediaModule::FrameDone done = std::exchange(m_done, {}))
                    done(still.image, still.failure);
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<std::atomic_bool> m_cancelled;
    MediaModule::FrameDone m_done;
    QFutureWatcher<VideoStill> m_watcher;
};

// The same container and codec that canEncodeAacInMpeg4() asks about; change the two together.
QMediaFormat aacInMpeg4() {
    QMediaFormat format(QMediaFormat::MPEG4);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    return format;
}

// The largest sample of `bytes` relative to full scale, 0 to 1.
double peakOfSamples(const QByteArray& bytes, const QAudioFormat& format) {
    // All channels count alike, as interleaved samples are simply walked one after another. Values
    // become double before abs(), so the lowest integer does not overflow: the 16-bit sample
    // -32768 gives 1.0, and -16384 gives 0.5.
    double peak = 0;
    const char* data = bytes.constData();
    switch (format.sampleFormat()) {
        case QAudioFormat::Int16:
            // The bound i + 1 < size leaves out an odd byte at the end. memcpy reads the sample
            // without asking for aligned data.
            for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
                qint16 sample;
                std::memcpy(&sample, data + i, 2);
                peak = std::max(peak, std::abs(double(sample)) / 32768.0);
            }
            break;
        case QAudioFormat::Int32:
            for (qsizetype i = 0; i + 3 < bytes.size(); i += 4) {
                qint32 sample;
                std::memcpy(&sample, data + i, 4);
                peak = std::max(peak, std::abs(double(sample)) / 2147483648.0);
            }
            break;
        case QAudioFormat::Float:
            for (qsizetype i = 0; i + 3 < bytes.size(); i += 4) {
                float sample;
                std::memcpy(&sample, data + i, 4);
                // Float samples may exceed full scale, so they are capped at 1: -1.5 counts as
                // 1.0.
                peak = std::max(peak, std::min(1.0, std::abs(double(sample))));
            }
            break;
        case QAudioFormat::UInt8:
            // Unsigned samples rest at 128, not 0: 128 gives 0, 0 gives 1.0 and 255 gives 127 /
            // 128, about 0.99.
            for (qsizetype i = 0; i < bytes.size(); ++i)
                peak = std::max(peak, std::abs(double(quint8(data[i])) - 128.0) / 128.0);
            break;
        // Any other format leaves the peak at 0, which the level shows as its floor of -160.
        default:
            break;
    }
    return peak;
}

// The recorder of Qt Multimedia on the default input, with an audio source beside it on the
// same device for the level, which Qt's recorder does not report.
class QtVoiceRecorder : public VoiceRecorder {
public:
    static constexpr int kStateTimeoutMs = 5000;

    QtVoiceRecorder() {
        m_session.setRecorder(&m_recorder);
        // This class is no QObject, so m_context stands in as the receiver of its connections and
        // queued answers; they end when it is destroyed.
        QObject::connect(&m_recorder, &QMediaRecorder::recorderStateChanged, &m_context,
                         [this](QMediaRecorder::RecorderState state) { onState(state); });
        QObject::connect(&m_recorder, &QMediaRecorder::errorOccurred, &m_context,
                         [this](QMediaRecorder::Error, const QString& text) { onError(text); });
        // One timer watches both the start and the stop. When it runs out it takes the path of a
        // recorder error, so a pending caller gets an answer even if the recorder stays silent.
        m_guard.setSingleShot(true);
        QObject::connect(&m_guard, &QTimer::timeout, &m_context,
                         [this] { onError(u"the recorder did not answer"_s); });
    }

    ~QtVoiceRecorder() override {
        // Emptied before the recorder is stopped, so that a state change reported during the stop
        // finds nobody to answer.
        m_started = {};
        m_stopped = {};
        stopLevel();
        m_recorder.stop();
    }

    bool hasAudioInput() const override { return !QMediaDevices::defaultAudioInput().isNull(); }

    bool canEncodeAacInMpeg4() const override {
        return QMediaFormat(QMediaFormat::MPEG4)
            .supportedAudioCodecs(QMediaFormat::Encode)
            .contains(QMediaFormat::AudioCodec::AAC);
    }

    // Prepares the recorder, then returns; the outcome comes later through started, with an empty
    // string for success and the reason otherwise. The early refusals are queued as well, so
    // started never runs inside this call.
    void start(const QString& path, const VoiceRecordingSettings& settings,
               std::function<void(const QString&)> started) override {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull()) {
            answerLater([started] { started(u"no audio input"_s); });
            return;
        }
        // Anything but stopped counts as busy, a paused recorder included. Checking first keeps
        // the input and the pending callbacks of the running recording untouched.
        if (m_recorder.recorderState() != QMediaRecorder::StoppedState) {
            answerLater([started] { started(u"a recording is under way"_s); });
            return;
        }
        m_input = std::make_unique<QAudioInput>(device);
        m_session.setAudioInput(m_input.get());
        m_recorder.setMediaFormat(aacInMpeg4());
        m_recorder.setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
        m_recorder.setAudioBitRate(settings.bitRate);
        m_recorder.setAudioSampleRate(settings.sampleRate);
        m_recorder.setAudioChannelCount(settings.channelCount);
        m_recorder.setOutputLocation(QUrl::fromLocalFile(path));
        // The callback and the guard are in place before record(), because the recorder may report
        // its new state from inside that call.
        m_started = std::move(started);
        m_guard.start(kStateTimeoutMs);
        m_recorder.record();
        startLevel(device);
    }

    // Ends the level at once, then waits for the recorder to confirm, since the file is complete
    // only after that. A recorder that is already stopped will send no further state change, so
    // that case answers directly with whatever file there is.
    void stop(std::function<void(const std::optional<QString>&)> stopped) override {
        stopLevel();
        if (m_recorder.recorderState() == QMediaRecorder::StoppedState) {
            const std::optional<QString> location = actualFile();
            answerLater([stopped, location] { stopped(location); });
            return;
        }
        m_stopped = std::move(stopped);
        m_guard.start(kStateTimeoutMs);
        m_recorder.stop();
    }

    double levelDbfs() const override { return m_levelDbfs; }

private:
    // Queues the answer on m_context, so callers hear it from the event loop and may start, stop
    // or destroy the recorder in it. Answers still queued at destruction are discarded.
    void answerLater(std::function<void()> answer) {
        QMetaObject::invokeMethod(&m_context, std::move(answer), Qt::QueuedConnection);
    }

    // Asks for the location the recorder really used, which may differ from the requested path,
    // and yields a path only if something exists there.
    std::optional<QString> actualFile() const {
        const QString file = m_recorder.actualLocation().toLocalFile();
        if (file.isEmpty() || !QFileInfo::exists(file))
            return std::nullopt;
        return file;
    }

    // Recording confirms a pending start. Stopped completes a pending stop, and if a start is
    // still pending the recording never got going, so that caller receives the recorder's error
    // text, or a general one when there is none.
    void onState(QMediaRecorder::RecorderState state) {
        if (state == QMediaRecorder::RecordingState && m_started) {
            m_guard.stop();
            auto started = std::exchange(m_started, {});
            answerLater([started] { started(QString()); });
        } else if (state == QMediaRecorder::StoppedState) {
            finishStop();
            if (m_started) {
                m_guard.stop();
                auto started = std::exchange(m_started, {});
                const QString reason =
                    m_recorder.errorString().isEmpty() ? u"the recorder stopped"_s : m_recorder.errorString();
                answerLater([started, reason] { started(reason); });
            }
        }
    }

    void onError(const QString& text) {
        m_guard.stop();
        if (m_started) {
            stopLevel();
            m_recorder.stop();
            auto started = std::exchange(m_started, {});
            answerLater([started, text] { started(text.isEmpty() ? u"recorder error"_s : text); });
        }
        // A stop that fails or is not confirmed in time answers with what is on disk.
        finishStop();
    }

    // Reached from a state change, an error and the guard alike. The first to arrive takes
    // m_stopped, and the rest return at the top, so the caller is answered once.
    void finishStop() {
        if (!m_stopped)
            return;
        m_guard.stop();
        auto stopped = std::exchange(m_stopped, {});
        const std::optional<QString> location = actualFile();
        answerLater([stopped, location] { stopped(location); });
    }

    void startLevel(const QAudioDevice& device) {
        stopLevel();
        // Resets the reading of the previous recording, which stopLevel() leaves in place. If the
        // source cannot be opened, the level stays at this floor and the recording goes on without
        // it.
        m_levelDbfs = -160.0;
        QAudioFormat format = device.preferredFormat();
        m_source = std::make_unique<QAudioSource>(device, format);
        // The bytes are read in the format the source reports, which need not be taken to equal
        // the one requested.
        m_levelFormat = m_source->format();
        QIODevice* io = m_source->start();
        if (!io)
            return;
        QObject::connect(io, &QIODevice::readyRead, &m_context, [this, io] {
            const QByteArray bytes = io->readAll();
            if (bytes.isEmpty())
                return;
            const double peak = peakOfSamples(bytes, m_levelFormat);
            // Peak to decibels below full scale: 1.0 gives 0, and 0.5 gives about -6. Silence is
            // handled apart because log10(0) is minus infinity, and the floor also catches very
            // quiet 32-bit samples: 1 / 2147483648 would be about -187.
            m_levelDbfs = peak > 0 ? std::max(-160.0, 20.0 * std::log10(peak)) : -160.0;
        });
    }

    void stopLevel() {
        if (m_source) {
            m_source->stop();
            m_source.reset();
        }
    }

    QObject m_context;
    QMediaCaptureSession m_session;
    QMediaRecorder m_recorder;
    std::unique_ptr<QAudioInput> m_input;
    std::unique_ptr<QAudioSource> m_source;
    QAudioFormat m_levelFormat;
    QTimer m_guard;
    std::function<void(const QString&)> m_started;
    std::function<void(const std::optional<QString>&)> m_stopped;
    double m_levelDbfs = -160.0;
};

// A video on a playbin of its own (playbin_player.h): loading, playing and seeking never wait
// on the UI thread. A load that neither ends nor fails within its guard time counts as failed.
class PlaybinVideoPlayer : public QObject, public VideoPlayer {
public:
    // Starts loading at once, with 20 seconds to report loaded or failed. Playback waits for
    // play().
    PlaybinVideoPlayer(const QUrl& source, std::function<void()> changed)
        : m_changed(std::move(changed)), m_player(PlaybinPlayer::Kind::video, listener()) {
        m_guard.setSingleShot(true);
        connect(&m_guard, &QTimer::timeout, this, [this] { fail(u"the video did not load in time"_s); });
        m_guard.start(20000);
        m_player.load(source, false);
    }

    Status status() const override { return m_status; }
    QString failure() const override { return m_failure; }
    qint64 positionMs() const override { return m_position; }
    qint64 durationMs() const override { return m_duration; }
    bool isPlaying() const override { return m_playing; }
    // Loading counts as buffering, whatever the player has reported so far.
    bool isBuffering() const override { return m_status == Status::loading || m_buffering; }
    // Ignored after a failure, which is final for this object. During loading it is accepted, so
    // isPlaying() can be true before the status is ready.
    void play() override {
        if (m_status == Status::failed)
            return;
        m_player.play();
        setPlaying(true);
    }
    void pause() override {
        m_player.pause();
        setPlaying(false);
    }
    void seek(qint64 positionMs) override {
        // Stored before the player has moved, so positionMs() shows the target straight away; a
        // negative target becomes 0. The next position report overwrites it.
        m_position = std::max<qint64>(0, positionMs);
        m_player.seek(m_position);
    }
    QImage frame() const override { return m_player.frame(); }

private:
    PlaybinPlayer::Listener listener() {
        PlaybinPlayer::Listener listener;
        listener.loaded = [this] {
            // Only the first report while loading counts: one that arrives after the guard has
            // failed the video cannot bring it back to ready.
            if (m_status != Status::loading)
                return;
            m_status = Status::ready;
            m_guard.stop();
            notify();
        };
        listener.failed = [this](const QString& text) { fail(text.isEmpty() ? u"playback error"_s : text); };
        // The end clears only the playing state; status and position stay as they are.
        listener.ended = [this] { setPlaying(false); };
        listener.positionChanged = [this](qint64 position) {
            m_position = position;
            notify();
        };
        listener.durationChanged = [this](qint64 duration) {
            m_duration = duration;
            notify();
        };
        listener.bufferingChanged = [this](bool buffering) {
            m_buffering = buffering;
            notify();
        };
        listener.frameChanged = [this] { notify(); };
        return listener;
    }

    void setPlaying(bool playing) {
        if (m_playing == playing)
            return;
        m_playing = playing;
        notify();
    }
    // The first failure wins, and later ones neither replace its text nor notify again. Every
    // field is set before m_player.stop(), so a callback raised by the stop sees the failed state,
    // and an end reported there finds m_playing already false.
    void fail(const QString& text) {
        if (m_status == Status::failed)
            return;
        m_status = Status::failed;
        m_failure = text;
        m_playing = false;
        m_guard.stop();
        m_player.stop();
        notify();
    }
    void notify() {
        if (m_changed)
            m_changed();
    }

    std::function<void()> m_changed;
    Status m_status = Status::loading;
    QString m_failure;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    bool m_playing = false;
    bool m_buffering = false;
    QTimer m_guard;
    // Declared last, so it is destroyed first: its listener captures this and writes to the
    // members above, which must exist for as long as the player does.
    PlaybinPlayer m_player;
};

CameraInfo::Facing facingOf(QCameraDevice::Position position) {
    switch (position) {
        case QCameraDevice::BackFace:
            return CameraInfo::Facing::back;
        case QCameraDevice::FrontFace:
            return CameraInfo::Facing::front;
        default:
            return CameraInfo::Facing::unspecified;
    }
}

// A camera with its capture session, a sink for the preview and a recorder at high quality.
class QtCameraSession : public QObject, public CameraSession {
public:
    QtCameraSession(const QCameraDevice& device, bool withAudio, CameraCallbacks callbacks,
                    std::function<void(std::optional<CameraFailure>)> opened)
        : m_camera(new QCamera(device, this))
        , m_sink(new QVideoSink(this))
        , m_recorder(new QMediaRecorder(this))
        , m_callbacks(std::move(callbacks))
        , m_opened(std::move(opened)) {
        m_session.setCamera(m_camera);
        m_session.setVideoSink(m_sink);
        m_session.setRecorder(m_recorder);
        // Sound is optional: without a default input the session records picture only and does not
        // report a failure.
        if (withAudio && !QMediaDevices::defaultAudioInput().isNull()) {
            m_audio = std::make_unique<QAudioInput>(QMediaDevices::defaultAudioInput());
            m_session.setAudioInput(m_audio.get());
        }
        m_recorder->setQuality(QMediaRecorder::HighQuality);
        connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            const QImage image = frame.toImage();
            if (image.isNull())
                return;
            // The last readable frame is kept for frame(); a frame that cannot be converted leaves
            // the previous one in place.
            m_frame = image;
            if (m_callbacks.frameChanged)
                m_callbacks.frameChanged();
        });
        connect(m_camera, &QCamera::activeChanged, this, [this](bool active) {
            if (active)
                answerOpened(std::nullopt);
        });
        connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString& text) {
            if (error == QCamera::NoError)
                return;
            const CameraFailure failure{int(error), text};
            // Until opening has been answered, an error is the answer to openCamera(). Afterwards
            // it goes to the failed callback, which runs directly inside the camera's signal and
            // not through later().
            if (m_opened)
                answerOpened(failure);
            else if (m_callbacks.failed)
                m_callbacks.failed(failure);
        });
        connect(m_recorder, &QMediaRecorder::recorderStateChanged, this,
                [this](QMediaRecorder::RecorderState state) { onRecorderState(state); });
        connect(m_recorder, &QMediaRecorder::errorOccurred, this,
                [this](QMediaRecorder::Error error, const QString& text) {
                    onRecorderError(CameraFailure{int(error), text});
                });
        // One timer serves opening, starting and stopping a recording, 10 seconds each. A callback
        // left in m_opened shows that the camera itself is what did not answer; otherwise the
        // recorder's pending callers are told.
        m_guard.setSingleShot(true);
        connect(&m_guard, &QTimer::timeout, this, [this] {
            const CameraFailure failure{-1, u"the camera did not answer"_s};
            if (m_opened)
                answerOpened(failure);
            else
                onRecorderError(failure);
        });
        m_guard.start(10000);
        m_camera->start();
    }

    ~QtCameraSession() override {
        // The pending answers are dropped first, so that state changes caused by the two stops
        // below call nobody.
        m_opened = {};
        m_started = {};
        m_stopped = {};
        m_recorder->stop();
        m_camera->stop();
    }

    QImage frame() const override { return m_frame; }
    bool isTorchSupported() const override { return m_camera->isTorchModeSupported(QCamera::TorchOn); }
    // Asks before setting, as a camera may lack a torch; an unsupported request is passed over
    // silently. Switching off also turns the flash off where that is supported.
    void setTorch(bool on) override {
        if (m_camera->isTorchModeSupported(on ? QCamera::TorchOn : QCamera::TorchOff))
            m_camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
        if (!on && m_camera->isFlashModeSupported(QCamera::FlashOff))
            m_camera->setFlashMode(QCamera::FlashOff);
    }
    bool isRecording() const override {
        return m_recorder->recorderState() == QMediaRecorder::RecordingState;
    }

    // started gets nullopt once the recorder reports that it is recording, otherwise a failure. As
    // in the voice recorder, the callback and the guard are set before record(), which may change
    // the state at once.
    void startRecording(const QString& path,
                        std::function<void(std::optional<CameraFailure>)> started) override {
        if (m_recorder->recorderState() != QMediaRecorder::StoppedState) {
            later([started] { started(CameraFailure{-1, u"a recording is under way"_s}); });
            return;
        }
        m_recorder->setOutputLocation(QUrl::fromLocalFile(path));
        m_started = std::move(started);
        m_guard.start(10000);
        m_recorder->record();
    }

    void stopRecording(
        std::function<void(std::optional<QString>, std::optional<CameraFailure>)> stopped) override {
        // An already stopped recorder reports no further change, so the answer is made here. The
        // file is looked up now, not when the queued call runs.
        if (m_recorder->recorderState() == QMediaRecorder::StoppedState) {
            const std::optional<QString> file = writtenFile();
            later([stopped, file] {
                if (file)
                    stopped(file, std::nullopt);
                else
                    stopped(std::nullopt, CameraFailure{-1, u"nothing was recorded"_s});
            });
            return;
        }
        m_stopped = std::move(stopped);
        m_guard.start(10000);
        m_recorder->stop();
    }

private:
    // Queued on this object, so answers come from the event loop, outside the camera's and
    // recorder's signals, and the ones still waiting are discarded when the session is destroyed.
    void later(std::function<void()> call) {
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    }

    std::optional<QString> writtenFile() const {
        const QString file = m_recorder->actualLocation().toLocalFile();
        // A directory does not count as a recording; only an existing file does.
        if (file.isEmpty() || !QFileInfo(file).isFile())
            return std::nullopt;
        return file;
    }

    // Answers once: m_opened is emptied here, so later activations of the camera pass without
    // effect. The guard is free for the recorder from then on.
    void answerOpened(std::optional<CameraFailure> failure) {
        if (!m_opened)
            return;
        m_guard.stop();
        auto opened = std::exchange(m_opened, {});
        later([opened, failure] { opened(failure); });
    }

    void onRecorderState(QMediaRecorder::RecorderState state) {
        if (state == QMediaRecorder::RecordingState && m_started) {
            m_guard.stop();
            auto started = std::exchange(m_started, {});
            later([started] { started(std::nullopt); });
        } else if (state == QMediaRecorder::StoppedState) {
            // Stopped with a start still pending means that recording never began, so the start
            // fails with the recorder's error, or with a general text when it has none.
            if (m_started) {
                m_guard.stop();
                auto started = std::exchange(m_started, {});
                const CameraFailure failure{int(m_recorder->error()), m_recorder->errorString().isEmpty()
                                                                          ? u"the recorder stopped"_s
                                                                          : m_recorder->errorString()};
                later([started, failure] { started(failure); });
            }
            finishStop(std::nullopt);
        }
    }

    void onRecorderError(const CameraFailure& failure) {
        m_guard.stop();
        if (m_started) {
            // Taken before stop(), because the recorder may report the stopped state from inside
            // that call, and onRecorderState() would then answer the same start a second time.
            auto started = std::exchange(m_started, {});
            m_recorder->stop();
            later([started, failure] { started(failure); });
        }
        finishStop(failure);
    }

    // Gives the caller a file or a failure, exactly one of the two. A file on disk outweighs an
    // error: a stop that times out with the file present answers with the file and no failure.
    // With neither file nor error the failure is "nothing was recorded".
    void finishStop(std::optional<CameraFailure> failure) {
        if (!m_stopped)
            return;
        m_guard.stop();
        auto stopped = std::exchange(m_stopped, {});
        const std::optional<QString> file = writtenFile();
        if (file)
            failure.reset();
        else if (!failure)
            failure = CameraFailure{-1, u"nothing was recorded"_s};
        later([stopped, file, failure] { stopped(file, failure); });
    }

    QMediaCaptureSession m_session;
    // The camera, sink and recorder are children of this object, so QObject deletes them after the
    // members, m_session among them, have gone.
    QCamera* m_camera;
    QVideoSink* m_sink;
    QMediaRecorder* m_recorder;
    std::unique_ptr<QAudioInput> m_audio;
    CameraCallbacks m_callbacks;
    std::function<void(std::optional<CameraFailure>)> m_opened;
    std::function<void(std::optional<CameraFailure>)> m_started;
    std::function<void(std::optional<QString>, std::optional<CameraFailure>)> m_stopped;
    QImage m_frame;
    QTimer m_guard;
};

}  // namespace

class MediaPlugin : public QObject, public MediaModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZUVARO_MEDIA_MODULE_IID)
    Q_INTERFACES(zuvaro::modules::MediaModule)

public:
    std::unique_ptr<SoundPlayer> createSoundPlayer(std::function<void()> ended) override {
        return std::make_unique<PlaybinSoundPlayer>(std::move(ended));
    }

    // The returned object is the request itself: it must be kept until done is called, as
    // destroying it cancels the grab.
    std::unique_ptr<QObject> grabVideoFrame(const QString& file, std::chrono::milliseconds position,
                                            FrameDone done) override {
        return std::make_unique<FrameGrab>(file, position, std::move(done));
    }

    std::unique_ptr<VoiceRecorder> createVoiceRecorder() override {
        return std::make_unique<QtVoiceRecorder>();
    }

    std::unique_ptr<VideoPlayer> createVideoPlayer(const QUrl& source,
                                                   std::function<void()> changed) override {
        return std::make_unique<PlaybinVideoPlayer>(source, std::move(changed));
    }

    QList<CameraInfo> videoInputs() override {
        QList<CameraInfo> cameras;
        // The id given out here is what openCamera() compares, so callers should pass it back
        // unchanged.
        for (const QCameraDevice& device : QMediaDevices::videoInputs())
            cameras.append(CameraInfo{device.id(), device.description(), facingOf(device.position())});
        return cameras;
    }

    std::unique_ptr<CameraSession> openCamera(
        const QByteArray& id, bool withAudio, CameraCallbacks callbacks,
        std::function<void(std::optional<CameraFailure>)> opened) override {
        QCameraDevice chosen;
        for (const QCameraDevice& device : QMediaDevices::videoInputs()) {
            // The loop does not break, so if two devices shared an id the last would be chosen.
            // The list is read afresh, so a camera unplugged since videoInputs() is not found.
            if (device.id() == id)
                chosen = device;
        }
        if (chosen.isNull()) {
            // Queued, because the caller does not hold the returned session yet. The plugin is the
            // receiver, as no session exists at this point.
            QMetaObject::invokeMethod(
                this,
                [opened] {
                    opened(CameraFailure{int(QCamera::CameraError), u"no such camera"_s});
                },
                Qt::QueuedConnection);
        }
        // A session is returned even for an unknown id, so the caller never gets null. It then
        // receives an empty opened, since the failure queued above is already the one answer.
        return std::make_unique<QtCameraSession>(
            chosen, withAudio, std::move(callbacks),
            chosen.isNull() ? std::function<void(std::optional<CameraFailure>)>() : std::move(opened));
    }
};

}  // namespace zuvaro::modules

#include "media_module.moc"
