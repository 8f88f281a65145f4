#pragma once

#include <QImage>
#include <QString>

namespace zuvaro::testing {

// The text of the QR code in a picture, read back with zxing-cpp; empty when none is found.
QString decodeQr(const QImage& picture);

}  // namespace zuvaro::testing
