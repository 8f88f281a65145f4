#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace zuvaro::app {

// The code the emoji panel's delete key reports.
inline constexpr QStringView kPanelBackspaceCode = u"BACKSPACE";

// A text field's text and collapsed caret after a panel choice.
struct PanelTextEdit {
    QString text;
    int caret = 0;

    friend bool operator==(const PanelTextEdit&, const PanelTextEdit&) = default;
};

// What one choice of the emoji panel does to a text field, in UTF-16 offsets. The selection
// runs from `base` to `extent` (either way round); a negative end means the field has no valid
// selection (never focused, or its text was just set). The delete code removes the whole
// grapheme cluster before `base` (an emoji with its modifiers, a flag) and puts the caret where
// it began; it does nothing (nullopt) for an empty text or a base below 1. Any other code
// replaces the selected range, or is appended when there is no valid selection, and the caret
// goes right after it.
std::optional<PanelTextEdit> applyPanelChoice(const QString& text, int base, int extent, const QString& code);

}  // namespace zuvaro::app
