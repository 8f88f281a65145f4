// SystemSettingsService and its providers against the service double over real HTTP, with
// the 30-minute cache on the virtual clock.
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_service.h"
#include "tests/support/test_class_runner.h"
#include "tests/system_settings/settings_test_support.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zuvaro::DiagnosticCapture;
using zuvaro::Preferences;
using zuvaro::ProviderContainer;
using zuvaro::ScopedClock;
using zuvaro::VirtualClock;
using zuvaro::app::MessageCryptoMode;
using zuvaro::app::SystemSettings;
using zuvaro::app::SystemSettingsService;
using zuvaro::testing::FakeService;
using zuvaro::testing::Script;
using Source = zuvaro::app::SystemSettingsService::Source;
using zuvaro::testing::kOfficialContactsSyncPath;
using zuvaro::testing::kSystemSettingsPath;

using zuvaro::testing::await;

namespace {

// The tests read and write these two keys directly, so they must equal the keys the service uses.
// If they differ, storeCopy() plants a copy the service never finds and the stored-copy rows fail.
const QString kCacheKey = u"system_settings_cache"_s;
const QString kCacheTimeKey = u"system_settings_cache_time"_s;
// Milliseconds, the unit of the stored time. The qint64 type matters: QTest rejects a row value
// whose type differs from its column's, and 29 * kMinute goes into a qint64 column.
constexpr qint64 kMinute = 60'000;

// Overload for tasks without a result, beside the imported await(). waitFor() spins an event loop
// until the coroutine ends, so network replies can arrive while the test line blocks.
void await(QCoro::Task<void>&& task) {
    QCoro::waitFor(std::move(task));
}

// insert() replaces the default name and leaves the other default fields alone. The document is
// returned by value, so a test can add fields to it before handing it to the double.
QJsonObject serverDocument(const QString& name) {
    QJsonObject document = zuvaro::testing::defaultSettingsDocument();
    document.insert(u"system_name"_s, name);
    return document;
}

// Parses a document that holds nothing but the name, so the remaining fields take the values a
// missing key gives. The dereference relies on fromJson() accepting such a document.
SystemSettings named(const QString& name) {
    return *SystemSettings::fromJson(QJsonObject{{u"system_name"_s, name}});
}

}  // namespace

// Tests of the service and tests of its providers share one set of fixtures, rebuilt around each
// test function and data row. The service tests call newService() and await its tasks directly.
// The provider tests build a container over the same double and watch the notifier's state while
// the event loop runs.
class TestSystemSettingsService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void fetchStoresAppliesAndKeepsOrder();
    void storedCopyByAge_data();
    void storedCopyByAge();
    void memoryCopyWhateverItsAge();
    void forcedRefreshAlwaysAsks();
    void failedFetchKeepsPrevious_data();
    void failedFetchKeepsPrevious();
    void exactNumbersOverTheWire();
    void noNetworkNoCopyGivesDefaults();
    void unreadableStoredCopyCountsAsNone();
    void keepAliveModeFollowsSettings();
    void keepAliveFailureIsIgnored();
    void hasFreshCache_data();
    void hasFreshCache();
    void cachedSettingsNeverFetch();
    void clearCacheForgetsEverything();
    void syncOfficialContacts();
    void syncOfficialContactsFailures_data();
    void syncOfficialContactsFailures();

    void providerWithoutCopyFetches();
    void providerFreshCopyStartsNoRefresh();
    void providerStaleCopyRefreshesInBackground();
    void providerFailedRefreshKeepsValue();
    void providerNoCopyNoNetworkGivesDefaults();
    void officialIdProviders();

private:
    // A settings copy stored `ageMs` ago, as an earlier run of the app left it.
    void storeCopy(const SystemSettings& settings, qint64 ageMs);
    // A new service starts without a memory copy but sees what m_preferences already holds, which
    // is how a test plays a restart of the app: storeCopy() first, then newService().
    std::unique_ptr<SystemSettingsService> newService();
    // A fresh container wired to this test's double, preferences and keep-alive store.
    std::unique_ptr<ProviderContainer> newContainer();
    // For tests that look at one notifier throughout. The tests that see the provider rebuilt hold
    // a subscription from watch() instead, because that follows the provider to its new notifier.
    zuvaro::app::SystemSettingsNotifier& settingsOf(ProviderContainer& container);

    // m_scopedClock refers to this clock, m_preferences keeps its file in m_dir and m_api talks to
    // m_service, so these objects depend on each other's lifetime. cleanup() spells out the order
    // in which they go.
    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<ScopedClock> m_scopedClock;
    std::unique_ptr<FakeService> m_service;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<HttpSettingsApi> m_api;
    std::unique_ptr<RecordingKeepAliveStore> m_keepAlive;
    std::unique_ptr<DiagnosticCapture> m_log;
};

// Runs before each test function and each data row, so rows share no cache, request count or log.
// A QVERIFY that fails here makes QTest skip the test body, which therefore can rely on a running
// double and a writable directory.
void TestSystemSettingsService::init() {
    m_clock = std::make_unique<VirtualClock>();
    // Installed before the double, the preferences and the client are built, so no part of the
    // fixture starts out on real time.
    m_scopedClock = std::make_unique<ScopedClock>(*m_clock);
    m_service = std::make_unique<FakeService>();
    zuvaro::testing::registerSettingsRoutes(*m_service);
    QVERIFY(m_service->start());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_preferences = std::make_unique<Preferences>(m_dir->filePath(u"preferences.ini"_s));
    // The base URL is taken once start() has succeeded, so the client is built for a double that
    // is already running.
    m_api = std::make_unique<HttpSettingsApi>(m_service->apiBaseUrl());
    m_keepAlive = std::make_unique<RecordingKeepAliveStore>();
    m_log = std::make_unique<DiagnosticCapture>();
}

// Users go before what they use: the client before the double, the preferences before the
// directory with their file, the scoped clock before the clock it refers to. QTest calls this
// after a failed test too.
void TestSystemSettingsService::cleanup() {
    m_log.reset();
    m_api.reset();
    m_keepAlive.reset();
    m_preferences.reset();
    m_dir.reset();
    m_service.reset();
    m_scopedClock.reset();
    m_clock.reset();
}

// Writes both keys, because the text alone carries no age. The time is counted back from the
// virtual clock: an age of 31 * kMinute is stored as now minus 1,860,000. Advancing the clock
// afterwards makes the copy older still.
void TestSystemSettingsService::storeCopy(const SystemSettings& settings, qint64 ageMs) {
    m_preferences->setString(kCacheKey, QString::fromUtf8(settings.toJsonText()));
    m_preferences->setInt(kCacheTimeKey, m_clock->now().millisecondsSinceEpoch() - ageMs);
}

std::unique_ptr<SystemSettingsService> TestSystemSettingsService::newService() {
    return std::make_unique<SystemSettingsService>(*m_api, *m_preferences, *m_keepAlive);
}

// The overrides are factories whose results the container owns, so none of them may return a
// fixture object itself. They capture a path or a raw pointer; the containers are locals of the
// test functions and are gone before cleanup() destroys the targets.
std::unique_ptr<ProviderContainer> TestSystemSettingsService::newContainer() {
    auto container = std::make_unique<ProviderContainer>();
    // Captured by value for a second Preferences object over the same file. A copy stored through
    // m_preferences reaches the container by way of that file.
    const QString preferencesPath = m_preferences->filePath();
    container->overrideProvider(zuvaro::app::preferencesProvider, [preferencesPath](ProviderContainer&) {
        return std::make_unique<Preferences>(preferencesPath);
    });
    HttpSettingsApi* api = m_api.get();
    container->overrideProvider(zuvaro::app::systemSettingsApiProvider, [api](ProviderContainer&) {
        // The container owns what it is given; hand it a forwarder to the test's client.
        struct Forward : zuvaro::app::SystemSettingsApi {
            HttpSettingsApi* target;
            explicit Forward(HttpSettingsApi* t) : target(t) {}
            // Hands back the target's task without being a coroutine itself. Calls made through
            // the container therefore count in m_api, where the provider tests read getCalls().
            QCoro::Task<zuvaro::app::SettingsApiReply> get(const QString& path) override {
                return target->get(path);
            }
            QCoro::Task<zuvaro::app::SettingsApiReply> post(const QString& path) override {
                return target->post(path);
            }
        };
        return std::make_unique<Forward>(api);
    });
    // The same forwarding for the keep-alive store, so values saved through the container end up
    // in m_keepAlive->saved.
    RecordingKeepAliveStore* keepAlive = m_keepAlive.get();
    container->overrideProvider(zuvaro::app::keepAliveModeStoreProvider, [keepAlive](ProviderContainer&) {
        struct Forward : zuvaro::app::KeepAliveModeStore {
            RecordingKeepAliveStore* target;
            explicit Forward(RecordingKeepAliveStore* t) : target(t) {}
            QCoro::Task<void> saveKeepAliveMode(bool enhanced) override {
                return target->saveKeepAliveMode(enhanced);
            }
        };
        return std::make_unique<Forward>(keepAlive);
    });
    return container;
}

zuvaro::app::SystemSettingsNotifier& TestSystemSettingsService::settingsOf(ProviderContainer& container) {
    return container.read(zuvaro::app::systemSettingsProvider);
}

void TestSystemSettingsService::fetchStoresAppliesAndKeepsOrder() {
    QJsonObject document = serverDocument(u"Acme"_s);
    document.insert(u"force_keep_alive_enabled"_s, true);
    // The capital letter is deliberate input: the value must still be read as
    // MessageCryptoMode::Strict. exactNumbersOverTheWire() adds upper case and surrounding spaces.
    document.insert(u"message_crypto_mode"_s, u"Strict"_s);
    zuvaro::testing::setSettingsDocument(*m_service, document);
    auto service = newService();

    const SystemSettingsService::Read read = await(service->readSettings());
    QCOMPARE(read.source, Source::Server);
    QCOMPARE(read.settings.systemName(), u"Acme"_s);
    QCOMPARE(read.settings.messageCryptoMode(), MessageCryptoMode::Strict);
    QCOMPARE(m_service->requestsTo(kSystemSettingsPath, "GET").size(), 1);
    QCOMPARE(service->memoryCopy(), read.settings);
    QCOMPARE(m_keepAlive->saved, QList<bool>{true});

    // The stored copy is the document's own form, dated now on the clock.
    QCOMPARE(m_preferences->getString(kCacheKey), QString::fromUtf8(read.settings.toJsonText()));
    // QJsonObject sorts its keys, which would put app_version_android before app_version_ios. The
    // expected start has them the other way round, so text written through a QJsonObject would
    // fail here.
    QVERIFY(m_preferences->getString(kCacheKey).startsWith(
        u"{\"app_version_ios\":\"\",\"app_version_android\""_s));
    // Exact equality is possible because the time comes from the virtual clock, which does not
    // move on while the request runs.
    QCOMPARE(m_preferences->getInt(kCacheTimeKey), m_clock->now().millisecondsSinceEpoch());
}

// The limit is inclusive: 1,800,000 ms is still fresh and 1,800,001 ms is not. The expected
// request count stays 1 when the server is down, because the attempt reaches the double and is
// answered with an error.
void TestSystemSettingsService::storedCopyByAge_data() {
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Source>("source");
    QTest::newRow("29 minutes: no request") << 29 * kMinute << true << 0 << u"Stored"_s << Source::Cache;
    QTest::newRow("exactly 30 minutes: fresh") << 30 * kMinute << true << 0 << u"Stored"_s << Source::Cache;
    QTest::newRow("30 minutes 1 ms: fetched")
        << 30 * kMinute + 1 << true << 1 << u"Server"_s << Source::Server;
    QTest::newRow("31 minutes: fetched") << 31 * kMinute << true << 1 << u"Server"_s << Source::Server;
    QTest::newRow("31 minutes, server down: stored copy")
        << 31 * kMinute << false << 1 << u"Stored"_s << Source::Fallback;
    // 604,800,000 ms old and still used: the 30 minutes decide whether to ask the server, not
    // whether the copy may serve as a fallback.
    QTest::newRow("a week, server down: stored copy")
        << 7 * 24 * 60 * kMinute << false << 1 << u"Stored"_s << Source::Fallback;
}

// In a new process (no memory copy) the stored copy's age decides.
void TestSystemSettingsService::storedCopyByAge() {
    QFETCH(qint64, ageMs);
    QFETCH(bool, serverUp);
    QFETCH(int, requests);
    QFETCH(QString, name);
    QFETCH(Source, source);
    storeCopy(named(u"Stored"_s), ageMs);
    zuvaro::testing::setSettingsDocument(*m_service, serverDocument(u"Server"_s));
    if (!serverUp) {
        // The status stays in force for later requests as well, so a retry would fail too and show
        // up in the request count. The expected count of 1 thus also says that the service asks
        // once.
        m_service->scriptHttpStatus(kSystemSettingsPath, 503, Script::kPersistent);
    }
    auto service = newService();

    const SystemSettingsService::Read read = await(service->readSettings());
    QCOMPARE(read.source, source);
    QCOMPARE(read.settings.systemName(), name);
    QCOMPARE(m_service->requestsTo(kSystemSettingsPath).size(), requests);
    // Whatever the source, the answer becomes the memory copy, including a stale copy used as
    // fallback. Later ordinary reads of this service are then answered from memory.
    QCOMPARE(service->memoryCopy(), read.settings);
    // Adopted, fetched or fallen back to, the settings are applied each time.
    QCOMPARE(m_keepAlive->saved.size(), 1);
    // The error line must appear when the server is down and must be absent otherwise; comparing
    // with !serverUp checks both directions.
    QCOMPARE(m_log->contains(u"[SystemSettings] Error fetching settings: "), !serverUp);
}

void TestSystemSettingsService::memoryCopyWhateverItsAge() {
    zuvaro::testing::setSettingsDocument(*m_service, serverDocument(u"First"_s));
    auto service = newService();
    QCOMPARE(await(service->getSettings()).systemName(), u"First"_s);

    zuvaro::testing::setSettingsDocument(*m_service, serverDocument(u"Second"_s));
    // Ten times the 30-minute limit. The stored copy is stale by now, so a request would follow if
    // the limit were applied to a service that already holds settings in memory.
    m_clock->advance(std::chrono::hours(5));
    const SystemSettingsService::Read read = await(service->readSettings());
    QCOMPARE(read.source, Source::Memory);
    QCOMPARE(read.settings.systemName(), u"First"_s);
    QCOMPARE(m_service->requestsTo(kSystemSettingsPath).size(), 1);
    QCOMPARE(m_keepAlive->saved.size(), 1);  // a memory answer applies nothing
}

void TestSystemSettingsService::forcedRefreshAlwaysAsks() {
    // One minute old, so an ordinary read would be answered by this copy without a request. The
    // first forced read has to pass over it, and the second has to pass over the memory copy the
    // first one left.
    storeCopy(named(u"Stored"_s), kMinute);
    zuvaro::testing::setSettingsDocument(*m_service, serverDocument(u"First"_s));
    auto service = newService();
    QCOMPARE(await(service->getSettings(true)).systemName(), u"First"_s);
    zuvaro::testing::setSettingsDocument(*m_service, serverDocument(u"Second"_s));
    QCOMPARE(await(service->getSettings(true)).systemName(), u"Second"_s);
    QCOMPARE(m_service->requestsTo(kSystemSettingsPath).size(), 2);
    // Compared as parsed settings, not as text. named() sets just the name, so this also needs the
    // double's default document to parse to the same values as missing keys do.
    QCOMPARE(*SystemSettings::fromJsonText(m_preferences->getString(kCacheKey).toUtf8()), named(u"Second"_s));
}

// The bodies are valid JSON in a successful envelope, with one thing wrong each, apart from the
// two rows that use a code or a status. One bad field rejects the whole document: the name "Bad"
// next to it must not come through.
void TestSystemSettingsService::failedFetchKeepsPrevious_data() {
    QTest::addColumn<int>("httpStatus");  // 0: raw 200 body below
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("code");  // non-zero: a refusal in the envelope
    QTest::newRow("image size as text")
        << 0 << QByteArray(R"({"code":0,"message":"ok","data":{"system_name":"Bad","max_image_size":"20"}})")
        << 0;
    // Written as raw text so that the ".0" reaches the wire exactly. The number is whole, but it
    // is a real and not an integer, and that is enough to refuse it.
    QTest::newRow("revoke minutes 2.0")
        << 0
        << QByteArray(
               R"({"code":0,"message":"ok","data":{"system_name":"Bad","revoke_message_minutes":2.0}})")
        << 0;
    QTest::newRow("list as text") << 0
                                  << QByteArray(
                                         R"({"code":0,"message":"ok","data":{"official_groups":"g1"}})")
                                  << 0;
    QTest::newRow("data missing") << 0 << QByteArray(R"({"code":0,"message":"ok"})") << 0;
    QTest::newRow("data not an object") << 0 << QByteArray(R"({"code":0,"message":"ok","data":[1]})") << 0;
    QTest::newRow("refused in the envelope") << 0 << QByteArray() << 1003;
    QTest::newRow("HTTP 500") << 500 << QByteArray() << 0;
}

// A failed read leaves the settings that were in force: the memory copy, and the stored copy
// is not overwritten.
void TestSystemSettingsService::failedFetchKeepsPrevious() {
    QFETCH(int, httpStatus);
    QFETCH(QByteArray, body);
    QFETCH(int, code);
    // A first good read fills both the memory copy and the stored copy, giving the failing read
    // something to keep.
    zuvaro::testing::setSettingsDocument(*m_service, serverDocument(u"Good"_s));
    auto service = newService();
    QCOMPARE(await(service->getSettings()).systemName(), u"Good"_s);
    const QString storedText = m_preferences->getString(kCacheKey);
    const qint64 storedAt = m_preferences->getInt(kCacheTimeKey);
    // Moves the clock so that a rewritten time would show: saving again would change the stored
    // time by 3,600,000 ms. It also makes the stored copy stale, which must not stop the fallback.
    m_clock->advance(1h);

    // The first non-zero column picks the failure: the HTTP status, then the envelope code, and
    // the raw body if both are 0. A row therefore sets one of the three.
    if (httpStatus != 0) {
        m_service->scriptHttpStatus(kSystemSettingsPath, httpStatus);
    } else if (code != 0) {
        m_service->scriptCode(kSystemSettingsPath, code, u"maintenance"_s);
    } else {
        m_service->scriptRaw(kSystemSettingsPath, 200, body, "application/json");
    }
    // Forced, because an ordinary read would be answered from memory and never meet the scripted
    // failure.
    const SystemSettingsService::Read read = await(service->readSettings(true));
    QCOMPARE(read.source, Source::Fallback);
    QCOMPARE(read.settings.systemName(), u"Good"_s);
    QCOMPARE(service->memoryCopy()->systemName(), u"Good"_s);
    QCOMPARE(m_preferences->getString(kCacheKey), storedText);
    QCOMPARE(m_preferences->getInt(kCacheTimeKey), storedAt);
    QVERIFY2(m_log->contains(u"[SystemSettings] Error fetching settings: "),
             qPrintable(m_log->lines().join(u'\n')));
}

// Integer and real are told apart as the service wrote them.
void TestSystemSettingsService::exactNumbersOverTheWire() {
    // Some fields tolerate a wrong type and some do not. Here 2500.0 comes back as 3000, the
    // number 0 leaves registration allowed and the text "true" leaves phone binding off, yet the
    // read as a whole succeeds.
    m_service->scriptRaw(kSystemSettingsPath, 200,
                         R"({"code":0,"message":"ok","data":{"splash_duration_ms":2500.0,"max_video_size":300,
                             "allow_register":0,"require_phone_bind":"true","message_crypto_mode":" STRICT "}})",
                         "application/json");
    auto service = newService();
    const SystemSettings settings = await(service->getSettings());
    QCOMPARE(settings.splashDurationMs(), 3000);
    QCOMPARE(settings.maxVideoSize(), 300);
    QVERIFY(settings.allowRegister());
    QVERIFY(!settings.requirePhoneBind());
    QCOMPARE(settings.messageCryptoMode(), MessageCryptoMode::Strict);

    m_service->scriptRaw(kSystemSettingsPath, 200,
                         R"({"code":0,"message":"ok","data":{"max_video_size":300.0}})", "application/json");
    // max_video_size is a strict field: 300 was accepted above, but 300.0 fails the whole
    // document. The earlier settings are in memory, so the source is Fallback and not Defaults,
    // and the log names the field.
    QCOMPARE(await(service->readSettings(true)).source, Source::Fallback);
    QVERIFY(m_log->contains(u"max_video_size"));
}

// Defaults are a stopgap and leave no trace: they are not kept in memory, not written to the
// preferences and not applied to keep-alive. Were they kept, the last read would return them
// instead of asking the server.
void TestSystemSettingsService::noNetworkNoCopyGivesDefaults() {
    m_service->scriptDrop(kSystemSettingsPath, Script::kPersistent);
    auto service = newService();
    const SystemSettingsService::Read read = await(service->readSettings());
    QCOMPARE(read.source, Source::Defaults);
    QCOMPARE(read.settings, SystemSettings());
    QVERIFY(!service->memoryCopy());
    QVERIFY(m_keepAlive->saved.isEmpty());
    QVERIFY(!m_preferences->contains(kCacheKey));
    // Still nothing in memory: the next read asks again.
    m_service->clearScripts();
    QCOMPARE(await(service->readSettings()).source, Source::Server);
}

void TestSystemSettingsService::unreadableStoredCopyCountsAsNone() {
    // The text is valid JSON with a field of the wrong type, and its time is now. A fresh date
    // alone must not make the copy usable, so the service goes on to fetch, and the 502 leaves it
    // with defaults.
    m_preferences->setString(kCacheKey, u"{\"max_file_size\":\"big\"}"_s);
    m_preferences->setInt(kCacheTimeKey, m_clock->now().millisecondsSinceEpoch());
    m_service->scriptHttpStatus(kSystemSettingsPath, 502, Script::kPersistent);
    auto service = newService();

    QCOMPARE(await(service->readSettings()).source, Source::Defaults);
    QVERIFY(m_log->contains(u"[SystemSettings] Error loading from cache: "));
    QVERIFY(m_log->contains(u"[SystemSettings] Failed to load cached settings: "));
    // Reading the cache directly reports the same bad copy as an empty optional rather than as an
    // error.
    QCOMPARE(await(service->getCachedSettings()), std::nullopt);
}

void TestSystemSettingsService::keepAliveModeFollowsSettings() {
    QJsonObject document = serverDocument(u"A"_s);
    document.insert(u"force_keep_alive_enabled"_s, true);
    zuvaro::testing::setSettingsDocument(*m_service, document);
    auto service = newService();
    // Both reads are forced: an answer from memory applies nothing, so an ordinary second read
    // would leave the list at one entry. The expected false shows that switching off is saved too,
    // not skipped.
    await(service->getSettings(true));
    document.insert(u"force_keep_alive_enabled"_s, u"true"_s);  // only the boolean counts
    zuvaro::testing::setSettingsDocument(*m_service, document);
    await(service->getSettings(true));
    QCOMPARE(m_keepAlive->saved, (QList<bool>{true, false}));
}

void TestSystemSettingsService::keepAliveFailureIsIgnored() {
    // Makes the store's save fail. The failure may cost a log line, but neither the answer nor the
    // stored copy, because applying keep-alive is a side effect of the read.
    m_keepAlive->fail = true;
    zuvaro::testing::setSettingsDocument(*m_service, serverDocument(u"Acme"_s));
    auto service = newService();
    const SystemSettingsService::Read read = await(service->readSettings());
    QCOMPARE(read.source, Source::Server);
    QCOMPARE(read.settings.systemName(), u"Acme"_s);
    QVERIFY(m_preferences->contains(kCacheKey));  // stored after the failed apply
    QVERIFY(m_log->contains(
        u"[SystemSettings] Error applying keep-alive settings: preferences store unavailable"));
}

void TestSystemSettingsService::hasFreshCache_data() {
    // With relative set, the value is an age: 30 * kMinute + 1 is written as now minus 1,800,001.
    // Without it the value is written as it stands, except -1, which writes nothing; this is why
    // the negative row uses -5.
    QTest::addColumn<qint64>("savedAt");  // -1: absent; otherwise ms before now, or the raw value
    QTest::addColumn<bool>("relative");
    QTest::addColumn<bool>("fresh");
    QTest::newRow("absent") << -1LL << false << false;
    QTest::newRow("zero") << 0LL << false << false;
    QTest::newRow("negative") << -5LL << false << false;
    QTest::newRow("just saved") << 0LL << true << true;
    QTest::newRow("exactly 30 minutes") << 30 * kMinute << true << true;
    QTest::newRow("30 minutes 1 ms") << 30 * kMinute + 1 << true << false;
}

void TestSystemSettingsService::hasFreshCache() {
    QFETCH(qint64, savedAt);
    QFETCH(bool, relative);
    QFETCH(bool, fresh);
    if (relative) {
        // Only the time is written, never a settings text, and the fresh rows still expect true.
        // hasFreshCache() thus judges by the time alone and does not promise a readable copy.
        m_preferences->setInt(kCacheTimeKey, m_clock->now().millisecondsSinceEpoch() - savedAt);
    } else if (savedAt != -1) {
        m_preferences->setInt(kCacheTimeKey, savedAt);
    }
    auto service = newService();
    QCOMPARE(await(service->hasFreshCache()), fresh);
}

void TestSystemSettingsService::cachedSettingsNeverFetch() {
    auto service = newService();
    QCOMPARE(await(service->getCachedSettings()), std::nullopt);

    // Ten minutes past the limit and still returned, since getCachedSettings() does not look at
    // the age.
    storeCopy(named(u"Old"_s), 40 * kMinute);
    const std::optional<SystemSettings> cached = await(service->getCachedSettings());
    QCOMPARE(cached, named(u"Old"_s));
    QCOMPARE(service->memoryCopy(), cached);  // kept in memory from now on
    // Changes the preferences behind the service's back. The next call still returns "Old",
    // because the memory copy is consulted before the stored one.
    storeCopy(named(u"Newer"_s), 0);
    QCOMPARE(await(service->getCachedSettings()), named(u"Old"_s));
    // Answered from memory, the copy stays whole for the next reader.
    QCOMPARE(service->memoryCopy(), named(u"Old"_s));
    QCOMPARE(await(service->getCachedSettings()), named(u"Old"_s));
    QCOMPARE(m_service->requestsTo(kSystemSettingsPath).size(), 0);
    // Reading the cache applies nothing, in contrast to readSettings(), which saves the keep-alive
    // mode when it adopts a stored copy.
    QVERIFY(m_keepAlive->saved.isEmpty());
}

void TestSystemSettingsService::clearCacheForgetsEverything() {
    zuvaro::testing::setSettingsDocument(*m_service, serverDocument(u"First"_s));
    auto service = newService();
    await(service->getSettings());
    QVERIFY(m_preferences->contains(kCacheKey));

    await(service->clearCache());
    QVERIFY(!service->memoryCopy());
    QVERIFY(!m_preferences->contains(kCacheKey));
    QVERIFY(!m_preferences->contains(kCacheTimeKey));
    QCOMPARE(await(service->getCachedSettings()), std::nullopt);

    zuvaro::testing::setSettingsDocument(*m_service, serverDocument(u"Second"_s));
    // An ordinary read, so it depends on clearCache() having dropped both copies; either one left
    // behind would answer "First" and keep the request count at 1.
    QCOMPARE(await(service->getSettings()).systemName(), u"Second"_s);
    QCOMPARE(m_service->requestsTo(kSystemSettingsPath).size(), 2);
}

void TestSystemSettingsService::syncOfficialContacts() {
    const qint64 user = m_service->addUser(QJsonObject{{u"username"_s, u"ann"_s}}, u"pw"_s);
    // The double must know who is calling. The "not signed in" row of the failure test leaves the
    // token out and gets 0.
    m_api->setToken(m_service->issueToken(user));
    QJsonObject document = serverDocument(u"A"_s);
    document.insert(u"official_users"_s, QJsonArray{u"off1"_s, u"off2"_s});
    zuvaro::testing::setSettingsDocument(*m_service, document);
    auto service = newService();

    // The result is the number newly added: 2 for two official users, then 0. The second call
    // still sends its request, as the count below shows, so the service keeps no note of an
    // earlier sync.
    QCOMPARE(await(service->syncOfficialContacts()), 2);
    QCOMPARE(await(service->syncOfficialContacts()), 0);  // already added
    const auto requests = m_service->requestsTo(kOfficialContactsSyncPath, "POST");
    QCOMPARE(requests.size(), 2);
    QVERIFY(requests.first().body.isEmpty());
}

// Every row expects 0 and no thrown error. The count must be an integer, so "3" and 3.0 are both
// refused, and in the "refused" row the non-zero code outweighs a well-formed added value.
void TestSystemSettingsService::syncOfficialContactsFailures_data() {
    QTest::addColumn<QByteArray>("body");  // empty: not signed in
    QTest::newRow("added as text") << QByteArray(R"({"code":0,"message":"ok","data":{"added":"3"}})");
    QTest::newRow("added as real") << QByteArray(R"({"code":0,"message":"ok","data":{"added":3.0}})");
    QTest::newRow("added absent") << QByteArray(R"({"code":0,"message":"ok","data":{}})");
    QTest::newRow("no data") << QByteArray(R"({"code":0,"message":"ok","data":null})");
    QTest::newRow("refused") << QByteArray(R"({"code":4003,"message":"no","data":{"added":3}})");
    QTest::newRow("not signed in") << QByteArray();
}

void TestSystemSettingsService::syncOfficialContactsFailures() {
    QFETCH(QByteArray, body);
    if (!body.isEmpty()) {
        m_service->scriptRaw(kOfficialContactsSyncPath, 200, body, "application/json");
    }
    auto service = newService();
    QCOMPARE(await(service->syncOfficialContacts()), 0);
    // One request even without a sign-in: the refusal comes from the double and not from a check
    // in the service, and it is not retried.
    QCOMPARE(m_service->requestsTo(kOfficialContactsSyncPath).size(), 1);
}

void TestSystemSettingsService::providerWithoutCopyFetches() {
    zuvaro::testing::setSettingsDocument(*m_service, serverDocument(u"Server"_s));
    auto container = newContainer();
    auto& settings = settingsOf(*container);
    // Loading is asynchronous, so the state is checked before the event loop has run. QTRY_VERIFY
    // then spins the loop until the value arrives.
    QVERIFY(settings.state().isLoading());
    QTRY_VERIFY(!settings.state().isLoading());
    QCOMPARE(settings.state().settings->systemName(), u"Server"_s);
    QCOMPARE(m_api->getCalls(), 1);
    QCOMPARE(m_keepAlive->saved.size(), 1);
}

void TestSystemSettingsService::providerFreshCopyStartsNoRefresh() {
    storeCopy(named(u"Stored"_s), 29 * kMinute);
    auto container = newContainer();
    // Attached before the provider is first read, so an invalidation during its start would be
    // recorded as well.
    QSignalSpy invalidated(container.get(), &ProviderContainer::invalidated);
    auto& settings = settingsOf(*container);
    QTRY_VERIFY(!settings.state().isLoading());
    QCOMPARE(settings.state().settings->systemName(), u"Stored"_s);
    QCOMPARE(m_api->getCalls(), 0);  // a refresh would have started its request by now
    // A fresh copy shown by the provider does not save the keep-alive mode, whereas readSettings()
    // does so when it adopts a stored copy.
    QVERIFY(m_keepAlive->saved.isEmpty());
    QCOMPARE(invalidated.size(), 0);
}

void TestSystemSettingsService::providerStaleCopyRefreshesInBackground() {
    storeCopy(named(u"Stored"_s), 31 * kMinute);
    zuvaro::testing::setSettingsDocument(*m_service, serverDocument(u"Server"_s));
    // Holds the reply back for 200 ms, so the stale value can be seen before the refresh replaces
    // it.
    m_service->scriptDelay(kSystemSettingsPath, 200);
    auto container = newContainer();
    QSignalSpy invalidated(container.get(), &ProviderContainer::invalidated);
    auto subscription = container->watch(zuvaro::app::systemSettingsProvider);

    // The stale copy at once, the refresh behind it.
    QTRY_VERIFY(!subscription->state().isLoading());
    QCOMPARE(subscription->state().settings->systemName(), u"Stored"_s);
    QCOMPARE(m_api->getCalls(), 1);

    QTRY_COMPARE(invalidated.size(), 1);
    // The signal carries the address of the provider that was invalidated, so comparing pointers
    // shows it was the settings provider and not another one.
    QCOMPARE(invalidated.first().first().value<const zuvaro::ProviderBase*>(),
             &zuvaro::app::systemSettingsProvider);
    // Built again, it finds the fetched settings and a fresh copy: no further request.
    QTRY_VERIFY(!subscription->state().isLoading());
    QCOMPARE(subscription->state().settings->systemName(), u"Server"_s);
    QCOMPARE(m_api->getCalls(), 1);
    // Still one invalidation: the rebuilt provider finds a copy dated now and starts no new
    // refresh. If it did, each refresh would invalidate the provider and start the next.
    QCOMPARE(invalidated.size(), 1);
}

void TestSystemSettingsService::providerFailedRefreshKeepsValue() {
    storeCopy(named(u"Stored"_s), 31 * kMinute);
    m_service->scriptHttpStatus(kSystemSettingsPath, 503, Script::kPersistent);
    auto container = newContainer();
    QSignalSpy invalidated(container.get(), &ProviderContainer::invalidated);
    auto subscription = container->watch(zuvaro::app::systemSettingsProvider);
    QTRY_VERIFY(!subscription->state().isLoading());
    // The notifier's address stands for its identity. If it is the same after the failed refresh,
    // the provider was not rebuilt and its listeners saw no loading state.
    zuvaro::app::SystemSettingsNotifier* first = &subscription.get();

    // The log line marks the end of the failed refresh. Without waiting for it, the checks below
    // could pass before the refresh had done anything.
    QTRY_VERIFY(m_log->contains(u"[SystemSettings] Error fetching settings: "));
    QCoreApplication::processEvents();  // anything queued by the refresh has run
    QCOMPARE(invalidated.size(), 0);
    QCOMPARE(&subscription.get(), first);
    QCOMPARE(subscription->state().settings->systemName(), u"Stored"_s);
}

void TestSystemSettingsService::providerNoCopyNoNetworkGivesDefaults() {
    m_service->scriptHttpStatus(kSystemSettingsPath, 503, Script::kPersistent);
    auto container = newContainer();
    QSignalSpy invalidated(container.get(), &ProviderContainer::invalidated);
    auto& settings = settingsOf(*container);
    QTRY_VERIFY(!settings.state().isLoading());
    QCOMPARE(*settings.state().settings, SystemSettings());
    QCoreApplication::processEvents();
    QCOMPARE(m_api->getCalls(), 1);  // the forced read only, no background task
    QCOMPARE(invalidated.size(), 0);
    QVERIFY(m_keepAlive->saved.isEmpty());
}

void TestSystemSettingsService::officialIdProviders() {
    QJsonObject document = serverDocument(u"A"_s);
    // Repeats are dropped and the first occurrence keeps its place: u1, u2, u1 becomes u1, u2.
    // Chats are the groups followed by the channels, so g1, both and c1, both, g1 become g1, both,
    // c1.
    document.insert(u"official_users"_s, QJsonArray{u"u1"_s, u"u2"_s, u"u1"_s});
    document.insert(u"official_groups"_s, QJsonArray{u"g1"_s, u"both"_s});
    document.insert(u"official_channels"_s, QJsonArray{u"c1"_s, u"both"_s, u"g1"_s});
    zuvaro::testing::setSettingsDocument(*m_service, document);
    auto container = newContainer();
    auto users = container->watch(zuvaro::app::officialUsersProvider);
    auto chats = container->watch(zuvaro::app::officialChatsProvider);
    QVERIFY(users->state().isLoading());

    QTRY_VERIFY(!users->state().isLoading());
    QTRY_VERIFY(!chats->state().isLoading());
    QCOMPARE(*users->state().ids, (QStringList{u"u1"_s, u"u2"_s}));
    QCOMPARE(*chats->state().ids, (QStringList{u"g1"_s, u"both"_s, u"c1"_s}));

    // They follow the settings: rebuilt with them after an invalidation.
    document.insert(u"official_users"_s, QJsonArray{u"u9"_s});
    zuvaro::testing::setSettingsDocument(*m_service, document);
    // Must be the container's own service, since the memory copy lives in that instance. Without
    // clearing it the rebuilt provider would find the old settings, and u9 would never be fetched.
    await(container->read(zuvaro::app::systemSettingsServiceProvider).clearCache());
    // Just the settings provider is invalidated; the id provider returns to loading because it
    // depends on it, and does so before the event loop runs.
    container->invalidate(zuvaro::app::systemSettingsProvider);
    QVERIFY(users->state().isLoading());
    QTRY_VERIFY(!users->state().isLoading());
    QCOMPARE(*users->state().ids, QStringList{u"u9"_s});
}

// The test class has Q_OBJECT and is defined in a .cpp, so moc's output has to be included below,
// after the class, or its meta-object would be missing at link time.
ZUVARO_TEST_MAIN(TestSystemSettingsService)
#include "tst_system_settings_service.moc"
