#include "app/core/utils/video_thumbnailer.h"

#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QMediaPlayer>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <QCoroSignal>

#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

void log(const QString& line) {
    debugPrint(QString(u"[VideoThumbnail] "_s + line));
}

// Plays the video without sound into a sink until the first frame at or after the position
// shows, then stops. Ends exactly once: with the frame, or without one on an error, the end of
// the media, a video without pictures, or the decode time-out.
class FrameGrab : public QObject {
    Q_OBJECT

public:
    FrameGrab(const QString& path, std::chrono::milliseconds position)
        : m_player(new QMediaPlayer(this)), m_sink(new QVideoSink(this)), m_position(position) {
        m_player->setVideoSink(m_sink);
        connect(m_sink, &QVideoSink::videoFrameChanged, this, &FrameGrab::onFrame);
        connect(
            m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) { finish(std::nullopt, u"error: "_s + text); });
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &FrameGrab::onStatus);
        ClockTimer::singleShot(
            std::chrono::duration_cast<std::chrono::milliseconds>(VideoThumbnailer::kDecodeTimeout), this,
            [this] { finish(std::nullopt, u"no frame in time"_s); });
        m_source = QUrl::fromLocalFile(path);
    }

    void start() { m_player->setSource(m_source); }

    bool done() const { return m_done; }
    const std::optional<QImage>& image() const { return m_image; }

Q_SIGNALS:
    void finished();

private:
    void onStatus(QMediaPlayer::MediaStatus status) {
        if (m_done)
            return;
        switch (status) {
            case QMediaPlayer::LoadedMedia:
                if (!m_player->hasVideo()) {
                    finish(std::nullopt, u"no video stream"_s);
                    return;
                }
                if (m_position.count() > 0)
                    m_player->setPosition(m_position.count());
                m_player->play();
                break;
            case QMediaPlayer::InvalidMedia:
                finish(std::nullopt, u"invalid media"_s);
                break;
            case QMediaPlayer::EndOfMedia:
                finish(std::nullopt, u"ended without a frame"_s);
                break;
            default:
                break;
        }
    }

    void onFrame(const QVideoFrame& frame) {
        if (m_done || !frame.isValid())
            return;
        // A frame before the wanted position (shown while seeking) is not the one.
        const qint64 wantedUs = m_position.count() * 1000;
        if (wantedUs > 0 && frame.startTime() >= 0 && frame.startTime() + 50'000 < wantedUs)
            return;
        QImage image = frame.toImage();
        if (image.isNull())
            return;
        finish(std::move(image), QString());
    }

    void finish(std::optional<QImage> image, const QString& reason) {
        if (m_done)
            return;
        m_done = true;
        m_image = std::move(image);
        if (!reason.isEmpty())
            log(reason);
        m_player->stop();
        Q_EMIT finished();
    }

    QMediaPlayer* m_player;
    QVideoSink* m_sink;
    std::chrono::milliseconds m_position;
    QUrl m_source;
    bool m_done = false;
    std::optional<QImage> m_image;
};

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

std::optional<QString> writeJpeg(const QImage& frame, int maxWidth, int quality) {
    QImage image = frame.convertToFormat(QImage::Format_RGB32);
    if (maxWidth > 0 && image.width() > maxWidth)
        image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    const QString folder = VideoThumbnailer::outputFolder();
    if (!QDir().mkpath(folder)) {
        log(u"cannot create the folder"_s);
        return std::nullopt;
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QTemporaryFile file(QDir(folder).filePath(u"thumb_XXXXXX.jpg"_s));
    file.setAutoRemove(false);
    if (!file.open()) {
        log(u"cannot create the file: "_s + file.errorString());
        return std::nullopt;
    }
    QImageWriter writer(&file, "jpg");
    writer.setQuality(quality);
    if (!writer.write(image)) {
        log(u"cannot write the still: "_s + writer.errorString());
        file.remove();
        return std::nullopt;
    }
    file.close();
    return file.fileName();
}

}  // namespace

QString VideoThumbnailer::outputFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + u"/video_thumbnails"_s;
}

QCoro::Task<std::optional<QString>> VideoThumbnailer::frameAt(QString videoPath,
                                                              std::chrono::milliseconds position,
                                                              int maxWidth, int quality) {
    if (videoPath.isEmpty() || !QFileInfo(videoPath).isFile())
        co_return std::nullopt;
    // Qt 6.4 reads the backend's name once, when the first player is made.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    std::unique_ptr<FrameGrab, DeleteLater> grab(new FrameGrab(videoPath, position));
    grab->start();
    if (!grab->done())
        co_await qCoro(grab.get(), &FrameGrab::finished);
    const std::optional<QImage> frame = grab->image();
    grab.reset();
    if (!frame)
        co_return std::nullopt;
    std::optional<QString> written = writeJpeg(*frame, maxWidth, quality);
    co_return written;
}

}  // namespace zuvaro::app

#include "video_thumbnailer.moc"
