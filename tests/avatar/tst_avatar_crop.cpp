#include "app/core/i18n/app_localizations.h"
#include "app/shared/widgets/avatar/avatar_crop_io.h"
#include "app/shared/widgets/avatar/avatar_crop_page.h"
#include "app/shared/widgets/avatar/avatar_crop_view.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "tests/avatar/avatar_test_support.h"
#include "tests/support/api_fixture.h"
#include "tests/support/test_class_runner.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWheelEvent>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace std::chrono_literals;

namespace {

// 200 x 100: the left half red, the right half blue.
QImage halves() {
    QImage image(200, 100, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 100, 100, Qt::red);
    painter.fillRect(100, 0, 100, 100, Qt::blue);
    return image;
}

QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QStringList croppedFiles() {
    return QDir(croppedAvatarFolder()).entryList(QDir::Files);
}

// A window with the dialog open over it, on a virtual clock.
struct CropFixture {
    VirtualClock clock;
    ScopedClock scoped{clock};
    QWidget window;
    std::shared_ptr<Pending<std::optional<QString>>> result;

    CropFixture() {
        window.resize(480, 640);
        window.show();
    }

    void open(std::optional<QByteArray> bytes,
              const QString& path = QStringLiteral("/nonexistent/picked.png")) {
        result =
            startTask(showAvatarCropDialog(&window, path, QStringLiteral("Crop Avatar"), std::move(bytes)));
    }

    AvatarCropPage* page() const { return window.findChild<AvatarCropPage*>(); }
    AvatarCropDialog* dialog() const { return window.findChild<AvatarCropDialog*>(); }
};

}  // namespace

class AvatarCropTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
    }

    void init() { QDir(croppedAvatarFolder()).removeRecursively(); }

    // The cut-out is a real PNG: the circle's content from the chosen part of the picture,
    // transparent outside the circle.
    void cropIsCircularPngWithTransparentOutside() {
        const QByteArray png = AvatarCropView::cropCircle(halves(), QRectF(50, 0, 100, 100));
        QVERIFY(png.startsWith("\x89PNG"));
        const QImage out = QImage::fromData(png, "PNG");
        QCOMPARE(out.size(), QSize(100, 100));
        QVERIFY(out.hasAlphaChannel());
        for (const QPoint corner : {QPoint(2, 2), QPoint(97, 2), QPoint(2, 97), QPoint(97, 97)})
            QCOMPARE(out.pixelColor(corner).alpha(), 0);
        QVERIFY(avatar_test::near(out.pixelColor(25, 50), Qt::red, 2));
        QVERIFY(avatar_test::near(out.pixelColor(75, 50), Qt::blue, 2));
        QVERIFY(avatar_test::near(out.pixelColor(50, 2), Qt::red, 40) ||
                avatar_test::near(out.pixelColor(50, 2), Qt::blue, 40));
    }

    // The circle is fixed; the picture moves and zooms beneath it and always covers it.
    void dragAndWheelMoveThePictureUnderTheCircle() {
        AvatarCropView view;
        view.resize(400, 400);
        QSignalSpy status(&view, &AvatarCropView::statusChanged);
        view.setImageBytes(pngOf(halves()));
        QCOMPARE(view.status(), AvatarCropView::Status::loading);
        QTRY_COMPARE(view.status(), AvatarCropView::Status::ready);

        // Fitted into 400 x 400 at scale 2; the circle takes 80 % of the picture's shorter side.
        QCOMPARE(view.cropRect(), QRectF(120, 120, 160, 160));
        QCOMPARE(view.sourceCropRect(), QRectF(60, 10, 80, 80));

        view.panBy(QPointF(1000, 1000));
        QCOMPARE(view.sourceCropRect().topLeft(), QPointF(0, 0));
        view.panBy(QPointF(-5000, 0));
        QCOMPARE(view.sourceCropRect().right(), 200.0);
        QVERIFY(view.imageRect().contains(view.cropRect()));

        // One wheel notch zooms in by 5 % about the pointer; zooming out stops at covering.
        const qreal before = view.imageRect().width();
        QWheelEvent in(QPointF(200, 200), view.mapToGlobal(QPointF(200, 200)), QPoint(), QPoint(0, 120),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &in);
        QVERIFY(qFuzzyCompare(view.imageRect().width(), before * 1.05));
        for (int i = 0; i < 40; ++i)
            view.zoomBy(-1, QPointF(200, 200));
        QCOMPARE(view.sourceCropRect().height(), 100.0);
        QVERIFY(view.imageRect().contains(view.cropRect()));
    }

    // With the bytes given the path is never read; Done stays off until the view is ready; a
    // double press starts one crop; the saved file is the circular PNG in the app's private folder.
    void savesCircularPngInPrivateFolder() {
        CropFixture f;
        f.open(pngOf(halves()));
        QTRY_VERIFY(f.page());
        AvatarCropPage* page = f.page();
        QCOMPARE(page->title(), QStringLiteral("Crop Avatar"));
        QCOMPARE(page->saveButton()->text(), QStringLiteral("Done"));
        // The picture decodes on a worker; a loaded machine may finish before the page shows.
        QCOMPARE(page->saveButton()->isEnabled(), page->isReady());
        QTRY_VERIFY(page->isReady());
        QVERIFY(page->saveButton()->isEnabled());

        QSignalSpy cropped(page->cropView(), &AvatarCropView::cropped);
        page->saveButton()->click();
        page->save();
        QVERIFY(page->isCropping());
        QVERIFY(!page->saveButton()->isEnabled());
        QTRY_VERIFY(f.result->done());
        QCOMPARE(cropped.size(), 1);

        const std::optional<QString> path = *f.result->value;
        QVERIFY(path.has_value());
        QCOMPARE(QFileInfo(*path).absolutePath(), QFileInfo(croppedAvatarFolder()).absoluteFilePath());
        QVERIFY(QFileInfo(*path).fileName().startsWith(QStringLiteral("cropped_avatar_")));
        QVERIFY(path->endsWith(QStringLiteral(".png")));
        QCOMPARE(croppedFiles().size(), 1);
        QCOMPARE(QFileInfo(croppedAvatarFolder()).permissions() &
                     (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        const QImage out(*path);
        QVERIFY(!out.isNull());
        QCOMPARE(out.pixelColor(1, 1).alpha(), 0);
        QCOMPARE(out.pixelColor(out.width() / 2, out.height() / 2).alpha(), 255);
        QTRY_VERIFY(!f.dialog());
    }

    // Cancel, or leaving with Escape, gives none and writes nothing.
    void cancelGivesNone_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Escape") << true;
    }

    void cancelGivesNone() {
        QFETCH(bool, escape);
        CropFixture f;
        f.open(pngOf(halves()));
        QTRY_VERIFY(f.page());
        QTRY_VERIFY(f.page()->isReady());
        if (escape)
            QTest::keyClick(f.page(), Qt::Key_Escape);
        else
            f.page()->cancelButton()->click();
        QTRY_VERIFY(f.result->done());
        QCOMPARE(*f.result->value, std::optional<QString>());
        QVERIFY(croppedFiles().isEmpty());
    }

    // An unreadable file: none, no dialog, and the one diagnostic line.
    void unreadableFileOpensNothing() {
        DiagnosticCapture capture;
        CropFixture f;
        f.open(std::nullopt, QStringLiteral("/nonexistent/picked.png"));
        QTRY_VERIFY(f.result->done());
        QCOMPARE(*f.result->value, std::optional<QString>());
        QVERIFY(!f.dialog());
        QVERIFY(capture.contains(u"Failed to read file: "));
    }

    void readsThePickedFileWhenNoBytesAreGiven() {
        QTemporaryDir dir;
        const QString picked = dir.filePath(QStringLiteral("picked.png"));
        QVERIFY(halves().save(picked));
        CropFixture f;
        f.open(std::nullopt, picked);
        QTRY_VERIFY(f.page());
        QTRY_VERIFY(f.page()->isReady());
        QCOMPARE(f.page()->cropView()->image().size(), QSize(200, 100));
        f.page()->cancelButton()->click();
        QTRY_VERIFY(f.result->done());
    }

    // The page slides up from one full height below over 300 ms on the app's clock.
    void slidesUpOverThreeHundredMilliseconds() {
        CropFixture f;
        f.open(pngOf(halves()));
        QTRY_VERIFY(f.page());
        QCOMPARE(f.dialog()->geometry(), f.window.rect());
        QCOMPARE(f.page()->y(), f.window.height());
        f.clock.advance(150ms);
        QVERIFY(f.page()->y() > 0);
        QVERIFY(f.page()->y() < f.window.height() / 2);  // ease-out: more than half the way
        f.clock.advance(150ms);
        QCOMPARE(f.page()->y(), 0);
        f.page()->cancelButton()->click();
        QTRY_VERIFY(f.result->done());
    }

    // A crop slower than 15 s: the snack bar, the page ready again; the late result is still
    // saved and closes the dialog.
    void timeoutShowsSnackAndLateResultStillCloses() {
        CropFixture f;
        f.open(pngOf(halves()));
        QTRY_VERIFY(f.page());
        AvatarCropPage* page = f.page();
        QTRY_VERIFY(page->isReady());
        page->save();
        f.clock.advance(15s);  // before the worker's result is delivered
        QCOMPARE(page->snackText(), QStringLiteral("Crop timed out. Please try again."));
        QVERIFY(!page->isCropping());
        QVERIFY(page->saveButton()->isEnabled());
        QTRY_VERIFY(f.result->done());
        QVERIFY(f.result->value->has_value());
        QVERIFY(QFileInfo::exists(**f.result->value));
    }

    // Each save is a new file of its own, even within one millisecond; nothing is overwritten.
    void savesNeverOverwrite() {
        VirtualClock clock;
        ScopedClock scoped(clock);
        const SavedFile first = saveCroppedFile("one");
        const SavedFile second = saveCroppedFile("two");
        QVERIFY2(first.ok(), qPrintable(first.error));
        QVERIFY2(second.ok(), qPrintable(second.error));
        QVERIFY(first.path != second.path);
        QCOMPARE(avatarBytes(first.path), QByteArray("one"));
        QCOMPARE(avatarBytes(second.path), QByteArray("two"));
    }

private:
    static QByteArray avatarBytes(const QString& path) {
        const FileBytes read = readFileBytes(path);
        return read.bytes;
    }
};

ZUVARO_TEST_MAIN(AvatarCropTest)
#include "tst_avatar_crop.moc"
