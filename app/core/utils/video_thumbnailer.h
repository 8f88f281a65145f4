#pragma once

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace zuvaro::app {

// A still of a video for its message row: one frame decoded with GStreamer on a worker thread
// (in the media module loaded by the first still), scaled down to a width limit and written
// as JPEG into the app's private folder. UI thread only. A video that cannot be decoded, or
// that shows no frame in time, gives none; nothing throws.
class VideoThumbnailer {
public:
    VideoThumbnailer() = delete;

    static constexpr int kDefaultMaxWidth = 320;
    static constexpr int kDefaultQuality = 75;
    // How long decoding may take before the video counts as undecodable, on the app's clock.
    static constexpr std::chrono::seconds kDecodeTimeout{20};

    // The JPEG file of the frame at `position`, never wider than `maxWidth` (never enlarged),
    // or none. Each call makes a new file; the caller owns it.
    static QCoro::Task<std::optional<QString>> frameAt(
        QString videoPath, std::chrono::milliseconds position = std::chrono::milliseconds(0),
        int maxWidth = kDefaultMaxWidth, int quality = kDefaultQuality);

    // Where the stills go (created on first use, readable by this user only).
    static QString outputFolder();
};

}  // namespace zuvaro::app
