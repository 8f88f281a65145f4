#pragma once

#include "app/shared/views/video_playback.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QSlider;

namespace zuvaro::app {

class CachedNetworkImage;

// The detail screen's inline player of a video post. Three looks: failed (a grey box with
// "Failed to load video"), loading (a black box with the thumbnail, if any, and a white progress
// indicator) and ready (a square with the video, a round play or pause button and, while the
// controls show, a bottom bar with the elapsed time, a slider and the length). It opens paused
// with the controls shown. Only an http or https address is handed to the player.
class VideoPlayerWidget : public QWidget {
    Q_OBJECT

public:
    enum class Look { failed, loading, ready };
    static constexpr int kBoxHeight = 200;
    static constexpr int kRadius = 12;
    static constexpr int kPlayButton = 60;

    // `factory` makes the player; by default playback on Qt Multimedia.
    VideoPlayerWidget(const QString& videoUrl, const std::optional<QString>& thumbnailUrl,
                      QWidget* parent = nullptr, VideoPlaybackFactory factory = {});
    ~VideoPlayerWidget() override;

    Look look() const;
    bool isPlaying() const { return m_playing; }
    bool controlsShown() const { return m_controlsShown; }
    bool showsPlayButton() const;
    QAbstractButton* playButton() const { return m_playButton; }
    QSlider* slider() const { return m_slider; }
    QLabel* positionLabel() const { return m_positionLabel; }
    QLabel* durationLabel() const { return m_durationLabel; }
    CachedNetworkImage* thumbnail() const { return m_thumbnail; }
    QWidget* spinner() const { return m_spinner; }
    // Seeks to a slider value, cut to whole milliseconds.
    void seekFromSlider(double valueMs);

    // Whole minutes, ":" and two-digit seconds; the minutes are not limited (75:00).
    static QString formatDuration(std::chrono::milliseconds duration);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCoro::Task<void> _initializePlayer();
    void _onPlayerStateChanged();
    void _togglePlay();
    void _toggleControls();
    void refresh();
    void layoutChildren();

    std::unique_ptr<VideoPlayback> _controller;
    bool m_initialized = false;
    bool m_playing = false;
    bool m_controlsShown = true;
    bool m_failed = false;
    CachedNetworkImage* m_thumbnail = nullptr;
    QWidget* m_spinner = nullptr;
    QAbstractButton* m_playButton;
    QWidget* m_bottomBar;
    QLabel* m_positionLabel;
    QSlider* m_slider;
    QLabel* m_durationLabel;
    bool m_updatingSlider = false;
};

}  // namespace zuvaro::app
