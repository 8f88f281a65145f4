/*
 * Works out the text and caret that follow an emoji panel choice without touching any widget,
 * clamping offsets past the end of the text before it is cut.
 */
#include "app/shared/utils/panel_text_edit.h"

#include <QTextBoundaryFinder>

namespace zuvaro::app {

std::optional<PanelTextEdit> applyPanelChoice(const QString& text, int base, int extent,
                                              const QString& code) {
    if (code == kPanelBackspaceCode) {
        if (text.isEmpty() || base < 1) {
            return std::nullopt;
        }
        const int caret = qMin(base, int(text.size()));
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        finder.setPosition(caret);
        const qsizetype start = finder.toPreviousBoundary();
        if (start < 0) {
            return std::nullopt;
        }
        // For "a" and a two-unit emoji, base 3 finds boundary 1: two units go and the caret lands
        // on 1.
        QString out = text;
        out.remove(start, caret - start);
        return PanelTextEdit{out, int(start)};
    }
    if (base < 0 || extent < 0) {
        return PanelTextEdit{text + code, int(text.size() + code.size())};
    }
    // A selection made backwards, base 5 and extent 2, still gives the range 2 to 5.
    const int start = qMin(qMin(base, extent), int(text.size()));
    const int end = qMin(qMax(base, extent), int(text.size()));
    QString out = text;
    out.replace(start, end - start, code);
    return PanelTextEdit{out, int(start + code.size())};
}

}  // namespace zuvaro::app
