#pragma once

#include <QtPlugin>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QImage;
class QObject;
class QString;
class QUrl;

namespace zuvaro::modules {

// Plays one sound at a time; destroying it stops the sound.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Stops the sound before, if any, and plays `source`.
    virtual void play(const QUrl& source) = 0;
    virtual void stop() = 0;
};

// Sound and video on Qt Multimedia: the module "media" (engine/module_loader.h), loaded when the
// first sound plays or the first video still is made. Qt Multimedia brings the audio server's
// client and its codecs with it; a start that plays nothing loads none of them.
class MediaModule {
public:
    virtual ~MediaModule() = default;

    // A player that calls `ended` when a sound it plays ends or cannot be played.
    virtual std::unique_ptr<SoundPlayer> createSoundPlayer(std::function<void()> ended) = 0;

    // Decodes the video in `file` without sound until the first frame at or after `position`
    // shows, then stops, and calls `done` once from the event loop: with the frame, or without
    // one and the reason (an error, the end of the media, a video without pictures). Destroying
    // the returned object cancels it; `done` is then never called.
    using FrameDone = std::function<void(std::optional<QImage> frame, const QString& failure)>;
    virtual std::unique_ptr<QObject> grabVideoFrame(const QString& file, std::chrono::milliseconds position,
                                                    FrameDone done) = 0;
};

}  // namespace zuvaro::modules

#define ZUVARO_MEDIA_MODULE_IID "org.zuvaro.MediaModule/1"
Q_DECLARE_INTERFACE(zuvaro::modules::MediaModule, ZUVARO_MEDIA_MODULE_IID)
