#pragma once

#include "app/features/chat/models/message_item.h"
#include "app/shared/views/video_playback.h"

#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QAbstractButton;

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
}  // namespace zuvaro

namespace zuvaro::app {

class BubbleContent;
class CachedNetworkImage;
class ClockAnimation;
class MessageBubble;

// The rules of the video tile and the player page, pure.
namespace video_rules {

// The tile's size from the video's pixel size (either may be absent).
QSizeF tileSize(std::optional<qint64> width, std::optional<qint64> height);
// The tile's length text from milliseconds, rounded to whole seconds: 1499 -> "0:01",
// 1500 -> "0:02", 61000 -> "1:01"; 0 -> "0:00".
QString formatTileDuration(qint64 ms);
// "" for 0 (no chip); else B, KB, MB or GB with one decimal.
QString formatTileFileSize(qint64 bytes);
// The percentage of an upload, cut toward zero: 0.999 -> "99%".
QString uploadPercentText(double progress);
// Whether the tile shows the upload ring instead of the play disc.
bool showsUploadProgress(const MessageItem& item);
// The player page's time text: "mm:ss" below an hour, "hh:mm:ss" from one on.
QString formatPageDuration(qint64 ms);

// Where the tile's and the page's cover come from: this device's own still (a file inside the
// thumbnailer's folder), else the media host's address of the value; none without a value.
struct ThumbnailSource {
    QString location;
    bool isLocal = false;

    friend bool operator==(const ThumbnailSource&, const ThumbnailSource&) = default;
};
std::optional<ThumbnailSource> thumbnailSource(const std::optional<QString>& thumbnail);

// What a tap opens: this device's own file (`localPath` only), else the media host's address
// of `mediaUrl`; none without either.
struct VideoTarget {
    QString address;
    bool isLocal = false;

    friend bool operator==(const VideoTarget&, const VideoTarget&) = default;
};
std::optional<VideoTarget> videoTargetOf(const MessageItem& item);
// For a network target: the media cache's copy when its file exists (then local), else the
// target itself, and a background download into the cache starts. A failing lookup is a miss.
VideoTarget resolveThroughCache(const VideoTarget& target);

}  // namespace video_rules

// What a video tile shows, for its tests.
struct VideoBubbleFacts {
    bool isVideo = false;
    QSizeF size;
    bool showsUploadRing = false;
    QString percentText;
    QString durationChip;  // empty: no chip
    QString sizeChip;      // empty: no chip
    std::optional<video_rules::ThumbnailSource> thumbnail;
    QPointer<QWidget> thumbnailView;  // the hosted picture, when a thumbnail loads
    qreal scale = 1;
    bool pressed = false;
};
VideoBubbleFacts videoBubbleFacts(const BubbleContent& content);

// Opens the player page over the current page (a see-through page over a black barrier that
// fades in).
void openVideoPlayer(ProviderContainer& container, const QString& videoPath, bool isLocal,
                     const QString& thumbnailUrl);

// The texts of the player page in the current language.
namespace video_texts {
QString loadFailed();
QString loadingVideo();
QString permissionRequired();
QString savedToAlbum();
QString saveFailed();
}  // namespace video_texts

// The full-screen player of a video message: the cover while the video loads, playback that
// starts by itself once it is ready, a play/pause disc, a seek slider with the position and the
// length, back, and saving into the photo album. A tap flips the controls; Back, Escape and a
// quick swipe to the right close it.
class VideoPlayerPage : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kInitLimit{30};
    static constexpr std::chrono::milliseconds kAutoPlayDelay{100};
    static constexpr qreal kCloseSwipeSpeed = 300;

    VideoPlayerPage(QString videoPath, bool isLocal, QString thumbnailUrl, VideoPlaybackFactory factory = {},
                    QWidget* parent = nullptr);
    ~VideoPlayerPage() override;

    // The factory new pages play with (tests install a scripted one); empty: the media module.
    static void setPlaybackFactoryForTesting(VideoPlaybackFactory factory);

    const QString& videoPath() const { return m_videoPath; }
    bool isLocal() const { return m_isLocal; }
    const QString& thumbnailUrl() const { return m_thumbnailUrl; }
    VideoPlayback* controller() const { return m_controller; }
    bool isInitialized() const { return m_isInitialized; }
    bool isPlaying() const { return m_isPlaying; }
    bool isBuffering() const { return m_isBuffering; }
    bool hasError() const { return m_hasError; }
    bool showsControls() const { return m_showControls; }
    double positionMs() const { return m_positionMs; }
    double durationMs() const { return m_durationMs; }
    bool isDraggingSlider() const { return m_isDraggingSlider; }
    bool isSaving() const { return m_isSaving; }
    bool isSaved() const { return m_isSaved; }
    // The slider's range end (the length, or 1 while it is not above 0) and its value.
    double sliderMax() const;
    double sliderValue() const;
    QAbstractButton* backButton() const { return m_back; }
    QAbstractButton* saveButton() const { return m_save; }
    // The areas that take taps, in the page's coordinates.
    QRectF centreDiscRect() const;
    QRectF sliderRect() const;
    QRectF failureRect() const;

    void togglePlayPause();
    void toggleControls();
    // The failure view's tap: clears the failure and loads again.
    void retry();
    void startSliderDrag(double value);
    void updateSliderDrag(double value);
    void endSliderDrag();
    QCoro::Task<void> saveVideo();

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCoro::Task<void> initializeVideo();
    void onPlayerChanged(VideoPlayback* player);
    void releaseController();
    void layoutChildren();
    double valueAt(qreal x) const;
    void updateSpinner();

    QString m_videoPath;
    bool m_isLocal;
    QString m_thumbnailUrl;
    VideoPlaybackFactory m_factory;
    QPointer<VideoPlayback> m_controller;
    bool m_hasController = false;
    bool m_isInitialized = false;
    bool m_isPlaying = false;
    bool m_isBuffering = false;
    bool m_hasError = false;
    bool m_showControls = true;
    double m_positionMs = 0;
    double m_durationMs = 0;
    bool m_isDraggingSlider = false;
    bool m_isSaving = false;
    bool m_isSaved = false;
    QImage m_localCover;
    CachedNetworkImage* m_cover = nullptr;
    QAbstractButton* m_back = nullptr;
    QAbstractButton* m_save = nullptr;
    ClockAnimation* m_shade = nullptr;
    ClockAnimation* m_spinner = nullptr;
    QPointF m_pressAt;
    qint64 m_pressMs = 0;
    QPointF m_lastMoveAt;
    qint64 m_lastMoveMs = 0;
    double m_swipeSpeed = 0;
    bool m_pressOnSlider = false;
};

}  // namespace zuvaro::app
