/*
 * Paints a small icon in front of a plain-text label by reserving room with QLabel's indent and
 * drawing the glyph after the text. A new glyph, or a font or style change, goes through
 * placeGlyph(), which takes the indent from glyphSide(). paintEvent() lets QLabel draw first, then
 * passes glyphRect() to paintGlyph().
 */
#include "app/shared/widgets/glyph_label.h"

#include <QEvent>
#include <QPainter>

namespace zuvaro::app {

namespace {

constexpr int kGlyphGap = 4;

}  // namespace

GlyphLabel::GlyphLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

GlyphLabel::GlyphLabel(std::optional<AppGlyph> glyph, const QString& text, QWidget* parent)
    : GlyphLabel(parent) {
    setText(text);
    setGlyph(glyph);
}

void GlyphLabel::setGlyph(std::optional<AppGlyph> glyph) {
    if (m_glyph == glyph)
        return;
    m_glyph = glyph;
    placeGlyph();
    update();
}

int GlyphLabel::glyphSide() const {
    // The side follows the font, with a floor of 10 px: a font height of 16 gives 15.2, rounded to
    // 15.
    return qMax(10, qRound(fontMetrics().height() * 0.95));
}

QRect GlyphLabel::glyphRect() const {
    if (!m_glyph)
        return {};
    const QRect content = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int side = glyphSide();
    // Before a text, which the indent moves aside; alone, in the middle.
    const int left = text().isEmpty() ? content.left() + (content.width() - side) / 2 : content.left();
    return QRect(left, content.top() + (content.height() - side) / 2, side, side);
}

void GlyphLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A new font height changes glyphSide(), so the indent has to be set again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        placeGlyph();
}

void GlyphLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!m_glyph)
        return;
    QPainter painter(this);
    paintGlyph(painter, glyphRect(), *m_glyph, palette().color(foregroundRole()),
               glyphStrokeAtLeast(glyphSide(), 1.2));
}

void GlyphLabel::placeGlyph() {
    // The indent keeps room for the glyph before the text.
    setIndent(m_glyph ? glyphSide() + kGlyphGap : -1);
}

}  // namespace zuvaro::app
