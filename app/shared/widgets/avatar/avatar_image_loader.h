#pragma once

#include <QImage>
#include <QString>

#include <QCoroTask>

namespace zuvaro::app {

// A decoded avatar picture, or why there is none.
struct AvatarImage {
    QImage image;
    QString error;

    bool ok() const { return !image.isNull(); }
};

// The picture of a display address, decoded to exactly `decodeSize` pixels per side: scaled
// to cover the square and cut at the edges. Network addresses go through the installed
// avatar file cache (AvatarCacheManager::current(); a display download, outside the prefetch
// queue), or straight to the network when none is installed; data addresses are decoded in
// place; nothing else passes the media gate. Decoding runs off the UI thread. Never throws.
QCoro::Task<AvatarImage> loadAvatarImage(QString url, int decodeSize);

// A picture decoded earlier at that size and still held in memory, or a null image.
QImage cachedAvatarImage(const QString& url, int decodeSize);

// Drops every decoded size of `url` from memory.
void forgetAvatarImage(const QString& url);
// Drops every decoded picture, so each is decoded again from its file at its next use.
void forgetAllAvatarImages();

// The decoding step itself, for bytes already at hand.
QImage decodeAvatarImage(const QByteArray& bytes, int decodeSize);

}  // namespace zuvaro::app
