// The voice recorder and permission plug-ins through their channels, on Qt Multimedia's real
// backend: what it can encode, a machine without an audio input and, where there is one, a
// real recording; and the two settings a voice player takes.
#include "modules/media/media_module.h"
#include "plugins/audio_player/audio_player_plugin.h"
#include "plugins/audio_recorder/audio_recorder_plugin.h"
#include "tests/support/plugin_host.h"
#include "tests/support/test_class_runner.h"

#include <QAudioDevice>
#include <QCborMap>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;
using zuvaro::engine::MethodResult;
using zuvaro::plugins::test::PluginHost;

namespace {

// Channel name for the recorder calls only; the player tests below talk to "audio_player" and the
// last test to "permissions".
const QString kRecorder = u"audio_recorder"_s;

// Builds the whole argument map of "start" around one path, which is passed on unchanged. The real
// recording and the relative-path row share it, so a refusal of that row can only come from the
// path.
QCborMap startArguments(const QString& path) {
    return QCborMap{{u"path"_s, path},        {u"encoder"_s, u"aacLc"_s},  {u"bitRate"_s, 128000},
                    {u"sampleRate"_s, 44100}, {u"numChannels"_s, 1},       {u"autoGain"_s, false},
                    {u"echoCancel"_s, false}, {u"noiseSuppress"_s, false}, {u"interruption"_s, u"pause"_s}};
}

// Qt answers with a null device when there is no input. The two recording tests skip on opposite
// answers, so on a given machine one of them runs and the other is skipped.
bool machineHasAudioInput() {
    return !QMediaDevices::defaultAudioInput().isNull();
}

}  // namespace

// Each test builds its own PluginHost, so no recorder, player or permission state passes from one
// test to the next and they can run singly or in any order.
class AudioRecorderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An encoder that is not supported and a map without the "encoder" key both expect a plain
    // false; neither is an error.
    void encoders_data() {
        QTest::addColumn<QCborValue>("arguments");
        QTest::addColumn<bool>("supported");
        // Needs the AAC encoder of gstreamer1.0-libav and an MPEG-4 muxer (scripts/install-deps).
        QTest::newRow("AAC-LC") << QCborValue(QCborMap{{u"encoder"_s, u"aacLc"_s}}) << true;
        QTest::newRow("another encoder") << QCborValue(QCborMap{{u"encoder"_s, u"opus"_s}}) << false;
        QTest::newRow("no encoder named") << QCborValue(QCborMap{}) << false;
    }
    void encoders() {
        QFETCH(QCborValue, arguments);
        QFETCH(bool, supported);
        PluginHost host;
        QCOMPARE(host.call(kRecorder, u"isEncoderSupported"_s, arguments), MethodResult::success(supported));
    }

    // Checks the failing start and then that the recorder still answers: after "start-failed" the
    // calls for amplitude, stop and dispose must succeed as if nothing had been asked.
    void withoutAnInputNothingRecords() {
        if (machineHasAudioInput())
            QSKIP("This machine has an audio input");
        QTemporaryDir dir;
        PluginHost host;
        QCOMPARE(host.call(kRecorder, u"hasPermission"_s), MethodResult::success(false));
        const MethodResult started =
            host.call(kRecorder, u"start"_s, startArguments(dir.filePath(u"v.m4a"_s)));
        QVERIFY2(started.isError(), qPrintable(started.errorMessage()));
        QCOMPARE(started.errorCode(), u"start-failed"_s);
        // With nothing recording the amplitude is the fixed level -160.0, a double like the live
        // reading, so a caller needs no special case.
        QCOMPARE(host.call(kRecorder, u"getAmplitude"_s), MethodResult::success(-160.0));
        // Stopping without a recording succeeds with no value; after a real recording the same
        // call returns the path.
        QCOMPARE(host.call(kRecorder, u"stop"_s), MethodResult::success());
        QCOMPARE(host.call(kRecorder, u"dispose"_s), MethodResult::success());
    }

    void recordsTwoSecondsFromTheInput() {
        if (!machineHasAudioInput())
            QSKIP("This machine has no audio input");
        QTemporaryDir dir;
        const QString path = dir.filePath(u"voice.m4a"_s);
        PluginHost host;
        QCOMPARE(host.call(kRecorder, u"hasPermission"_s), MethodResult::success(true));
        QCOMPARE(host.call(kRecorder, u"start"_s, startArguments(path)), MethodResult::success());
        // Only the type is compared, because the level itself depends on the sound around the
        // machine.
        QCOMPARE(host.call(kRecorder, u"getAmplitude"_s).value().isDouble(), true);
        QTest::qWait(2000);  // a real recording takes real time
        const MethodResult stopped = host.call(kRecorder, u"stop"_s);
        QCOMPARE(stopped, MethodResult::success(path));
        // Looked at straight after the reply with no wait, so "stop" may answer only once the file
        // has content.
        QVERIFY(QFileInfo(path).size() > 0);

        // Reads the file back with a separate player, which shows that the container was
        // completed: a file cut off before its index is written would have a size but would not
        // load.
        QMediaPlayer player;
        player.setSource(QUrl::fromLocalFile(path));
        // Loading is asynchronous. Waiting for either final state lets a broken file fail at the
        // next compare at once instead of using up the ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(player.mediaStatus() == QMediaPlayer::LoadedMedia ||
                                     player.mediaStatus() == QMediaPlayer::InvalidMedia,
                                 10000);
        QCOMPARE(player.mediaStatus(), QMediaPlayer::LoadedMedia);
        // Durations are in milliseconds and may be off by 500 either way: 2300 passes, 1480 fails.
        // The slack covers the time the backend takes to start and stop.
        QVERIFY2(qAbs(player.duration() - 2000) <= 500, qPrintable(QString::number(player.duration())));
    }

    // The column holds a QCborValue, not a map, so that the last row can send a bare string.
    void startNeedsAnAbsolutePath_data() {
        QTest::addColumn<QCborValue>("arguments");
        QTest::newRow("no path") << QCborValue(QCborMap{{u"bitRate"_s, 128000}});
        QTest::newRow("relative path") << QCborValue(startArguments(u"voice/v.m4a"_s));
        QTest::newRow("not a map") << QCborValue(u"v.m4a"_s);
    }
    // Needs no audio input: a good path on a machine without one gives "start-failed", so
    // "invalid-argument" there shows that the arguments are checked before the device.
    void startNeedsAnAbsolutePath() {
        QFETCH(QCborValue, arguments);
        PluginHost host;
        QCOMPARE(host.call(kRecorder, u"start"_s, arguments).errorCode(), u"invalid-argument"_s);
    }

    void voicePlayerSettings() {
        // Sounds that record the volume they are given.
        struct Sound : zuvaro::modules::SoundPlayer {
            // Points at the test's own list and does not own it; the list is declared before the
            // plugin and therefore outlives every sound the plugin holds.
            QList<float>* volumes;
            explicit Sound(QList<float>* v) : volumes(v) {}
            void play(const QUrl&) override {}
            void stop() override {}
            void setVolume(float volume) override { volumes->append(volume); }
        };
        QList<float> volumes;
        QTemporaryDir assets;
        QVERIFY(QDir().mkpath(assets.filePath(u"sounds"_s)));
        QFile tone(assets.filePath(u"sounds/voice.m4a"_s));
        QVERIFY(tone.open(QIODevice::WriteOnly));
        // The player is given an asset that exists, but its content does not matter, since Sound
        // ignores the address and decodes nothing.
        tone.write("x");
        tone.close();
        PluginHost host;
        const QString channel = u"audio_player"_s;
        // The last argument is the factory the plugin calls for a sound. Both of its parameters, a
        // callback and a string for an error, are left unused because these sounds neither end nor
        // fail.
        zuvaro::plugins::AudioPlayerPlugin plugin(
            host.registrar(channel), assets.path(), nullptr,
            [&volumes](std::function<void()>, QString*) { return std::make_unique<Sound>(&volumes); });
        // Takes the extra entries by value and adds the player's id, so id(5) alone is a map with
        // just that key.
        const auto id = [](qint64 player, QCborMap more = {}) {
            more.insert(u"id"_s, player);
            return more;
        };
        // Settings do not create a player: before "create" both calls are refused with
        // "no-player".
        QCOMPARE(host.call(channel, u"setVolume"_s, id(5, {{u"volume"_s, 0.5}})).errorCode(), u"no-player"_s);
        QCOMPARE(host.call(channel, u"setAudioContext"_s, id(5)).errorCode(), u"no-player"_s);
        QCOMPARE(host.call(channel, u"create"_s, id(5)), MethodResult::success(true));

        // Any context is accepted; the volume holds for the sound made later.
        QCOMPARE(host.call(channel, u"setAudioContext"_s,
                           id(5, {{u"android"_s, QCborMap{{u"audioFocus"_s, u"gainTransient"_s}}}})),
                 MethodResult::success(true));
        QCOMPARE(host.call(channel, u"setVolume"_s, id(5, {{u"volume"_s, 0.25}})),
                 MethodResult::success(true));
        QCOMPARE(host.call(channel, u"play"_s, id(5, {{u"asset"_s, u"sounds/voice.m4a"_s}})),
                 MethodResult::success(true));
        // One entry only: 0.25 was set while no sound existed, was kept by the player and was
        // handed over once when "play" made the sound.
        QCOMPARE(volumes, QList<float>{0.25f});
        // From here the sound exists, so each accepted value reaches it at once. The integer 1
        // counts as a number, and out-of-range values are clamped to 0..1 rather than refused: 3.5
        // arrives as 1.0 and -1.0 as 0.0.
        QCOMPARE(host.call(channel, u"setVolume"_s, id(5, {{u"volume"_s, 1}})), MethodResult::success(true));
        QCOMPARE(host.call(channel, u"setVolume"_s, id(5, {{u"volume"_s, 3.5}})),
                 MethodResult::success(true));
        QCOMPARE(host.call(channel, u"setVolume"_s, id(5, {{u"volume"_s, -1.0}})),
                 MethodResult::success(true));
        QCOMPARE(volumes, (QList<float>{0.25f, 1.0f, 1.0f, 0.0f}));
        QCOMPARE(host.call(channel, u"setVolume"_s, id(5, {{u"volume"_s, u"loud"_s}})).errorCode(),
                 u"invalid-argument"_s);
        QCOMPARE(host.call(channel, u"setVolume"_s, id(5)).errorCode(), u"invalid-argument"_s);
        // Still four entries, so the text value and the missing one were refused before they could
        // touch the sound.
        QCOMPARE(volumes.size(), 4);
    }

    // "play" with "loop" true loops that sound; a play without it plays once again.
    void loopFlagReachesTheSound() {
        struct Sound : zuvaro::modules::SoundPlayer {
            QList<bool>* loops;
            bool looping = false;
            explicit Sound(QList<bool>* l) : loops(l) {}
            // Notes the flag as it stands when playing begins, so a setLooping that came after
            // play would be recorded as false and fail the test.
            void play(const QUrl&) override { loops->append(looping); }
            void stop() override {}
            void setLooping(bool value) override { looping = value; }
        };
        QList<bool> loops;
        QTemporaryDir assets;
        QVERIFY(QDir().mkpath(assets.filePath(u"sounds"_s)));
        QFile tone(assets.filePath(u"sounds/ringtone.mp3"_s));
        QVERIFY(tone.open(QIODevice::WriteOnly));
        tone.write("x");
        tone.close();
        PluginHost host;
        const QString channel = u"audio_player"_s;
        zuvaro::plugins::AudioPlayerPlugin plugin(
            host.registrar(channel), assets.path(), nullptr,
            [&loops](std::function<void()>, QString*) { return std::make_unique<Sound>(&loops); });
        QCOMPARE(host.call(channel, u"create"_s, QCborMap{{u"id"_s, 7}}), MethodResult::success(true));
        const QString asset = u"sounds/ringtone.mp3"_s;
        QCOMPARE(
            host.call(channel, u"play"_s, QCborMap{{u"id"_s, 7}, {u"asset"_s, asset}, {u"loop"_s, true}}),
            MethodResult::success(true));
        QCOMPARE(host.call(channel, u"play"_s, QCborMap{{u"id"_s, 7}, {u"asset"_s, asset}}),
                 MethodResult::success(true));
        // The second play must not inherit the first one's flag. This holds whether the plugin
        // makes a new sound, which starts at false, or resets the old one.
        QCOMPARE(loops, (QList<bool>{true, false}));
    }

    // An alert on its own player leaves the looping ringtone of another playing.
    void alertLeavesTheRingtonePlaying() {
        struct Sound : zuvaro::modules::SoundPlayer {
            int* stops;
            explicit Sound(int* s) : stops(s) {}
            void play(const QUrl&) override {}
            void stop() override { ++*stops; }
        };
        // One counter per sound made, in order of creation. The shared pointers keep each int at a
        // fixed address while the list grows, which the raw pointer inside Sound relies on.
        QList<std::shared_ptr<int>> stops;
        QTemporaryDir assets;
        QVERIFY(QDir().mkpath(assets.filePath(u"sounds"_s)));
        for (const QString& name : {u"sounds/ringtone.mp3"_s, u"sounds/coin.mp3"_s}) {
            QFile tone(assets.filePath(name));
            QVERIFY(tone.open(QIODevice::WriteOnly));
            tone.write("x");
        }
        PluginHost host;
        const QString channel = u"audio_player"_s;
        zuvaro::plugins::AudioPlayerPlugin plugin(host.registrar(channel), assets.path(), nullptr,
                                                  [&stops](std::function<void()>, QString*) {
                                                      stops.append(std::make_shared<int>(0));
                                                      return std::make_unique<Sound>(stops.constLast().get());
                                                  });
        QCOMPARE(host.call(channel, u"create"_s, QCborMap{{u"id"_s, 1}}), MethodResult::success(true));
        QCOMPARE(host.call(channel, u"create"_s, QCborMap{{u"id"_s, 2}}), MethodResult::success(true));
        QCOMPARE(host.call(channel, u"play"_s,
                           QCborMap{{u"id"_s, 1}, {u"asset"_s, u"sounds/ringtone.mp3"_s}, {u"loop"_s, true}}),
                 MethodResult::success(true));
        // Taken as a baseline instead of assuming zero, so a stop made while the ringtone was
        // being started does not count against the alert.
        const int ringtoneStops = *stops.at(0);
        QCOMPARE(host.call(channel, u"play"_s, QCborMap{{u"id"_s, 2}, {u"asset"_s, u"sounds/coin.mp3"_s}}),
                 MethodResult::success(true));
        // Two sounds were made, one for each player, so index 0 is still the ringtone.
        QCOMPARE(stops.size(), 2);
        QCOMPARE(*stops.at(0), ringtoneStops);
    }

    // The permission channel says "granted" whether or not there is an input; the recorder's own
    // hasPermission is the call that depends on the device. Opening the settings is a success
    // carrying false, not an error.
    void permissionsAreGrantedAndSettingsOpenNothing() {
        PluginHost host;
        const QCborMap microphone{{u"permission"_s, u"microphone"_s}};
        QCOMPARE(host.call(u"permissions"_s, u"status"_s, microphone), MethodResult::success(u"granted"_s));
        QCOMPARE(host.call(u"permissions"_s, u"request"_s, microphone), MethodResult::success(u"granted"_s));
        QCOMPARE(host.call(u"permissions"_s, u"openAppSettings"_s), MethodResult::success(false));
    }
};

// The .moc include has to follow the class because its Q_OBJECT is in a .cpp; without it the
// meta-object code would be missing at link time.
ZUVARO_TEST_MAIN(AudioRecorderTest)
#include "audio_recorder_test.moc"
