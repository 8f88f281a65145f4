#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zuvaro::modules {
class VideoPlayer;
}

namespace zuvaro::app {

// The small playback interface the inline video views run on: made for one address,
// initialised once (awaited; it may fail), then read and driven; `changed` follows every change
// of position, length, playing state or picture. UI thread only.
class VideoPlayback : public QObject {
    Q_OBJECT

public:
    using Duration = std::chrono::milliseconds;

    explicit VideoPlayback(QObject* parent = nullptr) : QObject(parent) {}
    ~VideoPlayback() override;

    // None once the video is ready, else the reason it cannot play. The view may destroy the
    // playback while this waits: what resumes then touches nothing of the playback.
    virtual QCoro::Task<std::optional<QString>> initialize() = 0;
    virtual Duration position() const = 0;
    // 0 until the length is known.
    virtual Duration duration() const = 0;
    virtual bool isPlaying() const = 0;
    // Waiting for data while it should play.
    virtual bool isBuffering() const { return false; }
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seekTo(Duration position) = 0;
    // The picture to show now; null before the first.
    virtual QImage frame() const = 0;
    // Stops and lets the video go; later calls do nothing.
    virtual void dispose() = 0;

Q_SIGNALS:
    void changed();
};

using VideoPlaybackFactory = std::function<std::unique_ptr<VideoPlayback>(const QUrl& source)>;

// Playback on the media module's player (loaded on the first video), whose calls never wait on
// the UI thread.
std::unique_ptr<VideoPlayback> createMediaModulePlayback(const QUrl& source);

}  // namespace zuvaro::app
