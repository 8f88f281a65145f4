/*
 * Shows a video message as a tile with a thumbnail, chips, time and a play disc or upload ring,
 * and opens the player on a tap. The functions in video_rules turn the message's fields into
 * sizes, labels and addresses; the content object takes the fixed ones in its constructor. It is
 * drawn in three layers: shadow and placeholder in paint(), the thumbnail as a child widget, and
 * the rest in an overlay above it. attachViews creates these widgets and the press animations, and
 * placeViews positions them. Upload progress and status are read from the message again at each
 * overlay paint.
 */
#include "app/features/chat/widgets/message_bubble/message_bubble_video.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/media_cache/chat_media_cache.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/core/utils/video_thumbnailer.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_media.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// ---- rules ----

namespace video_rules {

// Scales the video into 180 to 280 by 100 to 400. A 1920 × 1080 video becomes 280 × 157.5; 1080 ×
// 1920 first becomes 280 × 497.8, then 225 × 400. The order matters, since each step works on the
// result of the previous one.
QSizeF tileSize(std::optional<qint64> width, std::optional<qint64> height) {
    double ratio = 16.0 / 9.0;
    if (width && height && *height >= 1)
        ratio = double(*width) / double(*height);
    ratio = std::clamp(ratio, 0.5, 2.0);
    double w = 0;
    double h = 0;
    // The ratio is used only here, when a dimension is missing or below 1. With both missing it
    // stays 16:9 and gives 280 × 157.5.
    if (!width || !height || *width < 1 || *height < 1) {
        w = 280;
        h = 280 / ratio;
    } else {
        w = double(*width);
        h = double(*height);
        if (w > 280) {
            h = h * 280 / w;
            w = 280;
        }
        if (h > 400) {
            w = w * 400 / h;
            h = 400;
        }
        // Widening a narrow video can push the height over 400 again: 500 × 2000 goes to 100 ×
        // 400, then 180 × 720. The final clamp cuts that to 180 × 400, so extreme shapes lose
        // their proportions and the thumbnail is cropped by its cover fit.
        if (w < 180) {
            h = h * 180 / w;
            w = 180;
        }
    }
    return QSizeF(std::clamp(w, 180.0, 280.0), std::clamp(h, 100.0, 400.0));
}

QString formatTileDuration(qint64 ms) {
    if (ms == 0)
        return u"0:00"_s;
    // Rounds to the nearest second, so 1500 ms gives "0:02". Minutes are not carried into hours:
    // 3725 seconds read "62:05". Negative input counts as zero.
    const qint64 seconds = qMax<qint64>(0, qint64(std::llround(double(ms) / 1000.0)));
    return QString::number(seconds / 60) + u':' + u"%1"_s.arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// An unknown or zero size gives an empty string, which the tile takes as no chip. The units are
// powers of 1024, so 1536 bytes read "1.5 KB".
QString formatTileFileSize(qint64 bytes) {
    if (bytes <= 0)
        return {};
    if (bytes < 1024)
        return QString::number(bytes) + u" B"_s;
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024, 'f', 1) + u" KB"_s;
    if (bytes > 1073741823)
        return QString::number(double(bytes) / 1073741824, 'f', 1) + u" GB"_s;
    return QString::number(double(bytes) / 1048576, 'f', 1) + u" MB"_s;
}

QString uploadPercentText(double progress) {
    // Cuts off instead of rounding, so 0.999 reads "99%" and the label does not reach 100% before
    // the upload does.
    return QString::number(qint64(std::trunc(progress * 100))) + u'%';
}

// True implies that uploadProgress has a value; facts() and paintLayers rely on this when they
// dereference it. Once progress reaches 1, the play disc replaces the ring even if the status is
// still sending.
bool showsUploadProgress(const MessageItem& item) {
    return item.status == MessageStatus::sending && item.uploadProgress && *item.uploadProgress < 1;
}

// Unlike the tile's label this one drops the fraction and pads the leading part: 1999 ms gives
// "00:01" and 3725000 ms gives "01:02:05".
QString formatPageDuration(qint64 ms) {
    const qint64 total = qMax<qint64>(0, ms / 1000);
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    const qint64 seconds = total % 60;
    const auto two = [](qint64 value) { return u"%1"_s.arg(value, 2, 10, QLatin1Char('0')); };
    if (hours > 0)
        return two(hours) + u':' + two(minutes) + u':' + two(seconds);
    return two(minutes) + u':' + two(seconds);
}

std::optional<ThumbnailSource> thumbnailSource(const std::optional<QString>& thumbnail) {
    const QString value = thumbnail.value_or(QString()).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    // Only the stills this device wrote for the videos it sends are read from the disk.
    if (ChatMediaCacheManager::isLocalPath(value)) {
        // The canonical path has links and ".." resolved, so the comparison is made on the real
        // location; it is empty when the file does not exist. The added slash keeps a sibling
        // folder whose name merely begins with the same letters from matching. A path that fails
        // the test goes on to getMediaUrl like any other value.
        const QString canonical = QFileInfo(value).canonicalFilePath();
        const QString folder = QFileInfo(VideoThumbnailer::outputFolder()).canonicalFilePath();
        if (!canonical.isEmpty() && !folder.isEmpty() && canonical.startsWith(folder + u'/') &&
            QFileInfo(canonical).isFile())
            return ThumbnailSource{canonical, true};
    }
    const QString address = api::ApiConfig::getMediaUrl(value);
    if (address.isEmpty())
        return std::nullopt;
    return ThumbnailSource{address, false};
}

// A local file that still exists wins over the remote address. With neither there is nothing to
// open, and runAction returns without doing anything.
std::optional<VideoTarget> videoTargetOf(const MessageItem& item) {
    if (media_rules::isExistingLocalFile(item.localPath))
        return VideoTarget{QFileInfo(*item.localPath).absoluteFilePath(), true};
    const QString address = api::ApiConfig::getMediaUrl(item.mediaUrl);
    if (address.isEmpty())
        return std::nullopt;
    return VideoTarget{address, false};
}

// Swaps a remote address for its cached file if there is one on disk. On a miss the address is
// handed to prefetchFile and the target is returned unchanged, so this opening still uses the
// remote address. Local targets and addresses that do not start with "http" skip the cache.
VideoTarget resolveThroughCache(const VideoTarget& target) {
    if (target.isLocal || !target.address.startsWith(u"http"))
        return target;
    std::optional<QString> cached;
    if (ChatMediaCache* cache = ChatMediaCacheManager::current()) {
        try {
            cached = cache->getFileFromCache(target.address);
        } catch (...) {
            cached.reset();  // a failing lookup is a miss
        }
    }
    // The cache's answer is checked against the disk, so an entry whose file is gone counts as a
    // miss.
    if (cached && QFileInfo(*cached).isFile())
        return VideoTarget{*cached, true};
    ChatMediaCacheManager::prefetchFile(target.address);
    return target;
}

}  // namespace video_rules

// ---- the tile ----

namespace {

constexpr qreal kTileChipInset = 10;
constexpr qreal kTileTimeRight = 8;
constexpr qreal kTileTimeBottom = 6;
constexpr qreal kTileTimeSize = 12;
constexpr qreal kTileChipSize = 12;
constexpr int kTilePressMs = 100;
constexpr int kTileDiscMs = 150;

// Expects a square box, since the vertical positions are also fractions of its width. The body
// spans 8% to 66% and the lens 70% to 92%, both centred on the middle line.
void paintVideoCameraIcon(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const qreal s = box.width();
    painter.drawRoundedRect(QRectF(box.left() + s * 0.08, box.top() + s * 0.28, s * 0.58, s * 0.44), s * 0.08,
                            s * 0.08);
    painter.drawPolygon(QPolygonF{{box.left() + s * 0.7, box.top() + s * 0.44},
                                  {box.left() + s * 0.92, box.top() + s * 0.3},
                                  {box.left() + s * 0.92, box.top() + s * 0.7},
                                  {box.left() + s * 0.7, box.top() + s * 0.56}});
    painter.restore();
}

void paintPlayTriangle(QPainter& painter, const QPointF& centre, qreal size, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The triangle is as wide as it is high, with 0.4 of its width left of the centre and 0.6
    // right of it. For size 36, h is 19.8 and the shape reaches from -7.92 to +11.88.
    const qreal h = size * 0.55;
    painter.drawPolygon(QPolygonF{{centre.x() - h * 0.4, centre.y() - h / 2},
                                  {centre.x() + h * 0.6, centre.y()},
                                  {centre.x() - h * 0.4, centre.y() + h / 2}});
    painter.restore();
}

// The placeholder of a tile without a picture: dark grey with a camera above "Video".
void paintVideoPlaceholder(QPainter& painter, const QRectF& box, const QWidget* context) {
    // Also passed to the thumbnail widget as its placeholder and error painter, so the parameters
    // must keep fitting those callbacks. It leaves its font and pen set on the painter.
    painter.fillRect(box, QColor(0x2C, 0x2C, 0x2E));
    const QColor faint(255, 255, 255, 77);
    QFont font = bubble_rules::fontOf(context, 13);
    const QFontMetricsF metrics(font);
    // The icon, a gap of 4 and the text line are centred as one block, which puts the text 52
    // below the block's top.
    const qreal total = 48 + 4 + metrics.height();
    const qreal top = box.center().y() - total / 2;
    paintVideoCameraIcon(painter, QRectF(box.center().x() - 24, top, 48, 48), faint);
    painter.setFont(font);
    painter.setPen(faint);
    painter.drawText(QRectF(box.left(), top + 52, box.width(), metrics.height()), Qt::AlignCenter,
                     AppLocalizations::current().get(u"video"));
}

// Usable before attachViews: without animations and widgets it measures, hit-tests and paints the
// placeholder at full scale.
class VideoBubbleContent : public BubbleContent {
public:
    explicit VideoBubbleContent(const BubbleContext& context) : BubbleContent(context) {
        // Size, time, thumbnail and chip labels are derived once, so later changes to those fields
        // of the message do not show in this object.
        m_size = video_rules::tileSize(item().mediaWidth, item().mediaHeight);
        m_time = bubble_rules::timeText(item().createdAt);
        m_thumbnail = video_rules::thumbnailSource(item().thumbnail);
        if (item().mediaDuration && *item().mediaDuration > 0)
            m_durationChip = video_rules::formatTileDuration(*item().mediaDuration);
        m_sizeChip = video_rules::formatTileFileSize(item().mediaSize.value_or(0));
    }

    // The overlay and the picture are children of the host, so their QPointers are null if the
    // host already deleted them, and deleting null does nothing. The animations have no parent and
    // are deleted here. The overlay and the connections hold lambdas that capture this, so none of
    // these objects may outlive the content.
    ~VideoBubbleContent() override {
        delete m_overlay.data();
        delete m_picture.data();
        delete m_scale;
        delete m_disc;
    }

    MessageContentView view() const override { return MessageContentView::video; }

    // The size comes from tileSize alone; the offered width is not used.
    QSizeF layout(qreal) override { return m_size; }

    void paint(QPainter& painter, qreal spinnerTurn) const override {
        // Kept for paintLayers, which runs later in the overlay's own paint and has no such
        // parameter.
        m_spinnerTurn = spinnerTurn;
        const QRectF tile = scaledTile();
        const QPainterPath path = bubble_rules::roundedPath(tile, context().radii);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        // The shadow lies outside the rounded path, so it has to be painted before the clip is
        // set.
        bubble_rules::paintSoftShadow(painter, path);
        painter.setClipPath(path);
        paintVideoPlaceholder(painter, tile, context().widget);
        painter.restore();
        // The overlay is a separate widget, so it is asked to repaint here; otherwise the turning
        // status mark would stand still.
        if (m_overlay)
            m_overlay->update();
    }

    // The whole unscaled tile is one target, so the press animation does not shrink the area that
    // reacts.
    std::optional<BubbleHit> hitTest(const QPointF& point) const override {
        if (!QRectF(QPointF(0, 0), m_size).contains(point))
            return std::nullopt;
        BubbleHit hit;
        hit.kind = BubbleHit::Kind::action;
        return hit;
    }

    void runAction(const BubbleHit&, MessageBubble& host) override {
        // Resolved at the tap and not in the constructor, because the local file or the cache
        // entry may have come or gone since then.
        const std::optional<video_rules::VideoTarget> target = video_rules::videoTargetOf(item());
        if (!target)
            return;
        const video_rules::VideoTarget opened = video_rules::resolveThroughCache(*target);
        openVideoPlayer(host.container(), opened.address, opened.isLocal,
                        m_thumbnail ? m_thumbnail->location : QString());
    }

    // An unchanged state returns early, so repeated calls do not start the animations again. The
    // tile shrinks to 0.95 in 100 ms while the disc changes in 150 ms.
    void setPressed(bool pressed) override {
        if (pressed == m_pressed)
            return;
        m_pressed = pressed;
        if (m_scale)
            m_scale->animateTo(pressed ? 0.95 : 1.0);
        if (m_disc)
            m_disc->animateTo(pressed ? 1.0 : 0.0);
    }

    // The rectangle is recorded by paintLayers, so it is empty until the overlay has painted once.
    // It is in tile coordinates without the press scale.
    std::optional<QRectF> statusMarkRect() const override {
        if (!context().isMine)
            return std::nullopt;
        return m_mark;
    }

    // The press animations are not counted, as they request repaints through their own
    // valueChanged connections.
    bool animates() const override { return statusAnimates(); }

    void attachViews(MessageBubble& host) override {
        m_host = &host;
        m_scale = new ClockAnimation(std::chrono::milliseconds(kTilePressMs));
        // Set before the signal is connected, so the starting value does not call placeScaled
        // while the widgets do not exist yet.
        m_scale->setValue(1.0);
        m_disc = new ClockAnimation(std::chrono::milliseconds(kTileDiscMs));
        // A change of scale moves the picture widget and needs a repaint of the host, where the
        // shadow and placeholder are drawn at the same scale.
        QObject::connect(m_scale, &ClockAnimation::valueChanged, &host, [this] {
            placeScaled();
            if (m_host)
                m_host->update();
        });
        QObject::connect(m_disc, &ClockAnimation::valueChanged, &host, [this] {
            if (m_overlay)
                m_overlay->update();
        });
        // Other kinds of address create no picture widget, and the placeholder from paint() stays
        // visible.
        if (m_thumbnail && (m_thumbnail->isLocal || m_thumbnail->location.startsWith(u"http"))) {
            CachedImageOptions options;
            options.fit = BoxFit::cover;
            options.fadeInDuration = std::chrono::milliseconds(200);
            options.decodeSize = CachedNetworkImage::decodeSizeFor(m_size);
            options.storedMaxSize = QSize(media_rules::kImageStoredMax, media_rules::kImageStoredMax);
            options.localFile = m_thumbnail->isLocal;
            const BubbleRadii radii = context().radii;
            // The radii are captured by value, so the clip does not depend on this object.
            options.clip = [radii](const QRectF& box) { return bubble_rules::roundedPath(box, radii); };
            options.placeholder = &paintVideoPlaceholder;
            options.error = &paintVideoPlaceholder;
            m_picture = new CachedNetworkImage(m_thumbnail->location, options, &host);
            // Mouse events pass through the picture, so a press on it can reach the host.
            m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_picture->setObjectName(u"message_video_thumbnail"_s);
            m_picture->show();
        }
        // Created after the picture so that it is stacked above it.
        m_overlay = new PaintedOverlay([this](QPainter& painter) { paintLayers(painter); }, &host);
        m_overlay->setObjectName(u"message_video_bubble"_s);
        m_overlay->show();
    }

    void placeViews(const QRectF& contentRect) override {
        // Remembered because the press animation calls placeScaled again without a new layout.
        m_contentRect = contentRect;
        placeScaled();
    }

    VideoBubbleFacts facts() const {
        VideoBubbleFacts facts;
        facts.isVideo = true;
        facts.size = m_size;
        facts.showsUploadRing = video_rules::showsUploadProgress(item());
        if (facts.showsUploadRing)
            facts.percentText = video_rules::uploadPercentText(*item().uploadProgress);
        facts.durationChip = m_durationChip;
        facts.sizeChip = m_sizeChip;
        facts.thumbnail = m_thumbnail;
        facts.thumbnailView = m_picture.data();
        facts.scale = m_scale ? m_scale->value() : 1.0;
        facts.pressed = m_pressed;
        return facts;
    }

private:
    qreal scale() const { return m_scale ? m_scale->value() : 1.0; }

    // Shrinks around the centre: 280 × 157.5 at 0.95 gives 266 × 149.625, offset by 7 and about
    // 3.9.
    QRectF scaledTile() const {
        const qreal s = scale();
        const QSizeF size = m_size * s;
        return QRectF(QPointF((m_size.width() - size.width()) / 2, (m_size.height() - size.height()) / 2),
                      size);
    }

    // The picture is resized to the scaled tile, while the overlay keeps the full size and scales
    // its painter instead. Rounding outwards makes both widgets cover fractional edges.
    void placeScaled() {
        const QRectF tile = scaledTile().translated(m_contentRect.topLeft());
        if (m_picture)
            m_picture->setGeometry(tile.toAlignedRect());
        if (m_overlay) {
            m_overlay->setGeometry(QRectF(m_contentRect.topLeft(), m_size).toAlignedRect());
            m_overlay->raise();
        }
    }

    QFont chipFont() const {
        QFont font = bubble_rules::fontOf(context().widget, kTileChipSize, QFont::Medium);
        return font;
    }

    // The corner is the chip's top left, or its top right with alignRight, so a right-hand chip
    // grows leftwards. With the icon, a text 25 wide gives 6 + 16 + 25 + 6 = 53.
    void paintChip(QPainter& painter, const QPointF& corner, bool alignRight, const QString& text,
                   bool withIcon) const {
        const QFont font = chipFont();
        const QFontMetricsF metrics(font);
        const qreal icon = withIcon ? 14 + 2 : 0;
        const QSizeF size(6 + icon + metrics.horizontalAdvance(text) + 6,
                          qMax<qreal>(metrics.height(), 14) + 4);
        const QRectF box(alignRight ? corner.x() - size.width() : corner.x(), corner.y(), size.width(),
                         size.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 128));
        painter.drawRoundedRect(box, 4, 4);
        if (withIcon)
            paintPlayTriangle(painter, QPointF(box.left() + 6 + 7, box.center().y()), 14, Qt::white);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QPointF(box.left() + 6 + icon,
                                 box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent()),
                         text);
    }

    // Painted in the tile's own coordinates, above the picture.
    void paintLayers(QPainter& painter) const {
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal s = scale();
        // Scaling around the centre lets everything below use unscaled tile coordinates and still
        // shrink together with the picture.
        painter.translate(m_size.width() / 2, m_size.height() / 2);
        painter.scale(s, s);
        painter.translate(-m_size.width() / 2, -m_size.height() / 2);
        const QRectF tile(QPointF(0, 0), m_size);
        painter.setClipPath(bubble_rules::roundedPath(tile, context().radii));

        // The shade.
        QLinearGradient shade(tile.topLeft(), tile.bottomLeft());
        // Darkens the top fifth behind the chips and the bottom 30% behind the time, and leaves
        // the middle of the picture clear.
        shade.setColorAt(0, QColor(0, 0, 0, 77));
        shade.setColorAt(0.2, QColor(0, 0, 0, 0));
        shade.setColorAt(0.7, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 102));
        painter.fillRect(tile, shade);

        // The centre: the upload ring, or the play disc.
        const QPointF centre = tile.center();
        if (video_rules::showsUploadProgress(item())) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 128));
            painter.drawEllipse(centre, 30, 30);
            media_rules::paintRing(painter, QRectF(centre - QPointF(24, 24), QSizeF(48, 48)), Qt::white, 3,
                                   *item().uploadProgress, QColor(255, 255, 255, 77));
            QFont font = bubble_rules::fontOf(context().widget, 12, QFont::DemiBold);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(QRectF(centre - QPointF(24, 24), QSizeF(48, 48)), Qt::AlignCenter,
                             video_rules::uploadPercentText(*item().uploadProgress));
        } else {
            // t runs from 0 at rest to 1 when pressed and blends three values at once: at 0.5 the
            // disc is 57 wide, its opacity 0.875 and the icon size 34.
            const qreal t = m_disc ? m_disc->value() : 0;
            const qreal diameter = 60 + (54 - 60) * t;
            const qreal opacity = 0.85 + (0.9 - 0.85) * t;
            const qreal icon = 36 + (32 - 36) * t;
            painter.setPen(Qt::NoPen);
            QColor white(Qt::white);
            white.setAlphaF(float(opacity));
            painter.setBrush(white);
            painter.drawEllipse(centre, diameter / 2, diameter / 2);
            paintPlayTriangle(painter, centre + QPointF(2, 0), icon, QColor(0x22, 0x22, 0x22));
        }

        // The chips.
        if (!m_durationChip.isEmpty())
            paintChip(painter, QPointF(kTileChipInset, kTileChipInset), false, m_durationChip, true);
        if (!m_sizeChip.isEmpty())
            paintChip(painter, QPointF(m_size.width() - kTileChipInset, kTileChipInset), true, m_sizeChip,
                      false);

        // The time and the mark.
        const QFont timeFont = bubble_rules::fontOf(context().widget, kTileTimeSize);
        const QFontMetricsF metrics(timeFont);
        // right is the edge still free, moving leftwards: an own message puts the mark there first
        // and then takes off its width and a gap of 3 for the time.
        qreal right = m_size.width() - kTileTimeRight;
        const qreal bottom = m_size.height() - kTileTimeBottom;
        if (context().isMine) {
            const qreal mark = bubble_rules::statusMarkSize(item().status);
            // Centred on the taller of mark and text line: with a mark of 14 and a line of 16 its
            // centre lies 8 above bottom. Stored for statusMarkRect.
            m_mark = QRectF(right - mark, bottom - qMax(mark, metrics.height()) / 2 - mark / 2, mark, mark);
            bubble_rules::paintStatusMark(painter, m_mark, item().status, Qt::white, m_spinnerTurn);
            right -= mark + 3;
        }
        painter.setFont(timeFont);
        const qreal width = metrics.horizontalAdvance(m_time);
        const QPointF baseline(right - width, bottom - metrics.descent());
        // A dark copy one unit lower goes first, so the white time stays readable on a light
        // picture.
        painter.setPen(QColor(0, 0, 0, 110));
        painter.drawText(baseline + QPointF(0, 1), m_time);
        painter.setPen(Qt::white);
        painter.drawText(baseline, m_time);
    }

    QSizeF m_size;
    QString m_time;
    std::optional<video_rules::ThumbnailSource> m_thumbnail;
    QString m_durationChip;
    QString m_sizeChip;
    QRectF m_contentRect;
    // Mutable because the const paint functions write them: the mark's place for statusMarkRect
    // and the turn for the overlay.
    mutable QRectF m_mark;
    mutable qreal m_spinnerTurn = 0;
    bool m_pressed = false;
    // Owned here and null until attachViews, so their users check them first.
    ClockAnimation* m_scale = nullptr;
    ClockAnimation* m_disc = nullptr;
    QPointer<CachedNetworkImage> m_picture;
    QPointer<PaintedOverlay> m_overlay;
    QPointer<MessageBubble> m_host;
};

}  // namespace

// The class is local to this file, so other code gets its state through this cast. Content of
// another kind gives default facts.
VideoBubbleFacts videoBubbleFacts(const BubbleContent& content) {
    if (const auto* video = dynamic_cast<const VideoBubbleContent*>(&content))
        return video->facts();
    return {};
}

// Does not check that the message is a video; choosing this form is left to the caller.
std::unique_ptr<BubbleContent> buildVideoContent(const BubbleContext& context) {
    return std::make_unique<VideoBubbleContent>(context);
}

}  // namespace zuvaro::app

#include "moc_message_bubble_video.cpp"
