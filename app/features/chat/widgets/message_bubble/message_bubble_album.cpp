/*
 * Shows an image message with several pictures as one grid. The constructor fixes the order, the
 * outer size and the tile rectangles, and layout() only adds the place of the time pill. The
 * pictures are painted by child widgets of the row and the veil and pill by an overlay above them,
 * so attachViews has to come before placeViews, and layout() before the overlay paints. One index
 * serves the messages, the tiles and the tile widgets alike; a tap carries it from hitTest to
 * runAction, which opens the preview.
 */
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_image_preview.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_media.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace zuvaro::app {

namespace {

constexpr qreal kAlbumPillInset = 8;
constexpr qreal kAlbumPillPaddingH = 8;
constexpr qreal kAlbumPillPaddingV = 3;
// Qt limits a corner radius to half the side, so a pill lower than 28 has no straight part left at
// its ends.
constexpr qreal kAlbumPillRadius = 14;
constexpr qreal kAlbumTimeSize = 12;
constexpr qreal kAlbumOverflowSize = 32;

// The tile's own picture: a decoded data address, a local file, a network picture through the
// cache at 560 x 560, or the fallback tile.
class AlbumTileView : public QWidget {
public:
    // `clip` is the album's outline in the tile's coordinates.
    AlbumTileView(const media_rules::PictureSource& source, const QPainterPath& clip, QWidget* parent)
        : QWidget(parent), m_clip(clip) {
        // Keeps the tile out of mouse handling, so that a press goes to the row, where hitTest
        // finds the tile by its position.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Leaves m_fallback at its initial true, so the tile paints the fallback.
        if (source.text.isEmpty())
            return;
        if (source.text.startsWith(u"data:image/")) {
            if (const std::optional<QByteArray> bytes = media_rules::decodeDataImage(source.text))
                m_decoded.loadFromData(*bytes);
            // Covers both failures: an address that cannot be decoded, and bytes that are not a
            // readable picture. Either leaves the pixmap null.
            m_fallback = m_decoded.isNull();
            return;
        }
        MediaPictureLook look;
        look.decodeSize = QSize(media_rules::kAlbumDecode, media_rules::kAlbumDecode);
        look.storedMaxSize = QSize(media_rules::kAlbumStoredMax, media_rules::kAlbumStoredMax);
        look.albumLook = true;
        // The path is captured by value because the look may be used after the constructor's
        // reference has gone. The rectangle passed in is ignored: the picture fills the tile, so
        // the path already fits its coordinates.
        look.clip = [clip](const QRectF&) { return clip; };
        // A local path is used as it stands; any other text goes through mediaAddress, and an
        // empty result leaves the fallback in place.
        const QString address = source.isLocal ? source.text : media_rules::mediaAddress(source.text);
        if (address.isEmpty())
            return;
        m_picture = new MediaPictureView(MediaPictureView::Kind::still, address, source.isLocal, look, this);
        m_picture->show();
        m_fallback = false;
    }

    MediaPictureView* picture() const { return m_picture; }
    bool showsFallback() const { return m_fallback && !m_picture; }
    bool showsDecoded() const { return !m_decoded.isNull(); }

protected:
    void resizeEvent(QResizeEvent*) override {
        // No Qt layout manages the child, so it has to follow the tile's size by hand.
        if (m_picture)
            m_picture->setGeometry(rect());
    }
    void paintEvent(QPaintEvent*) override {
        // The child covers the whole tile and paints itself, so anything drawn here would be
        // hidden work.
        if (m_picture)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        // The clip is the outline of the whole album, so only corners of the tile that lie on that
        // outline are rounded.
        painter.setClipPath(m_clip);
        if (!m_decoded.isNull()) {
            const QRectF target = fittedRect(QSizeF(m_decoded.size()), QRectF(rect()), BoxFit::cover);
            painter.drawPixmap(target, m_decoded, QRectF(m_decoded.rect()));
            return;
        }
        media_rules::paintAlbumFallback(painter, QRectF(rect()));
    }

private:
    QPainterPath m_clip;
    QPointer<MediaPictureView> m_picture;
    QPixmap m_decoded;
    bool m_fallback = true;
};

// An album: at most four tiles in a grid, the fourth veiled with "+N" when pictures are
// hidden, and the time pill in the lower right corner. A tap on a tile opens the gallery at it.
class AlbumBubbleContent : public BubbleContent {
public:
    AlbumBubbleContent(const BubbleContext& context, const QList<MessageItem>& albumItems)
        : BubbleContent(context), m_items(albumItems) {
        std::reverse(m_items.begin(), m_items.end());  // oldest first, as they were sent
        // The size follows the full number of pictures, while the grid below divides it among the
        // visible ones only. With six pictures and a limit of four, m_visible is 4 and m_overflow
        // is 2.
        m_size = media_rules::albumSize(int(m_items.size()));
        m_visible = int(qMin<qsizetype>(m_items.size(), media_rules::kAlbumVisible));
        m_overflow = int(qMax<qsizetype>(0, m_items.size() - media_rules::kAlbumVisible));
        m_tiles = media_rules::albumGrid(m_visible, m_size);
        m_time = bubble_rules::timeText(item().createdAt);
    }

    ~AlbumBubbleContent() override {
        // The widgets are children of the row, not of this object, and would stay in it if the
        // content went first. The overlay's callback also holds this object's address. If the row
        // has already destroyed them, the QPointers are null and delete does nothing.
        delete m_overlay.data();
        for (const QPointer<AlbumTileView>& tile : std::as_const(m_views))
            delete tile.data();
    }

    MessageContentView view() const override { return MessageContentView::album; }

    // The offered width is ignored, as the album's size is fixed. The pill is measured from the
    // lower right corner inwards: with an album 240 wide, a time 30 wide and a mark of 14, the
    // pill is 16 + 30 + 3 + 14 = 63 wide and starts at 169. The time then runs from 177 to 207 and
    // the mark from 210 to 224, which leaves the padding of 8 before the pill ends at 232.
    QSizeF layout(qreal) override {
        const QFontMetricsF metrics(bubble_rules::fontOf(context().widget, kAlbumTimeSize));
        const qreal mark = context().isMine ? bubble_rules::statusMarkSize(item().status) : 0;
        // The taller of text and mark sets the row, so neither sticks out of the pill. For other
        // people's messages the mark is 0 and its gap is left out of the width.
        const qreal rowHeight = qMax(metrics.height(), mark);
        const qreal timeWidth = metrics.horizontalAdvance(m_time);
        const qreal pillWidth = 2 * kAlbumPillPaddingH + timeWidth + (context().isMine ? 3 + mark : 0);
        const qreal pillHeight = 2 * kAlbumPillPaddingV + rowHeight;
        m_pill = QRectF(m_size.width() - kAlbumPillInset - pillWidth,
                        m_size.height() - kAlbumPillInset - pillHeight, pillWidth, pillHeight);
        m_timeRect = QRectF(m_pill.left() + kAlbumPillPaddingH, m_pill.top() + kAlbumPillPaddingV, timeWidth,
                            rowHeight);
        m_mark = QRectF(m_timeRect.right() + 3, m_pill.top() + kAlbumPillPaddingV + (rowHeight - mark) / 2,
                        mark, mark);
        return m_size;
    }

    void paint(QPainter& painter, qreal spinnerTurn) const override {
        // Nothing is drawn on the row itself, since the tiles would cover it. The turn is kept for
        // the overlay, which reads it when it repaints.
        m_spinnerTurn = spinnerTurn;
        if (m_overlay)
            m_overlay->update();
        Q_UNUSED(painter);
    }

    std::optional<BubbleHit> hitTest(const QPointF& point) const override {
        // A point between the tiles hits nothing. The veiled tile counts as an ordinary one and
        // opens at its own picture.
        for (int i = 0; i < m_tiles.size(); ++i) {
            if (m_tiles.at(i).contains(point)) {
                BubbleHit hit;
                hit.kind = BubbleHit::Kind::action;
                hit.index = i;
                hit.text = m_items.at(i).id;
                return hit;
            }
        }
        return std::nullopt;
    }

    void runAction(const BubbleHit& hit, MessageBubble& host) override {
        if (hit.index < 0 || hit.index >= m_items.size())
            return;
        // The whole list is passed, not just the visible tiles, so the request can take in the
        // pictures behind "+N".
        const std::optional<PreviewRequest> request =
            media_rules::albumPreview(m_items, m_items.at(hit.index).id);
        if (request)
            openImagePreview(host, *request);
    }

    std::optional<QRectF> statusMarkRect() const override {
        if (!context().isMine)
            return std::nullopt;
        // In the content's coordinates, and meaningful only once layout() has run.
        return m_mark;
    }

    bool animates() const override { return statusAnimates(); }

    void attachViews(MessageBubble& host) override {
        for (int i = 0; i < m_visible; ++i) {
            // Moves the album's outline into the tile's coordinates. For a tile at (121, 0) the
            // outline starts at x = -121, so its left corners lie outside the tile and its left
            // edge stays straight.
            const QPainterPath clip =
                bubble_rules::roundedPath(QRectF(QPointF(0, 0), m_size), context().radii)
                    .translated(-m_tiles.at(i).topLeft());
            auto* tile = new AlbumTileView(media_rules::albumImageSource(m_items.at(i)), clip, &host);
            tile->show();
            m_views.append(tile);
        }
        m_overlay = new PaintedOverlay([this](QPainter& painter) { paintOverlay(painter); }, &host);
        m_overlay->show();
    }

    void placeViews(const QRectF& contentRect) override {
        for (int i = 0; i < m_views.size(); ++i) {
            // The tiles are kept relative to the album, so the content's corner is added to reach
            // the row's coordinates.
            if (m_views.at(i))
                m_views.at(i)->setGeometry(m_tiles.at(i).translated(contentRect.topLeft()).toAlignedRect());
        }
        if (m_overlay) {
            m_overlay->setGeometry(QRectF(contentRect.topLeft(), m_size).toAlignedRect());
            // The overlay must stay above the tiles, or they would hide the veil and the pill.
            m_overlay->raise();
        }
    }

    const QList<MessageItem>& sendOrder() const { return m_items; }
    const QList<QRectF>& tiles() const { return m_tiles; }
    int overflowCount() const { return m_overflow; }

private:
    // Over the tiles: the "+N" veil and the time pill.
    void paintOverlay(QPainter& painter) const {
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath clip = bubble_rules::roundedPath(QRectF(QPointF(0, 0), m_size), context().radii);
        painter.setClipPath(clip);
        // The veil belongs on the last tile of a full grid. With seven pictures it reads "+3": the
        // veiled picture is itself among the four shown.
        if (m_overflow > 0 && m_tiles.size() == media_rules::kAlbumVisible) {
            const QRectF last = m_tiles.last();
            painter.fillRect(last, QColor(0, 0, 0, 115));
            QFont font = bubble_rules::fontOf(context().widget, kAlbumOverflowSize, QFont::Bold);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(last, Qt::AlignCenter, u'+' + QString::number(m_overflow));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 115));
        painter.drawRoundedRect(m_pill, kAlbumPillRadius, kAlbumPillRadius);
        painter.setFont(bubble_rules::fontOf(context().widget, kAlbumTimeSize));
        painter.setPen(Qt::white);
        const QFontMetricsF metrics(painter.font());
        // drawText takes the baseline, not the top. In a row 16 high with a font 14 high and an
        // ascent of 11, the baseline lies 1 + 11 = 12 below the top.
        painter.drawText(
            QPointF(m_timeRect.left(),
                    m_timeRect.top() + (m_timeRect.height() - metrics.height()) / 2 + metrics.ascent()),
            m_time);
        if (context().isMine)
            bubble_rules::paintStatusMark(painter, m_mark, item().status, Qt::white, m_spinnerTurn);
    }

    QList<MessageItem> m_items;
    QSizeF m_size;
    int m_visible = 0;
    int m_overflow = 0;
    QList<QRectF> m_tiles;
    QString m_time;
    QRectF m_pill;
    QRectF m_timeRect;
    QRectF m_mark;
    // Mutable because paint() is const yet has to hand the turn over to the overlay.
    mutable qreal m_spinnerTurn = 0;
    QList<QPointer<AlbumTileView>> m_views;
    QPointer<PaintedOverlay> m_overlay;
};

}  // namespace

// Expects the members newest first, as Options holds them; the content reverses its own copy and
// leaves the caller's list as it was.
std::unique_ptr<BubbleContent> buildAlbumContent(const BubbleContext& context,
                                                 const QList<MessageItem>& albumItems) {
    return std::make_unique<AlbumBubbleContent>(context, albumItems);
}

}  // namespace zuvaro::app
