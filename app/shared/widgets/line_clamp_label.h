#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>

class QFont;

namespace zuvaro::app {

// `text` wrapped at `width` with `font` onto at most `maxLines` lines (no limit when below 1);
// where it is cut, the last line ends in "…". Line breaks in the text start new lines. Another
// `overflow` cuts the rest of the text after the last line's start as QFontMetricsF::elidedText
// does; Qt::ElideNone leaves that rest whole, for the painter to clip.
QStringList clampTextToLines(const QString& text, const QFont& font, qreal width, int maxLines,
                             Qt::TextElideMode overflow = Qt::ElideRight);

// A label for a user's or a server's text that holds N lines at most: its text wraps at the
// label's width and is cut with "…" after the last allowed line; one line is cut at its width.
// text() stays the whole text. Plain text only; the colour is the label's own (palette or style
// sheet), as for any label.
class LineClampLabel : public QLabel {
    Q_OBJECT

public:
    explicit LineClampLabel(const QString& text, int maxLines, QWidget* parent = nullptr);

    int maxLines() const { return m_maxLines; }
    void setMaxLines(int maxLines);
    // Line spacing as a multiple of the font's own (1.4 for a body text of 1.4 line height).
    void setLineHeight(qreal factor);

    // The lines as drawn at the label's present width.
    QStringList shownLines() const;
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines != 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal lineAdvance() const;
    int heightForLines(int lines) const;

    int m_maxLines;
    qreal m_lineHeight = 1.0;
};

}  // namespace zuvaro::app
