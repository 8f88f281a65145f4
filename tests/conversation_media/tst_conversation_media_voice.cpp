// Voice messages recorded on the page with the recorder's double: the bar in place of the input
// area, send and slide to cancel, the timer, the level meter, refusals, the recording at the
// recorder's limit, and the microphone stopping with the page or the account.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/device_service.h"
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/widgets/chat_input_bar.h"
#include "app/features/chat/widgets/voice_record_overlay.h"
#include "tests/conversation_media/conversation_media_tests.h"
#include "tests/support/api_fixture.h"
#include "tests/support/conversation_harness.h"
#include "tests/support/conversation_media_doubles.h"
#include "tests/support/fake_service.h"
#include "tests/support/screenshots.h"
#include "tests/voice/voice_platform.h"

#include <QAbstractButton>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using namespace media_test;

namespace {


// The cast gives null both when the page has no bar and when the widget is of another type, so
// `!bar(harness)` serves the tests as "the bar is gone". Ask for it again after each step that may
// end the recording instead of keeping the pointer.
VoiceRecordOverlay* bar(ConversationHarness& harness) {
    return qobject_cast<VoiceRecordOverlay*>(harness.state().voiceRecordBar());
}

// A Qt widget counts as visible only while its ancestors are shown too, so this is also false when
// the page around the composer is hidden.
bool inputAreaShown(ConversationHarness& harness) {
    return harness.state().composer()->isVisible();
}

// Opens the private chat and starts a recording through the input bar's microphone.
bool startRecording(ConversationHarness& harness, const QString& chat = {},
                    ChatType type = ChatType::private_) {
    // An empty id stands for the harness's private chat. The type is not worked out from the id,
    // so a caller that passes another kind of chat has to pass its type as well.
    if (!openChat(harness, chat.isEmpty() ? harness.privateChatId() : chat, type))
        return false;
    // The signal stands in for the tap on the microphone. The bar comes up later than the signal,
    // so the wait tests the pointer for null before it asks for visibility.
    Q_EMIT composerOf(harness).inputBar()->voiceRecordRequested();
    return harness.settle([&] { return bar(harness) && bar(harness)->isVisible(); });
}

// Writes a small file for the upload to read and pairs it with a duration that is only declared:
// the 2048 bytes say nothing about length. The duration is part of the name (1000 gives
// voice_1000.m4a), so two recordings of equal length in one harness share a file. If the file
// can't be opened, the path is returned all the same.
app::VoiceRecordData recordingOf(ConversationHarness& harness, qint64 durationMs) {
    const QString path = harness.mediaFolder() + u"/voice_%1.m4a"_s.arg(durationMs);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(2048, 'v'));
    return app::VoiceRecordData{path, durationMs};
}

}  // namespace

// Qt Test runs this before each data row. The tests compare English texts such as "Slide to
// cancel" and "[Voice]", so the language must not depend on what an earlier test left set.
void ConversationMediaVoiceTest::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

void ConversationMediaVoiceTest::stopSendsWhatTheRecorderGives_data() {
    QTest::addColumn<qint64>("durationMs");  // 0: the recorder gives nothing
    QTest::addColumn<bool>("burn");
    // Zero is a marker, not a length: the test then leaves the double's result as it is. The 999
    // ms in the row's name is not measured here.
    QTest::newRow("999 ms or less gives nothing") << qint64(0) << false;
    QTest::newRow("one second") << qint64(1000) << false;
    QTest::newRow("one second, burn on") << qint64(1000) << true;
}

void ConversationMediaVoiceTest::stopSendsWhatTheRecorderGives() {
    QFETCH(qint64, durationMs);
    QFETCH(bool, burn);
    ConversationHarness harness;
    harness.useMediaDoubles();
    QVERIFY(harness.start());
    QVERIFY(openChat(harness, harness.privateChatId(), ChatType::private_));
    // The result has to be in place before the send button is clicked, as the double hands it over
    // when the recording stops.
    if (durationMs > 0)
        harness.voiceRecorder().result = recordingOf(harness, durationMs);
    if (burn)
        composerOf(harness).setBurnAfterReadMode(true);
    // The count is taken after the chat is open, so the comparison below sees only the tick that
    // the start of the recording adds.
    const int medium = harness.mediumTicks();
    Q_EMIT composerOf(harness).inputBar()->voiceRecordRequested();
    QVERIFY(harness.settle([&] { return bar(harness) && bar(harness)->isVisible(); }));
    QVERIFY(!inputAreaShown(harness));
    QCOMPARE(harness.mediumTicks(), medium + 1);
    QCOMPARE(harness.voiceRecorder().starts, 1);
    QTest::mouseClick(bar(harness)->sendButton(), Qt::LeftButton);
    QVERIFY(harness.settle([&] { return !bar(harness); }));
    QVERIFY(inputAreaShown(harness));
    QCOMPARE(harness.voiceRecorder().stops, 1);
    if (durationMs == 0) {
        // There is no event to wait for when nothing should happen. The second gives a wrongly
        // started upload or send the time to show up before both counts are checked.
        harness.advance(1s);
        QCOMPARE(sends(harness).size(), 0);
        QCOMPARE(uploads(harness, u"voice"_s), 0);
        return;
    }
    QVERIFY(harness.settle([&] { return sends(harness).size() == 1; }, 20000));
    const auto voiceUploads = harness.service().requestsTo(u"/api/v1/upload/voice"_s, "POST");
    // Exactly one upload is expected, so a recording uploaded twice for one message fails here.
    // The duration travels as text in milliseconds.
    QCOMPARE(voiceUploads.size(), 1);
    QCOMPARE(multipartField(voiceUploads.first().body, "duration"), QByteArray("1000"));
    QCOMPARE(sends(harness).first().value(u"type"_s).toInt(), 4);
    QCOMPARE(sends(harness).first().value(u"burn_after_read"_s).toBool(), burn);
    // The preview is the voice label, or the burn-after-reading text when burn is on.
    QVERIFY(harness.settle([&] { return !previewLog(harness, harness.privateChatId()).isEmpty(); }));
    // A snapshot taken once the log has an entry. Without the wait above, the burn case could find
    // no "[Voice]" merely because nothing had been logged yet. The plain case waits again, since
    // its label need not be the first preview to appear.
    const QStringList shown = previewLog(harness, harness.privateChatId());
    if (burn)
        QVERIFY2(!shown.contains(u"[Voice]"_s) && shown.size() >= 1, qPrintable(shown.join(u" | "_s)));
    else
        QVERIFY2(harness.settle([&] { return previewShown(harness, harness.privateChatId(), u"[Voice]"_s); }),
                 qPrintable(shown.join(u" | "_s)));
}

// The moves are relative and their sum decides: -40 and -40 end at -80, which still keeps the
// recording, while -40 and -41 end at -81 and cancel it. The third row passes the limit and comes
// back (-100 + 50 = -50), so crossing it once is not final.
void ConversationMediaVoiceTest::slideToCancel_data() {
    QTest::addColumn<QList<qreal>>("moves");  // horizontal movements, in order
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("to -80 keeps") << QList<qreal>{-40, -40} << false;
    QTest::newRow("to -81 cancels") << QList<qreal>{-40, -41} << true;
    QTest::newRow("-100, back to -50 keeps") << QList<qreal>{-100, 50} << false;
    QTest::newRow("right does nothing") << QList<qreal>{120} << false;
}

void ConversationMediaVoiceTest::slideToCancel() {
    QFETCH(QList<qreal>, moves);
    QFETCH(bool, cancelled);
    ConversationHarness harness;
    harness.useMediaDoubles();
    QVERIFY(harness.start());
    QVERIFY(startRecording(harness));
    VoiceRecordOverlay* overlay = bar(harness);
    // Through the mouse: press, the moves, release.
    QPoint at(overlay->width() / 2, overlay->height() / 2);
    QTest::mousePress(overlay, Qt::LeftButton, {}, at);
    for (const qreal move : moves) {
        // Each event carries an absolute position, so the movements are added up from the press
        // point. With -40 and -41 the pointer ends 81 pixels left of it.
        at += QPoint(int(move), 0);
        // The event is built by hand to carry the held left button. In a Qt move event the changed
        // button is NoButton and the held ones are listed separately. The global position is
        // derived from the same point, so both coordinates describe one movement.
        QMouseEvent motion(QEvent::MouseMove, QPointF(at), overlay->mapToGlobal(QPointF(at)), Qt::NoButton,
                           Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(overlay, &motion);
    }
    // The armed state is read before the release, because the release acts on it: the bar then
    // either goes away or springs back to the unarmed state checked below.
    QCOMPARE(overlay->isCancelArmed(), cancelled);
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, at);
    harness.processEvents();
    if (cancelled) {
        QVERIFY(harness.settle([&] { return !bar(harness); }));
        QCOMPARE(harness.voiceRecorder().cancels, 1);
        QVERIFY(!composerOf(harness).isRecordingVoice());
        harness.advance(1s);
        QCOMPARE(sends(harness).size(), 0);
        return;
    }
    // Keeping means more than not cancelling: the bar is still there, its offset is back at 0 and
    // the recorder runs on. A later drag therefore starts from the middle again.
    QVERIFY(bar(harness));
    QCOMPARE(bar(harness)->dragOffset(), 0.0);
    QVERIFY(!bar(harness)->isCancelArmed());
    QCOMPARE(harness.voiceRecorder().cancels, 0);
    QVERIFY(harness.voiceRecorder().isRecording());
}

// The steps add up on one clock: 0.5 + 0.5 + 1 + 63 = 65 s, which the timer shows as 01:05. The
// pulse rises for one second and falls for the next, so it is about 0.5 after 500 ms, near 1 after
// 1 s and near 0 after 2 s. Inserting or changing a step moves all the later values.
void ConversationMediaVoiceTest::timerAndPulse() {
    ConversationHarness harness;
    harness.useMediaDoubles();
    QVERIFY(harness.start());
    QVERIFY(startRecording(harness));
    VoiceRecordOverlay* overlay = bar(harness);
    QCOMPARE(overlay->timerText(), u"00:00"_s);
    QCOMPARE(overlay->hintText(), u"Slide to cancel"_s);
    harness.advance(500ms);
    QVERIFY(qAbs(overlay->pulse() - 0.5) < 0.05);
    harness.advance(500ms);
    QVERIFY(overlay->pulse() > 0.95);
    QVERIFY(qAbs(overlay->chipOpacity() - 0.2) < 0.01);
    harness.advance(1000ms);
    QVERIFY(overlay->pulse() < 0.05);
    harness.advance(63s);
    QCOMPARE(overlay->timerText(), u"01:05"_s);
    // Armed, the mark grows to 56 over 200 ms and the hint fades over 150 ms.
    overlay->dragUpdate(-90);
    // 250 ms is longer than both animations, so the exact end values can be compared.
    harness.advance(250ms);
    QCOMPARE(overlay->cancelIndicatorSize(), 56.0);
    QCOMPARE(overlay->hintOpacity(), 0.0);
    // Drag updates add up: -90 + 30 = -60 is within the limit of 80 again, so the bar disarms and
    // both animations run backwards.
    overlay->dragUpdate(30);
    harness.advance(250ms);
    QCOMPARE(overlay->cancelIndicatorSize(), 44.0);
    QCOMPARE(overlay->hintOpacity(), 1.0);
}

// Each height grows linearly with the amplitude from 0.2 to the line's own maximum. At 0.5 the
// first line is halfway between 0.2 and 0.5, which is 0.35, and the third halfway between 0.2 and
// 0.74, which is 0.47. The third and fourth lines are the tallest.
void ConversationMediaVoiceTest::waveformHeights_data() {
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<QList<qreal>>("heights");  // in units of H
    QTest::newRow("silence") << 0.0 << QList<qreal>{0.2, 0.2, 0.2, 0.2, 0.2};
    QTest::newRow("full") << 1.0 << QList<qreal>{0.5, 0.62, 0.74, 0.74, 0.62};
    QTest::newRow("half") << 0.5 << QList<qreal>{0.35, 0.41, 0.47, 0.47, 0.41};
}

void ConversationMediaVoiceTest::waveformHeights() {
    QFETCH(double, amplitude);
    QFETCH(QList<qreal>, heights);
    const qreal h = WaveformPainter::kHeight;
    for (int i = 0; i < 5; ++i)
        QVERIFY2(qAbs(WaveformPainter::lineHeight(i, h, amplitude) - heights[i] * h) < 1e-9,
                 qPrintable(QString::number(i)));
    // g = (60 - 15) / 6 = 7.5: the lines at 9, 19.5, 30, 40.5 and 51.
    const QList<qreal> xs{9, 19.5, 30, 40.5, 51};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(WaveformPainter::lineX(i, WaveformPainter::kWidth), xs[i]);
    // The painter repaints only on a change of the amplitude.
    WaveformPainter painter;
    painter.setAmplitude(amplitude);
    // Counted after the first set, so it doesn't matter whether that one asked for a repaint.
    // Setting the same value again must leave the count alone, and a different one must add
    // exactly one.
    const int requests = painter.repaintRequests();
    painter.setAmplitude(amplitude);
    QCOMPARE(painter.repaintRequests(), requests);
    painter.setAmplitude(amplitude + 0.1);
    QCOMPARE(painter.repaintRequests(), requests + 1);
    // Drawn: the middle line's stroke reaches from its top to its bottom, centred.
    painter.setAmplitude(amplitude);
    // The row's amplitude was set again just before, as the expected heights belong to it.
    // Grabbing renders the widget without showing it.
    const QImage drawn = painter.grab().toImage();
    // The line is centred, so its top lies at half of what the line leaves free: 0.4 of the height
    // for a line of 0.2, and 0.13 for one of 0.74. Rounding up and adding one pixel moves the
    // sample off the blended edge and into the stroke. Column 30 is the middle line's position
    // checked above.
    const int top = int(std::ceil((h - heights[2] * h) / 2)) + 1;
    const QColor line = drawn.pixelColor(30, int(h / 2));
    QCOMPARE(drawn.pixelColor(30, top).rgb(), line.rgb());
    // Above the line's round cap the background shows.
    QVERIFY(drawn.pixelColor(30, int((h - heights[2] * h) / 2) - 4).rgb() != line.rgb());
}

void ConversationMediaVoiceTest::refusedStart_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("shown");
    QTest::newRow("the recorder's error")
        << u"Unable to access the microphone"_s << u"Unable to access the microphone"_s;
    // The error is made of spaces, not empty, so a plain test for emptiness would let it through
    // and show a blank message instead of the fallback text.
    QTest::newRow("a blank error") << u"   "_s << u"Failed to start recording"_s;
}

void ConversationMediaVoiceTest::refusedStart() {
    QFETCH(QString, error);
    QFETCH(QString, shown);
    ConversationHarness harness;
    harness.useMediaDoubles();
    QVERIFY(harness.start());
    QVERIFY(openChat(harness, harness.privateChatId(), ChatType::private_));
    harness.voiceRecorder().refuseWith = error;
    Q_EMIT composerOf(harness).inputBar()->voiceRecordRequested();
    // The message is awaited first, so the missing bar and the idle composer are checked after the
    // refusal has been handled, not before the start was tried.
    QVERIFY(harness.settle([&] { return floatingBar(harness) == shown; }));
    QVERIFY(!bar(harness));
    QVERIFY(!composerOf(harness).isRecordingVoice());
    QVERIFY(inputAreaShown(harness));
}

// Each case has its own scope, so the first harness is gone before the second is built, and a
// cancel count of 1 in the second belongs to the account switch alone.
void ConversationMediaVoiceTest::pageCloseAndAccountSwitchCancel() {
    {
        ConversationHarness harness;
        harness.useMediaDoubles();
        QVERIFY(harness.start());
        QVERIFY(startRecording(harness));
        harness.closePage();
        QVERIFY(harness.settle([&] { return harness.voiceRecorder().cancels == 1; }));
        QVERIFY(!harness.voiceRecorder().isRecording());
    }
    {
        ConversationHarness harness;
        harness.useMediaDoubles();
        QVERIFY(harness.start());
        QVERIFY(startRecording(harness));
        // Another account takes over the installation while the page stays.
        AuthService& auth = harness.container().read(authServiceProvider);
        // The login needs the device id, so the two tasks run one after the other. The value is
        // read only once its task is done.
        auto deviceId = startTask(harness.container().read(deviceServiceProvider).getDeviceId());
        QVERIFY(harness.settle([&] { return deviceId->done(); }));
        auto login = startTask(auth.login(u"bob"_s, u"pw"_s, *deviceId->value, u"test-pc"_s));
        QVERIFY(harness.advanceUntil([&] { return login->done(); }, 60s));
        // Confirms that the account really changed, so the cancel awaited next is tied to a
        // completed switch.
        QCOMPARE(auth.state().accountId(), ConversationHarness::uuidOf(ConversationHarness::kBob));
        QVERIFY(harness.settle([&] { return harness.voiceRecorder().cancels == 1; }));
        QVERIFY(harness.settle([&] { return !bar(harness); }));
        QVERIFY(!composerOf(harness).isRecordingVoice());
    }
}

void ConversationMediaVoiceTest::recordingAtTheLimitIsSent() {
    ConversationHarness harness;
    harness.useMediaDoubles();
    QVERIFY(harness.start());
    QVERIFY(startRecording(harness));
    // The recording ends without a tap: the double hands over a result of 300,000 ms, which is
    // five minutes.
    harness.voiceRecorder().stopAtLimit(recordingOf(harness, 300'000));
    QVERIFY(harness.settle([&] { return !bar(harness); }));
    // One stop over the whole course: a second one for a recording that has already ended would
    // show here.
    QCOMPARE(harness.voiceRecorder().stops, 1);
    QVERIFY(harness.settle([&] { return sends(harness).size() == 1; }, 20000));
    QCOMPARE(sends(harness).first().value(u"type"_s).toInt(), 4);
    const auto voiceUploads = harness.service().requestsTo(u"/api/v1/upload/voice"_s, "POST");
    QCOMPARE(multipartField(voiceUploads.first().body, "duration"), QByteArray("300000"));
    QVERIFY2(harness.settle([&] { return previewShown(harness, harness.privateChatId(), u"[Voice]"_s); }),
             qPrintable(previewLog(harness, harness.privateChatId()).join(u" | "_s)));
}

// The same over the application's own recorder, its platform played on the recorder's and the
// permissions' channels: the recorder stops itself at five minutes while the bar is open, and
// the recording goes out as a tap on send would send it.
void ConversationMediaVoiceTest::recordingAtTheLimitIsSentOverTheRecorder() {
    // Declared before the harness, so it is in place when the application's recorder is first used
    // and is destroyed after the harness. The media doubles are deliberately not switched on in
    // this test.
    VoicePlatform platform;
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(startRecording(harness));
    QCOMPARE(platform.count(u"audio_recorder.start"_s), 1);
    // Five steps of 60 s make up the 300 s of the limit. Nothing taps send, so the stop counted
    // below comes from the recorder's own limit.
    for (int minute = 0; minute < 5; ++minute)
        harness.advance(60s);
    QVERIFY(harness.settle([&] { return !bar(harness); }));
    QCOMPARE(platform.count(u"audio_recorder.stop"_s), 1);
    QVERIFY(harness.settle([&] { return sends(harness).size() == 1; }, 20000));
    QCOMPARE(sends(harness).first().value(u"type"_s).toInt(), 4);
    const auto voiceUploads = harness.service().requestsTo(u"/api/v1/upload/voice"_s, "POST");
    QCOMPARE(voiceUploads.size(), 1);
    QCOMPARE(multipartField(voiceUploads.first().body, "duration"), QByteArray("300000"));
}

void ConversationMediaVoiceTest::pictures_data() {
    testing::addConversationPictureLooks();
}

void ConversationMediaVoiceTest::pictures() {
    QFETCH(Brightness, brightness);
    QFETCH(AppLanguage, language);
    const QString suffix = testing::conversationPictureLookSuffix(brightness, language);
    ConversationHarness harness;
    harness.useMediaDoubles();
    QVERIFY(harness.start());
    // Look and language are set before the chat opens, and the suffix made from the same two
    // values keeps the picture names of the rows apart.
    harness.setBrightness(brightness);
    harness.setLanguage(language);
    QVERIFY(startRecording(harness));
    harness.voiceRecorder().step(12, 0.6);
    harness.advance(800ms);
    QVERIFY(!harness.saveScreenshot(u"media_recording_bar_"_s + suffix).isEmpty());
    // -100 is past the limit of 80, so the bar arms. The 300 ms that follow outlast the 200 ms and
    // 150 ms animations, and the picture shows their end state.
    bar(harness)->dragUpdate(-100);
    harness.advance(300ms);
    QVERIFY(!harness.saveScreenshot(u"media_recording_bar_armed_"_s + suffix).isEmpty());
    // Takes the offset back to 0, so the harness is torn down with an unarmed bar.
    bar(harness)->dragUpdate(100);
}
