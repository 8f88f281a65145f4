#pragma once

#include "app/features/settings/widgets/glyph_square_view.h"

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

// A page glyph on an optional rounded, tinted square.
class PageGlyphView : public GlyphSquareView {
    Q_OBJECT

public:
    PageGlyphView(PageGlyph glyph, const QColor& color, int size, QWidget* parent = nullptr);

    PageGlyph glyph() const { return m_glyph; }

protected:
    void paintGlyph(QPainter& painter, const QRectF& box, const QColor& color) const override;

private:
    PageGlyph m_glyph;
};

}  // namespace zuvaro::app
