/*
 * Checks three services over real preference files: the device identity and name, the performance
 * spans, and the background keep-alive policy with its controller and adapter. A test usually
 * seeds a preference or lets the service write one, then reads it back through the same
 * Preferences, through a second Preferences on the same path that stands for the next run, or from
 * the raw file. Coroutine results go through await(), which turns an exception kept by settle()
 * back into an ordinary throw, so failures can be checked with QVERIFY_THROWS_EXCEPTION. The span
 * tests capture diagnostics, and those that check durations also run on a virtual clock.
 */
#include "app/core/services/background_keep_alive_policy_controller.h"
#include "app/core/services/background_keep_alive_policy_store.h"
#include "app/core/services/device_service.h"
#include "app/core/services/keep_alive_mode_store_adapter.h"
#include "app/core/services/performance_trace_service.h"
#include "app/core/services/preference_write.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "tests/core_services/background_service_test.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zuvaro::Preferences;
using zuvaro::app::BackgroundKeepAliveMode;
using zuvaro::app::BackgroundKeepAlivePolicyStore;
using zuvaro::app::BackgroundKeepAliveProfile;
using zuvaro::app::DeviceService;
using zuvaro::app::KeepAliveModeStore;
using zuvaro::app::KeepAliveModeStoreAdapter;
using zuvaro::app::PerformanceTraceService;
using zuvaro::app::PerformanceTraceSpan;
using zuvaro::app::PreferenceWriteError;

// Makes the enum a metatype, the form in which QTest keeps it in the data tables of
// loadReadsTheStoredMode and profiles and hands it back through QFETCH.
Q_DECLARE_METATYPE(BackgroundKeepAliveMode)

namespace {

// Both keys are spelled out here so that the tests can seed and inspect the store directly. A
// service that moved to another key would fail these tests instead of losing stored values
// unnoticed.
const QString kIdKey = u"app_device_id"_s;
const QString kModeKey = u"background_keep_alive_mode"_s;

// Accepts only the lower-case, hyphenated form without braces. The third group must start with 4,
// the version, and the fourth with 8, 9, a or b, the variant.
bool isUuidV4(const QString& text) {
    static const QRegularExpression shape(
        u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);
    return shape.match(text).hasMatch();
}

// Reads the bytes on disk, past any cache in Preferences. A file that cannot be opened gives an
// empty string, so a check for a non-empty id in it fails.
QString fileText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// QCoro::waitFor never returns when the task throws; these settle it and rethrow.
QCoro::Task<std::optional<QString>> settle(QCoro::Task<QString> task, std::exception_ptr* error) {
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    // Reached only after the catch. The empty value is a filler, since await() looks at the error
    // first.
    co_return std::nullopt;
}

// The overload for tasks without a value. The result is true on both paths and says nothing about
// success; only *error does.
QCoro::Task<bool> settle(QCoro::Task<void> task, std::exception_ptr* error) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}

// Blocks until the task is done and returns its value or throws its exception. The error lives in
// this frame, which outlasts the coroutine writing to it because waitFor() returns only after that
// coroutine has finished.
QString await(QCoro::Task<QString>&& task) {
    std::exception_ptr error;
    const std::optional<QString> value = QCoro::waitFor(settle(std::move(task), &error));
    // Must come before the value is used: after a failure the optional is empty and may not be
    // dereferenced.
    if (error) {
        std::rethrow_exception(error);
    }
    return *value;
}

void await(QCoro::Task<void>&& task) {
    std::exception_ptr error;
    QCoro::waitFor(settle(std::move(task), &error));
    if (error) {
        std::rethrow_exception(error);
    }
}

QString deviceId(DeviceService& service) {
    return await(service.getDeviceId());
}

}  // namespace

// Each slot is a test, except that init() prepares one and a slot ending in _data fills the rows
// for its namesake. QTest calls init() before every row as well, so rows do not see each other's
// files.
class CoreServicesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    // Device identity
    void deviceIdIsCreatedOnceAndKeptAcrossRuns();
    void deviceIdDiffersPerInstallation();
    void emptyStoredDeviceIdIsReplaced();
    void storedDeviceIdIsKeptAsItIs();
    void failedDeviceIdWriteIsPassedOnAndRetried();
    void deviceName_data();
    void deviceName();
    void deviceNameIsThisMachinesHostName();

    // Timing spans
    void spanLine_data();
    void spanLine();
    void spanReportsOnceAndOnlyWhenEnded();
    void spanRedactsWhatItIsGiven();

    // Keep-alive policy
    void appStoreStartsBalancedAndUnloaded();
    void loadReadsTheStoredMode_data();
    void loadReadsTheStoredMode();
    void loadReadsOnlyOnce();
    void loadWaitsForPreferences();
    void saveStoresTheModeForTheNextRun();
    void saveFailureIsPassedOn();
    void profiles_data();
    void profiles();
    void controllerPublishesTheLoadedMode();
    void adapterSavesThroughTheStore();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // A preferences path whose file is a folder, so that every write fails.
    QString unwritablePath();

    // Owns the folder of the current test. When init() replaces it, the former folder is deleted
    // with its files, so nothing stored by one test reaches the next.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void CoreServicesTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // A failed check in init() makes QTest skip the test function, so no test runs without its
    // folder.
    QVERIFY(m_dir->isValid());
}

QString CoreServicesTest::unwritablePath() {
    const QString file = path(u"blocked.ini"_s);
    // mkpath() makes a folder under the name the preferences file would have. Removing that folder
    // lifts the block again, as failedDeviceIdWriteIsPassedOnAndRetried does.
    QDir().mkpath(file);
    return file;
}

void CoreServicesTest::deviceIdIsCreatedOnceAndKeptAcrossRuns() {
    const QString file = path(u"preferences.ini"_s);
    QString first;
    {
        // The inner scope ends the service and its preferences before the file is inspected and
        // opened again, as the end of a run would.
        Preferences preferences(file);
        DeviceService service(preferences);
        first = deviceId(service);
        QVERIFY2(isUuidV4(first), qPrintable(first));
        QCOMPARE(deviceId(service), first);
        QCOMPARE(preferences.getString(kIdKey), first);
    }
    // On disk, not only in the settings cache of this process.
    QVERIFY(fileText(file).contains(first));

    // These two share only the path with the first pair, so the same id can come back only from
    // storage.
    Preferences nextRun(file);
    DeviceService service(nextRun);
    QCOMPARE(deviceId(service), first);
}

// Each file stands for one installation. An id derived from the machine or kept in a static would
// repeat from the second file on and fail here.
void CoreServicesTest::deviceIdDiffersPerInstallation() {
    QStringList ids;
    for (int i = 0; i < 5; ++i) {
        Preferences preferences(path(u"install-%1.ini"_s.arg(i)));
        DeviceService service(preferences);
        const QString id = deviceId(service);
        QVERIFY2(isUuidV4(id), qPrintable(id));
        QVERIFY(!ids.contains(id));
        ids.append(id);
    }
}

// An empty string under the key counts as no id: a new one is made and written over it, instead of
// being returned as the identity.
void CoreServicesTest::emptyStoredDeviceIdIsReplaced() {
    Preferences preferences(path(u"preferences.ini"_s));
    preferences.setString(kIdKey, QString());
    DeviceService service(preferences);
    const QString id = deviceId(service);
    QVERIFY(isUuidV4(id));
    QCOMPARE(preferences.getString(kIdKey), id);
}

// Reading applies no shape check. The text here is not a version 4 UUID, yet it is returned as it
// is and the stored value stays untouched.
void CoreServicesTest::storedDeviceIdIsKeptAsItIs() {
    // Whatever an earlier version stored stays the installation's identity.
    Preferences preferences(path(u"preferences.ini"_s));
    preferences.setString(kIdKey, u"legacy-device-7"_s);
    DeviceService service(preferences);
    QCOMPARE(deviceId(service), u"legacy-device-7"_s);
    QCOMPARE(preferences.getString(kIdKey), u"legacy-device-7"_s);
}

void CoreServicesTest::failedDeviceIdWriteIsPassedOnAndRetried() {
    const QString file = unwritablePath();
    Preferences preferences(file);
    DeviceService service(preferences);
    QVERIFY_THROWS_EXCEPTION(PreferenceWriteError, deviceId(service));
    // The second call must throw too. Had the first kept its unsaved id in memory, this call would
    // return that id as though it were stored.
    QVERIFY_THROWS_EXCEPTION(PreferenceWriteError, deviceId(service));
    // Nothing unsaved is left behind to be taken for a stored id.
    QVERIFY(preferences.getString(kIdKey).isEmpty());

    // The store recovers: the next call stores an id, and that one is kept.
    QVERIFY(QDir(file).removeRecursively());
    // The same service object is used after the folder is gone, so a failed write must not put it
    // into a lasting error state.
    const QString id = deviceId(service);
    QVERIFY(isUuidV4(id));
    // Saved on the preferences' worker: on disk once its saves are through.
    QVERIFY(preferences.flush());
    QVERIFY(fileText(file).contains(id));
    QCOMPARE(deviceId(service), id);
}

// The name is trimmed before it is judged, so a null string and one of blanks both end in the
// fallback name.
void CoreServicesTest::deviceName_data() {
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("host name") << u"build-host-7"_s << u"build-host-7"_s;
    QTest::newRow("padded host name") << u" build-host-7\n"_s << u"build-host-7"_s;
    QTest::newRow("unreadable") << QString() << u"Windows PC"_s;
    QTest::newRow("blank") << u"   "_s << u"Windows PC"_s;
}

void CoreServicesTest::deviceName() {
    QFETCH(QString, hostName);
    QFETCH(QString, expected);
    Preferences preferences(path(u"preferences.ini"_s));
    // Counts the calls of the injected reader. Two calls of getDeviceName() must cost one read, in
    // the fallback rows too: an unreadable name is remembered like a good one and not tried again.
    int reads = 0;
    DeviceService service(preferences, [&] {
        ++reads;
        return hostName;
    });
    QCOMPARE(service.getDeviceName(), expected);
    QCOMPARE(service.getDeviceName(), expected);
    QCOMPARE(reads, 1);
}

void CoreServicesTest::deviceNameIsThisMachinesHostName() {
    Preferences preferences(path(u"preferences.ini"_s));
    DeviceService service(preferences);
    // No reader is injected, so the service asks the system itself. The expectation follows the
    // same trim and fallback, which keeps the test valid on a machine without a host name.
    const QString host = QSysInfo::machineHostName().trimmed();
    QCOMPARE(service.getDeviceName(), host.isEmpty() ? u"Windows PC"_s : host);
}

// Pins the exact wording of the line. A detail is added in parentheses at the end and leaves no
// empty pair when it is null; a failed span puts its error after the duration.
void CoreServicesTest::spanLine_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ended") << u"bind_offline_message_queue"_s << false << QString() << QString()
                           << u"[Perf] app_startup.bind_offline_message_queue: 1250 ms"_s;
    QTest::newRow("ended with detail") << u"setup_call_callbacks"_s << false << QString() << u"count=12"_s
                                       << u"[Perf] app_startup.setup_call_callbacks: 1250 ms (count=12)"_s;
    QTest::newRow("failed")
        << u"isar_open"_s << true << u"Isar open timed out after 10s"_s << QString()
        << u"[Perf] app_startup.isar_open failed after 1250 ms: Isar open timed out after 10s"_s;
    QTest::newRow("failed with detail")
        << u"isar_retry"_s << true << u"disk I/O error"_s << u"attempt=2"_s
        << u"[Perf] app_startup.isar_retry failed after 1250 ms: disk I/O error (attempt=2)"_s;
}

void CoreServicesTest::spanLine() {
    QFETCH(QString, step);
    QFETCH(bool, failed);
    QFETCH(QString, error);
    QFETCH(QString, detail);
    QFETCH(QString, expected);

    zuvaro::VirtualClock clock;
    // Declared after the clock it refers to, so it is destroyed first. Under it the spans measure
    // virtual time, which moves only through advance(), and the durations in the table are exact.
    zuvaro::ScopedClock scoped(clock);
    zuvaro::DiagnosticCapture capture;

    clock.advance(5000ms);  // the span measures from its own start, not from the clock's
    PerformanceTraceSpan span =
        PerformanceTraceService::start(PerformanceTraceService::startupSpanName(step));
    QCOMPARE(span.name(), u"app_startup."_s + step);
    // The span starts at 5000 ms and is closed at 6250 ms, so the line must say 1250 ms.
    clock.advance(1250ms);
    if (failed) {
        span.fail(error, detail);
    } else {
        span.end(detail);
    }
    // Comparing the whole list checks the text and also that nothing else was reported.
    QCOMPARE(capture.lines(), QStringList{expected});
    QVERIFY(!span.isOpen());
}

void CoreServicesTest::spanReportsOnceAndOnlyWhenEnded() {
    zuvaro::VirtualClock clock;
    zuvaro::ScopedClock scoped(clock);
    zuvaro::DiagnosticCapture capture;
    {
        // Goes out of scope without end() or fail(). Destroying an open span writes nothing, so an
        // abandoned step leaves no misleading duration.
        PerformanceTraceSpan forgotten = PerformanceTraceService::start(u"chat_list.load"_s);
        clock.advance(10ms);
    }
    QVERIFY(capture.lines().isEmpty());

    PerformanceTraceSpan first = PerformanceTraceService::start(u"chat_list.load"_s);
    // The move carries the open measurement over with its start time. The source is closed by it,
    // so ending the source writes nothing.
    PerformanceTraceSpan moved = std::move(first);
    first.end();  // NOLINT(bugprone-use-after-move): a moved-from span is closed
    QVERIFY(capture.lines().isEmpty());
    clock.advance(40ms);
    moved.end(u"count=3"_s);
    // The first end() closes the span, and the later end() and fail() are ignored. The one line
    // says 40 ms and count=3; the 10 ms spent in the earlier scope are not part of it.
    moved.end(u"count=4"_s);
    moved.fail(u"late"_s);
    QCOMPARE(capture.lines(), QStringList{u"[Perf] chat_list.load: 40 ms (count=3)"_s});
}

void CoreServicesTest::spanRedactsWhatItIsGiven() {
    zuvaro::DiagnosticCapture capture;
    PerformanceTraceSpan span = PerformanceTraceService::start(u"app_startup.restore_session"_s);
    // Both arguments carry a marker value, because the error and the detail each have to be
    // redacted before the line is written.
    span.fail(u"GET https://api.example.test/user/me?token=abc123 failed"_s, u"password=hunter2"_s);
    // Must hold before constFirst(), which needs a list that is not empty.
    QCOMPARE(capture.lines().size(), 1);
    const QString line = capture.lines().constFirst();
    QVERIFY2(!line.contains(u"abc123"_s) && !line.contains(u"hunter2"_s), qPrintable(line));
    // No virtual clock is installed here, so the duration is not known and the comparison stops
    // just before it.
    QVERIFY(line.startsWith(u"[Perf] app_startup.restore_session failed after "_s));
}

void CoreServicesTest::appStoreStartsBalancedAndUnloaded() {
    // Built without preferences: mode and profile are usable before anything has been read.
    const BackgroundKeepAlivePolicyStore store;
    QCOMPARE(store.mode(), BackgroundKeepAliveMode::balanced);
    QVERIFY(!store.isLoaded());
    QCOMPARE(store.profile(), zuvaro::app::kBalancedKeepAliveProfile);
}

// Only the exact text "enhanced" selects the enhanced mode; there is no trimming and no case
// folding. The stored column separates a missing key from one that holds an empty string.
void CoreServicesTest::loadReadsTheStoredMode_data() {
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("text");
    QTest::addColumn<BackgroundKeepAliveMode>("expected");
    QTest::newRow("absent") << false << QString() << BackgroundKeepAliveMode::balanced;
    QTest::newRow("enhanced") << true << u"enhanced"_s << BackgroundKeepAliveMode::enhanced;
    QTest::newRow("balanced") << true << u"balanced"_s << BackgroundKeepAliveMode::balanced;
    QTest::newRow("empty") << true << QString() << BackgroundKeepAliveMode::balanced;
    QTest::newRow("unknown text") << true << u"aggressive"_s << BackgroundKeepAliveMode::balanced;
    QTest::newRow("other case") << true << u"Enhanced"_s << BackgroundKeepAliveMode::balanced;
    QTest::newRow("padded") << true << u" enhanced"_s << BackgroundKeepAliveMode::balanced;
}

void CoreServicesTest::loadReadsTheStoredMode() {
    QFETCH(bool, stored);
    QFETCH(QString, text);
    QFETCH(BackgroundKeepAliveMode, expected);
    Preferences preferences(path(u"preferences.ini"_s));
    if (stored) {
        preferences.setString(kModeKey, text);
    }
    BackgroundKeepAlivePolicyStore store(&preferences);
    store.load();
    // Holds for the missing and unknown rows as well: falling back to balanced still counts as a
    // finished load.
    QVERIFY(store.isLoaded());
    QCOMPARE(store.mode(), expected);
}

// The first load() settles the mode for the life of the store. The preference changes to balanced
// in between, but the second call answers from memory and the mode stays enhanced.
void CoreServicesTest::loadReadsOnlyOnce() {
    Preferences preferences(path(u"preferences.ini"_s));
    preferences.setString(kModeKey, u"enhanced"_s);
    BackgroundKeepAlivePolicyStore store(&preferences);
    store.load();
    preferences.setString(kModeKey, u"balanced"_s);
    store.load();
    QCOMPARE(store.mode(), BackgroundKeepAliveMode::enhanced);
}

void CoreServicesTest::loadWaitsForPreferences() {
    zuvaro::DiagnosticCapture capture;
    BackgroundKeepAlivePolicyStore store;
    // Without preferences load() reports a diagnostic line and leaves the store unloaded. If it
    // marked itself loaded here, the call after setPreferences() would answer balanced from memory
    // and miss the stored mode.
    store.load();
    QVERIFY(!store.isLoaded());
    QCOMPARE(store.mode(), BackgroundKeepAliveMode::balanced);
    QVERIFY(capture.contains(u"[KeepAlive] "));

    Preferences preferences(path(u"preferences.ini"_s));
    preferences.setString(kModeKey, u"enhanced"_s);
    store.setPreferences(&preferences);
    store.load();
    QCOMPARE(store.mode(), BackgroundKeepAliveMode::enhanced);
}

void CoreServicesTest::saveStoresTheModeForTheNextRun() {
    const QString file = path(u"preferences.ini"_s);
    {
        Preferences preferences(file);
        BackgroundKeepAlivePolicyStore store(&preferences);
        store.save(BackgroundKeepAliveMode::enhanced);
        // save() also counts as loading, so a later load() cannot replace the chosen mode with an
        // older stored one.
        QVERIFY(store.isLoaded());
        QCOMPARE(store.mode(), BackgroundKeepAliveMode::enhanced);
        QCOMPARE(store.profile(), zuvaro::app::kEnhancedKeepAliveProfile);
        QCOMPARE(preferences.getString(kModeKey), u"enhanced"_s);
        // The next load answers from memory: what the file says now is not read.
        preferences.setString(kModeKey, u"balanced"_s);
        QCOMPARE(store.load(), BackgroundKeepAliveMode::enhanced);
        QCOMPARE(store.mode(), BackgroundKeepAliveMode::enhanced);
        // Puts back the text that the check above overwrote. Without it the next block would read
        // balanced and fail.
        preferences.setString(kModeKey, u"enhanced"_s);
    }
    {
        Preferences nextRun(file);
        BackgroundKeepAlivePolicyStore store(&nextRun);
        store.load();
        QCOMPARE(store.mode(), BackgroundKeepAliveMode::enhanced);
        store.save(BackgroundKeepAliveMode::balanced);
        QCOMPARE(nextRun.getString(kModeKey), u"balanced"_s);
    }
    Preferences third(file);
    BackgroundKeepAlivePolicyStore store(&third);
    store.load();
    QCOMPARE(store.mode(), BackgroundKeepAliveMode::balanced);
}

void CoreServicesTest::saveFailureIsPassedOn() {
    Preferences preferences(unwritablePath());
    BackgroundKeepAlivePolicyStore store(&preferences);
    // The exception reaches the caller, but the mode is changed all the same. A caller that
    // catches it must not assume that the old mode is back.
    QVERIFY_THROWS_EXCEPTION(PreferenceWriteError, store.save(BackgroundKeepAliveMode::enhanced));
    // The mode is in force for this run even though it was not stored.
    QVERIFY(store.isLoaded());
    QCOMPARE(store.mode(), BackgroundKeepAliveMode::enhanced);

    // A store that was never given preferences fails with the same exception type, so callers have
    // one case to handle and the choice is not dropped silently.
    BackgroundKeepAlivePolicyStore unwired;
    QVERIFY_THROWS_EXCEPTION(PreferenceWriteError, unwired.save(BackgroundKeepAliveMode::balanced));
}

// Times are in seconds; shortCooldownReconnects is a number of attempts. The spareS list holds
// spareDuration1 to spareDuration5 in that order, so a new value must be placed at its own
// position.
void CoreServicesTest::profiles_data() {
    QTest::addColumn<BackgroundKeepAliveMode>("mode");
    QTest::addColumn<int>("longBackgroundThresholdS");
    QTest::addColumn<int>("shortCooldownS");
    QTest::addColumn<int>("longCooldownS");
    QTest::addColumn<int>("shortCooldownReconnects");
    QTest::addColumn<int>("pingS");
    QTest::addColumn<int>("longBackgroundPingS");
    QTest::addColumn<QList<int>>("spareS");
    QTest::newRow("balanced") << BackgroundKeepAliveMode::balanced << 300 << 45 << 300 << 3 << 60 << 180
                              << QList<int>{60, 90, 90, 600, 30};
    QTest::newRow("enhanced") << BackgroundKeepAliveMode::enhanced << 900 << 20 << 90 << 5 << 30 << 90
                              << QList<int>{30, 60, 75, 180, 25};
}

void CoreServicesTest::profiles() {
    QFETCH(BackgroundKeepAliveMode, mode);
    QFETCH(int, longBackgroundThresholdS);
    QFETCH(int, shortCooldownS);
    QFETCH(int, longCooldownS);
    QFETCH(int, shortCooldownReconnects);
    QFETCH(int, pingS);
    QFETCH(int, longBackgroundPingS);
    QFETCH(QList<int>, spareS);

    Preferences preferences(path(u"preferences.ini"_s));
    // Seeding through keepAliveModeText() also checks that the text written for a mode is one that
    // load() maps back to that mode.
    preferences.setString(kModeKey, zuvaro::app::keepAliveModeText(mode));
    BackgroundKeepAlivePolicyStore store(&preferences);
    QCOMPARE(store.load(), mode);
    const BackgroundKeepAliveProfile& profile = store.profile();
    QCOMPARE(profile.mode, mode);
    const QList<int> spare{int(profile.spareDuration1.count()), int(profile.spareDuration2.count()),
                           int(profile.spareDuration3.count()), int(profile.spareDuration4.count()),
                           int(profile.spareDuration5.count())};
    QCOMPARE(spare, spareS);
    // count() gives the bare number of ticks, so these comparisons rely on the fields being in
    // seconds.
    QCOMPARE(profile.longBackgroundThreshold.count(), longBackgroundThresholdS);
    QCOMPARE(profile.shortReconnectCooldown.count(), shortCooldownS);
    QCOMPARE(profile.longReconnectCooldown.count(), longCooldownS);
    QCOMPARE(profile.shortCooldownAttempts, shortCooldownReconnects);
    QCOMPARE(profile.backgroundPingInterval.count(), pingS);
    QCOMPARE(profile.longBackgroundPingInterval.count(), longBackgroundPingS);
}

void CoreServicesTest::controllerPublishesTheLoadedMode() {
    Preferences preferences(path(u"preferences.ini"_s));
    preferences.setString(kModeKey, u"enhanced"_s);
    BackgroundKeepAlivePolicyStore store(&preferences);
    zuvaro::app::BackgroundKeepAlivePolicyController controller(store);
    // Attached before the event loop runs, so the change published by the delayed load cannot be
    // missed.
    QSignalSpy changes(&controller, &zuvaro::NotifierBase::stateChanged);
    // It starts from the store's mode in memory and publishes the loaded one afterwards.
    QCOMPARE(controller.state(), BackgroundKeepAliveMode::balanced);
    QVERIFY(!store.isLoaded());
    // Processes events until the load has run. The constructor itself does not load, as the two
    // checks above show.
    QTRY_COMPARE(controller.state(), BackgroundKeepAliveMode::enhanced);
    QCOMPARE(changes.size(), 1);
    QVERIFY(store.isLoaded());

    // A controller made after a save starts from the saved mode; gone before its load, it
    // publishes nothing.
    store.save(BackgroundKeepAliveMode::balanced);
    zuvaro::app::BackgroundKeepAlivePolicyController later(store);
    QCOMPARE(later.state(), BackgroundKeepAliveMode::balanced);
    auto early = std::make_unique<zuvaro::app::BackgroundKeepAlivePolicyController>(store);
    early.reset();
    // Gives a load queued by either constructor its turn. One still pending for the destroyed
    // controller would run here.
    QCoreApplication::processEvents();
    QCOMPARE(later.state(), BackgroundKeepAliveMode::balanced);
}

// The adapter turns the settings page's bool into a mode, true for enhanced and false for
// balanced, and saves it through the store. Calls go through the interface to cover the way its
// users see it.
void CoreServicesTest::adapterSavesThroughTheStore() {
    Preferences preferences(path(u"preferences.ini"_s));
    BackgroundKeepAlivePolicyStore store(&preferences);
    KeepAliveModeStoreAdapter adapter(store);
    KeepAliveModeStore& settingsSide = adapter;

    await(settingsSide.saveKeepAliveMode(true));
    QCOMPARE(store.mode(), BackgroundKeepAliveMode::enhanced);
    QCOMPARE(preferences.getString(kModeKey), u"enhanced"_s);
    await(settingsSide.saveKeepAliveMode(false));
    QCOMPARE(store.mode(), BackgroundKeepAliveMode::balanced);
    QCOMPARE(preferences.getString(kModeKey), u"balanced"_s);

    Preferences blocked(unwritablePath());
    BackgroundKeepAlivePolicyStore failing(&blocked);
    KeepAliveModeStoreAdapter failingAdapter(failing);
    // The store's exception has to pass through the adapter's coroutine, and await() throws it
    // again here.
    QVERIFY_THROWS_EXCEPTION(PreferenceWriteError, await(failingAdapter.saveKeepAliveMode(true)));
}

// The Q_OBJECT class is defined in this source file, so the moc output has to be included after
// it.
ZUVARO_TEST_MAIN(CoreServicesTest)

#include "tst_core_services.moc"
