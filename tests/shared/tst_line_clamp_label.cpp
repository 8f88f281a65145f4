/*
 * Checks the cutting of text first as a plain function, then in the widgets that show it. The
 * table tests call clampTextToLines with a 14 pixel font and a width of 200, and measure the
 * returned lines with the same font. The last two tests put a LineClampLabel into a row and into a
 * RootDialog; there the width comes from the layout, so they wait for the window to be exposed
 * before reading sizes.
 */
#include "app/shared/widgets/line_clamp_label.h"
#include "app/shared/widgets/root_dialog.h"
#include "tests/support/test_class_runner.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;

namespace {

// Has to stay longer than five lines at a width of 200, since the row without a limit expects more
// than five. Its last characters are also looked for by the overflow tests.
const QString kParagraph =
    u"A long paragraph of a favourite message that runs on well past the width of the box, "
    "so that it wraps onto many lines although it holds no line break at all, and then some "
    "more words after that to be sure it is longer than five lines at the width used here."_s;

}  // namespace

// Texts cut to N wrapped lines with an ellipsis, for the labels that show a user's or a server's
// text.
class LineClampLabelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short, one line") << u"Bo"_s << 1 << 1 << false;
        QTest::newRow("long, one line") << kParagraph << 1 << 1 << true;
        QTest::newRow("long, two lines") << kParagraph << 2 << 2 << true;
        QTest::newRow("long, five lines") << kParagraph << 5 << 5 << true;
        // A limit of 0 means none. How many lines that gives depends on the font, so -1 tells
        // lines() to ask just for more than five.
        QTest::newRow("long, no limit") << kParagraph << 0 << -1 << false;
        QTest::newRow("breaks within the limit") << u"one\ntwo\nthree"_s << 3 << 3 << false;
        QTest::newRow("breaks past the limit") << u"one\ntwo\nthree\nfour"_s << 3 << 3 << true;
        // With a single line allowed the break turns into a space, and "one two" fits without a
        // cut.
        QTest::newRow("one line joins the breaks") << u"one\ntwo"_s << 1 << 1 << false;
    }
    void lines() {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        QFETCH(int, lines);
        QFETCH(bool, cut);
        QFont font;
        // A size in pixels keeps the measured widths independent of the screen's resolution.
        font.setPixelSize(14);
        const qreal width = 200;
        const QStringList shown = clampTextToLines(text, font, width, maxLines);
        if (lines > 0)
            QCOMPARE(shown.size(), lines);
        else
            QVERIFY(shown.size() > 5);
        QCOMPARE(shown.last().endsWith(u'\u2026'), cut);
        const QFontMetricsF metrics(font);
        // Half a pixel of slack covers fractional advances.
        for (const QString& line : shown)
            QVERIFY2(metrics.horizontalAdvance(line) <= width + 0.5, qPrintable(line));
        // Nothing is lost but what the ellipsis stands for: the lines before it are the text's.
        QString joined = shown.join(u' ');
        // The ellipsis is one character, so chopping one removes it: "one two three…" becomes "one
        // two three", which the flattened text starts with.
        joined.chop(cut ? 1 : 0);
        QString flat = text;
        flat.replace(u'\n', u' ');
        QVERIFY2(flat.startsWith(joined.trimmed().left(20)), qPrintable(joined));
        if (text == u"one\ntwo" && maxLines == 1)
            QCOMPARE(shown, QStringList{u"one two"_s});
        // "three" would fit as it is; it carries the ellipsis because "four" was dropped after it.
        if (text == u"one\ntwo\nthree\nfour")
            QCOMPARE(shown, (QStringList{u"one"_s, u"two"_s, u"three\u2026"_s}));
    }

    // Another overflow mode cuts the rest of the text after the last line's start its own way;
    // none leaves that rest whole for the painter to clip.
    void overflowModes_data() {
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("overflow");
        QTest::newRow("one line, none") << 1 << int(Qt::ElideNone);
        QTest::newRow("one line, left") << 1 << int(Qt::ElideLeft);
        QTest::newRow("one line, middle") << 1 << int(Qt::ElideMiddle);
        QTest::newRow("three lines, none") << 3 << int(Qt::ElideNone);
        QTest::newRow("three lines, left") << 3 << int(Qt::ElideLeft);
        QTest::newRow("three lines, middle") << 3 << int(Qt::ElideMiddle);
    }
    void overflowModes() {
        QFETCH(int, maxLines);
        QFETCH(int, overflow);
        const auto mode = Qt::TextElideMode(overflow);
        QFont font;
        font.setPixelSize(14);
        const qreal width = 200;
        const QFontMetricsF metrics(font);
        // The break after "First line" shows where the last line starts: with three lines the
        // first one stands alone, with one line the cut covers the whole text.
        const QString text = u"First line\n"_s + kParagraph;
        const QStringList shown = clampTextToLines(text, font, width, maxLines, mode);
        QCOMPARE(shown.size(), maxLines);
        if (maxLines > 1)
            QCOMPARE(shown.first(), u"First line"_s);
        // The last line holds the rest of the text from where it starts, cut by the mode.
        const QString& last = shown.last();
        QVERIFY2(metrics.horizontalAdvance(last) <= width + 0.5 || mode == Qt::ElideNone, qPrintable(last));
        if (mode == Qt::ElideNone) {
            // The end of the paragraph has to be there, which shows that the rest was not
            // shortened.
            QVERIFY2(last.endsWith(kParagraph.right(30)), qPrintable(last));
            QVERIFY(!last.contains(u'\u2026'));
        } else if (mode == Qt::ElideLeft) {
            // How much survives beside the ellipsis depends on the font, so just the last five
            // characters are compared.
            QVERIFY2(last.startsWith(u'\u2026') && last.endsWith(kParagraph.right(5)), qPrintable(last));
        } else {
            // The ellipsis must stand inside the line, with text on both sides of it.
            QVERIFY2(!last.startsWith(u'\u2026') && !last.endsWith(u'\u2026') && last.contains(u'\u2026') &&
                         last.endsWith(kParagraph.right(5)),
                     qPrintable(last));
        }
    }

    // One line gives way to a button beside it instead of pushing it out.
    void oneLineGivesWay() {
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        auto* label = new LineClampLabel(u"Host: "_s + kParagraph, 1, &row);
        auto* join = new QPushButton(u"Join"_s, &row);
        // The stretch goes to the label, so it takes the space the button leaves and is the one to
        // shrink.
        layout->addWidget(label, 1);
        layout->addWidget(join);
        row.resize(320, 40);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        // right() is the last column inside the button: one that ends at the edge of the 320 wide
        // row gives 319.
        QVERIFY(join->geometry().right() <= row.width());
        QVERIFY(join->width() >= join->sizeHint().width());
        QVERIFY(label->isElided());
        // The cut touches what is shown; text() still returns the whole string.
        QCOMPARE(label->text(), u"Host: "_s + kParagraph);
    }

    // The dialog's text cut to five lines counts the lines the paragraph wraps onto.
    void dialogTextToFiveLines() {
        QWidget page;
        page.resize(480, 600);
        page.show();
        // Two line breaks make three lines at most, so five shown lines can come about through
        // wrapping alone.
        auto* dialog = new RootDialog(u"Delete Favorite"_s, u"Delete this favorite?\n\n"_s + kParagraph,
                                      {{u"cancel"_s, u"Cancel"_s, {}}}, false, &page);
        dialog->setTextMaxLines(5);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* text = dialog->findChild<LineClampLabel*>(u"dialogText"_s);
        QVERIFY(text);
        QCOMPARE(text->shownLines().size(), 5);
        QVERIFY(text->isElided());
        // A label lower than its height for this width would crop the lines it has chosen to show.
        QVERIFY(text->height() >= text->heightForWidth(text->width()));
        QCOMPARE(dialog->bodyText(), u"Delete this favorite?\n\n"_s + kParagraph);
        dialog->close();
    }
};

ZUVARO_TEST_MAIN(LineClampLabelTest)
#include "tst_line_clamp_label.moc"
