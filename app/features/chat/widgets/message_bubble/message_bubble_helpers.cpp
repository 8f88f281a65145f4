/*
 * Turns a message's colour, place in its run and delivery status into what a bubble draws: text
 * and time colours, corner radii, outline, shadow, status mark and fonts. The bubble_rules
 * functions keep no state between calls, while BubbleContent and KindLabelContent build a message
 * body on top of them. A body first measures its time row in the row's own coordinates, then
 * layout fixes the body size and the row's origin. Painting and statusMarkRect read those stored
 * results, so layout has to run before either of them.
 */
#include "app/features/chat/widgets/message_bubble/message_bubble_helpers.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/utils/stable_hash.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"

#include <QDateTime>
#include <QDebug>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

namespace zuvaro::app {

// The state saver puts the stream's spacing back on return, so nospace() does not leak into
// whatever the caller prints next.
QDebug operator<<(QDebug debug, const BubbleRadii& radii) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "BubbleRadii(" << radii.topLeft << ", " << radii.topRight << ", " << radii.bottomRight
                    << ", " << radii.bottomLeft << ')';
    return debug;
}

namespace bubble_rules {

namespace {
// Undoes the sRGB curve for one channel in 0 to 1. Very dark values lie on a straight segment and
// the rest on a power curve: 0.5 becomes (0.555 / 1.055) ^ 2.4, about 0.214.
double linear(double channel) {
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}
}  // namespace

// Converts to RGB first, so a colour held as HSV or another model is weighed by its RGB channels.
// Alpha plays no part. The weights add up to 1, which puts black at 0 and white at 1; pure green
// alone gives 0.7152 and so counts as light.
double relativeLuminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

bool isLightLuminance(double luminance) {
    return luminance > 0.5;
}

QColor textColorFor(double luminance) {
    return isLightLuminance(luminance) ? QColor(Qt::black) : QColor(Qt::white);
}

// Ownership matters only on a light bubble. On a dark one both sides get the same translucent
// white, which lets some of the bubble colour through.
QColor timeColorFor(double luminance, bool isMine) {
    if (isLightLuminance(luminance)) {
        return isMine ? QColor(0x5D, 0x9B, 0x5D) : QColor(0x88, 0x88, 0x88);
    }
    QColor white(Qt::white);
    white.setAlphaF(0.6f);
    return white;
}

// The luminance is worked out once and shared, so the text and time colours cannot disagree on
// whether the bubble is light.
BubbleColors colorsFor(const QColor& bubble, bool isMine) {
    const double luminance = relativeLuminance(bubble);
    return BubbleColors{bubble, textColorFor(luminance), timeColorFor(luminance, isMine)};
}

// The sender's side is the right for own messages and the left for others. Values are in the order
// top left, top right, bottom right, bottom left: an own message that is first but not last in its
// run gets 18, 18, 4, 18, and a middle one from someone else gets 4, 18, 18, 4.
BubbleRadii radiiFor(bool isMine, bool isFirstInGroup, bool isLastInGroup) {
    const qreal top = isFirstInGroup ? kEndRadius : kInnerRadius;
    const qreal bottom = isLastInGroup ? kEndRadius : kInnerRadius;
    if (isMine) {
        return BubbleRadii{kEndRadius, top, bottom, kEndRadius};
    }
    return BubbleRadii{top, kEndRadius, kEndRadius, bottom};
}

// Built once on first use, so the returned reference stays valid. senderColor picks by position:
// reordering, adding or removing an entry changes the colour that existing senders get.
const QList<QColor>& senderPalette() {
    static const QList<QColor> palette{
        QColor(0x4C, 0xAF, 0x50), QColor(0x21, 0x96, 0xF3), QColor(0xFF, 0x98, 0x00),
        QColor(0xE9, 0x1E, 0x63), QColor(0x9C, 0x27, 0xB0), QColor(0x00, 0xBC, 0xD4),
        QColor(0xFF, 0x57, 0x22), QColor(0x79, 0x55, 0x48),
    };
    return palette;
}

QColor senderColor(const QString& senderId) {
    const QList<QColor>& palette = senderPalette();
    // The palette's own size goes in as the bound, so the hash follows the list when entries are
    // added; at() requires an index inside the list.
    return palette.at(stableHashIndex(senderId, int(palette.size())));
}

// The order of the arguments does not matter, since the lighter one goes on top. The 0.05 keeps
// the divisor above zero and sets the upper end: white on black is 1.05 / 0.05 = 21.
double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Tests the untouched colour first, so one that already reaches 4.5 comes back with its RGB values
// unchanged. Otherwise it moves in steps of 5 % and stops at the first step that reaches the
// ratio, or at step 20, where the colour is full black or white.
QColor readableOn(const QColor& color, const QColor& background) {
    constexpr double kReadable = 4.5;
    const QColor towards =
        isLightLuminance(relativeLuminance(background)) ? QColor(Qt::black) : QColor(Qt::white);
    const QColor from = color.toRgb();
    QColor mixed = from;
    for (int step = 1; step <= 20 && contrastRatio(mixed, background) < kReadable; ++step) {
        const double t = step / 20.0;
        // Each step mixes from the original colour, not from the previous mix, so step 10 is
        // exactly halfway and rounding does not build up. The original alpha is kept.
        mixed = QColor::fromRgbF(float(from.redF() + (towards.redF() - from.redF()) * t),
                                 float(from.greenF() + (towards.greenF() - from.greenF()) * t),
                                 float(from.blueF() + (towards.blueF() - from.blueF()) * t), from.alphaF());
    }
    return mixed;
}

// Read and failed look the same on every bubble. The other states take the caller's colour, which
// in paintTimeRow is the time colour and so suits a light or dark bubble.
QColor statusMarkColor(MessageStatus status, const QColor& color) {
    switch (status) {
        case MessageStatus::read:
            return QColor(0x4F, 0xAE, 0x4E);
        case MessageStatus::failed:
            return QColor(0xE5, 0x39, 0x35);
        default:
            return color;
    }
}

// measureTimeRow reserves this size, so a message that goes from sending to sent needs two more
// pixels for its mark.
qreal statusMarkSize(MessageStatus status) {
    return status == MessageStatus::sending ? kSpinnerSize : kStatusMarkSize;
}

namespace {

// One check mark as three points joined by two strokes. All offsets, the vertical ones too, scale
// with the box width, so a narrower box gives a smaller mark. In a 16 px box with no dx it runs
// from (2.88, 8.32) down to (6.4, 11.84) and up to (13.44, 4.48).
void paintCheck(QPainter& painter, const QRectF& box, qreal dx) {
    const qreal s = box.width();
    QPainterPath path;
    path.moveTo(box.left() + s * 0.18 + dx, box.top() + s * 0.52);
    path.lineTo(box.left() + s * 0.40 + dx, box.top() + s * 0.74);
    path.lineTo(box.left() + s * 0.84 + dx, box.top() + s * 0.28);
    painter.drawPath(path);
}

}  // namespace

void paintStatusMark(QPainter& painter, const QRectF& box, MessageStatus status, const QColor& color,
                     qreal spinnerTurn) {
    const QColor markColor = statusMarkColor(status, color);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    QPen pen(markColor, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // setPen copies the pen, so each case has to finish changing the width before handing it over.
    switch (status) {
        case MessageStatus::sending: {
            pen.setWidthF(1.5);
            painter.setPen(pen);
            // Inset by half the 1.5 px stroke, which keeps the outer edge of the ring inside the
            // box.
            const QRectF ring = box.adjusted(0.75, 0.75, -0.75, -0.75);
            // QPainter counts angles in sixteenths of a degree, anticlockwise from three o'clock.
            // 90 is therefore the top, and subtracting the turn moves the arc clockwise: a turn of
            // 0.25 starts it at 0, on the right.
            const int start = int(std::lround((90.0 - spinnerTurn * 360.0) * 16));
            // A negative span runs clockwise; 270 degrees leave the quarter gap that makes the
            // turning visible.
            painter.drawArc(ring, start, -270 * 16);
            break;
        }
        case MessageStatus::sent:
            painter.setPen(pen);
            paintCheck(painter, box, 0);
            break;
        case MessageStatus::delivered:
        case MessageStatus::read: {
            painter.setPen(pen);
            // Two checks, each drawn in a box narrowed by the shift and then moved left or right
            // by it. With 16 px the shift is 1.92 and each check is sized for 14.08, so the pair
            // spans about 0.6 to 13.7 and stays inside the box.
            const qreal shift = box.width() * 0.12;
            paintCheck(painter, box.adjusted(0, 0, -shift, 0), -shift);
            paintCheck(painter, box.adjusted(0, 0, -shift, 0), shift);
            break;
        }
        case MessageStatus::failed: {
            pen.setWidthF(1.5);
            painter.setPen(pen);
            const QRectF ring = box.adjusted(1.5, 1.5, -1.5, -1.5);
            painter.drawEllipse(ring);
            // The exclamation mark is placed by the ring's radius. A 16 px box gives r = 6.5: the
            // stroke runs from 3.25 above the centre to 0.65 below it, and the dot sits 2.9 below.
            const QPointF c = ring.center();
            const qreal r = ring.width() / 2;
            painter.drawLine(QPointF(c.x(), c.y() - r * 0.5), QPointF(c.x(), c.y() + r * 0.1));
            // The dot is filled without an outline, otherwise the pen would widen it past its 1 px
            // radius.
            painter.setPen(Qt::NoPen);
            painter.setBrush(markColor);
            painter.drawEllipse(QPointF(c.x(), c.y() + r * 0.45), 1.0, 1.0);
            break;
        }
    }
    painter.restore();
}

QString timeText(const Timestamp& time) {
    return time.toLocalDateTime().toString(QStringLiteral("HH:mm"));
}

// Walks the outline clockwise from the end of the top left corner. Each radius is held between 0
// and half the shorter side, so two corners on one edge cannot overlap: a 100 by 20 rectangle
// turns a radius of 18 into 10.
QPainterPath roundedPath(const QRectF& rect, const BubbleRadii& radii) {
    const auto clamp = [&rect](qreal r) {
        return qBound<qreal>(0, r, qMin(rect.width(), rect.height()) / 2);
    };
    const qreal tl = clamp(radii.topLeft);
    const qreal tr = clamp(radii.topRight);
    const qreal br = clamp(radii.bottomRight);
    const qreal bl = clamp(radii.bottomLeft);
    QPainterPath path;
    path.moveTo(rect.left() + tl, rect.top());
    path.lineTo(rect.right() - tr, rect.top());
    // arcTo takes the square around the whole circle, hence the doubled radius. Angles grow
    // anticlockwise, so a sweep of -90 carries on clockwise from the end of the line before it.
    path.arcTo(QRectF(rect.right() - 2 * tr, rect.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - br);
    path.arcTo(QRectF(rect.right() - 2 * br, rect.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(rect.left() + bl, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(rect.left(), rect.top() + tl);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

void paintSoftShadow(QPainter& painter, const QPainterPath& path) {
    painter.save();
    // The shadow is the box moved down by 1 and 2 px, so it shows only along the bottom edge and
    // its corners; clipping to that band keeps the fills small (a full-height fill of every row
    // dominated a bubble's first paint).
    const QRectF bounds = path.boundingRect();
    constexpr qreal kLargestRadius = kEndRadius;
    // For a 100 px tall box starting at 0 the band runs from 81 to 103: the corner radius plus 1
    // px above the bottom edge, and room below it for the 2 px shift. A box shorter than the band
    // starts at its own top.
    const qreal bandTop = qMax(bounds.top(), bounds.bottom() - kLargestRadius - 1);
    // Intersecting keeps a clip the caller has already set, such as a repaint region, instead of
    // replacing it.
    painter.setClipRect(QRectF(bounds.left() - 1, bandTop, bounds.width() + 2, bounds.bottom() + 3 - bandTop),
                        Qt::IntersectClip);
    painter.setPen(Qt::NoPen);
    // Two faint fills overlap, so the first pixel below the edge gets both and the second only the
    // weaker one, which reads as a soft fade.
    painter.setBrush(QColor(0, 0, 0, 14));
    painter.drawPath(path.translated(0, 1));
    painter.setBrush(QColor(0, 0, 0, 8));
    painter.drawPath(path.translated(0, 2));
    painter.restore();
}

// Without a widget it starts from the application's default font. The size is rounded and kept at
// 1 or more, because QFont refuses a pixel size of zero or less. Measuring and painting must ask
// with the same size and weight, or the text will not fit its measured place.
QFont fontOf(const QWidget* context, qreal pixelSize, int weight) {
    QFont font = context ? context->font() : QFont();
    font.setPixelSize(qMax(1, int(std::lround(pixelSize))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

QString localizedUiText(const QString& en, const QString& zhCN, const QString& zhTW) {
    return pickText(en, zhCN, zhTW);
}

void paintFlame(QPainter& painter, const QRectF& box, const QColor& color) {
    const qreal w = box.width();
    const qreal h = box.height();
    const qreal x = box.left();
    const qreal y = box.top();
    QPainterPath flame;
    // Six curves in fractions of the box, clockwise from the tip: down the right flank, round the
    // base, up the left flank to a lower second tip, into the notch and back to the start. The
    // last one ends on the first point, so the shape is closed.
    flame.moveTo(x + w * 0.50, y + h * 0.04);
    flame.cubicTo(x + w * 0.62, y + h * 0.28, x + w * 0.90, y + h * 0.42, x + w * 0.86, y + h * 0.66);
    flame.cubicTo(x + w * 0.82, y + h * 0.88, x + w * 0.66, y + h * 0.97, x + w * 0.50, y + h * 0.97);
    flame.cubicTo(x + w * 0.30, y + h * 0.97, x + w * 0.14, y + h * 0.84, x + w * 0.14, y + h * 0.64);
    flame.cubicTo(x + w * 0.14, y + h * 0.46, x + w * 0.28, y + h * 0.38, x + w * 0.34, y + h * 0.24);
    flame.cubicTo(x + w * 0.40, y + h * 0.36, x + w * 0.44, y + h * 0.40, x + w * 0.48, y + h * 0.42);
    flame.cubicTo(x + w * 0.54, y + h * 0.30, x + w * 0.54, y + h * 0.16, x + w * 0.50, y + h * 0.04);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(flame);
    // The bright core, a translucent white ellipse that takes a tint from the flame colour under
    // it.
    painter.setBrush(QColor(255, 255, 255, 150));
    painter.drawEllipse(QPointF(x + w * 0.5, y + h * 0.74), w * 0.13, h * 0.16);
    painter.restore();
}

}  // namespace bubble_rules

// ---- the shared parts of every content view ----

QString contentViewName(MessageContentView view) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a kind is added. A value outside the enumeration gives an empty string.
    switch (view) {
        case MessageContentView::text:
            return QStringLiteral("text");
        case MessageContentView::largeEmoji:
            return QStringLiteral("largeEmoji");
        case MessageContentView::builtInSticker:
            return QStringLiteral("builtInSticker");
        case MessageContentView::burnLocked:
            return QStringLiteral("burnLocked");
        case MessageContentView::image:
            return QStringLiteral("image");
        case MessageContentView::album:
            return QStringLiteral("album");
        case MessageContentView::video:
            return QStringLiteral("video");
        case MessageContentView::voice:
            return QStringLiteral("voice");
        case MessageContentView::file:
            return QStringLiteral("file");
        case MessageContentView::sticker:
            return QStringLiteral("sticker");
        case MessageContentView::location:
            return QStringLiteral("location");
        case MessageContentView::contact:
            return QStringLiteral("contact");
        case MessageContentView::call:
            return QStringLiteral("call");
        case MessageContentView::redPacket:
            return QStringLiteral("redPacket");
        case MessageContentView::transfer:
            return QStringLiteral("transfer");
    }
    return {};
}

QDebug operator<<(QDebug debug, MessageContentView view) {
    QDebugStateSaver saver(debug);
    debug.noquote() << contentViewName(view);
    return debug;
}

BubbleContent::~BubbleContent() = default;

// This and the following base versions describe a passive body: nothing to tap, no status mark, no
// animation and no child widgets. A content view overrides just the ones it needs.
std::optional<BubbleHit> BubbleContent::hitTest(const QPointF&) const {
    return std::nullopt;
}

std::optional<QRectF> BubbleContent::statusMarkRect() const {
    return std::nullopt;
}

bool BubbleContent::animates() const {
    return false;
}

void BubbleContent::attachViews(MessageBubble&) {}

void BubbleContent::placeViews(const QRectF&) {}

void BubbleContent::runAction(const BubbleHit&, MessageBubble&) {}

// True just for an own message that is still sending, the one state drawn as a spinner. The base
// animates() does not ask this, so a view that shows the spinner has to pass it on, as the picture
// body does.
bool BubbleContent::statusAnimates() const {
    return m_context.isMine && item().status == MessageStatus::sending;
}

// Lays the row out from left to right: the edited label if wanted, the time, then 3 px and the
// mark for own messages. Positions are relative to the row's top left. With a time 30 wide and 15
// high and a 14 px spinner, the mark lands at (33, 0.5) and the row is 47 by 15.
BubbleContent::TimeRow BubbleContent::measureTimeRow(bool withEdited, qreal fontSize) const {
    TimeRow row;
    row.fontSize = fontSize;
    if (withEdited && item().isEdited) {
        row.edited = AppLocalizations::current().get(u"edited");
    }
    row.time = bubble_rules::timeText(item().createdAt);
    row.showStatus = m_context.isMine;
    // The label's size of 11 and its trailing space are repeated in paintTimeRow; changing one
    // place alone would shift the time away from its measured position.
    const QFontMetricsF editedMetrics(bubble_rules::fontOf(m_context.widget, 11));
    const QFontMetricsF timeMetrics(bubble_rules::fontOf(m_context.widget, fontSize));
    qreal width = 0;
    if (!row.edited.isEmpty())
        width += editedMetrics.horizontalAdvance(row.edited + u' ');
    width += timeMetrics.horizontalAdvance(row.time);
    qreal height = timeMetrics.height();
    if (row.showStatus) {
        const qreal mark = bubble_rules::statusMarkSize(item().status);
        width += 3;
        row.statusRect = QRectF(width, (qMax(height, mark) - mark) / 2, mark, mark);
        width += mark;
        // A 16 px mark can be taller than the text, in which case it sets the row height and the
        // text is centred beside it.
        height = qMax(height, mark);
    }
    row.size = QSizeF(width, height);
    return row;
}

// Draws a row from measureTimeRow with its top left at the given point. It repeats the measuring
// order, so the pen position after the label matches the width that was reserved for it.
void BubbleContent::paintTimeRow(QPainter& painter, const TimeRow& row, const QPointF& topLeft,
                                 qreal spinnerTurn) const {
    const QColor timeColor = m_context.colors.time;
    qreal x = topLeft.x();
    const QFont timeFont = bubble_rules::fontOf(m_context.widget, row.fontSize);
    const QFontMetricsF timeMetrics(timeFont);
    // drawText with a point expects the baseline, so the time's line is centred in the row and its
    // ascent added. The smaller label shares this baseline, which makes both texts stand on one
    // line.
    const qreal baseline =
        topLeft.y() + (row.size.height() - timeMetrics.height()) / 2 + timeMetrics.ascent();
    painter.save();
    if (!row.edited.isEmpty()) {
        const QFont editedFont = bubble_rules::fontOf(m_context.widget, 11);
        QColor editedColor = timeColor;
        // Scales the alpha the time colour already has: on a dark bubble 0.6 becomes 0.48.
        editedColor.setAlphaF(timeColor.alphaF() * 0.8f);
        painter.setFont(editedFont);
        painter.setPen(editedColor);
        const QString text = row.edited + u' ';
        painter.drawText(QPointF(x, baseline), text);
        x += QFontMetricsF(editedFont).horizontalAdvance(text);
    }
    painter.setFont(timeFont);
    painter.setPen(timeColor);
    painter.drawText(QPointF(x, baseline), row.time);
    painter.restore();
    if (row.showStatus) {
        // The mark's rectangle is relative to the row, so it moves with the row's origin.
        // paintStatusMark saves and restores the painter itself.
        bubble_rules::paintStatusMark(painter, row.statusRect.translated(topLeft), item().status, timeColor,
                                      spinnerTurn);
    }
}

// ---- a one-line body naming the message kind ----

namespace {
constexpr qreal kLabelSide = 12;
constexpr qreal kLabelVertical = 8;
constexpr qreal kLabelTimeGap = 8;
}  // namespace

KindLabelContent::KindLabelContent(const BubbleContext& context, MessageContentView view, QString label)
    : BubbleContent(context), m_view(view), m_label(std::move(label)) {
    // The time row does not depend on the width on offer, so it is measured once here, without the
    // edited label, and reused by every layout.
    m_timeRow = measureTimeRow(false);
}

// The padding, the gap and the time row are taken off first and the label is cut with an ellipsis
// to what remains. With maxWidth 200 and a 47 px time row it gets 200 - 24 - 8 - 47 = 121; when
// nothing is left the limit is 0, not negative.
QSizeF KindLabelContent::layout(qreal maxWidth) {
    const QFontMetricsF metrics(bubble_rules::fontOf(context().widget, context().fontSize));
    const qreal available =
        qMax<qreal>(0, maxWidth - 2 * kLabelSide - kLabelTimeGap - m_timeRow.size.width());
    m_shownLabel = metrics.elidedText(m_label, Qt::ElideRight, available);
    const qreal width =
        2 * kLabelSide + metrics.horizontalAdvance(m_shownLabel) + kLabelTimeGap + m_timeRow.size.width();
    const qreal height = 2 * kLabelVertical + qMax(metrics.height(), m_timeRow.size.height());
    // Rounded up to whole pixels before the origin is derived, so the time row keeps its exact
    // padding from the right and bottom edges.
    m_size = QSizeF(std::ceil(width), std::ceil(height));
    m_timeOrigin = QPointF(m_size.width() - kLabelSide - m_timeRow.size.width(),
                           m_size.height() - kLabelVertical - m_timeRow.size.height());
    return m_size;
}

// The order matters: the fill has to cover the shadow's upper part, and the texts go on top of the
// fill. The time row is drawn after restore() because it sets its own font and pen.
void KindLabelContent::paint(QPainter& painter, qreal spinnerTurn) const {
    const QPainterPath box = bubble_rules::roundedPath(QRectF(QPointF(0, 0), m_size), context().radii);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    bubble_rules::paintSoftShadow(painter, box);
    painter.setPen(Qt::NoPen);
    painter.setBrush(context().colors.bubble);
    painter.drawPath(box);
    const QFont font = bubble_rules::fontOf(context().widget, context().fontSize);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(context().colors.text);
    painter.drawText(QPointF(kLabelSide, (m_size.height() - metrics.height()) / 2 + metrics.ascent()),
                     m_shownLabel);
    painter.restore();
    paintTimeRow(painter, m_timeRow, m_timeOrigin, spinnerTurn);
}

// In the body's coordinates, valid after layout. Other people's messages carry no mark and give
// nothing.
std::optional<QRectF> KindLabelContent::statusMarkRect() const {
    if (!m_timeRow.showStatus)
        return std::nullopt;
    return m_timeRow.statusRect.translated(m_timeOrigin);
}

}  // namespace zuvaro::app
