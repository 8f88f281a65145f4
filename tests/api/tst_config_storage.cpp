/*
 * Tests how media addresses are rewritten and how the token and account data are kept in the
 * secure store and the preferences. Each test gets a fresh environment whose bootstrap document
 * names two media bases, and the address tables rely on those hosts being known. The storage tests
 * put values straight into either store, call the token storage, and then look at what each store
 * holds. A flag on the secure store makes it fail, which shows which calls pass the error on and
 * which absorb it.
 */
#include "tests/support/api_fixture.h"
#include "tests/support/await_task.h"
#include "tests/support/test_class_runner.h"

#include "app/core/services/api/api_config.h"
#include "framework/diagnostics.h"

#include <QJsonArray>
#include <QTest>

using namespace zuvaro;
using namespace zuvaro::api;

using zuvaro::testing::await;
using zuvaro::testing::awaitVoid;

namespace {

// Whether the task ends with TokenStorageError. (An exception would not reach waitFor.)
template <typename T>
QCoro::Task<bool> throwsStorageError(QCoro::Task<T> task) {
    // The exception has to be caught inside the coroutine, where co_await rethrows it, and turned
    // into a plain bool. Any other exception type is not caught here.
    try {
        co_await task;
    } catch (const TokenStorageError&) {
        co_return true;
    }
    // A task that ends normally gives false, so a call that wrongly succeeds fails the test.
    co_return false;
}

// Takes over the task and blocks until it ends. The move puts it in the wrapper's own frame, where
// it stays alive across suspensions.
template <typename T>
bool failsWithStorageError(QCoro::Task<T>&& task) {
    return QCoro::waitFor(throwsStorageError(std::move(task)));
}

// Written without a final slash, although init() serves it with one, so the expected addresses
// also prove that the slash is not doubled.
const QString kMedia = QStringLiteral("https://media.example.test");

}  // namespace

class TstConfigStorage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void mediaUrl_data();
    void mediaUrl();
    void messageMediaUrl_data();
    void messageMediaUrl();
    void wsUrlFollowsTheEndpoint();

    void tokenMovedFromPreferences();
    void userIdAndDataCopies();
    void userDataThatIsNotJson();
    void clearRemovesTheAccount();
    void mediaUrlOnABaseWithAPathIsStable();
    void migrationRunsOnce();
    void storeFailuresPassOn();

private:
    std::unique_ptr<ApiEnvironment> m_env;
};

// The order matters: the service must be running before its address can go into the document, and
// the document must be set before initialize() reads it.
void TstConfigStorage::init() {
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
    QJsonObject document = bootstrapDocument({m_env->service.baseUrl().toString()});
    // Two bases with different roles: both hosts are recognised as media hosts, but rewritten
    // addresses are built on the first.
    document.insert(QStringLiteral("media_base_urls"),
                    QJsonArray{QString(kMedia + u'/'), QStringLiteral("https://media2.example.test")});
    m_env->service.setBootstrapDocument(document);
    awaitVoid(m_env->endpoints->initialize());
}

// Drops the environment after each test or row, so nothing stored by one reaches the next.
void TstConfigStorage::cleanup() {
    m_env.reset();
}

// Rows for turning a stored address into one that can be loaded: own hosts and upload paths move
// to the first media base, foreign addresses stay.
void TstConfigStorage::mediaUrl_data() {
    QTest::addColumn<bool>("absent");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    // Read from the build settings, so the row below follows whatever host the build names.
    const QString legacy = EndpointSettings::fromBuild().legacyMediaHost;
    // A QString column cannot hold nullopt, so this flag tells a missing value from an empty one.
    QTest::newRow("absent") << true << QString() << QString();
    QTest::newRow("empty") << false << QString() << QString();
    QTest::newRow("blanks") << false << QStringLiteral("   ") << QString();
    QTest::newRow("null") << false << QStringLiteral("null") << QString();
    // The words null and undefined count as no address, whatever their case and surrounding
    // blanks.
    QTest::newRow("Undefined") << false << QStringLiteral(" Undefined ") << QString();
    QTest::newRow("relative uploads")
        << false << QStringLiteral("uploads/a.jpg") << kMedia + QStringLiteral("/uploads/a.jpg");
    QTest::newRow("rooted uploads") << false << QStringLiteral("/uploads/a.jpg")
                                    << kMedia + QStringLiteral("/uploads/a.jpg");
    QTest::newRow("backslashes") << false << QStringLiteral("uploads\\img\\a.jpg")
                                 << kMedia + QStringLiteral("/uploads/img/a.jpg");
    QTest::newRow("data address") << false << QStringLiteral("data:image/png;base64,AAA=")
                                  << QStringLiteral("data:image/png;base64,AAA=");
    // An address without a scheme is given https, even when its host is foreign.
    QTest::newRow("protocol-relative foreign") << false << QStringLiteral("//cdn.other.test/x.png")
                                               << QStringLiteral("https://cdn.other.test/x.png");
    // The second base's host is replaced by the first, while the path is kept.
    QTest::newRow("protocol-relative media host")
        << false << QStringLiteral("//media2.example.test/static/x.png")
        << kMedia + QStringLiteral("/static/x.png");
    // Only scheme, host and port change; the query and the fragment must survive.
    QTest::newRow("API host with query and fragment")
        << false << QStringLiteral("http://127.0.0.1:8080/uploads/x.png?w=100#top")
        << kMedia + QStringLiteral("/uploads/x.png?w=100#top");
    // Host names are compared without regard to case, and on a media host the path need not be
    // under /uploads/.
    QTest::newRow("media host any case, any path")
        << false << QStringLiteral("https://MEDIA.example.test/static/a.css")
        << kMedia + QStringLiteral("/static/a.css");
    QTest::newRow("legacy host") << false << QStringLiteral("https://%1/avatars/a.png").arg(legacy)
                                 << kMedia + QStringLiteral("/avatars/a.png");
    QTest::newRow("172.20 upload") << false << QStringLiteral("http://172.20.0.5/uploads/a.png")
                                   << kMedia + QStringLiteral("/uploads/a.png");
    QTest::newRow("172.32 upload") << false << QStringLiteral("http://172.32.0.5/uploads/a.png")
                                   << QStringLiteral("http://172.32.0.5/uploads/a.png");
    // On a private address only paths under /uploads/ are taken as ours; this one could belong to
    // another device on the network.
    QTest::newRow("private, not an upload") << false << QStringLiteral("http://192.168.1.2/avatars/a.png")
                                            << QStringLiteral("http://192.168.1.2/avatars/a.png");
    QTest::newRow("10.x upload") << false << QStringLiteral("http://10.1.2.3:8080/uploads/b.png")
                                 << kMedia + QStringLiteral("/uploads/b.png");
    // Loopback is less strict than the private ranges: its paths are rewritten outside /uploads/
    // too.
    QTest::newRow("loopback any path") << false << QStringLiteral("http://localhost:8080/avatar/a.png")
                                       << kMedia + QStringLiteral("/avatar/a.png");
    QTest::newRow("unrelated public host") << false << QStringLiteral("https://example.org/uploads/a.png")
                                           << QStringLiteral("https://example.org/uploads/a.png");
    // Text with no host is handed back unchanged instead of becoming empty.
    QTest::newRow("not parsable") << false << QStringLiteral("http://") << QStringLiteral("http://");
}

void TstConfigStorage::mediaUrl() {
    QFETCH(bool, absent);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // Turns the flag back into nullopt, as the input column alone would arrive as an empty string.
    QCOMPARE(ApiConfig::getMediaUrl(absent ? std::nullopt : std::optional<QString>(input)), expected);
}

// Swaps the environment made by init() for one whose only media base has a path of its own.
void TstConfigStorage::mediaUrlOnABaseWithAPathIsStable() {
    // A cached avatar goes through the rules again at every start: it must not grow.
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
    QJsonObject document = bootstrapDocument({m_env->service.baseUrl().toString()});
    document.insert(QStringLiteral("media_base_urls"),
                    QJsonArray{QStringLiteral("https://media.example.test/media")});
    m_env->service.setBootstrapDocument(document);
    awaitVoid(m_env->endpoints->initialize());
    const QString once = ApiConfig::getMediaUrl(QStringLiteral("/uploads/a.png"));
    // The base's path /media goes in front of the upload path.
    QCOMPARE(once, QStringLiteral("https://media.example.test/media/uploads/a.png"));
    // The result lies on the media host, so it is rewritten again. Without noticing that /media is
    // already there, the second pass would give /media/media/uploads/a.png.
    QCOMPARE(ApiConfig::getMediaUrl(once), once);
}

// Rows for the opposite direction: an upload on one of our hosts is cut down to its /uploads/ path
// before it goes into a message, so the message does not depend on the host in use.
void TstConfigStorage::messageMediaUrl_data() {
    QTest::addColumn<bool>("absent");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    const QStringList legacy = EndpointSettings::fromBuild().legacyMessageMediaHosts;
    // Guards the loop below, which would add no rows for an empty list and so pass without testing
    // anything.
    QVERIFY(legacy.size() == 2);
    QTest::newRow("absent") << true << QString() << QString();
    QTest::newRow("null with blanks") << false << QStringLiteral("  NuLL ") << QString();
    QTest::newRow("data address") << false << QStringLiteral("data:,x") << QStringLiteral("data:,x");
    QTest::newRow("protocol-relative own host")
        << false << QStringLiteral("//media.example.test/uploads/a.png") << QStringLiteral("/uploads/a.png");
    // The path looks like an upload, but the host is foreign, so the address stays absolute and
    // only gains its scheme.
    QTest::newRow("protocol-relative foreign") << false << QStringLiteral("//other.test/uploads/a.png")
                                               << QStringLiteral("https://other.test/uploads/a.png");
    QTest::newRow("uploads prefix") << false << QStringLiteral("uploads/a.png")
                                    << QStringLiteral("/uploads/a.png");
    QTest::newRow("rooted uploads") << false << QStringLiteral("/uploads/a.png")
                                    << QStringLiteral("/uploads/a.png");
    // The port goes with the host, while %20 stays encoded; decoding it would change the stored
    // address.
    QTest::newRow("192.168 with port, query, fragment")
        << false << QStringLiteral("http://192.168.0.10:8080/uploads/a%20b.png?x=1#f")
        << QStringLiteral("/uploads/a%20b.png?x=1#f");
    // Lower edge of the private block: 172.15 lies just outside it, and 172.16 in the next row is
    // its first member.
    QTest::newRow("172.15 stays") << false << QStringLiteral("http://172.15.0.1/uploads/a.png")
                                  << QStringLiteral("http://172.15.0.1/uploads/a.png");
    QTest::newRow("172.16 shortened")
        << false << QStringLiteral("http://172.16.0.1/uploads/a.png") << QStringLiteral("/uploads/a.png");
    // Stricter than getMediaUrl(), which rewrites any loopback path: only uploads can be shortened
    // here.
    QTest::newRow("loopback, not an upload") << false << QStringLiteral("http://127.0.0.1/static/a.png")
                                             << QStringLiteral("http://127.0.0.1/static/a.png");
    QTest::newRow("loopback upload") << false << QStringLiteral("http://127.0.0.1:9/uploads/v.mp4")
                                     << QStringLiteral("/uploads/v.mp4");
    // Every configured base has to be recognised, not just the first, as a message may carry an
    // address from either.
    QTest::newRow("second media base")
        << false << QStringLiteral("https://media2.example.test/uploads/a.png?w=1")
        << QStringLiteral("/uploads/a.png?w=1");
    for (const QString& host : legacy) {
        QTest::addRow("legacy %s", qPrintable(host))
            << false << QStringLiteral("https://%1/uploads/old.png").arg(host)
            << QStringLiteral("/uploads/old.png");
    }
    // Without /uploads/ the short form could not be resolved later, so even our own media host
    // stays in the address.
    QTest::newRow("media host, not an upload")
        << false << QStringLiteral("https://media.example.test/static/a.png")
        << QStringLiteral("https://media.example.test/static/a.png");
    QTest::newRow("foreign host") << false << QStringLiteral("https://example.org/uploads/a.png")
                                  << QStringLiteral("https://example.org/uploads/a.png");
    // The drive letter must not be taken for a URL scheme; only the backslashes change.
    QTest::newRow("windows path") << false << QStringLiteral("C:\\Users\\me\\a.png")
                                  << QStringLiteral("C:/Users/me/a.png");
}

void TstConfigStorage::messageMediaUrl() {
    QFETCH(bool, absent);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(ApiConfig::normalizeMediaUrlForMessage(absent ? std::nullopt : std::optional<QString>(input)),
             expected);
}

// Both addresses come from the endpoints loaded in init(): the socket address matches the running
// service, and the media base is the first in the document, without its final slash.
void TstConfigStorage::wsUrlFollowsTheEndpoint() {
    QCOMPARE(ApiConfig::wsUrl(), m_env->service.wsUrl().toString());
    QCOMPARE(ApiConfig::mediaBaseUrl(), kMedia);
}

void TstConfigStorage::tokenMovedFromPreferences() {
    TokenStorage& storage = *m_env->tokenStorage;
    // With neither store holding a token the answer is nullopt, not an error.
    QCOMPARE(await(storage.getToken()), std::nullopt);
    // The secure entry exists but is empty. It must count as missing, or it would hide the token
    // still lying in the preferences.
    m_env->secureStore.values.insert(QStringLiteral("auth_token"), QString());
    m_env->preferences->setString(QStringLiteral("auth_token"), QStringLiteral("old-token"));
    // Reading also moves the token: it is written to the secure store and then removed from the
    // preferences, where it would lie in plain text.
    QCOMPARE(await(storage.getToken()), std::optional<QString>(QStringLiteral("old-token")));
    QVERIFY(!m_env->preferences->contains(QStringLiteral("auth_token")));
    QCOMPARE(m_env->secureStore.values.value(QStringLiteral("auth_token")), QStringLiteral("old-token"));

    awaitVoid(storage.saveToken(QStringLiteral("new-token")));
    QCOMPARE(await(storage.getToken()), std::optional<QString>(QStringLiteral("new-token")));
    QVERIFY(!m_env->preferences->contains(QStringLiteral("auth_token")));
}

// Unlike the token, the user id and user data are kept in both stores, and either copy can answer
// when the other is missing.
void TstConfigStorage::userIdAndDataCopies() {
    TokenStorage& storage = *m_env->tokenStorage;
    awaitVoid(storage.saveUserId(QStringLiteral("u-42")));
    QCOMPARE(m_env->preferences->getString(QStringLiteral("user_id")), QStringLiteral("u-42"));
    QCOMPARE(m_env->secureStore.values.value(QStringLiteral("user_id")), QStringLiteral("u-42"));
    // With the preference gone, the id can only come from the secure store.
    m_env->preferences->remove(QStringLiteral("user_id"));
    QCOMPARE(await(storage.getUserId()), std::optional<QString>(QStringLiteral("u-42")));

    const QJsonObject user{{QStringLiteral("uuid"), QStringLiteral("u-42")},
                           {QStringLiteral("1"), QStringLiteral("one")}};
    awaitVoid(storage.saveUserData(user));
    QCOMPARE(await(storage.getUserData()), std::optional<QJsonObject>(user));
    // Only in the secure store: read there and copied back.
    m_env->preferences->remove(QStringLiteral("auth_user_data"));
    QCOMPARE(await(storage.getUserData()), std::optional<QJsonObject>(user));
    QVERIFY(m_env->preferences->contains(QStringLiteral("auth_user_data")));
    // JSON that is no object gives nothing.
    m_env->preferences->setString(QStringLiteral("auth_user_data"), QStringLiteral("[1,2]"));
    // The preferences are consulted first, so the array there decides the result even though the
    // secure store held a good copy a moment ago.
    QCOMPARE(await(storage.getUserData()), std::nullopt);
}

// Broken JSON is reported as an error, whereas valid JSON of the wrong kind, as in the test
// before, just gives nullopt.
void TstConfigStorage::userDataThatIsNotJson() {
    m_env->preferences->setString(QStringLiteral("auth_user_data"), QStringLiteral("{not json"));
    QVERIFY(failsWithStorageError(m_env->tokenStorage->getUserData()));
}

void TstConfigStorage::clearRemovesTheAccount() {
    auto& secure = m_env->secureStore.values;
    // The entry named unrelated stands for foreign data in the same store, which clear() must not
    // touch.
    for (const char* key : {"auth_token", "user_id", "auth_user_data", "unrelated"}) {
        secure.insert(QString::fromLatin1(key), QStringLiteral("v"));
    }
    Preferences& preferences = *m_env->preferences;
    // The stored user id "v" is the account whose scoped keys go; another account's stay.
    for (const char* key :
         {"auth_token", "user_id", "auth_user_data", "moment_notification_last_read", "recent_emojis_v",
          "emoji_store_cloud_updated_at_v", "recent_emojis_w", "theme_mode"}) {
        preferences.setString(QString::fromLatin1(key), QStringLiteral("v"));
    }
    // The migration mark goes as well, as the final list shows, so a later migration is free to
    // run again.
    preferences.setBool(QStringLiteral("token_storage_migration_complete_v2"), true);
    awaitVoid(m_env->tokenStorage->clear());
    QCOMPARE(secure.keys(), QStringList{QStringLiteral("unrelated")});
    QStringList left = preferences.keys();
    // The endpoint entries written during init() survive the clearing and are taken out only to
    // keep the comparison short.
    left.removeIf([](const QString& key) { return key.startsWith(u"endpoint_"); });  // the bootstrap's own
    // Sorted because the order of keys() is not part of what is tested.
    left.sort();
    QCOMPARE(left, (QStringList{QStringLiteral("recent_emojis_w"), QStringLiteral("theme_mode")}));
}

// Takes the migration through a failed run, a successful one and a repeat, with the same stores
// throughout.
void TstConfigStorage::migrationRunsOnce() {
    Preferences& preferences = *m_env->preferences;
    auto& secure = m_env->secureStore.values;
    preferences.setString(QStringLiteral("auth_token"), QStringLiteral("t1"));
    preferences.setString(QStringLiteral("user_id"), QStringLiteral("u1"));
    preferences.setString(QStringLiteral("auth_user_data"), QStringLiteral("{\"a\":1}"));
    secure.insert(QStringLiteral("user_id"), QStringLiteral("u-secure"));  // already moved: both stay

    // The store is locked: nothing moves and the run is not marked done.
    m_env->secureStore.failing = true;
    DiagnosticCapture capture;
    // The failure is logged and absorbed, so the awaited call ends normally, unlike saveToken() or
    // clear().
    awaitVoid(m_env->tokenStorage->migrateFromSharedPreferences());
    QVERIFY(capture.contains(u"[TokenStorage] Migration error: "));
    QVERIFY(!preferences.getBool(QStringLiteral("token_storage_migration_complete_v2")));
    // The old value must still be there after the failure, otherwise the token would be lost from
    // both stores.
    QCOMPARE(preferences.getString(QStringLiteral("auth_token")), QStringLiteral("t1"));

    m_env->secureStore.failing = false;
    awaitVoid(m_env->tokenStorage->migrateFromSharedPreferences());
    QVERIFY(preferences.getBool(QStringLiteral("token_storage_migration_complete_v2")));
    QCOMPARE(secure.value(QStringLiteral("auth_token")), QStringLiteral("t1"));
    QCOMPARE(secure.value(QStringLiteral("auth_user_data")), QStringLiteral("{\"a\":1}"));
    // A value already in the secure store wins: u-secure is not overwritten by u1, and the
    // preference keeps u1.
    QCOMPARE(secure.value(QStringLiteral("user_id")), QStringLiteral("u-secure"));
    QVERIFY(!preferences.contains(QStringLiteral("auth_token")));
    QVERIFY(!preferences.contains(QStringLiteral("auth_user_data")));
    QCOMPARE(preferences.getString(QStringLiteral("user_id")), QStringLiteral("u1"));

    // Done once: a value left behind later is not moved by the migration.
    preferences.setString(QStringLiteral("auth_user_data"), QStringLiteral("{\"b\":2}"));
    // Comparing the call count shows that the repeat does not even open the secure store, which is
    // stronger than finding its values unchanged.
    const int calls = m_env->secureStore.calls;
    awaitVoid(m_env->tokenStorage->migrateFromSharedPreferences());
    QCOMPARE(m_env->secureStore.calls, calls);
    QCOMPARE(secure.value(QStringLiteral("auth_user_data")), QStringLiteral("{\"a\":1}"));
}

// A locked store must not look like an empty one: if getToken() gave nullopt here, the user would
// seem to be signed out.
void TstConfigStorage::storeFailuresPassOn() {
    m_env->secureStore.failing = true;
    QVERIFY(failsWithStorageError(m_env->tokenStorage->saveToken(QStringLiteral("t"))));
    QVERIFY(failsWithStorageError(m_env->tokenStorage->getToken()));
    QVERIFY(failsWithStorageError(m_env->tokenStorage->clear()));
}

// The test class is declared in a source file, so the moc output has to be included below for its
// meta-object code to be built.
ZUVARO_TEST_MAIN(TstConfigStorage)
#include "tst_config_storage.moc"
