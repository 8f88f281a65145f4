/*
 * Plays the camera for tests without any hardware: the recorder hands out controllers, and each
 * controller reads the recorder's scripted errors and holdStops at the moment of a call, so a test
 * can change them between calls. A recording is plain file work: starting writes a partial file,
 * stopping overwrites it with the finished content, and disposing during a recording deletes it.
 * Disposal is permanent, since nothing resets the flag, and methods check it before they change
 * state.
 */
#include "tests/support/fake_camera.h"

#include "framework/completion.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

FakeCameraController::FakeCameraController(FakeCameraRecorder* owner, app::CameraDescription camera,
                                           bool audio)
    : m_owner(owner), m_audio(audio) {
    m_description = std::move(camera);
}

FakeCameraController::~FakeCameraController() = default;

QCoro::Task<std::optional<app::CameraError>> FakeCameraController::initialize() {
    if (m_disposed)
        co_return app::CameraError{u"disposed"_s, {}};
    // The QPointer turns null when the recorder is destroyed, so a controller that outlives it
    // just runs without scripted errors.
    if (m_owner && m_owner->openError)
        co_return m_owner->openError;
    m_initialized = true;
    // The frame colour tells a test which camera is open: green for the front lens, blue for any
    // other.
    m_frame = QImage(64, 36, QImage::Format_RGB32);
    m_frame.fill(m_description.lens == app::CameraLensDirection::front ? QColor(0x2E, 0x7D, 0x32)
                                                                       : QColor(0x15, 0x65, 0xC0));
    Q_EMIT frameChanged();
    co_return std::nullopt;
}

QCoro::Task<std::optional<app::CameraError>> FakeCameraController::setTorch(bool on) {
    if (m_disposed)
        co_return app::CameraError{u"disposed"_s, {}};
    m_torch = on;
    co_return std::nullopt;
}

QCoro::Task<std::optional<app::CameraError>> FakeCameraController::prepareForVideoRecording() {
    co_return m_disposed ? std::optional<app::CameraError>(app::CameraError{u"disposed"_s, {}})
                         : std::nullopt;
}

QCoro::Task<std::optional<app::CameraError>> FakeCameraController::startVideoRecording() {
    if (m_disposed)
        co_return app::CameraError{u"disposed"_s, {}};
    if (m_owner && m_owner->startError)
        co_return m_owner->startError;
    m_path = app::CameraRecorder::newRecordingPath();
    QFile file(m_path);
    file.open(QIODevice::WriteOnly);
    file.write("partial");
    m_recording = true;
    co_return std::nullopt;
}

QCoro::Task<app::CameraController::StopResult> FakeCameraController::stopVideoRecording() {
    // The wait comes before the disposed check, so a dispose() during the hold makes this stop end
    // with the error. The coroutine owns the Completion and m_heldStop only observes it, so
    // releaseStop() does nothing once the stop is over.
    if (m_owner && m_owner->holdStops) {
        auto held = std::make_shared<Completion>();
        m_heldStop = held;
        Completion::Awaiter done = held->wait();
        co_await done;
    }
    if (m_disposed)
        co_return StopResult{std::nullopt, app::CameraError{u"disposed"_s, {}}};
    m_recording = false;
    if (m_owner && m_owner->stopError)
        co_return StopResult{std::nullopt, m_owner->stopError};
    // WriteOnly truncates, so "partial" is gone. The file is closed with the other locals, before
    // the awaiting caller resumes.
    QFile file(m_path);
    file.open(QIODevice::WriteOnly);
    file.write("fake-mp4-recording");
    co_return StopResult{m_path, std::nullopt};
}

void FakeCameraController::showFrame(const QImage& frame) {
    if (m_disposed)
        return;
    m_frame = frame;
    Q_EMIT frameChanged();
}

void FakeCameraController::releaseStop() {
    if (const std::shared_ptr<Completion> held = m_heldStop.lock())
        held->complete();
}

std::optional<QSize> FakeCameraController::previewSize() const {
    if (m_frame.isNull())
        return std::nullopt;
    return m_frame.size();
}

void FakeCameraController::dispose() {
    // Counted before the early return, so repeated calls show in disposeCalls().
    ++m_disposeCalls;
    if (m_disposed)
        return;
    // Must be set before releaseStop(), because a resumed stop reads it to decide between a path
    // and the error.
    m_disposed = true;
    if (m_recording && !m_path.isEmpty())
        QFile::remove(m_path);
    m_recording = false;
    releaseStop();
}

FakeCameraRecorder::FakeCameraRecorder() : cameras{backCamera(), frontCamera()} {}

FakeCameraRecorder::~FakeCameraRecorder() = default;

app::CameraDescription FakeCameraRecorder::backCamera() {
    return app::CameraDescription{"back-0", u"Back camera"_s, app::CameraLensDirection::back};
}

app::CameraDescription FakeCameraRecorder::frontCamera() {
    return app::CameraDescription{"front-0", u"Front camera"_s, app::CameraLensDirection::front};
}

QCoro::Task<QList<app::CameraDescription>> FakeCameraRecorder::availableCameras() {
    // A copy: QCoro moves from what co_return names, which would empty the list for the next call.
    QList<app::CameraDescription> list = cameras;
    co_return list;
}

std::unique_ptr<app::CameraController> FakeCameraRecorder::createController(
    const app::CameraDescription& camera, bool enableAudio) {
    auto controller = std::make_unique<FakeCameraController>(this, camera, enableAudio);
    // The caller owns the controller; this list holds a guarded pointer that becomes null when it
    // is destroyed.
    controllers.append(controller.get());
    opened.append(camera);
    return controller;
}

FakeCameraController* FakeCameraRecorder::current() const {
    // Searches from the newest back, skipping destroyed and disposed controllers; null when none
    // is left.
    for (auto it = controllers.crbegin(); it != controllers.crend(); ++it) {
        if (*it && !(*it)->isDisposed())
            return *it;
    }
    return nullptr;
}

}  // namespace zuvaro::testing

#include "moc_fake_camera.cpp"
