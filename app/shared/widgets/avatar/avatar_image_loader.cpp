/*
 * Turns an avatar address into a square picture of a requested pixel size and keeps the result in
 * a memory cache. loadAvatarImage() passes the address through the source policy, obtains a file
 * or bytes according to the kind of source, decodes on a worker and then stores the picture. It
 * does not look in the cache itself, so a caller wanting a stored picture asks cachedAvatarImage()
 * first. Files and bytes share one decoding path, decodeFrom().
 */
#include "app/shared/widgets/avatar/avatar_image_loader.h"

#include "app/core/services/media_cache/avatar_file_cache.h"
#include "app/shared/views/media_bytes_loader.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/avatar/avatar_cache_manager.h"

#include <QBuffer>
#include <QCache>
#include <QFile>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <cmath>

namespace zuvaro::app {

namespace {

// Decoded pictures shared by every avatar view showing the same address at the same size,
// so that a long list decodes each picture once. Cost in KiB.
constexpr int kMemoryCacheKiB = 32 * 1024;

// No lock guards this cache. The functions handed to workers only decode and do not touch it.
QCache<QString, QImage>& memoryCache() {
    static QCache<QString, QImage> cache(kMemoryCacheKiB);
    return cache;
}

// The size comes first and holds no bar, so the first bar ends it even when the address contains
// bars, as in "96|a|b".
QString memoryKey(const QString& url, int decodeSize) {
    return QString::number(decodeSize) + u'|' + url;
}

void remember(const QString& url, int decodeSize, const QImage& image) {
    // A 512x512 picture at 4 bytes per pixel costs 1024, so 32 of them fill the cache. The minimum
    // of 1 keeps tiny pictures from counting as free.
    const int costKiB = std::max(1, int(image.sizeInBytes() / 1024));
    // The cache takes ownership of the new QImage and deletes it on eviction or replacement.
    memoryCache().insert(memoryKey(url, decodeSize), new QImage(image), costKiB);
}

// Cuts the centred square out of an image scaled to cover decodeSize x decodeSize.
QImage coverSquare(const QImage& image, int decodeSize) {
    if (image.isNull())
        return {};
    // For a size of 100, a 400x200 picture becomes 200x100 and the cut starts at x = 50.
    const QImage scaled =
        image.scaled(decodeSize, decodeSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const int x = (scaled.width() - decodeSize) / 2;
    const int y = (scaled.height() - decodeSize) / 2;
    return scaled.copy(x, y, decodeSize, decodeSize);
}

QImage decodeFrom(QIODevice* device, int decodeSize) {
    QImageReader reader(device);
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    // The short path needs a size known before decoding and no stored rotation or mirroring.
    // Otherwise the picture is read whole and cut by coverSquare().
    if (natural.isValid() && natural.width() > 0 && natural.height() > 0 && !reader.transformation()) {
        // Let the decoder scale and clip, so a large picture is never held at full size.
        const qreal scale = qreal(decodeSize) / std::min(natural.width(), natural.height());
        // For a size of 96, a 4000x3000 picture gives a scale of 0.032, a scaled size of 128x96
        // and a clip starting at x = 16. The lower bound keeps rounding from making a side shorter
        // than the clip.
        const QSize scaled(std::max(decodeSize, int(std::lround(natural.width() * scale))),
                           std::max(decodeSize, int(std::lround(natural.height() * scale))));
        reader.setScaledSize(scaled);
        reader.setScaledClipRect(QRect((scaled.width() - decodeSize) / 2, (scaled.height() - decodeSize) / 2,
                                       decodeSize, decodeSize));
        QImage image = reader.read();
        if (!image.isNull() && image.size() == QSize(decodeSize, decodeSize))
            return image;
        // The first attempt has consumed data from the device, so a second reader must start from
        // the beginning again.
        if (!device->seek(0))
            return {};
        QImageReader plain(device);
        plain.setAutoTransform(true);
        return coverSquare(plain.read(), decodeSize);
    }
    return coverSquare(reader.read(), decodeSize);
}

QImage decodeFile(const QString& path, int decodeSize) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decodeFrom(&file, decodeSize);
}

}  // namespace

QImage decodeAvatarImage(const QByteArray& bytes, int decodeSize) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return decodeFrom(&buffer, decodeSize);
}

// Returns a copy because the cache owns the object and may delete it at a later insert.
QImage cachedAvatarImage(const QString& url, int decodeSize) {
    const QImage* image = memoryCache().object(memoryKey(url, decodeSize));
    return image ? *image : QImage();
}

void forgetAvatarImage(const QString& url) {
    const QString suffix = u'|' + url;
    const QList<QString> keys = memoryCache().keys();
    for (const QString& key : keys) {
        // The second test checks that the match begins at the first bar. Forgetting "b" leaves
        // "96|a|b" alone: 6 - 2 = 4, but its first bar is at 2.
        if (key.endsWith(suffix) && key.size() - suffix.size() == key.indexOf(u'|'))
            memoryCache().remove(key);
    }
}

void forgetAllAvatarImages() {
    memoryCache().clear();
}

// The address is taken by value since a reference could dangle once the coroutine suspends.
// Failures return before remember(), so a failed address is tried afresh on the next call.
QCoro::Task<AvatarImage> loadAvatarImage(QString url, int decodeSize) {
    const MediaSourceDecision decision = MediaSourcePolicy::decide(url);
    if (!decision.isAllowed())
        co_return AvatarImage{{}, decision.error};
    const MediaSource source = *decision.source;
    QImage image;
    switch (source.kind) {
        case MediaSource::Kind::network: {
            // Without an installed cache (no runtime, or one that ended) the file is not kept.
            if (AvatarFileCache* cache = AvatarCacheManager::current()) {
                const AvatarFile file = co_await cache->getSingleFile(source.location);
                if (!file.ok())
                    co_return AvatarImage{{}, file.error};
                image = co_await QtConcurrent::run(decodeFile, file.path, decodeSize);
            } else {
                const MediaBytes bytes = co_await loadMediaBytes(source.location, nullptr);
                if (!bytes.ok())
                    co_return AvatarImage{{}, bytes.error};
                image = co_await QtConcurrent::run(decodeAvatarImage, bytes.bytes, decodeSize);
            }
            break;
        }
        case MediaSource::Kind::data: {
            const std::optional<QByteArray> bytes = decodeDataUrl(source.location);
            if (!bytes)
                co_return AvatarImage{{}, QStringLiteral("Malformed data address")};
            image = co_await QtConcurrent::run(decodeAvatarImage, *bytes, decodeSize);
            break;
        }
        case MediaSource::Kind::file:
            image = co_await QtConcurrent::run(decodeFile, source.location, decodeSize);
            break;
    }
    if (image.isNull())
        co_return AvatarImage{{}, QStringLiteral("Cannot decode the avatar")};
    // Stored under the address as given, not source.location, so a lookup with the caller's own
    // string finds it.
    remember(url, decodeSize, image);
    co_return AvatarImage{image, {}};
}

}  // namespace zuvaro::app
