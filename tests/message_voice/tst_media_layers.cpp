// The audio plug-in's voice players (their checks and reports on a scripted sound), a smoke run
// of the real audio and video layers on short clips made with GStreamer's tools, and the media
// module's players on a medium whose start holds its pipeline.
#include "app/features/chat/widgets/message_bubble/message_bubble_video.h"
#include "app/shared/views/video_playback.h"
#include "engine/module_loader.h"
#include "modules/media/media_module.h"
#include "plugins/audio_player/audio_player_plugin.h"
#include "tests/message_voice/held_media_source.h"
#include "tests/support/plugin_host.h"
#include "tests/support/test_class_runner.h"
#include "tests/support/test_video.h"

#include <QApplication>
#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

using namespace zuvaro;
using namespace Qt::StringLiterals;
using plugins::test::EventRecorder;
using plugins::test::PluginHost;

namespace {

// A sound of the test: records what it is told; the test ends it and moves its position.
struct ScriptedVoiceSound final : modules::SoundPlayer {
    // `ended` is the plug-in's own callback. The test fires it through `end`, in place of a sound
    // that really runs out.
    explicit ScriptedVoiceSound(std::function<void()> ended) : m_ended(std::move(ended)) {}
    void play(const QUrl& source) override { played.append(source); }
    void stop() override { ++stops; }
    void pause() override { ++pauses; }
    // A new listener replaces the former one. Until one is set, `moveTo` does nothing.
    void setPositionListener(std::function<void(qint64)> listener) override {
        m_listener = std::move(listener);
    }
    void moveTo(qint64 position) {
        if (m_listener)
            m_listener(position);
    }
    void end() { m_ended(); }

    // `play` records each address unchecked, so an entry here means the address got past the
    // plug-in's own checks.
    QList<QUrl> played;
    int stops = 0;
    int pauses = 0;

private:
    std::function<void()> m_ended;
    std::function<void(qint64)> m_listener;
};

// Builds the arguments of a call: the player's id and at most one more entry. An empty key adds
// nothing, while an empty value under a real key is still sent.
QCborMap voiceCall(qint64 id, const QString& key = {}, const QString& value = {}) {
    QCborMap map;
    map.insert(u"id"_s, id);
    if (!key.isEmpty())
        map.insert(key, value);
    return map;
}

// "onState playing", "onPosition 120", "onComplete" for player `id`.
QStringList eventLines(const QList<engine::MethodCall>& calls, qint64 id) {
    QStringList lines;
    for (const engine::MethodCall& call : calls) {
        const QCborMap arguments = call.arguments.toMap();
        // Leaves out other players' events. An event without an id reads as 0 here, so it is left
        // out for the nonzero ids the tests use.
        if (arguments.value(u"id"_s).toInteger() != id)
            continue;
        if (call.method == u"onState")
            lines.append(u"onState "_s + arguments.value(u"state"_s).toString());
        else if (call.method == u"onPosition")
            lines.append(u"onPosition "_s + QString::number(arguments.value(u"position"_s).toInteger()));
        else
            lines.append(call.method);
    }
    return lines;
}

// A one-second Opus voice note in Ogg, made with GStreamer's test source.
QString makeTestVoice(const QString& folder, QString* error) {
    // Without the tool the function returns an empty path and a reason in `error`, which the
    // caller turns into a skipped test.
    const QString tool = QStandardPaths::findExecutable(u"gst-launch-1.0"_s);
    if (tool.isEmpty()) {
        *error = u"gst-launch-1.0 is not installed (gstreamer1.0-tools)"_s;
        return {};
    }
    const QString path = QDir(folder).filePath(u"voice.ogg"_s);
    QProcess process;
    // Error output is merged into standard output, so that `readAll` below can put the tool's own
    // message into the error text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // 48 buffers of 960 samples are 46080 samples, which at 48000 per second last 0.96 s. The
    // arguments go to the program as a list and not through a shell, so the "!" separators and a
    // path with spaces need no quoting.
    process.start(tool, {u"-q"_s, u"audiotestsrc"_s, u"num-buffers=48"_s, u"samplesperbuffer=960"_s, u"!"_s,
                         u"audio/x-raw,rate=48000,channels=1"_s, u"!"_s, u"opusenc"_s, u"!"_s, u"oggmux"_s,
                         u"!"_s, u"filesink"_s, u"location="_s + path});
    // Covers a tool that did not start or took over a minute, one that reported failure, and one
    // that left no file or an empty one: the size of a missing file is 0.
    if (!process.waitForFinished(60000) || process.exitCode() != 0 || QFileInfo(path).size() == 0) {
        *error = u"gst-launch-1.0 could not make the voice: "_s + QString::fromLocal8Bit(process.readAll());
        return {};
    }
    return path;
}

}  // namespace

// The voice tests need no sound hardware, because they hand the plug-in a factory for scripted
// sounds. The tests on real media skip themselves where the machine lacks the tools or cannot play
// them.
class MediaLayersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // "DIR" and "FILE" stand for paths inside a temporary folder that does not exist yet when the
    // rows are built; the test replaces them. An empty error means that the call must succeed.
    void voiceCallsAreChecked_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("a relative file") << u"play"_s << u"file"_s << u"voice.m4a"_s << u"invalid-argument"_s;
        QTest::newRow("a missing file")
            << u"play"_s << u"file"_s << u"/no/such/voice.m4a"_s << u"invalid-argument"_s;
        QTest::newRow("a folder") << u"play"_s << u"file"_s << u"DIR"_s << u"invalid-argument"_s;
        QTest::newRow("another scheme")
            << u"play"_s << u"url"_s << u"ftp://example.test/v.m4a"_s << u"invalid-argument"_s;
        QTest::newRow("a file address")
            << u"play"_s << u"url"_s << u"file:///etc/hostname"_s << u"invalid-argument"_s;
        QTest::newRow("an address without a host")
            << u"play"_s << u"url"_s << u"https:///v.m4a"_s << u"invalid-argument"_s;
        QTest::newRow("an unknown release mode")
            << u"setReleaseMode"_s << u"mode"_s << u"loop"_s << u"invalid-argument"_s;
        QTest::newRow("a good file") << u"play"_s << u"file"_s << u"FILE"_s << QString();
        QTest::newRow("a good address")
            << u"play"_s << u"url"_s << u"https://media.example.test/v.m4a"_s << QString();
    }
    void voiceCallsAreChecked() {
        QFETCH(QString, method);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"v.m4a"_s);
        // The file has to exist to pass the plug-in's check, but it can stay empty because the
        // scripted sound never reads it.
        QFile(file).open(QIODevice::WriteOnly);
        if (value == u"DIR")
            value = dir.path();
        else if (value == u"FILE")
            value = file;
        PluginHost host;
        // Borrowed pointers to sounds that are handed to the plug-in. The list is declared before
        // the plug-in because the factory holds a reference to it, and so it is destroyed after
        // it.
        QList<ScriptedVoiceSound*> sounds;
        plugins::AudioPlayerPlugin plugin(
            host.registrar(u"voice_test"_s), dir.path(), nullptr,
            [&sounds](std::function<void()> ended, QString*) -> std::unique_ptr<modules::SoundPlayer> {
                // The pointer is noted before the return gives the sound away.
                auto sound = std::make_unique<ScriptedVoiceSound>(std::move(ended));
                sounds.append(sound.get());
                return sound;
            });
        // The player has to exist first, or the call under test would fail for want of a player
        // and not because of its argument.
        QVERIFY(host.call(u"voice_test"_s, u"create"_s, voiceCall(4)).isSuccess());
        const engine::MethodResult result = host.call(u"voice_test"_s, method, voiceCall(4, key, value));
        QCOMPARE(result.errorCode(), error);
        // A refused call may have made no sound at all, or made one that was never told to play.
        // Both are accepted.
        if (!error.isEmpty())
            QVERIFY(sounds.isEmpty() || sounds.first()->played.isEmpty());
        // Id 9 was never created, so even a well-formed call on it is refused.
        QCOMPARE(host.call(u"voice_test"_s, u"pause"_s, voiceCall(9)).errorCode(), u"no-player"_s);
    }

    // A voice's player reports playing, its positions, paused, stopped and its end.
    void voiceStatesAreReported() {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"v.m4a"_s);
        QFile(file).open(QIODevice::WriteOnly);
        PluginHost host;
        // Stays null until the factory runs, so it may be used only after the `QVERIFY(sound)`
        // that follows the first play.
        ScriptedVoiceSound* sound = nullptr;
        plugins::AudioPlayerPlugin plugin(
            host.registrar(u"voice_test"_s), dir.path(), nullptr,
            [&sound](std::function<void()> ended, QString*) -> std::unique_ptr<modules::SoundPlayer> {
                auto made = std::make_unique<ScriptedVoiceSound>(std::move(ended));
                sound = made.get();
                return made;
            });
        // Listens before the player is created, so that no early event is missed.
        EventRecorder events(&host.messenger, u"voice_test/events"_s);
        QVERIFY(host.call(u"voice_test"_s, u"create"_s, voiceCall(5)).isSuccess());
        QVERIFY(
            host.call(u"voice_test"_s, u"setReleaseMode"_s, voiceCall(5, u"mode"_s, u"stop"_s)).isSuccess());
        QVERIFY(host.call(u"voice_test"_s, u"play"_s, voiceCall(5, u"file"_s, file)).isSuccess());
        QVERIFY(sound);
        QCOMPARE(sound->played, QList<QUrl>{QUrl::fromLocalFile(file)});
        sound->moveTo(120);
        QVERIFY(host.call(u"voice_test"_s, u"pause"_s, voiceCall(5)).isSuccess());
        QCOMPARE(sound->pauses, 1);
        QVERIFY(host.call(u"voice_test"_s, u"stop"_s, voiceCall(5)).isSuccess());
        // Playing again after a stop must report "playing" a second time; the expected list has it
        // twice.
        QVERIFY(host.call(u"voice_test"_s, u"play"_s, voiceCall(5, u"file"_s, file)).isSuccess());
        sound->end();
        // The whole list is compared, so a missing, repeated or misplaced report fails the test.
        // The end of a sound gives two lines: "onComplete", then the state "completed".
        const QStringList expected{u"onState playing"_s,  u"onPosition 120"_s,  u"onState paused"_s,
                                   u"onState stopped"_s,  u"onState playing"_s, u"onComplete"_s,
                                   u"onState completed"_s};
        QTRY_COMPARE(eventLines(events.calls, 5), expected);
        // Released: gone without a report from the plug-in.
        QVERIFY(host.call(u"voice_test"_s, u"dispose"_s, voiceCall(5)).isSuccess());
        QCOMPARE(host.call(u"voice_test"_s, u"pause"_s, voiceCall(5)).errorCode(), u"no-player"_s);
    }

    // The real layers on this machine: a voice plays, pauses, reports its position and ends;
    // the player page shows the first frame of a video.
    void realAudioPlays() {
        QTemporaryDir dir;
        QString error;
        const QString voice = makeTestVoice(dir.path(), &error);
        if (voice.isEmpty())
            QSKIP(qPrintable(error));
        PluginHost host;
        // No sound factory is passed here, so the plug-in uses its real sound layer.
        plugins::AudioPlayerPlugin plugin(host.registrar(u"voice_real"_s), dir.path(), nullptr);
        EventRecorder events(&host.messenger, u"voice_real/events"_s);
        QVERIFY(host.call(u"voice_real"_s, u"create"_s, voiceCall(6)).isSuccess());
        const engine::MethodResult played =
            host.call(u"voice_real"_s, u"play"_s, voiceCall(6, u"file"_s, voice));
        if (played.errorCode() == u"unavailable")
            QSKIP(qPrintable(u"sounds cannot be played here: "_s + played.errorMessage()));
        QVERIFY(played.isSuccess());
        // Reads the recorder afresh on each call, so the retrying checks see new events. The
        // prefix "onPosition " has 11 characters, so `mid(11)` of "onPosition 120" leaves "120".
        const auto positions = [&] {
            QList<qint64> found;
            for (const QString& line : eventLines(events.calls, 6)) {
                if (line.startsWith(u"onPosition "))
                    found.append(line.mid(11).toLongLong());
            }
            return found;
        };
        // The clip lasts about a second and may end before a position is seen, so completion also
        // ends the wait.
        QTRY_VERIFY_WITH_TIMEOUT(
            !positions().isEmpty() || eventLines(events.calls, 6).contains(u"onComplete"_s), 15000);
        // Completion with the position still at 0 means the sound ended without advancing, so
        // there is nothing to judge on this machine.
        if (!positions().isEmpty() && positions().last() == 0 &&
            eventLines(events.calls, 6).contains(u"onComplete"_s))
            QSKIP("this machine has no audio output to play to");
        QVERIFY(host.call(u"voice_real"_s, u"pause"_s, voiceCall(6)).isSuccess());
        // The clip may have run out before the pause arrived; in that case "onComplete" stands in
        // for "paused".
        QVERIFY(eventLines(events.calls, 6).contains(u"onState paused"_s) ||
                eventLines(events.calls, 6).contains(u"onComplete"_s));
        QVERIFY(host.call(u"voice_real"_s, u"play"_s, voiceCall(6, u"file"_s, voice)).isSuccess());
        QTRY_VERIFY_WITH_TIMEOUT(eventLines(events.calls, 6).contains(u"onState completed"_s), 20000);
    }

    // A sound, a video and a video dropped while it loads, each on a medium whose start holds
    // its pipeline until the test lets it go: the window keeps turning meanwhile (the hold is
    // never on the UI thread), and the refusal that follows is reported, or nothing is for the
    // dropped one.
    void heldMediaLeaveTheWindowTurning_data() {
        QTest::addColumn<QString>("player");
        QTest::newRow("a sound") << u"sound"_s;
        QTest::newRow("a video") << u"video"_s;
        QTest::newRow("a video dropped while held") << u"dropped video"_s;
    }
    void heldMediaLeaveTheWindowTurning() {
        QFETCH(QString, player);
        QString error;
        // Also begins a new round, so it must come before the player is made; otherwise `entered`
        // could still tell of the row before.
        if (!HeldMediaSource::install(&error))
            QSKIP(qPrintable(error));
        auto* media = qobject_cast<modules::MediaModule*>(engine::loadModule(u"media"_s, &error));
        QVERIFY2(media, qPrintable(error));

        // The callbacks refer to `reports` and `ended`. Both are declared before the players,
        // which are therefore destroyed first.
        int reports = 0;
        bool ended = false;
        std::unique_ptr<modules::SoundPlayer> sound;
        std::unique_ptr<modules::VideoPlayer> video;
        if (player == u"sound") {
            sound = media->createSoundPlayer([&ended] { ended = true; });
            sound->play(QUrl(u"zuvaro-held://tone"_s));
        } else {
            video = media->createVideoPlayer(QUrl(u"zuvaro-held://clip"_s), [&reports] { ++reports; });
            QCOMPARE(video->status(), modules::VideoPlayer::Status::loading);
            // Given while the medium is still loading: neither play nor seek may wait for the held
            // pipeline.
            video->play();
            video->seek(500);
        }
        // The calls came back at once: the pipeline is held elsewhere while the loop turns.
        QTRY_VERIFY(HeldMediaSource::entered());
        bool turned = false;
        // A zero timer fires only when the event loop runs, so `turned` proves that this thread is
        // free during the hold.
        QTimer::singleShot(0, this, [&turned] { turned = true; });
        QTRY_VERIFY(turned);
        // Had the five-second hold run out, the pipeline would no longer be held and the turn of
        // the loop would prove nothing.
        QVERIFY(!HeldMediaSource::ranOut());
        QVERIFY(!HeldMediaSource::enteredOnThisThread());
        if (player == u"dropped video") {
            // The player is destroyed while its pipeline is still held. The count starts again
            // from 0, so only reports that come after the drop are judged.
            video.reset();
            reports = 0;
        }
        // Comes after the checks on the hold, since it ends it: the pipeline now goes on to refuse
        // the medium.
        HeldMediaSource::release();

        if (sound) {
            QTRY_VERIFY(ended);
        } else if (video) {
            QTRY_COMPARE(video->status(), modules::VideoPlayer::Status::failed);
            QVERIFY(!video->failure().isEmpty());
            QVERIFY(!video->isPlaying());
            QVERIFY(reports > 0);
        } else {
            // Whatever the pipeline still says after its player went reaches nobody.
            auto* workers = QCoreApplication::instance()->findChild<QThreadPool*>(u"mediaPlayers"_s);
            QVERIFY(workers);
            // A count of 0 means something only once late reports have had their chance. The
            // workers must finish first, and then the events they queued for this thread must be
            // delivered.
            QVERIFY(workers->waitForDone(10000));
            QCoreApplication::processEvents();
            QCOMPARE(reports, 0);
        }
    }

    void realVideoShowsItsFirstFrame() {
        QTemporaryDir dir;
        QString error;
        const QString clip = makeTestVideo(dir.path(), &error);
        if (clip.isEmpty())
            QSKIP(qPrintable(error));
        app::VideoPlayerPage page(clip, true, {});
        page.resize(400, 700);
        page.show();
        // Ends on success or failure, so a machine that cannot play the clip is skipped below
        // instead of failing by timeout.
        QTRY_VERIFY_WITH_TIMEOUT(page.isInitialized() || page.hasError(), 30000);
        if (page.hasError())
            QSKIP("Qt Multimedia cannot play the clip here");
        QVERIFY(page.controller());
        QTRY_VERIFY_WITH_TIMEOUT(!page.controller()->frame().isNull(), 20000);
        QCOMPARE(page.controller()->frame().size(), QSize(640, 360));
        // The page starts by itself. A position past 0 counts too, because the short clip may
        // already have ended by this check.
        QTRY_VERIFY_WITH_TIMEOUT(page.isPlaying() || page.positionMs() > 0, 20000);
        // Only a lower bound is checked, so the exact length the media layer reports does not
        // matter.
        QCOMPARE(page.durationMs() > 1500, true);
    }
};

ZUVARO_TEST_MAIN(MediaLayersTest)
#include "tst_media_layers.moc"
