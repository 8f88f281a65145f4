#pragma once
// A video playback the test drives, for the views that take a `VideoPlaybackFactory`:
// `initialize` waits until the test settles it (or never), position and buffering change when the
// test reports them, and the calls the view makes are counted. UI thread only.

#include "app/shared/views/video_playback.h"
#include "framework/completion.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

namespace zuvaro::testing {

class ScriptedVideoPlayback final : public app::VideoPlayback {
public:
    explicit ScriptedVideoPlayback(QUrl source) : m_source(std::move(source)) {}

    QCoro::Task<std::optional<QString>> initialize() override {
        auto ready = std::make_shared<Completion>();
        m_ready = ready;
        Completion::Awaiter done = ready->wait();
        co_await done;
        co_return m_failure;
    }
    Duration position() const override { return m_position; }
    Duration duration() const override { return m_duration; }
    bool isPlaying() const override { return m_playing; }
    bool isBuffering() const override { return m_buffering; }
    void play() override {
        ++plays;
        m_playing = true;
        Q_EMIT changed();
    }
    void pause() override {
        m_playing = false;
        Q_EMIT changed();
    }
    void seekTo(Duration position) override {
        seeks.append(position.count());
        m_position = position;
        Q_EMIT changed();
    }
    QImage frame() const override { return m_frame; }
    void dispose() override {
        disposed = true;
        ++disposals();
    }
    // Every playback's releases in this process.
    static int& disposals() {
        static int count = 0;
        return count;
    }

    // Ends `initialize`: ready with `duration` and a picture, or failed with `failure`.
    void settle(std::optional<QString> failure, Duration duration = Duration(65000)) {
        m_failure = std::move(failure);
        m_duration = duration;
        if (!m_failure) {
            m_frame = QImage(320, 180, QImage::Format_RGB32);
            m_frame.fill(QColor(0x30, 0x60, 0x90));
        }
        if (const std::shared_ptr<Completion> ready = m_ready.lock())
            ready->complete();
    }
    // A position report of the player, as it plays.
    void report(Duration position, bool buffering = false) {
        m_position = position;
        m_buffering = buffering;
        Q_EMIT changed();
    }

    const QUrl& source() const { return m_source; }
    QList<qint64> seeks;
    int plays = 0;
    bool disposed = false;

private:
    QUrl m_source;
    std::weak_ptr<Completion> m_ready;
    std::optional<QString> m_failure;
    Duration m_position{0};
    Duration m_duration{0};
    bool m_playing = false;
    bool m_buffering = false;
    QImage m_frame;
};

}  // namespace zuvaro::testing
