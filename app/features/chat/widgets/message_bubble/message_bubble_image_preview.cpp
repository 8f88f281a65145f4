// The two picture viewers that open from messages: the gallery of a picture message or an
// album, and the viewer of one downloaded picture file.
#include "app/features/chat/widgets/message_bubble/message_bubble_image_preview.h"

#include "app/core/router/app_router.h"
#include "app/core/services/media_cache/chat_media_cache.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/shared/utils/platform_actions.h"
#include "app/shared/utils/share_service.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/views/viewer_image.h"
#include "app/shared/views/zoomable_gallery.h"
#include "app/shared/widgets/glyphs.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/network_work.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTask>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace preview_texts {
QString saving() {
    return bubble_rules::localizedUiText(u"Saving..."_s, u"正在保存..."_s, u"正在儲存..."_s);
}
QString saved() {
    return bubble_rules::localizedUiText(u"Saved to album"_s, u"已保存到相册"_s, u"已儲存到相簿"_s);
}
QString saveFailed() {
    return bubble_rules::localizedUiText(u"Save failed. Please try again."_s, u"保存失败，请重试"_s,
                                         u"儲存失敗，請重試"_s);
}
QString unableToLoad() {
    return bubble_rules::localizedUiText(u"Unable to load image"_s, u"无法加载图片"_s, u"無法載入圖片"_s);
}
}  // namespace preview_texts

namespace {

// About 60 ticks a second. The animations take their progress from the clock, so a late tick skips
// ahead instead of slowing them down.
constexpr int kPreviewTickMs = 16;
constexpr int kTopBarHeight = 56;
constexpr int kPreviewButtonSize = 44;
constexpr qreal kPreviewIconSize = 28;

enum class PreviewIcon { close, download, share };

// A white line icon on a transparent button. It refuses focus, so a click leaves the keyboard with
// the viewer page, where Escape and Back are handled.
class PreviewIconButton : public QAbstractButton {
public:
    PreviewIconButton(PreviewIcon icon, const QString& name, QWidget* parent)
        : QAbstractButton(parent), m_icon(icon) {
        setAccessibleName(name);
        setToolTip(name);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(kPreviewButtonSize, kPreviewButtonSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal s = kPreviewIconSize;
        // Centres the 28 px icon in the 44 px button, leaving a margin of 8 px that can still be
        // clicked.
        const QRectF box(QRectF(rect()).center() - QPointF(s / 2, s / 2), QSizeF(s, s));
        painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        switch (m_icon) {
            case PreviewIcon::close:
                paintGlyph(painter, box, AppGlyph::close, Qt::white, 2.2 * 24 / s);
                break;
            case PreviewIcon::download: {
                const qreal cx = box.center().x();
                painter.drawLine(QPointF(cx, box.top() + s * 0.18), QPointF(cx, box.top() + s * 0.62));
                painter.drawPolyline(QList<QPointF>{{cx - s * 0.2, box.top() + s * 0.44},
                                                    {cx, box.top() + s * 0.64},
                                                    {cx + s * 0.2, box.top() + s * 0.44}});
                painter.drawLine(QPointF(box.left() + s * 0.2, box.bottom() - s * 0.2),
                                 QPointF(box.right() - s * 0.2, box.bottom() - s * 0.2));
                break;
            }
            case PreviewIcon::share: {
                // Three dots, one on the left and two on the right, joined through the left one.
                // The lines come first so the filled dots cover their ends.
                const QPointF a(box.right() - s * 0.28, box.top() + s * 0.24);
                const QPointF b(box.left() + s * 0.28, box.center().y());
                const QPointF c(box.right() - s * 0.28, box.bottom() - s * 0.24);
                painter.drawLine(a, b);
                painter.drawLine(b, c);
                painter.setBrush(Qt::white);
                for (const QPointF& p : {a, b, c})
                    painter.drawEllipse(p, s * 0.1, s * 0.1);
                break;
            }
        }
    }

private:
    PreviewIcon m_icon;
};

qreal previewEaseOutCubic(qreal t) {
    const qreal u = 1 - t;
    return 1 - u * u * u;
}

// The extension of a picture's detected format, or "" when the bytes are no picture.
QString pictureExtension(const QByteArray& bytes) {
    // QBuffer wants a pointer to a non-const array. The copy shares its data with the original, so
    // it costs little.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return {};
    const QByteArray format = reader.format().toLower();
    // The format comes from the bytes themselves, whatever the address or file name claims. Both
    // spellings of JPEG end up as one extension.
    if (format == "jpeg" || format == "jpg")
        return u"jpg"_s;
    if (format == "png" || format == "gif" || format == "webp" || format == "bmp")
        return QString::fromLatin1(format);
    return format.isEmpty() ? QString() : QString::fromLatin1(format);
}

QString privateTemporaryFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + u"/tmp"_s;
    // Creates missing parent folders and succeeds when the folder is already there. If it fails,
    // opening the temporary file in runSave fails too and the save is reported as failed.
    QDir().mkpath(folder);
    return folder;
}

// A picture fetched with a plain GET that carries no credentials: the body of a completed 2xx
// answer, or nothing.
QCoro::Task<std::optional<QByteArray>> fetchPicture(QString url) {
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        co_return std::nullopt;
    // Lives in the coroutine's frame until the task ends. The reply is declared after it and so
    // destroyed first, while its manager still exists.
    QNetworkAccessManager network;
    QNetworkRequest request(address);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    countNetworkReply(reply.get());
    // A reply that has already finished will not emit the signal again, and waiting for it would
    // never end.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The status reads as 0 when no HTTP answer came, so that case is refused along with every
    // answer outside 2xx.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        co_return std::nullopt;
    co_return reply->readAll();
}

router::Page seeThroughPage(std::function<QWidget*()> builder) {
    router::Page page;
    page.kind = router::PageKind::fade;
    // Keeps the page below visible, which the viewers need because their background turns lighter
    // while a picture is dragged.
    page.opaque = false;
    page.view = [builder = std::move(builder)](const router::RouterState&) { return builder(); };
    return page;
}

// Pushes `page` and pops it when its view asks to close, if it is still on top.
template <typename PageType>
void pushViewer(ProviderContainer& container, const QString& name, std::function<PageType*()> make) {
    router::Router& router = container.read(appRouterProvider);
    QPointer<router::Router> guard(&router);
    // The page's key is known only after the push, yet the close handler is set up while the view
    // is being built. Both share this string: it is filled in below and read when the view asks to
    // close.
    auto key = std::make_shared<QString>();
    router.pushPage(name, seeThroughPage([make, guard, key]() -> QWidget* {
                        PageType* view = make();
                        QObject::connect(view, &PageType::closeRequested, view, [guard, key] {
                            // If another page has been pushed on top meanwhile, a pop would remove
                            // that one instead, so the request is dropped. The router itself may
                            // also be gone by then.
                            if (!guard || guard->stack().isEmpty() || guard->stack().last().key != *key)
                                return;
                            guard->pop();
                        });
                        return view;
                    }));
    if (!router.stack().isEmpty())
        *key = router.stack().last().key;
}

}  // namespace

void openImagePreview(MessageBubble& host, const PreviewRequest& request) {
    openImagePreview(host.container(), request);
}

void openImagePreview(ProviderContainer& container, const PreviewRequest& request) {
    // The request is captured by value because the router calls the builder itself, not this
    // function.
    pushViewer<ImagePreviewPage>(container, u"imagePreview"_s, [request]() {
        return new ImagePreviewPage(request.imageUrl, request.isLocal, request.items, request.initialIndex);
    });
}

void openLocalImagePreview(ProviderContainer& container, const QString& imagePath, const QString& title) {
    pushViewer<LocalImagePreviewPage>(container, u"localImagePreview"_s, [imagePath, title]() {
        return new LocalImagePreviewPage(imagePath, title);
    });
}

// ---- the gallery viewer ----

ImagePreviewPage::ImagePreviewPage(QString imageUrl, bool isLocal, QList<PreviewImageItem> items,
                                   int initialIndex, QWidget* parent)
    : QWidget(parent), m_animController(new ClockTimer(this)), m_controlsFade(new ClockTimer(this)) {
    // Entries with a blank address are dropped. If none remain, the single picture from the
    // request takes their place, so the gallery has at least one page and the bounds for the
    // starting index are valid.
    for (const PreviewImageItem& item : std::as_const(items)) {
        if (!item.url.trimmed().isEmpty())
            m_items.append(item);
    }
    if (m_items.isEmpty())
        m_items.append(PreviewImageItem{imageUrl, isLocal});
    m_currentIndex = qBound(0, initialIndex, int(m_items.size()) - 1);
    // One flag for each page, read and set by loadPage so that no picture is requested twice.
    m_requested = QList<bool>(m_items.size(), false);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);

    m_gallery = new ZoomableGallery(int(m_items.size()), m_currentIndex, this);
    connect(m_gallery, &ZoomableGallery::tapped, this, [this](bool) { toggleControls(); });
    // Swiping to another page brings the controls back even if a tap had hidden them, so the new
    // counter can be seen.
    connect(m_gallery, &ZoomableGallery::currentIndexChanged, this, [this](int index) {
        m_currentIndex = index;
        m_showControls = true;
        m_counter->setText(counterText());
        loadPage(index);
        updateTopBar();
    });
    connect(m_gallery, &ZoomableGallery::verticalDragStarted, this, &ImagePreviewPage::onVerticalDragStart);
    connect(m_gallery, &ZoomableGallery::verticalDragMoved, this, &ImagePreviewPage::onVerticalDragUpdate);
    connect(m_gallery, &ZoomableGallery::verticalDragEnded, this, &ImagePreviewPage::onVerticalDragEnd);

    m_topBar = new QWidget(this);
    m_topBar->setObjectName(u"image_preview_top_bar"_s);
    // One effect on the bar fades the buttons and the counter together.
    m_topBarEffect = new QGraphicsOpacityEffect(m_topBar);
    m_topBarEffect->setOpacity(1);
    m_topBar->setGraphicsEffect(m_topBarEffect);
    m_close = new PreviewIconButton(PreviewIcon::close, u"Close"_s, m_topBar);
    m_save = new PreviewIconButton(PreviewIcon::download, u"Save"_s, m_topBar);
    m_counter = new QLabel(counterText(), m_topBar);
    QFont font = m_counter->font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    m_counter->setFont(font);
    m_counter->setStyleSheet(u"color: white; background: transparent;"_s);
    m_counter->setAlignment(Qt::AlignCenter);
    m_counter->setVisible(m_items.size() >= 2);
    connect(m_close, &QAbstractButton::clicked, this, &ImagePreviewPage::close);
    connect(m_save, &QAbstractButton::clicked, this, &ImagePreviewPage::saveImage);

    // The two timers are separate so that the picture can glide back while the bar is still
    // fading.
    m_animController->setInterval(kPreviewTickMs);
    connect(m_animController, &ClockTimer::timeout, this, &ImagePreviewPage::onResetTick);
    m_controlsFade->setInterval(kPreviewTickMs);
    connect(m_controlsFade, &ClockTimer::timeout, this, &ImagePreviewPage::onControlsFadeTick);

    // The visible page goes first, then its neighbours so that a first swipe finds its picture
    // under way. loadPage ignores the index before the first or after the last.
    loadPage(m_currentIndex);
    loadPage(m_currentIndex - 1);
    loadPage(m_currentIndex + 1);
}

ImagePreviewPage::~ImagePreviewPage() = default;

QString ImagePreviewPage::counterText() const {
    if (m_items.size() < 2)
        return {};
    return QString::number(m_currentIndex + 1) + u'/' + QString::number(m_items.size());
}

// Dragging hides the bar without touching the tap's choice, so after a drag that does not close
// the viewer the bar returns to whatever the user had set.
bool ImagePreviewPage::topBarVisible() const {
    return m_showControls && !m_isDragging;
}

// The flag is set before loading starts and is not cleared on failure, so a page that failed stays
// failed for as long as this viewer is open.
void ImagePreviewPage::loadPage(int index) {
    if (index < 0 || index >= m_items.size() || m_requested.at(index))
        return;
    m_requested[index] = true;
    fireAndForget(loadPicture(index));
}

// Finds the picture by one of three routes: decoding an inline data address, reading a local file,
// or going to the network. Decoding runs on a worker thread to keep the window responsive. Every
// route that fails leaves the image null, which ends in the gallery's failed state.
QCoro::Task<void> ImagePreviewPage::loadPicture(int index) {
    // The viewer can be closed during any wait. After each one, `this` may be used only once the
    // pointer has been checked, which is also why the item is copied into the frame.
    const QPointer<ImagePreviewPage> self(this);
    const PreviewImageItem item = m_items.at(index);
    QImage image;
    if (item.url.startsWith(u"data:image/")) {
        if (const std::optional<QByteArray> bytes = media_rules::decodeDataImage(item.url))
            image = co_await QtConcurrent::run(decodeViewerImageBytes, *bytes);
    } else if (item.isLocal) {
        image = co_await QtConcurrent::run(decodeViewerImageFile, item.url);
    } else {
        const MediaSourceDecision decision = MediaSourcePolicy::decide(item.url);
        if (decision.isAllowed() && decision.source->kind == MediaSource::Kind::network) {
            std::optional<QString> file;
            // With a cache present its file is the only source: no file means a failed page, not a
            // second download. The direct fetch below serves the case where no cache exists at
            // all.
            if (ChatMediaCache* cache = ChatMediaCacheManager::current())
                file = co_await cache->getSingleFile(decision.source->location);
            if (!self)
                co_return;
            if (file) {
                image = co_await QtConcurrent::run(decodeViewerImageFile, *file);
            } else if (!ChatMediaCacheManager::current()) {
                const std::optional<QByteArray> bytes = co_await fetchPicture(decision.source->location);
                if (bytes)
                    image = co_await QtConcurrent::run(decodeViewerImageBytes, *bytes);
            }
        }
    }
    if (!self)
        co_return;
    if (image.isNull())
        m_gallery->setFailed(index);
    else
        m_gallery->setPicture(index, std::move(image));
}

void ImagePreviewPage::toggleControls() {
    m_showControls = !m_showControls;
    updateTopBar();
}

void ImagePreviewPage::onVerticalDragStart() {
    // Stops a glide back that is still running, which would otherwise fight the finger over the
    // offset. The drag goes on from wherever the picture is.
    m_animController->stop();
    m_isDragging = true;
    updateTopBar();
}

void ImagePreviewPage::onVerticalDragUpdate(qreal deltaY) {
    m_dragOffset += deltaY;
    recompute();
}

// Distance or speed alone is enough to close, upwards as well as downwards. Anything less starts
// the glide back. The dragging flag is cleared first because updateTopBar depends on it.
void ImagePreviewPage::onVerticalDragEnd(qreal velocityY) {
    m_isDragging = false;
    if (std::abs(m_dragOffset) > kCloseDistance || std::abs(velocityY) > kCloseSpeed) {
        updateTopBar();
        close();
        return;
    }
    // The glide is computed from this starting offset and time, not from the offset of the tick
    // before.
    m_resetFrom = m_dragOffset;
    m_resetStartMs = Clock::current().elapsedMs();
    m_animController->start();
    updateTopBar();
}

void ImagePreviewPage::onResetTick() {
    const qreal t = qBound<qreal>(0, qreal(Clock::current().elapsedMs() - m_resetStartMs) / kResetMs, 1);
    // A picture let go at 200 px is 25 px from its place halfway through, as 1 - 0.875 = 0.125 of
    // the way remains. The last tick sets exactly 0 so no remainder is left behind.
    m_dragOffset = m_resetFrom * (1 - previewEaseOutCubic(t));
    if (t >= 1) {
        m_dragOffset = 0;
        m_animController->stop();
    }
    recompute();
}

// Derives scale and background from the offset alone, so dragging and gliding back look the same.
// Halfway through the range the picture is at 0.85 and the background at 0.75; beyond the range
// they stay at 0.7 and 0.5.
void ImagePreviewPage::recompute() {
    const qreal p = qBound<qreal>(0, std::abs(m_dragOffset) / kDragRange, 1);
    m_scale = 1 - 0.3 * p;
    m_backgroundOpacity = 1 - 0.5 * p;
    m_gallery->setPictureTransform(m_dragOffset, m_scale);
    update();
}

// Clicks are switched on or off at once while the opacity follows over time, so a button that is
// fading out cannot be pressed. Starting from the present opacity avoids a jump when the direction
// changes in the middle of a fade.
void ImagePreviewPage::updateTopBar() {
    const bool shown = topBarVisible();
    m_topBar->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    m_close->setEnabled(shown);
    m_save->setEnabled(shown);
    m_fadeFrom = m_barOpacity;
    m_fadeStartMs = Clock::current().elapsedMs();
    m_controlsFade->start();
}

void ImagePreviewPage::onControlsFadeTick() {
    // The target is read again on every tick. Any change to what topBarVisible() looks at should
    // still go through updateTopBar, or the timer may not be running.
    const qreal target = topBarVisible() ? 1 : 0;
    const qreal t =
        qBound<qreal>(0, qreal(Clock::current().elapsedMs() - m_fadeStartMs) / kControlsFadeMs, 1);
    m_barOpacity = m_fadeFrom + (target - m_fadeFrom) * t;
    if (t >= 1) {
        m_barOpacity = target;
        m_controlsFade->stop();
    }
    m_topBarEffect->setOpacity(m_barOpacity);
    // At zero opacity the bar is really hidden; the first tick of a fade in that raises the
    // opacity shows it again.
    m_topBar->setVisible(m_barOpacity > 0);
}

void ImagePreviewPage::saveImage() {
    fireAndForget(runSave());
}

// Collects the picture's original bytes, checks that they are a picture, writes them to a
// temporary file and hands that to the photo album. Any step that fails leads to the one failure
// message at the end.
QCoro::Task<void> ImagePreviewPage::runSave() {
    const QPointer<ImagePreviewPage> self(this);
    // The bars show on the window, so they outlive the viewer.
    const QPointer<QWidget> window(this->window());
    PlainSnackBar::show(this, preview_texts::saving(),
                        {.duration = std::chrono::milliseconds(2000), .mark = PlainSnackBar::Mark::spinner});
    // Copied now, because the user may swipe to another page while the save is waiting.
    const PreviewImageItem item = currentItem();

    QByteArray bytes;
    bool ok = false;
    if (item.isLocal) {
        QFile file(item.url);
        // The isFile test turns away folders and missing paths before opening.
        if (QFileInfo(item.url).isFile() && file.open(QIODevice::ReadOnly)) {
            bytes = file.readAll();
            ok = true;
        }
    } else if (item.url.startsWith(u"data:image/")) {
        if (const std::optional<QByteArray> decoded = media_rules::decodeDataImage(item.url)) {
            bytes = *decoded;
            ok = true;
        }
    } else {
        const MediaSourceDecision decision = MediaSourcePolicy::decide(item.url);
        if (decision.isAllowed() && decision.source->kind == MediaSource::Kind::network) {
            // loadPicture passes on a decoded image and keeps no bytes, so the file is fetched
            // again to save it as it was sent.
            if (const std::optional<QByteArray> fetched = co_await fetchPicture(decision.source->location)) {
                bytes = *fetched;
                ok = true;
            }
        }
    }
    // Only a picture is saved: an error page or a broken file is a failed save.
    const QString extension = ok ? pictureExtension(bytes) : QString();
    bool saved = false;
    if (!extension.isEmpty()) {
        // Qt replaces the X's with a unique name. The extension stays at the end, so the file's
        // type can be told from its name.
        QTemporaryFile temporary(privateTemporaryFolder() + u"/save_XXXXXX."_s + extension);
        // A short write or a failed flush, as on a full disk, must not put half a picture in the
        // album.
        if (temporary.open() && temporary.write(bytes) == bytes.size() && temporary.flush()) {
            // Closing releases the handle but leaves the file in place until the object is
            // destroyed, so the album can read it during the waits below.
            temporary.close();
            bool granted = co_await PhotoAlbumSaver::hasPermission();
            // The user is asked only when permission is not there yet; a refusal counts as a
            // failed save.
            if (!granted)
                granted = co_await PhotoAlbumSaver::requestPermission();
            if (granted) {
                const QString name = u"Zuvaro_"_s +
                                     QString::number(Clock::current().now().millisecondsSinceEpoch()) + u'.' +
                                     extension;
                const std::optional<QString> path =
                    co_await PhotoAlbumSaver::saveImage(temporary.fileName(), name);
                // A returned path is not enough: the file has to exist before success is reported.
                saved = path && QFileInfo::exists(*path);
            }
        }
        // The temporary file goes with `temporary` here, whatever happened.
    }
    if (!self)
        co_return;  // the viewer closed meanwhile: no bar
    // Emitted for success and failure alike, but not when the viewer has closed in the meantime.
    Q_EMIT saveFinished(saved);
    if (!window)
        co_return;
    if (saved) {
        PlainSnackBar::show(window, preview_texts::saved(),
                            {.background = PlainSnackBar::successBackground(),
                             .duration = std::chrono::milliseconds(2000),
                             .mark = PlainSnackBar::Mark::check});
    } else {
        PlainSnackBar::show(
            window, preview_texts::saveFailed(),
            {.background = PlainSnackBar::failureBackground(), .mark = PlainSnackBar::Mark::error});
    }
}

// Button, key and drag all end here and may come in quick succession. The flag lets one request
// through; pushViewer answers it by popping the page.
void ImagePreviewPage::close() {
    if (m_closing)
        return;
    m_closing = true;
    m_animController->stop();
    Q_EMIT closeRequested();
}

void ImagePreviewPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Two layers of black: a constant one under one that lightens with the drag, from full to half
    // opacity. However far the picture is pulled, the first layer keeps dimming the page below.
    painter.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * kBarrierOpacity))));
    painter.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * backgroundOpacity()))));
}

void ImagePreviewPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_gallery->setGeometry(rect());
    m_topBar->setGeometry(0, 0, width(), kTopBarHeight);
    m_close->move(8, (kTopBarHeight - kPreviewButtonSize) / 2);
    m_save->move(width() - 8 - kPreviewButtonSize, (kTopBarHeight - kPreviewButtonSize) / 2);
    // Leaves 60 px free on both sides, not just where a button needs it, so the counter is centred
    // on the window. On a very narrow window the width stops at 0.
    m_counter->setGeometry(kPreviewButtonSize + 16, 0, qMax(0, width() - 2 * (kPreviewButtonSize + 16)),
                           kTopBarHeight);
    // The gallery fills the whole page, so the bar has to be put above it to be seen and clicked.
    m_topBar->raise();
}

void ImagePreviewPage::keyPressEvent(QKeyEvent* event) {
    // Back is the system key on Android. Accepting the event stops it from reaching a parent,
    // which could act on the same press again.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ImagePreviewPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Key presses reach the page only while it has focus.
    setFocus(Qt::OtherFocusReason);
}

// ---- the local picture viewer ----

LocalImagePreviewPage::LocalImagePreviewPage(QString imagePath, QString title, QWidget* parent)
    : QWidget(parent), m_imagePath(std::move(imagePath)), m_title(std::move(title)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    m_gallery = new ZoomableGallery(1, 0, this);
    m_gallery->setZoomRange(0.5, 4.0);
    m_gallery->setZoom(1);
    // The gallery's own broken picture icon is turned off because paintEvent draws a larger one
    // with a message.
    m_gallery->setBrokenIconSize(0);
    // Unlike the gallery viewer, where every tap toggles the bar, a tap beside the picture closes
    // this one and a tap on it does nothing.
    connect(m_gallery, &ZoomableGallery::tapped, this, [this](bool onPicture) {
        if (!onPicture)
            close();
    });
    connect(m_gallery, &ZoomableGallery::verticalDragMoved, this,
            &LocalImagePreviewPage::onVerticalDragUpdate);
    connect(m_gallery, &ZoomableGallery::verticalDragEnded, this, &LocalImagePreviewPage::onVerticalDragEnd);

    m_topBar = new QWidget(this);
    m_close = new PreviewIconButton(PreviewIcon::close, u"Close"_s, m_topBar);
    m_share = new PreviewIconButton(PreviewIcon::share, u"Share"_s, m_topBar);
    m_titleLabel = new QLabel(m_topBar);
    QFont font = m_titleLabel->font();
    font.setPixelSize(16);
    font.setWeight(QFont::Medium);
    m_titleLabel->setFont(font);
    m_titleLabel->setStyleSheet(u"color: white; background: transparent;"_s);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    connect(m_close, &QAbstractButton::clicked, this, &LocalImagePreviewPage::close);
    connect(m_share, &QAbstractButton::clicked, this,
            [path = m_imagePath] { fireAndForget(ShareService::shareFile(path)); });
    fireAndForget(load());
}

LocalImagePreviewPage::~LocalImagePreviewPage() = default;

// Returns the text as cut to fit, not the full title. It is empty until the first resize sets it.
QString LocalImagePreviewPage::shownTitle() const {
    return m_titleLabel->text();
}

// Decodes on a worker thread. The page may close meanwhile, so nothing of it is touched before the
// pointer check. The repaint at the end brings up the failure message if the file was no picture.
QCoro::Task<void> LocalImagePreviewPage::load() {
    const QPointer<LocalImagePreviewPage> self(this);
    QImage image = co_await QtConcurrent::run(decodeViewerImageFile, m_imagePath);
    if (!self)
        co_return;
    m_failed = image.isNull();
    if (m_failed)
        m_gallery->setFailed(0);
    else
        m_gallery->setPicture(0, std::move(image));
    update();
}

void LocalImagePreviewPage::onVerticalDragUpdate(qreal deltaY) {
    m_dragOffset += deltaY;
    // Shrinks by a fifth for every 100 px: 0.8 at 100, and 0.5 from 250 px on, in either
    // direction.
    m_scale = qBound<qreal>(0.5, 1 - std::abs(m_dragOffset) / 500, 1.0);
    m_gallery->setPictureTransform(m_dragOffset, m_scale);
}

// Uses the gallery viewer's closing limits so that both feel alike, but otherwise puts the picture
// back at once, without a glide.
void LocalImagePreviewPage::onVerticalDragEnd(qreal velocityY) {
    if (std::abs(m_dragOffset) > ImagePreviewPage::kCloseDistance ||
        std::abs(velocityY) > ImagePreviewPage::kCloseSpeed) {
        close();
        return;
    }
    m_dragOffset = 0;
    m_scale = 1;
    m_gallery->setPictureTransform(0, 1);
}

void LocalImagePreviewPage::close() {
    if (m_closing)
        return;
    m_closing = true;
    Q_EMIT closeRequested();
}

void LocalImagePreviewPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * ImagePreviewPage::kBarrierOpacity))));
    if (!m_failed)
        return;
    QColor muted(Qt::white);
    muted.setAlphaF(0.54f);
    const QPointF centre = QRectF(rect()).center();
    // The icon covers 52 above to 12 below the middle and the text starts 20 below it. That leaves
    // 8 px between them and keeps the pair roughly centred.
    media_rules::paintImageIcon(painter, QRectF(centre.x() - 32, centre.y() - 52, 64, 64), muted, true, true);
    QFont font = this->font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(muted);
    painter.drawText(QRectF(0, centre.y() + 20, width(), 24), Qt::AlignHCenter | Qt::AlignTop,
                     preview_texts::unableToLoad());
}

void LocalImagePreviewPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_gallery->setGeometry(rect());
    m_topBar->setGeometry(0, 0, width(), kTopBarHeight);
    m_close->move(8, (kTopBarHeight - kPreviewButtonSize) / 2);
    m_share->move(width() - 8 - kPreviewButtonSize, (kTopBarHeight - kPreviewButtonSize) / 2);
    const int titleWidth = qMax(0, width() - 2 * (kPreviewButtonSize + 16));
    m_titleLabel->setGeometry(kPreviewButtonSize + 16, 0, titleWidth, kTopBarHeight);
    // Cut from the full title each time, so a window that grows wider shows more of it again.
    m_titleLabel->setText(QFontMetrics(m_titleLabel->font()).elidedText(m_title, Qt::ElideRight, titleWidth));
    m_topBar->raise();
}

void LocalImagePreviewPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LocalImagePreviewPage::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
}

void LocalImagePreviewPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

}  // namespace zuvaro::app

#include "moc_message_bubble_image_preview.cpp"
