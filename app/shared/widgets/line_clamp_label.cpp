/*
 * Wraps plain text at a pixel width onto a limited number of lines and draws them one below the
 * other. The wrapping and cutting depend on the arguments alone, and the label repeats them
 * whenever it paints, is asked for its height or checks for a cut, so no wrapped lines are stored
 * that could go stale. Measuring and painting take the same margins off and share one line
 * advance; a change to one side has to be made on the other, or the height asked for no longer
 * fits what is drawn.
 */
#include "app/shared/widgets/line_clamp_label.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

namespace zuvaro::app {

namespace {

constexpr QChar kEllipsis(0x2026);

// `line` with "…" after it, shortened first where the two would not fit `width`.
QString withEllipsis(QString line, const QFontMetricsF& metrics, qreal width) {
    while (!line.isEmpty() && metrics.horizontalAdvance(line + kEllipsis) > width) {
        line.chop(1);
        // A character outside the basic plane takes two code units. With its second half chopped
        // off, the first must go too, or half a character would be drawn before the mark.
        if (!line.isEmpty() && line.back().isHighSurrogate())
            line.chop(1);
    }
    // When nothing of the line fits, the mark stands alone, even if it is wider than `width`.
    return line + kEllipsis;
}

QString withoutBreak(QString line) {
    while (!line.isEmpty() && (line.back() == QChar::LineSeparator || line.back() == u' '))
        line.chop(1);
    return line;
}

}  // namespace

QStringList clampTextToLines(const QString& text, const QFont& font, qreal width, int maxLines,
                             Qt::TextElideMode overflow) {
    QString source = text;
    // The pair goes first: replaced one by one, its two characters would make two breaks and an
    // empty line between them.
    source.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    source.replace(u'\n', QChar::LineSeparator);
    source.replace(u'\r', QChar::LineSeparator);
    const QFontMetricsF metrics(font);
    // Margins wider than the label give a negative width here.
    width = qMax<qreal>(1, width);
    if (maxLines == 1) {
        QString flat = source;
        flat.replace(QChar::LineSeparator, u' ');
        return {overflow == Qt::ElideNone ? flat : metrics.elidedText(flat, overflow, width)};
    }
    QTextLayout layout(source, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides how many characters the line takes, so it is set before the line's
        // length is read.
        line.setLineWidth(width);
        const int end = line.textStart() + line.textLength();
        const QString shown = source.mid(line.textStart(), line.textLength());
        // With `maxLines` 3 this holds on the third line (two are stored) if characters remain
        // after it. With 0 or less it never holds, and every line is kept.
        if (maxLines > 0 && lines.size() == maxLines - 1 && end < source.size()) {
            // The last line allowed, with more after it.
            if (overflow != Qt::ElideRight) {
                QString rest = source.mid(line.textStart());
                rest.replace(QChar::LineSeparator, u' ');
                lines << (overflow == Qt::ElideNone ? rest : metrics.elidedText(rest, overflow, width));
            } else if (shown.endsWith(QChar::LineSeparator)) {
                // This line stopped at a break, not at the width. Eliding the whole rest would
                // pull words of the next paragraph up into it, so only its own words are kept and
                // marked.
                lines << withEllipsis(withoutBreak(shown), metrics, width);
            } else {
                QString rest = source.mid(line.textStart());
                rest.replace(QChar::LineSeparator, u' ');
                const QString cut = metrics.elidedText(rest, Qt::ElideRight, width);
                // elidedText adds no mark when the rest fits the width after all, so it is added
                // here.
                lines << (cut.endsWith(kEllipsis) ? cut : withEllipsis(cut, metrics, width));
            }
            break;
        }
        lines << withoutBreak(shown);
    }
    layout.endLayout();
    // A text ending in a line break leaves no line of its own.
    if (lines.size() > 1 && lines.back().isEmpty() && source.endsWith(QChar::LineSeparator))
        lines.removeLast();
    return lines;
}

LineClampLabel::LineClampLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(text, parent), m_maxLines(maxLines) {
    setTextFormat(Qt::PlainText);
    setWordWrap(maxLines != 1);
    // The label gives way to what stands beside it: it may shrink below its text's width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A single line has the same height at every width, so layouts need not ask for one.
    policy.setHeightForWidth(maxLines != 1);
    setSizePolicy(policy);
}

void LineClampLabel::setMaxLines(int maxLines) {
    if (maxLines == m_maxLines)
        return;
    m_maxLines = maxLines;
    setWordWrap(maxLines != 1);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(maxLines != 1);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void LineClampLabel::setLineHeight(qreal factor) {
    // The floor keeps the advance above zero, so lines cannot all land on one spot.
    m_lineHeight = qMax<qreal>(0.5, factor);
    updateGeometry();
    update();
}

qreal LineClampLabel::lineAdvance() const {
    const QFontMetricsF metrics(font());
    // The font's leading counts only at factor 1. Otherwise the bare height is scaled: 20 at 1.4
    // gives 28.
    return m_lineHeight == 1.0 ? metrics.lineSpacing() : metrics.height() * m_lineHeight;
}

int LineClampLabel::heightForLines(int lines) const {
    const QMargins margins = contentsMargins();
    // Rounded up so the last line keeps its fraction: 3 lines of 18.4 need 56, not 55. No lines
    // still take the height of one.
    return int(std::ceil(qMax(1, lines) * lineAdvance())) + margins.top() + margins.bottom() + 2 * margin();
}

QStringList LineClampLabel::shownLines() const {
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    return clampTextToLines(text(), font(), box.width(), m_maxLines);
}

bool LineClampLabel::isElided() const {
    const QStringList lines = shownLines();
    return !lines.isEmpty() && lines.back().endsWith(kEllipsis) && !text().endsWith(kEllipsis);
}

QSize LineClampLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    const QMargins margins = contentsMargins();
    const int extra = margins.left() + margins.right() + 2 * margin();
    QString flat = text();
    flat.replace(u'\n', u' ');
    int width = int(std::ceil(metrics.horizontalAdvance(flat))) + extra;
    // A text of several lines asks for a reading width, as a wrapped label does.
    if (m_maxLines != 1)
        width = qMin(width, int(metrics.averageCharWidth() * 40) + extra);
    // The height belongs to the width just capped, so a long text asks for the lines it wraps to
    // there.
    return QSize(width, heightForWidth(width));
}

QSize LineClampLabel::minimumSizeHint() const {
    const QFontMetricsF metrics(font());
    const QMargins margins = contentsMargins();
    const int width = int(std::ceil(metrics.horizontalAdvance(QString(kEllipsis)))) + margins.left() +
                      margins.right() + 2 * margin();
    return QSize(width, heightForLines(1));
}

int LineClampLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const qreal inner = width - margins.left() - margins.right() - 2 * margin();
    return heightForLines(int(clampTextToLines(text(), font(), inner, m_maxLines).size()));
}

void LineClampLabel::paintEvent(QPaintEvent* event) {
    // The frame's painting, not QLabel's, which would draw the whole text under the clamped lines.
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setFont(font());
    // An enabled label keeps its active colour in a window without focus.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QStringList lines = shownLines();
    const qreal advance = lineAdvance();
    // In a box 100 high, two lines of 20 start 30 down when centred and 60 down at the bottom.
    const qreal used = lines.size() * advance;
    qreal y = box.top();
    if (alignment() & Qt::AlignVCenter)
        y += (box.height() - used) / 2;
    else if (alignment() & Qt::AlignBottom)
        y += box.height() - used;
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    for (const QString& line : lines) {
        // Each line is centred in its own advance, so extra line height is split above and below
        // it.
        painter.drawText(QRectF(box.left(), y, box.width(), advance),
                         int(horizontal ? horizontal : Qt::AlignLeft) | Qt::AlignVCenter, line);
        y += advance;
    }
}

}  // namespace zuvaro::app

#include "moc_line_clamp_label.cpp"
