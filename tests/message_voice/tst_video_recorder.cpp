// The chat's camera recorder on a fake camera in virtual time: the camera choice, the ticker and
// its maximum, finishing and cancelling, errors, the window's lifecycle; and the real camera
// layer of the media module on this machine.
#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/pages/chat_video_recorder_page.h"
#include "framework/app_lifecycle.h"
#include "framework/clock.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/fake_camera.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QAbstractButton>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace zuvaro::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Drives the recorder page through its buttons, keys and lifecycle states, then checks what it
// shows and how it closes. Each test starts with a fresh virtual clock, fake camera recorder and
// lifecycle. The page is given raw pointers to the recorder and lifecycle, and its closing
// callback writes into a shared record that the tests read. Two things move a test on: settle()
// lets queued events run, and advancing the virtual clock makes recording seconds pass. One test
// swaps the fake for the real camera layer and waits in real time.
Q_DECLARE_METATYPE(zuvaro::AppLifecycleState)

namespace {

// Keeps "closed" apart from "closed with a video": a cancelled page sets the flag and leaves the
// optional empty, a finished one sets both.
struct Closed {
    bool closed = false;
    std::optional<RecordedVideo> video;
};

}  // namespace

class VideoRecorderTest : public QObject {
    Q_OBJECT

private:
    // The declaration order matters: members are destroyed in reverse, so the page goes before the
    // lifecycle and cameras it points to, and the scoped clock before the clock it refers to.
    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<ScopedClock> m_scoped;
    std::unique_ptr<FakeCameraRecorder> m_cameras;
    std::unique_ptr<AppLifecycle> m_lifecycle;
    std::unique_ptr<ChatVideoRecorderPage> m_page;
    std::shared_ptr<Closed> m_closed;

    // Shows a page and returns a pointer that stays owned by m_page, so it dangles after
    // m_page.reset() or another open(). A null cameras argument selects the fake; a recorder
    // passed in must outlive the page.
    ChatVideoRecorderPage* open(std::chrono::seconds max = 300s, CameraRecorder* cameras = nullptr) {
        m_closed = std::make_shared<Closed>();
        // The callback captures its own shared pointer, not the member. A later open() replaces
        // m_closed, and a late result from the earlier page then lands in the old record instead
        // of the new one.
        auto closed = m_closed;
        m_page = std::make_unique<ChatVideoRecorderPage>(
            max, cameras ? cameras : m_cameras.get(), m_lifecycle.get(),
            [closed](std::optional<QVariant> result) {
                closed->closed = true;
                // An empty result, or one that holds another type, leaves video unset although the
                // page counts as closed.
                if (result && result->canConvert<RecordedVideo>())
                    closed->video = result->value<RecordedVideo>();
            });
        m_page->resize(390, 844);
        m_page->show();
        return m_page.get();
    }

    // One pass may run a handler that queues further work, so several passes let short chains of
    // events finish. Virtual time does not move here; only advance() does that.
    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Only warns if the camera is still opening, so the calling test goes on and its own checks
    // have to catch the failure.
    ChatVideoRecorderPage* openReady() {
        ChatVideoRecorderPage* page = open();
        settle();
        if (page->isInitializing())
            qWarning("the camera did not open");
        return page;
    }

    // Returns after the click without checking that recording began, which lets tests with a
    // failing camera use it too.
    ChatVideoRecorderPage* recording() {
        ChatVideoRecorderPage* page = openReady();
        page->recordButton()->click();
        settle();
        return page;
    }

private Q_SLOTS:
    void init() {
        // The expected texts in the tests are English, so the language is set again before each
        // test and each data row.
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        QStandardPaths::setTestModeEnabled(true);
        m_clock = std::make_unique<VirtualClock>();
        // The scoped clock refers to the virtual one, so it is created after it and released
        // before it in cleanup().
        m_scoped = std::make_unique<ScopedClock>(*m_clock);
        m_cameras = std::make_unique<FakeCameraRecorder>();
        m_lifecycle = std::make_unique<AppLifecycle>();
        m_lifecycle->setStateForTesting(AppLifecycleState::resumed);
    }

    void cleanup() {
        // The page goes first because it points to the lifecycle and the cameras. The settle()
        // that follows lets events queued by its destruction run while both still exist.
        m_page.reset();
        settle();
        m_lifecycle.reset();
        m_cameras.reset();
        m_scoped.reset();
        m_clock.reset();
    }

    void chosenCamera_data() {
        QTest::addColumn<QList<CameraDescription>>("cameras");
        QTest::addColumn<QByteArray>("chosen");
        // The front camera is listed first on purpose: a page that simply took the first entry
        // would open front-0 and fail this row.
        QTest::newRow("the back camera first")
            << QList<CameraDescription>{FakeCameraRecorder::frontCamera(), FakeCameraRecorder::backCamera()}
            << QByteArray("back-0");
        QTest::newRow("a front camera only")
            << QList<CameraDescription>{FakeCameraRecorder::frontCamera()} << QByteArray("front-0");
    }
    void chosenCamera() {
        QFETCH(QList<CameraDescription>, cameras);
        QFETCH(QByteArray, chosen);
        // The list has to be in place before open(), since the page makes its choice while it
        // initializes.
        m_cameras->cameras = cameras;
        ChatVideoRecorderPage* page = open();
        settle();
        QVERIFY(!page->isInitializing());
        // Exactly one opening means the page picks from the descriptions and does not try cameras
        // in turn.
        QCOMPARE(m_cameras->opened.size(), 1);
        QCOMPARE(m_cameras->opened.first().id, chosen);
        QVERIFY(m_cameras->current()->audio());
        QVERIFY(!m_cameras->current()->torch());
        QCOMPARE(page->previewText(), QString());
        // It records with that camera.
        page->recordButton()->click();
        settle();
        QVERIFY(page->isRecording());
        QCOMPARE(m_cameras->current()->description().id, chosen);
    }

    void noCamera() {
        m_cameras->cameras.clear();
        ChatVideoRecorderPage* page = open();
        settle();
        QVERIFY(!page->isInitializing());
        QCOMPARE(page->errorText(), std::optional<QString>(u"No camera available"_s));
        QCOMPARE(page->previewText(), u"No camera available"_s);
        // The click must have no effect: without a camera there is nothing to record with.
        page->recordButton()->click();
        settle();
        QVERIFY(!page->isRecording());
    }

    void openError() {
        m_cameras->openError = CameraError{u"3"_s, QString()};
        ChatVideoRecorderPage* page = open();
        settle();
        QCOMPARE(page->previewText(), u"3"_s);  // the code without a description
    }

    // The 299th second shows 04:59; the 300th tick finishes and closes with the file.
    void maximumFinishes() {
        ChatVideoRecorderPage* page = recording();
        QVERIFY(page->isRecording());
        QCOMPARE(page->elapsedText(), u"00:00"_s);
        // The controls are narrow until the first second has passed, then widen to 238 with the
        // done button showing.
        QCOMPARE(page->controlsWidth(), 98.0);
        m_clock->advance(1s);
        QCOMPARE(page->controlsWidth(), 238.0);
        QVERIFY(page->doneButton()->isVisible());
        // 1 s + 298 s = 299 s, which is 4 × 60 + 59 and so reads 04:59. The page must still be
        // open one second short of the 300 s maximum.
        m_clock->advance(298s);
        QCOMPARE(page->elapsedText(), u"04:59"_s);
        QVERIFY(!m_closed->closed);
        m_clock->advance(1s);
        settle();
        QVERIFY(m_closed->closed);
        QVERIFY(m_closed->video);
        QCOMPARE(m_closed->video->bytes, QByteArray("fake-mp4-recording"));
        QCOMPARE(m_closed->video->name, QFileInfo(m_closed->video->path).fileName());
        QVERIFY(m_closed->video->path.startsWith(CameraRecorder::recordingsFolder()));
        QVERIFY(QFile::exists(m_closed->video->path));
        // The last tick finishes instead of updating the label, so 05:00 is never shown. Reading
        // the page here is fine because closing only runs the callback; m_page still owns it.
        QCOMPARE(page->elapsedText(), u"04:59"_s);
    }

    void doneFinishes() {
        ChatVideoRecorderPage* page = recording();
        m_clock->advance(3s);
        page->doneButton()->click();
        settle();
        QVERIFY(m_closed->closed);
        QVERIFY(m_closed->video);
    }

    // Back while recording: no result, and the file goes.
    void backWhileRecording() {
        ChatVideoRecorderPage* page = recording();
        // The path is read before closing, while the controller is sure to be there.
        const QString path = m_cameras->current()->recordingPath();
        QVERIFY(QFile::exists(path));
        QTest::keyClick(page, Qt::Key_Escape);
        settle();
        QVERIFY(m_closed->closed);
        QVERIFY(!m_closed->video);
        QVERIFY(!QFile::exists(path));
    }

    // Back while a recording is being finished does nothing; the finish closes with the file.
    void backWhileStoppingIsIgnored() {
        // Holds the stop open until releaseStop(), which gives the test a window in which the page
        // is neither recording normally nor closed.
        m_cameras->holdStops = true;
        ChatVideoRecorderPage* page = recording();
        // No second passes before this click: click() needs the button to be enabled, not visible.
        page->doneButton()->click();
        settle();
        QVERIFY(page->isStopping());
        QVERIFY(!page->doneButton()->isEnabled());
        // Both ways back are tried, the key and the button, as each could reach the page by its
        // own route.
        QTest::keyClick(page, Qt::Key_Escape);
        page->backButton()->click();
        settle();
        QVERIFY(!m_closed->closed);
        m_cameras->current()->releaseStop();
        settle();
        QVERIFY(m_closed->closed);
        QVERIFY(m_closed->video);
    }

    // A failed start keeps its text in place of the picture until the camera opens again.
    void failedStartKeepsItsError() {
        // With a description present, that text is shown and not the code -1; openError() covers
        // the opposite case.
        m_cameras->startError = CameraError{u"-1"_s, u"the encoder refused"_s};
        ChatVideoRecorderPage* page = openReady();
        page->recordButton()->click();
        settle();
        QVERIFY(!page->isRecording());
        QCOMPARE(page->previewText(), u"the encoder refused"_s);
        // Passing time alone must not clear the message.
        m_clock->advance(10s);
        QCOMPARE(page->previewText(), u"the encoder refused"_s);
        // Cleared before the reopening, so the text checked below can only vanish because the
        // camera opened again.
        m_cameras->startError.reset();
        m_lifecycle->setStateForTesting(AppLifecycleState::hidden);
        m_lifecycle->setStateForTesting(AppLifecycleState::resumed);
        settle();
        QCOMPARE(page->previewText(), QString());
        QVERIFY(!page->errorText());
    }

    void failedStopShowsTheError() {
        m_cameras->stopError = CameraError{u"7"_s, u"disk full"_s};
        ChatVideoRecorderPage* page = recording();
        page->doneButton()->click();
        settle();
        // A failed stop keeps the page open with no result, and both states end so that it does
        // not hang in stopping.
        QVERIFY(!m_closed->closed);
        QVERIFY(!page->isStopping());
        QVERIFY(!page->isRecording());
        QCOMPARE(page->previewText(), u"disk full"_s);
    }

    void torch() {
        ChatVideoRecorderPage* page = openReady();
        page->torchButton()->click();
        settle();
        QVERIFY(page->torch());
        // The page's flag and the controller's are checked separately, since a button could change
        // its look without reaching the camera.
        QVERIFY(m_cameras->current()->torch());
        QCOMPARE(page->torchButton()->accessibleName(), u"Flashlight"_s);
        QCOMPARE(page->backButton()->accessibleName(), u"Cancel"_s);
        page->torchButton()->click();
        settle();
        QVERIFY(!page->torch());
    }

    void lifecycle_data() {
        QTest::addColumn<bool>("recordingFirst");
        QTest::addColumn<QList<AppLifecycleState>>("steps");
        // The label picks the branch of checks in lifecycle(). Its final else takes every label
        // not named before it, so a new outcome needs a branch of its own.
        QTest::addColumn<QString>("expected");
        QTest::newRow("inactive changes nothing, resumed does not reopen")
            << true << QList<AppLifecycleState>{AppLifecycleState::inactive, AppLifecycleState::resumed}
            << u"still recording"_s;
        QTest::newRow("inactive while idle keeps the camera")
            << false << QList<AppLifecycleState>{AppLifecycleState::inactive, AppLifecycleState::resumed}
            << u"same camera"_s;
        QTest::newRow("hidden while recording closes with the file")
            << true << QList<AppLifecycleState>{AppLifecycleState::hidden} << u"closed with file"_s;
        // The steps pass through hidden twice, on the way to paused and back. The second one must
        // not lead to another opening, so the count ends at 2: the first opening plus one.
        QTest::newRow("hidden while idle releases, resumed opens once with the torch off")
            << false
            << QList<AppLifecycleState>{AppLifecycleState::hidden, AppLifecycleState::paused,
                                        AppLifecycleState::hidden, AppLifecycleState::resumed}
            << u"reopened"_s;
    }
    void lifecycle() {
        QFETCH(bool, recordingFirst);
        QFETCH(QList<AppLifecycleState>, steps);
        QFETCH(QString, expected);
        ChatVideoRecorderPage* page = recordingFirst ? recording() : openReady();
        // The torch is switched on first so that the rows can tell a kept camera, where it stays
        // on, from a reopened one, where it is off.
        if (!recordingFirst) {
            page->torchButton()->click();
            settle();
            QVERIFY(page->torch());
        }
        // A QPointer turns null when its object is deleted, so the old controller can be checked
        // later whether it was only disposed or already destroyed.
        QPointer<FakeCameraController> first = m_cameras->current();
        for (const AppLifecycleState step : steps) {
            m_lifecycle->setStateForTesting(step);
            settle();
        }
        if (expected == u"still recording") {
            QVERIFY(page->isRecording());
            QVERIFY(!m_closed->closed);
            QCOMPARE(m_cameras->opened.size(), 1);
        } else if (expected == u"same camera") {
            QCOMPARE(m_cameras->opened.size(), 1);
            QCOMPARE(m_cameras->current(), first.data());
            QVERIFY(page->torch());
        } else if (expected == u"closed with file") {
            QVERIFY(m_closed->closed);
            QVERIFY(m_closed->video);
        } else {
            QCOMPARE(m_cameras->opened.size(), 2);
            QVERIFY(!first || first->isDisposed());
            QVERIFY(!page->isInitializing());
            QVERIFY(!page->torch());
            QVERIFY(!m_cameras->current()->torch());
            QVERIFY(!m_closed->closed);
        }
    }

    // Releasing twice is harmless, in the layer and in the screen's reopening.
    void doubleReleaseIsHarmless() {
        ChatVideoRecorderPage* page = openReady();
        QPointer<FakeCameraController> controller = m_cameras->current();
        // The controller is disposed behind the page's back, so the hidden state below makes the
        // page deal with a camera that is already released.
        controller->dispose();
        controller->dispose();
        QCOMPARE(controller->disposeCalls(), 2);
        m_lifecycle->setStateForTesting(AppLifecycleState::hidden);
        m_lifecycle->setStateForTesting(AppLifecycleState::resumed);
        settle();
        QVERIFY(page);
        m_page.reset();
        settle();
        // processEvents() does not deliver deferred deletes in a test without a running event
        // loop, so they are sent by hand before checking that the controller is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!controller);
    }

    // On a machine without a camera the real layer finds none.
    void realLayerWithoutCamera() {
        std::unique_ptr<CameraRecorder> real = createMediaModuleCameraRecorder();
        ChatVideoRecorderPage* page = open(300s, real.get());
        // The real layer answers in its own time, so this polls for up to 20 real seconds instead
        // of using settle().
        QTRY_VERIFY_WITH_TIMEOUT(!page->isInitializing(), 20000);
        if (!page->cameras().isEmpty())
            QSKIP("this machine has a camera");
        QCOMPARE(page->previewText(), u"No camera available"_s);
        // The page points to the local recorder, so it is dropped before that recorder ends with
        // the function.
        m_page.reset();
    }

    void screenshots_data() { addScreenshotRows(); }
    // Takes three pictures per row: ready, recording, and a failed start on a second page.
    // Language and appearance are set before the page is built.
    void screenshots() {
        QFETCH(AppLanguage, language);
        QFETCH(bool, dark);
        AppLocalizations::setCurrentLanguage(language);
        const ClientAppearance appearance(dark);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const QString folder = screenshotFolder(u"message_voice"_s);
        ChatVideoRecorderPage* page = openReady();
        m_clock->advance(1s);
        QVERIFY(!saveScreenshot(*page, folder, u"recorder_ready_"_s + tag).isEmpty());
        page->recordButton()->click();
        settle();
        // 65 s gives a picture with both minutes and seconds in use, 01:05.
        m_clock->advance(65s);
        QVERIFY(!saveScreenshot(*page, folder, u"recorder_recording_"_s + tag).isEmpty());
        // The recording page is dropped before the start error is set, so the error picture comes
        // from a new page with a newly opened camera.
        m_page.reset();
        m_cameras->startError = CameraError{u"-1"_s, u"The camera is in use by another application"_s};
        page = openReady();
        page->recordButton()->click();
        settle();
        m_clock->advance(1s);
        QVERIFY(!saveScreenshot(*page, folder, u"recorder_error_"_s + tag).isEmpty());
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
    }
};

ZUVARO_TEST_MAIN(VideoRecorderTest)
#include "tst_video_recorder.moc"
