/*
 * Makes a JPEG still from one frame of a video file. frameAt() asks the media module for the frame
 * and waits on a FrameWait object, which both the module's callback and a timeout can finish; the
 * first to do so decides the result. writeJpeg() then scales the frame and stores it in the output
 * folder. When a step fails, the caller gets nullopt.
 */
#include "app/core/utils/video_thumbnailer.h"

#include "engine/module_loader.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "modules/media/media_module.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <QCoroSignal>

#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

void log(const QString& line) {
    debugPrint(QString(u"[VideoThumbnail] "_s + line));
}

// Waits for the media module's frame, or gives up on the app's clock.
class FrameWait : public QObject {
    Q_OBJECT

public:
    // The decoder and the timer may both call this; the first call wins and later ones are
    // dropped. m_done is set before the signal goes out, so whoever wakes up reads a settled
    // result.
    void finish(std::optional<QImage> image, const QString& reason) {
        if (m_done)
            return;
        m_done = true;
        m_image = std::move(image);
        if (!reason.isEmpty())
            log(reason);
        Q_EMIT finished();
    }

    bool done() const { return m_done; }
    const std::optional<QImage>& image() const { return m_image; }

Q_SIGNALS:
    void finished();

private:
    bool m_done = false;
    std::optional<QImage> m_image;
};

// finish() can resume frameAt() from inside its own signal, and frameAt() then lets go of the
// FrameWait. Deleting it later keeps the object alive until that emission has returned.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

std::optional<QString> writeJpeg(const QImage& frame, int maxWidth, int quality) {
    QImage image = frame.convertToFormat(QImage::Format_RGB32);
    // A 1920x1080 frame with maxWidth 320 becomes 320x180; a 200-wide one keeps its size. A
    // maxWidth of 0 or less turns scaling off.
    if (maxWidth > 0 && image.width() > maxWidth)
        image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    const QString folder = VideoThumbnailer::outputFolder();
    if (!QDir().mkpath(folder)) {
        log(u"cannot create the folder"_s);
        return std::nullopt;
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QTemporaryFile file(QDir(folder).filePath(u"thumb_XXXXXX.jpg"_s));
    // The file must outlive this object, so a failed write below has to remove it by hand.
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
    QString moduleError;
    auto* media = qobject_cast<modules::MediaModule*>(engine::loadModule(u"media"_s, &moduleError));
    if (!media) {
        log(u"the media module cannot be loaded: "_s + moduleError);
        co_return std::nullopt;
    }
    std::unique_ptr<FrameWait, DeleteLater> wait(new FrameWait);
    std::unique_ptr<QObject> grab = media->grabVideoFrame(
        videoPath, position,
        [wait = QPointer<FrameWait>(wait.get())](std::optional<QImage> image, const QString& failure) {
            if (wait)
                wait->finish(std::move(image), failure);
        });
    ClockTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(kDecodeTimeout), wait.get(),
                           [wait = wait.get()] { wait->finish(std::nullopt, u"no frame in time"_s); });
    // If the frame came during grabVideoFrame(), the signal has already gone out and awaiting it
    // would never end.
    if (!wait->done())
        co_await qCoro(wait.get(), &FrameWait::finished);
    // The decoder's pipeline goes before the still is written.
    grab.reset();
    const std::optional<QImage> frame = wait->image();
    wait.reset();
    if (!frame)
        co_return std::nullopt;
    std::optional<QString> written = writeJpeg(*frame, maxWidth, quality);
    co_return written;
}

}  // namespace zuvaro::app

#include "video_thumbnailer.moc"
