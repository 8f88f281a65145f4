#pragma once
// A picture made in a test as the PNG bytes the double serves or a cache stores.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace zuvaro::testing {

inline QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace zuvaro::testing
