#include "app/core/theme/app_theme.h"
#include "app/shared/widgets/root_dialog.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QImage>
#include <QPushButton>
#include <QTest>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;

namespace {

// The colour that fills most of `button` away from its label: its background.
QColor fillOf(const QImage& shot, const QWidget& button, const QWidget& dialog) {
    const QPoint origin = button.mapTo(&dialog, QPoint(0, 0));
    const qreal ratio = shot.devicePixelRatio();
    // Just inside the left edge, halfway down: past the rounded corner, before the label.
    return shot.pixelColor(qRound((origin.x() + 5) * ratio),
                           qRound((origin.y() + button.height() / 2) * ratio));
}

int redPixels(const QImage& shot, const QWidget& button, const QWidget& dialog) {
    const QRect box(button.mapTo(&dialog, QPoint(0, 0)), button.size());
    const qreal ratio = shot.devicePixelRatio();
    int red = 0;
    for (int y = qRound(box.top() * ratio); y < qRound(box.bottom() * ratio); ++y) {
        for (int x = qRound(box.left() * ratio); x < qRound(box.right() * ratio); ++x) {
            const QColor c = shot.pixelColor(x, y);
            red += c.red() > 170 && c.green() < 120 && c.blue() < 120;
        }
    }
    return red;
}

}  // namespace

// The dialog's buttons by their kind, under the look the client installs: a plain button is
// drawn on the dialog itself, a filled one on a fill of its own, a destructive one in red.
class RootDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void kinds_data() { testing::addScreenshotRows(); }
    void kinds() {
        QFETCH(bool, dark);
        const testing::ClientAppearance appearance(dark);
        QWidget page;
        page.resize(480, 320);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto* dialog = new RootDialog(
            u"End Meeting"_s, u"End this meeting now?"_s,
            {{u"cancelButton"_s, u"Cancel"_s, {}},
             {u"deleteButton"_s, u"Delete"_s, {}, true, true},
             {.objectName = u"confirmButton"_s, .text = u"End"_s, .filled = true},
             {.objectName = u"removeButton"_s, .text = u"Remove"_s, .destructive = true, .filled = true}},
            false, &page);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QImage shot = dialog->grab().toImage();
        QVERIFY(!testing::saveScreenshot(*dialog, testing::screenshotFolder(u"root_dialog"_s),
                                         u"root_dialog_"_s + QString::fromLatin1(QTest::currentDataTag()))
                     .isEmpty());
        QPushButton* cancel = dialog->button(u"cancelButton"_s);
        QPushButton* remove = dialog->button(u"deleteButton"_s);
        QPushButton* end = dialog->button(u"confirmButton"_s);
        QCOMPARE(dialog->buttonKind(u"cancelButton"_s), RootDialog::ButtonKind::plain);
        QCOMPARE(dialog->buttonKind(u"confirmButton"_s), RootDialog::ButtonKind::filled);
        QCOMPARE(dialog->buttonKind(u"deleteButton"_s), RootDialog::ButtonKind::destructive);
        QCOMPARE(dialog->buttonKind(u"removeButton"_s), RootDialog::ButtonKind::filledDestructive);
        const QColor redFill = fillOf(shot, *dialog->button(u"removeButton"_s), *dialog);
        QVERIFY2(redFill.red() > 170 && redFill.green() < 120, qPrintable(redFill.name()));
        const QColor background = shot.pixelColor(2, 2);
        QCOMPARE(fillOf(shot, *cancel, *dialog), background);
        QCOMPARE(fillOf(shot, *remove, *dialog), background);
        QVERIFY2(fillOf(shot, *end, *dialog) != background, "the filled button has a fill of its own");
        QVERIFY(redPixels(shot, *remove, *dialog) > 10);
        QCOMPARE(redPixels(shot, *cancel, *dialog), 0);
        dialog->close();
    }
};

ZUVARO_TEST_MAIN(RootDialogTest)
#include "tst_root_dialog.moc"
