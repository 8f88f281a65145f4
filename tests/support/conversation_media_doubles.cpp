/*
 * Scripted replacements for voice recording and photo capture, plus writers for the media files
 * that tests load. The voice double publishes its phases through the service's state, and while it
 * records, a one-second clock timer advances the duration. Stopping, cancelling or reaching the
 * limit halts that timer. The photo double hands back a preset answer, and the file writers report
 * failure by returning false.
 */
#include "tests/support/conversation_media_doubles.h"

#include "framework/clock.h"

#include <QFile>
#include <QImage>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

VoiceRecorderDouble::VoiceRecorderDouble(const QString& folder)
    : app::VoiceRecordService(folder), m_seconds(new ClockTimer(this)) {
    m_seconds->setInterval(std::chrono::seconds(1));
    connect(m_seconds, &ClockTimer::timeout, this, [this] {
        // The amplitude carries over, so a tick at duration 4 publishes 5 with the level
        // unchanged.
        if (isRecording())
            step(state().duration + 1, state().amplitude);
    });
}

VoiceRecorderDouble::~VoiceRecorderDouble() = default;

QCoro::Task<bool> VoiceRecorderDouble::startRecording() {
    ++starts;
    // A refusal still counts in `starts`, but returns before the timer is started.
    if (refuseWith) {
        app::VoiceRecordState refused;
        refused.error = *refuseWith;
        setState(refused);
        co_return false;
    }
    app::VoiceRecordState running;
    running.state = app::RecordingState::recording;
    setState(running);
    m_seconds->start();
    co_return true;
}

QCoro::Task<std::optional<app::VoiceRecordData>> VoiceRecorderDouble::stopRecording() {
    ++stops;
    // A recording held by stopAtLimit() takes precedence over `result` and is handed out once; the
    // next stop falls back to `result`.
    std::optional<app::VoiceRecordData> given = m_held ? m_held : result;
    m_held.reset();
    m_seconds->stop();
    setState(app::VoiceRecordState{});
    co_return given;
}

QCoro::Task<void> VoiceRecorderDouble::cancelRecording() {
    ++cancels;
    m_seconds->stop();
    // Dropped here so that a later stopRecording() cannot return a cancelled recording.
    m_held.reset();
    setState(app::VoiceRecordState{});
    co_return;
}

// Sets the duration outright, and later ticks count on from it: after step(59, 0.5), the next tick
// gives 60.
void VoiceRecorderDouble::step(int seconds, double amplitude) {
    app::VoiceRecordState next = state();
    next.duration = seconds;
    next.amplitude = amplitude;
    setState(next);
}

// In the recorder's order: the recording is held first, then the phases go stopped and idle.
void VoiceRecorderDouble::stopAtLimit(const app::VoiceRecordData& held) {
    // Held before either state change, so a stopRecording() made in response to one already finds
    // it.
    m_held = held;
    m_seconds->stop();
    setState(state().copyWith(app::RecordingState::stopped, 0, 0.0));
    setState(state().copyWith(app::RecordingState::idle));
}

CameraCaptureDouble::CameraCaptureDouble(ProviderContainer& container) : app::CameraCapture(container) {}

QCoro::Task<std::optional<app::CapturedPhoto>> CameraCaptureDouble::takePhoto(Options options, QWidget*) {
    ++requests;
    lastOptions = options;
    const std::optional<app::CapturedPhoto> photo = answer;
    co_return photo;
}

bool writeJpegFixture(const QString& path, QSize size, qint64 totalBytes) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(0x2E, 0x7D, 0x32));
    gradient.setColorAt(1, QColor(0x15, 0x65, 0xC0));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    if (!image.save(path, "JPEG", 70))
        return false;
    if (totalBytes <= 0)
        return true;
    QFile file(path);
    // Growing appends zero bytes after the encoded picture, while shrinking would cut into it: a
    // 3000-byte JPEG can become 5000 bytes, but a request for 2000 fails.
    if (file.size() > totalBytes)
        return false;
    return file.resize(totalBytes);
}

bool writeUndecodableImage(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(QByteArray("not a picture at all, only words\n").repeated(8)) > 0;
}

bool writePdfFixture(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray pdf =
        "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    return file.write(pdf) == pdf.size();
}

bool writeSizedFile(const QString& path, qint64 bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Opening for writing has already emptied an existing file, so none of its old bytes remain.
    return file.resize(bytes);
}

}  // namespace zuvaro::testing

#include "moc_conversation_media_doubles.cpp"
