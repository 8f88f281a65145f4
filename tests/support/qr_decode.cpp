/*
 * Reads a code's text out of a picture by giving ZXing an 8-bit grey copy.
 */
#include "tests/support/qr_decode.h"

#include <ZXing/ReadBarcode.h>

namespace zuvaro::testing {

QString decodeQr(const QImage& picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    // Points into `grey` without copying; rows may be padded, hence the explicit stride.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view);
    return result.isValid() ? QString::fromStdWString(result.text()) : QString();
}

}  // namespace zuvaro::testing
