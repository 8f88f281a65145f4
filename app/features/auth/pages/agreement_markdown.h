#pragma once

#include <QColor>

class QTextDocument;

namespace zuvaro::app {

// Gives a document read from Markdown the agreement page's look: headings of the first three
// levels at 24, 20 and 18 pt (bold, bold, semi-bold), every other text at 15 pt with a line
// height of 1.6, emphasis in italics, all in `textColor`.
void styleAgreementDocument(QTextDocument& document, const QColor& textColor);

}  // namespace zuvaro::app
