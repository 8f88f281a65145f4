/*
 * Keeps a label's text clear of a glyph drawn beside it: the indent, set from the glyph's side,
 * moves the text, and the paint step fills the freed room. The indent is state held by QLabel, so
 * a change of glyph, font or style has to pass through placeGlyph(), while glyphRect() is worked
 * out afresh for each paint.
 */
#include "app/shared/widgets/glyph_text_label.h"

#include <QEvent>
#include <QPainter>

namespace zuvaro::app {

namespace {

constexpr int kGlyphGap = 4;

}  // namespace

GlyphTextLabel::GlyphTextLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

GlyphTextLabel::GlyphTextLabel(std::optional<AppGlyph> glyph, const QString& text, QWidget* parent)
    : GlyphTextLabel(parent) {
    setText(text);
    setGlyph(glyph);
}

void GlyphTextLabel::setGlyph(std::optional<AppGlyph> glyph) {
    if (m_glyph == glyph)
        return;
    m_glyph = glyph;
    placeGlyph();
    update();
}

int GlyphTextLabel::glyphSide() const {
    return qMax(10, qRound(fontMetrics().height() * 0.95));
}

QRect GlyphTextLabel::glyphRect() const {
    if (!m_glyph)
        return {};
    const QRect content = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int side = glyphSide();
    // Before a text, which the indent moves aside; alone, in the middle.
    const int left = text().isEmpty() ? content.left() + (content.width() - side) / 2 : content.left();
    return QRect(left, content.top() + (content.height() - side) / 2, side, side);
}

void GlyphTextLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        placeGlyph();
}

void GlyphTextLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!m_glyph)
        return;
    QPainter painter(this);
    // At a side of 10 px the stroke becomes 1.2 * 24 / 10 = 2.88 units; from 14.4 px up, the
    // default 2 units are already thick enough.
    paintGlyph(painter, glyphRect(), *m_glyph, palette().color(foregroundRole()),
               glyphStrokeAtLeast(glyphSide(), 1.2));
}

void GlyphTextLabel::placeGlyph() {
    // The indent keeps room for the glyph before the text.
    setIndent(m_glyph ? glyphSide() + kGlyphGap : -1);
}

}  // namespace zuvaro::app

#include "moc_glyph_text_label.cpp"
