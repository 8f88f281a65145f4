#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace zuvaro::modules {

// One GStreamer playbin whose every call runs on a worker of the players' pool, never on the UI
// thread: a state change or a source change may wait there on the pipeline's streaming threads
// (Qt Multimedia's player in Qt 6.4 makes them on the caller's thread, and they can wait on each
// other for good), and the window keeps turning meanwhile. Calls are made on the UI thread and
// are carried out in order; what the pipeline reports comes back through the listener, on the
// event loop, and only for the source last given. Destroying it hands the pipeline's end to the
// worker and waits for nothing.
class PlaybinPlayer : public QObject {
public:
    // A sound plays its audio on the default output and decodes no picture; a video decodes its
    // pictures and no sound.
    enum class Kind { sound, video };

    struct Listener {
        // The source is loaded and held at its start (a video shows its first picture), or a
        // sound started: once per source.
        std::function<void()> loaded;
        // The source cannot be played: an error, or a medium nothing can decode.
        std::function<void(const QString& failure)> failed;
        // Played to its end (not while looping).
        std::function<void()> ended;
        // Milliseconds, while it plays and after a seek.
        std::function<void(qint64 positionMs)> positionChanged;
        std::function<void(qint64 durationMs)> durationChanged;
        // Waiting for data from the network while it should play.
        std::function<void(bool buffering)> bufferingChanged;
        // A new picture (read it with frame()).
        std::function<void()> frameChanged;
    };

    PlaybinPlayer(Kind kind, Listener listener);
    ~PlaybinPlayer() override;

    PlaybinPlayer(const PlaybinPlayer&) = delete;
    PlaybinPlayer& operator=(const PlaybinPlayer&) = delete;

    // Stops what was loaded before and loads `source`; it plays at once when `playing`, else it
    // is held at its start.
    void load(const QUrl& source, bool playing);
    void play();
    void pause();
    // Lets the source go; reports of it stop.
    void stop();
    void seek(qint64 positionMs);
    // 0 to 1, for this source and the next ones.
    void setVolume(double volume);
    // Whether a source that ends starts again at its start instead.
    void setLooping(bool looping);

    // The picture shown now; null before the first one (and always for a sound).
    QImage frame() const;

    struct Core;

private:
    void pollPosition();
    void follow(bool playing);

    std::shared_ptr<Core> m_core;
    QTimer m_positionTimer;
    bool m_hasSource = false;
};

}  // namespace zuvaro::modules
