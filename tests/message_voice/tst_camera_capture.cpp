// The photo capture dialog on a fake camera: the photo is the preview frame the viewfinder shows
// at the shutter, scaled into the bound and written as a new JPEG in the private camera folder;
// the camera choice; cancelling, no camera and a camera that does not open give nothing and
// release the camera.
#include "app/core/i18n/app_localizations.h"
#include "app/shared/utils/camera_capture.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"
#include "tests/support/fake_camera.h"
#include "tests/support/test_class_runner.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace zuvaro::testing;
using namespace Qt::StringLiterals;

namespace {

// Shared by a test and the coroutine that fills it. `photo` is empty both while the dialog is open
// and after a cancel, so `done` is what tells the two apart.
struct Outcome {
    bool done = false;
    std::optional<CapturedPhoto> photo;
};

// The options and the outcome are taken by value, so the coroutine's own frame keeps them while it
// is suspended. `camera` is a reference and must outlive the capture, so the container may go only
// after the dialog has closed. `done` is set last: a test that sees it can read `photo`.
QCoro::Task<> capture(CameraCapture& camera, CameraCapture::Options options,
                      std::shared_ptr<Outcome> outcome) {
    QCoro::Task<std::optional<CapturedPhoto>> task = camera.takePhoto(options, nullptr);
    outcome->photo = co_await std::move(task);
    outcome->done = true;
}

QImage filled(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Allows six levels per channel, since JPEG does not keep colours exactly. For the red value 230
// of the orange frame, 224 to 236 pass, while the blue frame's red value 21 is far outside, so the
// two frames cannot be confused.
bool near(QColor a, QColor b) {
    return qAbs(a.red() - b.red()) <= 6 && qAbs(a.green() - b.green()) <= 6 && qAbs(a.blue() - b.blue()) <= 6;
}

}  // namespace

class CameraCaptureTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProviderContainer> m_container;
    // Borrowed from the container, so valid only between `init` and `cleanup`.
    FakeCameraRecorder* m_cameras = nullptr;

    CameraCapture& camera() { return m_container->read(cameraCaptureProvider); }

    // Looks the dialog up anew on each call instead of keeping a pointer that closing could leave
    // dangling. A hidden dialog counts as gone, so `!dialog()` proves that it closed, not that it
    // was destroyed.
    static QDialog* dialog() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == u"camera_capture_dialog" && top->isVisible())
                return qobject_cast<QDialog*>(top);
        }
        return nullptr;
    }
    // Null when no dialog is visible or it has no such button. The tests use the result without a
    // check, so they must wait for the dialog first.
    static QPushButton* button(const QString& name) {
        return dialog() ? dialog()->findChild<QPushButton*>(name) : nullptr;
    }
    static QStringList written() { return QDir(CameraCapture::outputFolder()).entryList(QDir::Files); }

    // Starts a capture without waiting for it. The test and the coroutine share the outcome, so a
    // test that fails and returns early does not leave the coroutine writing to a dead object.
    std::shared_ptr<Outcome> start(CameraCapture::Options options = {}) {
        auto outcome = std::make_shared<Outcome>();
        fireAndForget(capture(camera(), options, outcome));
        return outcome;
    }

private Q_SLOTS:
    void initTestCase() {
        // Moves the standard writable locations to test folders. It has to come before the first
        // `init`, which deletes the output folder.
        QStandardPaths::setTestModeEnabled(true);
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
    }

    void init() {
        // Photos left by an earlier row would spoil the file counts taken with `written`.
        QDir(CameraCapture::outputFolder()).removeRecursively();
        m_container = std::make_unique<ProviderContainer>();
        // The override must be in place before the first read of the provider. It is also what
        // makes the `static_cast` below valid, because the recorder read back is the one made
        // here.
        m_container->overrideProvider(cameraRecorderProvider, [](ProviderContainer&) {
            return std::make_unique<FakeCameraRecorder>();
        });
        m_cameras = &static_cast<FakeCameraRecorder&>(m_container->read(cameraRecorderProvider));
    }

    // A failed check leaves a test with its dialog still open. Rejecting it lets the waiting
    // capture finish, and the posted deletions run while the container still exists; only then is
    // the container destroyed.
    void cleanup() {
        if (QDialog* open = dialog())
            open->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_cameras = nullptr;
        m_container.reset();
    }

    // Both scaled rows keep the frame's shape. 4000 x 3000 shrinks by 1920 / 4000 = 0.48 to 1920 x
    // 1440, and 1000 x 3000 by 1920 / 3000 = 0.64 to 640 x 1920.
    void photoIsTheFrameShown_data() {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSize>("bound");
        QTest::addColumn<QSize>("photo");
        QTest::newRow("within the bound, never enlarged")
            << QSize(640, 480) << QSize(1920, 1920) << QSize(640, 480);
        QTest::newRow("wide, scaled into the bound")
            << QSize(4000, 3000) << QSize(1920, 1920) << QSize(1920, 1440);
        QTest::newRow("tall, scaled into the bound")
            << QSize(1000, 3000) << QSize(1920, 1920) << QSize(640, 1920);
        QTest::newRow("exactly the bound") << QSize(1920, 1080) << QSize(1920, 1080) << QSize(1920, 1080);
    }

    void photoIsTheFrameShown() {
        QFETCH(QSize, frame);
        QFETCH(QSize, bound);
        QFETCH(QSize, photo);
        CameraCapture::Options options;
        options.quality = 80;
        options.maxSize = bound;
        const auto outcome = start(options);
        // There is no controller until the dialog has opened a camera, so the null check has to
        // come first on each retry.
        QTRY_VERIFY(m_cameras->current() && m_cameras->current()->isInitialized());
        // A guarded pointer, because the controller may be deleted along with the dialog. The
        // check at the end accepts either a null pointer or a disposed controller.
        const QPointer<FakeCameraController> live = m_cameras->current();
        QVERIFY(button(u"camera_capture_shutter"_s)->isEnabled());
        // Two frames in turn: the shutter keeps the one on the screen at that moment.
        const QColor shown(0xE6, 0x51, 0x00);
        live->showFrame(filled(frame, QColor(0x15, 0x65, 0xC0)));
        live->showFrame(filled(frame, shown));
        auto* viewfinder = dialog()->findChild<QWidget*>(u"camera_capture_viewfinder"_s);
        // Rendering the viewfinder before the click ties the photo to what was really painted. The
        // centre is sampled because frames of different shapes need not reach the edges.
        const QImage seen = viewfinder->grab().toImage();
        QVERIFY(near(seen.pixelColor(seen.rect().center()), shown));
        button(u"camera_capture_shutter"_s)->click();
        QTRY_VERIFY(outcome->done);
        QVERIFY(outcome->photo);
        // The photo is handed over as a file, so its bytes stay empty and the path is what callers
        // must use.
        QVERIFY(outcome->photo->bytes.isEmpty());
        const QFileInfo file(outcome->photo->path);
        QVERIFY(file.isFile());
        QCOMPARE(file.absolutePath(), QFileInfo(CameraCapture::outputFolder()).absoluteFilePath());
        QCOMPARE(outcome->photo->name, file.fileName());
        QVERIFY(file.fileName().endsWith(u".jpg"));
        // The folder is this user's alone.
        QCOMPARE(QFileInfo(CameraCapture::outputFolder()).permissions() & 0x0077, QFileDevice::Permissions());
        QImageReader reader(file.absoluteFilePath());
        // The reader recognises the format from the data, so this checks more than the ".jpg"
        // ending above.
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage taken = reader.read();
        QCOMPARE(taken.size(), photo);
        QVERIFY(near(taken.pixelColor(taken.rect().center()), shown));
        // The camera is released once the dialog has closed.
        QVERIFY(!live || live->isDisposed());
        QVERIFY(!dialog());
    }

    void cameraChoice_data() {
        QTest::addColumn<QList<CameraDescription>>("cameras");
        QTest::addColumn<QByteArray>("opened");
        const CameraDescription back = FakeCameraRecorder::backCamera();
        const CameraDescription front = FakeCameraRecorder::frontCamera();
        const CameraDescription external{"usb-1", u"USB camera"_s, CameraLensDirection::external};
        // The front camera is listed before the back one, so simply taking the first entry would
        // fail this row. In the next row there is no back camera, and the external one wins by its
        // place in the list.
        QTest::newRow("the back camera first") << QList<CameraDescription>{front, back} << back.id;
        QTest::newRow("else the first one") << QList<CameraDescription>{external, front} << external.id;
        QTest::newRow("a front camera alone") << QList<CameraDescription>{front} << front.id;
    }

    void cameraChoice() {
        QFETCH(QList<CameraDescription>, cameras);
        QFETCH(QByteArray, opened);
        // The list has to be set before the dialog opens, since that is when a camera is chosen.
        m_cameras->cameras = cameras;
        const auto outcome = start();
        QTRY_VERIFY(m_cameras->current() && m_cameras->current()->isInitialized());
        // Exactly one camera may be opened: trying one and then switching to another would fail
        // here.
        QCOMPARE(m_cameras->opened.size(), 1);
        QCOMPARE(m_cameras->opened.first().id, opened);
        // The photo is taken without sound.
        QVERIFY(!m_cameras->current()->audio());
        button(u"camera_capture_shutter"_s)->click();
        QTRY_VERIFY(outcome->done);
        QVERIFY(outcome->photo);
        // The test shows no frame of its own, so the 64 x 36 photo comes from the picture the fake
        // camera already has once it is initialised.
        QCOMPARE(QImage(outcome->photo->path).size(), QSize(64, 36));
    }

    void nothingWithoutAPhoto_data() {
        QTest::addColumn<int>("cameras");  // 0 none, 1 one that does not open, 2 a working one
        QTest::addColumn<bool>("escape");  // closed with Escape, else with the cancel button
        QTest::addColumn<QString>("message");
        QTest::newRow("cancelled") << 2 << false << QString();
        QTest::newRow("closed with Escape") << 2 << true << QString();
        QTest::newRow("no camera") << 0 << false << u"No camera is available"_s;
        QTest::newRow("the camera does not open") << 1 << false << u"No camera is available"_s;
    }

    void nothingWithoutAPhoto() {
        QFETCH(int, cameras);
        QFETCH(bool, escape);
        QFETCH(QString, message);
        if (cameras == 0)
            m_cameras->cameras.clear();
        if (cameras == 1)
            m_cameras->openError = CameraError{u"busy"_s, u"The camera is in use"_s};
        const auto outcome = start();
        QTRY_VERIFY(dialog());
        if (cameras == 2)
            QTRY_VERIFY(m_cameras->current() && m_cameras->current()->isInitialized());
        else
            QTRY_COMPARE(dialog()->findChild<QWidget*>(u"camera_capture_viewfinder"_s)->accessibleName(),
                         message);
        // Without a picture there is nothing to take.
        QCOMPARE(button(u"camera_capture_shutter"_s)->isEnabled(), cameras == 2);
        // Null when there was no camera to open, which is why the checks after closing accept a
        // null pointer.
        const QPointer<FakeCameraController> live = m_cameras->current();
        if (escape)
            QTest::keyClick(dialog(), Qt::Key_Escape);
        else
            button(u"camera_capture_cancel"_s)->click();
        QTRY_VERIFY(outcome->done);
        QVERIFY(!outcome->photo);
        QVERIFY(written().isEmpty());
        QVERIFY(!live || live->isDisposed());
        // Goes through each controller that was made, not just the current one, so a camera whose
        // opening failed must be released too.
        for (const QPointer<FakeCameraController>& made : std::as_const(m_cameras->controllers))
            QVERIFY(!made || made->isDisposed());
    }

    void writePhotoMakesANewFileEachTime() {
        // A flat picture would compress to nearly the same size at either quality. This pattern is
        // busy, so quality shows in the file size, and it is the same on each run: pixel (10, 3)
        // is always (147, 30, 169).
        QImage noise(320, 240, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y) {
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x + y * 53) % 256));
        }
        CameraCapture::Options low;
        low.quality = 10;
        CameraCapture::Options high;
        high.quality = 95;
        const std::optional<CapturedPhoto> first = CameraCapture::writePhoto(noise, low);
        const std::optional<CapturedPhoto> second = CameraCapture::writePhoto(noise, high);
        QVERIFY(first && second);
        // Two writes in quick succession must still get different names, or the second would
        // replace the first.
        QVERIFY(first->path != second->path);
        QCOMPARE(written().size(), 2);
        // The quality is the one asked for.
        QVERIFY(QFileInfo(second->path).size() > 2 * QFileInfo(first->path).size());
        // A null image gives no photo and leaves no empty file behind: the count below stays at 2.
        QVERIFY(!CameraCapture::writePhoto(QImage(), high));
        QCOMPARE(written().size(), 2);
    }
};

ZUVARO_TEST_MAIN(CameraCaptureTest)
#include "tst_camera_capture.moc"
