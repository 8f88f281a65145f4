#pragma once

#include <QImage>
#include <QString>

#include <atomic>
#include <chrono>
#include <optional>

namespace zuvaro::modules {

// One picture of a video, decoded with GStreamer's playbin into an appsink, without sound.
// Blocking: it runs on a worker thread, never the UI thread, so that nothing the pipeline does
// while it starts can hold the event loop. Qt Multimedia's player is not used for this: in Qt
// 6.4 its source change sets the pipeline to PAUSED on the caller's thread while the decoder's
// pad callback takes the same locks from a streaming thread, and the two can wait on each other
// for good.
struct VideoStill {
    std::optional<QImage> image;
    // Why there is no image: "invalid media", "no video stream", "ended without a frame",
    // "error: " and GStreamer's text, "no frame in time"; empty when cancelled.
    QString failure;
};

// How long the pipeline may take to show the picture before the video counts as undecodable.
inline constexpr std::chrono::seconds kVideoStillDeadline{20};

// The frame at `position` (the first one when 0) of the video in `file`. Gives up within a
// tenth of a second once `cancelled` is set.
VideoStill decodeVideoStill(const QString& file, std::chrono::milliseconds position,
                            const std::atomic_bool& cancelled);

}  // namespace zuvaro::modules
