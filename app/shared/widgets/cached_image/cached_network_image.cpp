/*
 * Loads a picture from a web address, a data address or a local file, decodes it on a worker
 * thread and paints it clipped, with a placeholder or an error look while there is none.
 * maybeStart() sets off the first load once a size is known; later changes of address or size go
 * through restart(), which raises the generation number and launches load(). That coroutine tries
 * the pixmap cache first and ends in present() or fail(), unless a newer load has overtaken it.
 * After a wait it must check that the view still exists and its generation is current before it
 * touches a member.
 */
#include "app/shared/widgets/cached_image/cached_network_image.h"

#include "app/core/services/media_cache/chat_media_cache.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/core/theme/app_colors.h"
#include "app/shared/views/media_bytes_loader.h"
#include "app/shared/views/media_source_policy.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QResizeEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Sets only how often the fade repaints; the opacity itself comes from the clock, so a late tick
// doesn't lengthen the fade.
constexpr int kFadeTickMs = 16;

// Reads a picture at no more than what `target` needs under `fit` (never enlarged).
QImage decodeScaled(QIODevice* device, QSize target, BoxFit fit) {
    QImageReader reader(device);
    // Applies the orientation stored in the picture when it is read; the size below is still the
    // one before that turn.
    reader.setAutoTransform(true);
    // Invalid when the format can't tell its size before decoding; the picture is then read at
    // full size.
    const QSize stored = reader.size();
    if (stored.isValid() && !stored.isEmpty() && target.isValid() && !target.isEmpty()) {
        // The shown picture is the stored one turned by its orientation.
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        // The scale has to be worked out on the turned sides: 4000x3000 stored with a quarter turn
        // shows as 3000x4000, so a 300x300 target under cover gives max(0.1, 0.075) = 0.1.
        const QSizeF shown = turned ? QSizeF(stored.height(), stored.width()) : QSizeF(stored);
        const qreal sx = target.width() / shown.width();
        const qreal sy = target.height() / shown.height();
        // Cover has to fill both sides and takes the larger ratio; otherwise the picture has to
        // fit within both and the smaller one counts.
        const qreal scale = fit == BoxFit::cover ? qMax(sx, sy) : qMin(sx, sy);
        if (scale < 1) {
            // The reader scales before it turns, so this size is in stored axes: 400x300 in the
            // example, shown as 300x400. The minimum of 1 keeps a very thin picture from rounding
            // to an empty size.
            reader.setScaledSize(
                QSize(qMax(1, qRound(stored.width() * scale)), qMax(1, qRound(stored.height() * scale))));
        }
    }
    return reader.read();
}

// Runs on a worker thread. The bytes come by value because the buffer only points at them, and
// they must last until the read is done.
QImage decodeBytes(QByteArray bytes, QSize target, BoxFit fit) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return decodeScaled(&buffer, target, fit);
}

QImage decodeFile(QString path, QSize target, BoxFit fit) {
    // Only a regular file: never a pipe or a device, which would block or read forever.
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A null image is how the decoders report failure; the error text is chosen by their
        // callers.
        return {};
    }
    return decodeScaled(&file, target, fit);
}

}  // namespace

void CachedImageOptions::defaultPlaceholder(QPainter& painter, const QRectF& box, const QWidget* context) {
    painter.fillRect(box, AppColors::inputBackgroundFor(context));
}

void CachedImageOptions::defaultError(QPainter& painter, const QRectF& box, const QWidget* context) {
    painter.fillRect(box, AppColors::inputBackgroundFor(context));
    // A small picture frame with a crack through it.
    const qreal side = qMin(box.width(), box.height()) * 0.4;
    // A box whose shorter side is under 15 gets the fill alone, as 0.4 of it is less than 6.
    if (side < 6) {
        return;
    }
    // The frame is only 0.8 as high as it is wide but starts half a side above the centre, so it
    // sits slightly high in the box.
    const QRectF mark(box.center().x() - side / 2, box.center().y() - side / 2, side, side * 0.8);
    QPen pen(AppColors::textTertiaryFor(context), qMax(1.0, side / 12));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(mark, side / 10, side / 10);
    painter.drawPolyline(QList<QPointF>{{mark.left() + side * 0.55, mark.top()},
                                        {mark.left() + side * 0.42, mark.center().y()},
                                        {mark.left() + side * 0.6, mark.center().y() + side * 0.1},
                                        {mark.left() + side * 0.48, mark.bottom()}});
}

CachedNetworkImage::CachedNetworkImage(QString url, CachedImageOptions options, QWidget* parent)
    : QWidget(parent), m_url(std::move(url)), m_options(std::move(options)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // With a decode size the load starts here, before a caller can connect to the signals;
    // status() tells how far it has got.
    maybeStart();
}

CachedNetworkImage::~CachedNetworkImage() = default;

// Size and fit are part of the key because the same address decodes to different pixmaps. The
// location is appended instead of passed to arg(), so percent signs in an address are not taken
// for place markers.
QString CachedNetworkImage::cacheKey(const QString& location, QSize devicePixels, BoxFit fit) {
    return u"cached_network_image|%1x%2|%3|"_s.arg(devicePixels.width())
               .arg(devicePixels.height())
               .arg(fit == BoxFit::cover ? u"cover"_s : u"contain"_s) +
           location;
}

QSize CachedNetworkImage::decodeSizeFor(const QSizeF& layoutBound) {
    const auto side = [](qreal bound) {
        // Written as a negated comparison so that NaN also ends up at 280, along with zero,
        // negative and infinite bounds.
        if (!(bound > 0) || !std::isfinite(bound))
            return 280;
        // A bound of 90 doubles to 180 and is raised to 200, 150 gives 300, and 400 doubles to 800
        // and is cut to 560.
        return qBound(200, int(std::lround(bound * 2)), 560);
    };
    return QSize(side(layoutBound.width()), side(layoutBound.height()));
}

// Before the first load only the address is stored, unless a decode size or visibility lets
// loading start now.
void CachedNetworkImage::setUrl(const QString& url) {
    if (url == m_url) {
        return;
    }
    m_url = url;
    if (m_started) {
        restart();
    } else {
        maybeStart();
    }
}

qreal CachedNetworkImage::imageOpacity() const {
    return m_opacity;
}

QSize CachedNetworkImage::devicePixelTarget() const {
    const QSize logical = m_options.decodeSize.value_or(size());
    const qreal ratio = devicePixelRatioF();
    // Rounded up so that the decoded picture doesn't fall short of the pixels it covers: 101
    // logical pixels at a ratio of 1.25 need 127.
    return QSize(qCeil(logical.width() * ratio), qCeil(logical.height() * ratio));
}

void CachedNetworkImage::setDecodeSize(std::optional<QSize> logicalSize) {
    if (logicalSize == m_options.decodeSize) {
        return;
    }
    m_options.decodeSize = logicalSize;
    // The size may be just what the first load was waiting for.
    if (!m_started) {
        maybeStart();
        return;
    }
    // A failed picture is not tried again for a new size, and nothing is decoded when the new size
    // comes to the same device pixels as the last load.
    if (m_status != Status::failed && devicePixelTarget() != m_loadedTarget) {
        const bool keep = m_options.keepOldImageOnUrlChange;
        // Borrowed for this one call: restart() reads the option before it returns, so the
        // caller's own setting can be put back right after.
        m_options.keepOldImageOnUrlChange = true;
        restart();
        m_options.keepOldImageOnUrlChange = keep;
    }
}

void CachedNetworkImage::maybeStart() {
    // Without a decode size the size is known once the view is shown.
    if (m_started || (!m_options.decodeSize && !isVisible())) {
        return;
    }
    // Stays true from here on; later loads go straight to restart().
    m_started = true;
    restart();
}

void CachedNetworkImage::restart() {
    // Makes a load still under way outdated: it is not cancelled, but leaves without a signal at
    // its next check.
    const quint64 generation = ++m_generation;
    // The old fade must end with the old load, or its ticks would go on changing the opacity of a
    // picture that is kept.
    m_fadeTimer.reset();
    m_opacity = 1;
    m_error.clear();
    m_status = Status::loading;
    if (!m_options.keepOldImageOnUrlChange) {
        m_pixmap = QPixmap();
    }
    update();
    // The coroutine runs at once up to its first wait, so on a pixmap cache hit loaded() is
    // emitted before this call returns.
    fireAndForget(load(generation));
}

// Uses the view only to start the fetch and touches no member after a wait, so the check its
// caller makes afterwards is enough. `error` points into the caller's coroutine, which outlives
// this one by awaiting it; it is written only on failure.
QCoro::Task<QImage> CachedNetworkImage::loadDirect(QString location, QSize target, BoxFit fit,
                                                   QString* error) {
    const MediaBytes bytes = co_await loadMediaBytes(location, this);
    if (!bytes.ok()) {
        *error = bytes.error;
        co_return QImage();
    }
    QImage image = co_await QtConcurrent::run(decodeBytes, bytes.bytes, target, fit);
    if (image.isNull())
        *error = u"Cannot decode image"_s;
    co_return image;
}

QCoro::Task<void> CachedNetworkImage::load(quint64 generation) {
    const QPointer<CachedNetworkImage> self(this);
    // Size and fit are fixed before the first wait, so the key and the decoding agree even if the
    // view is resized meanwhile; resizeEvent() compares against the size kept in m_loadedTarget.
    const QSize target = devicePixelTarget();
    const BoxFit fit = m_options.fit;
    m_loadedTarget = target;

    if (m_options.localFile) {
        const QString path = m_url;
        // The prefix keeps a path from sharing a key with an address of the same text.
        const QString key = cacheKey(u"file:"_s + path, target, fit);
        QPixmap cached;
        if (QPixmapCache::find(key, &cached)) {
            present(cached, false);
            co_return;
        }
        QImage image = co_await QtConcurrent::run(decodeFile, path, target, fit);
        // The pointer has to be tested first: m_generation belongs to the view and can't be read
        // once that is gone.
        if (!self || generation != m_generation)
            co_return;
        if (image.isNull()) {
            fail(u"Cannot decode image"_s);
            co_return;
        }
        QPixmap pixmap = QPixmap::fromImage(std::move(image));
        QPixmapCache::insert(key, pixmap);
        present(std::move(pixmap), true);
        co_return;
    }

    const MediaSourceDecision decision = MediaSourcePolicy::decide(m_url);
    // A file is refused here even when the policy allows it; local files load only through the
    // option above.
    if (!decision.isAllowed() || decision.source->kind == MediaSource::Kind::file) {
        fail(decision.isAllowed() ? u"Only web and data addresses are loaded"_s : decision.error);
        co_return;
    }
    const MediaSource source = *decision.source;
    QPixmap cached;
    // This key holds neither size nor fit, so a prefetched picture is taken as it was decoded,
    // ahead of the one made for this view.
    if (m_options.usePrefetched &&
        QPixmapCache::find(ChatMediaCacheManager::imageCacheKey(source.location), &cached)) {
        present(cached, false);
        co_return;
    }
    const QString key = cacheKey(source.location, target, fit);
    if (QPixmapCache::find(key, &cached)) {
        present(cached, false);
        co_return;
    }

    QImage image;
    QString error;
    bool throughCache = false;
    if (source.kind == MediaSource::Kind::data) {
        const std::optional<QByteArray> bytes = decodeDataUrl(source.location);
        if (!bytes) {
            fail(u"Malformed data address"_s);
            co_return;
        }
        image = co_await QtConcurrent::run(decodeBytes, *bytes, target, fit);
        if (image.isNull())
            error = u"Cannot decode image"_s;
    } else if (ChatMediaCache* cache = ChatMediaCacheManager::current()) {
        throughCache = true;
        std::optional<QString> file;
        if (m_options.storedMaxSize) {
            file = co_await cache->getImageFile(source.location, m_options.storedMaxSize->width(),
                                                m_options.storedMaxSize->height());
        } else {
            // The cache is asked for a file it already has before a download is started.
            file = cache->getFileFromCache(source.location);
            if (!file)
                file = co_await cache->downloadFile(source.location);
        }
        // Checked here as well, so that an outdated load doesn't go on to decode the file.
        if (!self || generation != m_generation) {
            co_return;
        }
        if (!file) {
            // The image stays null, which leads to the direct retry below or, without one, to
            // fail().
            error = u"Download failed"_s;
        } else {
            image = co_await QtConcurrent::run(decodeFile, *file, target, fit);
            if (image.isNull())
                error = u"Cannot decode image"_s;
        }
    } else {
        // No cache outside a running app (or after it ended): the picture is fetched as it is.
        image = co_await loadDirect(source.location, target, fit, &error);
    }
    // Covers the waits of all the branches above, and comes before the options are read again.
    if (!self || generation != m_generation) {
        co_return;
    }
    if (image.isNull() && !m_options.retryDiagnosticArea.isEmpty() &&
        source.kind == MediaSource::Kind::network) {
        const QString area = m_options.retryDiagnosticArea;
        // Without the cache the picture was already fetched directly, so there is no second
        // attempt and only the later line is logged.
        if (throughCache) {
            debugPrintRedacted(u'[' + area + u"] cached image failed: "_s + source.location + u" error="_s +
                               error);
            // From here the text has to describe the direct attempt, which is the one the next
            // line and fail() report.
            error.clear();
            image = co_await loadDirect(source.location, target, fit, &error);
            if (!self || generation != m_generation)
                co_return;
        }
        if (image.isNull())
            debugPrintRedacted(u'[' + area + u"] native image failed: "_s + source.location + u" error="_s +
                               error);
    }
    if (image.isNull()) {
        fail(error.isEmpty() ? u"Cannot decode image"_s : error);
        co_return;
    }
    // Pixmaps are made here on the UI thread; the workers hand back a QImage, which may be used on
    // any thread.
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, pixmap);
    present(std::move(pixmap), true);
}

// `fade` is false for pictures found in the pixmap cache, which appear at once. A previous picture
// that was kept is replaced straight away, so the new one fades in over the placeholder, not over
// the old one.
void CachedNetworkImage::present(QPixmap pixmap, bool fade) {
    m_pixmap = std::move(pixmap);
    m_status = Status::loaded;
    m_fadeTimer.reset();
    m_opacity = 1;
    // A duration of 0 shows the picture at once and also keeps onFadeTick() from dividing by zero.
    if (fade && m_options.fadeInDuration.count() > 0) {
        m_opacity = 0;
        m_fadeStartMs = Clock::current().elapsedMs();
        m_fadeTimer = std::make_unique<ClockTimer>();
        m_fadeTimer->setInterval(kFadeTickMs);
        connect(m_fadeTimer.get(), &ClockTimer::timeout, this, &CachedNetworkImage::onFadeTick);
        m_fadeTimer->start();
    }
    update();
    // Emitted last, when picture, status and opacity are settled, because a slot may read them or
    // set another address.
    Q_EMIT loaded();
}

void CachedNetworkImage::onFadeTick() {
    const qint64 passed = Clock::current().elapsedMs() - m_fadeStartMs;
    // 125 ms into a fade of 500 gives 0.25; a tick that comes after the end is held at 1.
    m_opacity = qBound(0.0, qreal(passed) / qreal(m_options.fadeInDuration.count()), 1.0);
    if (m_opacity >= 1) {
        m_fadeTimer.reset();
    }
    update();
}

void CachedNetworkImage::fail(const QString& error) {
    m_status = Status::failed;
    m_error = error;
    // Drops a kept previous picture too, so the error look never shares the view with an old
    // image.
    m_pixmap = QPixmap();
    m_fadeTimer.reset();
    m_opacity = 1;
    update();
    Q_EMIT failed(error);
}

void CachedNetworkImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    QPainterPath clip;
    // A clip function wins over the circle, and the circle over the corner radius.
    if (m_options.clip) {
        clip = m_options.clip(box);
    } else if (m_options.circle) {
        const qreal side = qMin(box.width(), box.height());
        clip.addEllipse(QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side));
    } else {
        clip.addRoundedRect(box, m_options.borderRadius, m_options.borderRadius);
    }
    painter.setClipPath(clip);

    const bool showsPicture = !m_pixmap.isNull();
    if (m_status == Status::failed) {
        if (m_options.error) {
            m_options.error(painter, box, this);
        }
        return;
    }
    // Also painted beneath a picture that is still fading in. A kept picture has opacity 1 and
    // hides it.
    if ((!showsPicture || m_opacity < 1) && m_options.placeholder) {
        m_options.placeholder(painter, box, this);
    }
    if (showsPicture) {
        // Set only after the placeholder is painted, so the fade applies to the picture alone.
        painter.setOpacity(m_opacity);
        const QSizeF logical = QSizeF(m_pixmap.size()) / m_pixmap.devicePixelRatio();
        painter.drawPixmap(fittedRect(logical, box, m_options.fit), m_pixmap, QRectF(m_pixmap.rect()));
    }
}

void CachedNetworkImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!m_started) {
        return;
    }
    // Grown past what was decoded: decode again, keeping the picture meanwhile.
    const QSize target = devicePixelTarget();
    // Only growth on either side counts: after a decode at 200x200, a view of 150x150 reuses the
    // picture, while 200x260 decodes again. With a fixed decode size the view's own size doesn't
    // matter.
    if (!m_options.decodeSize && m_status != Status::failed &&
        (target.width() > m_loadedTarget.width() || target.height() > m_loadedTarget.height())) {
        const bool keep = m_options.keepOldImageOnUrlChange;
        m_options.keepOldImageOnUrlChange = true;
        restart();
        m_options.keepOldImageOnUrlChange = keep;
    }
}

void CachedNetworkImage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Starts the load that was waiting for the view's size; on later shows it does nothing.
    maybeStart();
}

}  // namespace zuvaro::app

#include "moc_cached_network_image.cpp"
