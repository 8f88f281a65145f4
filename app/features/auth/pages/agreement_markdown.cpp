/*
 * Restyles a parsed document in place, block by block: the heading level picks size and weight,
 * then the block, its text fragments and its block character format are rewritten through one
 * cursor. Only formats change, never text, so positions stay valid during the walk.
 */
#include "app/features/auth/pages/agreement_markdown.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace zuvaro::app {

namespace {

struct HeadingStyle {
    qreal points;
    int weight;
};

HeadingStyle styleForLevel(int level) {
    switch (level) {
        case 1:
            return {24, QFont::Bold};
        case 2:
            return {20, QFont::Bold};
        case 3:
            return {18, QFont::DemiBold};
        // Takes in level 0, which is ordinary text, as well as headings below the third level. The
        // weight -1 means that the fragment's own weight is kept.
        default:
            return {15, -1};
    }
}

}  // namespace

void styleAgreementDocument(QTextDocument& document, const QColor& textColor) {
    QTextCursor cursor(&document);
    // Groups all the format changes into one edit, so they count as a single step.
    cursor.beginEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        const HeadingStyle style = styleForLevel(level);
        QTextBlockFormat blockFormat = block.blockFormat();
        // Headings, the deeper ones at 15 pt included, keep the line height they came with.
        if (level == 0) {
            blockFormat.setLineHeight(160, QTextBlockFormat::ProportionalHeight);
        }
        cursor.setPosition(block.position());
        cursor.setBlockFormat(blockFormat);
        // Each fragment keeps its own emphasis; only size, weight and colour are set here.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) {
                continue;
            }
            QTextCharFormat format = fragment.charFormat();
            format.setFontPointSize(style.points);
            // Bold words in ordinary text survive because -1 is skipped here; in the first three
            // heading levels the heading's weight replaces theirs.
            if (style.weight >= 0) {
                format.setFontWeight(style.weight);
            }
            format.setForeground(textColor);
            // The first call drops the old selection and sets the anchor, the second stretches the
            // selection: a fragment at 10 with length 5 selects 10 to 15.
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
        // The bullet of a list item and an empty block take the block's size too.
        QTextCharFormat blockChar = block.charFormat();
        blockChar.setFontPointSize(style.points);
        blockChar.setForeground(textColor);
        cursor.setPosition(block.position());
        cursor.setBlockCharFormat(blockChar);
    }
    cursor.endEditBlock();
}

}  // namespace zuvaro::app
