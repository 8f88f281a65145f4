/*
 * Builds the two bubble contents for burn-after-reading messages: a card that hides the message
 * until it is opened, and a wrapper that puts a countdown pill under another content. The rules in
 * burn_rules turn a message's fields into texts and decide whether the pill is needed. Both
 * classes fix their texts in the constructor, compute sizes and positions in layout() and read
 * those stored values in paint(), so layout() has to run first. The wrapper owns the inner content
 * and passes layout, painting and hit tests on to it, shifting coordinates by the inner origin.
 */
#include "app/features/chat/widgets/message_bubble/message_bubble_burn.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/app_colors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QWidget>

#include <cmath>

namespace zuvaro::app {

namespace burn_rules {

qint64 announcedSeconds(const MessageItem& item) {
    return item.burnAfterSeconds < 1 ? 10 : item.burnAfterSeconds;
}

// The placeholder is filled through announcedSeconds(), so a message with burnAfterSeconds 0 reads
// 10 here. A translation without "{seconds}" comes back unchanged.
QString lockedHint(const MessageItem& item) {
    QString text = AppLocalizations::current().get(u"tap_to_view_burn_after_read");
    return text.replace(QStringLiteral("{seconds}"), QString::number(announcedSeconds(item)));
}

bool showsCountdown(const MessageItem& item) {
    // The optional is tested before it is read; without that order a message with no countdown
    // would dereference an empty value.
    return item.burnAfterRead && item.burnCountdownSeconds && *item.burnCountdownSeconds > 0;
}

QString countdownText(qint64 seconds) {
    const QString n = QString::number(seconds);
    // The three arguments are the English, Simplified Chinese and Traditional Chinese wordings, in
    // that order.
    return bubble_rules::localizedUiText(QStringLiteral("Deletes in ") + n + u's',
                                         n + QStringLiteral(" 秒后销毁"), n + QStringLiteral(" 秒後銷毀"));
}

}  // namespace burn_rules

namespace {
constexpr qreal kSide = 12;
constexpr qreal kTop = 10;
constexpr qreal kBottom = 8;
constexpr qreal kFlame = 16;
constexpr qreal kTitleGap = 6;
constexpr qreal kHintGap = 6;
constexpr qreal kTimeGap = 8;
}  // namespace

// ---- the locked card ----

BurnLockedContent::BurnLockedContent(const BubbleContext& context)
    : BubbleContent(context)
    , m_title(AppLocalizations::current().get(u"burn_after_read_message"))
    , m_hint(burn_rules::lockedHint(item()))
    , m_titleFont(bubble_rules::fontOf(context.widget, 13, QFont::DemiBold))
    , m_hintFont(bubble_rules::fontOf(context.widget, 12))
    , m_time(bubble_rules::timeText(item().createdAt)) {}

BurnLockedContent::~BurnLockedContent() = default;

// Makes the card as wide as the wider of the title row and the unwrapped hint, within 180 to 260,
// then wraps the hint into that width. A hint 300 wide asks for 324, gets 260 and wraps at 236.
QSizeF BurnLockedContent::layout(qreal maxWidth) {
    const qreal titleWidth = kFlame + kTitleGap + QFontMetricsF(m_titleFont).horizontalAdvance(m_title);
    const qreal hintNatural = QFontMetricsF(m_hintFont).horizontalAdvance(m_hint);
    // The floor of kMinWidth keeps the upper bound from falling below the lower one, which qBound
    // requires. With maxWidth 150 the bound is 180, so the card is then wider than it was offered.
    const qreal upper = qMax(kMinWidth, qMin(kMaxWidth, maxWidth));
    const qreal width = qBound(kMinWidth, std::ceil(qMax(titleWidth, hintNatural) + 2 * kSide), upper);
    m_hintLayout = std::make_unique<QTextLayout>(m_hint, m_hintFont);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_hintLayout->setTextOption(option);
    const qreal lineHeight = 12 * 1.4;
    qreal y = 0;
    m_hintLayout->beginLayout();
    while (true) {
        QTextLine line = m_hintLayout->createLine();
        // createLine() returns an invalid line once the text is used up, which is what ends the
        // loop. An empty hint can still yield a line, so the height comes from the lines made and
        // not from the text.
        if (!line.isValid())
            break;
        line.setLineWidth(width - 2 * kSide);
        line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
        y += lineHeight;
    }
    m_hintLayout->endLayout();
    m_hintHeight = y;
    const qreal titleHeight = qMax(kFlame, QFontMetricsF(m_titleFont).height());
    const qreal timeHeight = QFontMetricsF(bubble_rules::fontOf(context().widget, 12)).height();
    // Title height, hint offset and time offset are worked out again in paint() from the same
    // constants, so a change to this sum needs the same change there. With heights of 18, 16.8 and
    // 14 the sum is 80.8, rounded up to 81.
    m_size = QSizeF(
        width, std::ceil(kTop + titleHeight + kHintGap + m_hintHeight + kTimeGap + timeHeight + kBottom));
    return m_size;
}

QColor BurnLockedContent::titleColor() const {
    const bool lightBubble =
        bubble_rules::isLightLuminance(bubble_rules::relativeLuminance(context().colors.bubble));
    return lightBubble ? AppColors::withOpacity(Qt::black, 0.87) : AppColors::withOpacity(Qt::white, 0.7);
}

QColor BurnLockedContent::hintColor() const {
    const bool lightBubble =
        bubble_rules::isLightLuminance(bubble_rules::relativeLuminance(context().colors.bubble));
    return AppColors::withOpacity(lightBubble ? QColor(Qt::black) : QColor(Qt::white), 0.54);
}

void BurnLockedContent::paint(QPainter& painter, qreal) const {
    const QPainterPath box = bubble_rules::roundedPath(QRectF(QPointF(0, 0), m_size), context().radii);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    bubble_rules::paintSoftShadow(painter, box);
    painter.setPen(Qt::NoPen);
    painter.setBrush(context().colors.bubble);
    painter.drawPath(box);

    const QFontMetricsF titleMetrics(m_titleFont);
    const qreal titleHeight = qMax(kFlame, titleMetrics.height());
    bubble_rules::paintFlame(painter, QRectF(kSide, kTop + (titleHeight - kFlame) / 2, kFlame, kFlame),
                             QColor(0xFF, 0x7A, 0x00));
    painter.setFont(m_titleFont);
    painter.setPen(titleColor());
    // drawText() with a point takes the baseline, hence the ascent added to the top of the text.
    painter.drawText(QPointF(kSide + kFlame + kTitleGap,
                             kTop + (titleHeight - titleMetrics.height()) / 2 + titleMetrics.ascent()),
                     m_title);

    const qreal hintTop = kTop + titleHeight + kHintGap;
    painter.setPen(hintColor());
    // The hint layout is null until layout() has run.
    if (m_hintLayout)
        m_hintLayout->draw(&painter, QPointF(kSide, hintTop));

    const QFont timeFont = bubble_rules::fontOf(context().widget, 12);
    const QFontMetricsF timeMetrics(timeFont);
    painter.setFont(timeFont);
    painter.setPen(context().colors.time);
    const qreal timeTop = hintTop + m_hintHeight + kTimeGap;
    painter.drawText(QPointF(m_size.width() - kSide - timeMetrics.horizontalAdvance(m_time),
                             timeTop + timeMetrics.ascent()),
                     m_time);
    painter.restore();
}

// ---- the countdown pill ----

namespace {
constexpr qreal kPillGap = 4;
constexpr qreal kPillHorizontal = 8;
constexpr qreal kPillVertical = 4;
constexpr qreal kPillFlame = 14;
constexpr qreal kPillInnerGap = 4;
}  // namespace

// The seconds become text once, here, and m_text is not changed afterwards; a new count needs a
// new content object.
BurnCountdownContent::BurnCountdownContent(const BubbleContext& context, std::unique_ptr<BubbleContent> inner)
    : BubbleContent(context)
    , m_inner(std::move(inner))
    , m_text(burn_rules::countdownText(item().burnCountdownSeconds.value_or(0)))
    , m_font(bubble_rules::fontOf(context.widget, 11, QFont::DemiBold)) {}

BurnCountdownContent::~BurnCountdownContent() = default;

// Lays out the inner content first, because the pill hangs 4 below its bottom. For an own message
// with an inner size of 200 by 60 and a pill of 110 by 22, the pill starts at x 90, y 64 and the
// whole is 200 by 86.
QSizeF BurnCountdownContent::layout(qreal maxWidth) {
    const QSizeF inner = m_inner->layout(maxWidth);
    const QFontMetricsF metrics(m_font);
    const QSizeF pill(std::ceil(kPillHorizontal + kPillFlame + kPillInnerGap +
                                metrics.horizontalAdvance(m_text) + kPillHorizontal),
                      std::ceil(kPillVertical + qMax(kPillFlame, metrics.height()) + kPillVertical));
    const qreal width = qMax(inner.width(), pill.width());
    const bool mine = context().isMine;
    // When the pill is the wider of the two, it is the inner content that moves: 80 wide over a
    // pill of 110, an own message starts at x 30.
    m_innerOrigin = QPointF(mine ? width - inner.width() : 0, 0);
    m_pill = QRectF(QPointF(mine ? width - pill.width() : 0, inner.height() + kPillGap), pill);
    m_size = QSizeF(width, m_pill.bottom());
    return m_size;
}

void BurnCountdownContent::paint(QPainter& painter, qreal spinnerTurn) const {
    painter.save();
    painter.translate(m_innerOrigin);
    m_inner->paint(painter, spinnerTurn);
    painter.restore();

    const bool dark = context().isDark;
    const QColor fill = dark ? QColor(0x2A, 0x1B, 0x12) : QColor(0xFF, 0xF3, 0xE8);
    const QColor border =
        dark ? AppColors::withOpacity(QColor(0xFF, 0x8A, 0x50), 0.4) : QColor(0xFF, 0xC7, 0xA7);
    const QColor text = dark ? AppColors::withOpacity(Qt::white, 0.7) : QColor(0x9A, 0x34, 0x12);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // Half a pixel of inset keeps the 1 pixel border, which is drawn centred on its path, inside
    // m_pill.
    const QRectF body = m_pill.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(body, body.height() / 2, body.height() / 2);
    const QFontMetricsF metrics(m_font);
    bubble_rules::paintFlame(
        painter,
        QRectF(m_pill.left() + kPillHorizontal, m_pill.center().y() - kPillFlame / 2, kPillFlame, kPillFlame),
        QColor(0xFF, 0x7A, 0x00));
    painter.setFont(m_font);
    painter.setPen(text);
    painter.drawText(QPointF(m_pill.left() + kPillHorizontal + kPillFlame + kPillInnerGap,
                             m_pill.center().y() - metrics.height() / 2 + metrics.ascent()),
                     m_text);
    painter.restore();
}

std::optional<BubbleHit> BurnCountdownContent::hitTest(const QPointF& point) const {
    // The inner content works from its own top left corner, so the origin is subtracted here and
    // added back in statusMarkRect(). The pill has no hit of its own.
    return m_inner->hitTest(point - m_innerOrigin);
}

std::optional<QRectF> BurnCountdownContent::statusMarkRect() const {
    const std::optional<QRectF> rect = m_inner->statusMarkRect();
    if (!rect)
        return std::nullopt;
    return rect->translated(m_innerOrigin);
}

std::unique_ptr<BubbleContent> buildBurnLockedContent(const BubbleContext& context) {
    return std::make_unique<BurnLockedContent>(context);
}

std::unique_ptr<BubbleContent> wrapBurnCountdown(const BubbleContext& context,
                                                 std::unique_ptr<BubbleContent> inner) {
    // Without a running countdown the same object is handed back unwrapped. Otherwise the wrapper
    // takes ownership, and inner must not be null because its methods are called unchecked.
    if (!burn_rules::showsCountdown(*context.item))
        return inner;
    return std::make_unique<BurnCountdownContent>(context, std::move(inner));
}

}  // namespace zuvaro::app
