#pragma once
// The two full-screen viewers the chat media list of a profile opens: one photo, and one video.
// Each is given one address and nothing else. The message viewers are other designs.

#include "app/shared/views/video_playback.h"

#include <QCoroTask>

#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QSlider;

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

class PanelSpinner;
class ZoomableGallery;

namespace profiles {

// One photo over a black background that the page behind shows through: zoomed from the size
// that fits up to three times the size that fills the page (wheel, pinch, double tap), panned
// when zoomed, dragged up or down to close. A single tap or the close button closes it. The
// picture is fetched and decoded on a worker thread, straight at the size the screen needs; the
// spinner turns meanwhile, and the UI thread only takes the finished picture.
class ImagePreviewPage : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kCloseDistance = 100;
    static constexpr qreal kScaleDistance = 500;
    static constexpr qreal kFadeDistance = 300;
    static constexpr qreal kMinScale = 0.5;
    static constexpr qreal kMaxCoverZoom = 3;
    static constexpr int kCloseButtonSize = 36;
    static constexpr int kBrokenIconSize = 64;
    // The picture is decoded to fill the screen this many times over: sharp at the double tap's
    // zoom step, never the whole of a camera's picture.
    static constexpr qreal kDecodeZoom = 2;

    explicit ImagePreviewPage(QString imageUrl, QWidget* parent = nullptr);
    ~ImagePreviewPage() override;

    const QString& imageUrl() const { return m_imageUrl; }
    qreal dragOffset() const { return m_dragOffset; }
    qreal dragScale() const { return m_scale; }
    qreal backgroundOpacity() const { return m_backgroundOpacity; }
    bool isLoaded() const { return m_loaded; }
    bool isFailed() const { return m_failed; }
    // The size of the decoded picture (empty until it is there).
    QSize pictureSize() const { return m_imageSize; }
    ZoomableGallery* zoomView() const { return m_gallery; }
    QAbstractButton* closeButton() const { return m_close; }

    // A vertical drag that the zoom view leaves to the page: its update moves and shrinks the
    // picture, its end closes past the closing distance or puts everything back at once.
    void verticalDragUpdate(qreal deltaY);
    void verticalDragEnd();

    // Runs on the worker thread before each picture is decoded (tests hold it to make a decode
    // slow); empty: none.
    static void setDecodeGateForTesting(std::function<void()> gate);

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void load();
    void showPicture(QImage image);
    void onTapped();
    void updateZoomRange();
    void requestClose();

    QString m_imageUrl;
    qreal m_dragOffset = 0;
    qreal m_scale = 1;
    qreal m_backgroundOpacity = 1;
    bool m_loaded = false;
    bool m_failed = false;
    bool m_closing = false;
    QSize m_imageSize;
    // The worker's picture; it goes with the page, and a picture finished after that is dropped.
    QFutureWatcher<QImage>* m_picture;
    ZoomableGallery* m_gallery;
    QAbstractButton* m_close;
    // A single tap closes once the double-tap time has passed without a second tap.
    ClockTimer* m_tapTimer;
};

// One video on black, played as soon as it is open: the close button, the centre play and pause
// button and the progress row come and go with a tap outside them; the slider seeks while it is
// dragged. A video that cannot be opened shows the broken-media mark and "Playback failed".
class VideoPlayerPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCentreButtonSize = 64;

    // `inkProgress`: the played part of the track in the group screen's ink. Without a factory
    // the media module plays the address.
    VideoPlayerPage(QString videoUrl, bool inkProgress, VideoPlaybackFactory factory = {},
                    QWidget* parent = nullptr);
    ~VideoPlayerPage() override;

    const QString& videoUrl() const { return m_videoUrl; }
    bool isInitialized() const { return m_initialized; }
    bool hasFailed() const { return m_failed; }
    bool controlsShown() const { return m_controlsShown; }
    VideoPlayback* player() const { return m_player; }
    QAbstractButton* closeButton() const { return m_close; }
    QAbstractButton* playButton() const { return m_playPause; }
    QSlider* slider() const { return m_slider; }
    QLabel* positionLabel() const { return m_positionLabel; }
    QLabel* durationLabel() const { return m_durationLabel; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QColor playedColor() const { return m_playedColor; }

    // A default factory for the pages opened from the profiles (tests give a scripted one).
    static void setPlaybackFactoryForTesting(VideoPlaybackFactory factory);

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<void> initialize();
    void release();
    void refresh();
    void layoutControls();
    void fail(const QString& error);

    QString m_videoUrl;
    VideoPlaybackFactory m_factory;
    QPointer<VideoPlayback> m_player;
    bool m_initialized = false;
    bool m_failed = false;
    bool m_controlsShown = true;
    QColor m_playedColor;
    QAbstractButton* m_close;
    QAbstractButton* m_playPause;
    QSlider* m_slider;
    QLabel* m_positionLabel;
    QLabel* m_durationLabel;
    QLabel* m_errorLabel;
    PanelSpinner* m_spinner;
};

}  // namespace profiles

}  // namespace zuvaro::app
