/*
 * Gets a copied image in two steps: it asks the pasteboard channel for image data and, if that
 * answer holds no bytes, for copied file paths. The paths are then read on a pool thread, so disk
 * access does not block the caller's thread. Files are picked by extension, and their contents are
 * not checked to be a picture.
 */
#include "app/shared/views/clipboard_image.h"

#include "engine/method_channel.h"

#include <QCborArray>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace zuvaro::app {

namespace {

constexpr QStringView kImageExtensions[] = {u".jpg",  u".jpeg", u".png",  u".gif",
                                            u".webp", u".bmp",  u".heic", u".heif"};

bool hasImageExtension(const QString& path) {
    const QString lower = path.toLower();
    for (QStringView extension : kImageExtensions) {
        if (lower.endsWith(extension))
            return true;
    }
    return false;
}

// The first listed image file that exists and holds bytes.
std::optional<QByteArray> readFirstImageFile(const QStringList& paths) {
    // An unsuitable path or an empty file moves the search on to the next one, while an open or
    // read error ends it.
    for (const QString& path : paths) {
        if (!hasImageExtension(path) || !QFileInfo(path).isFile())
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;  // a file error ends the read
        QByteArray bytes = file.readAll();
        // readAll returns what it had read before an error, so a cut-off file shows up just here.
        if (file.error() != QFileDevice::NoError)
            return std::nullopt;
        if (!bytes.isEmpty())
            return bytes;
    }
    return std::nullopt;
}

}  // namespace

QCoro::Task<std::optional<QByteArray>> readImageFromClipboard() {
    const engine::MethodChannel channel(QStringLiteral("pasteboard"));
    const QString imageMethod = QStringLiteral("image");
    const QString filesMethod = QStringLiteral("files");
    const engine::MethodResult image = co_await channel.invokeMethod(imageMethod);
    // A failed call ends the read; the files are asked for after a successful answer without image
    // bytes.
    if (!image.isSuccess())
        co_return std::nullopt;
    if (image.value().isByteArray() && !image.value().toByteArray().isEmpty())
        co_return image.value().toByteArray();
    const engine::MethodResult files = co_await channel.invokeMethod(filesMethod);
    if (!files.isSuccess() || !files.value().isArray())
        co_return std::nullopt;
    QStringList paths;
    for (const QCborValue& entry : files.value().toArray()) {
        if (entry.isString())
            paths.append(entry.toString());
    }
    co_return co_await QtConcurrent::run(readFirstImageFile, paths);
}

}  // namespace zuvaro::app
