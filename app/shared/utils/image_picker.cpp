/*
 * Gets one picture from the file dialog or the camera and, where asked, rewrites it as a bounded
 * JPEG in the app's own folder. Both ways meet in reencode: the overload for a path decodes the
 * file and passes the image to the overload that scales, flattens and saves it. Dialogs and the
 * camera are awaited on the calling thread, while decoding and encoding run on a worker. Failures
 * are logged and come back as an empty result.
 */
#include "app/shared/utils/image_picker.h"

#include "app/core/i18n/app_localizations.h"
#include "app/shared/utils/camera_capture.h"
#include "engine/method_channel.h"
#include "framework/diagnostics.h"

#include <QCborArray>
#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>

namespace zuvaro::app {

namespace {

// Also called from the workers that run reencode, not only from the UI thread.
void log(const QString& line) {
    debugPrint(QString(QStringLiteral("[ImagePicker] ") + line));
}

// Builds one filter group for the listed image types and starts the dialog in the Pictures folder,
// if the system names one.
QCborValue openFileArguments() {
    QCborArray extensions;
    for (const char* extension : {"png", "jpg", "jpeg", "webp", "bmp", "gif"})
        extensions.append(QString::fromLatin1(extension));
    QCborMap images;
    // Named in the interface language, as the attachment panel names its filter.
    images.insert(QStringLiteral("label"), AppLocalizations::current().get(u"images"));
    images.insert(QStringLiteral("extensions"), extensions);
    QCborMap arguments;
    arguments.insert(QStringLiteral("acceptedTypeGroups"), QCborArray{images});
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty())
        arguments.insert(QStringLiteral("initialDirectory"), pictures);
    return arguments;
}

}  // namespace

// Unlike pickImage, this re-encodes even when no limit is set, so the result is a new JPEG in
// outputFolder(). `camera` is held by reference across the waits and must live until the coroutine
// ends.
QCoro::Task<std::optional<QString>> ImagePicker::capturePhoto(CameraCapture& camera, ImagePickOptions options,
                                                              QWidget* parent) {
    std::optional<QString> saved;
    // Without a camera nothing opens: the caller treats it as a failed capture.
    const bool available = co_await camera.hasCamera();
    if (!available) {
        log(QStringLiteral("no camera"));
        co_return saved;
    }
    // The camera scales the frame into the bound once and keeps the detail; the quality asked
    // for is applied by the same re-encoding as a picked picture's.
    CameraCapture::Options capture;
    capture.quality = 100;
    // QWIDGETSIZE_MAX stands for a side without a limit, since the bound needs both numbers. With
    // only maxWidth 800, a 1920x1080 frame becomes 800x450. A limit of 0 or less is raised to 1.
    capture.maxSize = QSize(options.maxWidth ? std::max(1, *options.maxWidth) : QWIDGETSIZE_MAX,
                            options.maxHeight ? std::max(1, *options.maxHeight) : QWIDGETSIZE_MAX);
    const std::optional<CapturedPhoto> photo = co_await camera.takePhoto(capture, parent);
    if (!photo) {
        log(QStringLiteral("no photo from the camera"));
        co_return saved;
    }
    const QString path = photo->path;
    const QByteArray bytes = photo->bytes;
    // Everything is captured by value because the lambda runs on another thread. The file is
    // preferred, and the bytes serve when there is no such file.
    auto work = [path, bytes, options]() -> std::optional<QString> {
        if (!path.isEmpty() && QFileInfo(path).isFile())
            return reencode(path, options);
        QImage image;
        if (!image.loadFromData(bytes)) {
            log(QStringLiteral("the camera gave no picture"));
            return std::nullopt;
        }
        return reencode(std::move(image), options);
    };
    QFuture<std::optional<QString>> future = QtConcurrent::run(work);
    saved = co_await future;
    // The camera's own file has served; one of another folder is never touched.
    const QString cameraFolder = QFileInfo(CameraCapture::outputFolder()).absoluteFilePath();
    // Done only after the worker has finished reading the file, and also when the re-encoding
    // failed.
    if (!path.isEmpty() && QFileInfo(path).absolutePath() == cameraFolder)
        QFile::remove(path);
    co_return saved;
}

QString ImagePicker::outputFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/picked_images");
}

std::optional<QString> ImagePicker::reencode(const QString& path, const ImagePickOptions& options) {
    QImageReader reader(path);
    // Applies the orientation stored in the file. Only pixels go into the new JPEG, so without
    // this a photo stored sideways would come out sideways, and the bound would be compared with
    // the wrong sides.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        log(QStringLiteral("cannot read the picked picture: ") + reader.errorString());
        return std::nullopt;
    }
    return reencode(std::move(image), options);
}

std::optional<QString> ImagePicker::reencode(QImage image, const ImagePickOptions& options) {
    if (image.isNull())
        return std::nullopt;
    // A missing limit takes the picture's own side and so never causes scaling. With only maxWidth
    // 1000, a 4000x3000 picture is fitted into 1000x3000 and becomes 1000x750.
    const int maxWidth = options.maxWidth ? std::max(1, *options.maxWidth) : image.width();
    const int maxHeight = options.maxHeight ? std::max(1, *options.maxHeight) : image.height();
    if (image.width() > maxWidth || image.height() > maxHeight)
        image = image.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (image.hasAlphaChannel()) {
        // JPEG keeps no transparency: lay the picture on white rather than on black.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        // The painter is a temporary that ends with this statement, so it has let go of `flat`
        // before the image is assigned on.
        QPainter(&flat).drawImage(0, 0, image);
        image = flat;
    }

    const QString folder = outputFolder();
    if (!QDir().mkpath(folder)) {
        log(QStringLiteral("cannot create the picture folder"));
        return std::nullopt;
    }
    // Narrows the folder before the picture is put into it, also when the folder was there
    // already.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A fresh name made with O_EXCL; the file stays for the crop step that reads it.
    QTemporaryFile target(QDir(folder).filePath(QStringLiteral("picked_XXXXXX.jpg")));
    target.setAutoRemove(false);
    if (!target.open()) {
        log(QStringLiteral("cannot create the re-encoded picture: ") + target.errorString());
        return std::nullopt;
    }
    // Writes into the file that is already open, and names the format so that it does not depend
    // on the file name.
    QImageWriter writer(&target, "jpeg");
    // Values outside the range are clamped, so 130 counts as 100; without a value the writer keeps
    // its default.
    if (options.imageQuality)
        writer.setQuality(std::clamp(*options.imageQuality, 0, 100));
    const bool written = writer.write(image);
    const QString saved = target.fileName();
    target.close();
    if (!written) {
        log(QStringLiteral("cannot write the re-encoded picture: ") + writer.errorString());
        // Auto-removal is off, so the incomplete file has to be deleted by hand.
        QFile::remove(saved);
        return std::nullopt;
    }
    return saved;
}

// Returns either the path the user chose or that of a re-encoded copy, so a caller must not assume
// that the file is its own to delete.
QCoro::Task<std::optional<QString>> ImagePicker::pickImage(ImagePickOptions options) {
    const QCborValue arguments = openFileArguments();
    const QString method = QStringLiteral("openFile");
    const engine::MethodResult reply =
        co_await engine::MethodChannel(channelName()).invokeMethod(method, arguments);
    std::optional<QString> picked;
    if (!reply.isSuccess()) {
        log(reply.isError() ? QStringLiteral("the file dialog failed: ") + reply.errorCode()
                            : QStringLiteral("no file dialog"));
        co_return picked;
    }
    if (!reply.value().isString() || reply.value().toString().isEmpty())
        co_return picked;  // the user gave up
    const QString path = reply.value().toString();
    // Without limits the original path is returned undecoded, in whatever format it has. A quality
    // alone counts as a limit and leads to a JPEG copy.
    if (!options.hasLimits()) {
        picked = path;
        co_return picked;
    }
    // Decoding a large photo takes long enough to stall the window: a worker does it.
    auto work = [path, options] { return reencode(path, options); };
    // The lambda owns copies of the path and the options, so the worker does not depend on this
    // coroutine's locals.
    QFuture<std::optional<QString>> future = QtConcurrent::run(work);
    picked = co_await future;
    co_return picked;
}

}  // namespace zuvaro::app
