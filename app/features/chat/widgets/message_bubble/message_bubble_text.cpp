/*
 * Turns a message's text into something that can be drawn and tapped. The free functions recognise
 * messages of one to three emojis, built-in stickers and mentions, and split other text into
 * plain, link, mention and emoji runs. RichTextBlock joins such runs into one string for a
 * QTextLayout and remembers which span belongs to which run. Its layout must come before
 * emojiRects, paint and hitTest, because these read the line tops and heights it stores.
 */
#include "app/features/chat/widgets/message_bubble/message_bubble_text.h"

#include "app/features/chat/widgets/message_bubble/inline_animations.h"
#include "app/shared/views/link_utils.h"
#include "app/shared/views/sticker_pack.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QPainter>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>

namespace zuvaro::app {

namespace message_text {

namespace {

// Joins a surrogate pair, so D83D DE00 gives 0x1F600. An unpaired surrogate is returned as it is,
// and empty text gives 0.
char32_t firstCodePoint(QStringView text) {
    if (text.isEmpty())
        return 0;
    if (text.size() >= 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

bool inRange(char32_t c, char32_t low, char32_t high) {
    return c >= low && c <= high;
}

// The blocks that start an emoji of the built-in table, besides the table's own first code
// points (read once from the table, so no entry can be missed).
bool inPreTestBlocks(char32_t c) {
    return inRange(c, 0x1F600, 0x1F64F) || inRange(c, 0x1F300, 0x1F5FF) || inRange(c, 0x1F680, 0x1F6FF) ||
           inRange(c, 0x1F900, 0x1F9FF) || inRange(c, 0x2600, 0x26FF) || inRange(c, 0x2700, 0x27BF);
}

// Holds only the code points that inPreTestBlocks does not cover, which keeps the set small. It is
// built on first use and does not follow later changes of the table.
const QSet<char32_t>& tableFirstCodePoints() {
    static const QSet<char32_t> firsts = [] {
        QSet<char32_t> set;
        for (const AnimatedEmoji& emoji : EmojiAnimations::emojis()) {
            const char32_t c = firstCodePoint(emoji.emoji);
            if (!inPreTestBlocks(c))
                set.insert(c);
        }
        return set;
    }();
    return firsts;
}

const QSet<QString>& builtInStickerFiles() {
    static const QSet<QString> files = [] {
        QSet<QString> set;
        for (const StickerPack& pack : BuiltInStickerPacks::all()) {
            for (const QString& file : pack.stickerFiles) {
                if (file.startsWith(u"assets/stickers/"))
                    set.insert(file);
            }
        }
        return set;
    }();
    return files;
}

}  // namespace

// Splits into what a reader sees as single characters: a thumb with a skin tone is four UTF-16
// units but one cluster. The finder reads the view's memory in place, while the clusters are
// copies that may outlive it.
QStringList graphemeClusters(QStringView text) {
    QStringList clusters;
    if (text.isEmpty())
        return clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start)
            clusters.append(text.mid(start, end - start).toString());
        start = end;
    }
    return clusters;
}

// Judges by the first code point alone, so a heart followed by a variation selector passes through
// its 0x2764, while a keycap emoji fails because it begins with a plain digit.
bool isEmoji(QStringView cluster) {
    if (cluster.isEmpty())
        return false;
    const char32_t c = firstCodePoint(cluster);
    return inRange(c, 0x1F300, 0x1F9FF) || inRange(c, 0x2600, 0x26FF) || inRange(c, 0x2700, 0x27BF) ||
           inRange(c, 0xFE00, 0xFE0F) || inRange(c, 0x1F1E0, 0x1F1FF);
}

// One cluster that is no emoji rejects the whole text. Spaces at the ends are trimmed, but a space
// between two emojis is a cluster of its own and makes the answer nothing.
std::optional<EmojiInfo> detectPureEmoji(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QStringList clusters = graphemeClusters(trimmed);
    if (clusters.isEmpty() || clusters.size() > 3)
        return std::nullopt;
    EmojiInfo info;
    for (const QString& cluster : clusters) {
        if (std::optional<AnimatedEmoji> builtIn = EmojiAnimations::findByEmoji(cluster)) {
            info.emojis.append(*builtIn);
        } else if (isEmoji(cluster)) {
            // An emoji outside the table is accepted with empty strings; its category is a fixed
            // value and says nothing about it.
            info.emojis.append(AnimatedEmoji{cluster, QString(), QString(), EmojiCategory::faces});
        } else {
            return std::nullopt;
        }
    }
    return info;
}

qreal largeEmojiSize(int count) {
    switch (count) {
        case 1:
            return 100;
        case 2:
            return 80;
        default:
            return 64;
    }
}

// A quick test that spares ordinary text the split into clusters. It may say yes for a symbol
// without a table entry, so richTextRuns still looks up each cluster.
bool mightContainAnimatedEmoji(QStringView text) {
    const QSet<char32_t>& extra = tableFirstCodePoints();
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            // Steps over the low half of the pair, which would otherwise be tested as a character
            // of its own.
            ++i;
        }
        if (inPreTestBlocks(c) || extra.contains(c))
            return true;
    }
    return false;
}

const QRegularExpression& mentionRegex() {
    static const QRegularExpression regex(QStringLiteral("@[A-Za-z0-9_]{3,32}"));
    return regex;
}

const QRegularExpression& mentionWordCharRegex() {
    static const QRegularExpression regex(QStringLiteral("^[A-Za-z0-9_]$"));
    return regex;
}

// Looks at the neighbours of a match, which the pattern itself does not. In "name@host" the "e"
// before the "@" rejects it, and a name of 33 characters is rejected because the pattern stops
// after 32 and another word character follows. The start and end of the text count as free sides.
bool isValidMentionMatch(const QString& text, const QRegularExpressionMatch& match) {
    const auto isWordChar = [](QChar c) { return mentionWordCharRegex().match(QString(c)).hasMatch(); };
    const qsizetype start = match.capturedStart();
    const qsizetype end = match.capturedEnd();
    if (start > 0 && isWordChar(text.at(start - 1)))
        return false;
    if (end < text.size() && isWordChar(text.at(end)))
        return false;
    return true;
}

bool containsMention(const QString& text) {
    QRegularExpressionMatchIterator it = mentionRegex().globalMatch(text);
    // The first match may be invalid and a later one valid, as in "a@bob @anna", so the search
    // goes on.
    while (it.hasNext()) {
        if (isValidMentionMatch(text, it.next()))
            return true;
    }
    return false;
}

// The content comes from a message, so a path is returned only when it is listed in a built-in
// pack; the checks before that turn down other shapes without building the list.
std::optional<QString> builtInStickerAsset(const QString& content) {
    if (!content.startsWith(kBuiltInStickerPrefix))
        return std::nullopt;
    const QString path = content.mid(kBuiltInStickerPrefix.size()).trimmed();
    if (path.isEmpty() || !path.startsWith(u"assets/stickers/") || path.contains(u".."))
        return std::nullopt;
    if (!builtInStickerFiles().contains(path))
        return std::nullopt;
    return path;
}

qreal timeReserve(bool isMine, bool isEdited) {
    if (isEdited)
        return isMine ? 88 : 66;
    return isMine ? 54 : 42;
}

QDebug operator<<(QDebug debug, const TextRun& run) {
    QDebugStateSaver saver(debug);
    // Indexed by the number of the kind, so the names must stand in the order of TextRun::Kind.
    static const char* const kinds[] = {"plain", "link", "mention", "emoji"};
    debug.nospace() << kinds[int(run.kind)] << '(' << run.text << ')';
    return debug;
}

// Cuts the text at the nearest link or mention until none is left. "Hi @anna!" gives plain "Hi ",
// mention "@anna" and plain "!". The runs joined together give the text back unchanged. Each match
// must be at least one character long, or the position would not move on.
QList<TextRun> interactiveRuns(const QString& text) {
    QList<TextRun> runs;
    qsizetype position = 0;
    while (position < text.size()) {
        const QRegularExpressionMatch link = LinkUtils::urlRegex().match(text, position);
        std::optional<QRegularExpressionMatch> mention;
        QRegularExpressionMatchIterator it = mentionRegex().globalMatch(text, position);
        while (it.hasNext()) {
            QRegularExpressionMatch candidate = it.next();
            // Checked against the whole text rather than the rest, so the character just before
            // the current position still counts as a neighbour.
            if (isValidMentionMatch(text, candidate)) {
                mention = candidate;
                break;
            }
        }
        if (!link.hasMatch() && !mention) {
            runs.append(TextRun{TextRun::Kind::plain, text.mid(position), {}});
            break;
        }
        // The earlier match wins, and a link wins a tie. An "@name" inside a link is never a
        // mention, because the next search starts after the link's end.
        const bool takeLink =
            link.hasMatch() && (!mention || link.capturedStart() <= mention->capturedStart());
        const QRegularExpressionMatch& chosen = takeLink ? link : *mention;
        if (chosen.capturedStart() > position)
            runs.append(
                TextRun{TextRun::Kind::plain, text.mid(position, chosen.capturedStart() - position), {}});
        runs.append(TextRun{takeLink ? TextRun::Kind::link : TextRun::Kind::mention, chosen.captured(), {}});
        position = chosen.capturedEnd();
    }
    return runs;
}

// Emojis are cut out first, and links and mentions are then sought in the pieces between them. "Hi
// ", an emoji with a file and " @anna" give plain, emoji, plain " " and mention. If no cluster has
// an animation, the text is handled below as one piece.
QList<TextRun> richTextRuns(const QString& text) {
    if (text.size() >= 2 && mightContainAnimatedEmoji(text)) {
        QList<TextRun> runs;
        QString between;
        bool found = false;
        for (const QString& cluster : graphemeClusters(text)) {
            const std::optional<AnimatedEmoji> emoji = EmojiAnimations::findByEmoji(cluster);
            // An emoji without an animation file stays in the text and is drawn by the font.
            if (!emoji || emoji->file.isEmpty()) {
                between += cluster;
                continue;
            }
            found = true;
            // The text collected so far goes in before the emoji, which keeps the runs in reading
            // order.
            if (!between.isEmpty())
                runs.append(interactiveRuns(between));
            between.clear();
            runs.append(TextRun{TextRun::Kind::emoji, cluster, EmojiAnimations::getPath(emoji->file)});
        }
        if (found) {
            if (!between.isEmpty())
                runs.append(interactiveRuns(between));
            return runs;
        }
    }
    if (LinkUtils::containsLink(text) || containsMention(text))
        return interactiveRuns(text);
    return {TextRun{TextRun::Kind::plain, text, {}}};
}

}  // namespace message_text

// ---- RichTextBlock ----

using message_text::TextRun;

// Adds one span for each run, empty ones too, so a run's index is also its span's index. layout
// relies on this when it looks up the emoji spans through m_emoji.
RichTextBlock::RichTextBlock(QList<TextRun> runs, Style style)
    : m_runs(std::move(runs)), m_style(std::move(style)) {
    QString text;
    QList<QTextLayout::FormatRange> formats;
    // An emoji keeps a no-break space whose advance is stretched to the emoji box, so lines
    // break around it as around a character of that width.
    const qreal spaceAdvance = QFontMetricsF(m_style.font).horizontalAdvance(QChar(0x00A0));
    for (int i = 0; i < m_runs.size(); ++i) {
        const TextRun& run = m_runs[i];
        Span span{int(text.size()), 0, i};
        QTextCharFormat format;
        switch (run.kind) {
            case TextRun::Kind::plain:
                text += run.text;
                break;
            case TextRun::Kind::link:
                text += run.text;
                format.setForeground(m_style.linkColor);
                format.setFontUnderline(true);
                format.setUnderlineColor(m_style.linkColor);
                m_interactive = true;
                break;
            case TextRun::Kind::mention:
                text += run.text;
                format.setForeground(m_style.mentionColor);
                format.setFontWeight(QFont::DemiBold);
                m_interactive = true;
                break;
            case TextRun::Kind::emoji:
                text += QChar(0x00A0);
                format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
                // The measured advance already includes the font's own letter spacing, which this
                // format replaces, so that spacing is added back. With an emoji size of 20, an
                // advance of 5 and a spacing of 1, the result is 16; the bare space of 4 plus 16
                // fills the 20.
                format.setFontLetterSpacing(m_style.emojiSize - spaceAdvance + m_style.font.letterSpacing());
                m_emoji.append(i);
                break;
        }
        span.length = int(text.size()) - span.start;
        m_spans.append(span);
        if (run.kind != TextRun::Kind::plain && span.length > 0)
            formats.append(QTextLayout::FormatRange{span.start, span.length, format});
    }
    m_layout = std::make_unique<QTextLayout>(text, m_style.font);
    QTextOption option;
    // Breaks between words where possible and inside a word otherwise, so a long link cannot run
    // past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    m_layout->setTextOption(option);
    m_layout->setFormats(formats);
    m_layout->setCacheEnabled(true);
}

RichTextBlock::~RichTextBlock() = default;

// Can be called again for another width; the line data and size are replaced each time.
QSizeF RichTextBlock::layout(qreal maxWidth) {
    m_lineTops.clear();
    m_lineHeights.clear();
    // Needs a font sized in pixels: pixelSize() is -1 for one sized in points.
    const qreal baseHeight = m_style.font.pixelSize() * m_style.lineHeight;
    qreal y = 0;
    qreal width = 0;
    m_layout->beginLayout();
    while (true) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(qMax<qreal>(1, maxWidth));
        bool hasEmoji = false;
        for (int index : std::as_const(m_emoji)) {
            const Span& span = m_spans[index];
            if (span.start >= line.textStart() && span.start < line.textStart() + line.textLength()) {
                hasEmoji = true;
                break;
            }
        }
        // With a base height of 21 and an emoji size of 24, a line with an emoji becomes 26 high
        // and the others stay at 21, unless their font needs more.
        const qreal height = qMax(qMax(baseHeight, line.height()), hasEmoji ? m_style.emojiSize + 2 : 0.0);
        line.setPosition(QPointF(0, y + (height - line.height()) / 2));
        m_lineTops.append(y);
        m_lineHeights.append(height);
        width = qMax(width, line.naturalTextWidth());
        y += height;
        // A limit of 0 means no limit. Text past the last line gets no line at all and is not
        // drawn, without an ellipsis.
        if (m_style.maxLines > 0 && m_lineTops.size() >= m_style.maxLines)
            break;
    }
    m_layout->endLayout();
    m_size = QSizeF(std::ceil(qMin(width, qMax<qreal>(1, maxWidth))), std::ceil(y));
    return m_size;
}

// Gives the boxes in the order of m_emoji. An emoji past the line limit has no line and gets no
// box; as these are the last ones, the index of a box still fits m_emoji, which paint depends on.
QList<QRectF> RichTextBlock::emojiRects() const {
    QList<QRectF> rects;
    for (int index : m_emoji) {
        const Span& span = m_spans[index];
        const QTextLine line = m_layout->lineForTextPosition(span.start);
        if (!line.isValid())
            continue;
        const int lineIndex = line.lineNumber();
        const qreal x = line.cursorToX(span.start);
        const qreal top =
            m_lineTops.value(lineIndex) + (m_lineHeights.value(lineIndex) - m_style.emojiSize) / 2;
        rects.append(QRectF(x, top, m_style.emojiSize, m_style.emojiSize));
    }
    return rects;
}

void RichTextBlock::paint(QPainter& painter, const QPointF& topLeft, qreal devicePixelRatio) const {
    painter.save();
    painter.setPen(m_style.color);
    m_layout->draw(&painter, topLeft);
    if (!m_emoji.isEmpty()) {
        const QList<QRectF> rects = emojiRects();
        // Frames are requested in device pixels: size 24 at a ratio of 1.5 asks for 36 x 36.
        // Setting the ratio on the frame below makes it cover 24 again and stay sharp.
        const QSize pixels = (QSizeF(m_style.emojiSize, m_style.emojiSize) * devicePixelRatio).toSize();
        for (int i = 0; i < rects.size(); ++i) {
            QImage frame = InlineAnimations::instance().frame(m_runs[m_emoji[i]].asset, pixels);
            // No frame to draw leaves the stretched space empty; the text around it keeps its
            // place.
            if (frame.isNull())
                continue;
            frame.setDevicePixelRatio(devicePixelRatio);
            painter.drawImage(rects[i].topLeft() + topLeft, frame);
        }
    }
    painter.restore();
}

// The point is relative to the block's top left corner, so the caller takes off the offset it gave
// to paint. A hit carries the full text of the run, even when a link is wrapped and only one of
// its lines was tapped.
std::optional<BubbleHit> RichTextBlock::hitTest(const QPointF& point) const {
    if (!m_interactive)
        return std::nullopt;
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        const qreal top = m_lineTops.value(i);
        if (point.y() < top || point.y() >= top + m_lineHeights.value(i))
            continue;
        // The free area to the right of a short line belongs to no run.
        if (point.x() < 0 || point.x() > line.naturalTextWidth())
            return std::nullopt;
        // Asks for the character under the point, not the nearest gap between two; otherwise the
        // right half of a link's last character would count as the position after it and miss.
        const int position = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        for (const Span& span : m_spans) {
            const TextRun& run = m_runs[span.run];
            if (run.kind != TextRun::Kind::link && run.kind != TextRun::Kind::mention)
                continue;
            if (position >= span.start && position < span.start + span.length) {
                return BubbleHit{
                    run.kind == TextRun::Kind::link ? BubbleHit::Kind::link : BubbleHit::Kind::mention,
                    run.text};
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace zuvaro::app
