/*
 * Measures and draws the quoted message inside a bubble. The constructor takes texts, colours and
 * fonts from the bubble's context, and naturalWidth tells how much room the uncut texts want.
 * layout then cuts both texts to the width given and stores them with the box size. paint reads
 * only those stored results, so layout must run before it, and again after a change of width.
 */
#include "app/features/chat/widgets/message_bubble/message_bubble_reply.h"

#include "app/core/theme/app_colors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zuvaro::app {

qreal ReplyQuote::textSizeFor(qreal fontSize) {
    // For example 13 gives 11 and is raised to 12, 16 gives 14, and 24 gives 22 and is lowered to
    // 18.
    return qBound<qreal>(12, fontSize - 2, 18);
}

// m_textSize must stay declared before the two fonts, since members are initialised in declaration
// order and both fonts are built from it.
ReplyQuote::ReplyQuote(const BubbleContext& context, const QColor& textColor)
    : m_textColor(textColor)
    , m_accent(context.isMine ? QColor(0x4C, 0xAF, 0x50) : AppColors::primaryFor(context.widget))
    , m_textSize(textSizeFor(context.fontSize))
    , m_nameFont(bubble_rules::fontOf(context.widget, m_textSize, QFont::DemiBold))
    , m_previewFont(bubble_rules::fontOf(context.widget, m_textSize)) {
    // Without a quoted message both texts stay empty, yet layout still returns a box of full
    // height.
    if (context.item && context.item->replyTo) {
        m_name = context.item->replyTo->senderName;
        m_preview = context.item->replyTo->content;
    }
    // One line each: line breaks of the quoted text do not open new lines here.
    m_preview.replace(u'\n', u' ');
}

qreal ReplyQuote::naturalWidth() const {
    const qreal text = qMax(QFontMetricsF(m_nameFont).horizontalAdvance(m_name),
                            QFontMetricsF(m_previewFont).horizontalAdvance(m_preview));
    // Texts 100.4 wide give 3 + 8 + 100.4 + 8 = 119.4, rounded up to 120. layout(120) then leaves
    // 101 for the text, so nothing is cut.
    return std::ceil(kBarWidth + kGap + text + kGap);
}

QSizeF ReplyQuote::layout(qreal width) {
    // Must subtract the same parts as naturalWidth adds. A width below 19 leaves 0 rather than a
    // negative room.
    const qreal textWidth = qMax<qreal>(0, width - kBarWidth - 2 * kGap);
    m_shownName = QFontMetricsF(m_nameFont).elidedText(m_name, Qt::ElideRight, textWidth);
    m_shownPreview = QFontMetricsF(m_previewFont).elidedText(m_preview, Qt::ElideRight, textWidth);
    const qreal textHeight = kVerticalPadding + QFontMetricsF(m_nameFont).height() + 1 +
                             QFontMetricsF(m_previewFont).height() + kVerticalPadding;
    // Two fonts 17 high give 6 + 17 + 1 + 17 + 6 = 47; smaller ones never make the box lower than
    // the bar's 36.
    m_size = QSizeF(width, std::ceil(qMax(kBarHeight, textHeight)));
    return m_size;
}

void ReplyQuote::paint(QPainter& painter, const QPointF& topLeft) const {
    const QRectF box(topLeft, m_size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(box, kRadius, kRadius);
    // The clip rounds the faint box and also trims the bar where it meets the left corners;
    // restore at the end lifts it again.
    painter.setClipPath(clip);
    painter.fillRect(box, AppColors::withOpacity(m_textColor, 0.06));
    painter.fillRect(QRectF(box.left(), box.top() + (box.height() - kBarHeight) / 2, kBarWidth, kBarHeight),
                     m_accent);
    const qreal x = box.left() + kBarWidth + kGap;
    const QFontMetricsF nameMetrics(m_nameFont);
    const QFontMetricsF previewMetrics(m_previewFont);
    const qreal textHeight = nameMetrics.height() + 1 + previewMetrics.height();
    const qreal top = box.top() + (box.height() - textHeight) / 2;
    painter.setFont(m_nameFont);
    painter.setPen(m_accent);
    // drawText takes the baseline, so the ascent is added to the top of the line.
    painter.drawText(QPointF(x, top + nameMetrics.ascent()), m_shownName);
    painter.setFont(m_previewFont);
    painter.setPen(AppColors::withOpacity(m_textColor, 0.7));
    painter.drawText(QPointF(x, top + nameMetrics.height() + 1 + previewMetrics.ascent()), m_shownPreview);
    painter.restore();
}

}  // namespace zuvaro::app
