/*
 * Shows a message's picture as a child widget of the bubble, with a second widget above it for the
 * time and status strip. Layout settles the size and the strip, time and mark rectangles;
 * attachViews creates the two widgets and placeViews positions them from those rectangles. The
 * body's own paint adds the shadow, and a placeholder when there is no picture widget. A tap goes
 * through hitTest to runAction, which opens the viewer.
 */
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_image_preview.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_media.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

namespace zuvaro::app {

namespace {

constexpr qreal kImageStripTop = 18;
constexpr qreal kImageStripBottom = 6;
constexpr qreal kImageStripSide = 8;
constexpr qreal kImageTimeSize = 12;

// A single picture: the sized picture clipped to the bubble's corners with a soft shadow, and
// across its bottom a darkening strip holding the time and the mark in white. A tap opens the
// gallery viewer.
class ImageBubbleContent : public BubbleContent {
public:
    explicit ImageBubbleContent(const BubbleContext& context) : BubbleContent(context) {
        // Empty when the message gives no usable dimensions. That choice lasts for the life of the
        // body: layout then depends on the loaded picture, and attachViews listens for it.
        m_sized = media_rules::sizedMediaBox(item().mediaWidth, item().mediaHeight);
        m_time = bubble_rules::timeText(item().createdAt);
    }

    // Both widgets are children of the bubble, so they would outlive this body if it were
    // replaced, and the overlay's paint callback holds `this`. If the bubble has already destroyed
    // them the QPointers are null and the deletes do nothing.
    ~ImageBubbleContent() override {
        delete m_overlay.data();
        delete m_picture.data();
    }

    MessageContentView view() const override { return MessageContentView::image; }

    // Ignores the offered width, since the size comes from the picture. For an own message of 200
    // by 150 with a 16 px row, the strip covers y 110 to 150, the mark starts at x 176 and the
    // time ends at 173.
    QSizeF layout(qreal) override {
        // Dimensions from the message come first because they hold before the picture arrives.
        // Next is the loaded picture's own size, and until that is known the placeholder size.
        if (m_sized)
            m_size = *m_sized;
        else if (m_picture && m_picture->pictureSize())
            m_size = media_rules::constrainedOwnSize(*m_picture->pictureSize());
        else
            m_size = media_rules::kPlaceholderSize;
        const QFontMetricsF metrics(bubble_rules::fontOf(context().widget, kImageTimeSize));
        const qreal mark = context().isMine ? bubble_rules::statusMarkSize(item().status) : 0;
        const qreal rowHeight = qMax(metrics.height(), mark);
        m_strip = QRectF(0, m_size.height() - rowHeight - kImageStripTop - kImageStripBottom, m_size.width(),
                         rowHeight + kImageStripTop + kImageStripBottom);
        qreal right = m_size.width() - kImageStripSide;
        const qreal rowTop = m_strip.bottom() - kImageStripBottom - rowHeight;
        if (context().isMine) {
            m_mark = QRectF(right - mark, rowTop + (rowHeight - mark) / 2, mark, mark);
            right -= mark + 3;
        }
        const qreal timeWidth = metrics.horizontalAdvance(m_time);
        m_timeRect = QRectF(right - timeWidth, rowTop + (rowHeight - metrics.height()) / 2, timeWidth,
                            metrics.height());
        return m_size;
    }

    void paint(QPainter& painter, qreal spinnerTurn) const override {
        // The overlay paints in its own event, after this call, so the turn is kept for it and
        // update() asks for that repaint. The field is mutable because paint is const.
        m_spinnerTurn = spinnerTurn;
        const QPainterPath path = bubble_rules::roundedPath(QRectF(QPointF(0, 0), m_size), context().radii);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        bubble_rules::paintSoftShadow(painter, path);
        painter.setClipPath(path);
        if (!m_picture)
            media_rules::paintPlaceholderBox(painter, QRectF(QPointF(0, 0), m_size));
        painter.restore();
        if (m_overlay)
            m_overlay->update();
    }

    std::optional<BubbleHit> hitTest(const QPointF& point) const override {
        // Without an address there is nothing to open, so the picture offers no tap target.
        if (!QRectF(QPointF(0, 0), m_size).contains(point) || !media_rules::imageUrlOf(item()))
            return std::nullopt;
        BubbleHit hit;
        hit.kind = BubbleHit::Kind::action;
        return hit;
    }

    void runAction(const BubbleHit&, MessageBubble& host) override {
        const std::optional<PreviewImageItem> target = media_rules::imageUrlOf(item());
        if (!target)
            return;
        PreviewRequest request;
        // One picture is passed by its address alone; the viewer makes a one-entry gallery from it
        // when the item list is empty.
        request.imageUrl = target->url;
        request.isLocal = target->isLocal;
        openImagePreview(host, request);
    }

    std::optional<QRectF> statusMarkRect() const override {
        if (!context().isMine)
            return std::nullopt;
        return m_mark;
    }

    bool animates() const override { return statusAnimates(); }

    void attachViews(MessageBubble& host) override {
        MediaPictureLook look;
        look.layoutBound = m_sized.value_or(QSizeF(media_rules::kMaxWidth, media_rules::kMaxHeight));
        look.storedMaxSize = QSize(media_rules::kImageStoredMax, media_rules::kImageStoredMax);
        const BubbleRadii radii = context().radii;
        // The radii are copied into the callback, so the picture widget can clip itself without
        // reaching back into this body.
        look.clip = [radii](const QRectF& box) { return bubble_rules::roundedPath(box, radii); };
        m_picture = buildMediaImage(item(), look, &host);
        if (m_picture) {
            m_picture->show();
            // A picture of unknown size changes the bubble's size once loaded, so the bubble is
            // told to measure again. With known dimensions the box is already right. The host is
            // the connection's context, which ends the connection with it.
            if (!m_sized) {
                QObject::connect(m_picture, &MediaPictureView::pictureLoaded, &host,
                                 [bubble = &host] { bubble->contentChanged(); });
            }
        }
        m_overlay = new PaintedOverlay([this](QPainter& painter) { paintStrip(painter); }, &host);
        m_overlay->show();
    }

    void placeViews(const QRectF& contentRect) override {
        // Widgets sit on whole pixels; rounding outwards avoids cutting off a partly covered edge.
        if (m_picture)
            m_picture->setGeometry(QRectF(contentRect.topLeft(), m_size).toAlignedRect());
        if (m_overlay) {
            m_overlay->setGeometry(m_strip.translated(contentRect.topLeft()).toAlignedRect());
            // The strip has to stay above the picture, or the time and the mark would be hidden.
            m_overlay->raise();
        }
    }

    MediaPictureView* picture() const { return m_picture; }

private:
    // Painted in the strip's own coordinates.
    void paintStrip(QPainter& painter) const {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF strip(QPointF(0, 0), m_strip.size());
        // The outline of the whole bubble, moved up by the strip's top, so the gradient follows
        // the same bottom corners as the picture. Rounding the strip itself would also round its
        // upper corners.
        QPainterPath clip =
            bubble_rules::roundedPath(QRectF(QPointF(0, -m_strip.top()), m_size), context().radii);
        painter.setClipPath(clip);
        // Fades from clear to half black, so the strip has no visible upper edge and the white
        // text has a darker ground at the bottom.
        QLinearGradient gradient(strip.topLeft(), strip.bottomLeft());
        gradient.setColorAt(0, QColor(0, 0, 0, 0));
        gradient.setColorAt(1, QColor(0, 0, 0, 128));
        painter.fillRect(strip, gradient);
        // Clipping was needed for the gradient alone; the time and the mark lie inside the side
        // padding.
        painter.setClipping(false);
        painter.setFont(bubble_rules::fontOf(context().widget, kImageTimeSize));
        painter.setPen(Qt::white);
        const QFontMetricsF metrics(painter.font());
        const QRectF time = m_timeRect.translated(0, -m_strip.top());
        painter.drawText(QPointF(time.left(), time.top() + metrics.ascent()), m_time);
        if (context().isMine) {
            bubble_rules::paintStatusMark(painter, m_mark.translated(0, -m_strip.top()), item().status,
                                          Qt::white, m_spinnerTurn);
        }
    }

    std::optional<QSizeF> m_sized;
    QString m_time;
    QSizeF m_size;
    QRectF m_strip;
    QRectF m_timeRect;
    QRectF m_mark;
    mutable qreal m_spinnerTurn = 0;
    QPointer<MediaPictureView> m_picture;
    QPointer<PaintedOverlay> m_overlay;
};

}  // namespace

std::unique_ptr<BubbleContent> buildImageContent(const BubbleContext& context) {
    return std::make_unique<ImageBubbleContent>(context);
}

}  // namespace zuvaro::app
