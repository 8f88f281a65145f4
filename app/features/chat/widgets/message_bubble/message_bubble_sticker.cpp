/*
 * Lays out a sticker message as a fixed square with the time row below it. The picture is a child
 * widget of the bubble: attachViews creates it and placeViews moves it to the square that layout
 * worked out. paint draws only the time row, and the placeholder when there is no picture widget.
 */
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_media.h"

#include <QPainter>

namespace zuvaro::app {

namespace {

constexpr qreal kStickerSide = 150;
constexpr qreal kStickerTimeGap = 4;

// A sticker drawn large without a bubble: the picture fitted in a 150 square and the time
// below it, on the row's own side. It has no action of its own.
class StickerBubbleContent : public BubbleContent {
public:
    explicit StickerBubbleContent(const BubbleContext& context) : BubbleContent(context) {
        m_timeRow = measureTimeRow(false);
    }

    // The widget is a child of the host, which may have deleted it already; the QPointer is then
    // null and the delete does nothing.
    ~StickerBubbleContent() override { delete m_picture.data(); }

    MessageContentView view() const override { return MessageContentView::sticker; }

    // The offered width is ignored. With a time row of 60 x 14 on one's own message, the square
    // starts at 0, the time at x = 90 and y = 154, and the size is 150 x 168. A time row 170 wide
    // would widen the content to 170 and move the square to x = 20.
    QSizeF layout(qreal) override {
        const qreal width = qMax(kStickerSide, std::ceil(m_timeRow.size.width()));
        m_square = QRectF(context().isMine ? width - kStickerSide : 0, 0, kStickerSide, kStickerSide);
        m_timeOrigin =
            QPointF(context().isMine ? width - m_timeRow.size.width() : 0, kStickerSide + kStickerTimeGap);
        m_size = QSizeF(width, std::ceil(m_timeOrigin.y() + m_timeRow.size.height()));
        return m_size;
    }

    void paint(QPainter& painter, qreal spinnerTurn) const override {
        if (!m_picture)
            media_rules::paintPlaceholderBox(painter, m_square);
        paintTimeRow(painter, m_timeRow, m_timeOrigin, spinnerTurn);
    }

    std::optional<QRectF> statusMarkRect() const override {
        if (!m_timeRow.showStatus)
            return std::nullopt;
        // The mark's rect is relative to the time row, so it is moved by the row's origin into
        // content coordinates.
        return m_timeRow.statusRect.translated(m_timeOrigin);
    }

    bool animates() const override { return statusAnimates(); }

    void attachViews(MessageBubble& host) override {
        MediaPictureLook look;
        look.layoutBound = QSizeF(kStickerSide, kStickerSide);
        look.contain = true;
        m_picture = buildMediaImage(item(), look, &host);
        // A child added to a parent that is already visible stays hidden until it is shown.
        if (m_picture)
            m_picture->show();
    }

    void placeViews(const QRectF& contentRect) override {
        // Needs the square from layout. Rounding outwards to whole pixels keeps a fractional
        // position from cutting an edge.
        if (m_picture)
            m_picture->setGeometry(m_square.translated(contentRect.topLeft()).toAlignedRect());
    }

private:
    TimeRow m_timeRow;
    QSizeF m_size;
    QRectF m_square;
    QPointF m_timeOrigin;
    QPointer<MediaPictureView> m_picture;
};

}  // namespace

std::unique_ptr<BubbleContent> buildStickerContent(const BubbleContext& context) {
    return std::make_unique<StickerBubbleContent>(context);
}

}  // namespace zuvaro::app
