#pragma once

#include "app/shared/widgets/glyphs.h"

#include <QLabel>

#include <optional>

namespace zuvaro::app {

// A label whose text follows one of the application's glyphs, drawn in the text's colour at
// about the height of its font. The text stays left-aligned after it and holds only the words.
class GlyphTextLabel : public QLabel {
    Q_OBJECT

public:
    explicit GlyphTextLabel(QWidget* parent = nullptr);
    GlyphTextLabel(std::optional<AppGlyph> glyph, const QString& text, QWidget* parent = nullptr);

    std::optional<AppGlyph> glyph() const { return m_glyph; }
    void setGlyph(std::optional<AppGlyph> glyph);

    // The glyph's side in pixels, and where it is drawn.
    int glyphSide() const;
    QRect glyphRect() const;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void placeGlyph();

    std::optional<AppGlyph> m_glyph;
};

}  // namespace zuvaro::app
