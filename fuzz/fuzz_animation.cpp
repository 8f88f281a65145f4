// An animated sticker as LottieImage loads it: a ".tgs" (gzip) inflated with its 64 MiB bound,
// or the JSON as it came, read by the animation reader and drawn at a sticker's size (its first,
// middle and last frames).
#include "app/shared/views/lottie_composition.h"
#include "fuzz/fuzz_support.h"

#include <QImage>
#include <QSize>

using zuvaro::app::LottieComposition;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zuvaro::fuzz::startQtApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray json = zuvaro::fuzz::inputBytes(data, size);
    QString error;
    if (size >= 2 && data[0] == 0x1f && data[1] == 0x8b) {
        std::optional<QByteArray> inflated = zuvaro::app::gunzip(json, &error);
        if (!inflated) {
            return 0;
        }
        json = std::move(*inflated);
    }
    const std::unique_ptr<LottieComposition> composition = LottieComposition::fromJson(json, &error);
    if (!composition) {
        return 0;
    }
    const QSize sticker(48, 48);
    composition->render(0, sticker);
    composition->render(composition->totalFrames() / 2, sticker);
    composition->render(composition->totalFrames() - 1, sticker);
    composition->duration();
    return 0;
}
