#pragma once

#include "app/core/theme/app_theme.h"
#include "app/shared/accessibility/accessible_text.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace zuvaro::app {

// One piece of a text split for AnimatedEmojiText.
struct EmojiTextPiece {
    enum class Kind {
        text,       // plain text in the given style
        animated,   // an emoji of the table: its animation in an emojiSize box
        emojiText,  // an emoji outside the table: the character at 0.8 x emojiSize
    };
    Kind kind = Kind::text;
    QString text;
    QString file;  // the animation file of an animated piece

    friend bool operator==(const EmojiTextPiece&, const EmojiTextPiece&) = default;
};

QDebug operator<<(QDebug debug, const EmojiTextPiece& piece);

struct EmojiTextLayout;

// How a text cut by its line limit ends.
enum class TextOverflow { clip, ellipsis };

// A text in which every emoji that the animated emoji table knows is drawn as its looping
// animation, inline. Without a line limit or overflow the pieces flow as a wrapping row,
// centred across each row; with either, the text is one paragraph with the animations inline,
// cut after `maxLines` with the overflow (an ellipsis unless told otherwise).
class AnimatedEmojiText : public QWidget, public PaintedAccessible {
    Q_OBJECT

public:
    // The emoji pattern: single code points in the emoji blocks, built once per process.
    static const QRegularExpression& emojiPattern();
    // Splits `text` at each code point the pattern matches.
    static QList<EmojiTextPiece> split(const QString& text);

    AnimatedEmojiText(const QString& text, const TextStyle& style, qreal emojiSize,
                      std::optional<int> maxLines = std::nullopt,
                      std::optional<TextOverflow> overflow = std::nullopt, QWidget* parent = nullptr);
    ~AnimatedEmojiText() override;

    const QList<EmojiTextPiece>& pieces() const { return m_pieces; }
    // Lines (rows) of the current layout and whether the line limit cut the text.
    int lineCount() const;
    bool isTruncated() const;
    // The text of each laid-out line, as drawn (with the ellipsis when cut); emoji boxes count
    // as their emoji.
    QStringList lineTexts() const;
    // The emoji boxes shown (animated pieces), in text order.
    QList<QWidget*> emojiBoxes() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The whole text, emoji as their characters, however many lines are shown.
    PaintedAccessibleFace accessibleFace() const override { return {QAccessible::StaticText, m_text}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<const EmojiTextLayout> layoutFor(int width) const;
    void applyLayout();

    QString m_text;
    TextStyle m_style;
    qreal m_emojiSize;
    std::optional<int> m_maxLines;
    std::optional<TextOverflow> m_overflow;
    QList<EmojiTextPiece> m_pieces;
    QList<QWidget*> m_boxes;  // one per animated piece
    std::shared_ptr<const EmojiTextLayout> m_layout;
};

}  // namespace zuvaro::app
