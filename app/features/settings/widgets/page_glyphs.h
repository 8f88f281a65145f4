#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace zuvaro::app {

// The line icons of the data and storage, stickers and help screens.
enum class PageGlyph {
    image,
    videoCamera,
    document,
    cache,
    search,
    searchOff,
    clear,
    padlock,
    supportAgent,
    headset,
    speechBubble,
    hash,
    thumbUp,
    thumbDown,
    plus,
    emoji,
    chevron,
};
void paintPageGlyph(QPainter& painter, PageGlyph glyph, const QRectF& box, const QColor& color);

// The grab handle at the top of a bottom sheet.
QWidget* pageSheetHandle(QWidget* surface);

// A glyph on an optional rounded, tinted square; it takes no clicks.
class PageGlyphView : public QWidget {
    Q_OBJECT

public:
    PageGlyphView(PageGlyph glyph, const QColor& color, int size, QWidget* parent = nullptr);

    PageGlyph glyph() const { return m_glyph; }
    void setFill(const QColor& fill, qreal radius);
    // The glyph's share of the widget's side.
    void setGlyphScale(qreal scale) { m_scale = scale; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PageGlyph m_glyph;
    QColor m_color;
    QColor m_fill;
    qreal m_radius = 0;
    qreal m_scale = 1;
    int m_size;
};

}  // namespace zuvaro::app
