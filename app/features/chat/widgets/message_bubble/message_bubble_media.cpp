// The picture of one message from whatever source is at hand, its fixed boxes and the rules
// that give a picture its size on screen; shared by the picture, album and sticker bubbles and
// the viewers.
#include "app/features/chat/widgets/message_bubble/message_bubble_media.h"

#include "app/core/services/api/api_config.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/shared/views/animated_gif_image.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/emoji_store_service.h"
#include "app/shared/views/sticker_image.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "framework/diagnostics.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTextLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace media_rules {

// Gives a box for a size known in advance, or nullopt when a side is missing, zero or negative,
// which also keeps the divisions below away from zero. Both scalings apply one factor to both
// sides, so the aspect ratio holds. If the maximum were 200 by 200, a 400 by 100 picture would get
// s = 0.5 and become 200 by 100.
std::optional<QSizeF> sizedMediaBox(std::optional<qint64> width, std::optional<qint64> height) {
    if (!width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    qreal w = *width;
    qreal h = *height;
    const qreal s = qMin(kMaxWidth / w, kMaxHeight / h);
    if (s < 1) {
        w *= s;
        h *= s;
    }
    // Growth happens only when both sides are too small; a long thin picture keeps its one short
    // side. The factor would lift both sides to their minimum, but the maximum caps it. With
    // minimums of 100 and maximums of 200, 50 by 20 asks for 5, is held to 4 and ends as 200 by
    // 80.
    if (w < kMinWidth && h < kMinHeight) {
        const qreal g = qMin(qMin(kMaxWidth / w, kMaxHeight / h), qMax(kMinWidth / w, kMinHeight / h));
        if (g > 1) {
            w *= g;
            h *= g;
        }
    }
    return QSizeF(w, h);
}

// Unlike sizedMediaBox this always returns a box within the limits, even at the cost of the aspect
// ratio. An empty size gives the minimum box, which also avoids dividing by a zero height.
QSizeF constrainedOwnSize(const QSizeF& size) {
    if (size.isEmpty())
        return QSizeF(kMinWidth, kMinHeight);
    const qreal aspect = size.width() / size.height();
    qreal w = size.width();
    qreal h = size.height();
    if (w > kMaxWidth) {
        w = kMaxWidth;
        h = w / aspect;
    }
    if (h > kMaxHeight) {
        h = kMaxHeight;
        w = h * aspect;
    }
    // The minimums come after the maximums and can push the other side out again, so the order
    // affects the result and the final qBound is needed. With limits of 100 to 200, 1000 by 100
    // becomes 200 by 20, then 1000 by 100, and is bounded to 200 by 100.
    if (w < kMinWidth) {
        w = kMinWidth;
        h = w / aspect;
    }
    if (h < kMinHeight) {
        h = kMinHeight;
        w = h * aspect;
    }
    return QSizeF(qBound(kMinWidth, w, kMaxWidth), qBound(kMinHeight, h, kMaxHeight));
}

// Decodes what follows the first comma and ignores the header, so the payload has to be base64
// whatever the header says. No comma, nothing after it or one invalid character gives nullopt
// rather than partial bytes.
std::optional<QByteArray> decodeDataImage(QStringView url) {
    const qsizetype comma = url.indexOf(u',');
    if (comma < 0 || comma + 1 >= url.size())
        return std::nullopt;
    const QByteArray text = url.mid(comma + 1).toLatin1();
    QByteArray::FromBase64Result result =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(result.decoded);
}

// The path is dereferenced only after isLocalPath accepts it, so that call has to refuse an absent
// value. The disk is asked on each call: once a file is gone, the callers below fall back to the
// server value. A directory does not count.
bool isExistingLocalFile(const std::optional<QString>& path) {
    if (!ChatMediaCacheManager::isLocalPath(path))
        return false;
    return QFileInfo(*path).isFile();
}

// Turns a server value into something that can be loaded: data URLs pass unchanged, blank input
// gives an empty string, and the rest goes through getMediaUrl. Local paths must be sorted out
// before this call, since a leading slash does not mark a file here.
QString mediaAddress(const std::optional<QString>& value) {
    const QString trimmed = value.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return {};
    if (trimmed.startsWith(u"data:"))
        return trimmed;
    // A server value is always an address: "/etc/hostname" is asked of the media host.
    return api::ApiConfig::getMediaUrl(trimmed);
}

// Leaves the server value unresolved, because buildMediaImage treats stickers differently from
// other pictures. Empty text means there is nothing to show.
PictureSource mediaSourceOf(const MessageItem& item) {
    if (isExistingLocalFile(item.localPath))
        return PictureSource{*item.localPath, true};
    return PictureSource{item.mediaUrl.value_or(QString()).trimmed(), false};
}

// Same preference for a local file as mediaSourceOf, but the server value comes back already
// resolved, and nullopt stands for no picture.
std::optional<PreviewImageItem> imageUrlOf(const MessageItem& item) {
    if (isExistingLocalFile(item.localPath))
        return PreviewImageItem{*item.localPath, true};
    const QString address = mediaAddress(item.mediaUrl);
    if (address.isEmpty())
        return std::nullopt;
    return PreviewImageItem{address, false};
}

// The thumbnail is the last resort, used only when there is neither a file on disk nor a media
// value. The text is still unresolved, so albumPreview passes it through mediaAddress.
PictureSource albumImageSource(const MessageItem& item) {
    if (isExistingLocalFile(item.localPath))
        return PictureSource{*item.localPath, true};
    const QString media = item.mediaUrl.value_or(QString()).trimmed();
    if (!media.isEmpty())
        return PictureSource{media, false};
    return PictureSource{item.thumbnail.value_or(QString()).trimmed(), false};
}

// Builds the list the viewer pages through. Messages without a usable picture are left out, so
// positions in the result can differ from those in sendOrder.
std::optional<PreviewRequest> albumPreview(const QList<MessageItem>& sendOrder, const QString& tappedId) {
    PreviewRequest request;
    int start = 0;
    for (const MessageItem& item : sendOrder) {
        const PictureSource source = albumImageSource(item);
        if (source.text.isEmpty())
            continue;
        // The decoded bytes are thrown away; this only tests that an inline picture can be
        // decoded, so that a broken one does not become a page.
        if (source.text.startsWith(u"data:image/") && !decodeDataImage(source.text))
            continue;
        PreviewImageItem entry{source.isLocal ? source.text : mediaAddress(source.text), source.isLocal};
        if (entry.url.isEmpty())
            continue;
        // The size before the append is the index this entry will get. If the first of three
        // messages is skipped and the third was tapped, start is 1, not 2. A tapped message that
        // was itself skipped leaves start at 0.
        if (item.id == tappedId)
            start = int(request.items.size());
        request.items.append(entry);
    }
    // After this check at(start) is in range: start is either 0 or was set just before an append.
    if (request.items.isEmpty())
        return std::nullopt;
    request.initialIndex = start;
    request.imageUrl = request.items.at(start).url;
    request.isLocal = request.items.at(start).isLocal;
    return request;
}

// Two pictures sit side by side in a lower box of 150; any other count gets 280.
QSizeF albumSize(int itemCount) {
    return QSizeF(kAlbumWidth, itemCount == 2 ? 150 : 280);
}

// Returns tiles in reading order, so tile i belongs to picture i. The count is capped at
// kAlbumVisible, and whatever is not 0 to 3 takes the two by two grid.
QList<QRectF> albumGrid(int visibleCount, const QSizeF& size) {
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal g = kAlbumGap;
    switch (qMin(visibleCount, kAlbumVisible)) {
        case 0:
            return {};
        case 1:
            return {QRectF(0, 0, w, h)};
        case 2: {
            const qreal tile = (w - g) / 2;
            return {QRectF(0, 0, tile, h), QRectF(tile + g, 0, tile, h)};
        }
        // One tall tile takes two thirds of the width, with two stacked beside it. The right width
        // is what remains, so the tiles and the gap add up to w. At 304 by 280 with a gap of 4,
        // the left is 200 wide, the right 100, and each half 138 high.
        case 3: {
            const qreal left = (w - g) * 2 / 3;
            const qreal right = w - g - left;
            const qreal half = (h - g) / 2;
            return {QRectF(0, 0, left, h), QRectF(left + g, 0, right, half),
                    QRectF(left + g, half + g, right, half)};
        }
        default: {
            const qreal tw = (w - g) / 2;
            const qreal th = (h - g) / 2;
            return {QRectF(0, 0, tw, th), QRectF(tw + g, 0, tw, th), QRectF(0, th + g, tw, th),
                    QRectF(tw + g, th + g, tw, th)};
        }
    }
}

// Breaks text into at most maxLines lines for paintLines. A word wider than the line is split
// instead of running over. Empty text or a limit of zero or less gives no lines.
QStringList wrappedLines(const QString& text, const QFont& font, qreal width, int maxLines) {
    QStringList lines;
    if (text.isEmpty() || maxLines <= 0)
        return lines;
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before textLength is read, because it decides how much text the
        // line takes.
        line.setLineWidth(width);
        // With maxLines of 1 this is already true for the first line. The rest is taken from the
        // full text, not just this layout line, and simplified turns line breaks into spaces so
        // that it can be elided as one line.
        if (lines.size() == maxLines - 1) {
            // The last line takes the rest, cut with an ellipsis.
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

// Measures with the painter's current font, so set the font that wrappedLines was given or the
// widths will not match. Without AlignHCenter the lines start at the left edge.
void paintLines(QPainter& painter, const QStringList& lines, const QPointF& topLeft, qreal lineHeight,
                Qt::Alignment alignment, qreal width) {
    const QFontMetricsF metrics(painter.font());
    qreal y = topLeft.y();
    for (const QString& line : lines) {
        qreal x = topLeft.x();
        if (alignment & Qt::AlignHCenter)
            x += (width - metrics.horizontalAdvance(line)) / 2;
        // drawText takes the baseline, so the spare height is halved and the ascent added. A line
        // height of 20 with a font height of 16 and an ascent of 12 puts the baseline 14 below y.
        painter.drawText(QPointF(x, y + (lineHeight - metrics.height()) / 2 + metrics.ascent()), line);
        y += lineHeight;
    }
}

// Draws the picture symbol from shapes measured in fractions of the shorter side, so it scales to
// any box. For a 40 by 40 box the frame is 32 by 28.8. The painter's state is restored at the end.
void paintImageIcon(QPainter& painter, const QRectF& box, const QColor& color, bool broken, bool outlined) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(box.width(), box.height());
    const QRectF frame(box.center().x() - s * 0.4, box.center().y() - s * 0.36, s * 0.8, s * 0.72);
    QPen pen(color, qMax(1.0, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    QPainterPath outline;
    outline.addRoundedRect(frame, s * 0.1, s * 0.1);
    QPainterPath hill;
    // The ridge peaks at 35 and 72 percent of the width with a dip at 55 between them; y grows
    // downward, so the smaller height factors are the peaks. The path stays open for the outlined
    // form and is closed only for the filled one.
    hill.moveTo(frame.left(), frame.bottom() - s * 0.12);
    hill.lineTo(frame.left() + frame.width() * 0.35, frame.top() + frame.height() * 0.5);
    hill.lineTo(frame.left() + frame.width() * 0.55, frame.top() + frame.height() * 0.7);
    hill.lineTo(frame.left() + frame.width() * 0.72, frame.top() + frame.height() * 0.55);
    hill.lineTo(frame.right(), frame.bottom() - s * 0.12);
    if (outlined) {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
        painter.drawPath(hill);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        QPainterPath body = outline;
        QPainterPath inner;
        inner.addRect(frame.adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08));
        // Taking the inner rectangle out of the rounded one leaves a border of 0.08 of the side,
        // 3.2 for a 40 box, without needing a pen.
        painter.drawPath(body.subtracted(inner));
        QPainterPath mountain = hill;
        mountain.lineTo(frame.right(), frame.bottom());
        mountain.lineTo(frame.left(), frame.bottom());
        mountain.closeSubpath();
        // The closed hill reaches the square corners of the frame, so it is cut to the rounded
        // outline to keep it from sticking out there.
        painter.drawPath(mountain.intersected(outline));
        painter.drawEllipse(QPointF(frame.left() + frame.width() * 0.72, frame.top() + frame.height() * 0.3),
                            s * 0.07, s * 0.07);
    }
    if (broken) {
        // The crack: a zig-zag cut through the frame in the background.
        QPen crack(color, qMax(1.0, s / 14), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(crack);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Two points make one straight diagonal in the icon's own colour. It runs past the frame
        // by 0.04 of the side at both ends, 1.6 for a 40 box.
        painter.drawPolyline(QList<QPointF>{{frame.left() + frame.width() * 0.1, frame.top() - s * 0.04},
                                            {frame.left() + frame.width() * 0.9, frame.bottom() + s * 0.04}});
    }
    painter.restore();
}

// With a progress value it draws that share of the circle clockwise from the top; without one it
// draws a three quarter arc rotated by turn, where 1 is a full revolution.
void paintRing(QPainter& painter, const QRectF& box, const QColor& color, qreal stroke,
               std::optional<qreal> progress, const QColor& track, qreal turn) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the ring moves in by half the stroke to stay inside the
    // box.
    const QRectF ring = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    if (track.alpha() > 0) {
        painter.setPen(QPen(track, stroke));
        painter.drawEllipse(ring);
    }
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::FlatCap));
    if (progress) {
        // drawArc counts in sixteenths of a degree, from three o'clock and counterclockwise. So 90
        // * 16 is the top and a negative span runs clockwise: a progress of 0.25 gives -1440, a
        // quarter circle. Values outside 0 to 1 are clamped, and 0 leaves just the track.
        const qreal p = qBound<qreal>(0, *progress, 1);
        if (p > 0)
            painter.drawArc(ring, 90 * 16, -int(std::lround(p * 360 * 16)));
    } else {
        // Subtracting the turn moves the start clockwise: at 0.25 it is 0 degrees, three o'clock.
        painter.drawArc(ring, int(std::lround((90.0 - turn * 360.0) * 16)), -270 * 16);
    }
    painter.restore();
}

void paintPlaceholderBox(QPainter& painter, const QRectF& box) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xEE, 0xEE, 0xEE));
    painter.drawRoundedRect(box, 8, 8);
    painter.restore();
    paintImageIcon(painter, QRectF(box.center() - QPointF(20, 20), QSizeF(40, 40)), QColor(0xBD, 0xBD, 0xBD),
                   false);
}

// Each call paints a single frame; the motion comes from the caller passing a new turn and
// repainting. The transparent track makes paintRing skip its background circle.
void paintLoadingBox(QPainter& painter, const QRectF& box, qreal turn) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xEE, 0xEE, 0xEE));
    painter.drawRoundedRect(box, 8, 8);
    painter.restore();
    paintRing(painter, QRectF(box.center() - QPointF(12, 12), QSizeF(24, 24)), QColor(0x9E, 0x9E, 0x9E), 2,
              std::nullopt, Qt::transparent, turn);
}

void paintBrokenImageBox(QPainter& painter, const QRectF& box) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xEE, 0xEE, 0xEE));
    painter.drawRoundedRect(box, 8, 8);
    painter.restore();
    paintImageIcon(painter, QRectF(box.center() - QPointF(20, 20), QSizeF(40, 40)), QColor(0xBD, 0xBD, 0xBD),
                   true);
}

// The icon is 32 wide but never more than half the shorter edge, so a tile 40 high gets an icon of
// 20.
void paintAlbumFallback(QPainter& painter, const QRectF& box) {
    painter.fillRect(box, QColor(0, 0, 0, 31));
    const qreal side = qMin<qreal>(32, qMin(box.width(), box.height()) * 0.5);
    QColor white(Qt::white);
    white.setAlphaF(0.7f);
    paintImageIcon(painter, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), white,
                   true, true);
}

}  // namespace media_rules

// ---- the hosted picture ----

PaintedOverlay::PaintedOverlay(Painter painter, QWidget* parent)
    : QWidget(parent), m_painter(std::move(painter)) {
    // Clicks pass through to the widget beneath, so an overlay can cover a bubble without taking
    // its taps.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

// The callback may be empty, and then nothing is drawn. The painter it gets lives only for this
// event and must not be kept.
void PaintedOverlay::paintEvent(QPaintEvent*) {
    if (!m_painter)
        return;
    QPainter painter(this);
    m_painter(painter);
}

// Builds one inner widget according to kind and reports through pictureLoaded and pictureFailed,
// so an owner need not know which loader is at work.
MediaPictureView::MediaPictureView(Kind kind, QString source, bool isLocal, MediaPictureLook look,
                                   QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_source(std::move(source))
    , m_isLocal(isLocal)
    , m_look(std::move(look)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The callbacks below are stored in the options of the inner widgets and may run when the view
    // is gone. They hold a guarded pointer and their own copies of the source rather than reading
    // members.
    const QPointer<MediaPictureView> self(this);
    const auto failedWith = [self](const QString& line) {
        // An empty line means a failure without a log entry. Logging comes before the check on the
        // view, so the message is written even if the view no longer exists.
        if (!line.isEmpty())
            debugPrintRedacted(line);
        if (!self)
            return;
        self->m_failed = true;
        Q_EMIT self->pictureFailed();
    };
    const auto brokenBox = [](QWidget* parent) -> QWidget* {
        // The box is a child of parent, so the captured pointer stays valid for as long as the box
        // can paint.
        auto* box = new PaintedOverlay(
            [parent](QPainter& painter) {
                media_rules::paintBrokenImageBox(painter, QRectF(QPointF(0, 0), QSizeF(parent->size())));
            },
            parent);
        box->setGeometry(parent->rect());
        box->show();
        return box;
    };
    switch (kind) {
        case Kind::sticker: {
            StickerViewOptions options;
            options.source = m_source;
            options.fit = BoxFit::contain;
            options.repeat = true;
            options.errorBuilder = [failedWith, brokenBox, path = m_source](
                                       QWidget* parent, const QString& error) -> QWidget* {
                failedWith(u"[MessageImage] sticker image failed: "_s + path + u" error="_s + error);
                return brokenBox(parent);
            };
            m_inner = new StickerImage(options, this);
            break;
        }
        case Kind::gif: {
            StickerViewOptions options;
            options.source = m_source;
            options.fit = BoxFit::contain;
            options.repeat = true;
            const bool local = m_isLocal;
            options.errorBuilder = [failedWith, brokenBox, local, url = m_source](
                                       QWidget* parent, const QString& error) -> QWidget* {
                if (local) {
                    // A local animation that cannot be read shows nothing.
                    failedWith({});
                    return nullptr;
                }
                failedWith(u"[MessageImage] gif image failed: "_s + url + u" error="_s + error);
                return brokenBox(parent);
            };
            auto* gif = new AnimatedGifImage(options, this);
            if (m_look.clip)
                gif->setClip(m_look.clip);
            connect(gif, &AnimatedGifImage::frameShown, this, [this, gif](int shown) {
                // Only the first frame sets the size and announces the picture, otherwise each
                // loop of the animation could signal again. Dividing by the pixel ratio gives
                // logical units: 400 pixels at a ratio of 2 count as 200.
                if (shown == 1 && !gif->currentFrame().isNull()) {
                    m_pictureSize =
                        QSizeF(gif->currentFrame().size()) / gif->currentFrame().devicePixelRatio();
                    Q_EMIT pictureLoaded();
                }
            });
            m_inner = gif;
            break;
        }
        case Kind::still: {
            CachedImageOptions options;
            options.fit = m_look.contain ? BoxFit::contain : BoxFit::cover;
            options.fadeInDuration = std::chrono::milliseconds(media_rules::kFadeMs);
            options.keepOldImageOnUrlChange = true;
            // An explicit decode size wins; otherwise it is worked out from the space the layout
            // offers.
            options.decodeSize = m_look.decodeSize ? *m_look.decodeSize
                                                   : CachedNetworkImage::decodeSizeFor(m_look.layoutBound);
            options.storedMaxSize = m_look.storedMaxSize;
            options.localFile = m_isLocal;
            options.usePrefetched = !m_isLocal;
            if (!m_isLocal && !m_look.albumLook)
                options.retryDiagnosticArea = u"MessageImage"_s;
            options.clip = m_look.clip;
            // Album tiles wait behind a flat tint and get no spinner, so m_spinner stays unset and
            // updateSpinner returns at once for them.
            if (m_look.albumLook) {
                options.placeholder = [](QPainter& painter, const QRectF& box, const QWidget*) {
                    painter.fillRect(box, QColor(0, 0, 0, 31));
                };
                options.error = [](QPainter& painter, const QRectF& box, const QWidget*) {
                    media_rules::paintAlbumFallback(painter, box);
                };
            } else {
                // Created here but not started; updateSpinner starts it once the view is visible
                // and still waiting for a picture.
                m_spinner = new ClockAnimation(std::chrono::milliseconds(media_rules::kSpinnerTurnMs),
                                               QEasingCurve::Linear, this);
                // The guarded pointer lets a placeholder still be painted after the spinner is
                // destroyed, with a turn of 0.
                options.placeholder = [spinner = QPointer<ClockAnimation>(m_spinner)](
                                          QPainter& painter, const QRectF& box, const QWidget*) {
                    media_rules::paintLoadingBox(painter, box, spinner ? spinner->value() : 0.0);
                };
                options.error = [](QPainter& painter, const QRectF& box, const QWidget*) {
                    media_rules::paintBrokenImageBox(painter, box);
                };
            }
            auto* image = new CachedNetworkImage(m_source, options, this);
            connect(image, &CachedNetworkImage::loaded, this, [this, image] {
                const QPixmap& pixmap = image->pixmap();
                m_pictureSize = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
                // A load after an earlier failure clears the flag. State and spinner are settled
                // before the signal, so listeners see the final values.
                m_failed = false;
                updateSpinner();
                Q_EMIT pictureLoaded();
            });
            connect(image, &CachedNetworkImage::failed, this, [this, failedWith] {
                updateSpinner();
                failedWith({});
            });
            // Each step of the spinner repaints the image widget, because its placeholder is what
            // draws the ring. Without this connection the ring would stand still.
            if (m_spinner)
                connect(m_spinner, &ClockAnimation::valueChanged, image, qOverload<>(&QWidget::update));
            m_inner = image;
            break;
        }
    }
    m_inner->setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool MediaPictureView::isSpinning() const {
    return m_spinner && m_spinner->isRunning();
}

qreal MediaPictureView::spinnerTurn() const {
    return m_spinner ? m_spinner->value() : 0.0;
}

// Matches the spinner to the current state and can be called at any time. An image that still
// holds a pixmap does not count as loading, so an old picture kept during a change of address
// shows no ring.
void MediaPictureView::updateSpinner() {
    if (!m_spinner)
        return;
    const auto* image = qobject_cast<const CachedNetworkImage*>(m_inner.data());
    const bool loading =
        image && image->status() == CachedNetworkImage::Status::loading && image->pixmap().isNull();
    if (loading && isVisible()) {
        // A running spinner is left alone so that repeated calls do not restart it, and a stopped
        // one resumes from its last value.
        if (!m_spinner->isRunning())
            m_spinner->repeat(m_spinner->value());
    } else {
        m_spinner->stop();
    }
}

// Showing and hiding run the same check, so no animation keeps ticking for a view that was hidden
// while loading.
void MediaPictureView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateSpinner();
}

void MediaPictureView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateSpinner();
}

MediaPictureView::~MediaPictureView() = default;

// No layout is used; the inner widget is stretched to the whole view here, and the owner only has
// to size the view.
void MediaPictureView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_inner)
        m_inner->setGeometry(rect());
}

// The view draws nothing itself, so what lies behind it shows wherever the inner widget leaves
// gaps.
void MediaPictureView::paintEvent(QPaintEvent*) {}

// Picks the view for a message, or returns nullptr when it has no picture, which callers must
// check. A new view belongs to the given parent.
MediaPictureView* buildMediaImage(const MessageItem& item, const MediaPictureLook& look, QWidget* parent) {
    const media_rules::PictureSource source = media_rules::mediaSourceOf(item);
    if (source.text.isEmpty())
        return nullptr;
    // Stickers branch off first because their raw source is resolved by EmojiStoreService and must
    // not go through mediaAddress.
    if (item.type == MessageItemType::sticker) {
        return new MediaPictureView(MediaPictureView::Kind::sticker,
                                    EmojiStoreService::resolveStickerDisplayPath(source.text), source.isLocal,
                                    look, parent);
    }
    // A local path is used as it stands; mediaAddress would treat it as a server value.
    const QString display = source.isLocal ? source.text : media_rules::mediaAddress(source.text);
    if (display.isEmpty())
        return nullptr;
    MediaPictureLook shown = look;
    // The test runs on the resolved address, and the look is changed on a copy since the caller's
    // is const.
    if (AnimatedGifImage::isGifSource(display)) {
        shown.contain = true;
        return new MediaPictureView(MediaPictureView::Kind::gif, display, source.isLocal, shown, parent);
    }
    return new MediaPictureView(MediaPictureView::Kind::still, display, source.isLocal, shown, parent);
}

}  // namespace zuvaro::app

#include "moc_message_bubble_media.cpp"
