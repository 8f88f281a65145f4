#pragma once
// What the meeting screens' icons are: the application's own glyphs, never emoji or symbol
// characters inside a text, which a machine without a colour-emoji font shows as empty boxes.

#include "app/shared/widgets/glyph_text_label.h"

#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QTest>

namespace meeting_glyphs {

// The characters the screens once drew as icons.
inline const QStringList kPictographs{QStringLiteral("〰"),   QStringLiteral("🔈"), QStringLiteral("📶"),
                                      QStringLiteral("🔗"),    QStringLiteral("⛓"), QStringLiteral("🎙"),
                                      QStringLiteral("📷"),    QStringLiteral("📹"), QStringLiteral("👥"),
                                      QStringLiteral("🛡"), QStringLiteral("👤"), QStringLiteral("⟳")};

inline bool holdsPictograph(const QString& text) {
    for (const QString& pictograph : kPictographs) {
        if (text.contains(pictograph))
            return true;
    }
    return false;
}

// `label` shows `text` after `glyph`, and the glyph is painted where the label says it is.
inline bool showsGlyph(QLabel* label, zuvaro::app::AppGlyph glyph, const QString& text) {
    auto* glyphTextLabel = qobject_cast<zuvaro::app::GlyphTextLabel*>(label);
    if (!glyphTextLabel) {
        qWarning("%s is no glyph label: \"%s\"",
                 qPrintable(label ? label->objectName() : QStringLiteral("?")),
                 qPrintable(label ? label->text() : QString()));
        return false;
    }
    if (glyphTextLabel->glyph() != glyph || glyphTextLabel->text() != text ||
        holdsPictograph(glyphTextLabel->text())) {
        qWarning("%s shows \"%s\" with glyph %d", qPrintable(label->objectName()),
                 qPrintable(glyphTextLabel->text()),
                 glyphTextLabel->glyph() ? int(*glyphTextLabel->glyph()) : -1);
        return false;
    }
    // The glyph's square holds strokes of the text's colour, and the text starts after it.
    glyphTextLabel->adjustSize();
    const QRect square = glyphTextLabel->glyphRect();
    if (square.isEmpty() ||
        square.right() >= glyphTextLabel->contentsRect().left() + glyphTextLabel->indent())
        return false;
    QImage picture(glyphTextLabel->size(), QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    glyphTextLabel->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor ink = glyphTextLabel->palette().color(glyphTextLabel->foregroundRole());
    for (int y = square.top(); y <= square.bottom(); ++y) {
        for (int x = square.left(); x <= square.right(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            if (pixel.alpha() > 200 && qAbs(pixel.red() - ink.red()) < 40 &&
                qAbs(pixel.green() - ink.green()) < 40 && qAbs(pixel.blue() - ink.blue()) < 40)
                return true;
        }
    }
    qWarning("%s paints nothing in its glyph's square", qPrintable(label->objectName()));
    return false;
}

}  // namespace meeting_glyphs
