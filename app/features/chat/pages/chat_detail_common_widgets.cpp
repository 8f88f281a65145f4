/*
 * Paints the small controls and labels of the conversation page by hand: the round scroll button,
 * a column of bars, a tinted icon button, a list tile and a notice pill. The clickable ones act on
 * mouse release, after one shared test, and run the callback given at construction. Where text
 * decides the height, the same helper measures it for the layout and places it when painting, so
 * font, padding and wrapping must be changed there and not in one of the two places. Colours come
 * from AppColors at paint time, from a stored dark flag or from fixed values.
 */
#include "app/features/chat/pages/chat_detail_common_widgets.h"

#include "app/core/theme/app_colors.h"
#include "app/shared/views/clock_animation.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zuvaro::app {

namespace {

QColor mutedColor(const QWidget* widget) {
    QColor color = AppColors::textTertiaryFor(widget);
    color.setAlphaF(0.45f);
    return color;
}

// Qt sends the release to the widget that got the press, even when the pointer has left it.
// Testing the position lets the user cancel a tap by dragging off before letting go.
bool releasedInside(const QWidget* widget, const QMouseEvent* event) {
    return event->button() == Qt::LeftButton && widget->rect().contains(event->position().toPoint());
}

}  // namespace

// ---- scroll-down button -------------------------------------------------------------------

ScrollToBottomButton::ScrollToBottomButton(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
    , m_scale(new ClockAnimation(std::chrono::milliseconds(kScaleInMs), QEasingCurve::OutBack, this)) {
    setObjectName(QStringLiteral("chat_scroll_to_bottom"));
    // The margin on every side is room for the shadow, which would otherwise be clipped at the
    // widget's edge.
    setFixedSize(kSize + 2 * kShadowMargin, kSize + 2 * kShadowMargin);
    setCursor(Qt::PointingHandCursor);
    // Keeps Qt from filling the square behind the circle, so the messages stay visible around it.
    setAttribute(Qt::WA_NoSystemBackground);
    connect(m_scale, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

ScrollToBottomButton::~ScrollToBottomButton() = default;

// Can pass 1 for a moment: the OutBack curve overshoots its end before it settles, which gives the
// button its small bounce.
qreal ScrollToBottomButton::scale() const {
    return m_scale->value();
}

void ScrollToBottomButton::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The button grows in on its first show only; when it is hidden and shown again later, it
    // appears at full size.
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_scale->setValue(0.0);
        m_scale->animateTo(1.0);
    }
}

void ScrollToBottomButton::mouseReleaseEvent(QMouseEvent* event) {
    if (releasedInside(this, event) && m_onTap)
        m_onTap();
    QWidget::mouseReleaseEvent(event);
}

void ScrollToBottomButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // With the origin in the middle, the scaling grows the circle from its centre, and all the
    // coordinates below are offsets from there.
    painter.translate(centre);
    painter.scale(scale(), scale());
    const QRectF circle(-kSize / 2.0, -kSize / 2.0, kSize, kSize);
    painter.setPen(Qt::NoPen);
    // Three faint ellipses, each 1 px larger and all moved down by 1.5 px, overlap into a soft
    // shadow that is darkest near the circle. The largest reaches 4.5 px below the circle and 1.5
    // px above it at full scale, which the shadow margin has to hold.
    for (int i = 1; i <= 3; ++i) {
        painter.setBrush(QColor(0, 0, 0, 14));
        painter.drawEllipse(circle.adjusted(-i, -i + 1.5, i, i + 1.5));
    }
    painter.setBrush(AppColors::surfaceFor(this));
    painter.drawEllipse(circle);
    QPen arrow(AppColors::primaryFor(this), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(arrow);
    painter.drawLine(QPointF(0, -7), QPointF(0, 7));
    painter.drawLine(QPointF(-6, 1), QPointF(0, 7));
    painter.drawLine(QPointF(6, 1), QPointF(0, 7));
}

// ---- stack indicator ----------------------------------------------------------------------

AnnouncementStackIndicator::AnnouncementStackIndicator(int count, int currentIndex, QWidget* parent)
    : QWidget(parent), m_count(count), m_currentIndex(currentIndex) {
    setObjectName(QStringLiteral("chat_announcement_stack_indicator"));
    setFixedSize(kWidth, kHeight);
}

// The values are kept as given; barCount and activeBar bring them into range whenever they are
// read.
void AnnouncementStackIndicator::setState(int count, int currentIndex) {
    m_count = count;
    m_currentIndex = currentIndex;
    update();
}

// At least one bar is drawn, even for a count of 0, and never more than kMaxBars however many
// entries there are.
int AnnouncementStackIndicator::barCount() const {
    return std::clamp(m_count, 1, kMaxBars);
}

// An index past the last bar marks the last one: with two bars, index 5 gives bar 1. A negative
// index gives bar 0.
int AnnouncementStackIndicator::activeBar() const {
    return std::clamp(m_currentIndex, 0, barCount() - 1);
}

// Shares the height equally among the bars and leaves 1.5 px free at both ends of each slot. With
// slots of 12 px, bar 1 starts at 13.5 and is 9 px high, 3 px away from its neighbours. The lower
// limit of 0 keeps slots under 3 px from giving a negative height.
QRectF AnnouncementStackIndicator::barRect(int bar) const {
    const qreal slot = qreal(kHeight) / barCount();
    const qreal width = bar == activeBar() ? 4 : 3;
    return {(kWidth - width) / 2, slot * bar + 1.5, width, std::max<qreal>(0, slot - 3)};
}

void AnnouncementStackIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int bar = 0; bar < barCount(); ++bar) {
        const QRectF rect = barRect(bar);
        painter.setBrush(bar == activeBar() ? AppColors::primaryFor(this) : mutedColor(this));
        painter.drawRoundedRect(rect, rect.width() / 2, rect.width() / 2);
    }
}

// ---- circular icon button -----------------------------------------------------------------

AnnouncementIconButton::AnnouncementIconButton(QIcon icon, bool isDark, std::function<void()> onTap,
                                               QWidget* parent)
    : QWidget(parent), m_icon(std::move(icon)), m_dark(isDark), m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("chat_announcement_icon_button"));
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
}

// Follows the flag stored in m_dark, not the theme of the widget at paint time.
QColor AnnouncementIconButton::iconColor() const {
    return m_dark ? QColor(0xBD, 0xBD, 0xBD) : QColor(0x75, 0x75, 0x75);
}

void AnnouncementIconButton::mouseReleaseEvent(QMouseEvent* event) {
    if (releasedInside(this, event) && m_onTap) {
        // Taken here: the bar under the button does not take it as a tap of its own.
        event->accept();
        m_onTap();
        return;
    }
    // The base class ignores the event, so a release that isn't a tap here travels on to the
    // parent.
    QWidget::mouseReleaseEvent(event);
}

void AnnouncementIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal ratio = devicePixelRatioF();
    // Asks for the icon in device pixels, twice kIconSize each way at a ratio of 2, so that it
    // stays sharp on dense screens.
    const QSize pixels(int(kIconSize * ratio), int(kIconSize * ratio));
    QPixmap pixmap = m_icon.pixmap(pixels);
    if (pixmap.isNull())
        return;
    // The icon takes the button's grey whatever its own colours.
    {
        QPainter tint(&pixmap);
        // SourceIn keeps the icon's transparency and replaces its colour. The block ends this
        // painter before the pixmap is used again, as a pixmap shouldn't be drawn while another
        // painter is still active on it.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pixmap.rect(), iconColor());
    }
    pixmap.setDevicePixelRatio(ratio);
    const QRectF target((kSize - kIconSize) / 2.0, (kSize - kIconSize) / 2.0, kIconSize, kIconSize);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

// ---- list tile ----------------------------------------------------------------------------

AnnouncementSheetTile::AnnouncementSheetTile(const QString& text, bool isSelected, bool isDark,
                                             std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_text(text), m_selected(isSelected), m_dark(isDark), m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("chat_announcement_sheet_tile"));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The text wraps, so the height depends on the width; this makes layouts ask heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The selected tile is bolder and so its text is wider. Measuring and painting both have to use
// this font, or lines would break differently from the height reserved for them.
QFont AnnouncementSheetTile::textFont() const {
    QFont font = this->font();
    font.setPixelSize(15);
    font.setWeight(m_selected ? QFont::DemiBold : QFont::Medium);
    return font;
}

QColor AnnouncementSheetTile::markerColor() const {
    return m_selected ? AppColors::primaryFor(this) : mutedColor(this);
}

// Breaks the text into at most kMaxLines lines for the width left beside the marker and the gap.
// That width is kept at 1 or more, so a very narrow tile still gives the layout something to work
// with.
QStringList AnnouncementSheetTile::linesForWidth(int width) const {
    const int textWidth = std::max(1, width - kMarkerWidth - kGap);
    const QFontMetrics metrics(textFont());
    QTextLayout layout(m_text, textFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the line's length is read, since it decides how many
        // characters the line takes.
        line.setLineWidth(textWidth);
        if (lines.size() == kMaxLines - 1) {
            // The last line takes the rest of the text, cut with an ellipsis.
            const QString rest = m_text.mid(line.textStart()).simplified();
            lines.append(metrics.elidedText(rest, Qt::ElideRight, textWidth));
            break;
        }
        lines.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QSize AnnouncementSheetTile::sizeHint() const {
    return {280, heightForWidth(280)};
}

int AnnouncementSheetTile::heightForWidth(int width) const {
    const QFontMetrics metrics(textFont());
    const int lines = std::max<int>(1, int(linesForWidth(width).size()));
    // The taller of marker and text, plus 12 px. As paintEvent centres both, that leaves 6 px
    // above and below the taller one: two lines of 20 px beside a shorter marker give 52.
    return std::max(kMarkerHeight, lines * metrics.lineSpacing()) + 12;
}

void AnnouncementSheetTile::mouseReleaseEvent(QMouseEvent* event) {
    if (releasedInside(this, event) && m_onTap)
        m_onTap();
    QWidget::mouseReleaseEvent(event);
}

void AnnouncementSheetTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int top = (height() - kMarkerHeight) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(markerColor());
    painter.drawRoundedRect(QRectF(0, top, kMarkerWidth, kMarkerHeight), 2, 2);
    const QFont font = textFont();
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(m_dark ? QColor(0xF2, 0xF2, 0xF2) : QColor(0x1C, 0x1C, 0x1E));
    const QStringList lines = linesForWidth(width());
    int y = (height() - int(lines.size()) * metrics.lineSpacing()) / 2;
    for (const QString& line : lines) {
        // drawText with a point takes the baseline, hence the ascent added to the top of the line.
        painter.drawText(QPoint(kMarkerWidth + kGap, y + metrics.ascent()), line);
        y += metrics.lineSpacing();
    }
}

// ---- list pills ---------------------------------------------------------------------------

ChatNoticePill::ChatNoticePill(Kind kind, const QString& text, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_text(text) {
    setObjectName(kind == Kind::dateDivider ? QStringLiteral("chat_date_divider")
                                            : QStringLiteral("chat_system_notice"));
    setAttribute(Qt::WA_NoSystemBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QFont ChatNoticePill::textFont() const {
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(m_kind == Kind::dateDivider ? QFont::Medium : QFont::Normal);
    return font;
}

// Measures the wrapped text and returns the pill centred in the width. 48 px stay free outside it
// and 24 px inside as side padding: a width of 360 leaves 288 for the text, and a text box of 100
// x 16 gives a pill of 124 x 24 at x = 118. The height of 10000 only keeps the measuring from
// being limited.
QRect ChatNoticePill::pillRectForWidth(int width) const {
    const QFontMetrics metrics(textFont());
    const int maxText = std::max(1, width - 48 - 24);
    const QRect box =
        metrics.boundingRect(QRect(0, 0, maxText, 10000), Qt::AlignCenter | Qt::TextWordWrap, m_text);
    const int pillWidth = box.width() + 24;
    const int pillHeight = box.height() + 8;
    return {(width - pillWidth) / 2, verticalSpace(), pillWidth, pillHeight};
}

QSize ChatNoticePill::sizeHint() const {
    // Before the widget has a width, 360 stands in so that the wrapping can still be estimated.
    const int width = this->width() > 0 ? this->width() : 360;
    return {width, heightForWidth(width)};
}

int ChatNoticePill::heightForWidth(int width) const {
    // The same space is used above the pill, as its y position, and below it.
    return pillRectForWidth(width).height() + 2 * verticalSpace();
}

void ChatNoticePill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect pill = pillRectForWidth(width());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, m_kind == Kind::dateDivider ? 51 : 38));
    // Half the height rounds the ends of a low pill fully, while a pill of several lines stops at
    // 12: a height of 20 gives 10, one of 40 gives 12.
    const qreal radius = std::min<qreal>(12, pill.height() / 2.0);
    painter.drawRoundedRect(QRectF(pill), radius, radius);
    painter.setFont(textFont());
    painter.setPen(m_kind == Kind::dateDivider ? QColor(Qt::white) : QColor(0xF5, 0xF5, 0xF5));
    // Takes off the padding that pillRectForWidth added and uses the same flags, so the text wraps
    // as it was measured.
    painter.drawText(pill.adjusted(12, 4, -12, -4), Qt::AlignCenter | Qt::TextWordWrap, m_text);
}

}  // namespace zuvaro::app

#include "moc_chat_detail_common_widgets.cpp"
