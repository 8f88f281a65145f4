// An animated picture as AnimatedGifImage shows it: the bytes come as a data address, the view
// reads one frame at a time on its own timer (the virtual clock here), every frame once.
#include "app/shared/views/animated_gif_image.h"
#include "framework/clock.h"
#include "fuzz/fuzz_support.h"

#include <QByteArray>
#include <QString>

#include <chrono>

using namespace std::chrono_literals;

namespace {
// More frames than this are not waited for: a view shows them all the same, one by one.
constexpr int kMaxFramesShown = 64;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zuvaro::fuzz::startQtApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zuvaro::VirtualClock clock;
    zuvaro::ScopedClock scoped(clock);
    zuvaro::app::StickerViewOptions options;
    options.source = QStringLiteral("data:image/gif;base64,") +
                     QString::fromLatin1(zuvaro::fuzz::inputBytes(data, size).toBase64());
    options.repeat = false;
    zuvaro::app::AnimatedGifImage view(options);
    view.resize(96, 96);
    for (int frame = 0; frame < kMaxFramesShown && view.isFrameTimerActive(); ++frame) {
        clock.advance(1s);
    }
    return 0;
}
