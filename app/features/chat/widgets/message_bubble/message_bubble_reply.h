#pragma once

#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

namespace zuvaro::app {

// The quoted message at the top of a text bubble: an accent bar, the quoted sender's name and
// one line of the quoted text, in a faint box. A tap on it goes to the bubble's onReplyTap.
class ReplyQuote {
public:
    static constexpr qreal kBarWidth = 3;
    static constexpr qreal kBarHeight = 36;
    static constexpr qreal kGap = 8;
    static constexpr qreal kVerticalPadding = 6;
    static constexpr qreal kBottomMargin = 6;  // above the message text
    static constexpr qreal kRadius = 8;

    // fontSize - 2, kept between 12 and 18.
    static qreal textSizeFor(qreal fontSize);

    ReplyQuote(const BubbleContext& context, const QColor& textColor);

    // The width the quote needs without cutting its texts.
    qreal naturalWidth() const;
    QSizeF layout(qreal width);
    void paint(QPainter& painter, const QPointF& topLeft) const;

    QSizeF size() const { return m_size; }
    qreal textSize() const { return m_textSize; }
    QColor accentColor() const { return m_accent; }
    const QString& senderName() const { return m_name; }
    const QString& preview() const { return m_preview; }

private:
    QString m_name;
    QString m_preview;
    QColor m_textColor;
    QColor m_accent;
    qreal m_textSize;
    QFont m_nameFont;
    QFont m_previewFont;
    QSizeF m_size;
    QString m_shownName;
    QString m_shownPreview;
};

}  // namespace zuvaro::app
