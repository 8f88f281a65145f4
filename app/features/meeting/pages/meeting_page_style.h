#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QPushButton;
class QLabel;
class QWidget;

namespace zuvaro::app {
enum class AppGlyph;
}

namespace zuvaro::app::meeting_style {

inline const QColor kBlue{0x53, 0x6D, 0xFE};
inline const QColor kRed{0xE0, 0x31, 0x31};
inline const QColor kGreen{0x21, 0xB2, 0x6F};
inline const QColor kAmber{0xF5, 0x9F, 0x00};
inline const QColor kGrey{0x94, 0xA3, 0xB8};

enum class ButtonKind { primary, secondary, danger };

// The screen is in the dark theme: its cards, tiles and outlined buttons take their dark tones.
bool isDark(const QWidget* context);
// A status tile of the media panel: a box a step off the card, lighter in the light theme and
// darker-than-light in the dark one.
QColor statusTileBackground(bool dark);
// The grey of secondary texts (labels, hints) on a card.
QColor secondaryTextColor(bool dark);

// The action bar's three styles: filled blue with bold white text; outlined with dark grey text
// and a light grey border (light grey text and a dark grey border in the dark theme, where dark
// grey would not read on the card); outlined with bold red text and a light red border.
void applyButtonStyle(QPushButton* button, ButtonKind kind);
// An icon before a styled button's label, in the label's colours (enabled and disabled).
void setButtonGlyph(QPushButton* button, AppGlyph glyph);
// A rounded label of one of the application's glyphs and a text in the given colours.
QLabel* buildPill(std::optional<AppGlyph> glyph, const QString& text, const QColor& foreground,
                  const QColor& background, QWidget* parent);
// A white rounded card.
QWidget* buildCard(const QString& objectName, QWidget* parent);

}  // namespace zuvaro::app::meeting_style
