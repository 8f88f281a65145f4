/*
 * Shrinks large image files to JPEG and gives back the path to use. compressImage checks the size,
 * hands the decoding and writing to a worker thread, then compares the two files. Where
 * compression is skipped, fails or saves nothing, the result is the original path, so callers
 * handle no error case.
 */
#include "app/shared/views/image_compress_util.h"

#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace zuvaro::app {

namespace {

void log(const QString& line) {
    debugPrint(QString(QStringLiteral("[ImageCompress] ") + line));
}

// At most one field is set; both are empty when the image could not be decoded or written.
struct Compressed {
    QString path;   // empty: the compressor gave no file
    QString error;  // set: the compression failed on the way
};

// Runs on a worker thread: decode, scale down, write the JPEG into a fresh file.
Compressed compressInto(const QString& source, const QString& folder, const QString& fileTemplate) {
    if (!QDir().mkpath(folder))
        return {{}, QStringLiteral("cannot create ") + folder};
    // Applied on every run, so a folder that already existed is limited to its owner as well.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QImageReader reader(source);
    // Turns the pixels as the source's orientation metadata says, because the new JPEG is written
    // without that metadata.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Tested first so that small images are not enlarged. One twice as wide as the limit, and less
    // tall than wide, is halved in both directions.
    if (image.width() > ImageCompressUtil::kMaxDimension ||
        image.height() > ImageCompressUtil::kMaxDimension) {
        image = image.scaled(ImageCompressUtil::kMaxDimension, ImageCompressUtil::kMaxDimension,
                             Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_RGB32);  // JPEG has no transparency

    // A fresh name made with O_EXCL in our own folder; it stays after the upload reads it.
    QTemporaryFile target(QDir(folder).filePath(fileTemplate));
    // The file must outlive this local object, since its path is what the caller receives.
    target.setAutoRemove(false);
    if (!target.open())
        return {{}, QStringLiteral("cannot create the compressed file: ") + target.errorString()};
    QImageWriter writer(&target, "jpeg");
    writer.setQuality(ImageCompressUtil::kJpegQuality);
    const bool written = writer.write(image);
    const QString path = target.fileName();
    target.close();
    if (!written) {
        // Automatic removal is off, so a partly written file has to be deleted here.
        QFile::remove(path);
        return {};
    }
    return {path, {}};
}

}  // namespace

QString ImageCompressUtil::formatSize(qint64 bytes) {
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes >= 1'048'576)
        return QString::number(double(bytes) / 1'048'576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

QString ImageCompressUtil::outputFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/compressed_images");
}

QCoro::Task<QString> ImageCompressUtil::compressImage(QString path) {
    const QFileInfo source(path);
    if (!source.exists())
        co_return path;
    const qint64 oldLength = source.size();
    // A file exactly at the threshold is compressed.
    if (oldLength < kThresholdBytes) {
        log(QStringLiteral("Skip: file size ") + formatSize(oldLength) + QStringLiteral(" < threshold"));
        co_return path;
    }
    log(QStringLiteral("Compressing: ") + formatSize(oldLength));

    const qint64 micros = Clock::current().now().microsecondsSinceEpoch();
    // QTemporaryFile replaces XXXXXX, so two calls for the same path in the same microsecond still
    // get separate files.
    const QString fileTemplate =
        QStringLiteral("compressed_%1_%2_XXXXXX.jpg").arg(micros).arg(qHash(path, 0));
    // The coroutine is suspended while the worker runs, so the calling thread is not blocked by
    // the decoding.
    const Compressed result = co_await QtConcurrent::run(compressInto, path, outputFolder(), fileTemplate);
    if (!result.error.isEmpty()) {
        log(QStringLiteral("Error: ") + result.error);
        co_return path;
    }
    if (result.path.isEmpty()) {
        log(QStringLiteral("Failed, using original"));
        co_return path;
    }
    const qint64 newLength = QFileInfo(result.path).size();
    // Going from 4 MB to 1 MB gives (1 - 0.25) * 100 = 75.0.
    const double saving = (1.0 - double(newLength) / double(oldLength)) * 100.0;
    log(QStringLiteral("Done: ") + formatSize(oldLength) + QStringLiteral(" -> ") + formatSize(newLength) +
        QStringLiteral(" (-") + QString::number(saving, 'f', 1) + QStringLiteral("%)"));
    // An equal size counts as no gain: the new file is deleted and the original kept.
    if (newLength < oldLength)
        co_return result.path;
    log(QStringLiteral("Compressed larger, using original"));
    QFile::remove(result.path);
    co_return path;
}

}  // namespace zuvaro::app
