// The desktop notification plug-in against a stand-in notification server that owns
// org.freedesktop.Notifications on the test's own D-Bus session, and the audio player plug-in.
#include "app/core/services/audio/audio_player.h"
#include "modules/media/media_module.h"
#include "plugins/audio_player/audio_player_plugin.h"
#include "plugins/notifications/notifications_plugin.h"
#include "tests/support/notification_server_stand_in.h"
#include "tests/support/plugin_host.h"
#include "tests/support/test_class_runner.h"

#include <QApplication>
#include <QCborMap>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using plugins::test::EventRecorder;
using plugins::test::PluginHost;

namespace {

const QString kService = u"org.freedesktop.Notifications"_s;

// Writes `milliseconds` of silence as 8 kHz mono 8-bit PCM.
bool writeSilence(const QString& path, quint32 milliseconds) {
    // Opening for writing makes the file but not its folder, so callers run mkpath first;
    // otherwise this returns false.
    QFile wav(path);
    if (!wav.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&wav);
    // QDataStream writes big-endian by default while RIFF numbers are little-endian, so this must
    // come before the first number.
    out.setByteOrder(QDataStream::LittleEndian);
    // At 8 kHz and one byte a sample, a millisecond takes 8 bytes: 50 ms gives 400 bytes of sound
    // after a 44-byte header.
    const quint32 samples = 8 * milliseconds;
    // Raw writes put down just the letters; streaming a C string with << would add a length in
    // front and break the header.
    out.writeRawData("RIFF", 4);
    // This size counts what follows the field itself: 36 more header bytes plus the samples, so
    // 436 for 50 ms.
    out << quint32(36 + samples);
    out.writeRawData("WAVEfmt ", 8);
    // These fields must agree with each other: 8000 samples of one channel and one byte make 8000
    // bytes a second and 1 byte a frame.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(8000) << quint16(1)
        << quint16(8);
    out.writeRawData("data", 4);
    out << samples;
    // 8-bit PCM is unsigned, so silence is the midpoint 128; zeros would be the lowest level
    // instead.
    for (quint32 i = 0; i < samples; ++i)
        out << quint8(128);
    // The stream keeps its first error, so this one check stands for all the writes above.
    return out.status() == QDataStream::Ok;
}

// The sounds of the players under test: each one logs what it is told, plays until stopped
// and can be made to end.
struct ScriptedSounds {
    struct Sound : modules::SoundPlayer {
        // Not owned, and written to even from the destructor, so the ScriptedSounds must outlive
        // the plug-in. The tests declare it before the plug-in, which is therefore destroyed
        // first.
        ScriptedSounds* owner;
        // The sound's position in `sounds`, counted from 0 in order of making. It opens each log
        // line and is not the player id: below, player 1 has sound 0.
        int index;
        // Handed in by the plug-in. Nothing in this double calls it, so a sound ends by itself
        // only when a test invokes it.
        std::function<void()> ended;
        Sound(ScriptedSounds* o, int i, std::function<void()> e) : owner(o), index(i), ended(std::move(e)) {}
        // Logging the destruction lets a test tell a sound that was thrown away from one that was
        // merely stopped.
        ~Sound() override { owner->log.append(u"%1 gone"_s.arg(index)); }
        void play(const QUrl& source) override {
            // Just the file name is logged, because the temporary folder in front of it differs
            // from run to run.
            owner->log.append(u"%1 play %2"_s.arg(index).arg(source.fileName()));
        }
        void stop() override { owner->log.append(u"%1 stop"_s.arg(index)); }
    };

    // The returned function holds `this`, so the object must stay where it is for as long as the
    // plug-in may make sounds. The second parameter is ignored, since making a sound here does not
    // fail.
    plugins::AudioPlayerPlugin::SoundPlayerFactory factory() {
        return [this](std::function<void()> ended, QString*) -> std::unique_ptr<modules::SoundPlayer> {
            // The size is read before the append, so the first sound gets index 0.
            auto sound = std::make_unique<Sound>(this, sounds.size(), std::move(ended));
            // The list keeps a bare pointer while ownership goes to the caller. Once a player is
            // disposed its entry must not be used; the log can still be read.
            sounds.append(sound.get());
            return sound;
        };
    }

    QStringList log;
    QList<Sound*> sounds;
};

// An empty asset leaves the key out altogether, which suits create, stop and dispose; an asset
// that is present but empty cannot be sent through this helper.
QCborMap playerCall(qint64 id, const QString& asset = {}) {
    QCborMap map;
    map.insert(u"id"_s, id);
    if (!asset.isEmpty())
        map.insert(u"asset"_s, asset);
    return map;
}

// Keeps the order of arrival and passes over other events. An event without a whole-number id
// shows up as -1, so it fails a comparison instead of vanishing.
QList<qint64> completedIds(const QList<engine::MethodCall>& calls) {
    QList<qint64> ids;
    for (const engine::MethodCall& call : calls) {
        if (call.method == u"onComplete")
            ids.append(call.arguments.toMap().value(u"id"_s).toInteger(-1));
    }
    return ids;
}

}  // namespace

using StandInServer = zuvaro::testing::NotificationServerStandIn;

// Each test builds its own host, so no plug-in state passes from one to the next; the session bus
// is what they share.
class TstNotificationsPlugin : public QObject {
    Q_OBJECT

private:
    // The id is the app's own number for the toast. The server hands out a different one, and the
    // plug-in has to translate between them.
    static QCborMap toast(qint64 id, const QString& title, const QString& body, const QString& payload) {
        QCborMap map;
        map.insert(u"id"_s, id);
        map.insert(u"title"_s, title);
        map.insert(u"body"_s, body);
        map.insert(u"payload"_s, payload);
        return map;
    }
    static QCborMap named(const QString& key, const QString& value) {
        QCborMap map;
        map.insert(key, value);
        return map;
    }

private Q_SLOTS:
    void initTestCase() {
        // A skip in initTestCase skips the whole class, so without a session bus the audio tests
        // do not run either.
        if (!QDBusConnection::sessionBus().isConnected()) {
            QSKIP("open: no D-Bus session bus (run under dbus-run-session)");
        }
    }

    void noServerIsReported() {
        // Guards the premise: with a real desktop's notification service on this bus, the errors
        // expected below would not come.
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kService));
        PluginHost host;
        // Calling show before initialize gets its own error code, although no server is there
        // either.
        const engine::MethodResult before =
            host.call(u"notifications"_s, u"show"_s, toast(1, u"t"_s, u"b"_s, u"7"_s));
        QCOMPARE(before.errorCode(), u"not-initialized"_s);
        // The missing server is already reported by initialize, so the app need not wait for its
        // first toast to learn of it.
        const engine::MethodResult result =
            host.call(u"notifications"_s, u"initialize"_s, named(u"appName"_s, u"Zuvaro"_s));
        QCOMPARE(result.errorCode(), u"unavailable"_s);
    }

    // The rows differ in whether the server lists "body-markup", which alone decides if the body
    // is escaped.
    void bodyIsEscapedOnlyForMarkupServers_data() {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shownBody");
        QTest::newRow("markup server, tag")
            << QStringList{u"body"_s, u"body-markup"_s} << u"<img src=file:///etc/passwd>"_s
            << u"&lt;img src=file:///etc/passwd&gt;"_s;
        // An entity the user typed is escaped once more, "&amp;" becoming "&amp;amp;", so that a
        // server reading markup shows the very characters typed.
        QTest::newRow("markup server, entity stays visible")
            << QStringList{u"body-markup"_s} << u"a &amp; b < c"_s << u"a &amp;amp; b &lt; c"_s;
        // This server does not read markup and would show entities literally, so the body must
        // arrive unchanged.
        QTest::newRow("plain server")
            << QStringList{u"body"_s} << u"<b>bold</b> & more"_s << u"<b>bold</b> & more"_s;
    }

    void bodyIsEscapedOnlyForMarkupServers() {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        QFETCH(QString, shownBody);
        // The server has to be up before initialize, which answers "unavailable" when nobody owns
        // the name.
        StandInServer server(capabilities);
        QVERIFY(server.start());
        PluginHost host;
        QVERIFY(host.call(u"notifications"_s, u"initialize"_s, named(u"appName"_s, u"Zuvaro"_s)).isSuccess());
        const engine::MethodResult result =
            host.call(u"notifications"_s, u"show"_s, toast(123, u"<b>Ann & Bob</b>"_s, body, u"42"_s));
        QVERIFY2(result.isSuccess(), qPrintable(result.errorMessage()));
        QCOMPARE(server.shown.size(), 1);
        // The show call carries no app name; this one was remembered from initialize.
        QCOMPARE(server.shown[0].appName, u"Zuvaro"_s);
        // The summary is plain text by the protocol: it goes as typed.
        QCOMPARE(server.shown[0].summary, u"<b>Ann & Bob</b>"_s);
        QCOMPARE(server.shown[0].body, shownBody);
        // In the notification protocol "default" is the action behind a click on the toast itself,
        // which the tap event relies on.
        QVERIFY(server.shown[0].actions.contains(u"default"_s));
    }

    void sameIdReplacesAndTapsCarryThePayload() {
        StandInServer server({u"body"_s});
        QVERIFY(server.start());
        PluginHost host;
        EventRecorder events(&host.messenger, u"notifications/events"_s);
        QVERIFY(host.call(u"notifications"_s, u"initialize"_s, named(u"appName"_s, u"Zuvaro"_s)).isSuccess());
        QVERIFY(
            host.call(u"notifications"_s, u"show"_s, toast(5, u"A"_s, u"one"_s, u"chat-1"_s)).isSuccess());
        QVERIFY(
            host.call(u"notifications"_s, u"show"_s, toast(5, u"A"_s, u"two"_s, u"chat-1"_s)).isSuccess());
        QVERIFY(
            host.call(u"notifications"_s, u"show"_s, toast(6, u"B"_s, u"three"_s, u"chat-2"_s)).isSuccess());
        QCOMPARE(server.shown.size(), 3);
        // Zero asks the server for a new toast; a server id asks it to replace that one. The
        // second show of id 5 therefore sends 41, while id 6 starts from zero again.
        QCOMPARE(server.shown[0].replaces, 0u);
        QCOMPARE(server.shown[1].replaces, 41u);
        QCOMPARE(server.shown[2].replaces, 0u);

        // 42 is the server's number for app id 6, so the event must carry that toast's payload,
        // "chat-2".
        server.activate(42);
        // The signal travels over the bus, so the event arrives only once the event loop has run.
        QTRY_COMPARE(events.calls.size(), 1);
        QCOMPARE(events.calls[0].method, u"onTap"_s);
        QCOMPARE(events.calls[0].arguments.toMap().value(u"payload"_s).toString(), u"chat-2"_s);

        // The caller names app id 5, and the server must be asked to close its own 41.
        QVERIFY(host.call(u"notifications"_s, u"cancel"_s, QCborMap{{u"id"_s, 5}}).isSuccess());
        QTRY_COMPARE(server.closed, QList<uint>{41u});
        // An id without a toast is fine and asks nothing.
        QVERIFY(host.call(u"notifications"_s, u"cancel"_s, QCborMap{{u"id"_s, 99}}).isSuccess());
        QCOMPARE(server.closed.size(), 1);

        // A close the server refuses is answered as a failure.
        server.failClose = u"org.freedesktop.DBus.Error.Failed"_s;
        // Toast 6 is still known after its tap, so this cancel does reach the server and meets the
        // refusal.
        const engine::MethodResult refused =
            host.call(u"notifications"_s, u"cancel"_s, QCborMap{{u"id"_s, 6}});
        QCOMPARE(refused.errorCode(), u"cancel-failed"_s);
        QVERIFY2(refused.errorMessage().contains(u"refuses"_s), qPrintable(refused.errorMessage()));
    }

    void audioAssetsStayInsideTheirFolder_data() {
        QTest::addColumn<QString>("asset");
        QTest::addColumn<bool>("inside");
        QTest::newRow("tone") << u"sounds/coin.mp3"_s << true;
        QTest::newRow("parent folder") << u"../secret.mp3"_s << false;
        // One step down and two up ends above the root, although the path begins inside it;
        // looking at the start alone would let it through.
        QTest::newRow("climbs out midway") << u"sounds/../../x.mp3"_s << false;
        QTest::newRow("absolute") << u"/etc/passwd"_s << false;
        // An empty asset must be refused and not resolve to the root folder itself.
        QTest::newRow("empty") << QString() << false;
    }

    void audioAssetsStayInsideTheirFolder() {
        QFETCH(QString, asset);
        QFETCH(bool, inside);
        QTemporaryDir root;
        // The temporary folder is empty, so the path alone is judged here and the file need not
        // exist. An empty result means refused.
        const QString file = plugins::AudioPlayerPlugin::resolveAsset(root.path(), asset);
        QCOMPARE(!file.isEmpty(), inside);
        // The slash in the comparison matters: without it a neighbour such as "/tmp/ab2" would
        // count as inside "/tmp/ab".
        if (inside) {
            QVERIFY(file.startsWith(root.path() + u'/'));
        }
    }

    void audioPlaysOnceAndReportsTheEnd() {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(u"sounds"_s));
        QVERIFY(writeSilence(root.filePath(u"sounds/tick.wav"_s), 50));

        PluginHost host;
        // No factory is passed, so the plug-in uses its own sound player here, unlike the tests
        // with ScriptedSounds. Declared after the host, it is also destroyed before it.
        plugins::AudioPlayerPlugin plugin(host.registrar(u"audio_test"_s), root.path(), nullptr);
        EventRecorder events(&host.messenger, u"audio_test/events"_s);
        QVERIFY(host.call(u"audio_test"_s, u"create"_s, playerCall(3)).isSuccess());
        // A path leading out of the folder and a missing file get different codes. Neither refused
        // call may report an end, or the count of one below would be exceeded.
        QCOMPARE(host.call(u"audio_test"_s, u"play"_s, playerCall(3, u"../tick.wav"_s)).errorCode(),
                 u"invalid-argument"_s);
        QCOMPARE(host.call(u"audio_test"_s, u"play"_s, playerCall(3, u"sounds/none.wav"_s)).errorCode(),
                 u"not-found"_s);
        QVERIFY(host.call(u"audio_test"_s, u"play"_s, playerCall(3, u"sounds/tick.wav"_s)).isSuccess());
        // Played to its end, or refused by a machine without sound: either way it is over once.
        QTRY_COMPARE_WITH_TIMEOUT(events.calls.size(), 1, 15000);
        QCOMPARE(completedIds(events.calls), QList<qint64>{3});
    }

    // The ids have fixed roles set up by the test body: 1 is a live player, 2 was made and
    // disposed, 9 never existed.
    void audioPlayerCallsAreChecked_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QCborMap>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("play without an id")
            << u"play"_s << QCborMap{{u"asset"_s, u"sounds/a.wav"_s}} << u"invalid-argument"_s;
        // The text "1" is not converted to a number; if it were, the answer would be "exists", as
        // player 1 is there.
        QTest::newRow("id of another kind")
            << u"create"_s << QCborMap{{u"id"_s, u"1"_s}} << u"invalid-argument"_s;
        QTest::newRow("play on an id never made")
            << u"play"_s << playerCall(9, u"sounds/a.wav"_s) << u"no-player"_s;
        QTest::newRow("stop on an id never made") << u"stop"_s << playerCall(9) << u"no-player"_s;
        QTest::newRow("play on a disposed id")
            << u"play"_s << playerCall(2, u"sounds/a.wav"_s) << u"no-player"_s;
        QTest::newRow("create on a taken id") << u"create"_s << playerCall(1) << u"exists"_s;
        // An empty error stands for success: disposing of an unknown id is allowed, unlike playing
        // or stopping it.
        QTest::newRow("dispose of an id never made") << u"dispose"_s << playerCall(9) << QString();
    }

    void audioPlayerCallsAreChecked() {
        QFETCH(QString, method);
        QFETCH(QCborMap, arguments);
        QFETCH(QString, error);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(u"sounds"_s));
        QVERIFY(writeSilence(root.filePath(u"sounds/a.wav"_s), 10));
        ScriptedSounds sounds;
        PluginHost host;
        plugins::AudioPlayerPlugin plugin(host.registrar(u"audio_test"_s), root.path(), nullptr,
                                          sounds.factory());
        // This state must be in place before the row's call, since "taken" and "disposed" depend
        // on it.
        QVERIFY(host.call(u"audio_test"_s, u"create"_s, playerCall(1)).isSuccess());
        QVERIFY(host.call(u"audio_test"_s, u"create"_s, playerCall(2)).isSuccess());
        QVERIFY(host.call(u"audio_test"_s, u"dispose"_s, playerCall(2)).isSuccess());
        const engine::MethodResult result = host.call(u"audio_test"_s, method, arguments);
        if (error.isEmpty())
            QVERIFY2(result.isSuccess(), qPrintable(result.errorMessage()));
        else
            QCOMPARE(result.errorCode(), error);
        // No row may touch a sound. The log also lacks a "gone" for the disposed player 2, so
        // creating a player does not make its sound yet; that happens at the first play.
        QVERIFY(sounds.log.isEmpty());
    }

    void audioPlayersByIdPlaySideBySide() {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(u"sounds"_s));
        QVERIFY(writeSilence(root.filePath(u"sounds/a.wav"_s), 10));
        QVERIFY(writeSilence(root.filePath(u"sounds/b.wav"_s), 10));
        ScriptedSounds sounds;
        PluginHost host;
        plugins::AudioPlayerPlugin plugin(host.registrar(u"audio_test"_s), root.path(), nullptr,
                                          sounds.factory());
        EventRecorder events(&host.messenger, u"audio_test/events"_s);
        QVERIFY(host.call(u"audio_test"_s, u"create"_s, playerCall(1)).isSuccess());
        QVERIFY(host.call(u"audio_test"_s, u"create"_s, playerCall(2)).isSuccess());
        QVERIFY(host.call(u"audio_test"_s, u"play"_s, playerCall(1, u"sounds/a.wav"_s)).isSuccess());
        QVERIFY(host.call(u"audio_test"_s, u"play"_s, playerCall(2, u"sounds/b.wav"_s)).isSuccess());
        // Each play stops the player's sound first, even when nothing was playing, and leaves the
        // other player's sound alone.
        QCOMPARE(sounds.log, (QStringList{u"0 stop"_s, u"0 play a.wav"_s, u"1 stop"_s, u"1 play b.wav"_s}));

        // Stopping one player ends its sound alone.
        sounds.log.clear();
        QVERIFY(host.call(u"audio_test"_s, u"stop"_s, playerCall(1)).isSuccess());
        // A stop counts as an end as well, so the id is reported without the sound's own callback
        // being called.
        QTRY_COMPARE(completedIds(events.calls), QList<qint64>{1});
        QCOMPARE(sounds.log, QStringList{u"0 stop"_s});
        // A second stop reports nothing more.
        QVERIFY(host.call(u"audio_test"_s, u"stop"_s, playerCall(1)).isSuccess());

        // A new sound on player 2 cuts its own sound short, which counts as its end.
        QVERIFY(host.call(u"audio_test"_s, u"play"_s, playerCall(2, u"sounds/a.wav"_s)).isSuccess());
        // The second stop of player 1 is checked here too: had it reported, another 1 would stand
        // in the list.
        QTRY_COMPARE(completedIds(events.calls), (QList<qint64>{1, 2}));
        // The end of the new sound is told once, under its player's id.
        sounds.sounds[1]->ended();
        // The repeated call is deliberate: a sound may announce its end twice, and the plug-in
        // must pass on only the first.
        sounds.sounds[1]->ended();
        QTRY_COMPARE(completedIds(events.calls), (QList<qint64>{1, 2, 2}));

        // A disposed player's sound goes unreported; the other player is untouched.
        QVERIFY(host.call(u"audio_test"_s, u"play"_s, playerCall(1, u"sounds/b.wav"_s)).isSuccess());
        // Cleared after the play, so the log then holds what dispose does and nothing else.
        sounds.log.clear();
        QVERIFY(host.call(u"audio_test"_s, u"dispose"_s, playerCall(1)).isSuccess());
        // Dispose destroys the sound at once without a stop before it.
        QCOMPARE(sounds.log, QStringList{u"0 gone"_s});
        // The list already has the expected value, so a retrying comparison would pass
        // immediately. A fixed wait gives an unwanted event time to arrive.
        QTest::qWait(20);
        QCOMPARE(completedIds(events.calls), (QList<qint64>{1, 2, 2}));
    }

    void audioPlayerHandlesHearTheirOwnEnds() {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(u"sounds"_s));
        // A full second of sound, so that the second player's stop comes while it can still be
        // playing.
        QVERIFY(writeSilence(root.filePath(u"sounds/long.wav"_s), 1000));
        PluginHost host;
        // The handles below talk to the channel named "audio_player", so the plug-in must be
        // registered under exactly that name here.
        plugins::AudioPlayerPlugin plugin(host.registrar(u"audio_player"_s), root.path(), nullptr);
        {
            // Both handles share one events channel and pick out their own ends by id. The block
            // ends their lives before the final check of the channel.
            app::AudioPlayer first(nullptr, &host.messenger);
            app::AudioPlayer second(nullptr, &host.messenger);
            QVERIFY(first.id() != second.id());
            QSignalSpy firstDone(&first, &app::AudioPlayer::completed);
            QSignalSpy secondDone(&second, &app::AudioPlayer::completed);
            // waitFor runs the event loop until the coroutine is done, so replies can come in
            // meanwhile.
            const engine::MethodResult started = QCoro::waitFor(first.play(u"sounds/long.wav"_s));
            QVERIFY2(started.isSuccess(), qPrintable(started.errorMessage()));
            QVERIFY(QCoro::waitFor(second.play(u"sounds/long.wav"_s)).isSuccess());
            QVERIFY(QCoro::waitFor(second.stop()).isSuccess());
            QTRY_COMPARE(secondDone.size(), 1);
            // The first one's sound ends by itself (or fails at once without an audio output).
            QTRY_COMPARE_WITH_TIMEOUT(firstDone.size(), 1, 15000);
            // Checked again after the first one's end, which must not have reached the second
            // handle.
            QCOMPARE(secondDone.size(), 1);

            first.dispose();
            // The plug-in's own code for a disposed id is "no-player", so "disposed" is the
            // handle's answer.
            QCOMPARE(QCoro::waitFor(first.play(u"sounds/long.wav"_s)).errorCode(), u"disposed"_s);
        }
        // With the last handle gone nobody listens on the events channel any more.
        QVERIFY(!host.messenger.hasHandler(u"audio_player/events"_s));
    }
};

ZUVARO_TEST_MAIN(TstNotificationsPlugin)
#include "tst_notifications_plugin.moc"
