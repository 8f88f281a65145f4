// The settings through the shared ApiClient against the service double.
#include "app/core/services/background_keep_alive_policy_store.h"
#include "app/core/services/keep_alive_mode_store_adapter.h"
#include "app/core/services/settings/system_settings_rest.h"
#include "app/core/services/settings/system_settings_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/test_class_runner.h"
#include "tests/system_settings/settings_test_support.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;
using zuvaro::app::ApiClientSettingsApi;
using zuvaro::app::SystemSettingsService;
using Source = zuvaro::app::SystemSettingsService::Source;
using zuvaro::testing::kOfficialContactsSyncPath;
using zuvaro::testing::kSystemSettingsPath;

// Runs the settings service over the app's real client, with the HTTP side played by the service
// double. Each test and each data row gets new objects from init(), so no cached settings or
// recorded modes pass from one to the next.
class TestSystemSettingsRest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void fetchThroughApiClient();
    void unusableAnswers_data();
    void unusableAnswers();
    void syncOfficialContactsSignedIn();
    void serverDecidesTheKeepAliveMode();

private:
    // The later members refer to this environment, so it is declared first and released last.
    std::unique_ptr<ApiEnvironment> m_env;
    std::unique_ptr<ApiClientSettingsApi> m_api;
    std::unique_ptr<RecordingKeepAliveStore> m_keepAlive;
    std::unique_ptr<SystemSettingsService> m_settings;
};

void TestSystemSettingsRest::init() {
    m_env = std::make_unique<ApiEnvironment>();
    zuvaro::testing::registerSettingsRoutes(m_env->service);
    // A failure here ends init(), and Qt Test then skips the test itself, so the tests can count
    // on the members below being set.
    QVERIFY(m_env->start());
    m_api = std::make_unique<ApiClientSettingsApi>(m_env->client());
    m_keepAlive = std::make_unique<RecordingKeepAliveStore>();
    // The service is handed the other objects by dereferencing their owners and doesn't own them,
    // so they have to exist for as long as it is used.
    m_settings = std::make_unique<SystemSettingsService>(*m_api, *m_env->preferences, *m_keepAlive);
}

// Releases in the reverse order of init(), so the service goes before the API, store and
// preferences it was given.
void TestSystemSettingsRest::cleanup() {
    m_settings.reset();
    m_keepAlive.reset();
    m_api.reset();
    m_env.reset();
}

void TestSystemSettingsRest::fetchThroughApiClient() {
    QJsonObject document = zuvaro::testing::defaultSettingsDocument();
    document.insert(u"system_name"_s, u"Acme"_s);
    // Sent as text on purpose: the lenient reading of the splash time has to work over the network
    // as well and give 4000.
    document.insert(u"splash_duration_ms"_s, u"4000"_s);
    document.insert(u"official_users"_s, QJsonArray{u"u1"_s});
    zuvaro::testing::setSettingsDocument(m_env->service, document);

    const SystemSettingsService::Read read = QCoro::waitFor(m_settings->readSettings());
    QCOMPARE(read.source, Source::Server);
    QCOMPARE(read.settings.systemName(), u"Acme"_s);
    QCOMPARE(read.settings.splashDurationMs(), 4000);
    QCOMPARE(read.settings.officialUsers(), QStringList{u"u1"_s});
    QCOMPARE(m_env->service.requestsTo(kSystemSettingsPath, "GET").size(), 1);
    QVERIFY(m_env->preferences->contains(u"system_settings_cache"_s));
}

// Five of the rows answer with HTTP 200, so the status alone doesn't make an answer usable.
// "refused" even carries an object as data, and only its code 5001 turns it down. "integer as
// text" has a good envelope around a document that is itself rejected.
void TestSystemSettingsRest::unusableAnswers_data() {
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("data a list") << 200 << QByteArray(R"({"code":0,"message":"ok","data":[]})");
    QTest::newRow("data null") << 200 << QByteArray(R"({"code":0,"message":"ok","data":null})");
    QTest::newRow("integer as text") << 200
                                     << QByteArray(
                                            R"({"code":0,"message":"ok","data":{"max_file_size":"9"}})");
    QTest::newRow("refused") << 200 << QByteArray(R"({"code":5001,"message":"closed","data":{}})");
    QTest::newRow("not JSON") << 200 << QByteArray("<html>");
    QTest::newRow("HTTP 502") << 502 << QByteArray();
}

// Whatever the client makes of a bad answer, the settings fall back and nothing is stored.
void TestSystemSettingsRest::unusableAnswers() {
    QFETCH(int, httpStatus);
    QFETCH(QByteArray, body);
    m_env->service.scriptRaw(kSystemSettingsPath, httpStatus, body, "application/json",
                             zuvaro::testing::Script::kPersistent);
    const SystemSettingsService::Read read = QCoro::waitFor(m_settings->readSettings());
    // Defaults and not a cached copy, because no earlier read in this row has stored one.
    QCOMPARE(read.source, Source::Defaults);
    QVERIFY(!m_env->preferences->contains(u"system_settings_cache"_s));
    // A fallback must not save a keep-alive mode, or an outage would overwrite the mode the server
    // last chose.
    QVERIFY(m_keepAlive->saved.isEmpty());
}

void TestSystemSettingsRest::syncOfficialContactsSignedIn() {
    QJsonObject document = zuvaro::testing::defaultSettingsDocument();
    document.insert(u"official_users"_s, QJsonArray{u"o1"_s, u"o2"_s, u"o3"_s});
    zuvaro::testing::setSettingsDocument(m_env->service, document);
    m_env->client().setToken(m_env->signedInToken());

    // The expected 3 is the number of official users put into the document above.
    QCOMPARE(QCoro::waitFor(m_settings->syncOfficialContacts()), 3);
    const auto requests = m_env->service.requestsTo(kOfficialContactsSyncPath, "POST");
    QCOMPARE(requests.size(), 1);
    QVERIFY(requests.first().header("Authorization").startsWith("Bearer "));
}

// The app's own store behind the settings: each fresh answer stores its mode.
void TestSystemSettingsRest::serverDecidesTheKeepAliveMode() {
    // Builds a second service around the real store instead of the recording one. Each of these
    // three objects uses the one before it, and as locals they are destroyed in reverse order.
    zuvaro::app::BackgroundKeepAlivePolicyStore store(m_env->preferences.get());
    zuvaro::app::KeepAliveModeStoreAdapter adapter(store);
    SystemSettingsService settings(*m_api, *m_env->preferences, adapter);
    const QString key = u"background_keep_alive_mode"_s;

    QJsonObject document = zuvaro::testing::defaultSettingsDocument();
    document.insert(u"force_keep_alive_enabled"_s, true);
    zuvaro::testing::setSettingsDocument(m_env->service, document);
    QCOMPARE(QCoro::waitFor(settings.getSettings(true)).forceKeepAliveEnabled(), true);
    QCOMPARE(m_env->preferences->getString(key), u"enhanced"_s);
    QCOMPARE(store.profile(), zuvaro::app::kEnhancedKeepAliveProfile);

    // The way back matters as much: a false flag has to write "balanced" over the stored
    // "enhanced", not merely leave the old mode alone.
    document.insert(u"force_keep_alive_enabled"_s, false);
    zuvaro::testing::setSettingsDocument(m_env->service, document);
    m_env->clock.advance(std::chrono::minutes(1));  // past the client's throttle of a repeated GET
    QCOMPARE(QCoro::waitFor(settings.getSettings(true)).forceKeepAliveEnabled(), false);
    QCOMPARE(m_env->preferences->getString(key), u"balanced"_s);
    // The store object is asked too, since the preference text alone wouldn't show that the
    // running app sees the new mode.
    QCOMPARE(store.mode(), zuvaro::app::BackgroundKeepAliveMode::balanced);
    QCOMPARE(store.profile(), zuvaro::app::kBalancedKeepAliveProfile);
}

ZUVARO_TEST_MAIN(TestSystemSettingsRest)
#include "tst_system_settings_rest.moc"
