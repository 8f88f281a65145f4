// Voice rows over the service double with the audio plug-in played on its channel: playback
// and the one voice at a time, the transcript and its request, the per-request clients' shared
// token refresh, and the rules of the bars and the duration texts.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/request_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/audio/audio_player.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_state.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_voice.h"
#include "app/shared/utils/media_duration.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/state/provider_container.h"
#include "tests/message_rows/rows_fixture.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/audio_platform.h"
#include "tests/support/emoji_store_world.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_voice_routes.h"
#include "tests/support/screenshots.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <iostream>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace zuvaro::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Its presence in the environment turns this binary from a test run into a printer of one line of
// bar heights. main tests whether it is set and does not look at the value.
constexpr const char* kPrintBarsVariable = "ZUVARO_PRINT_VOICE_BARS";

// The media address is built from the id, so "va" gives "/uploads/voice/va.m4a". The 4000 ms
// length is what the progress and duration checks below count with: a position of 1500 is 1500 /
// 4000 = 0.375, and the idle text is 0:04. A case that needs another length or address changes the
// returned copy.
MessageItem voiceMessage(const QString& id, bool outgoing = false) {
    MessageItem item = messageFixture(u""_s, outgoing, MessageItemType::voice);
    item.id = id;
    item.chatId = u"chat-7"_s;
    item.mediaUrl = u"/uploads/voice/"_s + id + u".m4a"_s;
    item.mediaDuration = 4000;
    return item;
}

// Seventeen significant digits are enough to tell any two doubles apart, so equal lines from two
// processes mean equal heights, not merely heights that round alike.
QString barsLine() {
    QStringList values;
    for (const qreal height : voice_rules::barHeights(24))
        values.append(QString::number(height, 'g', 17));
    return values.join(u' ');
}

}  // namespace

// Each case, and each data row, runs between init and cleanup with a service world and an audio
// double of its own, so request counts and player logs start empty. The window is built by the
// first call of show, so cases about pure rules never open one.
class VoiceMessagesTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<StoreWorld> m_world;
    std::unique_ptr<AudioPlatform> m_audio;
    std::unique_ptr<QWidget> m_window;
    QVBoxLayout* m_layout = nullptr;
    // The access token as it was right after sign-in, kept as a copy so that a case can expire it
    // on the service and later tell the renewed token from it.
    QString m_token;

    ProviderContainer& container() { return m_world->container(); }
    FakeService& service() { return m_world->service(); }

    // Bubbles go in before the closing stretch, hence count() - 1: the first lands at index 0, the
    // second at index 1, and they stack from the top in the order shown. The window owns them
    // through the layout, so a returned pointer holds until the case deletes the bubble or cleanup
    // drops the window.
    MessageBubble* show(const MessageItem& item) {
        if (!m_window) {
            m_window = std::make_unique<QWidget>();
            m_layout = new QVBoxLayout(m_window.get());
            m_layout->setContentsMargins(0, 0, 0, 0);
            m_layout->addStretch();
            m_window->resize(420, 800);
            m_window->show();
            // QVERIFY returns without a value and so cannot stand in a function that returns a
            // bubble; a window that is not exposed in time leaves a warning and the case goes on.
            if (!QTest::qWaitForWindowExposed(m_window.get()))
                qWarning("window not exposed");
        }
        MessageBubble* bubble = makeBubble(container(), bubbleOptions(item));
        m_layout->insertWidget(m_layout->count() - 1, bubble);
        // Posted layout events have to run first, since the tap helpers work out their points from
        // the bubble's laid-out content rectangle.
        QCoreApplication::processEvents();
        return bubble;
    }

    // The facts are returned by value and describe the bubble at the moment of the call. Read them
    // again after each step; a copy kept across a tap would still hold the old texts and flags.
    static VoiceBubbleFacts facts(MessageBubble* bubble) { return voiceBubbleFacts(*bubble->content()); }
    static VoicePlaybackState* state(MessageBubble* bubble) { return facts(bubble).state; }

    // The click goes to the bubble itself, so the point, 30 by 30 into the content, is shifted by
    // the content's corner into bubble coordinates.
    void tapPlay(MessageBubble* bubble) {
        const QPoint at = (bubble->contentRect().topLeft() + QPointF(30, 30)).toPoint();
        QTest::mouseClick(bubble, Qt::LeftButton, {}, at);
    }
    // The button's rectangle is relative to the content and needs the same shift as in tapPlay. It
    // is read anew for each tap, so the click follows the button if the panel or a longer label
    // has moved it.
    void tapTranscript(MessageBubble* bubble) {
        const QRectF button = facts(bubble).buttonRect.translated(bubble->contentRect().topLeft());
        QTest::mouseClick(bubble, Qt::LeftButton, {}, button.center().toPoint());
    }

    // The list grows over the whole case, so checks on its size count every transcript request
    // since init, a retry after a 401 included.
    QList<RecordedRequest> transcribeRequests() const {
        return m_world->service().requestsTo(u"/api/v1/message/voice/transcribe"_s, "POST");
    }

private Q_SLOTS:
    void initTestCase() {
        // Where the rows paint their texts: English unless a case says otherwise.
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
    }

    // The token can be read only once signIn has run. The check that it is not empty keeps the
    // later comparisons of authorization headers and renewed tokens from passing on two empty
    // strings.
    void init() {
        m_world = std::make_unique<StoreWorld>();
        QVERIFY(m_world->start());
        m_world->signIn(u"ann"_s);
        m_token = container().read(apiClientProvider).token().value_or(QString());
        QVERIFY(!m_token.isEmpty());
        m_audio = std::make_unique<AudioPlatform>();
    }

    // The order matters. The bubbles go first, while the container they were made with and the
    // audio double their players talk to still exist; the drain then lets work they left behind
    // finish before the double and finally the world are taken down. The layout belongs to the
    // window, so its pointer is just cleared.
    void cleanup() {
        m_window.reset();
        m_layout = nullptr;
        m_world->drain();
        m_audio.reset();
        m_world.reset();
    }

    // ---- the bars and the formatters ----

    void barHeightsAreTheSameInAnotherProcess() {
        // A second process is the point here: heights drawn from something seeded per process, as
        // Qt's hashes are by default, would agree within one run and differ between two.
        const QString here = barsLine();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kPrintBarsVariable), u"1"_s);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        // Output is read after the child has ended, so the line is complete; trimmed() takes off
        // the line break that main writes after it.
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), here);
        // Every bar between 30 % and 100 % of the height.
        for (const qreal height : voice_rules::barHeights(24)) {
            // The lower bound is 0.3 * 24 = 7.2, with a small allowance for rounding in the
            // product. The upper bound is strict: no bar reaches the full 24.
            QVERIFY(height >= 0.3 * 24 - 1e-9);
            QVERIFY(height < 24);
        }
    }

    void barPositions_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("x");
        // The expected layout in a width of 100: twenty bars of 3 take 60, and the other 40 are
        // shared by the 19 gaps, so a step is 3 + 40 / 19, about 5.105. Positions are bar centres,
        // hence the 1.5: bar 0 is at 1.5 and bar 19 at 1.5 + 57 + 40 = 98.5, which makes its edge
        // meet the width.
        const double step = 3 + (100 - 60) / 19.0;
        for (const int i : {0, 1, 10, 19})
            QTest::addRow("bar %d", i) << i << 1.5 + i * step;
    }
    void barPositions() {
        QFETCH(int, index);
        QFETCH(double, x);
        QCOMPARE(voice_rules::barX(index, 100), x);
    }

    // A total of 0 has to give 0 and not a division by zero. A position past the end gives more
    // than 1, as 5000 / 4000 = 1.25, so code that draws from this value must cope with that.
    void progressRule_data() {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("progress");
        QTest::newRow("half") << qint64(2000) << qint64(4000) << 0.5;
        QTest::newRow("no length") << qint64(2000) << qint64(0) << 0.0;
        QTest::newRow("beyond the length, not clamped") << qint64(5000) << qint64(4000) << 1.25;
    }
    void progressRule() {
        QFETCH(qint64, position);
        QFETCH(qint64, total);
        QFETCH(double, progress);
        QCOMPARE(voice_rules::progressOf(position, total), progress);
    }

    // Minutes are not carried into hours, so 75 minutes read 75:00. Seconds have two digits, and a
    // started second is cut off rather than rounded up: 999 ms is still 0:00.
    void mediaDuration_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("5 s") << qint64(5000) << u"0:05"_s;
        QTest::newRow("90 s") << qint64(90000) << u"1:30"_s;
        QTest::newRow("75 min") << qint64(75 * 60000) << u"75:00"_s;
        QTest::newRow("under a second") << qint64(999) << u"0:00"_s;
    }
    void mediaDuration() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(formatMediaDuration(std::chrono::milliseconds(ms)), text);
    }

    // "FILE" and "URI" are placeholders. The temporary file does not exist while the rows are
    // made, so the test function swaps in its path or its file URI.
    void localVoicePath_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("found");
        QTest::newRow("blank") << u"   "_s << false;
        QTest::newRow("null") << u"null"_s << false;
        QTest::newRow("undefined") << u"UNDEFINED"_s << false;
        QTest::newRow("web") << u"https://example.test/a.m4a"_s << false;
        QTest::newRow("protocol-relative") << u"//example.test/a.m4a"_s << false;
        QTest::newRow("the file") << u"FILE"_s << true;
        QTest::newRow("its file URI") << u"URI"_s << true;
        QTest::newRow("a missing file") << u"/no/such/voice.m4a"_s << false;
    }
    void localVoicePath() {
        QFETCH(QString, value);
        QFETCH(bool, found);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"v.m4a"_s);
        // The file has to exist for the two positive rows, and its content does not matter. The
        // unnamed QFile closes it at the end of the statement.
        QFile(file).open(QIODevice::WriteOnly);
        // The path is wrapped in blanks to show that the rule trims the value before it looks for
        // the file.
        if (value == u"FILE")
            value = u"  "_s + file + u" "_s;
        else if (value == u"URI")
            value = QUrl::fromLocalFile(file).toString();
        const std::optional<QString> path = voice_rules::existingLocalVoicePath(value);
        QCOMPARE(path.has_value(), found);
        // Both sides are made canonical because a temporary folder may be reached through a
        // symbolic link, and the same file would then have two spellings.
        if (found)
            QCOMPARE(QFileInfo(*path).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
    }

    // ---- playback ----

    // A then B: A stops, is released and shows the play icon; B plays. A again plays from the
    // start with a new player, and B stops.
    void oneVoiceAtATime() {
        MessageBubble* a = show(voiceMessage(u"va"_s));
        MessageBubble* b = show(voiceMessage(u"vb"_s));
        tapPlay(a);
        QTRY_VERIFY(state(a)->isPlaying());
        // Players are told apart by the id the audio double saw in the latest play call; the three
        // ids of this case prove that every start after a switch used a new player.
        const qint64 first = m_audio->lastPlayedId();
        QCOMPARE(VoicePlaybackState::activeMessageId(), u"va"_s);
        tapPlay(b);
        QTRY_VERIFY(state(b)->isPlaying());
        QVERIFY(!state(a)->isPlaying());
        QVERIFY(m_audio->isDisposed(first));
        // The log keeps the calls in order, so the positions show that the old player was stopped
        // before it was disposed.
        QVERIFY(m_audio->log().indexOf(u"stop %1"_s.arg(first)) <
                m_audio->log().indexOf(u"dispose %1"_s.arg(first)));
        const qint64 second = m_audio->lastPlayedId();
        QVERIFY(second != first);
        QCOMPARE(VoicePlaybackState::activeMessageId(), u"vb"_s);
        tapPlay(a);
        QTRY_VERIFY(state(a)->isPlaying());
        const qint64 third = m_audio->lastPlayedId();
        QVERIFY(third != first && third != second);
        // No waiting here, unlike in rebuiltRowKeepsPlaying: by the time the new voice reports
        // that it plays, the former one must already be gone.
        QVERIFY(m_audio->isDisposed(second));
        QVERIFY(!state(b)->isPlaying());
        // Each start is set up as a voice: stop mode, a stop, the volume, then the play.
        const QStringList log = m_audio->log();
        // Searching from the end finds the latest start, and the slice holds the three calls
        // before it and the play itself. The release mode is not part of that slice, so it is
        // checked on its own below.
        const int play = int(log.lastIndexOf(u"play %1"_s.arg(third)));
        QCOMPARE(log.mid(play - 3, 4),
                 (QStringList{u"stop %1"_s.arg(third), u"setAudioContext %1"_s.arg(third),
                              u"setVolume %1"_s.arg(third), u"play %1"_s.arg(third)}));
        QCOMPARE(m_audio->callsOf(u"setReleaseMode"_s).last().arguments.toMap().value(u"mode"_s).toString(),
                 u"stop"_s);
    }

    // A paused voice starts over from the beginning when tapped again.
    void pausedVoiceStartsOver() {
        MessageBubble* bubble = show(voiceMessage(u"vp"_s));
        tapPlay(bubble);
        QTRY_VERIFY(state(bubble)->isPlaying());
        const qint64 id = m_audio->lastPlayedId();
        // While playing, the text shows the position cut to whole seconds, so 1500 ms read 0:01
        // and not 0:02.
        m_audio->sendPosition(id, 1500);
        QTRY_COMPARE(state(bubble)->positionMs(), qint64(1500));
        QCOMPARE(facts(bubble).lengthText, u"0:01"_s);
        tapPlay(bubble);
        QTRY_VERIFY(!state(bubble)->isPlaying());
        QCOMPARE(m_audio->log().last(), u"pause %1"_s.arg(id));
        // Paused: the full length again, the played bars stay.
        QCOMPARE(facts(bubble).lengthText, u"0:04"_s);
        QCOMPARE(state(bubble)->progress(), 0.375);
        // The count is taken before the third tap, because the restart uses the same player and
        // its id alone could not show that a new play call was made.
        const int before = int(m_audio->callsOf(u"play"_s).size());
        tapPlay(bubble);
        QTRY_VERIFY(state(bubble)->isPlaying());
        QCOMPARE(m_audio->callsOf(u"play"_s).size(), before + 1);
        QCOMPARE(m_audio->lastPlayedId(), id);  // the same player, started again
        QVERIFY(m_audio->log().contains(u"stop %1"_s.arg(id)));
        // The end: position 0, idle, the wave reset.
        m_audio->complete(id);
        QTRY_VERIFY(!state(bubble)->isPlaying());
        QCOMPARE(state(bubble)->positionMs(), qint64(0));
        QCOMPARE(state(bubble)->waveValue(), 0.0);
        QCOMPARE(VoicePlaybackState::activeMessageId(), u"vp"_s);  // the slot keeps it
    }

    // The rows give the order of choice: an existing local file wins over the address, a local
    // path that is missing falls back to it, and with neither there is nothing to play. A media
    // address such as "/home/u/x.m4a" looks like a local path but is still asked of the media
    // host.
    void sources_data() {
        QTest::addColumn<QString>("localPath");
        QTest::addColumn<QString>("mediaUrl");
        QTest::addColumn<QString>("expected");  // "file", "url:<suffix>" or "none"
        QTest::newRow("a file URI of an existing file") << u"URI"_s << u"/uploads/voice/x.m4a"_s << u"file"_s;
        QTest::newRow("null and no address") << u"null"_s << QString() << u"none"_s;
        QTest::newRow("a server path is asked of the media host")
            << QString() << u"/home/u/x.m4a"_s << u"url:/home/u/x.m4a"_s;
        QTest::newRow("an upload path")
            << u"/gone/x.m4a"_s << u"/uploads/voice/y.m4a"_s << u"url:/uploads/voice/y.m4a"_s;
    }
    void sources() {
        QFETCH(QString, localPath);
        QFETCH(QString, mediaUrl);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"mine.m4a"_s);
        QFile(file).open(QIODevice::WriteOnly);
        MessageItem item = voiceMessage(u"vs"_s);
        // "URI" is replaced by the file URI of the temporary file; the other values go into the
        // message as they stand.
        item.localPath = localPath == u"URI" ? QUrl::fromLocalFile(file).toString() : localPath;
        item.mediaUrl = mediaUrl.isNull() ? std::optional<QString>() : mediaUrl;
        if (mediaUrl.isNull())
            item.mediaUrl = QString();
        MessageBubble* bubble = show(item);
        tapPlay(bubble);
        if (expected == u"none") {
            QTRY_VERIFY(PlainSnackBar::current(PlainSnackBar::defaultHost(bubble)));
            PlainSnackBar* bar = PlainSnackBar::current(PlainSnackBar::defaultHost(bubble));
            QCOMPARE(bar->text(), u"Voice file is unavailable. Please try again later."_s);
            QCOMPARE(bar->background(), PlainSnackBar::failureBackground());
            QVERIFY(m_audio->callsOf(u"play"_s).isEmpty());
            // The tapped message takes the active slot even though nothing was played, so the slot
            // by itself does not mean that a voice is sounding.
            QCOMPARE(VoicePlaybackState::activeMessageId(), u"vs"_s);
            return;
        }
        QTRY_VERIFY(state(bubble)->isPlaying());
        const QCborMap arguments = m_audio->lastPlayArguments();
        if (expected == u"file") {
            // The player must get the file under "file" and no "url" at all; for an address it is
            // the other way round.
            QCOMPARE(QFileInfo(arguments.value(u"file"_s).toString()).canonicalFilePath(),
                     QFileInfo(file).canonicalFilePath());
            QVERIFY(!arguments.contains(u"url"_s));
        } else {
            QVERIFY(!arguments.contains(u"file"_s));
            const QUrl url(arguments.value(u"url"_s).toString());
            // The row knows only the path, since the double's host and port are known at run time;
            // they are compared with the service's media base. mid(4) drops the "url:" mark from
            // the expected text.
            QCOMPARE(url.host(), service().mediaBaseUrl().host());
            QCOMPARE(url.port(), service().mediaBaseUrl().port());
            QVERIFY2(url.path().endsWith(expected.mid(4)), qPrintable(url.toString()));
        }
    }

    // A failing start logs and shows the red bar; the flags stay.
    void failedPlayShowsTheBar() {
        // Set before the tap, so that the very first play call is refused.
        m_audio->failPlays = true;
        MessageBubble* bubble = show(voiceMessage(u"vf"_s));
        // The expected warning must be announced before the tap that causes it. QTest also fails
        // the case if the message never comes, so this line checks the logging too.
        QTest::ignoreMessage(QtWarningMsg, "[VoiceBubble] Play error: the decoder refused the file");
        tapPlay(bubble);
        QTRY_VERIFY(PlainSnackBar::current(PlainSnackBar::defaultHost(bubble)));
        QCOMPARE(PlainSnackBar::current(PlainSnackBar::defaultHost(bubble))->text(),
                 u"Playback failed. Please try again."_s);
        QVERIFY(!state(bubble)->isPlaying());
    }

    // Without a length the bubble shows 0:00 and its bars stay unplayed while it plays.
    void noLengthShowsZero() {
        MessageItem item = voiceMessage(u"vz"_s);
        // With no length the total counts as 0 and progress stays 0.0 by the rule in progressRule,
        // while the position itself still moves to 800.
        item.mediaDuration.reset();
        MessageBubble* bubble = show(item);
        QCOMPARE(facts(bubble).lengthText, u"0:00"_s);
        tapPlay(bubble);
        QTRY_VERIFY(state(bubble)->isPlaying());
        m_audio->sendPosition(m_audio->lastPlayedId(), 800);
        QTRY_COMPARE(state(bubble)->positionMs(), qint64(800));
        QCOMPARE(state(bubble)->progress(), 0.0);
    }

    // Two rows of one message share its state: going away, the idle one leaves the voice playing
    // and the next start of another voice still stops it.
    void twoRowsOfOneMessage() {
        MessageBubble* first = show(voiceMessage(u"vt"_s));
        MessageBubble* second = show(voiceMessage(u"vt"_s));
        // Both rows hold the same state object, not two equal ones, which is why a tap on the
        // second row shows as playing in the first.
        QCOMPARE(state(first), state(second));
        tapPlay(second);
        QTRY_VERIFY(state(first)->isPlaying());
        const qint64 playing = m_audio->lastPlayedId();
        // Deleting one row must not release the shared state while another row still uses it. The
        // events are run so that a release put off to the event loop would show up in the next two
        // checks.
        delete first;
        QCoreApplication::processEvents();
        QVERIFY(state(second)->isPlaying());
        QVERIFY(!m_audio->isDisposed(playing));
        MessageBubble* other = show(voiceMessage(u"vo"_s));
        tapPlay(other);
        QTRY_VERIFY(state(other)->isPlaying());
        QVERIFY(m_audio->isDisposed(playing));
        QVERIFY(!state(second)->isPlaying());
    }

    // A row rebuilt while its voice plays (a reaction arrives) keeps playing where it is; a
    // message that leaves the screen stops its voice and empties the slot.
    void rebuiltRowKeepsPlaying() {
        MessageItem item = voiceMessage(u"vr"_s);
        MessageBubble* bubble = show(item);
        tapPlay(bubble);
        QTRY_VERIFY(state(bubble)->isPlaying());
        const qint64 id = m_audio->lastPlayedId();
        m_audio->sendPosition(id, 2200);
        QTRY_COMPARE(state(bubble)->positionMs(), qint64(2200));
        // A guarded pointer turns null when the state is destroyed, so it can prove both that the
        // state outlived the first row and that it went away after the second.
        QPointer<VoicePlaybackState> held = state(bubble);
        // For a moment no row holds the state, since the new one is made only after the old is
        // deleted. No events run in between, and the state has to survive that gap; if it were
        // released together with its last row, a rebuild would cut the voice off.
        delete bubble;
        item.reactions = QList<MessageReaction>{MessageReaction{u"👍"_s, u"u-bob"_s, u"Bob"_s, {}}};
        MessageBubble* rebuilt = show(item);
        QCoreApplication::processEvents();
        QCOMPARE(state(rebuilt), held.data());
        QVERIFY(state(rebuilt)->isPlaying());
        QCOMPARE(state(rebuilt)->positionMs(), qint64(2200));
        QVERIFY(!m_audio->isDisposed(id));
        delete rebuilt;
        // With no new row taking it over, the state is let go a little later, from the event loop,
        // hence the waiting check.
        QTRY_VERIFY(!held);
        QTRY_VERIFY(m_audio->isDisposed(id));  // a one-way call, delivered from the event loop
        QCOMPARE(VoicePlaybackState::activeMessageId(), QString());
    }

    // Position reports repaint the progress column only, not the whole bubble.
    void positionRepaintsOnlyTheColumn() {
        MessageBubble* bubble = show(voiceMessage(u"vc"_s));
        tapPlay(bubble);
        QTRY_VERIFY(state(bubble)->isPlaying());
        QWidget* view = facts(bubble).view;
        QVERIFY(view);
        // The spy is attached once the voice is playing, so signals from the start do not count.
        // The position must then reach 1000 without a single changed(), the signal that stands
        // here for a repaint of more than the column.
        QSignalSpy changed(state(bubble), &VoicePlaybackState::changed);
        m_audio->sendPosition(m_audio->lastPlayedId(), 1000);
        QTRY_COMPARE(state(bubble)->positionMs(), qint64(1000));
        QCOMPARE(changed.size(), 0);
    }

    // ---- the transcript ----

    void transcriptRequest() {
        MessageBubble* bubble = show(voiceMessage(u"vq"_s));
        tapTranscript(bubble);
        QTRY_COMPARE(transcribeRequests().size(), 1);
        const RecordedRequest request = transcribeRequests().first();
        // The whole body is compared, so a field too many fails as well as one missing.
        QCOMPARE(request.jsonObject(), (QJsonObject{{u"chat_id"_s, u"chat-7"_s}, {u"msg_id"_s, u"vq"_s}}));
        QCOMPARE(request.header("authorization"), QByteArray("Bearer ") + m_token.toUtf8());
        QTRY_COMPARE(facts(bubble).panelText, u"transcribed vq"_s);
        QCOMPARE(facts(bubble).buttonText, u"Hide"_s);
        // Known now: hiding and showing sends nothing.
        tapTranscript(bubble);
        // Hiding and showing a known transcript takes effect within the click, so these checks do
        // not wait.
        QCOMPARE(facts(bubble).panelText, QString());
        QCOMPARE(facts(bubble).buttonText, u"Text"_s);
        tapTranscript(bubble);
        QCOMPARE(facts(bubble).panelText, u"transcribed vq"_s);
        // A request sent by mistake would leave from the event loop; running it gives such a
        // request the chance to be counted.
        QCoreApplication::processEvents();
        QCOMPARE(transcribeRequests().size(), 1);
    }

    // An answer without usable text, or a refusal, is not remembered as a transcript, so showing
    // the panel again asks again. Blank text is treated like missing text.
    void transcriptAnswers_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("transcript");  // null: none in the data
        QTest::addColumn<QString>("panel");
        QTest::addColumn<bool>("sendsAgain");
        QTest::newRow("no text") << 0 << QString() << u"No text recognized"_s << true;
        QTest::newRow("empty text") << 0 << u"  "_s << u"No text recognized"_s << true;
        QTest::newRow("a refusal") << 4601 << QString() << u"Voice too long"_s << true;
    }
    void transcriptAnswers() {
        QFETCH(int, code);
        QFETCH(QString, transcript);
        QFETCH(QString, panel);
        QFETCH(bool, sendsAgain);
        VoiceTranscriptAnswer answer;
        answer.code = code;
        // Every row carries this message, yet just the row with a non-zero code expects it in the
        // panel; with code 0 the fixed hint is shown instead.
        answer.message = u"Voice too long"_s;
        if (!transcript.isNull())
            answer.transcript = transcript;
        // The double must know its answer before the tap, since that is when the request goes out.
        service().familyState<VoiceTranscriptState>().answers.insert(u"vn"_s, answer);
        MessageBubble* bubble = show(voiceMessage(u"vn"_s));
        tapTranscript(bubble);
        QTRY_COMPARE(facts(bubble).panelText, panel);
        QVERIFY(facts(bubble).buttonEnabled);
        // The first tap hides the panel and the second shows it again. That second showing sends
        // the new request, which makes two in all with the one before.
        tapTranscript(bubble);
        tapTranscript(bubble);
        QTRY_COMPARE(transcribeRequests().size(), sendsAgain ? 2 : 1);
    }

    void transcriptWithTheMessageSendsNothing() {
        MessageItem item = voiceMessage(u"vk"_s);
        // Text that came with the message is trimmed and shown at once; the check after the tap
        // therefore does not wait for an answer.
        item.content = u"  came with it  "_s;
        MessageBubble* bubble = show(item);
        tapTranscript(bubble);
        QCOMPARE(facts(bubble).panelText, u"came with it"_s);
        QCoreApplication::processEvents();
        QCOMPARE(transcribeRequests().size(), 0);
    }

    // While a request is out the button reads "Text..." and does nothing.
    void noOverlappingRequests() {
        const int held = service().scriptHoldAnswer(u"/api/v1/message/voice/transcribe"_s);
        Q_UNUSED(held);
        MessageBubble* bubble = show(voiceMessage(u"vh"_s));
        tapTranscript(bubble);
        // A held answer means the request has reached the service and waits there, so the button
        // is looked at while the request is certainly under way.
        QTRY_COMPARE(service().heldAnswerCount(), 1);
        QCOMPARE(facts(bubble).buttonText, u"Text..."_s);
        QVERIFY(!facts(bubble).buttonEnabled);
        QCOMPARE(facts(bubble).panelText, u"Transcribing voice..."_s);
        tapTranscript(bubble);
        QCoreApplication::processEvents();
        QCOMPARE(transcribeRequests().size(), 1);
        service().releaseHeldAnswers();
        QTRY_COMPARE(facts(bubble).panelText, u"transcribed vh"_s);
        QVERIFY(facts(bubble).buttonEnabled);
    }

    // An answer that arrives once the message left the screen changes nothing.
    void lateAnswerIsDropped() {
        service().scriptHoldAnswer(u"/api/v1/message/voice/transcribe"_s);
        MessageBubble* bubble = show(voiceMessage(u"vl"_s));
        tapTranscript(bubble);
        QTRY_COMPARE(service().heldAnswerCount(), 1);
        QPointer<VoicePlaybackState> held = state(bubble);
        delete bubble;
        // The answer is let go only after the state is gone; released earlier, it could still find
        // the state alive and the case would prove nothing.
        QTRY_VERIFY(!held);
        service().releaseHeldAnswers();
        // Lets the late answer run to its end inside the case. There is no check after it: the
        // case passes if handling the answer touches nothing that was destroyed.
        m_world->drain();
    }

    // ---- the token refresh of per-request clients ----

    // A first answer of 401: one refresh, then the transcript; the shared client has the new
    // token and starts no refresh of its own.
    void transcriptMeetsOneRefresh() {
        api::ApiClient& shared = container().read(apiClientProvider);
        // The spy listens on the shared client although another client makes the request, so its
        // one signal shows that the refresh went through the shared client.
        QSignalSpy refreshed(&shared, &api::ApiClient::accessTokenRefreshed);
        service().expireToken(m_token);
        MessageBubble* bubble = show(voiceMessage(u"v401"_s));
        tapTranscript(bubble);
        QTRY_COMPARE(facts(bubble).panelText, u"transcribed v401"_s);
        QCOMPARE(service().requestsTo(u"/api/v1/auth/refresh"_s).size(), 1);
        QCOMPARE(refreshed.size(), 1);
        const QString renewed = shared.token().value_or(QString());
        QVERIFY(!renewed.isEmpty() && renewed != m_token);
        // The last transcript request is the one repeated after the refresh, and it has to carry
        // the renewed token and not the one that met the 401.
        QCOMPARE(transcribeRequests().last().header("authorization"), "Bearer " + renewed.toUtf8());
        // The shared client's next request carries it and refreshes nothing.
        const api::ApiResponse<QJsonValue> next =
            m_world->run(shared.get<QJsonValue>(u"/user/emoji-store"_s));
        QVERIFY(next.isSuccess());
        QCOMPARE(service().requestsTo(u"/api/v1/user/emoji-store"_s).last().header("authorization"),
                 "Bearer " + renewed.toUtf8());
        QCOMPARE(service().requestsTo(u"/api/v1/auth/refresh"_s).size(), 1);
    }

    // A transcript request and another fresh client meeting 401 at once: one refresh in all.
    void concurrentFreshClientsShareOneRefresh() {
        service().expireToken(m_token);
        // The delay keeps the refresh open long enough for the second 401 to arrive while it is
        // running; the case is about joining a refresh, not about finding a token already renewed.
        service().scriptDelay(u"/api/v1/auth/refresh"_s, 200);
        MessageBubble* bubble = show(voiceMessage(u"vx"_s));
        api::RequestClient other = m_world->run(api::newRequestClient(container()));
        QVERIFY(other);
        // Both requests are started before any waiting, so both leave with the expired token.
        tapTranscript(bubble);
        auto second = startTask(other->get<QJsonValue>(u"/user/emoji-store"_s));
        // The refresh is delayed in real time, with the clock standing: the two meet it under way.
        QVERIFY(testing::waitUntil(
            [&] { return second->done() && facts(bubble).panelText == u"transcribed vx"_s; }, 10000));
        QVERIFY(second->value->isSuccess());
        QCOMPARE(service().requestsTo(u"/api/v1/auth/refresh"_s).size(), 1);
    }

    // A refused refresh signs out once, through the shared client.
    // Two fresh clients meet the refused refresh together, or the second's 401 comes back only
    // after the first has signed out: either way the session ends once and stays ended.
    void refusedRefreshSignsOutOnce_data() {
        QTest::addColumn<bool>("together");
        QTest::newRow("together") << true;
        QTest::newRow("one after the other") << false;
    }
    void refusedRefreshSignsOutOnce() {
        QFETCH(bool, together);
        api::ApiClient& shared = container().read(apiClientProvider);
        QSignalSpy expired(&shared, &api::ApiClient::sessionExpired);
        service().expireToken(m_token);
        // The refusal stays in force for every refresh call, so a second attempt would be refused
        // as well and would show as another session end or another request.
        service().scriptHttpStatus(u"/api/v1/auth/refresh"_s, 401, Script::kPersistent);
        api::RequestClient first = m_world->run(api::newRequestClient(container()));
        api::RequestClient second = m_world->run(api::newRequestClient(container()));
        auto a = startTask(first->get<QJsonValue>(u"/user/emoji-store"_s));
        // In the second row the first client runs through to the end of the session before the
        // second sends anything; in the first row both are started before the clock moves.
        if (!together) {
            QVERIFY(m_world->advanceUntil([&] { return a->done(); }, 10s));
            QCOMPARE(expired.size(), 1);
        }
        auto b = startTask(second->get<QJsonValue>(u"/user/emoji-store"_s));
        QVERIFY(m_world->advanceUntil([&] { return a->done() && b->done(); }, 10s));
        QVERIFY(!a->value->isSuccess());
        QVERIFY(!b->value->isSuccess());
        QTRY_COMPARE(expired.size(), 1);
        QVERIFY(!shared.token());
        // One after the other, the second 401 must not start a refresh, as the session has already
        // ended. The count is not checked for the joint row, where what matters is the single
        // sign-out.
        if (!together)
            QCOMPARE(service().requestsTo(u"/api/v1/auth/refresh"_s).size(), 1);
    }

    // ---- pictures ----

    void screenshots_data() { addScreenshotRows(); }
    void screenshots() {
        QFETCH(AppLanguage, language);
        QFETCH(bool, dark);
        AppLocalizations::setCurrentLanguage(language);
        const ClientAppearance appearance(dark);
        VoiceTranscriptAnswer empty;
        // An answer with a null text brings up the "no text" hint, which is what the third bubble
        // is there to show.
        empty.transcript = QString();
        service().familyState<VoiceTranscriptState>().answers.insert(u"shot-hint"_s, empty);
        // The pictures use a column of their own instead of the shared window, so the size, the
        // background and the bubbles in it belong to one row and go away at its end.
        QWidget column;
        column.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&column);
        // Does what show does for the picture column, but with bubble colours chosen for the light
        // or dark look.
        const auto add = [&](const MessageItem& item) {
            MessageBubble::Options options = bubbleOptions(item);
            options.outgoingColor = dark ? QColor(0x2B, 0x52, 0x78) : QColor(0xDC, 0xF8, 0xC6);
            options.incomingColor = dark ? QColor(0x1F, 0x2A, 0x36) : QColor(Qt::white);
            MessageBubble* bubble = makeBubble(container(), options);
            layout->addWidget(bubble);
            return bubble;
        };
        add(voiceMessage(u"shot-idle"_s));
        MessageBubble* playing = add(voiceMessage(u"shot-play"_s, true));
        MessageBubble* hint = add(voiceMessage(u"shot-hint"_s));
        layout->addStretch();
        column.resize(420, 420);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        tapPlay(playing);
        QTRY_VERIFY(state(playing)->isPlaying());
        // 2000 of 4000 ms puts the picture at half progress, with played and unplayed bars both
        // visible.
        m_audio->sendPosition(m_audio->lastPlayedId(), 2000);
        QTRY_COMPARE(state(playing)->positionMs(), qint64(2000));
        tapTranscript(hint);
        // Waits for both the end of the request and the hint, so the picture cannot catch the
        // panel while it still says that it is transcribing.
        QTRY_VERIFY(!state(hint)->isTranscribing() && state(hint)->transcriptHint());
        m_world->env.clock.advance(250ms);  // the play disc has turned to the accent
        QCoreApplication::processEvents();
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(!saveScreenshot(column, screenshotFolder(u"message_voice"_s), u"voice_"_s + tag).isEmpty());
        // initTestCase sets English once for the whole run, so a case that switches the language
        // has to put it back for the others, which compare English texts.
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
    }
};

int main(int argc, char** argv) {
    // Tested before QApplication is made, so the child needs no display, runs no tests and writes
    // nothing but the one line its parent compares.
    if (qEnvironmentVariableIsSet(kPrintBarsVariable)) {
        std::cout << barsLine().toStdString() << std::endl;
        return 0;
    }
    QApplication app(argc, argv);
    // A fixed 96 dpi keeps font sizes, and with them the layouts and pictures, independent of the
    // screen's own resolution.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_SET_MAIN_SOURCE_PATH
    VoiceMessagesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_voice_messages.moc"
