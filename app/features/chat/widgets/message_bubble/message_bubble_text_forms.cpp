/*
 * Turns the text of a message into one of four drawn forms: a built-in sticker, a row of large
 * emoji, a bubble, or bare text. buildTextContent picks the form from the message content, and the
 * chosen object prepares its text, picture and time row in its constructor. layout() then fixes
 * the size and the origins that paint, hitTest and the rectangle getters read, so it has to run
 * before them. Except in the bare form, the time row is measured once at construction, placed by
 * layout and painted last.
 */
#include "app/features/chat/widgets/message_bubble/inline_animations.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_reply.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_text.h"

#include "app/core/theme/app_colors.h"
#include "app/shared/views/box_fit.h"
#include "app/shared/views/media_source_policy.h"

#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

namespace zuvaro::app {

namespace {

// The text is inset by 12 and 8, while the time row keeps smaller margins of 8 and 6 from the
// right and bottom edges, so it sits nearer the corner than the text does.
constexpr qreal kHorizontalPadding = 12;
constexpr qreal kVerticalPadding = 8;
constexpr qreal kTimeRight = 8;
constexpr qreal kTimeBottom = 6;
constexpr qreal kBelowGap = 4;  // between a large emoji or sticker and its time row

// Without a widget the ratio falls back to 1, so frames are then requested at their logical size.
qreal devicePixelRatioOf(const QWidget* widget) {
    return widget ? widget->devicePixelRatioF() : 1.0;
}

// Leaves emojiSize and maxLines at their defaults, so inline emoji are 24 wide and the number of
// lines is not limited. The mention colour depends on the widget, the link colour does not.
RichTextBlock::Style messageStyle(const BubbleContext& context, const QFont& font) {
    RichTextBlock::Style style;
    style.font = font;
    style.color = context.colors.text;
    style.linkColor = QColor(0x21, 0x96, 0xF3);
    style.mentionColor = AppColors::primaryFor(context.widget);
    style.lineHeight = 1.4;
    return style;
}

// The x of a row of `width` inside `available`: right for the user's own messages.
qreal alignedX(bool isMine, qreal width, qreal available) {
    // For an own message a row of 64 inside 100 starts at 36. The lower bound of 0 keeps a row
    // wider than the available space from starting left of the content.
    return isMine ? qMax<qreal>(0, available - width) : 0;
}

}  // namespace

// ---- ordinary text bubble ----

TextBubbleContent::TextBubbleContent(const BubbleContext& context) : BubbleContent(context) {
    m_baseFont = bubble_rules::fontOf(context.widget, context.fontSize, QFont::Normal);
    // The spacing has to be set before messageStyle copies the font into the style below,
    // otherwise the text would be laid out without it.
    m_baseFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.1);
    m_text = std::make_unique<RichTextBlock>(message_text::richTextRuns(item().content),
                                             messageStyle(context, m_baseFont));
    // A null m_reply stands for a message without a quote; layout, paint, replyRect and hitTest
    // test it before use.
    if (item().replyTo)
        m_reply = std::make_unique<ReplyQuote>(context, context.colors.text);
    m_reserve = message_text::timeReserve(context.isMine, item().isEdited);
    m_timeRow = measureTimeRow(true);
}

// Defined here because the header only forward-declares ReplyQuote, and unique_ptr needs the
// complete type to delete it.
TextBubbleContent::~TextBubbleContent() = default;

// The text is wrapped in what remains after the padding and the time reserve. With maxWidth 300
// and a reserve of 54, inner is 276 and the text gets 222; if it comes out 100 wide, width is 154
// and the bubble 178. The bounds of 1 keep the widths positive when the offered space is tiny.
QSizeF TextBubbleContent::layout(qreal maxWidth) {
    const qreal inner = qMax<qreal>(1, maxWidth - 2 * kHorizontalPadding);
    const QSizeF text = m_text->layout(qMax<qreal>(1, inner - m_reserve));
    qreal width = text.width() + m_reserve;
    qreal replyHeight = 0;
    if (m_reply) {
        // A long quote may widen the bubble up to inner but never narrows it. The quote is laid
        // out with the final width, which is why the text has to be measured first.
        width = qMax(width, qMin(inner, m_reply->naturalWidth()));
        replyHeight = m_reply->layout(width).height() + ReplyQuote::kBottomMargin;
    }
    m_textOrigin = QPointF(kHorizontalPadding, kVerticalPadding + replyHeight);
    // The content is at least as tall as the time row, so a single short line still leaves room
    // for it.
    const qreal textHeight = qMax(text.height(), m_timeRow.size.height());
    m_size = QSizeF(std::ceil(width + 2 * kHorizontalPadding),
                    std::ceil(kVerticalPadding + replyHeight + textHeight + kVerticalPadding));
    // Measured back from the rounded-up size, so the time keeps its distance from the drawn edges.
    // It overlaps the text block's height; the reserve added to the width keeps the two apart.
    m_timeOrigin = QPointF(m_size.width() - kTimeRight - m_timeRow.size.width(),
                           m_size.height() - kTimeBottom - m_timeRow.size.height());
    return m_size;
}

QRectF TextBubbleContent::replyRect() const {
    if (!m_reply)
        return {};
    return QRectF(QPointF(kHorizontalPadding, kVerticalPadding), m_reply->size());
}

void TextBubbleContent::paint(QPainter& painter, qreal spinnerTurn) const {
    // The shadow goes under the fill, and the save and restore keep the pen, brush and
    // antialiasing of the box from reaching the quote and text.
    const QPainterPath box = bubble_rules::roundedPath(QRectF(QPointF(0, 0), m_size), context().radii);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    bubble_rules::paintSoftShadow(painter, box);
    painter.setPen(Qt::NoPen);
    painter.setBrush(context().colors.bubble);
    painter.drawPath(box);
    painter.restore();
    if (m_reply)
        m_reply->paint(painter, replyRect().topLeft());
    m_text->paint(painter, m_textOrigin, devicePixelRatioOf(context().widget));
    paintTimeRow(painter, m_timeRow, m_timeOrigin, spinnerTurn);
}

// The quote is tested first and counts as one target. Other points are moved into the text block's
// own coordinates, where links and mentions are looked up.
std::optional<BubbleHit> TextBubbleContent::hitTest(const QPointF& point) const {
    if (m_reply && replyRect().contains(point))
        return BubbleHit{BubbleHit::Kind::reply, {}};
    return m_text->hitTest(point - m_textOrigin);
}

std::optional<QRectF> TextBubbleContent::statusMarkRect() const {
    if (!m_timeRow.showStatus)
        return std::nullopt;
    return m_timeRow.statusRect.translated(m_timeOrigin);
}

bool TextBubbleContent::animates() const {
    return m_text->hasAnimations() || statusAnimates();
}

// ---- large emoji ----

LargeEmojiContent::LargeEmojiContent(const BubbleContext& context, message_text::EmojiInfo info)
    : BubbleContent(context)
    , m_info(std::move(info))
    , m_emojiSize(message_text::largeEmojiSize(m_info.count())) {
    // m_emojiSize is derived from m_info, not from the moved-from parameter, which works because
    // m_info is declared first and so is initialised first.
    m_timeRow = measureTimeRow(true);
}

// The offered width is ignored: the row is 100, 160 or 192 wide for one, two or three emoji. A
// wider time row widens the content, and the narrower of the two rows is then aligned by sender.
QSizeF LargeEmojiContent::layout(qreal) {
    const qreal row = m_emojiSize * m_info.count();
    const qreal width = qMax(row, m_timeRow.size.width());
    m_size = QSizeF(std::ceil(width), std::ceil(m_emojiSize + kBelowGap + m_timeRow.size.height()));
    m_timeOrigin =
        QPointF(alignedX(context().isMine, m_timeRow.size.width(), width), m_emojiSize + kBelowGap);
    return m_size;
}

void LargeEmojiContent::paint(QPainter& painter, qreal spinnerTurn) const {
    const qreal row = m_emojiSize * m_info.count();
    qreal x = alignedX(context().isMine, row, m_size.width());
    const qreal ratio = devicePixelRatioOf(context().widget);
    // Frames are requested in device pixels: at a ratio of 2 a square of 100 needs 200 × 200.
    // Setting the same ratio on the frame makes drawImage show it at 100 again.
    const QSize pixels = (QSizeF(m_emojiSize, m_emojiSize) * ratio).toSize();
    const QFont font = bubble_rules::fontOf(context().widget, m_emojiSize * 0.8);
    for (const AnimatedEmoji& emoji : m_info.emojis) {
        const QRectF square(x, 0, m_emojiSize, m_emojiSize);
        QImage frame;
        // An emoji without an animation file, or one whose frame is null, is drawn as a character
        // at 0.8 of the square, for example 80 in a square of 100.
        if (!emoji.file.isEmpty())
            frame = InlineAnimations::instance().frame(EmojiAnimations::getPath(emoji.file), pixels);
        if (!frame.isNull()) {
            frame.setDevicePixelRatio(ratio);
            painter.drawImage(square.topLeft(), frame);
        } else {
            painter.save();
            painter.setFont(font);
            painter.setPen(context().colors.text);
            painter.drawText(square, Qt::AlignCenter, emoji.emoji);
            painter.restore();
        }
        x += m_emojiSize;
    }
    paintTimeRow(painter, m_timeRow, m_timeOrigin, spinnerTurn);
}

std::optional<QRectF> LargeEmojiContent::statusMarkRect() const {
    if (!m_timeRow.showStatus)
        return std::nullopt;
    return m_timeRow.statusRect.translated(m_timeOrigin);
}

// One emoji with a file is enough, even if its frame is currently null and the character is shown
// instead.
bool LargeEmojiContent::animates() const {
    for (const AnimatedEmoji& emoji : m_info.emojis) {
        if (!emoji.file.isEmpty())
            return true;
    }
    return statusAnimates();
}

// ---- built-in sticker ----

BuiltInStickerContent::BuiltInStickerContent(const BubbleContext& context, QString assetPath)
    : BubbleContent(context), m_assetPath(std::move(assetPath)) {
    // A picture is read once here and kept in m_still, provided the policy resolves the path to a
    // file. Otherwise m_still stays null and paint leaves the square empty. Animations are not
    // read here; paint asks InlineAnimations for their frame each time.
    if (!isAnimation()) {
        const MediaSourceDecision decision = MediaSourcePolicy::decide(m_assetPath);
        if (decision.source && decision.source->kind == MediaSource::Kind::file) {
            QImageReader reader(decision.source->location);
            m_still = reader.read();
        }
    }
    m_timeRow = measureTimeRow(false);
}

bool BuiltInStickerContent::isLoaded() const {
    return isAnimation() ? InlineAnimations::instance().canLoad(m_assetPath) : !m_still.isNull();
}

QSizeF BuiltInStickerContent::layout(qreal) {
    const qreal side = message_text::kBuiltInStickerSize;
    const qreal width = qMax(side, m_timeRow.size.width());
    m_size = QSizeF(std::ceil(width), std::ceil(side + kBelowGap + m_timeRow.size.height()));
    m_timeOrigin = QPointF(alignedX(context().isMine, m_timeRow.size.width(), width), side + kBelowGap);
    return m_size;
}

void BuiltInStickerContent::paint(QPainter& painter, qreal spinnerTurn) const {
    const qreal side = message_text::kBuiltInStickerSize;
    const QRectF square(alignedX(context().isMine, side, m_size.width()), 0, side, side);
    const qreal ratio = devicePixelRatioOf(context().widget);
    if (isAnimation()) {
        QImage frame = InlineAnimations::instance().frame(m_assetPath, (square.size() * ratio).toSize());
        if (!frame.isNull()) {
            frame.setDevicePixelRatio(ratio);
            painter.drawImage(square.topLeft(), frame);
        }
    } else if (!m_still.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The whole picture is fitted into the square with its proportions kept, so one of 300 ×
        // 150 covers 150 × 75.
        painter.drawImage(fittedRect(QSizeF(m_still.size()), square, BoxFit::contain), m_still);
        painter.restore();
    }
    paintTimeRow(painter, m_timeRow, m_timeOrigin, spinnerTurn);
}

std::optional<QRectF> BuiltInStickerContent::statusMarkRect() const {
    if (!m_timeRow.showStatus)
        return std::nullopt;
    return m_timeRow.statusRect.translated(m_timeOrigin);
}

bool BuiltInStickerContent::animates() const {
    return isAnimation() || statusAnimates();
}

// ---- the raw text of an unusable sticker code ----

PlainTextContent::PlainTextContent(const BubbleContext& context) : BubbleContent(context) {
    // The style starts from the bubble's and then replaces the line height and the colour. The
    // content is passed as one plain run instead of through richTextRuns, so links, mentions and
    // emoji in it are not picked out.
    RichTextBlock::Style style =
        messageStyle(context, bubble_rules::fontOf(context.widget, context.fontSize));
    style.lineHeight = 1.2;
    style.color = AppColors::textPrimaryFor(context.widget);  // no bubble under it
    m_text = std::make_unique<RichTextBlock>(
        QList<message_text::TextRun>{{message_text::TextRun::Kind::plain, item().content, {}}}, style);
}

PlainTextContent::~PlainTextContent() = default;

QSizeF PlainTextContent::layout(qreal maxWidth) {
    return m_text->layout(maxWidth);
}

void PlainTextContent::paint(QPainter& painter, qreal) const {
    m_text->paint(painter, QPointF(0, 0), devicePixelRatioOf(context().widget));
}

// ---- the choice of form ----

std::unique_ptr<BubbleContent> buildTextContent(const BubbleContext& context) {
    // The prefix is tested first, so a sticker code never reaches the emoji or bubble forms: it
    // becomes a sticker if it names a built-in asset and bare text if not. The item pointer must
    // not be null.
    const QString& content = context.item->content;
    if (content.startsWith(message_text::kBuiltInStickerPrefix)) {
        if (std::optional<QString> asset = message_text::builtInStickerAsset(content))
            return std::make_unique<BuiltInStickerContent>(context, *asset);
        return std::make_unique<PlainTextContent>(context);
    }
    if (std::optional<message_text::EmojiInfo> info = message_text::detectPureEmoji(content))
        return std::make_unique<LargeEmojiContent>(context, std::move(*info));
    return std::make_unique<TextBubbleContent>(context);
}

}  // namespace zuvaro::app
