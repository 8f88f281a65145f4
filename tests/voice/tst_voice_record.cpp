// The voice recorder against a platform played on its two channels, in virtual time, with its
// files in a real folder.
#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/services/voice_record_service.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/test_class_runner.h"
#include "tests/voice/voice_platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zuvaro::ScopedClock;
using zuvaro::VirtualClock;
using zuvaro::app::AppLanguage;
using zuvaro::app::AppLocalizations;
using zuvaro::app::RecordingState;
using zuvaro::app::VoiceRecordData;
using zuvaro::app::VoiceRecordService;
using zuvaro::app::VoiceRecordState;

namespace {

// The virtual clock's start, 2024-01-01T00:00:00Z, as a file stamp.
const QString kFirstName = u"voice_1704067200000.m4a"_s;

// Runs an event loop until the task ends. Virtual time stands still meanwhile, so a task that
// needs a timer has to have the clock advanced by other means.
template <typename T>
T await(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

// System and hidden entries are listed so that leftovers such as dangling links or dot files show
// up. A folder that was never created gives an empty list as well.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}

}  // namespace

// Each test gets its own folder, clock, platform and service from init(). Tests move time with the
// virtual clock and use QTRY_ checks where a result still has to come through the event loop.
class VoiceRecordTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void levelsBecomeTheBar_data();
    void levelsBecomeTheBar();
    void stopKeepsOnlyLongNonEmptyRecordings_data();
    void stopKeepsOnlyLongNonEmptyRecordings();
    void stopWhileIdleChangesNothing();
    void stopsItselfAtTheLimitAndHandsOverOnTheNextStop();
    void aStopAskedAsTheLimitIsHeardGetsTheRecording_data();
    void aStopAskedAsTheLimitIsHeardGetsTheRecording();
    void anUnclaimedHeldRecordingIsDeleted_data();
    void anUnclaimedHeldRecordingIsDeleted();
    void aSecondStartLeavesTheRecordingRunning();
    void permission_data();
    void permission();
    void failures_data();
    void failures();
    void cancelDeletesTheFile();
    void cancelBeforeAnyStartOnlyResets();
    void disposeStopsBothTimersOnce();
    void plantedNamesAreLeftAlone();
    void theFolderIsPrivate();

private:
    VoiceRecordService& service() { return *m_service; }
    // Only the path is given here; the fixture leaves creating the folder to the service or to the
    // test.
    QString folder() const { return m_dir->filePath(u"voice"_s); }
    // Starts a recording that must succeed.
    void startOk();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<ScopedClock> m_scopedClock;
    std::unique_ptr<VoicePlatform> m_platform;
    std::unique_ptr<VoiceRecordService> m_service;
    // One snapshot per stateChanged signal, in order; tests clear it to look at a single step.
    QList<VoiceRecordState> m_published;
};

// The virtual clock is installed and the platform is up before the service is built. English is
// set because error texts are compared word for word and another test may have changed the
// language.
void VoiceRecordTest::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_dir = std::make_unique<QTemporaryDir>();
    m_clock = std::make_unique<VirtualClock>();
    m_scopedClock = std::make_unique<ScopedClock>(*m_clock);
    m_platform = std::make_unique<VoicePlatform>();
    m_service = std::make_unique<VoiceRecordService>(folder());
    m_published.clear();
    connect(m_service.get(), &zuvaro::NotifierBase::stateChanged, this,
            [this] { m_published.append(m_service->state()); });
}

// Tears down in reverse. The service goes first, and the events it leaves behind are handled while
// the platform and the clock still exist. The scoped clock goes before the clock it refers to, and
// the folder last.
void VoiceRecordTest::cleanup() {
    m_service.reset();
    QCoreApplication::processEvents();
    m_platform.reset();
    m_scopedClock.reset();
    m_clock.reset();
    m_dir.reset();
}

// Declared outside the slots, so Qt Test does not run it as a test. A failed check here returns
// from this helper only: the failure is recorded, but the calling test carries on.
void VoiceRecordTest::startOk() {
    QVERIFY(await(service().startRecording()));
    QCOMPARE(service().state().state, RecordingState::recording);
}

void VoiceRecordTest::levelsBecomeTheBar_data() {
    QTest::addColumn<QCborValue>("dbfs");
    QTest::addColumn<double>("amplitude");
    QTest::newRow("-72 dBFS") << QCborValue(-72.0) << 0.0;
    QTest::newRow("-60 dBFS") << QCborValue(-60.0) << 0.0;
    QTest::newRow("-30 dBFS") << QCborValue(-30.0) << 0.5;
    QTest::newRow("-15 dBFS") << QCborValue(-15.0) << 0.75;
    QTest::newRow("0 dBFS") << QCborValue(0.0) << 1.0;
    QTest::newRow("+3 dBFS") << QCborValue(3.0) << 1.0;
    QTest::newRow("whole number") << QCborValue(-30) << 0.5;
    QTest::newRow("not a number") << QCborValue(std::numeric_limits<double>::quiet_NaN()) << 0.0;
    QTest::newRow("no value reads 0 dBFS") << QCborValue() << 1.0;
}

void VoiceRecordTest::levelsBecomeTheBar() {
    QFETCH(QCborValue, dbfs);
    QFETCH(double, amplitude);
    startOk();
    // A first reading sets the bar to (-45 + 60) / 60 = 0.25, a value no row expects, so the last
    // comparison cannot pass on an old level.
    m_platform->amplitude = -45.0;
    m_clock->advance(100ms);
    QTRY_COMPARE(service().state().amplitude, 0.25);
    m_platform->amplitude = dbfs;
    m_clock->advance(100ms);
    // The level is asked for once per 100 ms. Waiting for the second request makes sure the row's
    // own value has been asked for before the bar is compared.
    QTRY_COMPARE(m_platform->count(u"audio_recorder.getAmplitude"_s), 2);
    QTRY_COMPARE(service().state().amplitude, amplitude);
    QCOMPARE(service().state().state, RecordingState::recording);
}

// A recording is kept from 1000 ms on, and only if its file has bytes. The rows sit on both sides
// of the time limit and then show that length does not make up for an empty file.
void VoiceRecordTest::stopKeepsOnlyLongNonEmptyRecordings_data() {
    QTest::addColumn<int>("recordedMs");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("kept");
    QTest::newRow("999 ms") << 999 << 64 << false;
    QTest::newRow("1000 ms") << 1000 << 64 << true;
    QTest::newRow("a long one") << 42'500 << 64 << true;
    QTest::newRow("a long empty one") << 42'500 << 0 << false;
}

void VoiceRecordTest::stopKeepsOnlyLongNonEmptyRecordings() {
    QFETCH(int, recordedMs);
    QFETCH(int, bytes);
    QFETCH(bool, kept);
    m_platform->recordedBytes = bytes;
    startOk();
    const QString path = m_platform->startedPaths.value(0);
    // The name comes from the virtual clock, which has not moved yet, so it is known in advance.
    QCOMPARE(path, QDir(folder()).absoluteFilePath(kFirstName));
    m_clock->advance(std::chrono::milliseconds(recordedMs));
    // Drops the snapshots of the start and of the running seconds, leaving those of the stop.
    m_published.clear();

    const std::optional<VoiceRecordData> done = await(service().stopRecording());
    if (kept) {
        QVERIFY(done);
        QCOMPARE(done->path, path);
        // The result counts milliseconds, so 42'500 comes back exactly, whereas the state's
        // duration counts whole seconds.
        QCOMPARE(done->durationMs, qint64(recordedMs));
        QCOMPARE(QFileInfo(path).size(), qint64(bytes));
    } else {
        QCOMPARE(done, std::nullopt);
        // A rejected recording must be removed from disk, not merely withheld from the caller.
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(filesIn(folder()), QStringList());
    }
    // The stopped snapshot comes between the recorder's stop and the result.
    QCOMPARE(m_published.size(), 2);
    // The same two snapshots are expected whether the recording is kept or dropped; the size check
    // above makes both indexes valid.
    QCOMPARE(m_published[0].state, RecordingState::stopped);
    QCOMPARE(m_published[0].duration, 0);
    QCOMPARE(m_published[0].amplitude, 0.0);
    QCOMPARE(m_published[1].state, RecordingState::idle);
    // The seconds and level timers must both be gone, or they would go on publishing after the
    // stop.
    QCOMPARE(m_clock->pendingTimerCount(), 0);
    // Nothing is left to stop.
    QCOMPARE(await(service().stopRecording()), std::nullopt);
}

// An idle stop returns before it reaches the recorder or publishes a state. A cancel while idle
// differs: it does send a stop.
void VoiceRecordTest::stopWhileIdleChangesNothing() {
    QCOMPARE(await(service().stopRecording()), std::nullopt);
    QVERIFY(m_published.isEmpty());
    QCOMPARE(m_platform->count(u"audio_recorder.stop"_s), 0);
}

void VoiceRecordTest::stopsItselfAtTheLimitAndHandsOverOnTheNextStop() {
    startOk();
    // One second short of the 300-second limit, where the recording must still be running
    // untouched.
    m_clock->advance(299s);
    QCOMPARE(service().state().duration, 299);
    QCOMPARE(service().state().state, RecordingState::recording);
    QCOMPARE(m_platform->count(u"audio_recorder.stop"_s), 0);

    m_clock->advance(1s);
    // The limit's stop passes through the platform's channel, so the idle phase arrives with the
    // event loop and not within advance().
    QTRY_COMPARE(service().state().state, RecordingState::idle);
    QCOMPARE(m_platform->count(u"audio_recorder.stop"_s), 1);
    // The last second is published before the stop resets the duration. Its place in the list does
    // not matter, only that listeners saw 300.
    QVERIFY(std::any_of(m_published.cbegin(), m_published.cend(),
                        [](const VoiceRecordState& s) { return s.duration == 300; }));
    QCOMPARE(m_clock->pendingTimerCount(), 0);

    // The recorder has already stopped by itself; this call collects the recording the service
    // holds and sends no second stop, as the count at the end confirms.
    const std::optional<VoiceRecordData> held = await(service().stopRecording());
    QVERIFY(held);
    QCOMPARE(held->path, m_platform->startedPaths.value(0));
    QCOMPARE(held->durationMs, qint64(300'000));
    QVERIFY(QFileInfo(held->path).size() > 0);
    // Handed over once.
    QCOMPARE(await(service().stopRecording()), std::nullopt);
    QCOMPARE(m_platform->count(u"audio_recorder.stop"_s), 1);
}

void VoiceRecordTest::aStopAskedAsTheLimitIsHeardGetsTheRecording_data() {
    QTest::addColumn<bool>("whileStopping");
    QTest::newRow("as the phase leaves recording") << false;
    QTest::newRow("while the recorder is being stopped") << true;
}

// The recording bar asks for the recording as soon as the phase leaves "recording"; a user's
// send can come while the limit is still stopping the recorder. Both get the recording, once.
void VoiceRecordTest::aStopAskedAsTheLimitIsHeardGetsTheRecording() {
    // Selects when the request is made: false asks from within the state signal, true asks from
    // the event loop while the recorder's stop is under way.
    QFETCH(bool, whileStopping);
    startOk();
    // The outer optional tells whether the request has been answered, the inner one is the answer.
    // An answer without a recording thus differs from no answer yet.
    std::optional<std::optional<VoiceRecordData>> given;
    bool asked = false;
    // Starts the stop without blocking, since it is called from within a signal. The flag is set
    // first, so a state published during the call finds the slot below already closed.
    const auto ask = [&] {
        asked = true;
        QCoro::connect(service().stopRecording(), this,
                       [&given](std::optional<VoiceRecordData> data) { given = std::move(data); });
    };
    connect(m_service.get(), &zuvaro::NotifierBase::stateChanged, this, [&] {
        if (asked)
            return;
        if (!whileStopping && service().state().state != RecordingState::recording) {
            ask();
        } else if (whileStopping && service().state().duration == 300) {
            // Queued behind the recorder's stop, which the limit has just sent.
            asked = true;
            // The flag is already set by now because `ask` runs only later; another state
            // published in between would otherwise queue a second request.
            QMetaObject::invokeMethod(this, ask, Qt::QueuedConnection);
        }
    });
    m_clock->advance(300s);
    QTRY_VERIFY(given.has_value());
    // The wait above only proves that an answer came; this checks that it holds a recording.
    QVERIFY(*given);
    QCOMPARE((*given)->path, m_platform->startedPaths.value(0));
    QCOMPARE((*given)->durationMs, qint64(300'000));
    QVERIFY(QFileInfo((*given)->path).size() > 0);
    QTRY_COMPARE(service().state().state, RecordingState::idle);
    // The request above has taken the recording, so a further stop finds nothing.
    QCOMPARE(await(service().stopRecording()), std::nullopt);
    // The limit and the request must share one stop of the recorder.
    QCOMPARE(m_platform->count(u"audio_recorder.stop"_s), 1);
}

// Three ways to leave a held recording behind without collecting it; in each the file must go, as
// nobody would delete it later.
void VoiceRecordTest::anUnclaimedHeldRecordingIsDeleted_data() {
    QTest::addColumn<QString>("next");
    QTest::newRow("cancel") << u"cancel"_s;
    QTest::newRow("a new start") << u"start"_s;
    QTest::newRow("dispose") << u"dispose"_s;
}

void VoiceRecordTest::anUnclaimedHeldRecordingIsDeleted() {
    QFETCH(QString, next);
    startOk();
    m_clock->advance(300s);
    QTRY_COMPARE(service().state().state, RecordingState::idle);
    const QString held = m_platform->startedPaths.value(0);
    // The file is there with content first, so its absence later proves a deletion.
    QVERIFY(QFileInfo(held).size() > 0);

    if (next == u"cancel")
        await(service().cancelRecording());
    else if (next == u"start")
        startOk();
    else
        service().dispose();
    // Checked with no event loop run in between for dispose, so there the deletion has to be
    // finished when the call returns.
    QVERIFY(!QFileInfo::exists(held));
    if (next != u"dispose") {
        // After a cancel there is nothing to return. After a new start the recording is 0 ms long
        // and is dropped for being short; either way the old path must not come back.
        const std::optional<VoiceRecordData> after = await(service().stopRecording());
        QVERIFY(!after || after->path != held);
    }
}

void VoiceRecordTest::aSecondStartLeavesTheRecordingRunning() {
    startOk();
    m_clock->advance(1s);
    // A copy, to compare with the state after the refused start: no error, phase or duration may
    // change.
    const VoiceRecordState running = service().state();
    QCOMPARE(running.duration, 1);

    QVERIFY(!await(service().startRecording()));
    QCOMPARE(service().state(), running);
    QCOMPARE(m_platform->count(u"audio_recorder.start"_s), 1);
    // The seconds must go on from 1 to 2. A restarted timer or counter would show here.
    m_clock->advance(1s);
    QCOMPARE(service().state().duration, 2);

    m_clock->advance(1s);
    const std::optional<VoiceRecordData> done = await(service().stopRecording());
    QVERIFY(done);
    QCOMPARE(done->path, m_platform->startedPaths.value(0));
    // All three seconds count from the first start, so the refused one did not reset the starting
    // time.
    QCOMPARE(done->durationMs, qint64(3000));
}

// Each row lists the platform's answers and the exact calls they must lead to. A first status of
// "granted" settles it. Denied, restricted and limited lead to a request; "permanentlyDenied", at
// first or as its answer, opens the settings. Otherwise the status is read once more and only
// "granted" passes.
void VoiceRecordTest::permission_data() {
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QCborValue>("request");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("asked");

    const QString required = u"Microphone permission is required to record audio"_s;
    const QString openSettings = u"Microphone permission was denied. Enable it in settings"_s;
    const QString status = u"permissions.status"_s;
    const QString request = u"permissions.request"_s;
    const QString settings = u"permissions.openAppSettings"_s;
    QTest::newRow("granted") << QStringList{u"granted"_s} << QCborValue() << true << QString()
                             << QStringList{status};
    QTest::newRow("denied, then granted on request") << QStringList{u"denied"_s} << QCborValue(u"granted"_s)
                                                     << true << QString() << QStringList{status, request};
    QTest::newRow("denied and refused again") << QStringList{u"denied"_s} << QCborValue(u"denied"_s) << false
                                              << required << QStringList{status, request, status};
    // A request without an answer is treated like a refusal: the status is read again, and the
    // recording is refused if that is not "granted".
    QTest::newRow("denied, no answer to the request") << QStringList{u"denied"_s} << QCborValue() << false
                                                      << required << QStringList{status, request, status};
    // "limited" as the answer to the request is not enough by itself; the second status reading
    // decides.
    QTest::newRow("restricted, granted once asked again")
        << QStringList{u"restricted"_s, u"granted"_s} << QCborValue(u"limited"_s) << true << QString()
        << QStringList{status, request, status};
    QTest::newRow("limited, then permanently denied")
        << QStringList{u"limited"_s} << QCborValue(u"permanentlyDenied"_s) << false << openSettings
        << QStringList{status, request, settings};
    QTest::newRow("permanently denied") << QStringList{u"permanentlyDenied"_s} << QCborValue() << false
                                        << openSettings << QStringList{status, settings};
    // This status leads to no request, only to a second reading.
    QTest::newRow("provisional, granted when read again")
        << QStringList{u"provisional"_s, u"granted"_s} << QCborValue() << true << QString()
        << QStringList{status, status};
}

void VoiceRecordTest::permission() {
    QFETCH(QStringList, statuses);
    QFETCH(QCborValue, request);
    QFETCH(bool, granted);
    QFETCH(QString, error);
    QFETCH(QStringList, asked);
    m_platform->statuses = statuses;
    m_platform->requestAnswer = request;

    QCOMPARE(await(service().startRecording()), granted);
    // Only the permission calls are kept, in order, since the list also holds the recorder's own
    // calls.
    QStringList permissionCalls;
    for (const QString& call : std::as_const(m_platform->calls))
        if (call.startsWith(u"permissions."_s))
            permissionCalls.append(call);
    QCOMPARE(permissionCalls, asked);
    // An empty text in the table stands for no error at all, which the state expresses as an empty
    // optional.
    QCOMPARE(service().state().error, error.isEmpty() ? std::nullopt : std::optional<QString>(error));
    QCOMPARE(service().state().state, granted ? RecordingState::recording : RecordingState::idle);
    // Without permission the recorder must not even be asked to start.
    QCOMPARE(m_platform->count(u"audio_recorder.start"_s), granted ? 1 : 0);
}

void VoiceRecordTest::failures_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");  // the diagnostic line's start, if any

    // One entry per failure with its text in three languages; the loop below turns the six entries
    // into 18 rows.
    struct Failure {
        const char* name;
        QString en, zhCN, zhTW, line;
    };
    const QList<Failure> failures = {
        {"denied, open settings", u"Microphone permission was denied. Enable it in settings"_s,
         u"麦克风权限被拒绝，请在设置中开启"_s, u"麥克風權限被拒絕，請在設定中開啟"_s, QString()},
        {"permission required", u"Microphone permission is required to record audio"_s,
         u"需要麦克风权限才能录音"_s, u"需要麥克風權限才能錄音"_s, QString()},
        {"microphone unavailable", u"Unable to access the microphone"_s, u"无法访问麦克风"_s,
         u"無法存取麥克風"_s, QString()},
        {"format unsupported", u"This browser does not support the audio recording format"_s,
         u"当前浏览器不支持语音录制格式"_s, u"目前瀏覽器不支援語音錄製格式"_s, QString()},
        {"start failed", u"Failed to start recording"_s, u"录音启动失败"_s, u"錄音啟動失敗"_s,
         u"[VoiceRecord] Start error: device busy"_s},
        {"stop failed", u"Failed to stop recording"_s, u"录音停止失败"_s, u"錄音停止失敗"_s,
         u"[VoiceRecord] Stop error: encoder crashed"_s},
    };
    for (const Failure& f : failures) {
        const QString name = QString::fromLatin1(f.name);
        QTest::addRow("%s, en", f.name) << name << AppLanguage::en << f.en << f.line;
        QTest::addRow("%s, zh_CN", f.name) << name << AppLanguage::zhCN << f.zhCN << f.line;
        QTest::addRow("%s, zh_TW", f.name) << name << AppLanguage::zhTW << f.zhTW << f.line;
    }
}

void VoiceRecordTest::failures() {
    QFETCH(QString, failure);
    QFETCH(AppLanguage, language);
    QFETCH(QString, text);
    QFETCH(QString, line);
    // Set before the service acts, so that the error text is made in the row's language. A check
    // that fails early skips the reset at the end, but init() sets English again for the next
    // test.
    AppLocalizations::setCurrentLanguage(language);
    zuvaro::DiagnosticCapture capture;

    if (failure == u"denied, open settings") {
        m_platform->statuses = {u"permanentlyDenied"_s};
    } else if (failure == u"permission required") {
        m_platform->statuses = {u"denied"_s};
        m_platform->requestAnswer = u"denied"_s;
    } else if (failure == u"microphone unavailable") {
        m_platform->hasInput = false;
    } else if (failure == u"format unsupported") {
        m_platform->aacSupported = false;
    } else if (failure == u"start failed") {
        m_platform->startFails = true;
    }

    // This failure needs a running recording, so the fault is switched on after the start. Two
    // seconds are above the 1000 ms minimum, so the missing result comes from the failure and not
    // from the length.
    if (failure == u"stop failed") {
        startOk();
        m_platform->stopFails = true;
        m_clock->advance(2s);
        QCOMPARE(await(service().stopRecording()), std::nullopt);
    } else {
        QVERIFY(!await(service().startRecording()));
        // The phase stays as it was, and nothing is left running or on disk.
        QCOMPARE(m_platform->count(u"audio_recorder.start"_s), failure == u"start failed" ? 1 : 0);
        // Also holds for the failed start, which did reach the recorder: no file may stay behind
        // from it.
        QCOMPARE(filesIn(folder()), QStringList());
    }
    QCOMPARE(service().state().state, RecordingState::idle);
    QCOMPARE(service().state().error, std::optional<QString>(text));
    QCOMPARE(m_clock->pendingTimerCount(), 0);
    // Only the failed start and the failed stop have a line to look for; for the other rows the
    // diagnostics are left unchecked.
    if (!line.isEmpty())
        QVERIFY2(capture.contains(line), qPrintable(capture.lines().join(u'\n')));
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

void VoiceRecordTest::cancelDeletesTheFile() {
    startOk();
    m_clock->advance(5s);
    const QString path = m_platform->startedPaths.value(0);
    // Makes sure there is a file to delete before the cancel.
    QVERIFY(QFileInfo::exists(path));

    await(service().cancelRecording());
    QVERIFY(!QFileInfo::exists(path));
    // The whole state is compared with a fresh one, so a leftover duration, level or error would
    // fail too.
    QCOMPARE(service().state(), VoiceRecordState{});
    QCOMPARE(m_clock->pendingTimerCount(), 0);
    QCOMPARE(await(service().stopRecording()), std::nullopt);
}

void VoiceRecordTest::cancelBeforeAnyStartOnlyResets() {
    await(service().cancelRecording());
    QCOMPARE(service().state(), VoiceRecordState{});
    // The recorder is told to stop even though nothing was started, and that is the only call
    // allowed.
    QCOMPARE(m_platform->calls, QStringList{u"audio_recorder.stop"_s});
    // Lists files only, so an empty "voice" folder would not be noticed here.
    QCOMPARE(filesIn(m_dir->path()), QStringList());
}

void VoiceRecordTest::disposeStopsBothTimersOnce() {
    startOk();
    // At least the seconds timer and the level timer are running, so the zero below means
    // something.
    QVERIFY(m_clock->pendingTimerCount() >= 2);
    service().dispose();
    // The second call must do nothing; the single "dispose" counted below would otherwise become
    // two.
    service().dispose();
    QCOMPARE(m_clock->pendingTimerCount(), 0);
    // What dispose itself may publish is not of interest, only what comes after it.
    m_published.clear();
    // Long enough for three ticks of the seconds and thirty level readings, had a timer survived.
    m_clock->advance(3s);
    QCoreApplication::processEvents();
    QVERIFY(m_published.isEmpty());
    QTRY_COMPARE(m_platform->count(u"audio_recorder.dispose"_s), 1);
    QCOMPARE(m_platform->count(u"audio_recorder.getAmplitude"_s), 0);
    // A disposed service refuses to start again.
    QVERIFY(!await(service().startRecording()));
}

// The first name and its _1 and _2 variants are occupied by a file, a link and a dangling link, so
// the recording has to end up at _3 and none of the three may be touched.
void VoiceRecordTest::plantedNamesAreLeftAlone() {
    QVERIFY(QDir().mkpath(folder()));
    const QString planted = QDir(folder()).filePath(kFirstName);
    {
        QFile file(planted);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("someone else's");
    }
    // Lies outside the recording folder, so writing or deleting through the link would show in its
    // content.
    const QString target = m_dir->filePath(u"outside.txt"_s);
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("outside");
    }
    const QString link = QDir(folder()).filePath(u"voice_1704067200000_1.m4a"_s);
    QVERIFY(QFile::link(target, link));
    // A link whose target does not exist is a name in use too.
    const QString dangling = QDir(folder()).filePath(u"voice_1704067200000_2.m4a"_s);
    QVERIFY(QFile::link(m_dir->filePath(u"nowhere.m4a"_s), dangling));

    startOk();
    QCOMPARE(m_platform->startedPaths,
             QStringList{QDir(folder()).absoluteFilePath(u"voice_1704067200000_3.m4a"_s)});
    // Two seconds, so the recording is long enough to be kept and the stop runs its normal course.
    m_clock->advance(2s);
    QVERIFY(await(service().stopRecording()));

    QFile plantedFile(planted);
    QVERIFY(plantedFile.open(QIODevice::ReadOnly));
    QCOMPARE(plantedFile.readAll(), QByteArray("someone else's"));
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    QFile targetFile(target);
    QVERIFY(targetFile.open(QIODevice::ReadOnly));
    QCOMPARE(targetFile.readAll(), QByteArray("outside"));
    // isSymLink() looks at the link itself, while exists() follows it and reports false for a
    // dangling one. The link has to be checked this way to show that it is still there.
    QVERIFY(QFileInfo(dangling).isSymLink());
    // A recorder writing through the dangling link would have created this file.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(u"nowhere.m4a"_s)));
}

void VoiceRecordTest::theFolderIsPrivate() {
    const QFile::Permissions privateMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Used to mask the result as well: permissions() also reports the current user's rights in
    // separate bits, which would upset a plain comparison.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    startOk();
    QCOMPARE(QFileInfo(folder()).permissions() & (privateMode | others), privateMode);
    // No time has passed, so the recording is dropped at 0 ms; the stop only frees the service for
    // the second start.
    QVERIFY(await(service().stopRecording()) == std::nullopt);

    // A folder that exists with a wider mode is made private before the next recording.
    QVERIFY(QFile::setPermissions(
        folder(), privateMode | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    // The folder now has mode 0755, and this start has to bring it back to 0700.
    startOk();
    QCOMPARE(QFileInfo(folder()).permissions() & (privateMode | others), privateMode);
}

ZUVARO_TEST_MAIN(VoiceRecordTest)
#include "tst_voice_record.moc"
