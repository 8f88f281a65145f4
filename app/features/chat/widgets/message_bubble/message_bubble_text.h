#pragma once

#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"
#include "app/shared/views/emoji_animations.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>

class QTextLayout;

namespace zuvaro::app {

// The rules of the text view: which form a text takes and how it splits into runs.
namespace message_text {

inline constexpr QStringView kBuiltInStickerPrefix = u"__builtin_sticker__:";  // 20 characters
inline constexpr qreal kInlineEmojiSize = 24;
inline constexpr qreal kBuiltInStickerSize = 150;

// One to three emoji of a message drawn large: the built-in entry of each, or a plain entry
// (the character alone) for an emoji without an animation.
struct EmojiInfo {
    QList<AnimatedEmoji> emojis;
    int count() const { return int(emojis.size()); }
};

// The extended grapheme clusters of the text.
QStringList graphemeClusters(QStringView text);
// A cluster whose first code point is in an emoji block (flags included; digits, letters, "#"
// and "*", and so keycaps, are not).
bool isEmoji(QStringView cluster);
// One to three emoji after trimming, else nothing.
std::optional<EmojiInfo> detectPureEmoji(const QString& text);
// 100, 80 or 64 for one, two or three emoji.
qreal largeEmojiSize(int count);
// A single pass over the code points: whether any may start a built-in animated emoji. The
// blocks come from the built-in table itself, so the dingbats (U+2700 to U+27BF, where ✌️ and
// ❤️ live) are among them.
bool mightContainAnimatedEmoji(QStringView text);

// "@[A-Za-z0-9_]{3,32}" and one word character; compiled once.
const QRegularExpression& mentionRegex();
const QRegularExpression& mentionWordCharRegex();
// A mention is not glued to a word character on either side.
bool isValidMentionMatch(const QString& text, const QRegularExpressionMatch& match);
bool containsMention(const QString& text);

// The asset of a built-in sticker text: the path after the prefix, trimmed, only when it
// names one of the numbered files of the built-in asset packs. Anything else (a path with
// "..", an absolute path, an unknown name, another folder) gives nothing.
std::optional<QString> builtInStickerAsset(const QString& content);

// The time overlay's reserve beside the text: 54 (own) or 42, and 88 or 66 when edited.
qreal timeReserve(bool isMine, bool isEdited);

// One run of a message text.
struct TextRun {
    enum class Kind { plain, link, mention, emoji };
    Kind kind = Kind::plain;
    QString text;   // the run's text; for an emoji its character
    QString asset;  // the animation of an emoji run

    friend bool operator==(const TextRun&, const TextRun&) = default;
};
QDebug operator<<(QDebug debug, const TextRun& run);

// Links and mentions of a text between animated emoji, as plain, link and mention runs.
QList<TextRun> interactiveRuns(const QString& text);
// The whole message text: inline animated emoji, links and mentions, or one plain run.
QList<TextRun> richTextRuns(const QString& text);

}  // namespace message_text

// A paragraph of runs laid out with QTextLayout: link and mention formats, inline animated
// emoji as fixed boxes drawn from the shared renderer, hit-testing on links and mentions.
class RichTextBlock {
public:
    struct Style {
        QFont font;
        QColor color;
        QColor linkColor;
        QColor mentionColor;
        qreal lineHeight = 1.4;  // times the font size
        qreal emojiSize = message_text::kInlineEmojiSize;
        int maxLines = 0;  // 0: no limit
    };

    RichTextBlock(QList<message_text::TextRun> runs, Style style);
    ~RichTextBlock();
    RichTextBlock(const RichTextBlock&) = delete;
    RichTextBlock& operator=(const RichTextBlock&) = delete;

    QSizeF layout(qreal maxWidth);
    void paint(QPainter& painter, const QPointF& topLeft, qreal devicePixelRatio) const;
    // The link or mention under `point` (relative to the block's top left).
    std::optional<BubbleHit> hitTest(const QPointF& point) const;

    const QList<message_text::TextRun>& runs() const { return m_runs; }
    bool hasAnimations() const { return !m_emoji.isEmpty(); }
    bool isInteractive() const { return m_interactive; }
    // Where each inline emoji is drawn, in text order (relative to the block).
    QList<QRectF> emojiRects() const;
    QSizeF size() const { return m_size; }

private:
    struct Span {
        int start = 0;
        int length = 0;
        int run = 0;
    };
    QList<message_text::TextRun> m_runs;
    Style m_style;
    std::unique_ptr<QTextLayout> m_layout;
    QList<Span> m_spans;  // one per run, in layout text positions
    QList<int> m_emoji;   // run indexes of the emoji
    QList<qreal> m_lineTops;
    QList<qreal> m_lineHeights;
    QSizeF m_size;
    bool m_interactive = false;
};

class ReplyQuote;

// The ordinary text bubble: the box with the reply quote, the message text and the time
// overlay in its lower right corner.
class TextBubbleContent : public BubbleContent {
public:
    explicit TextBubbleContent(const BubbleContext& context);
    ~TextBubbleContent() override;

    MessageContentView view() const override { return MessageContentView::text; }
    QSizeF layout(qreal maxWidth) override;
    void paint(QPainter& painter, qreal spinnerTurn) const override;
    std::optional<BubbleHit> hitTest(const QPointF& point) const override;
    std::optional<QRectF> statusMarkRect() const override;
    bool animates() const override;

    const RichTextBlock& text() const { return *m_text; }
    const ReplyQuote* reply() const { return m_reply.get(); }
    qreal reserve() const { return m_reserve; }
    QFont baseFont() const { return m_baseFont; }
    // Relative to the content's top left.
    QRectF textRect() const { return QRectF(m_textOrigin, m_text->size()); }
    QRectF replyRect() const;
    QRectF timeRect() const { return QRectF(m_timeOrigin, m_timeRow.size); }
    QString timeLabel() const { return m_timeRow.edited + m_timeRow.time; }

private:
    QFont m_baseFont;
    std::unique_ptr<RichTextBlock> m_text;
    std::unique_ptr<ReplyQuote> m_reply;
    TimeRow m_timeRow;
    qreal m_reserve = 0;
    QSizeF m_size;
    QPointF m_textOrigin;
    QPointF m_timeOrigin;
};

// One to three emoji, each in a square of 100, 80 or 64, and the time row under them.
class LargeEmojiContent : public BubbleContent {
public:
    LargeEmojiContent(const BubbleContext& context, message_text::EmojiInfo info);

    MessageContentView view() const override { return MessageContentView::largeEmoji; }
    QSizeF layout(qreal maxWidth) override;
    void paint(QPainter& painter, qreal spinnerTurn) const override;
    std::optional<QRectF> statusMarkRect() const override;
    bool animates() const override;

    const message_text::EmojiInfo& info() const { return m_info; }
    qreal emojiSize() const { return m_emojiSize; }

private:
    message_text::EmojiInfo m_info;
    qreal m_emojiSize;
    TimeRow m_timeRow;
    QSizeF m_size;
    QPointF m_timeOrigin;
};

// A built-in sticker sent as text: its animation (or asset picture) in 150 × 150 and the time
// row under it; an empty square when the file cannot be loaded.
class BuiltInStickerContent : public BubbleContent {
public:
    BuiltInStickerContent(const BubbleContext& context, QString assetPath);

    MessageContentView view() const override { return MessageContentView::builtInSticker; }
    QSizeF layout(qreal maxWidth) override;
    void paint(QPainter& painter, qreal spinnerTurn) const override;
    std::optional<QRectF> statusMarkRect() const override;
    bool animates() const override;

    const QString& assetPath() const { return m_assetPath; }
    bool isAnimation() const { return m_assetPath.endsWith(u".json"); }
    // Whether the file could be loaded.
    bool isLoaded() const;

private:
    QString m_assetPath;
    QImage m_still;  // an asset picture
    TimeRow m_timeRow;
    QSizeF m_size;
    QPointF m_timeOrigin;
};

// A sticker code that names no built-in file: its whole text, unstyled, without a bubble.
class PlainTextContent : public BubbleContent {
public:
    explicit PlainTextContent(const BubbleContext& context);
    ~PlainTextContent() override;

    MessageContentView view() const override { return MessageContentView::text; }
    QSizeF layout(qreal maxWidth) override;
    void paint(QPainter& painter, qreal spinnerTurn) const override;

    const RichTextBlock& text() const { return *m_text; }

private:
    std::unique_ptr<RichTextBlock> m_text;
};

}  // namespace zuvaro::app
