// The blur behind the menus' translucent cards.
#include "app/shared/views/backdrop_blur.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zuvaro::app {

namespace {

// Box widths whose three passes approximate a Gaussian of `sigma`.
std::array<int, 3> backdropBoxesForGauss(qreal sigma) {
    constexpr int n = 3;
    // The box width that, applied n times, has the variance of the Gaussian. It is seldom an odd
    // whole number, so passes of the two nearest odd widths are mixed. For sigma 2 it is about
    // 4.12, giving widths 3 and 5; mIdeal is 1.5, which rounds to 2, so the passes are 3, 3 and 5.
    const qreal ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    // Odd widths have a centre pixel, so the radius (box - 1) / 2 is exact and the picture does
    // not shift.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const qreal mIdeal =
        (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> sizes{};
    for (int i = 0; i < n; ++i)
        sizes[size_t(i)] = i < m ? lower : upper;
    return sizes;
}

// One box pass along rows (or columns, with the strides swapped), edges clamped.
void backdropBoxPass(const QRgb* source, QRgb* target, int lines, int length, int lineStride, int step,
                     int radius) {
    // A box of width 1 changes nothing, but the pixels must still be copied because the caller
    // reads the target next.
    if (radius <= 0) {
        for (int line = 0; line < lines; ++line)
            for (int i = 0; i < length; ++i)
                target[line * lineStride + i * step] = source[line * lineStride + i * step];
        return;
    }
    const int window = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        const QRgb* in = source + line * lineStride;
        QRgb* out = target + line * lineStride;
        const auto at = [&](int i) { return in[std::clamp(i, 0, length - 1) * step]; };
        int a = 0, r = 0, g = 0, b = 0;
        for (int i = -radius; i <= radius; ++i) {
            const QRgb p = at(i);
            a += qAlpha(p), r += qRed(p), g += qGreen(p), b += qBlue(p);
        }
        for (int i = 0; i < length; ++i) {
            // The window slides: one pixel enters and one leaves per step, so the cost does not
            // grow with the radius. With premultiplied input no colour sum exceeds the alpha sum,
            // and the truncating division keeps it so.
            out[i * step] = qRgba(r / window, g / window, b / window, a / window);
            const QRgb add = at(i + radius + 1);
            const QRgb drop = at(i - radius);
            a += qAlpha(add) - qAlpha(drop);
            r += qRed(add) - qRed(drop);
            g += qGreen(add) - qGreen(drop);
            b += qBlue(add) - qBlue(drop);
        }
    }
}

}  // namespace

QImage blurMenuBackdrop(const QImage& image, qreal sigma) {
    if (image.isNull() || sigma < 0.5)
        return image;
    // Reduce first: the passes then stay short, and a smooth scale back hides the steps.
    const int factor = sigma >= 6 ? 4 : (sigma >= 3 ? 2 : 1);
    const QSize full = image.size();
    QImage small = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qreal ratio = small.devicePixelRatio();
    small.setDevicePixelRatio(1);
    if (factor > 1)
        small = small.scaled(std::max(1, full.width() / factor), std::max(1, full.height() / factor),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Sigma is in logical pixels, so it is scaled to the reduced copy's pixels: sigma 8 at ratio 2
    // with factor 4 becomes 4.
    const qreal reduced = sigma * ratio / factor;
    const int width = small.width();
    const int height = small.height();
    QImage scratch(small.size(), small.format());
    // The copy may still share its pixels with the caller's image; the non-const bits() detaches
    // it first.
    auto* data = reinterpret_cast<QRgb*>(small.bits());
    auto* temp = reinterpret_cast<QRgb*>(scratch.bits());
    const int stride = int(small.bytesPerLine() / 4);
    for (const int box : backdropBoxesForGauss(reduced)) {
        const int radius = (box - 1) / 2;
        backdropBoxPass(data, temp, height, width, stride, 1, radius);
        // Columns are blurred by swapping the strides. This also brings the result back into data,
        // where the next round starts.
        backdropBoxPass(temp, data, width, height, 1, stride, radius);
    }
    QImage result = factor > 1 ? small.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : small;
    result.setDevicePixelRatio(ratio);
    return result;
}

}  // namespace zuvaro::app
