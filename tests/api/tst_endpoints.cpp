/*
 * Checks how the client picks its API, WebSocket and media addresses: from the build's defaults, a
 * bootstrap document fetched over HTTP, a cached copy in preferences, and the last address in use.
 * Some tests feed JSON straight to EndpointBootstrapConfig::fromJson and compare the ordered
 * lists; others run an EndpointManager against a local fake service and steer it with a test
 * clock. The path followed is settings, then initialize(), then failure marks that move the
 * current address, with ApiConfig reading whatever the published manager holds. Each test gets a
 * fresh environment, so preferences, scripted replies and cooldowns must be set up inside the test
 * that needs them.
 */
#include "tests/support/api_fixture.h"
#include "tests/support/await_task.h"
#include "tests/support/test_class_runner.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/api/endpoints.h"
#include "app/core/services/api_providers.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/diagnostics.h"
#include "framework/json.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"
#include "tests/support/endpoint_override.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::api;
using zuvaro::testing::FakeReply;
using zuvaro::testing::FakeRequest;
using zuvaro::testing::FakeService;
using zuvaro::testing::Script;

using zuvaro::testing::await;
using zuvaro::testing::awaitVoid;

namespace {

// Keeps the list order, so comparing the result with an expected list checks the priority sorting
// as well as which entries survived.
QStringList urls(const QList<EndpointEntry>& entries) {
    QStringList out;
    for (const EndpointEntry& entry : entries) {
        out.append(entry.url);
    }
    return out;
}

// These two become the fallback entries in the parsing tests, so they turn up in the expected
// lists even when the document never mentions them.
const QString kDefaultApi = QStringLiteral("https://api.default.test");
const QString kDefaultWs = QStringLiteral("wss://api.default.test/api/v1/ws");

// Text that is not valid JSON comes out as an empty object rather than an error, so a typo in a
// test document shows up as lists holding just the fallback.
QJsonObject parse(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object();
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for its
// namesake. A new test has to be declared among these slots or it will not run. Because the
// Q_OBJECT class lives in a .cpp file, the moc include at the end is required.
class TstEndpoints : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void defaultsWithoutCacheOrService();
    void documentReading_data();
    void documentReading();
    void strategyAndIds();
    void storedFormRoundTrip();
    void bootstrapFetch_data();
    void bootstrapFetch();
    void unsafeBootstrapEntriesSkipped();
    void candidates();
    void cachedDocumentUsedWhenFetchFails();
    void staleLastSuccessIgnored();
    void failoverAtThreshold();
    void cooldownRule();
    void singleEntryNeverSwitches();
    void mediaAddressesFollowTheContainersManager();
    void onlyThePublishedManagerMovesTheAddresses();

private:
    // Rebuilt by init() and dropped by cleanup(), around each test and each data row. Take
    // references and spies on its endpoints after a rebuildEndpoints() call, since that call sets
    // the manager up anew.
    std::unique_ptr<ApiEnvironment> m_env;
};

// The language is fixed before the environment starts. A failed QVERIFY here makes Qt Test skip
// the test function, so the tests can use m_env without checking it.
void TstEndpoints::init() {
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
}

// Runs even when a test stopped early at a failed check, so the fake service and preferences of
// one test do not reach the next.
void TstEndpoints::cleanup() {
    m_env.reset();
}

void TstEndpoints::defaultsWithoutCacheOrService() {
    // With a closed port for both addresses the bootstrap request cannot succeed, and the fresh
    // environment has no stored document to fall back on.
    const quint16 port = closedPort();
    const QString api = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const QString ws = QStringLiteral("ws://127.0.0.1:%1/api/v1/ws").arg(port);
    m_env->rebuildEndpoints(EndpointSettings::forDefaults(api, ws));
    // Initialization has to finish normally despite the failed fetch; the manager then counts as
    // initialized and stays on the addresses it was given.
    awaitVoid(m_env->endpoints->initialize());
    QVERIFY(m_env->endpoints->isInitialized());
    QCOMPARE(m_env->endpoints->currentApiUrl(), api);
    QCOMPARE(m_env->endpoints->currentWsUrl(), ws);
    // Without a media list the API address doubles as the media base.
    QCOMPARE(m_env->endpoints->mediaBaseUrl(), api);
    QCOMPARE(m_env->endpoints->config(), EndpointBootstrapConfig::fallback(m_env->endpoints->settings()));
}

// Each row gives a document and the three address lists expected from it, in order. A list the
// document leaves out must come back holding just its fallback.
void TstEndpoints::documentReading_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("api");
    QTest::addColumn<QStringList>("ws");
    QTest::addColumn<QStringList>("media");

    const QStringList fallbackApi{kDefaultApi};
    const QStringList fallbackWs{kDefaultWs};
    // An entry without a priority gets ten times its position in the list. Here b.test is first
    // and gets 10, level with the fallback's 10, and the tie goes to the document's entry; a.test
    // at 20 comes last.
    QTest::newRow("priorities around the fallback")
        << QByteArray(
               "{\"api_endpoints\":[{\"url\":\"https://b.test\"},{\"url\":\"https://"
               "a.test\",\"priority\":20}]}")
        << QStringList{QStringLiteral("https://b.test"), kDefaultApi, QStringLiteral("https://a.test")}
        << fallbackWs << fallbackApi;
    // A priority written as text still counts as a number: 5 for b.test, 10 for the fallback, then
    // "30" for a.test.
    QTest::newRow("numeric text priority")
        << QByteArray(
               "{\"api_endpoints\":[{\"url\":\"https://a.test\",\"priority\":\"30\"},{\"url\":\"https://"
               "b.test\",\"priority\":5}]}")
        << QStringList{QStringLiteral("https://b.test"), kDefaultApi, QStringLiteral("https://a.test")}
        << fallbackWs << fallbackApi;
    // A value of the wrong type is treated like a missing list instead of failing the whole
    // document.
    QTest::newRow("not a list") << QByteArray("{\"api_endpoints\":\"https://a.test\"}") << fallbackApi
                                << fallbackWs << fallbackApi;
    // The bare string is dropped because it is not an object, and the second element because its
    // address is blank after trimming. Dropped elements still use up their position: c.test lands
    // behind the fallback, whereas counting it as the first entry would give it 10 and put it in
    // front, as with b.test in the first row.
    QTest::newRow("trimmed, blanks and non-objects dropped")
        << QByteArray(
               "{\"api_endpoints\":[\" https://a.test// \",{\"url\":\"  \"},{\"url\":\" https://c.test/ "
               "\"}]}")
        << QStringList{kDefaultApi, QStringLiteral("https://c.test")} << fallbackWs << fallbackApi;
    QTest::newRow("unsafe entries skipped")
        << QByteArray(
               "{\"api_endpoints\":[{\"url\":\"http://evil.test\",\"priority\":1},{\"url\":\"ftp://"
               "x.test\",\"priority\":1}, "
               "{\"url\":\"wss://a.test\",\"priority\":1},{\"url\":\"http://localhost:8080/"
               "\",\"priority\":2}, {\"url\":\"https://good.test\",\"priority\":3}], "
               "\"ws_endpoints\":[{\"url\":\"ws://remote.test\",\"priority\":1},{\"url\":\"wss://"
               "ws.test\",\"priority\":1}, {\"url\":\"ws://127.0.0.1:9/api/v1/ws\",\"priority\":2}]}")
        << QStringList{QStringLiteral("http://localhost:8080"), QStringLiteral("https://good.test"),
                       kDefaultApi}
        << QStringList{QStringLiteral("wss://ws.test"), QStringLiteral("ws://127.0.0.1:9/api/v1/ws"),
                       kDefaultWs}
        << fallbackApi;
    // Once the trailing slash is removed this is the fallback's own address, so the list must hold
    // it once. Just the addresses are compared, so the row does not settle which of the two
    // entries is kept.
    QTest::newRow("document repeats the fallback address")
        << QByteArray(
               "{\"api_endpoints\":[{\"id\":\"main\",\"url\":\"https://api.default.test/"
               "\",\"priority\":50}]}")
        << fallbackApi << fallbackWs << fallbackApi;
    QTest::newRow("media blanks, duplicates and unsafe")
        << QByteArray(
               "{\"media_base_urls\":[\" https://m1.test/ \",\"\",\"https://m1.test\",\"http://evil.test\", "
               "\"https://m2.test\"]}")
        << fallbackApi << fallbackWs
        << QStringList{QStringLiteral("https://m1.test"), QStringLiteral("https://m2.test"), kDefaultApi};
    QTest::newRow("media all blank") << QByteArray("{\"media_base_urls\":[\"  \"]}") << fallbackApi
                                     << fallbackWs << fallbackApi;
}

void TstEndpoints::documentReading() {
    QFETCH(QByteArray, document);
    QFETCH(QStringList, api);
    QFETCH(QStringList, ws);
    QFETCH(QStringList, media);
    // Parsing needs no manager or network; the settings passed in supply the fallback entries that
    // get merged into the lists.
    const EndpointBootstrapConfig config = EndpointBootstrapConfig::fromJson(
        parse(document), EndpointSettings::forDefaults(kDefaultApi, kDefaultWs));
    QCOMPARE(urls(config.apiEndpoints), api);
    QCOMPARE(urls(config.wsEndpoints), ws);
    QCOMPARE(config.mediaBaseUrls, media);
}

void TstEndpoints::strategyAndIds() {
    const EndpointBootstrapConfig config = EndpointBootstrapConfig::fromJson(
        parse(
            "{\"version\":\"7\",\"ttl_seconds\":90, \"api_endpoints\":[{\"url\":\"https://a.test\",\"id\":\" "
            " \"},{\"url\":\"https://b.test\",\"health_path\":\"/ping\"}], "
            "\"strategy\":{\"fail_threshold\":\"3\",\"cooldown_seconds\":5,\"prefer_last_success\":0, "
            "\"connect_timeout_ms\":\"x\"}}"),
        EndpointSettings::forDefaults(kDefaultApi, kDefaultWs));
    // The version arrives as the text "7" and is read as a number, in the same way as a text
    // priority.
    QCOMPARE(config.version, 7);
    QCOMPARE(config.ttlSeconds, 90);
    // The blank id is replaced by one built from the entry's position, and the missing priority
    // becomes 1 × 10.
    const EndpointEntry first{QStringLiteral("endpoint-1"), QStringLiteral("https://a.test"), 10, QString()};
    QCOMPARE(config.apiEndpoints.at(0), first);
    // The fallback at priority 10 sorts between a.test at 10 and b.test at 20, so b.test sits at
    // index 2. Its id stays "endpoint-2", because ids follow the position in the document and not
    // the sorted place.
    QCOMPARE(config.apiEndpoints.at(1).id, QStringLiteral("fallback-api"));
    QCOMPARE(config.apiEndpoints.at(2).id, QStringLiteral("endpoint-2"));
    QCOMPARE(config.apiEndpoints.at(2).priority, 20);
    QCOMPARE(config.apiEndpoints.at(2).healthPath, QStringLiteral("/ping"));
    QCOMPARE(config.strategy.failThreshold, 3);
    QCOMPARE(config.strategy.cooldownSeconds, 5);
    // "x" is not a number, so the default of 5000 applies; the health timeout is missing from the
    // document and gets its default of 3000.
    QCOMPARE(config.strategy.connectTimeoutMs, 5000);
    QCOMPARE(config.strategy.healthTimeoutMs, 3000);
    QVERIFY(config.strategy.preferLastSuccess);  // only the boolean false turns it off
    const EndpointBootstrapConfig off =
        EndpointBootstrapConfig::fromJson(parse("{\"strategy\":{\"prefer_last_success\":false}}"),
                                          EndpointSettings::forDefaults(kDefaultApi, kDefaultWs));
    QVERIFY(!off.strategy.preferLastSuccess);
}

void TstEndpoints::storedFormRoundTrip() {
    const EndpointSettings settings = EndpointSettings::forDefaults(kDefaultApi, kDefaultWs);
    const EndpointBootstrapConfig config = EndpointBootstrapConfig::fromJson(
        parse("{\"api_endpoints\":[{\"url\":\"https://a.test\",\"health_path\":\"/"
              "p\"}],\"media_base_urls\":[\"https://m.test\"]}"),
        settings);
    // The key order is checked on the text itself, because QJsonObject sorts its keys and parsing
    // the text would lose the order.
    const QString text = config.toJsonText();
    QVERIFY(text.startsWith(
        QStringLiteral("{\"version\":1,\"ttl_seconds\":300,\"api_endpoints\":[{\"id\":\"endpoint-1\","
                       "\"url\":\"https://a.test\",\"priority\":10,\"health_path\":\"/p\"},")));
    QVERIFY(text.indexOf(u"\"ws_endpoints\"") < text.indexOf(u"\"media_base_urls\""));
    QVERIFY(text.indexOf(u"\"media_base_urls\"") < text.indexOf(u"\"strategy\""));
    QVERIFY(text.contains(
        QStringLiteral("\"strategy\":{\"connect_timeout_ms\":5000,\"health_timeout_ms\":3000,"
                       "\"fail_threshold\":1,\"cooldown_seconds\":60,\"prefer_last_success\":true}")));
    // The fallback WebSocket entry has no health path, so it has no such key.
    QVERIFY(text.contains(QStringLiteral(
        "{\"id\":\"fallback-ws\",\"url\":\"wss://api.default.test/api/v1/ws\",\"priority\":10}")));
    // The stored text already contains the fallback entries, and reading it adds the fallback
    // again. Equality therefore also shows that re-reading a cached document does not make the
    // lists grow.
    QCOMPARE(EndpointBootstrapConfig::fromJson(parse(text.toUtf8()), settings), config);
}

// The service may wrap the document in its usual data member or send it as the whole body, and
// both forms have to give the same result.
void TstEndpoints::bootstrapFetch_data() {
    QTest::addColumn<bool>("bare");
    QTest::newRow("inside data") << false;
    QTest::newRow("bare document") << true;
}

void TstEndpoints::bootstrapFetch() {
    QFETCH(bool, bare);
    FakeService& service = m_env->service;
    // The first address is also the manager's default, so the merged list has two entries and not
    // three.
    const QJsonObject document =
        bootstrapDocument({service.baseUrl().toString(), QStringLiteral("https://api2.test")});
    if (bare) {
        service.scriptRaw(QStringLiteral("/api/v1/client/bootstrap"), 200, QJsonDocument(document).toJson(),
                          "application/json");
    } else {
        service.setBootstrapDocument(document);
    }
    // The spy and the capture are created before initialize(), since they record just what happens
    // from then on.
    QSignalSpy changed(m_env->endpoints.get(), &EndpointManager::changed);
    DiagnosticCapture capture;
    awaitVoid(m_env->endpoints->initialize());
    QCOMPARE(urls(m_env->endpoints->config().apiEndpoints),
             (QStringList{service.baseUrl().toString(), QStringLiteral("https://api2.test")}));
    QCOMPARE(m_env->endpoints->config().version, 2);
    QVERIFY(changed.size() >= 1);
    QVERIFY(capture.contains(u"[Endpoint] Bootstrap loaded from http://127.0.0.1:"));
    // A fetched document is stored in its merged form, together with the time of the fetch. The
    // exact comparison holds because the test clock is not advanced between the fetch and this
    // read.
    QCOMPARE(m_env->preferences->getString(EndpointManager::kConfigKey),
             m_env->endpoints->config().toJsonText());
    QCOMPARE(m_env->preferences->getInt(EndpointManager::kFetchedAtKey),
             m_env->clock.now().millisecondsSinceEpoch());
    // Once per process.
    awaitVoid(m_env->endpoints->initialize());
    // The count covers both initialize() calls, so the second one finished without another
    // request.
    QCOMPARE(service.requestsTo(QStringLiteral("/api/v1/client/bootstrap")).size(), 1);
}

void TstEndpoints::unsafeBootstrapEntriesSkipped() {
    FakeService& service = m_env->service;
    QJsonObject document =
        bootstrapDocument({QStringLiteral("http://api.attacker.test"), service.baseUrl().toString(),
                           QStringLiteral("https://api2.test")});
    // At priority 1 this entry would sort ahead of the fallback if it were accepted, so finding
    // the service's own address alone in the list shows that it was dropped.
    document.insert(
        QStringLiteral("ws_endpoints"),
        QJsonArray{QJsonObject{{QStringLiteral("url"), QStringLiteral("ws://ws.attacker.test/api/v1/ws")},
                               {QStringLiteral("priority"), 1}}});
    service.setBootstrapDocument(document);
    DiagnosticCapture capture;
    awaitVoid(m_env->endpoints->initialize());
    QCOMPARE(urls(m_env->endpoints->config().apiEndpoints),
             (QStringList{service.baseUrl().toString(), QStringLiteral("https://api2.test")}));
    QCOMPARE(urls(m_env->endpoints->config().wsEndpoints), QStringList{service.wsUrl().toString()});
    QVERIFY(capture.contains(u"[Endpoint] Skipped unsafe endpoint http://api.attacker.test"));
    // A failure never moves the client onto the skipped address.
    QVERIFY(await(m_env->endpoints->markApiFailure(service.baseUrl().toString())));
    QCOMPARE(m_env->endpoints->currentApiUrl(), QStringLiteral("https://api2.test"));
}

void TstEndpoints::candidates() {
    EndpointSettings settings = EndpointSettings::forDefaults(
        kDefaultApi, kDefaultWs,
        {QStringLiteral("https://b1.test"), QStringLiteral("https://b2.test/custom/client/bootstrap"),
         QStringLiteral("no host"), QStringLiteral("https://b1.test/"),
         QStringLiteral("https://api.default.test")});
    m_env->rebuildEndpoints(settings);
    QCOMPARE(m_env->endpoints->bootstrapCandidates(),
             (QStringList{QStringLiteral("https://b1.test/api/v1/client/bootstrap"),
                          QStringLiteral("https://b2.test/custom/client/bootstrap"),
                          QStringLiteral("https://api.default.test/api/v1/client/bootstrap")}));
}

void TstEndpoints::cachedDocumentUsedWhenFetchFails() {
    FakeService second;
    QVERIFY(second.start());
    second.registerRoute("GET", QStringLiteral("/api/v1/test/ok"),
                         [](const FakeRequest&) { return FakeReply::ok(QStringLiteral("second")); });
    const EndpointSettings settings = settingsFor(m_env->service);
    const EndpointBootstrapConfig cached =
        EndpointBootstrapConfig::fromJson(bootstrapDocument({second.baseUrl().toString()}), settings);
    // The document and the last address are stored before the manager is rebuilt, so that the new
    // one finds them. The extra slash checks that a stored address is normalized before it is
    // matched against the entries.
    m_env->preferences->setString(EndpointManager::kConfigKey, cached.toJsonText());
    m_env->preferences->setString(EndpointManager::kLastApiUrlKey, second.baseUrl().toString() + u'/');
    // Every candidate fails, the restored endpoint's too.
    m_env->service.scriptHttpStatus(QStringLiteral("/api/v1/client/bootstrap"), 503, Script::kPersistent);
    second.scriptHttpStatus(QStringLiteral("/api/v1/client/bootstrap"), 503, Script::kPersistent);
    m_env->rebuildEndpoints(settings);

    // Asking for the client also completes the manager's initialization, as the next check shows,
    // so the test makes no initialize() call of its own.
    ApiClient& client = m_env->client();
    QVERIFY(m_env->endpoints->isInitialized());
    // The failed fetch must leave the cached document in force instead of replacing it with the
    // defaults.
    QCOMPARE(m_env->endpoints->config(), cached);
    QCOMPARE(m_env->endpoints->currentApiUrl(), second.baseUrl().toString());
    QCOMPARE(client.baseUrl(), second.baseUrl().toString() + QStringLiteral("/api/v1"));
    const ApiResponse<QString> response = await(client.get<QString>(QStringLiteral("/test/ok")));
    QCOMPARE(response.data(), std::optional<QString>(QStringLiteral("second")));
    // One request on each service shows that both the restored address and the default were tried,
    // and that a 503 is not retried on the same candidate.
    QCOMPARE(second.requestsTo(QStringLiteral("/api/v1/client/bootstrap")).size(), 1);
    QCOMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/client/bootstrap")).size(), 1);
}

void TstEndpoints::staleLastSuccessIgnored() {
    FakeService& service = m_env->service;
    service.setBootstrapDocument(
        bootstrapDocument({QStringLiteral("https://api1.test"), QStringLiteral("https://api2.test")}));
    // Neither stored address is among the entries, so both must be ignored; otherwise the client
    // would start on a host that the document no longer offers.
    m_env->preferences->setString(EndpointManager::kLastApiUrlKey, QStringLiteral("https://gone.test"));
    m_env->preferences->setString(EndpointManager::kLastWsUrlKey, QStringLiteral("wss://gone.test/ws"));
    awaitVoid(m_env->endpoints->initialize());
    // The default is still an entry (the fallback), so it stays.
    QCOMPARE(m_env->endpoints->currentApiUrl(), service.baseUrl().toString());
    QCOMPARE(m_env->endpoints->currentWsUrl(), service.wsUrl().toString());

    // A last address the document does list is restored.
    m_env->preferences->setString(EndpointManager::kLastApiUrlKey, QStringLiteral("https://api2.test"));
    // The last address is picked up when a manager starts, so the test needs a rebuilt one for the
    // changed preference to count.
    m_env->rebuildEndpoints(settingsFor(service));
    awaitVoid(m_env->endpoints->initialize());
    QCOMPARE(m_env->endpoints->currentApiUrl(), QStringLiteral("https://api2.test"));
}

void TstEndpoints::failoverAtThreshold() {
    FakeService second;
    QVERIFY(second.start());
    second.registerRoute("GET", QStringLiteral("/api/v1/test/ok"),
                         [](const FakeRequest&) { return FakeReply::ok(QStringLiteral("second")); });
    FakeService& first = m_env->service;
    first.setBootstrapDocument(bootstrapDocument({first.baseUrl().toString(), second.baseUrl().toString()},
                                                 QJsonObject{{QStringLiteral("fail_threshold"), 2}}));
    // The first service keeps dropping the connection, so a successful answer can come just from
    // the second one.
    first.scriptDrop(QStringLiteral("/api/v1/test/ok"), Script::kPersistent);
    ApiClient& client = m_env->client();
    QCOMPARE(m_env->endpoints->config().strategy.failThreshold, 2);

    DiagnosticCapture capture;
    // The request is started without waiting for it, because its retry pauses run on the test
    // clock and this test has to advance that clock itself.
    auto pending = startTask(client.get<QString>(QStringLiteral("/test/ok")));
    // First failure: below the threshold, same endpoint.
    QTRY_VERIFY(capture.contains(u"Retrying request (attempt 1/3)"));
    QCOMPARE(m_env->endpoints->currentApiUrl(), first.baseUrl().toString());
    // Advance the clock only after the retry message has appeared. The pauses are 500 ms and then
    // 1000 ms, so each step releases exactly one further attempt.
    m_env->clock.advance(500ms);
    // Second failure reaches it: the client moves to the second endpoint.
    QTRY_VERIFY(capture.contains(u"Retrying request (attempt 2/3)"));
    QCOMPARE(m_env->endpoints->currentApiUrl(), second.baseUrl().toString());
    QVERIFY(capture.contains(QString(u"[Endpoint] API switched to " + second.baseUrl().toString())));
    // Switching away also puts the failed address on cooldown, which keeps the next failure from
    // choosing it again straight away.
    QVERIFY(m_env->endpoints->isCoolingDown(first.baseUrl().toString()));
    m_env->clock.advance(1000ms);
    QTRY_VERIFY(pending->done());
    QCOMPARE(pending->value->code(), 0);
    QCOMPARE(pending->value->data(), std::optional<QString>(QStringLiteral("second")));
    // The third attempt goes to the new address, so a retry works out its target again instead of
    // reusing the first URL.
    QCOMPARE(second.requestsTo(QStringLiteral("/api/v1/test/ok")).size(), 1);
    QCOMPARE(client.baseUrl(), second.baseUrl().toString() + QStringLiteral("/api/v1"));
    // This check polls, so the address does not have to be stored by the time the response is
    // ready.
    QTRY_COMPARE(m_env->preferences->getString(EndpointManager::kLastApiUrlKey), second.baseUrl().toString());
}

void TstEndpoints::cooldownRule() {
    FakeService& service = m_env->service;
    const QString a = QStringLiteral("https://a.test");
    const QString b = QStringLiteral("https://b.test");
    const QString c = QStringLiteral("https://c.test");
    const QString f = service.baseUrl().toString();  // the fallback entry, priority 10
    service.setBootstrapDocument(
        bootstrapDocument({a, b, c}, QJsonObject{{QStringLiteral("cooldown_seconds"), 60}}));
    awaitVoid(m_env->endpoints->initialize());
    EndpointManager& endpoints = *m_env->endpoints;
    // The listed entries sort before the fallback, yet f stays current: a new document does not
    // move the client while its address is still an entry.
    QCOMPARE(urls(endpoints.config().apiEndpoints), (QStringList{a, b, c, f}));
    QCOMPARE(endpoints.currentApiUrl(), f);

    // Each mark starts a 60-second cooldown for the failed address. f fails and a is the first
    // free entry; then a fails, and with f and a cooling down b is next.
    QVERIFY(await(endpoints.markApiFailure(f)));
    QCOMPARE(endpoints.currentApiUrl(), a);
    QVERIFY(await(endpoints.markApiFailure(a)));
    QCOMPARE(endpoints.currentApiUrl(), b);

    // The cooldowns of f and a end; nothing moves back by itself.
    m_env->clock.advance(61s);
    QVERIFY(!endpoints.isCoolingDown(a));
    QCOMPARE(endpoints.currentApiUrl(), b);

    // A later failure switches to the first entry not cooling down.
    QVERIFY(await(endpoints.markApiFailure(b)));
    QCOMPARE(endpoints.currentApiUrl(), a);
    QVERIFY(await(endpoints.markApiFailure(a)));
    QCOMPARE(endpoints.currentApiUrl(), c);
    QVERIFY(await(endpoints.markApiFailure(c)));
    QCOMPARE(endpoints.currentApiUrl(), f);
    // Every other entry cooling down: the first that is not the failed one.
    QVERIFY(await(endpoints.markApiFailure(f)));
    QCOMPARE(endpoints.currentApiUrl(), a);
    QCOMPARE(m_env->preferences->getString(EndpointManager::kLastApiUrlKey), a);

    // A success forgets the count; the cooldown stays.
    awaitVoid(endpoints.markApiSuccess(a + u'/'));
    QVERIFY(endpoints.isCoolingDown(a));
    QCOMPARE(m_env->preferences->getString(EndpointManager::kLastApiUrlKey), a);
}

void TstEndpoints::singleEntryNeverSwitches() {
    // The document lists just the default address, which merges with the fallback into a single
    // entry and leaves nowhere to go.
    m_env->service.setBootstrapDocument(bootstrapDocument({m_env->service.baseUrl().toString()}));
    m_env->rebuildEndpoints(settingsFor(m_env->service));
    awaitVoid(m_env->endpoints->initialize());
    // Created after initialize(), so a signal from loading the document does not spoil the zero
    // count below.
    QSignalSpy changed(m_env->endpoints.get(), &EndpointManager::changed);
    const QString current = m_env->endpoints->currentApiUrl();
    // False means that the address did not change. A caller must not read it as a sign that the
    // failure went unrecorded.
    QVERIFY(!await(m_env->endpoints->markApiFailure(current)));
    QCOMPARE(m_env->endpoints->currentApiUrl(), current);
    QCOMPARE(changed.size(), 0);
    QVERIFY(!await(m_env->endpoints->markWsFailure(m_env->endpoints->currentWsUrl())));
}

// The tests defined below still run, because the class declaration above already lists them as
// slots.
ZUVARO_TEST_MAIN(TstEndpoints)
// ApiConfig reads the endpoints the container's manager publishes: they follow its bootstrap
// document and its switches, and are the build's defaults again once the container is gone.
void TstEndpoints::mediaAddressesFollowTheContainersManager() {
    const Endpoints builtIn = Endpoints::fromSettings(EndpointSettings::fromBuild());
    const QString media = QStringLiteral("https://media.one.test");
    QJsonObject document = bootstrapDocument({m_env->service.baseUrl().toString()});
    document.insert(QStringLiteral("media_base_urls"), QJsonArray{media});
    m_env->service.setBootstrapDocument(document);
    const QString preferencesFile = m_env->preferences->filePath();
    {
        ProviderContainer container;
        // Both overrides go in before the manager is first read, since that read creates it. The
        // file name is captured by value, so the factory does not depend on m_env.
        container.overrideProvider(app::preferencesProvider, [preferencesFile](ProviderContainer&) {
            return std::make_unique<Preferences>(preferencesFile);
        });
        testing::overrideEndpoints(container, settingsFor(m_env->service));
        EndpointManager& manager = container.read(app::endpointManagerProvider);
        // Reading the manager through the container publishes it, without a publish() call in the
        // test.
        QVERIFY(manager.isPublished());
        QCOMPARE(ApiConfig::wsUrl(), manager.currentWsUrl());
        // Before the document is loaded the manager answers from its settings, where the API
        // address serves as the media base.
        QCOMPARE(ApiConfig::mediaBaseUrl(), m_env->service.baseUrl().toString());

        awaitVoid(manager.initialize());
        QCOMPARE(ApiConfig::mediaBaseUrl(), media);
        QCOMPARE(ApiConfig::getMediaUrl(QStringLiteral("/uploads/a.png")),
                 media + QStringLiteral("/uploads/a.png"));
        // The reverse of getMediaUrl(): a message carries the path alone, so it stays usable when
        // the media host changes.
        QCOMPARE(ApiConfig::normalizeMediaUrlForMessage(media + QStringLiteral("/uploads/a.png")),
                 QStringLiteral("/uploads/a.png"));
    }
    // The block above destroyed the container and with it the published manager, so these reads
    // must give the build's defaults.
    QCOMPARE(ApiConfig::mediaBaseUrl(), builtIn.mediaBaseUrl());
    QCOMPARE(ApiConfig::wsUrl(), builtIn.wsUrl);
    QCOMPARE(ApiConfig::getMediaUrl(QStringLiteral("/uploads/a.png")),
             builtIn.mediaBaseUrl() + QStringLiteral("/uploads/a.png"));
}

// A second manager moves the addresses only once it publishes; the end of the published one
// brings back the build's defaults, and the end of one that is not published leaves the
// published one's addresses in place.
void TstEndpoints::onlyThePublishedManagerMovesTheAddresses() {
    const Endpoints builtIn = Endpoints::fromSettings(EndpointSettings::fromBuild());
    const QString firstWs = QStringLiteral("wss://one.test/api/v1/ws");
    const QString secondWs = QStringLiteral("wss://two.test/api/v1/ws");
    // Declared before the managers that are built on it, so it is destroyed after them.
    Preferences secondPreferences(m_env->dir.filePath(QStringLiteral("second.ini")));
    m_env->rebuildEndpoints(EndpointSettings::forDefaults(QStringLiteral("https://one.test"), firstWs));
    EndpointManager& first = *m_env->endpoints;
    QCOMPARE(ApiConfig::wsUrl(), firstWs);

    auto second = std::make_unique<EndpointManager>(
        EndpointSettings::forDefaults(QStringLiteral("https://two.test"), secondWs), secondPreferences);
    // Constructing a manager is not enough to take over; the first one's addresses stay until
    // publish() is called.
    QCOMPARE(ApiConfig::wsUrl(), firstWs);
    QCOMPARE(ApiConfig::mediaBaseUrl(), QStringLiteral("https://one.test"));
    second->publish();
    QVERIFY(!first.isPublished());
    QCOMPARE(ApiConfig::wsUrl(), secondWs);
    QCOMPARE(ApiConfig::mediaBaseUrl(), QStringLiteral("https://two.test"));

    // The first manager is still alive, but it lost its place when the second one published. It
    // does not return by itself and has to publish again.
    second.reset();
    QCOMPARE(ApiConfig::wsUrl(), builtIn.wsUrl);
    first.publish();
    QCOMPARE(ApiConfig::wsUrl(), firstWs);
    auto unpublished = std::make_unique<EndpointManager>(
        EndpointSettings::forDefaults(QStringLiteral("https://two.test"), secondWs), secondPreferences);
    // This manager never published, so its destruction must not clear the addresses that belong to
    // the first one.
    unpublished.reset();
    QCOMPARE(ApiConfig::wsUrl(), firstWs);
}

#include "tst_endpoints.moc"
