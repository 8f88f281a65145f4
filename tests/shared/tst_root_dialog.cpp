#include "app/core/theme/app_theme.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <QCoroTask>

#include <optional>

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

// A window with a page holding a button, as a screen that opens a dialog.
struct PageWindow {
    QWidget window;
    QWidget* page;
    QPushButton* pageButton;

    PageWindow() {
        window.resize(480, 360);
        auto* layout = new QVBoxLayout(&window);
        page = new QWidget(&window);
        layout->addWidget(page);
        auto* column = new QVBoxLayout(page);
        pageButton = new QPushButton(u"On the page"_s, page);
        column->addWidget(pageButton, 0, Qt::AlignTop | Qt::AlignLeft);
        window.show();
    }

    RootDialog* open(bool dismissible) {
        auto* dialog = new RootDialog(
            u"Delete Favorite"_s, u"This favorite goes for good."_s,
            {{u"cancelButton"_s, u"Cancel"_s, {}}, {u"deleteButton"_s, u"Delete"_s, {}}}, dismissible, page);
        dialog->show();
        return dialog;
    }
};

// Waits for the dialog's closing, keeping which button closed it.
QCoro::Task<void> recordClosing(RootDialog* dialog, std::optional<QString>* closedBy) {
    *closedBy = co_await dialog->waitClosed();
}

}  // namespace

// The dialog's buttons by their kind, under the look the client installs: a plain button is
// drawn on the dialog itself, a filled one on a fill of its own, a destructive one in red; the
// dialog as a card over its window's page, which it covers for clicks and keys.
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
        // The card's fill, just inside its top edge (its corners are rounded off).
        const QColor background = shot.pixelColor(qRound(dialog->width() / 2 * shot.devicePixelRatio()), 3);
        QCOMPARE(shot.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(fillOf(shot, *cancel, *dialog), background);
        QCOMPARE(fillOf(shot, *remove, *dialog), background);
        QVERIFY2(fillOf(shot, *end, *dialog) != background, "the filled button has a fill of its own");
        QVERIFY(redPixels(shot, *remove, *dialog) > 10);
        QCOMPARE(redPixels(shot, *cancel, *dialog), 0);
        dialog->close();
    }

    // The title reads as one: larger and heavier than the text beneath it, in both themes.
    void titleInTitleType_data() { testing::addScreenshotRows(); }
    void titleInTitleType() {
        QFETCH(bool, dark);
        const testing::ClientAppearance appearance(dark);
        PageWindow shown;
        QPointer<RootDialog> dialog = shown.open(true);
        auto* title = dialog->findChild<QLabel*>(u"dialogTitle"_s);
        auto* text = dialog->findChild<QLabel*>(u"dialogText"_s);
        QVERIFY(title && text);
        const QFontInfo titleFont(title->font());
        const QFontInfo textFont(text->font());
        QVERIFY2(
            titleFont.pixelSize() >= textFont.pixelSize() + 3,
            qPrintable(u"title %1 px, text %2 px"_s.arg(titleFont.pixelSize()).arg(textFont.pixelSize())));
        QVERIFY2(titleFont.weight() >= QFont::DemiBold, qPrintable(QString::number(titleFont.weight())));
        QCOMPARE(textFont.weight(), int(QFont::Normal));
        // Drawn so: the title's capitals stand taller than the text's.
        QVERIFY(title->fontMetrics().capHeight() > text->fontMetrics().capHeight());
        dialog->close();
    }

    // The control that takes the keys as the dialog opens is drawn as it is without them, also
    // after the keyboard was used on the page: the focus frame comes with a Tab in the dialog.
    void opensWithoutAFocusFrame_data() { testing::addScreenshotRows(); }
    void opensWithoutAFocusFrame() {
        QFETCH(bool, dark);
        const testing::ClientAppearance appearance(dark);
        PageWindow shown;
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        QPointer<RootDialog> dialog;
        connect(shown.pageButton, &QPushButton::clicked, this, [&] { dialog = shown.open(true); });
        QTest::keyClick(shown.window.windowHandle(), Qt::Key_Tab);
        QTest::mouseClick(shown.window.windowHandle(), Qt::LeftButton, {},
                          shown.pageButton->mapTo(&shown.window, shown.pageButton->rect().center()));
        QVERIFY(dialog);
        QPushButton* cancel = dialog->button(u"cancelButton"_s);
        QTRY_COMPARE(QApplication::focusWidget(), cancel);
        const QImage opened = cancel->grab().toImage();
        dialog->button(u"deleteButton"_s)->setFocus(Qt::OtherFocusReason);
        const QImage unfocused = cancel->grab().toImage();
        QVERIFY2(opened == unfocused, "a focus frame around Cancel as the dialog opens");
        QTest::keyClick(shown.window.windowHandle(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), cancel);
        QVERIFY2(cancel->grab().toImage() != unfocused, "no focus frame after a Tab");
        dialog->close();
    }

    // The dialog lies in the page's window, a card over a dimmed cover of it: a click beside the
    // card reaches nothing of the page, and closes the dialog only when it is dismissible.
    void coversThePage_data() {
        QTest::addColumn<bool>("dismissible");
        QTest::newRow("dismissible") << true;
        QTest::newRow("buttons only") << false;
    }
    void coversThePage() {
        QFETCH(bool, dismissible);
        PageWindow shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        const QImage before = shown.window.grab().toImage();
        QSignalSpy pageClicks(shown.pageButton, &QPushButton::clicked);
        QPointer<RootDialog> dialog = shown.open(dismissible);
        std::optional<QString> closedBy;
        fireAndForget(recordClosing(dialog, &closedBy));
        QVERIFY(!dialog->isWindow());
        QCOMPARE(dialog->window(), &shown.window);
        QVERIFY(dialog->barrier()->isVisible());
        QCOMPARE(dialog->barrier()->geometry(), shown.window.rect());
        QCOMPARE(dialog->geometry().center(), shown.window.rect().center());
        // The page is dimmed around the card.
        const QImage covered = shown.window.grab().toImage();
        QVERIFY(qGray(covered.pixel(4, 4)) < qGray(before.pixel(4, 4)));

        const QPoint onPageButton = shown.pageButton->mapTo(&shown.window, shown.pageButton->rect().center());
        QVERIFY(!dialog->geometry().contains(onPageButton));
        QTest::mouseClick(shown.window.windowHandle(), Qt::LeftButton, {}, onPageButton);
        QCoreApplication::processEvents();
        QCOMPARE(pageClicks.size(), 0);
        if (dismissible) {
            QTRY_VERIFY(!dialog);
            QTRY_COMPARE(closedBy, std::optional<QString>(QString()));
        } else {
            QVERIFY(dialog && dialog->isVisible());
            QPushButton* remove = dialog->button(u"deleteButton"_s);
            QTest::mouseClick(shown.window.windowHandle(), Qt::LeftButton, {},
                              remove->mapTo(&shown.window, remove->rect().center()));
            QTRY_COMPARE(closedBy, std::optional<QString>(u"deleteButton"_s));
            QTRY_VERIFY(!dialog);
        }
        // Its cover goes with it; the page takes clicks again.
        QTRY_VERIFY(shown.window.findChildren<QWidget*>(u"rootDialogBarrier"_s).isEmpty());
        QTest::mouseClick(shown.window.windowHandle(), Qt::LeftButton, {}, onPageButton);
        QCOMPARE(pageClicks.size(), 1);
    }

    // While the dialog is up the keys are its own: Escape closes it, and no shortcut of the page
    // beneath fires.
    void keysStayWithTheDialog() {
        PageWindow shown;
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        int pageEscapes = 0;
        int pageDeletes = 0;
        auto* back = new QShortcut(QKeySequence(Qt::Key_Escape), shown.page);
        connect(back, &QShortcut::activated, [&pageEscapes] { ++pageEscapes; });
        auto* remove = new QShortcut(QKeySequence(Qt::Key_Delete), shown.page);
        connect(remove, &QShortcut::activated, [&pageDeletes] { ++pageDeletes; });
        shown.pageButton->setFocus();
        QPointer<RootDialog> dialog = shown.open(false);
        std::optional<QString> closedBy;
        fireAndForget(recordClosing(dialog, &closedBy));
        QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        // Tab and Backtab go round the dialog's buttons, never to the page beneath.
        QSet<QWidget*> reached;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(shown.window.windowHandle(), Qt::Key_Tab);
            QVERIFY2(dialog->isAncestorOf(QApplication::focusWidget()), qPrintable(QString::number(i)));
            reached.insert(QApplication::focusWidget());
        }
        QTest::keyClick(shown.window.windowHandle(), Qt::Key_Backtab);
        QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(reached.size(), 2);
        QTest::keyClick(shown.window.windowHandle(), Qt::Key_Delete);
        QTest::keyClick(shown.window.windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog);
        QCOMPARE(closedBy, std::optional<QString>(QString()));
        QCOMPARE(pageDeletes, 0);
        QCOMPARE(pageEscapes, 0);
        // The page has the keys back.
        QTRY_COMPARE(QApplication::focusWidget(), shown.pageButton);
        QTest::keyClick(shown.window.windowHandle(), Qt::Key_Escape);
        QCOMPARE(pageEscapes, 1);
    }

    // Typing goes to the dialog's first text field, as it opens over the page.
    void firstFieldTakesTheKeys() {
        PageWindow shown;
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        shown.pageButton->setFocus();
        auto* dialog =
            new RootDialog(u"Set App Lock Passcode"_s, QString(),
                           {{u"cancel"_s, u"Cancel"_s, {}}, {u"confirm"_s, u"OK"_s, {}}}, false, shown.page);
        auto* field = new QLineEdit;
        dialog->setContent(field);
        dialog->show();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        for (const char digit : QByteArrayLiteral("135790"))
            QTest::keyClick(shown.window.windowHandle(), digit);
        QCOMPARE(field->text(), u"135790"_s);
        dialog->button(u"cancel"_s)->click();
        QTRY_COMPARE(QApplication::focusWidget(), shown.pageButton);
    }

    // A dialog goes with the screen that opened it, and its waiter hears it closed.
    void goesWithItsOpener() {
        PageWindow shown;
        QPointer<RootDialog> dialog = shown.open(true);
        std::optional<QString> closedBy;
        fireAndForget(recordClosing(dialog, &closedBy));
        QVERIFY(dialog->isVisible());
        delete shown.page;
        QVERIFY(!dialog);
        QVERIFY(shown.window.findChildren<QWidget*>(u"rootDialogBarrier"_s).isEmpty());
        QTRY_COMPARE(closedBy, std::optional<QString>(QString()));
    }
};

ZUVARO_TEST_MAIN(RootDialogTest)
#include "tst_root_dialog.moc"
