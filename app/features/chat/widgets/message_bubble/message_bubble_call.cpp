/*
 * Shows a call as a bubble with an icon on a circle, a title, an optional detail line and the
 * time. The constructor has the message content turned into a preview, and facts() derives the
 * icon, texts and colours from that preview whenever they are needed. layout() elides the texts
 * and stores the positions, and paint() draws from them, so layout() must come first. For an own
 * message the status mark stands apart at the right edge instead of in the time row. The class is
 * local to this file; other code creates it through buildCallContent() and reads it through
 * callRecordFacts().
 */
#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/utils/chat_call_preview.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_cards.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_media.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace zuvaro::app {

namespace {

constexpr qreal kCallMaxWidth = 260;
constexpr qreal kCallSide = 14;
constexpr qreal kCallVertical = 10;
constexpr qreal kCallIconSize = 20;
constexpr qreal kCallIconInset = 8;
constexpr qreal kCallColumnGap = 12;
constexpr qreal kCallTitleSize = 15;
constexpr qreal kCallDetailSize = 12;
constexpr qreal kCallTimeSize = 11;
const QColor kCallFailedRed(0xE5, 0x39, 0x35);

// Draws the icon with strokes whose points are fractions of the box width, also for the vertical
// offsets, so the box is expected to be square. At the 20 pixels used here the pen is 20 / 11,
// about 1.8 wide; the floor of 1.6 takes over below a box of 17.6.
void paintCallIcon(QPainter& painter, const QRectF& box, CallRecordFacts::Icon icon, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = box.width();
    QPen pen(color, qMax(1.6, s / 11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (icon) {
        case CallRecordFacts::Icon::camera:
        case CallRecordFacts::Icon::crossedCamera: {
            // In a box of 20 the camera body starts at 1.6, 5.6 and measures 11.6 by 8.8, which
            // leaves room on the right for the lens.
            const QRectF body(box.left() + s * 0.08, box.top() + s * 0.28, s * 0.58, s * 0.44);
            painter.drawRoundedRect(body, s * 0.08, s * 0.08);
            painter.drawPolygon(QPolygonF{{body.right() + s * 0.04, body.center().y() - s * 0.06},
                                          {box.right() - s * 0.06, body.top() + s * 0.02},
                                          {box.right() - s * 0.06, body.bottom() - s * 0.02},
                                          {body.right() + s * 0.04, body.center().y() + s * 0.06}});
            // The crossed variant is the same camera with a diagonal stroke on top.
            if (icon == CallRecordFacts::Icon::crossedCamera)
                painter.drawLine(QPointF(box.left() + s * 0.1, box.top() + s * 0.12),
                                 QPointF(box.right() - s * 0.1, box.bottom() - s * 0.12));
            break;
        }
        case CallRecordFacts::Icon::phone:
        case CallRecordFacts::Icon::missedPhone: {
            // One closed outline of the handset, down the outer curve and back along the inner
            // one; both phone icons share it.
            QPainterPath handset;
            handset.moveTo(box.left() + s * 0.22, box.top() + s * 0.16);
            handset.cubicTo(box.left() + s * 0.1, box.top() + s * 0.3, box.left() + s * 0.3,
                            box.bottom() - s * 0.2, box.right() - s * 0.2, box.bottom() - s * 0.16);
            handset.lineTo(box.right() - s * 0.14, box.bottom() - s * 0.3);
            handset.lineTo(box.right() - s * 0.34, box.bottom() - s * 0.42);
            handset.lineTo(box.right() - s * 0.46, box.bottom() - s * 0.32);
            handset.cubicTo(box.left() + s * 0.42, box.bottom() - s * 0.4, box.left() + s * 0.36,
                            box.top() + s * 0.5, box.left() + s * 0.34, box.top() + s * 0.44);
            handset.lineTo(box.left() + s * 0.42, box.top() + s * 0.3);
            handset.lineTo(box.left() + s * 0.32, box.top() + s * 0.12);
            handset.closeSubpath();
            painter.drawPath(handset);
            if (icon == CallRecordFacts::Icon::missedPhone) {
                // The missed mark is an open angle to the upper right of the handset, so it is a
                // polyline and not a polygon.
                painter.drawPolyline(QList<QPointF>{{box.left() + s * 0.56, box.top() + s * 0.1},
                                                    {box.left() + s * 0.72, box.top() + s * 0.28},
                                                    {box.right() - s * 0.06, box.top() + s * 0.08}});
            }
            break;
        }
    }
    painter.restore();
}

// The record of a call: its mark on a circle, the title, the detail (duration or outcome) and
// the time. It has no action of its own: taps reach the row's.
class CallRecordContent : public BubbleContent {
public:
    explicit CallRecordContent(const BubbleContext& context) : BubbleContent(context) {
        ChatCallPreviewArgs args;
        args.durationSeconds = item().mediaDuration;
        args.isOutgoing = context.isMine;
        args.language = AppLocalizations::currentLanguage();
        // The preview depends on who placed the call and on the current language, and it is made
        // once: after a language change the content has to be rebuilt to show new texts.
        m_preview = formatChatCallPreview(item().content, args);
        m_timeRow = measureTimeRow(false, kCallTimeSize);
        m_timeRow.showStatus = false;  // the mark follows the column, not the time
    }

    MessageContentView view() const override { return MessageContentView::call; }

    // Derives what is shown from the preview alone, apart from the theme and the bubble's time
    // colour. layout() and paint() both call it, so they agree on whether there is a detail line.
    CallRecordFacts facts() const {
        CallRecordFacts facts;
        facts.isCall = true;
        const bool video = m_preview.kind == ChatCallKind::video;
        // Kind and failure together choose the icon: a failed video call gives crossedCamera, a
        // failed call of another kind missedPhone.
        facts.icon =
            video
                ? (m_preview.isFailure ? CallRecordFacts::Icon::crossedCamera : CallRecordFacts::Icon::camera)
                : (m_preview.isFailure ? CallRecordFacts::Icon::missedPhone : CallRecordFacts::Icon::phone);
        const bool dark = context().isDark;
        facts.markColor = m_preview.isFailure ? kCallFailedRed
                                              : (dark ? QColor(0xD1, 0xD5, 0xDB) : QColor(0x6B, 0x72, 0x80));
        facts.circleColor = dark ? QColor(0x2C, 0x2F, 0x33) : QColor(0xF3, 0xF4, 0xF6);
        facts.title = m_preview.title;
        // Trimming makes a detail of nothing but spaces count as empty, so no blank row is laid
        // out for it.
        facts.detail = m_preview.detail.value_or(QString()).trimmed();
        facts.detailColor = m_preview.isFailure ? kCallFailedRed : context().colors.time;
        return facts;
    }

    // Works from the outside in: the widest box allowed, then the room left for the text column,
    // then the elided texts, and last the box shrunk to what those texts need.
    QSizeF layout(qreal maxWidth) override {
        const CallRecordFacts shown = facts();
        const qreal circle = kCallIconSize + 2 * kCallIconInset;
        const QFontMetricsF titleMetrics(
            bubble_rules::fontOf(context().widget, kCallTitleSize, QFont::DemiBold));
        const QFontMetricsF detailMetrics(bubble_rules::fontOf(
            context().widget, kCallDetailSize, m_preview.isFailure ? QFont::Medium : QFont::Normal));
        // Zero stands for no mark, and the sums below then leave out both the mark and its gap of
        // 4.
        const qreal mark = context().isMine ? bubble_rules::statusMarkSize(item().status) : 0;
        const qreal width = std::floor(qMin(kCallMaxWidth, maxWidth));
        // At width 260 the sides take 28, the circle 36 and the gap 12, leaving 184 for the
        // column; a mark of 16 brings that to 164. The floor of 0 keeps a very narrow bubble from
        // giving a negative width.
        const qreal columnMax =
            qMax<qreal>(0, width - 2 * kCallSide - circle - kCallColumnGap - (mark > 0 ? 4 + mark : 0));
        m_shownTitle = titleMetrics.elidedText(shown.title, Qt::ElideRight, columnMax);
        m_shownDetail = detailMetrics.elidedText(shown.detail, Qt::ElideRight, columnMax);
        // The time row counts towards the width but is not elided, so a short title cannot make
        // the box narrower than the time.
        const qreal columnWidth =
            qMax(qMax(titleMetrics.horizontalAdvance(m_shownTitle),
                      shown.detail.isEmpty() ? 0.0 : detailMetrics.horizontalAdvance(m_shownDetail)),
                 m_timeRow.size.width());
        qreal columnHeight = titleMetrics.height();
        // Offsets are measured from the top of the column. With a title 18 high and a detail 14
        // high the detail starts at 20 and the time at 35; without a detail the time starts at 18.
        m_detailTop = columnHeight + 2;
        if (!shown.detail.isEmpty())
            columnHeight += 2 + detailMetrics.height() + 1;
        m_timeTop = columnHeight;
        columnHeight += m_timeRow.size.height();
        const qreal contentHeight = qMax(circle, columnHeight);
        // A column of 90 gives a box of 166, or 186 with a mark of 16, still capped by the width
        // allowed.
        const qreal boxWidth = std::ceil(qMin(width, 2 * kCallSide + circle + kCallColumnGap +
                                                         std::ceil(columnWidth) + (mark > 0 ? 4 + mark : 0)));
        m_circle = QRectF(kCallSide, kCallVertical + (contentHeight - circle) / 2, circle, circle);
        // The circle and the column are centred separately on the taller of the two, so either may
        // be the one that sets the height.
        m_column =
            QPointF(kCallSide + circle + kCallColumnGap, kCallVertical + (contentHeight - columnHeight) / 2);
        if (mark > 0) {
            m_mark =
                QRectF(boxWidth - kCallSide - mark, kCallVertical + (contentHeight - mark) / 2, mark, mark);
        }
        m_size = QSizeF(boxWidth, std::ceil(contentHeight + 2 * kCallVertical));
        return m_size;
    }

    void paint(QPainter& painter, qreal spinnerTurn) const override {
        const CallRecordFacts shown = facts();
        const QPainterPath box = bubble_rules::roundedPath(QRectF(QPointF(0, 0), m_size), context().radii);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        bubble_rules::paintSoftShadow(painter, box);
        painter.setPen(Qt::NoPen);
        painter.setBrush(context().colors.bubble);
        painter.drawPath(box);
        painter.setBrush(shown.circleColor);
        painter.drawEllipse(m_circle);
        // Taking the inset of 8 off each side of the 36 pixel circle gives back the 20 pixel icon
        // box.
        paintCallIcon(painter,
                      m_circle.adjusted(kCallIconInset, kCallIconInset, -kCallIconInset, -kCallIconInset),
                      shown.icon, shown.markColor);
        painter.setFont(bubble_rules::fontOf(context().widget, kCallTitleSize, QFont::DemiBold));
        painter.setPen(context().colors.text);
        QFontMetricsF metrics(painter.font());
        painter.drawText(m_column + QPointF(0, metrics.ascent()), m_shownTitle);
        if (!shown.detail.isEmpty()) {
            // The font must match the one measured in layout(), medium for a failed call, or the
            // elided text would no longer fit its column.
            painter.setFont(bubble_rules::fontOf(context().widget, kCallDetailSize,
                                                 m_preview.isFailure ? QFont::Medium : QFont::Normal));
            painter.setPen(shown.detailColor);
            metrics = QFontMetricsF(painter.font());
            painter.drawText(m_column + QPointF(0, m_detailTop + metrics.ascent()), m_shownDetail);
        }
        painter.restore();
        // The painter is restored first, so the time row starts from the caller's state and not
        // from the detail's font and pen.
        paintTimeRow(painter, m_timeRow, m_column + QPointF(0, m_timeTop), spinnerTurn);
        if (context().isMine)
            bubble_rules::paintStatusMark(painter, m_mark, item().status, context().colors.time, spinnerTurn);
    }

    std::optional<QRectF> statusMarkRect() const override {
        if (!context().isMine)
            return std::nullopt;
        // In content coordinates, as set by the last layout().
        return m_mark;
    }

    bool animates() const override { return statusAnimates(); }

private:
    ChatCallPreview m_preview;
    TimeRow m_timeRow;
    QString m_shownTitle;
    QString m_shownDetail;
    QSizeF m_size;
    QRectF m_circle;
    QPointF m_column;
    QRectF m_mark;
    qreal m_detailTop = 0;
    qreal m_timeTop = 0;
};

}  // namespace

CallRecordFacts callRecordFacts(const BubbleContent& content) {
    // Content of another class gives default facts with isCall false. That includes a call wrapped
    // in another content, because the cast looks at the outer object.
    if (const auto* call = dynamic_cast<const CallRecordContent*>(&content))
        return call->facts();
    return {};
}

std::unique_ptr<BubbleContent> buildCallContent(const BubbleContext& context) {
    return std::make_unique<CallRecordContent>(context);
}

}  // namespace zuvaro::app
