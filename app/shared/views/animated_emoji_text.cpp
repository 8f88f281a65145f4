/*
 * Draws text with animated emoji inside it, placing child widgets and painted text runs on the
 * same hand-broken lines. split() cuts the text into pieces once, and the constructor makes one
 * looping box per animated piece. layoutFor() turns the pieces into measured items, fills lines,
 * applies the line limit and returns positions without changing the widget. applyLayout(), run on
 * each resize, stores such a result in m_layout, moves the boxes to it and hides those left out;
 * paintEvent() then draws the text runs from the same result.
 */
#include "app/shared/views/animated_emoji_text.h"

#include "app/shared/views/emoji_animations.h"
#include "app/shared/views/lottie_image.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace zuvaro::app {

namespace {

// The union of the emoji classes, as code point ranges.
constexpr char32_t kEmojiRanges[][2] = {
    {0x231A, 0x231B},   {0x23E9, 0x23F3},   {0x23F8, 0x23FA},   {0x25AA, 0x25AB},   {0x25B6, 0x25B6},
    {0x25C0, 0x25C0},   {0x25FB, 0x25FE},   {0x2600, 0x27BF},   {0x2934, 0x2935},   {0x2B05, 0x2B07},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x3030, 0x3030},   {0x303D, 0x303D},
    {0x3297, 0x3297},   {0x3299, 0x3299},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F170, 0x1F171},
    {0x1F17E, 0x1F17F}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F1E0, 0x1F1FF}, {0x1F201, 0x1F202},
    {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F}, {0x1F232, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1FAFF},
};

// Applies to emoji drawn as characters, whether the table lacks them or their animation failed: an
// emojiSize of 20 gives a 16 pixel font.
constexpr qreal kEmojiTextScale = 0.8;
const QString kEllipsis = QStringLiteral("\u2026");

// A given size is rounded to whole pixels and kept at 1 or more, as QFont rejects a pixel size of
// zero: 14.4 becomes 14, 0.4 becomes 1.
QFont fontOf(const TextStyle& style, std::optional<qreal> size = std::nullopt) {
    QFont font = style.font();
    if (size)
        font.setPixelSize(qMax(1, qRound(*size)));
    return font;
}

// One thing to place: a run of text in one font, or an emoji box.
struct Item {
    bool box = false;
    int boxIndex = -1;
    QString text;  // the run, or the emoji of a box
    QFont font;
    // Full advance, with trailing spaces; trimmedWidth() gives the part that must fit on a line.
    qreal width = 0;
    qreal height = 0;
    bool breakAfter = false;  // a hard line break follows
};

struct Line {
    QList<Item> items;
    qreal width = 0;
};

qreal advance(const QString& text, const QFont& font) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

Item textItem(const QString& text, const QFont& font) {
    Item item;
    item.text = text;
    item.font = font;
    item.width = advance(text, font);
    item.height = QFontMetricsF(font).height();
    return item;
}

// Text cut into pieces that may end a line (words with their trailing space; CJK per character).
QList<Item> breakableRuns(const QString& text, const QFont& font) {
    QList<Item> runs;
    // Each newline ends a paragraph: "a\n\nb" gives "a", an empty one and "b", and so three lines
    // with a blank one between.
    const QStringList paragraphs = text.split(u'\n');
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs[p];
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, paragraph);
        qsizetype start = 0;
        while (finder.toNextBoundary() >= 0) {
            const qsizetype end = finder.position();
            if (end > start)
                runs.append(textItem(paragraph.mid(start, end - start), font));
            start = end;
        }
        if (p + 1 < paragraphs.size()) {
            // A break needs an item to hang on. A blank paragraph gets an empty item of its own,
            // or its break would fall on the previous run, which already has one, and the blank
            // line would be lost. A final newline adds no blank line.
            if (runs.isEmpty() || (p > 0 && paragraph.isEmpty()))
                runs.append(textItem(QString(), font));
            runs.last().breakAfter = true;
        }
    }
    return runs;
}

// Splits a run that is wider than a whole line into grapheme pieces that fit.
QList<Item> splitToWidth(const Item& run, qreal width) {
    QList<Item> pieces;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, run.text);
    qsizetype start = 0;
    qsizetype last = 0;
    while (finder.toNextBoundary() >= 0) {
        const qsizetype end = finder.position();
        // Cuts before the grapheme that overflows. With graphemes of 10 and a width of 25, "abcde"
        // becomes "ab", "cd" and "e". The test last > start keeps a single grapheme wider than the
        // line as a piece of its own and avoids empty pieces.
        if (advance(run.text.mid(start, end - start), run.font) > width && last > start) {
            pieces.append(textItem(run.text.mid(start, last - start), run.font));
            start = last;
        }
        last = end;
    }
    if (last > start)
        pieces.append(textItem(run.text.mid(start, last - start), run.font));
    // The hard break belongs after the whole run, so only the last piece takes it over.
    if (!pieces.isEmpty())
        pieces.last().breakAfter = run.breakAfter;
    return pieces;
}

// Spaces at the end of a line may hang over its edge, so they are left out when testing whether an
// item fits.
qreal trimmedWidth(const Item& item) {
    if (item.box)
        return item.width;
    QString text = item.text;
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return advance(text, item.font);
}

}  // namespace

// The finished layout for one width. placed and lines follow the text order; naturalWidth is the
// width of all items side by side, before any wrapping.
struct EmojiTextLayout {
    struct Placed {
        Item item;
        QRectF rect;
    };
    QList<Placed> placed;
    QStringList lines;
    int lineCount = 0;
    bool truncated = false;
    qreal height = 0;
    qreal naturalWidth = 0;
};

QDebug operator<<(QDebug debug, const EmojiTextPiece& piece) {
    QDebugStateSaver saver(debug);
    const char* kind = piece.kind == EmojiTextPiece::Kind::text       ? "text"
                       : piece.kind == EmojiTextPiece::Kind::animated ? "animated"
                                                                      : "emojiText";
    debug.nospace() << kind << '(' << piece.text;
    if (!piece.file.isEmpty())
        debug << ", " << piece.file;
    debug << ')';
    return debug;
}

const QRegularExpression& AnimatedEmojiText::emojiPattern() {
    static const QRegularExpression pattern = [] {
        QString classes;
        for (const auto& range : kEmojiRanges) {
            if (!classes.isEmpty())
                classes += u'|';
            // A range becomes one character class: 231A to 231B gives [\x{231a}-\x{231b}], and a
            // range of one code point gives [\x{25b6}]. No quantifier follows, so each match is a
            // single code point.
            classes += QStringLiteral("[\\x{%1}").arg(quint32(range[0]), 0, 16);
            if (range[1] != range[0])
                classes += QStringLiteral("-\\x{%1}").arg(quint32(range[1]), 0, 16);
            classes += u']';
        }
        return QRegularExpression(classes, QRegularExpression::UseUnicodePropertiesOption);
    }();
    return pattern;
}

// Joining the pieces gives back the text; empty text gives none. In "hi😀!" the emoji takes two
// UTF-16 units, so the match spans 2 to 4 and the pieces are "hi", the emoji and "!". Emoji joined
// by U+200D fall apart, with the joiner as a text piece between them.
QList<EmojiTextPiece> AnimatedEmojiText::split(const QString& text) {
    QList<EmojiTextPiece> pieces;
    qsizetype last = 0;
    QRegularExpressionMatchIterator matches = emojiPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedStart() > last)
            pieces.append({EmojiTextPiece::Kind::text, text.mid(last, match.capturedStart() - last), {}});
        const QString emoji = match.captured();
        const QString file = EmojiAnimations::fileForEmoji(emoji);
        if (file.isEmpty())
            pieces.append({EmojiTextPiece::Kind::emojiText, emoji, {}});
        else
            pieces.append({EmojiTextPiece::Kind::animated, emoji, file});
        last = match.capturedEnd();
    }
    if (last < text.size())
        pieces.append({EmojiTextPiece::Kind::text, text.mid(last), {}});
    return pieces;
}

AnimatedEmojiText::AnimatedEmojiText(const QString& text, const TextStyle& style, qreal emojiSize,
                                     std::optional<int> maxLines, std::optional<TextOverflow> overflow,
                                     QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(style)
    , m_emojiSize(emojiSize)
    , m_maxLines(maxLines)
    , m_overflow(overflow)
    , m_pieces(split(text)) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth(), as the height depends on where the lines break.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    const TextStyle fallbackStyle = m_style;
    const qreal fallbackSize = kEmojiTextScale * emojiSize;
    for (const EmojiTextPiece& piece : std::as_const(m_pieces)) {
        if (piece.kind != EmojiTextPiece::Kind::animated)
            continue;
        StickerViewOptions options;
        options.source = EmojiAnimations::assetFolder() + piece.file;
        options.width = emojiSize;
        options.height = emojiSize;
        options.fit = BoxFit::contain;
        options.repeat = true;
        options.animate = true;
        // An animation that cannot be loaded shows its emoji as text.
        options.errorBuilder = [emoji = piece.text, fallbackStyle, fallbackSize](QWidget* parent,
                                                                                 const QString&) {
            auto* label = new QLabel(emoji, parent);
            label->setFont(fontOf(fallbackStyle, fallbackSize));
            label->setAlignment(Qt::AlignCenter);
            return label;
        };
        auto* box = new LottieImage(options, LottieImage::Packing::json, this);
        box->setFixedSize(QSizeF(emojiSize, emojiSize).toSize());
        // Appended in piece order, the same order in which layoutFor() counts boxIndex; the two
        // must stay in step.
        m_boxes.append(box);
    }
}

AnimatedEmojiText::~AnimatedEmojiText() = default;

// Leaves the widget's state alone, so size queries can try other widths than the current one. A
// width below 1 counts as 1.
std::shared_ptr<const EmojiTextLayout> AnimatedEmojiText::layoutFor(int width) const {
    auto layout = std::make_shared<EmojiTextLayout>();
    const qreal room = qMax(1, width);
    const QFont textFont = fontOf(m_style);
    const QFont emojiFont = fontOf(m_style, kEmojiTextScale * m_emojiSize);
    const qreal textLineHeight = qMax<qreal>(m_style.lineHeight(), QFontMetricsF(textFont).height());
    // Either option selects paragraph mode, where text may break at every line boundary; otherwise
    // a text piece that fits the row stays whole.
    const bool paragraph = m_maxLines.has_value() || m_overflow.has_value();

    // The pieces as items: breakable runs in a paragraph, whole pieces in a wrapping row.
    QList<Item> items;
    int boxIndex = 0;
    for (const EmojiTextPiece& piece : m_pieces) {
        if (piece.kind == EmojiTextPiece::Kind::animated) {
            Item item;
            item.box = true;
            item.boxIndex = boxIndex++;
            item.text = piece.text;
            item.width = m_emojiSize;
            item.height = m_emojiSize;
            items.append(item);
        } else if (piece.kind == EmojiTextPiece::Kind::emojiText) {
            items.append(textItem(piece.text, emojiFont));
        } else if (paragraph) {
            items.append(breakableRuns(piece.text, textFont));
        } else {
            // A text piece wider than the row takes rows of its own and wraps inside them.
            Item whole = textItem(piece.text, textFont);
            if (whole.width <= room && !piece.text.contains(u'\n')) {
                items.append(whole);
            } else {
                // Ends the row before this piece, as the break set below ends the one after it, so
                // that no neighbour shares its rows.
                if (!items.isEmpty())
                    items.last().breakAfter = true;
                items.append(breakableRuns(piece.text, textFont));
                if (!items.isEmpty())
                    items.last().breakAfter = true;
            }
        }
    }
    for (const Item& item : std::as_const(items))
        layout->naturalWidth += item.width;

    // Greedy lines.
    QList<Line> lines;
    lines.append(Line{});
    for (const Item& original : std::as_const(items)) {
        const QList<Item> parts = !original.box && trimmedWidth(original) > room
                                      ? splitToWidth(original, room)
                                      : QList<Item>{original};
        for (const Item& item : parts) {
            Line& line = lines.last();
            // Only the trimmed width must fit. With room 100 and 60 taken, a word of 44 whose
            // trimmed width is 40 still goes here; the line then counts 104 and the next word
            // starts a new one. An empty line takes its item whatever the width, so no blank line
            // arises.
            if (!line.items.isEmpty() && line.width + trimmedWidth(item) > room)
                lines.append(Line{});
            // lines.last() is looked up again, since the append above may have added a line and
            // moved the storage that `line` refers to.
            lines.last().items.append(item);
            lines.last().width += item.width;
            if (item.breakAfter)
                lines.append(Line{});
        }
    }
    // A break after the last item opens a line that nothing fills. Blank lines inside the text
    // hold an empty item and stay; empty text keeps its one line.
    while (lines.size() > 1 && lines.last().items.isEmpty())
        lines.removeLast();

    // The line limit.
    if (m_maxLines && *m_maxLines > 0 && lines.size() > *m_maxLines) {
        layout->truncated = true;
        const bool ellipsis = m_overflow.value_or(TextOverflow::ellipsis) == TextOverflow::ellipsis;
        QList<Line> kept = lines.mid(0, *m_maxLines);
        Line& last = kept.last();
        // Fill the last line with what follows, then cut it to leave room for the ellipsis.
        QList<Item> rest = last.items;
        for (qsizetype i = *m_maxLines; i < lines.size(); ++i)
            rest.append(lines[i].items);
        const qreal ellipsisWidth = ellipsis ? advance(kEllipsis, textFont) : 0;
        last.items.clear();
        last.width = 0;
        for (const Item& item : std::as_const(rest)) {
            // With room 100 and an ellipsis of 10, runs of 40 and 30 fit, while another 30 would
            // need 110 and is cut to at most 20. A box is not cut but dropped whole, and the loop
            // stops at the first item that does not fit, so nothing later slips in ahead of it.
            if (last.width + item.width + ellipsisWidth <= room) {
                last.items.append(item);
                last.width += item.width;
                continue;
            }
            if (!item.box) {
                // As many characters as fit.
                QString part = item.text;
                while (!part.isEmpty() && last.width + advance(part, item.font) + ellipsisWidth > room)
                    part.chop(1);
                if (!part.isEmpty()) {
                    last.items.append(textItem(part, item.font));
                    last.width += advance(part, item.font);
                }
            }
            break;
        }
        if (ellipsis) {
            Item dots = textItem(kEllipsis, textFont);
            last.items.append(dots);
            last.width += dots.width;
        }
        lines = kept;
    }

    // Place: each line as tall as its tallest item, every item centred on the line's middle.
    qreal y = 0;
    for (const Line& line : std::as_const(lines)) {
        // Paragraph lines are at least as tall as the text line height; in a wrapping row, a line
        // of boxes alone is only as tall as the boxes.
        qreal height = paragraph ? textLineHeight : 0;
        for (const Item& item : line.items)
            height = qMax(height, item.box ? item.height
                                           : qMax(item.height, item.font == textFont ? textLineHeight : 0));
        if (line.items.isEmpty())
            height = textLineHeight;
        qreal x = 0;
        QString lineText;
        for (const Item& item : line.items) {
            const qreal itemHeight = item.box ? item.height : QFontMetricsF(item.font).height();
            layout->placed.append({item, QRectF(x, y + (height - itemHeight) / 2, item.width, itemHeight)});
            x += item.width;
            lineText += item.text;
        }
        layout->lines.append(lineText);
        y += height;
    }
    layout->lineCount = int(lines.size());
    layout->height = y;
    return layout;
}

// Boxes cut off by the line limit are absent from the layout and would otherwise stay where they
// last were, so all start as hidden and only the placed ones are shown.
void AnimatedEmojiText::applyLayout() {
    m_layout = layoutFor(width());
    QList<bool> shown(m_boxes.size(), false);
    for (const EmojiTextLayout::Placed& placed : m_layout->placed) {
        if (!placed.item.box || placed.item.boxIndex < 0 || placed.item.boxIndex >= m_boxes.size())
            continue;
        QWidget* box = m_boxes[placed.item.boxIndex];
        box->move(placed.rect.topLeft().toPoint());
        shown[placed.item.boxIndex] = true;
    }
    for (qsizetype i = 0; i < m_boxes.size(); ++i)
        m_boxes[i]->setVisible(shown[i]);
    update();
}

// Until the first resize there is no stored layout, so one is worked out for the current width;
// isTruncated() and lineTexts() do the same.
int AnimatedEmojiText::lineCount() const {
    return m_layout ? m_layout->lineCount : layoutFor(width())->lineCount;
}

bool AnimatedEmojiText::isTruncated() const {
    return m_layout ? m_layout->truncated : layoutFor(width())->truncated;
}

QStringList AnimatedEmojiText::lineTexts() const {
    return m_layout ? m_layout->lines : layoutFor(width())->lines;
}

QList<QWidget*> AnimatedEmojiText::emojiBoxes() const {
    return m_boxes;
}

int AnimatedEmojiText::heightForWidth(int width) const {
    return qCeil(layoutFor(width)->height);
}

QSize AnimatedEmojiText::sizeHint() const {
    // Rounded up, so that a lost fraction of a pixel does not push the last item onto a new line
    // when the height is worked out for this width.
    const int width = qCeil(layoutFor(QWIDGETSIZE_MAX)->naturalWidth);
    return QSize(width, heightForWidth(qMax(1, width)));
}

QSize AnimatedEmojiText::minimumSizeHint() const {
    return QSize(qCeil(m_emojiSize), heightForWidth(qCeil(qMax<qreal>(m_emojiSize, 1))));
}

void AnimatedEmojiText::paintEvent(QPaintEvent*) {
    if (!m_layout)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor color = m_style.color.isValid() ? m_style.color : palette().color(QPalette::WindowText);
    painter.setPen(color);
    for (const EmojiTextLayout::Placed& placed : m_layout->placed) {
        if (placed.item.box || placed.item.text.isEmpty())
            continue;
        painter.setFont(placed.item.font);
        const QFontMetricsF metrics(placed.item.font);
        // drawText() takes the baseline, so the ascent is added to the top of the run. Boxes were
        // skipped above because they are child widgets that paint themselves.
        painter.drawText(QPointF(placed.rect.left(), placed.rect.top() + metrics.ascent()), placed.item.text);
    }
}

void AnimatedEmojiText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyLayout();
}

}  // namespace zuvaro::app

#include "moc_animated_emoji_text.cpp"
