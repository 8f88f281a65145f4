// The modal bottom sheet off screen (sizes, drags, the three ways to close it) and the image
// picker over a file dialog played by the test on the plug-in's channel.
#include "app/core/i18n/app_localizations.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "engine/method_channel.h"
#include "framework/clock.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/test_class_runner.h"

#include <QCborArray>
#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <QCoroTask>

#include <memory>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// A content of a fixed preferred height.
class FixedContent : public QWidget {
public:
    // The height given here is what a sheet without fractions sizes itself to, so a case picks its
    // sheet height by choosing this number.
    explicit FixedContent(int height) : m_height(height) {}
    QSize sizeHint() const override { return {300, m_height}; }
    void setHeightHint(int height) {
        m_height = height;
        // Tells the enclosing layout that the size hint changed. Without it the new height would
        // sit in the field and nothing would ask for it again.
        updateGeometry();
    }

private:
    int m_height;
};

// Plays a whole left-button drag in the target's own coordinates: a press, eight evenly spaced
// moves and a release. The last move (i = 8) lands exactly on the end point, so the release adds
// no distance. A drag of 400 pixels goes in steps of 50.
void drag(QWidget* target, QPoint from, QPoint to) {
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) {
        const QPoint at = from + (to - from) * i / steps;
        // The event is built by hand so that it names no button as its cause but reports the left
        // one as held, which is how a move during a drag looks. sendEvent delivers it at once, so
        // the target has handled each move before the next one and before the release.
        QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &move);
    }
    QTest::mouseRelease(target, Qt::LeftButton, {}, to);
}

}  // namespace

class TstModalBottomSheet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row as well as each plain case. The clock is replaced before the
    // window exists, so nothing the widgets do starts on the real one. A QVERIFY that fails here
    // makes the test framework skip the case.
    void init() {
        // Sends the standard writable locations to test folders, away from the user's own files.
        QStandardPaths::setTestModeEnabled(true);
        m_virtual = std::make_unique<VirtualClock>();
        m_clock = std::make_unique<ScopedClock>(*m_virtual);
        m_window = std::make_unique<QWidget>();
        // A height of 1000 makes fractions easy to read in pixels: 0.9 is 900 and 0.24 is 240. The
        // cases below count on it.
        m_window->resize(800, 1000);
        m_screen = new QWidget(m_window.get());
        auto* layout = new QVBoxLayout(m_window.get());
        layout->addWidget(m_screen);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // The window goes first, while the test clock is still in place, and the scoped clock goes
    // before the virtual clock it was built on.
    void cleanup() {
        // The picker cases install handlers that hold a reference to a local list of calls, so
        // none may outlive its case. Clearing it also lets the row without a plug-in start with no
        // handler.
        engine::MethodChannel(ImagePicker::channelName()).setMethodCallHandler({});
        m_window.reset();
        m_clock.reset();
        m_virtual.reset();
    }

    void fractionsAreKeptInBounds();
    void contentSizedSheetFollowsItsContent();
    void dragMovesBetweenTheBounds();
    void closesOnceWhicheverWay_data();
    void closesOnceWhicheverWay();
    void smallDragDownSpringsBack();
    void backdropCanBeMadeInert();

    void imagePickerFilterReadsInTheLanguage_data();
    void imagePickerFilterReadsInTheLanguage();
    void imagePicker_data();
    void imagePicker();

private:
    // Opens a sheet around a fixed-height content and returns a plain pointer. The sheet becomes a
    // child of the window, which destroys it at cleanup if it hasn't closed by then. After a close
    // the pointer is good only until the event loop runs.
    ModalBottomSheet* openSheet(ModalBottomSheet::Options options, int contentHeight = 200) {
        auto* sheet = new ModalBottomSheet(m_screen, new FixedContent(contentHeight), options);
        sheet->open();
        return sheet;
    }

    std::unique_ptr<VirtualClock> m_virtual;
    std::unique_ptr<ScopedClock> m_clock;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window as its child, so it dies with the window and init makes a new one.
    QWidget* m_screen = nullptr;
};

void TstModalBottomSheet::fractionsAreKeptInBounds() {
    // Of the 1000 pixels, 0.9 gives a sheet 900 high. Its 640 pixels of width are centred in 800,
    // which leaves (800 - 640) / 2 = 80 on the left.
    ModalBottomSheet* sheet = openSheet({.initialFraction = 0.9, .minFraction = 0.5, .maxFraction = 0.95});
    // Over the whole window, not just the screen that opened it.
    QCOMPARE(sheet->parentWidget(), m_window.get());
    QCOMPARE(sheet->geometry(), m_window->rect());
    QCOMPARE(sheet->fraction(), 0.9);
    QCOMPARE(sheet->sheetRect().height(), 900);
    QCOMPARE(sheet->sheetRect().bottom(), m_window->rect().bottom());
    // Centred at a readable width.
    QCOMPARE(sheet->sheetRect().width(), 640);
    QCOMPARE(sheet->sheetRect().left(), 80);
    // Values outside the range are clamped rather than refused: 2.0 ends at the largest fraction,
    // 0.95, and 0.1 at the smallest, 0.5.
    sheet->setFraction(2.0);
    QCOMPARE(sheet->fraction(), 0.95);
    sheet->setFraction(0.1);
    QCOMPARE(sheet->fraction(), 0.5);
    // The fraction is kept through a resize, not the pixel height: the sheet stands at 0.5, so a
    // window 600 high gives 300.
    m_window->resize(800, 600);
    QTRY_COMPARE(sheet->sheetRect().height(), 300);
}

void TstModalBottomSheet::contentSizedSheetFollowsItsContent() {
    auto* content = new FixedContent(240);
    // With no options the sheet takes its height from the content, and fraction() reports that
    // height over the window's: 240 / 1000 = 0.24.
    auto* sheet = new ModalBottomSheet(m_screen, content);
    sheet->open();
    QCOMPARE(sheet->sheetRect().height(), 240);
    QCOMPARE(sheet->fraction(), 0.24);
    content->setHeightHint(320);
    // The changed hint reaches the sheet through a posted layout request, so the height is polled
    // instead of compared at once.
    QTRY_COMPARE(sheet->sheetRect().height(), 320);
    QCOMPARE(sheet->sheetRect().bottom(), m_window->rect().bottom());
    // Never taller than the window.
    content->setHeightHint(1400);
    QTRY_COMPARE(sheet->sheetRect().height(), 1000);
}

void TstModalBottomSheet::dragMovesBetweenTheBounds() {
    ModalBottomSheet* sheet = openSheet({.initialFraction = 0.8, .minFraction = 0.5, .maxFraction = 0.95});
    QSignalSpy closed(sheet, &ModalBottomSheet::closed);
    // A point 10 pixels below the sheet's upper edge. The sheet widget covers the whole window, so
    // sheetRect() and the drag use the same coordinates.
    const QPoint grip = sheet->sheetRect().topLeft() + QPoint(100, 10);
    // From 0.8, a drag of 400 pixels up would reach 1.2, so the sheet stops at 0.95.
    drag(sheet, grip, grip - QPoint(0, 400));
    QCOMPARE(sheet->fraction(), 0.95);
    // The grip is worked out again because the sheet's edge has moved from 200 up to 50. Dragging
    // 300 pixels down from there takes 0.3 off 0.95, and 0.65 is still above the smallest size, so
    // the sheet stays open.
    const QPoint top = sheet->sheetRect().topLeft() + QPoint(100, 10);
    drag(sheet, top, top + QPoint(0, 300));
    QCOMPARE(sheet->fraction(), 0.65);
    QCOMPARE(closed.count(), 0);
}

void TstModalBottomSheet::closesOnceWhicheverWay_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("backdrop click") << u"backdrop"_s;
    QTest::newRow("escape") << u"escape"_s;
    QTest::newRow("drag below the smallest size") << u"drag"_s;
    QTest::newRow("content-sized dragged half away") << u"drag-content"_s;
    QTest::newRow("dismiss twice") << u"dismiss"_s;
    QTest::newRow("window goes away") << u"window"_s;
}

void TstModalBottomSheet::closesOnceWhicheverWay() {
    QFETCH(QString, way);
    const bool contentSized = way == u"drag-content";
    ModalBottomSheet* raw =
        contentSized ? openSheet({}, 300)
                     : openSheet({.initialFraction = 0.6, .minFraction = 0.5, .maxFraction = 0.95});
    // Becomes null when the sheet deletes itself, which the plain pointer can't show. The plain
    // pointer is still used straight after the close, before events are processed.
    QPointer<ModalBottomSheet> sheet(raw);
    QSignalSpy closed(raw, &ModalBottomSheet::closed);
    const QPoint grip = raw->sheetRect().topLeft() + QPoint(50, 10);
    if (way == u"backdrop") {
        // Outside the sheet, whose left edge is at 80 and whose upper edge is at 400, but inside
        // the widget, which fills the window with its backdrop.
        QTest::mouseClick(raw, Qt::LeftButton, {}, QPoint(10, 10));
    } else if (way == u"escape") {
        // Opening must have given the sheet the focus. The key click below goes straight to the
        // widget and would not show it missing.
        QVERIFY(raw->hasFocus());
        QTest::keyClick(raw, Qt::Key_Escape);
    } else if (way == u"drag") {
        // A sheet 600 high pulled down by 250 leaves 350, or 0.35, well under the smallest
        // fraction of 0.5.
        drag(raw, grip, grip + QPoint(0, 250));
    } else if (way == u"drag-content") {
        // A content-sized sheet has no smallest fraction. Of its 300 pixels 100 are left, less
        // than half, and that closes it.
        drag(raw, grip, grip + QPoint(0, 200));
    } else if (way == u"dismiss") {
        raw->dismiss();
        raw->dismiss();
    } else {
        // Destroys the sheet along with its parent window, and closed must still be emitted on the
        // way. The spy is a separate object and can be read afterwards, but raw dangles from here,
        // hence the condition below.
        m_window.reset();
    }
    QCOMPARE(closed.count(), 1);
    if (way != u"window") {
        QVERIFY(raw->isDismissed());
        // It deletes itself.
        QTRY_VERIFY(sheet.isNull());
        // Counted again after the deletion, so that a second signal from the destructor would
        // show.
        QCOMPARE(closed.count(), 1);
    }
}

void TstModalBottomSheet::smallDragDownSpringsBack() {
    // The sheet starts at its smallest size, with its upper edge at 500. Ten pixels down is 0.49,
    // below the bound, yet too little to close it, and the edge must be back at 500 after the
    // release.
    ModalBottomSheet* sheet = openSheet({.initialFraction = 0.5, .minFraction = 0.5, .maxFraction = 0.95});
    QSignalSpy closed(sheet, &ModalBottomSheet::closed);
    const QPoint grip = sheet->sheetRect().topLeft() + QPoint(50, 10);
    drag(sheet, grip, grip + QPoint(0, 10));
    QCOMPARE(closed.count(), 0);
    QCOMPARE(sheet->sheetRect().top(), 500);
    // A press without a move on the sheet itself is no close either.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, grip);
    QCOMPARE(closed.count(), 0);
}

void TstModalBottomSheet::backdropCanBeMadeInert() {
    // Without fractions the sheet is as high as its content, 200, so the click at (10, 10) lands
    // on the backdrop. The option covers that click only, and Escape still closes the sheet.
    ModalBottomSheet* sheet = openSheet({.dismissOnBackdrop = false});
    QSignalSpy closed(sheet, &ModalBottomSheet::closed);
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(closed.count(), 0);
    QTest::keyClick(sheet, Qt::Key_Escape);
    QCOMPARE(closed.count(), 1);
}

void TstModalBottomSheet::imagePickerFilterReadsInTheLanguage_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("label");
    QTest::newRow("en") << AppLanguage::en << u"Images"_s;
    QTest::newRow("zh-CN") << AppLanguage::zhCN << u"图片"_s;
    QTest::newRow("zh-TW") << AppLanguage::zhTW << u"圖片"_s;
}

// The file dialog's filter is named in the interface language, as the attachment panel's.
void TstModalBottomSheet::imagePickerFilterReadsInTheLanguage() {
    QFETCH(AppLanguage, language);
    QFETCH(QString, label);
    // Set before the call because the label is read from the arguments that pickImage sends. The
    // language is shared by the whole process and is put back after the pick.
    AppLocalizations::setCurrentLanguage(language);
    QList<engine::MethodCall> calls;
    engine::MethodChannel(ImagePicker::channelName())
        .setMethodCallHandler([&calls](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            calls.append(call);
            // A null answer is how the dialog reports a cancel, so the pick ends with no path.
            // Only the request matters in this case.
            co_return engine::MethodResult::success(QCborValue(QCborValue::Null));
        });
    QCOMPARE(QCoro::waitFor(ImagePicker::pickImage({})), std::nullopt);
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    QCOMPARE(calls.size(), 1);
    const QCborArray groups = calls.constFirst().arguments.toMap().value(u"acceptedTypeGroups"_s).toArray();
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups.at(0).toMap().value(u"label"_s).toString(), label);
}

void TstModalBottomSheet::imagePicker_data() {
    QTest::addColumn<QString>("answer");  // "file", "cancel", "error", "none", "not-an-image"
    QTest::addColumn<bool>("limits");
    QTest::addColumn<QSize>("expected");  // of the given picture; empty when none comes back
    QTest::addColumn<bool>("reencoded");
    QTest::newRow("no limits: the file as picked") << u"file"_s << false << QSize(1600, 1200) << false;
    // The picture is scaled to fit both limits with its shape kept: 1600 to 800 is a half, so 1200
    // becomes 600.
    QTest::newRow("85 and 800x800: a smaller JPEG") << u"file"_s << true << QSize(800, 600) << true;
    QTest::newRow("cancelled") << u"cancel"_s << true << QSize() << false;
    QTest::newRow("dialog error") << u"error"_s << true << QSize() << false;
    QTest::newRow("no dialog plug-in") << u"none"_s << false << QSize() << false;
    QTest::newRow("not a picture") << u"not-an-image"_s << true << QSize() << false;
}

void TstModalBottomSheet::imagePicker() {
    QFETCH(QString, answer);
    QFETCH(bool, limits);
    QFETCH(QSize, expected);
    QFETCH(bool, reencoded);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(answer == u"not-an-image" ? u"broken.png"_s : u"photo.png"_s);
    if (answer == u"not-an-image") {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    } else {
        QImage image(1600, 1200, QImage::Format_ARGB32);
        // Half transparent, so the re-encoded row starts from a picture with an alpha channel,
        // which JPEG can't store.
        image.fill(QColor(20, 120, 200, 128));
        QVERIFY(image.save(source, "PNG"));
    }
    QList<engine::MethodCall> calls;
    // The row "none" installs no handler, so the picker's call finds nobody on the channel and
    // must come back empty instead of hanging or failing.
    if (answer != u"none") {
        engine::MethodChannel(ImagePicker::channelName())
            .setMethodCallHandler(
                [&calls, answer, source](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
                    calls.append(call);
                    if (answer == u"cancel")
                        co_return engine::MethodResult::success(QCborValue(QCborValue::Null));
                    if (answer == u"error")
                        co_return engine::MethodResult::error(u"invalid-argument"_s);
                    co_return engine::MethodResult::success(QCborValue(source));
                });
    }
    ImagePickOptions options;
    if (limits) {
        options.imageQuality = 85;
        options.maxWidth = 800;
        options.maxHeight = 800;
    }
    // Runs an event loop until the pick is finished, so the handler above can answer in the
    // meantime.
    const std::optional<QString> picked = QCoro::waitFor(ImagePicker::pickImage(options));
    if (answer != u"none") {
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.constFirst().method, u"openFile"_s);
        const QCborArray groups =
            calls.constFirst().arguments.toMap().value(u"acceptedTypeGroups"_s).toArray();
        QVERIFY(groups.at(0).toMap().value(u"extensions"_s).toArray().contains(QCborValue(u"jpg"_s)));
    }
    // A default QSize counts as empty and marks the rows where the pick must give nothing, whether
    // through a cancel, an error, a missing plug-in or a file that isn't a picture.
    if (expected.isEmpty()) {
        QCOMPARE(picked, std::nullopt);
        return;
    }
    QVERIFY(picked);
    // Without limits the very path that was picked comes back. With them the result must be
    // another file.
    QCOMPARE(*picked == source, !reencoded);
    QImageReader reader(*picked);
    QCOMPARE(reader.size(), expected);
    if (reencoded) {
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QVERIFY(picked->startsWith(ImagePicker::outputFolder() + u'/'));
        // Keeps only the read bits for group and others, and expects none of them: picked pictures
        // are readable by their owner alone.
        QCOMPARE(QFileInfo(ImagePicker::outputFolder()).permissions() &
                     (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        // The original stays as it was.
        QCOMPARE(QImageReader(source).size(), QSize(1600, 1200));
        // The result lies in the picker's output folder, not in the temporary directory, so it
        // would stay behind after the case.
        QFile::remove(*picked);
    }
}

ZUVARO_TEST_MAIN(TstModalBottomSheet)
#include "tst_modal_bottom_sheet.moc"
