/*
 * Plays one post's video in a widget with a loading, a failed and a ready look. The constructor
 * builds the controls, creates a playback object only for an address the media policy allows as a
 * network source, and starts its initialization without waiting. Changes of state end in
 * refresh(), which works out from the look, m_playing and m_controlsShown what is visible, then
 * lays out and repaints. Play and pause go the other way, to the playback object, and the button's
 * icon follows once that object reports a change.
 */
#include "app/features/moments/pages/moment_video_player.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/shared/views/haptics.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/while_alive.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

void paintVideoSpinner(QPainter& painter, QPointF centre) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This arc
    // starts at the top and runs 270 degrees clockwise, leaving the upper left quarter open.
    painter.drawArc(QRectF(centre - QPointF(18, 18), QSizeF(36, 36)), 90 * 16, -270 * 16);
    painter.restore();
}

// Serves as both the placeholder and the error picture of the thumbnail; `failed` picks between
// them.
void paintVideoThumbnailTile(QPainter& painter, const QRectF& box, bool failed) {
    painter.fillRect(box, QColor(0, 0, 0, 66));
    if (!failed) {
        paintVideoSpinner(painter, box.center());
        return;
    }
    // A crossed-out camera.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves the origin so that the shapes below can use a 32 by 32 grid whose middle, (16, 16),
    // falls on the box's centre.
    painter.translate(box.center() - QPointF(16, 16));
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawRoundedRect(QRectF(2, 8, 20, 16), 3, 3);
    QPainterPath lens;
    // The path is left open on purpose of its shape: both ends lie on x = 22, the right edge of
    // the camera's body, whose outline closes it.
    lens.moveTo(22, 13);
    lens.lineTo(30, 9);
    lens.lineTo(30, 23);
    lens.lineTo(22, 19);
    painter.drawPath(lens);
    painter.drawLine(QPointF(2, 2), QPointF(30, 30));
    painter.restore();
}

// The round play or pause button over the video.
class VideoPlayButton : public QAbstractButton {
public:
    explicit VideoPlayButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(u"moment_video_play"_s);
        setCursor(Qt::PointingHandCursor);
        // A click on the button leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
    }
    // Written by refresh() from m_playing. Setting it does not repaint the button, so an update()
    // has to follow.
    bool pauseIcon = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 138));
        painter.drawEllipse(QRectF(rect()));
        painter.setBrush(Qt::white);
        const QPointF c = QRectF(rect()).center();
        if (pauseIcon) {
            painter.drawRect(QRectF(c.x() - 9, c.y() - 12, 6, 24));
            painter.drawRect(QRectF(c.x() + 3, c.y() - 12, 6, 24));
        } else {
            QPainterPath triangle;
            // The points reach 7 left and 13 right of the centre, which puts the triangle's centre
            // of mass, (-7 - 7 + 13) / 3, almost on the middle of the circle.
            triangle.moveTo(c + QPointF(-7, -13));
            triangle.lineTo(c + QPointF(13, 0));
            triangle.lineTo(c + QPointF(-7, 13));
            triangle.closeSubpath();
            painter.drawPath(triangle);
        }
    }
};

// The bottom bar's gradient, black at 54 % at the bottom to transparent.
class VideoBottomBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient gradient(0, height(), 0, 0);
        gradient.setColorAt(0, QColor(0, 0, 0, 138));
        gradient.setColorAt(1, QColor(0, 0, 0, 0));
        painter.fillRect(rect(), gradient);
    }
};

// The white progress indicator over the loading box and its thumbnail.
class VideoSpinner : public QWidget {
public:
    explicit VideoSpinner(QWidget* parent) : QWidget(parent) {
        setObjectName(u"moment_video_spinner"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintVideoSpinner(painter, QRectF(rect()).center());
    }
};

bool isWebAddress(const QString& url) {
    const MediaSourceDecision decision = MediaSourcePolicy::decide(url);
    // The source is read only once the decision is known to allow it. An allowed source of another
    // kind is turned down as well.
    return decision.isAllowed() && decision.source->kind == MediaSource::Kind::network;
}

}  // namespace

// The labels and the slider take m_bottomBar as their parent, so the class must declare
// m_bottomBar before them: members are initialized in the order of declaration, not of this list.
VideoPlayerWidget::VideoPlayerWidget(const QString& videoUrl, const std::optional<QString>& thumbnailUrl,
                                     QWidget* parent, VideoPlaybackFactory factory)
    : QWidget(parent)
    , m_playButton(new VideoPlayButton(this))
    , m_bottomBar(new VideoBottomBar(this))
    , m_positionLabel(new QLabel(m_bottomBar))
    , m_slider(new QSlider(Qt::Horizontal, m_bottomBar))
    , m_durationLabel(new QLabel(m_bottomBar)) {
    setObjectName(u"moment_video_player"_s);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Tells layouts to ask heightForWidth(), whose answer depends on the look.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Without an address m_thumbnail stays unset, which is why refresh() and layoutChildren() test
    // it first.
    if (thumbnailUrl && !thumbnailUrl->isEmpty()) {
        CachedImageOptions options;
        options.fit = BoxFit::cover;
        options.borderRadius = kRadius;
        options.fadeInDuration = std::chrono::milliseconds(200);
        options.decodeSize = QSize(400, 400);
        options.placeholder = [](QPainter& painter, const QRectF& box, const QWidget*) {
            paintVideoThumbnailTile(painter, box, false);
        };
        options.error = [](QPainter& painter, const QRectF& box, const QWidget*) {
            paintVideoThumbnailTile(painter, box, true);
        };
        m_thumbnail = new CachedNetworkImage(*thumbnailUrl, options, this);
        m_thumbnail->setObjectName(u"moment_video_thumbnail"_s);
        m_thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_spinner = new VideoSpinner(this);
    for (QLabel* label : {m_positionLabel, m_durationLabel}) {
        QFont font = label->font();
        font.setPixelSize(12);
        label->setFont(font);
        label->setStyleSheet(u"color: white; background: transparent;"_s);
    }
    m_positionLabel->setObjectName(u"moment_video_position"_s);
    m_durationLabel->setObjectName(u"moment_video_duration"_s);
    m_slider->setObjectName(u"moment_video_slider"_s);
    const QColor active = AppColors::primaryFor(AppColors::brightnessOf(this));
    // The single arg() fills both %1 places, so the played part and the handle share one colour.
    m_slider->setStyleSheet(
        u"QSlider::groove:horizontal { height: 3px; background: rgba(255, 255, 255, 97); }"
        "QSlider::sub-page:horizontal { background: %1; }"
        "QSlider::handle:horizontal { background: %1; width: 12px; margin: -5px 0; border-radius: 6px; }"_s
            .arg(active.name()));
    auto* row = new QHBoxLayout(m_bottomBar);
    row->setContentsMargins(12, 8, 12, 8);
    row->addWidget(m_positionLabel);
    row->addWidget(m_slider, 1);
    row->addWidget(m_durationLabel);
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        // valueChanged also fires when refresh() moves the slider to the playback position;
        // without this test each such move would seek the video.
        if (!m_updatingSlider) {
            seekFromSlider(value);
        }
    });
    connect(m_playButton, &QAbstractButton::clicked, this, [this] { _togglePlay(); });

    // A refused address leaves _controller null, which _initializePlayer() turns into the failed
    // look. An empty factory means the media module's playback is used.
    if (isWebAddress(videoUrl)) {
        _controller = factory ? factory(QUrl(videoUrl)) : createMediaModulePlayback(QUrl(videoUrl));
    }
    // Sets the first visibility of the children before initialization starts. A QCoro task runs at
    // once up to its first suspension, so a refused address already shows the failed look when the
    // constructor returns.
    refresh();
    fireAndForget(_initializePlayer());
}

VideoPlayerWidget::~VideoPlayerWidget() {
    if (_controller) {
        // Disconnecting first keeps signals sent during dispose() from reaching a view that is
        // being destroyed.
        _controller->disconnect(this);
        _controller->dispose();
    }
}

QCoro::Task<void> VideoPlayerWidget::_initializePlayer() {
    if (!_controller) {
        debugPrint(u"[Video] Initialize error: not a web address"_s);
        m_failed = true;
        refresh();
        co_return;
    }
    // Only the view's own life matters: a view that is gone is never resumed.
    const std::optional<QString> failure = co_await whileAlive(this, _controller->initialize());
    if (failure) {
        debugPrint(u"[Video] Initialize error: "_s + *failure);
        m_failed = true;
        refresh();
        co_return;
    }
    // Connected only after success, so changes reported earlier are not seen. The direct call
    // below makes up for that by reading the current state, and m_initialized must be set before
    // it for look() to be ready.
    connect(_controller.get(), &VideoPlayback::changed, this, [this] { _onPlayerStateChanged(); });
    m_initialized = true;
    _onPlayerStateChanged();
}

void VideoPlayerWidget::_onPlayerStateChanged() {
    if (_controller) {
        m_playing = _controller->isPlaying();
    }
    refresh();
}

void VideoPlayerWidget::_togglePlay() {
    if (!_controller || !m_initialized) {
        return;
    }
    Haptics::selectionClick();
    // Asks the playback object itself rather than the copy in m_playing. That copy and the icon
    // are left alone here and follow through the changed signal.
    if (_controller->isPlaying()) {
        _controller->pause();
    } else {
        _controller->play();
    }
}

void VideoPlayerWidget::_toggleControls() {
    // While the video is paused this hides or shows only the bottom bar, since showsPlayButton()
    // keeps the button visible whenever nothing plays.
    m_controlsShown = !m_controlsShown;
    refresh();
}

// The slider's range is the length in milliseconds, so its value is the position itself and needs
// no scaling.
void VideoPlayerWidget::seekFromSlider(double valueMs) {
    if (_controller && m_initialized) {
        _controller->seekTo(std::chrono::milliseconds(qint64(valueMs)));
    }
}

QString VideoPlayerWidget::formatDuration(std::chrono::milliseconds duration) {
    // Drops part seconds and lifts negative values to 0: 65,400 ms becomes 65 and reads "1:05".
    // Hours are not split off, so 3,725 seconds read "62:05".
    const qint64 seconds = std::max<qint64>(0, duration.count() / 1000);
    return QString::number(seconds / 60) + u':' + QString::number(seconds % 60).rightJustified(2, u'0');
}

VideoPlayerWidget::Look VideoPlayerWidget::look() const {
    // Failure is tested first and so wins over every other state.
    if (m_failed) {
        return Look::failed;
    }
    return m_initialized ? Look::ready : Look::loading;
}

bool VideoPlayerWidget::showsPlayButton() const {
    return look() == Look::ready && (m_controlsShown || !m_playing);
}

int VideoPlayerWidget::heightForWidth(int width) const {
    // The ready look is a square in which the frame is fitted; the other looks keep a fixed height
    // whatever the width.
    return look() == Look::ready ? width : kBoxHeight;
}

QSize VideoPlayerWidget::sizeHint() const {
    return {360, heightForWidth(360)};
}

void VideoPlayerWidget::refresh() {
    const Look current = look();
    if (m_thumbnail) {
        m_thumbnail->setVisible(current == Look::loading);
    }
    m_spinner->setVisible(current == Look::loading);
    m_playButton->setVisible(showsPlayButton());
    static_cast<VideoPlayButton*>(m_playButton)->pauseIcon = m_playing;
    m_bottomBar->setVisible(current == Look::ready && m_controlsShown);
    if (current == Look::ready && _controller) {
        const qint64 length = _controller->duration().count();
        // Held true while the range and value are set, as both calls can emit valueChanged, which
        // would otherwise be taken for a seek by the user.
        m_updatingSlider = true;
        // Nothing to seek in before the length is known.
        m_slider->setEnabled(length > 0);
        // QSlider works with int, so a length beyond its maximum, about 24.8 days in milliseconds,
        // is capped.
        m_slider->setRange(0, int(std::min<qint64>(length, std::numeric_limits<int>::max())));
        // A position past the end rests at the end: 10,500 of 10,000 ms puts the handle at 10,000.
        m_slider->setValue(int(std::clamp<qint64>(_controller->position().count(), 0, length)));
        m_updatingSlider = false;
        m_positionLabel->setText(formatDuration(_controller->position()));
        m_durationLabel->setText(formatDuration(_controller->duration()));
    } else {
        m_slider->setEnabled(false);
    }
    // A change of look changes the wanted height, so the parent's layout must be told. The
    // children are also placed directly, because no resize event comes when the size stays the
    // same.
    updateGeometry();
    layoutChildren();
    m_playButton->update();
    update();
}

// Places the children by hand and fixes their stacking: thumbnail lowest, then spinner, play
// button and bottom bar.
void VideoPlayerWidget::layoutChildren() {
    if (m_thumbnail) {
        m_thumbnail->setGeometry(rect());
    }
    m_spinner->setGeometry(rect());
    m_spinner->raise();
    m_playButton->setGeometry((width() - kPlayButton) / 2, (height() - kPlayButton) / 2, kPlayButton,
                              kPlayButton);
    const int barHeight = 44;
    m_bottomBar->setGeometry(0, height() - barHeight, width(), barHeight);
    m_playButton->raise();
    m_bottomBar->raise();
}

void VideoPlayerWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void VideoPlayerWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Only the video itself answers taps; the loading and failed looks do nothing.
    if (event->button() == Qt::LeftButton && look() == Look::ready) {
        _toggleControls();
    }
    QWidget::mouseReleaseEvent(event);
}

void VideoPlayerWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    switch (look()) {
        case Look::failed: {
            painter.fillPath(box, QColor(0, 0, 0, 31));
            const QColor grey(0x9E, 0x9E, 0x9E);
            // The sign sits 14 pixels above the middle to leave room for the text. In a height of
            // 200 its centre is at 86, its circle ends at 104 and the text runs from 112 to 136.
            const QPointF c(width() / 2.0, height() / 2.0 - 14);
            painter.setPen(QPen(grey, 3));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(c, 18, 18);
            painter.drawLine(c + QPointF(0, -9), c + QPointF(0, 3));
            painter.drawPoint(c + QPointF(0, 9));
            QFont font = this->font();
            font.setPixelSize(14);
            painter.setFont(font);
            painter.setPen(grey);
            painter.drawText(QRectF(0, c.y() + 26, width(), 24), Qt::AlignCenter,
                             pickText(u"Failed to load video"_s, u"视频加载失败"_s, u"影片載入失敗"_s));
            break;
        }
        case Look::loading:
            painter.fillPath(box, Qt::black);
            // The spinner over the thumbnail is drawn by the view on top of it.
            break;
        case Look::ready: {
            painter.fillPath(box, Qt::black);
            // Until there is a frame the picture is null and only the black box shows.
            const QImage frame = _controller ? _controller->frame() : QImage();
            if (!frame.isNull()) {
                // Clipping to the box keeps a frame that fills it from covering the rounded
                // corners.
                painter.setClipPath(box);
                // Fits the whole frame without cropping: 1920 by 1080 in a 360 square becomes 360
                // by 202.5, leaving black bands of 78.75 above and below.
                const QSizeF fitted = QSizeF(frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
                painter.drawImage(
                    QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted),
                    frame);
            }
            break;
        }
    }
}

}  // namespace zuvaro::app

#include "moc_moment_video_player.cpp"
