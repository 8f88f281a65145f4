/*
 * Lists cameras, previews them and records video through the media module, behind the
 * CameraController and CameraRecorder interfaces. The recorder makes closed controllers, and a
 * controller's initialize opens the session that torch, preview and recording then use. Opening,
 * starting and stopping turn a module callback into a coroutine: the callback stores its outcome
 * in a shared object and completes a Completion that the coroutine awaits. dispose drops the
 * session and ends open waits too, so a resumed call may find the controller already released.
 */
#include "app/shared/views/camera_recorder.h"

#include "engine/module_loader.h"
#include "framework/completion.h"
#include "modules/media/media_module.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

CameraController::~CameraController() = default;
CameraRecorder::~CameraRecorder() = default;

const Provider<CameraRecorder> cameraRecorderProvider(u"cameraRecorderProvider"_s, [](ProviderContainer&) {
    return createMediaModuleCameraRecorder();
});

QString CameraRecorder::recordingsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/media/recordings"_s;
}

QString CameraRecorder::newRecordingPath() {
    // mkpath creates missing parent folders and accepts a folder that already exists, so it can
    // run before each recording.
    QDir().mkpath(recordingsFolder());
    // The milliseconds sort names by time, and eight hex digits of a random UUID keep apart two
    // recordings begun in the same millisecond.
    return recordingsFolder() + u"/video_"_s + QString::number(QDateTime::currentMSecsSinceEpoch()) + u'_' +
           QUuid::createUuid().toString(QUuid::Id128).left(8) + u".mp4"_s;
}

namespace {

// A backend already named in the environment is kept. The cast gives null for a module of another
// type as well, so callers test the pointer.
modules::MediaModule* cameraMediaModule(QString* error) {
    // Qt 6.4 reads the backend's name once, when the first media object is made.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    return qobject_cast<modules::MediaModule*>(engine::loadModule(u"media"_s, error));
}

CameraError cameraErrorOf(const modules::CameraFailure& failure) {
    return CameraError{QString::number(failure.code), failure.description};
}

CameraError cameraDisposedError() {
    return CameraError{u"disposed"_s, u"The camera was released"_s};
}

// m_session marks the open state: initialize sets it and dispose resets it. The torch and
// recording calls test it, so they answer "disposed" before opening as well as after release.
class MediaModuleCameraController final : public CameraController {
public:
    MediaModuleCameraController(CameraDescription description, bool enableAudio) : m_audio(enableAudio) {
        // The description is a member of the base class, so it cannot stand in the initializer
        // list.
        m_description = std::move(description);
    }
    // The session's callbacks hold this, so the session goes first, while the other members still
    // exist.
    ~MediaModuleCameraController() override { m_session.reset(); }

    QCoro::Task<std::optional<CameraError>> initialize() override {
        if (m_disposed)
            co_return cameraDisposedError();
        QString moduleError;
        modules::MediaModule* media = cameraMediaModule(&moduleError);
        if (!media)
            co_return CameraError{u"unavailable"_s, u"Qt Multimedia cannot be loaded: "_s + moduleError};
        // The callback can outlive the coroutine's frame, so both objects are shared with it
        // instead of being captured as references to locals.
        auto opened = std::make_shared<Completion>();
        auto failure = std::make_shared<std::optional<modules::CameraFailure>>();
        modules::CameraCallbacks callbacks;
        callbacks.frameChanged = [this] { Q_EMIT frameChanged(); };
        callbacks.failed = [this](modules::CameraFailure failure) { Q_EMIT failed(cameraErrorOf(failure)); };
        m_session = media->openCamera(m_description.id, m_audio, std::move(callbacks),
                                      [opened, failure](std::optional<modules::CameraFailure> result) {
                                          *failure = result;
                                          // The outcome is stored before completing, because
                                          // completing may resume the waiting coroutine.
                                          opened->complete();
                                      });
        // A weak pointer lets dispose end this wait without keeping the Completion alive
        // afterwards.
        m_opened = opened;
        Completion::Awaiter done = opened->wait();
        co_await done;
        // Tested before the failure: when dispose ended the wait, the failure is still empty and
        // would read as success.
        if (m_disposed || !m_session)
            co_return cameraDisposedError();
        if (*failure)
            co_return cameraErrorOf(**failure);
        m_initialized = true;
        co_return std::nullopt;
    }

    bool isInitialized() const override { return m_initialized && !m_disposed; }
    bool isRecordingVideo() const override { return m_session && m_recording; }

    QCoro::Task<std::optional<CameraError>> setTorch(bool on) override {
        if (!m_session)
            co_return cameraDisposedError();
        m_session->setTorch(on);
        co_return std::nullopt;
    }

    QCoro::Task<std::optional<CameraError>> prepareForVideoRecording() override {
        if (!m_session)
            co_return cameraDisposedError();
        // Nothing needs preparing here; the call just reports whether a session exists.
        co_return std::nullopt;
    }

    QCoro::Task<std::optional<CameraError>> startVideoRecording() override {
        if (!m_session)
            co_return cameraDisposedError();
        auto started = std::make_shared<Completion>();
        auto failure = std::make_shared<std::optional<modules::CameraFailure>>();
        // Kept as a member so that dispose can delete the file of an unfinished recording.
        m_recordingPath = CameraRecorder::newRecordingPath();
        m_session->startRecording(m_recordingPath,
                                  [started, failure](std::optional<modules::CameraFailure> f) {
                                      *failure = f;
                                      started->complete();
                                  });
        // Start and stop share this slot, which holds the latest wait, so the two must not overlap
        // if dispose is to end both.
        m_pending = started;
        Completion::Awaiter done = started->wait();
        co_await done;
        if (!m_session)
            co_return cameraDisposedError();
        if (*failure)
            co_return cameraErrorOf(**failure);
        // Set after the module has answered without a failure, so isRecordingVideo stays false
        // while the start is pending.
        m_recording = true;
        co_return std::nullopt;
    }

    QCoro::Task<StopResult> stopVideoRecording() override {
        if (!m_session)
            co_return StopResult{std::nullopt, cameraDisposedError()};
        auto stopped = std::make_shared<Completion>();
        auto result = std::make_shared<StopResult>();
        m_session->stopRecording(
            [stopped, result](std::optional<QString> file, std::optional<modules::CameraFailure> failure) {
                // File and error are passed on independently, so a caller should look at both.
                result->file = file;
                if (failure)
                    result->error = cameraErrorOf(*failure);
                stopped->complete();
            });
        m_pending = stopped;
        Completion::Awaiter done = stopped->wait();
        co_await done;
        // Cleared whatever the outcome, so a failed stop also ends the recording state.
        m_recording = false;
        co_return *result;
    }

    QImage previewFrame() const override { return m_session ? m_session->frame() : QImage(); }
    std::optional<QSize> previewSize() const override {
        // The size is taken from the latest frame, so it is unknown until one has arrived.
        const QImage frame = previewFrame();
        if (frame.isNull())
            return std::nullopt;
        return frame.size();
    }

    void dispose() override {
        if (m_disposed)
            return;
        // Set before the waits are completed below, since a resumed initialize reads this flag.
        m_disposed = true;
        // Read before the flag is cleared, as it decides whether the partial file is deleted.
        const bool unfinished = m_recording;
        m_recording = false;
        // Released before the file is removed and before the waits end, so a resumed start finds
        // no session.
        m_session.reset();
        // A recording nobody finished is not kept.
        if (unfinished && !m_recordingPath.isEmpty())
            QFile::remove(m_recordingPath);
        // Waits still open end now, answering "disposed".
        if (const std::shared_ptr<Completion> opened = m_opened.lock())
            opened->complete();
        // lock() gives null once nobody holds the Completion, so a wait long finished is skipped.
        if (const std::shared_ptr<Completion> pending = m_pending.lock())
            pending->complete();
    }
    bool isDisposed() const override { return m_disposed; }

private:
    bool m_audio;
    QString m_recordingPath;
    std::unique_ptr<modules::CameraSession> m_session;
    std::weak_ptr<Completion> m_opened;
    std::weak_ptr<Completion> m_pending;
    bool m_initialized = false;
    bool m_recording = false;
    bool m_disposed = false;
};

class MediaModuleCameraRecorder final : public CameraRecorder {
public:
    // An empty list can mean either that there are no cameras or that the module could not be
    // loaded; the load error is not passed on.
    QCoro::Task<QList<CameraDescription>> availableCameras() override {
        QString error;
        modules::MediaModule* media = cameraMediaModule(&error);
        QList<CameraDescription> cameras;
        if (!media)
            co_return cameras;
        for (const modules::CameraInfo& info : media->videoInputs()) {
            // External is the fallback for a camera that reports neither back nor front.
            CameraLensDirection lens = CameraLensDirection::external;
            if (info.facing == modules::CameraInfo::Facing::back)
                lens = CameraLensDirection::back;
            else if (info.facing == modules::CameraInfo::Facing::front)
                lens = CameraLensDirection::front;
            cameras.append(CameraDescription{info.id, info.description, lens});
        }
        co_return cameras;
    }

    std::unique_ptr<CameraController> createController(const CameraDescription& camera,
                                                       bool enableAudio) override {
        return std::make_unique<MediaModuleCameraController>(camera, enableAudio);
    }
};

}  // namespace

std::unique_ptr<CameraRecorder> createMediaModuleCameraRecorder() {
    return std::make_unique<MediaModuleCameraRecorder>();
}

}  // namespace zuvaro::app

#include "moc_camera_recorder.cpp"
