/*
 * Shows one picture or one video over a whole page, each with its own close and gesture handling.
 * The picture page chooses a source on the UI thread and hands a self-contained job to a pool
 * thread, which fetches and decodes it and returns the image through a future; cancelling that
 * future is how the page tells the worker to stop. The video page opens its player in a coroutine,
 * and player changes, taps and failures all lead to one refresh that derives the controls from a
 * few flags. Neither page closes itself: both emit closeRequested and leave the rest to the
 * listener.
 */
#include "app/features/profile/common/profile_media_viewers.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/services/media_cache/chat_media_cache.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/core/theme/app_colors.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_media_glyphs.h"
#include "app/features/profile/common/profile_media_rules.h"
#include "app/shared/utils/media_duration.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/views/viewer_image.h"
#include "app/shared/views/zoomable_gallery.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/network_work.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPromise>
#include <QScreen>
#include <QSlider>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroSignal>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app::profiles {

namespace {

// The black of the route's barrier under the viewers: 87 %.
const QColor kViewerBarrier(0, 0, 0, 222);

// The bytes of a "data:" picture address, or nothing.
std::optional<QByteArray> viewerDataBytes(const QString& address) {
    // Splits the address at its first comma into header and payload. A header such as
    // "data:image/png;base64" selects base64; with any other ending the payload is read as
    // percent-encoded bytes. Without a comma there is no payload to read and the result is
    // nothing.
    const qsizetype comma = address.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    const QString header = address.left(comma);
    const QByteArray payload = address.mid(comma + 1).toLatin1();
    if (header.endsWith(u";base64"_s)) {
        // Strict decoding turns a damaged payload into nothing; the default mode would skip the
        // bad characters and pass on altered bytes.
        auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return *decoded;
    }
    return QByteArray::fromPercentEncoding(payload);
}

// A fetch that the server stops feeding ends after this long, so it never holds a worker.
constexpr int kViewerFetchStallMs = 30000;

// What one open reads its picture from, chosen on the UI thread: a data address's bytes, a
// file of the media cache, or else (also when that file has gone) the address itself.
struct ViewerPictureJob {
    // Set only for a data address; when set, the worker looks at neither the file nor the address.
    std::optional<QByteArray> bytes;
    // Empty when the cache has no copy.
    QString file;
    // Also filled in beside a cached file, so the worker can still fetch if that file has gone.
    QString url;
    // In device pixels; an invalid size when the page has no screen.
    QSize screen;
};

// The tests' gate before each decode; set on the UI thread, read by the workers.
struct ViewerDecodeGate {
    QMutex mutex;
    // An empty function means no gate.
    std::function<void()> gate;
};

// A function-local static is built once even if several workers ask for it first at the same
// moment.
ViewerDecodeGate& viewerDecodeGate() {
    static ViewerDecodeGate gate;
    return gate;
}

// The body of a 2xx answer to a plain GET that carries no credentials, fetched on the calling
// worker thread with a network access and an event loop of its own; nothing once the open is
// given up (the page closed).
std::optional<QByteArray> fetchViewerPictureBody(QPromise<QImage>& promise, const QString& url) {
    // A network access belongs to the thread that creates it, so each fetch makes its own. The
    // order of the locals matters too: they are destroyed in reverse, so the loop goes first, then
    // the reply, then the network access that made it.
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    // Redirects are followed, except from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kViewerFetchStallMs);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    countNetworkReply(reply.get());
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Cancelling is noticed when data arrives: abort() then makes the reply finish, which ends the
    // loop. If no data comes, the transfer timeout ends the wait instead. Capturing the promise by
    // reference is fine because this function outlives the loop.
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&promise, r = reply.get()] {
        if (promise.isCanceled())
            r->abort();
    });
    // Waiting for a reply that has already finished would never end, as its signal will not come
    // again.
    if (!reply->isFinished())
        loop.exec();
    // A reply without a status reads as 0 here, which the range test below turns away.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (promise.isCanceled() || reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        return std::nullopt;
    return reply->readAll();
}

// Kept apart from the fetch itself so that the reply and the network access are already destroyed
// when the deferred deletes are sent; inside that function the call would come too early for what
// their destructors leave behind.
std::optional<QByteArray> fetchViewerPictureHere(QPromise<QImage>& promise, const QString& url) {
    std::optional<QByteArray> body = fetchViewerPictureBody(promise, url);
    // The network access leaves objects to delete later, and this pool thread runs no event loop
    // of its own after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return body;
}

// One open's picture, fetched when it must be and decoded at the size the screen needs, all on
// a worker thread; no result when it cannot be had (the page then shows the broken picture).
void loadViewerPicture(QPromise<QImage>& promise, ViewerPictureJob job) {
    // The sources are tried in order: bytes already in hand, then the cached file, then the
    // network. Each failure ends without a result, which the page reads as a broken picture.
    std::optional<QByteArray> bytes = std::move(job.bytes);
    // A cached file gone from under the cache (its folder cleared) is a miss.
    if (!job.file.isEmpty() && !QFileInfo(job.file).isFile())
        job.file.clear();
    if (!bytes && job.file.isEmpty() && !job.url.isEmpty())
        bytes = fetchViewerPictureHere(promise, job.url);
    // The page may have closed during the fetch, and decoding is the costly part still to come.
    if (promise.isCanceled())
        return;
    // The gate is copied under the lock and called after the lock is released. A gate may block,
    // and holding the mutex meanwhile would also block the UI thread in setDecodeGateForTesting()
    // and the other workers.
    std::function<void()> gate;
    {
        ViewerDecodeGate& shared = viewerDecodeGate();
        const QMutexLocker lock(&shared.mutex);
        gate = shared.gate;
    }
    if (gate)
        gate();
    QImage image;
    if (bytes) {
        // The buffer reads straight from `bytes` without a copy, so `bytes` must stay alive and
        // unchanged until the decode ends.
        QBuffer buffer(&*bytes);
        buffer.open(QIODevice::ReadOnly);
        image = readViewerImageForScreen(&buffer, job.screen, ImagePreviewPage::kDecodeZoom);
    } else if (!job.file.isEmpty() && QFileInfo(job.file).isFile()) {
        QFile file(job.file);
        if (file.open(QIODevice::ReadOnly))
            image = readViewerImageForScreen(&file, job.screen, ImagePreviewPage::kDecodeZoom);
    }
    // A null image is not added: load() tells failure from success by the number of results.
    if (!promise.isCanceled() && !image.isNull())
        promise.addResult(std::move(image));
}

// The round button of the viewers: black at 54 % with a white mark.
class RoundButton : public QAbstractButton {
public:
    RoundButton(MediaGlyph glyph, int size, int iconSize, const QString& name, QWidget* parent)
        : QAbstractButton(parent), m_glyph(glyph), m_iconSize(iconSize) {
        setAccessibleName(name);
        setCursor(Qt::PointingHandCursor);
        // Without focus of their own the buttons leave the keyboard to the page, whose
        // keyPressEvent() handles Escape.
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(size, size);
    }
    // An unchanged glyph returns early, since refresh() calls this on every player change and a
    // repaint each time would be wasted.
    void setGlyph(MediaGlyph glyph) {
        if (glyph == m_glyph)
            return;
        m_glyph = glyph;
        update();
    }
    MediaGlyph glyph() const { return m_glyph; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 138));
        painter.drawEllipse(QRectF(rect()));
        const qreal s = m_iconSize;
        // Centres a square of the icon size in the button: a 20 px mark in a 40 px button starts
        // at (10, 10).
        paintMediaGlyph(painter, QRectF(QRectF(rect()).center() - QPointF(s / 2, s / 2), QSizeF(s, s)),
                        m_glyph, Qt::white);
    }

private:
    MediaGlyph m_glyph;
    int m_iconSize;
};

// Empty until a test sets it. A page copies it on construction, so a later change reaches only
// pages opened afterwards.
VideoPlaybackFactory& profileVideoFactory() {
    static VideoPlaybackFactory factory;
    return factory;
}

}  // namespace

// ---- the image preview ----

ImagePreviewPage::ImagePreviewPage(QString imageUrl, QWidget* parent)
    : QWidget(parent)
    , m_imageUrl(std::move(imageUrl))
    , m_picture(new QFutureWatcher<QImage>(this))
    , m_gallery(new ZoomableGallery(1, 0, this))
    , m_close(new RoundButton(MediaGlyph::close, kCloseButtonSize, 20,
                              pickText(u"Close"_s, u"关闭"_s, u"關閉"_s), this))
    , m_tapTimer(new ClockTimer(this)) {
    setObjectName(u"profileImagePreview"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    m_gallery->setObjectName(u"profileImageZoom"_s);
    // A provisional range; updateZoomRange() replaces it once both the picture and the page have a
    // size.
    m_gallery->setZoomRange(1, kMaxCoverZoom);
    m_close->setObjectName(u"profileImageClose"_s);
    m_close->move(16, 16);
    // The gallery fills the page, so the button must lie above it to be seen and clicked.
    m_close->raise();
    connect(m_close, &QAbstractButton::clicked, this, &ImagePreviewPage::requestClose);
    // A single tap closes only after the double-click interval has passed, because until then it
    // may be the first half of a double tap.
    m_tapTimer->setSingleShot(true);
    m_tapTimer->setInterval(QApplication::doubleClickInterval());
    connect(m_tapTimer, &ClockTimer::timeout, this, &ImagePreviewPage::requestClose);
    connect(m_gallery, &ZoomableGallery::tapped, this, [this](bool) { onTapped(); });
    connect(m_gallery, &ZoomableGallery::verticalDragMoved, this, &ImagePreviewPage::verticalDragUpdate);
    connect(m_gallery, &ZoomableGallery::verticalDragEnded, this, [this](qreal) { verticalDragEnd(); });
    // Comes last because a refused address calls showPicture() right here, which needs the gallery
    // to be set up.
    load();
}

ImagePreviewPage::~ImagePreviewPage() {
    // Set first so that a requestClose() from here on emits nothing.
    m_closing = true;
    // A fetch still running stops at its next piece; a decode under way ends on its own and its
    // picture goes with the future.
    m_picture->disconnect(this);
    // Cancelled after the disconnect, so the finished signal cannot call showPicture() on a page
    // being destroyed. This does not wait for the worker, which holds its own job and never
    // touches the page.
    m_picture->cancel();
}

// The close button, the tap timer, Escape and a long drag all end here, and m_closing lets only
// the first of them emit.
void ImagePreviewPage::requestClose() {
    m_tapTimer->stop();
    if (m_closing)
        return;
    m_closing = true;
    Q_EMIT closeRequested();
}

// A running timer marks this tap as the second of a pair. The first tap only starts the timer,
// whose timeout closes the page.
void ImagePreviewPage::onTapped() {
    if (m_tapTimer->isActive()) {
        // A double tap steps the zoom: from the fitted size in, and from a zoom back out.
        m_tapTimer->stop();
        // The timer is already stopped at this point, so a double tap before the picture is there
        // neither zooms nor closes.
        if (!m_loaded)
            return;
        // The small margin over 1 lets a zoom that is only a rounding error away from fitted still
        // count as fitted. From 1 the target is 2, or the maximum if that is lower; from 1.5 it is
        // 1.
        const qreal target = m_gallery->zoom() > 1.001 ? 1.0 : qMin<qreal>(2.0, m_gallery->maximumZoom());
        m_gallery->setZoom(target, m_gallery->mapFromGlobal(QCursor::pos()));
        m_gallery->update();
        return;
    }
    m_tapTimer->start();
}

void ImagePreviewPage::verticalDragUpdate(qreal deltaY) {
    // Scale and opacity follow from the total offset, not from each step, so dragging back
    // restores them. Up and down count alike through the absolute value.
    m_dragOffset += deltaY;
    const qreal d = std::abs(m_dragOffset);
    // At half of kScaleDistance the formula gives 0.5, but the scale stops at kMinScale; the
    // opacity may fall all the way to 0.
    m_scale = qBound<qreal>(kMinScale, 1 - d / kScaleDistance, 1);
    m_backgroundOpacity = qBound<qreal>(0, 1 - d / kFadeDistance, 1);
    m_gallery->setPictureTransform(m_dragOffset, m_scale);
    update();
}

void ImagePreviewPage::verticalDragEnd() {
    // Only where the drag ended counts, not its speed.
    if (std::abs(m_dragOffset) > kCloseDistance) {
        // The offset is not reset here, so the picture stays where it was let go while the page
        // closes.
        requestClose();
        return;
    }
    m_dragOffset = 0;
    m_scale = 1;
    m_backgroundOpacity = 1;
    m_gallery->setPictureTransform(0, 1);
    update();
}

// Called after the picture arrives and on each resize, which can come in either order. It returns
// until both sizes are known, which also keeps zero out of the divisions.
void ImagePreviewPage::updateZoomRange() {
    if (m_imageSize.isEmpty() || rect().isEmpty())
        return;
    // Zoom 1 is the fitted size, so the maximum is relative to it. A 1000 x 1000 picture on a 400
    // x 800 page has the factors 0.4 and 0.8: filling the page takes twice the fitted size, and
    // the maximum is 2 * kMaxCoverZoom.
    const qreal sx = qreal(width()) / m_imageSize.width();
    const qreal sy = qreal(height()) / m_imageSize.height();
    // From the fitted size to three times the size that fills the page.
    m_gallery->setZoomRange(1, kMaxCoverZoom * qMax(sx, sy) / qMin(sx, sy));
}

// An empty function removes the gate. A worker that has already copied the old one still runs it.
void ImagePreviewPage::setDecodeGateForTesting(std::function<void()> gate) {
    ViewerDecodeGate& shared = viewerDecodeGate();
    const QMutexLocker lock(&shared.mutex);
    shared.gate = std::move(gate);
}

void ImagePreviewPage::load() {
    ViewerPictureJob job;
    const QString& address = m_imageUrl;
    if (profile_media::isLoadableMediaAddress(address, true)) {
        // The kind and location are needed here, not just the yes or no; the source is present
        // because the check above has passed.
        const MediaSourceDecision decision = MediaSourcePolicy::decide(address);
        if (decision.source->kind == MediaSource::Kind::data) {
            job.bytes = viewerDataBytes(address);
        } else {
            const QString location = decision.source->location;
            // A picture the media cache holds (the grid's tile put it there) is read from its
            // file; any other is fetched by the worker, so no download runs on this thread.
            std::optional<QString> file;
            if (ChatMediaCache* cache = ChatMediaCacheManager::current())
                file = cache->getFileFromCache(location);
            if (file)
                job.file = *file;
            job.url = location;
        }
    }
    // Covers both a refused address and a data address that could not be decoded; no worker is
    // started for them.
    if (!job.bytes && job.file.isEmpty() && job.url.isEmpty()) {
        showPicture({});
        return;
    }
    const QScreen* shown = screen();
    // The worker cannot ask a widget for its screen, so the size is taken now, in physical pixels:
    // 1440 x 900 at a ratio of 2 becomes 2880 x 1800.
    job.screen = shown ? shown->size() * shown->devicePixelRatio() : QSize();
    // Connected before setFuture(), because a job that finishes quickly could otherwise signal
    // before anyone listens. The watcher lives on the UI thread, so the picture is shown there.
    connect(m_picture, &QFutureWatcherBase::finished, this, [this] {
        const QFuture<QImage> future = m_picture->future();
        // The count is checked first, since a failed load finishes without a result and result()
        // needs one.
        showPicture(future.resultCount() > 0 ? future.result() : QImage());
    });
    m_picture->setFuture(QtConcurrent::run(loadViewerPicture, std::move(job)));
}

void ImagePreviewPage::showPicture(QImage image) {
    if (image.isNull()) {
        m_failed = true;
        // Hidden so that the broken-picture mark, painted by the page beneath, is visible.
        m_gallery->hide();
        update();
        return;
    }
    m_loaded = true;
    // In logical pixels, the unit of the page size that updateZoomRange() compares it with.
    m_imageSize = image.size() / image.devicePixelRatio();
    m_gallery->setPicture(0, std::move(image));
    // The range is set before the zoom, so the return to the fitted size is made within this
    // picture's limits.
    updateZoomRange();
    m_gallery->setZoom(1);
}

void ImagePreviewPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kViewerBarrier);
    // A second black layer over the barrier, and the only one that fades with a drag: at opacity
    // 0.5 its alpha is 128, and at 0 the barrier alone remains.
    painter.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * m_backgroundOpacity))));
    if (m_failed) {
        const qreal s = kBrokenIconSize;
        paintMediaGlyph(painter, QRectF(QRectF(rect()).center() - QPointF(s / 2, s / 2), QSizeF(s, s)),
                        MediaGlyph::brokenImage, QColor(255, 255, 255, 138));
    }
}

void ImagePreviewPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_gallery->setGeometry(rect());
    m_close->move(16, 16);
    m_close->raise();
    updateZoomRange();
}

void ImagePreviewPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        requestClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- the video player ----

VideoPlayerPage::VideoPlayerPage(QString videoUrl, bool inkProgress, VideoPlaybackFactory factory,
                                 QWidget* parent)
    : QWidget(parent)
    , m_videoUrl(std::move(videoUrl))
    , m_factory(factory ? std::move(factory) : profileVideoFactory())
    , m_close(new RoundButton(MediaGlyph::close, ImagePreviewPage::kCloseButtonSize, 20,
                              pickText(u"Close"_s, u"关闭"_s, u"關閉"_s), this))
    , m_playPause(new RoundButton(MediaGlyph::playTriangle, kCentreButtonSize, 36,
                                  pickText(u"Play"_s, u"播放"_s, u"播放"_s), this))
    , m_slider(new QSlider(Qt::Horizontal, this))
    , m_positionLabel(new QLabel(this))
    , m_durationLabel(new QLabel(this))
    , m_errorLabel(new QLabel(playbackFailedText(), this))
    , m_spinner(new PanelSpinner(36, 3, Qt::white, this)) {
    setObjectName(u"profileVideoPlayer"_s);
    // Holds because paintEvent() fills the whole page with black first, so Qt need not clear it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    m_playedColor = inkProgress ? groupProfileInkFor(this) : AppColors::primaryFor(this);
    m_close->setObjectName(u"profileVideoClose"_s);
    m_playPause->setObjectName(u"profileVideoPlayPause"_s);
    m_slider->setObjectName(u"profileVideoSlider"_s);
    m_positionLabel->setObjectName(u"profileVideoPosition"_s);
    m_durationLabel->setObjectName(u"profileVideoDuration"_s);
    m_errorLabel->setObjectName(u"profileVideoError"_s);
    for (QLabel* label : {m_positionLabel, m_durationLabel, m_errorLabel}) {
        QFont font = label->font();
        font.setPixelSize(label == m_errorLabel ? 15 : 12);
        label->setFont(font);
        label->setStyleSheet(u"color: white; background: transparent;"_s);
        // Clicks pass through the labels to the page, so a tap on them shows or hides the controls
        // like any other.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->hide();
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A placeholder until refresh() learns the duration.
    m_slider->setRange(0, 1);
    m_slider->setStyleSheet(
        u"QSlider::groove:horizontal { height: 4px; background: #8d97a6; border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }"
        "QSlider::add-page:horizontal { background: #8d97a6; border-radius: 2px; }"
        "QSlider::handle:horizontal { background: %1; width: 12px; margin: -4px 0; border-radius: 6px; }"_s
            .arg(m_playedColor.name()));
    connect(m_close, &QAbstractButton::clicked, this, &VideoPlayerPage::closeRequested);
    // The centre button goes straight to the player, also while it still opens.
    connect(m_playPause, &QAbstractButton::clicked, this, [this] {
        // There is no player when the address was refused or none could be made.
        if (!m_player)
            return;
        if (m_player->isPlaying())
            m_player->pause();
        else
            m_player->play();
    });
    // Each move of a dragged slider seeks at once.
    connect(m_slider, &QSlider::sliderMoved, this, [this](int value) {
        if (m_player)
            m_player->seekTo(VideoPlayback::Duration(value));
    });
    // Sets the first visibility of the controls, with the spinner on.
    refresh();
    // Comes last because the coroutine runs at once up to its first suspension, so a refused
    // address reaches fail() while still inside this constructor.
    fireAndForget(initialize());
}

VideoPlayerPage::~VideoPlayerPage() {
    release();
}

// An empty factory brings back createMediaModulePlayback() for pages opened later.
void VideoPlayerPage::setPlaybackFactoryForTesting(VideoPlaybackFactory factory) {
    profileVideoFactory() = std::move(factory);
}

// May be called again without harm, as the pointer is cleared first; that also tells a suspended
// initialize() that its player is gone. The disconnect comes before dispose() so that a change
// signalled during it cannot reach refresh() on a page being destroyed.
void VideoPlayerPage::release() {
    if (VideoPlayback* player = m_player) {
        m_player = nullptr;
        disconnect(player, nullptr, this, nullptr);
        player->dispose();
        player->deleteLater();
    }
}

// A player that failed to open is kept until release(); the flag alone switches the page to its
// error view.
void VideoPlayerPage::fail(const QString& error) {
    debugPrint(u"[Video] Init error: "_s + error);
    m_failed = true;
    refresh();
}

QCoro::Task<void> VideoPlayerPage::initialize() {
    // The page can be destroyed while the coroutine waits, and only a guarded pointer can tell
    // afterwards.
    const QPointer<VideoPlayerPage> self(this);
    // Only a network address reaches the player; nothing reads a local file.
    if (!profile_media::isLoadableMediaAddress(m_videoUrl, false)) {
        fail(u"unsupported address"_s);
        co_return;
    }
    const QUrl source(m_videoUrl);
    std::unique_ptr<VideoPlayback> made = m_factory ? m_factory(source) : createMediaModulePlayback(source);
    if (!made) {
        fail(u"no player"_s);
        co_return;
    }
    VideoPlayback* player = made.release();
    // Ownership passes from the unique_ptr to the page as QObject parent.
    player->setParent(this);
    // Set before the wait, so the centre button already works on a player that is still opening.
    m_player = player;
    connect(player, &VideoPlayback::changed, this, &VideoPlayerPage::refresh);
    QCoro::Task<std::optional<QString>> opening = player->initialize();
    const std::optional<QString> error = co_await std::move(opening);
    // `self` is tested first, because reading m_player on a destroyed page would be invalid.
    if (!self || m_player != player)
        co_return;
    if (error) {
        fail(*error);
        co_return;
    }
    // Set before play(), so a refresh caused by it already shows the progress row.
    m_initialized = true;
    player->play();
    refresh();
}

// Derives the whole control state from m_controlsShown, m_initialized, m_failed and the player, so
// whoever changes one of these flags must call it afterwards.
void VideoPlayerPage::refresh() {
    const bool playing = m_player && m_player->isPlaying();
    // The cast holds because the constructor creates m_playPause as a RoundButton.
    static_cast<RoundButton*>(m_playPause)->setGlyph(playing ? MediaGlyph::pause : MediaGlyph::playTriangle);
    m_close->setVisible(m_controlsShown);
    m_playPause->setVisible(m_controlsShown && !m_failed);
    const bool progress = m_controlsShown && m_initialized && !m_failed;
    m_slider->setVisible(progress);
    m_positionLabel->setVisible(progress);
    m_durationLabel->setVisible(progress);
    // The spinner does not depend on m_controlsShown, so it stays visible when a tap hides the
    // controls.
    m_spinner->setVisible(!m_initialized && !m_failed);
    m_errorLabel->setVisible(m_failed);
    if (m_initialized && m_player) {
        const qint64 duration = qMax<qint64>(0, m_player->duration().count());
        const qint64 position = qMax<qint64>(0, m_player->position().count());
        // At least 1, so the slider keeps a real range while the duration is still 0.
        const int maximum = int(qMax<qint64>(duration, 1));
        if (m_slider->maximum() != maximum)
            m_slider->setMaximum(maximum);
        // While the user holds the handle, playback must not pull it away; the time label still
        // follows the player.
        if (!m_slider->isSliderDown())
            m_slider->setValue(int(qBound<qint64>(0, position, duration)));
        m_positionLabel->setText(formatMediaDuration(std::chrono::milliseconds(position)));
        m_durationLabel->setText(formatMediaDuration(std::chrono::milliseconds(duration)));
    }
    // The duration text may have changed its width, which moves the slider's right end.
    layoutControls();
    update();
}

void VideoPlayerPage::layoutControls() {
    m_close->move(16, 16);
    m_playPause->move((width() - kCentreButtonSize) / 2, (height() - kCentreButtonSize) / 2);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    m_errorLabel->setGeometry(0, height() / 2 + 44, width(), 24);
    const int rowHeight = 24;
    const int y = height() - 20 - rowHeight;
    const int left = m_positionLabel->fontMetrics().horizontalAdvance(u"00:00"_s) + 8;
    // Grows with the text, so a longer duration takes its room from the slider.
    const int right =
        qMax(left, m_durationLabel->fontMetrics().horizontalAdvance(m_durationLabel->text()) + 8);
    m_positionLabel->setGeometry(16, y, left, rowHeight);
    m_durationLabel->setGeometry(width() - 16 - right, y, right, rowHeight);
    m_durationLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Leaves 8 px on either side. With a width of 400 and both labels 48 wide, the slider starts
    // at 72 and is 256 wide, so it ends at 328, and the duration starts at 336.
    m_slider->setGeometry(16 + left + 8, y, qMax(0, width() - 32 - left - right - 16), rowHeight);
    m_close->raise();
    m_playPause->raise();
}

void VideoPlayerPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_failed) {
        const qreal s = ImagePreviewPage::kBrokenIconSize;
        // Sits 8 px above the centre, away from the error text below it.
        paintMediaGlyph(painter, QRectF(QRectF(rect()).center() - QPointF(s / 2, s / 2 + 8), QSizeF(s, s)),
                        MediaGlyph::brokenImage, QColor(255, 255, 255, 138));
        return;
    }
    if (!m_initialized || !m_player)
        return;
    const QImage frame = m_player->frame();
    if (frame.isNull())
        return;
    // The frame in a box of its own aspect ratio, fitted to the page.
    const qreal aspect = frame.height() > 0 ? qreal(frame.width()) / frame.height() : 1.0;
    // Fits the width first and falls back to the height. A 1920 x 1080 frame on an 800 x 800 page
    // becomes 800 x 450 with 175 px of black above and below; on an 800 x 400 page 450 is too
    // tall, so the box is about 711 x 400.
    QSizeF box(width(), width() / aspect);
    if (box.height() > height())
        box = QSizeF(height() * aspect, height());
    const QRectF target(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame);
}

void VideoPlayerPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls();
}

void VideoPlayerPage::mousePressEvent(QMouseEvent* event) {
    // An ignored press would go on to the parent, and the release that toggles the controls would
    // not come here.
    event->accept();
}

void VideoPlayerPage::mouseReleaseEvent(QMouseEvent* event) {
    // A tap outside the buttons and the slider (they take their own) shows or hides the controls.
    if (event->button() == Qt::LeftButton) {
        // Toggled on release, and refresh() applies it to the buttons and the progress row.
        m_controlsShown = !m_controlsShown;
        refresh();
    }
    event->accept();
}

void VideoPlayerPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace zuvaro::app::profiles

#include "moc_profile_media_viewers.cpp"
