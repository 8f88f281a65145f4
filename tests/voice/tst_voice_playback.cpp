// The voice players' audio set-up over the "audio_player" channel, played by the test.
#include "app/core/services/audio/audio_player.h"
#include "app/features/chat/services/voice_playback_audio.h"
#include "engine/method_channel.h"
#include "framework/diagnostics.h"
#include "tests/support/test_class_runner.h"

#include <QCborMap>
#include <QTest>

#include <functional>
#include <memory>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using zuvaro::engine::MethodCall;
using zuvaro::engine::MethodResult;

namespace {

// Plays the audio player plug-in: accepts every call, or refuses the two settings.
QCoro::Task<MethodResult> answerPlayerCall(QList<MethodCall>* calls, bool refuse, MethodCall call) {
    // Recorded ahead of any refusal, so refused calls are in the list too and the expected order
    // of methods is the same for the accepting and the refusing row.
    calls->append(call);
    if (refuse && call.method == u"setAudioContext") {
        MethodResult refused = MethodResult::error(u"refused"_s, u"no focus here"_s);
        co_return refused;
    }
    if (refuse && call.method == u"setVolume") {
        MethodResult refused = MethodResult::error(u"refused"_s, u"muted by policy"_s);
        co_return refused;
    }
    co_return MethodResult::success(true);
}

}  // namespace

class VoicePlaybackTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void setUp_data();
    void setUp();
};

void VoicePlaybackTest::setUp_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("accepts both") << u"accepts"_s << QStringList();
    // Both lines are expected, context first: a failed audio context must not keep the volume from
    // being tried. The text after "error: " is the refusal's message, not its code.
    QTest::newRow("refuses both") << u"refuses"_s
                                  << QStringList{u"[VoicePlayback] Audio context error: no focus here"_s,
                                                 u"[VoicePlayback] Volume error: muted by policy"_s};
    QTest::newRow("no plug-in") << u"none"_s
                                << QStringList{u"[VoicePlayback] Audio context error: not implemented"_s,
                                               u"[VoicePlayback] Volume error: not implemented"_s};
}

void VoicePlaybackTest::setUp() {
    QFETCH(QString, platform);
    QFETCH(QStringList, lines);
    // Declared before the guard below, so it is destroyed after it: the handler holds a reference
    // to this list and has to be gone first, also when a failed comparison returns early.
    QList<MethodCall> calls;
    const zuvaro::engine::MethodChannel channel(zuvaro::app::AudioPlayer::channelName());
    // The handler goes with the row, whatever it ends with.
    const std::unique_ptr<void, std::function<void(void*)>> removeHandler(
        &calls, [channel](void*) { channel.setMethodCallHandler({}); });
    // With no handler set, the calls come back as "not implemented", which is what the third row
    // expects.
    if (platform != u"none") {
        const bool refuse = platform == u"refuses";
        channel.setMethodCallHandler(
            [&calls, refuse](MethodCall call) { return answerPlayerCall(&calls, refuse, std::move(call)); });
    }
    zuvaro::DiagnosticCapture capture;
    {
        // The inner scope ends the player while the handler and the list are still alive, so its
        // release can be observed.
        zuvaro::app::AudioPlayer player;
        QCoro::waitFor(zuvaro::app::configureVoicePlaybackAudio(player));
        // The whole list is compared, so the accepting row also proves that nothing is reported on
        // success.
        QCOMPARE(capture.lines(), lines);
        if (platform != u"none") {
            QStringList methods;
            for (const MethodCall& call : std::as_const(calls))
                methods.append(call.method);
            QCOMPARE(methods, (QStringList{u"create"_s, u"setAudioContext"_s, u"setVolume"_s}));
            // Index 1 is in range because the comparison above has fixed the three methods and
            // their order.
            const QCborMap context = calls.at(1).arguments.toMap();
            QCOMPARE(context.value(u"id"_s).toInteger(), player.id());
            const QCborMap android = context.value(u"android"_s).toMap();
            QCOMPARE(android.value(u"contentType"_s).toString(), u"speech"_s);
            QCOMPARE(android.value(u"usageType"_s).toString(), u"media"_s);
            QCOMPARE(android.value(u"audioFocus"_s).toString(), u"gainTransient"_s);
            QCOMPARE(android.value(u"isSpeakerphoneOn"_s).toBool(), true);
            // The default of true makes a missing or non-boolean entry fail; false has to be sent
            // explicitly.
            QCOMPARE(android.value(u"stayAwake"_s).toBool(true), false);
            QCOMPARE(calls.at(2).arguments.toMap(), (QCborMap{{u"volume"_s, 1.0}, {u"id"_s, player.id()}}));
            // Emptied so that the count after the player's end covers the release alone.
            calls.clear();
        }
    }
    // The player's end releases it on the plug-in's side.
    QCoreApplication::processEvents();
    if (platform != u"none") {
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.constFirst().method, u"dispose"_s);
    }
}

ZUVARO_TEST_MAIN(VoicePlaybackTest)
#include "tst_voice_playback.moc"
