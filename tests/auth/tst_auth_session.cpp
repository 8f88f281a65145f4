/*
 * Runs the sign-in session against a scripted service and a clock that the tests move by hand,
 * then checks the published state, the secure store, the preferences, the REST client's token and
 * the requests sent. A new AuthWorld is made before each test; stored credentials have to be
 * seeded before boot(), because the session restores itself at start-up. signIn() gives a test a
 * live session, and restart() continues from what that session stored. QTRY macros wait in real
 * time for events and sockets, while clock advances release the session's own delays. The tests of
 * the state and user record come first, and most of them need no session.
 */
#include "tests/support/auth_fixture.h"
#include "tests/support/test_class_runner.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/api/token_storage.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "tests/support/fake_routes.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::api::TokenStorage;
using zuvaro::testing::FakeReply;
using zuvaro::testing::Script;

// QTest::addColumn and QFETCH handle column values through the meta-type system, which is why both
// types are declared. The macro belongs at global scope, outside the namespaces.
Q_DECLARE_METATYPE(zuvaro::app::AuthState)
Q_DECLARE_METATYPE(zuvaro::app::AuthStateChange)

namespace {

// The state carries its error as finished text, so these are compared word for word. They hold
// only in English, which init() selects before each test.
const QString kNetworkError = u"Network error. Check your connection and try again."_s;
const QString kSessionExpired = u"Session expired. Please log in again."_s;

// Calls with the same nickname give equal users, so rows can build expected values separately. The
// creation time has six fractional digits, so a writer that cut them to milliseconds would fail
// the text comparison.
User sampleUser(const QString& nickname = u"Ann"_s) {
    User user;
    user.id = u"7"_s;
    user.uuid = u"uuid-ann"_s;
    user.username = u"ann"_s;
    user.nickname = nickname;
    user.createdAt = *Timestamp::parseIso8601(u"2024-02-03T04:05:06.123456Z");
    return user;
}

// Counts the lines that contain both texts; an empty b drops the second condition. A line counts
// once however often a text occurs in it, so the result is a number of log entries, not of
// matches.
int countLines(const DiagnosticCapture& capture, const QString& a, const QString& b = {}) {
    int n = 0;
    for (const QString& line : capture.lines()) {
        n += line.contains(a) && (b.isEmpty() || line.contains(b)) ? 1 : 0;
    }
    return n;
}

}  // namespace

// Qt Test calls init() and cleanup() around each test function, and for data-driven tests around
// each row, so no row sees the accounts, scripts or stored keys of another.
class TstAuthSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void copyWith_data();
    void copyWith();
    void stateComparesByValue();
    void userReader_data();
    void userReader();
    void userWriterKeepsKeysAndRoundTrips();
    void userAvatarBecomesAbsolute();

    void noTokenAtStart();
    void storedTokenWithoutCacheReadsTheServer();
    void placeholderUntilTheServerAnswers();
    void restartRestoresWithoutNetworkAndKeepsIt();
    void unansweredReadKeepsTheStoredToken();
    void refusedUserReadSignsOutInOrder();
    void tokenExpiryEndsTheSessionOnly();
    void lateAnswerAfterLogoutChangesNothing();
    void lateProfileReadAfterLogoutChangesNothing();
    void initFailure();

    void resumeIsSpaced();
    void resumeWithUnchangedTokenPublishesNothing();
    void resumeAfterRefusedRefreshStaysSignedOut();
    void deviceKeyKickoff_data();
    void deviceKeyKickoff();

private:
    // Signs an account of the double in with its password; returns the token.
    QString signIn(const QString& username = u"ann"_s);

    // Lives from init() to cleanup(). References taken from it, such as the AuthService of boot(),
    // must not be kept beyond the test, and restart() hands out a new one to use from then on.
    std::unique_ptr<AuthWorld> m_world;
};

// The language is set before the world starts, so that every message the session produces in the
// test is already English. A failed check here makes Qt Test skip the test function.
void TstAuthSession::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<AuthWorld>();
    QVERIFY(m_world->start());
}

// The world goes first, while the language is still English. The language is process-wide and not
// part of the world, so it has to be set back separately.
void TstAuthSession::cleanup() {
    m_world.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// Returns an empty string when the restore does not end or the login is refused; QVERIFY cannot be
// used in a function that returns a value, so callers check the result. It boots the world itself,
// so whatever must be in place at start-up, such as the settings in deviceKeyKickoff(), has to be
// set before the call.
QString TstAuthSession::signIn(const QString& username) {
    m_world->addAccount(username, u"secret1"_s);
    AuthService& auth = m_world->boot();
    // The login waits for the start-up restore to end, so the two do not compete for the state.
    if (!m_world->waitRestored()) {
        return {};
    }
    const auto reply = m_world->await(auth.login(username, u"secret1"_s, u"device-1"_s, u"host-1"_s));
    return reply.isSuccess() ? auth.state().token.value_or(QString()) : QString();
}

// ---- State and user record --------------------------------------------------------------------

void TstAuthSession::copyWith_data() {
    // Each row pairs a change with the full state expected from applying it to the base. Comparing
    // whole states also catches a change that touches a field it was not given.
    QTest::addColumn<AuthStateChange>("change");
    QTest::addColumn<AuthState>("expected");

    // Must stay equal to the base in copyWith(), which applies the change; the rows here are built
    // from this copy only.
    const AuthState base{AuthStatus::authenticated, sampleUser(), u"t1"_s, u"old"_s};
    AuthState s;

    QTest::newRow("nothing given keeps everything") << AuthStateChange{} << base;
    s = base;
    s.status = AuthStatus::loading;
    QTest::newRow("status replaces") << AuthStateChange{.status = AuthStatus::loading} << s;
    s = base;
    s.user = sampleUser(u"Bea"_s);
    QTest::newRow("user replaces") << AuthStateChange{.user = sampleUser(u"Bea"_s)} << s;
    s = base;
    s.user.reset();
    // An empty optional that is given differs from a field left out: this row clears the user,
    // while the first row, which gives nothing, keeps it.
    QTest::newRow("user given as none clears it") << AuthStateChange{.user = std::optional<User>()} << s;
    s = base;
    s.token = u"t2"_s;
    QTest::newRow("token replaces") << AuthStateChange{.token = u"t2"_s} << s;
    s = base;
    s.token.reset();
    QTest::newRow("token given as none clears it") << AuthStateChange{.token = std::optional<QString>()} << s;
    // The error has no "given as none" form like the user and the token. An empty text counts as
    // not given and keeps "old", so clearing needs the separate clearError flag.
    QTest::newRow("empty error keeps the old one") << AuthStateChange{.error = QString()} << base;
    s = base;
    s.error = u"new"_s;
    QTest::newRow("error replaces") << AuthStateChange{.error = u"new"_s} << s;
    s = base;
    s.error.reset();
    // Both are given at once to fix the precedence: the result has no error at all, neither "old"
    // nor "new".
    QTest::newRow("clearError wins over a new error")
        << AuthStateChange{.error = u"new"_s, .clearError = true} << s;
}

void TstAuthSession::copyWith() {
    QFETCH(AuthStateChange, change);
    QFETCH(AuthState, expected);
    const AuthState base{AuthStatus::authenticated, sampleUser(), u"t1"_s, u"old"_s};
    QCOMPARE(base.copyWith(change), expected);
}

// Changes one nested field at a time, first the nickname and then only lastSeen, so an equality
// that looked at the ids alone would fail. The account id is the uuid, not the id "7", and is
// empty when signed out.
void TstAuthSession::stateComparesByValue() {
    const AuthState a{AuthStatus::authenticated, sampleUser(), u"t"_s, std::nullopt};
    AuthState b = a;
    QCOMPARE(a, b);
    b.user = sampleUser(u"Other"_s);
    QVERIFY(!(a == b));
    b = a;
    // A default Timestamp is still a value, so it differs from the absent lastSeen of the sample
    // user.
    b.user->lastSeen = Timestamp();
    QVERIFY(!(a == b));
    QCOMPARE(a.accountId(), u"uuid-ann"_s);
    QCOMPARE(AuthState::signedOut().accountId(), QString());
}

// The expected object lists only the keys a row cares about; userReader() ignores the others. Rows
// that must fail leave it empty, since reading stops before the comparison.
void TstAuthSession::userReader_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    // Members of toJson() expected after reading.
    QTest::addColumn<QJsonObject>("expected");

    // The virtual clock's start, in local time (TZ=UTC).
    const QString now = u"2024-01-01T00:00:00.000000"_s;
    // Required texts fall back to empty, optional ones to null, the status to 1 and the creation
    // time to the clock's current time, so an almost empty record is still accepted.
    QTest::newRow("absent keys give defaults") << QByteArray(R"({"uuid":"u1"})") << true
                                               << QJsonObject{{u"id"_s, u""_s},
                                                              {u"uuid"_s, u"u1"_s},
                                                              {u"username"_s, u""_s},
                                                              {u"nickname"_s, u""_s},
                                                              {u"status"_s, 1},
                                                              {u"created_at"_s, now},
                                                              {u"last_seen"_s, QJsonValue()},
                                                              {u"phone"_s, QJsonValue()},
                                                              {u"gender"_s, QJsonValue()}};
    // Only some fields are lenient about type: id and gender accept numbers here, while uuid and
    // phone given as numbers fail in the rows below.
    QTest::newRow("id and gender as numbers become text")
        << QByteArray(R"({"id":42,"gender":1,"status":2})") << true
        << QJsonObject{{u"id"_s, u"42"_s}, {u"gender"_s, u"1"_s}, {u"status"_s, 2}};
    // A null created_at is treated like an absent one and gives the current time, whereas a text
    // that is no time fails the read.
    QTest::newRow("null optional texts stay absent")
        << QByteArray(R"({"phone":null,"bio":null,"created_at":null})") << true
        << QJsonObject{{u"phone"_s, QJsonValue()}, {u"bio"_s, QJsonValue()}, {u"created_at"_s, now}};
    // 18:00 at +08:00 is 10:00 UTC, which is also local time under TZ=UTC. The microseconds
    // survive, and a time without a fraction is written with six zeros.
    QTest::newRow("times are read with their zone and kept as local time")
        << QByteArray(
               R"({"created_at":"2024-03-01 18:00:00.123456+08:00","last_seen":"2024-03-02T01:02:03Z"})")
        << true
        << QJsonObject{{u"created_at"_s, u"2024-03-01T10:00:00.123456"_s},
                       {u"last_seen"_s, u"2024-03-02T01:02:03.000000"_s}};
    QTest::newRow("profile fields")
        << QByteArray(R"({"emoji_avatar":"e","nickname_color":"name:3","profile_background_url":"p",)"
                      R"("profile_background":"b","profile_card_background":"c","bio":"hi"})")
        << true
        << QJsonObject{{u"emoji_avatar"_s, u"e"_s},
                       {u"nickname_color"_s, u"name:3"_s},
                       {u"profile_background_url"_s, u"p"_s},
                       {u"profile_background"_s, u"b"_s},
                       {u"profile_card_background"_s, u"c"_s},
                       {u"bio"_s, u"hi"_s}};
    // From here on, one field of the wrong type refuses the whole record instead of falling back
    // to that field's default.
    QTest::newRow("uuid as a number fails") << QByteArray(R"({"uuid":5})") << false << QJsonObject{};
    QTest::newRow("status as text fails") << QByteArray(R"({"status":"1"})") << false << QJsonObject{};
    QTest::newRow("status as a real fails") << QByteArray(R"({"status":1.5})") << false << QJsonObject{};
    QTest::newRow("nickname as an object fails")
        << QByteArray(R"({"nickname":{}})") << false << QJsonObject{};
    QTest::newRow("created_at that is no time fails")
        << QByteArray(R"({"created_at":"yesterday"})") << false << QJsonObject{};
    QTest::newRow("last_seen as a number fails")
        << QByteArray(R"({"last_seen":5})") << false << QJsonObject{};
    QTest::newRow("phone as a number fails") << QByteArray(R"({"phone":13800})") << false << QJsonObject{};
}

// Success and the error text have to agree: a user comes with an empty error, and a refusal always
// explains itself.
void TstAuthSession::userReader() {
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(QJsonObject, expected);

    QString error;
    const std::optional<User> user = User::fromJson(QJsonDocument::fromJson(json).object(), &error);
    QCOMPARE(user.has_value(), ok);
    QCOMPARE(error.isEmpty(), ok);
    if (!user) {
        return;
    }
    const QJsonObject written = user->toJson();
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // A key that is missing from the written object reads as undefined, which is not equal to
        // null. Rows expecting QJsonValue() therefore demand that the key is written with a null
        // value.
        QCOMPARE(written.value(it.key()), it.value());
    }
}

// The text is compared byte for byte, which fixes key names, key order and the nulls for absent
// values. QJsonObject sorts its keys and this order is not alphabetical, so it has to come from
// toJsonText() itself.
void TstAuthSession::userWriterKeepsKeysAndRoundTrips() {
    User user = sampleUser();
    user.phone = u"13800000000"_s;
    // Half a second is given as ".5" and must be written as ".500000".
    user.lastSeen = *Timestamp::parseIso8601(u"2024-02-04T00:00:00.5Z");
    const QByteArray text = user.toJsonText();
    QCOMPARE(
        text,
        QByteArray(R"({"id":"7","uuid":"uuid-ann","username":"ann","nickname":"Ann",)"
                   R"("phone":"13800000000","avatar":null,"bio":null,"gender":null,"status":1,)"
                   R"("emoji_avatar":null,"nickname_color":null,"profile_background_url":null,)"
                   R"("profile_background":null,"profile_card_background":null,)"
                   R"("last_seen":"2024-02-04T00:00:00.500000","created_at":"2024-02-03T04:05:06.123456"})"));
    QCOMPARE(user.toJson().size(), 16);

    // The written times carry no zone, so this also checks that such a time is read back as local
    // time; otherwise the second text would differ.
    const std::optional<User> back = User::fromJson(user.toJson());
    QVERIFY(back);
    QCOMPARE(back->toJsonText(), text);
}

// Boots first, so that the media address in use is that of the local service, which the prefix
// check relies on. An empty avatar stays an empty text: it neither becomes absent nor gets the
// address put in front.
void TstAuthSession::userAvatarBecomesAbsolute() {
    m_world->boot();
    QVERIFY(m_world->waitRestored());
    const std::optional<User> relative = User::fromJson(QJsonObject{{u"avatar"_s, u"/uploads/a.png"_s}});
    QVERIFY(relative);
    QCOMPARE(*relative->avatar, api::ApiConfig::getMediaUrl(u"/uploads/a.png"_s));
    QVERIFY(relative->avatar->startsWith(u"http://127.0.0.1:"_s));
    const std::optional<User> empty = User::fromJson(QJsonObject{{u"avatar"_s, u""_s}});
    QCOMPARE(empty->avatar, std::optional<QString>(QString()));
}

// ---- Start-up ---------------------------------------------------------------------------------

void TstAuthSession::noTokenAtStart() {
    AuthService& auth = m_world->boot();
    QVERIFY(m_world->waitRestored());
    QCOMPARE(auth.state(), AuthState::signedOut());
    QVERIFY(m_world->service().requestsTo(u"/api/v1/user/me"_s).isEmpty());
}

void TstAuthSession::storedTokenWithoutCacheReadsTheServer() {
    DiagnosticCapture capture;
    const qint64 id = m_world->addAccount(u"ann"_s, u"secret1"_s);
    // Only the token is stored, with no user id or cached record, so there is nothing to show
    // until the server has answered.
    m_world->seedStoredSession(m_world->service().issueToken(id));
    AuthService& auth = m_world->boot();
    // boot() returns before the restore has ended, so the state is still initial here; checking it
    // later would race with the answer.
    QCOMPARE(auth.state().status, AuthStatus::initial);
    QVERIFY(m_world->waitRestored());

    QCOMPARE(auth.state().status, AuthStatus::authenticated);
    QCOMPARE(auth.state().user->uuid, u"uuid-ann"_s);
    QCOMPARE(auth.state().user->nickname, u"Nick ann"_s);
    // The user id is kept in the secure store and in the preferences, so a later start can find
    // the account without the network.
    QCOMPARE(m_world->secure().value(TokenStorage::kUserIdKey), u"uuid-ann"_s);
    QCOMPARE(m_world->preferences().getString(TokenStorage::kUserIdKey), u"uuid-ann"_s);
    QVERIFY(m_world->secure().value(TokenStorage::kUserDataKey).contains(u"Nick ann"_s));
    // The start-up restore starts the device key's registration, which plain mode skips.
    QTRY_VERIFY(capture.contains(u"[Auth] Skip eager E2EE registration in plain mode"));
}

void TstAuthSession::placeholderUntilTheServerAnswers() {
    const qint64 id = m_world->addAccount(u"ann"_s, u"secret1"_s);
    m_world->seedStoredSession(m_world->service().issueToken(id), u"uuid-ann"_s);
    AuthService& auth = m_world->boot();
    QVERIFY(m_world->waitRestored());

    QCOMPARE(auth.state().status, AuthStatus::authenticated);
    // Taken as a copy, because the user in the state is replaced later in the test.
    const User placeholder = *auth.state().user;
    QCOMPARE(placeholder.uuid, u"uuid-ann"_s);
    QCOMPARE(placeholder.id, QString());
    QCOMPARE(placeholder.username, QString());
    QCOMPARE(placeholder.nickname, QString());
    QCOMPARE(placeholder.status, 1);
    QCOMPARE(placeholder.createdAt, m_world->env.clock.now());
    QVERIFY(m_world->service().requestsTo(u"/api/v1/user/me"_s).isEmpty());

    // The re-read waits 1.5 s after a restore from local data.
    m_world->env.clock.advance(1499ms);
    QTest::qWait(0);
    QVERIFY(m_world->service().requestsTo(u"/api/v1/user/me"_s).isEmpty());
    m_world->env.clock.advance(1ms);
    QTRY_COMPARE(auth.state().user->nickname, u"Nick ann"_s);
    QCOMPARE(auth.state().status, AuthStatus::authenticated);
}

void TstAuthSession::restartRestoresWithoutNetworkAndKeepsIt() {
    const QString token = signIn();
    QVERIFY(!token.isEmpty());
    // Read before restart(), which replaces the service that holds this state.
    const QByteArray cached = m_world->auth().state().user->toJsonText();

    DiagnosticCapture capture;
    // Forgets the requests of the sign-in, so the final check for an empty list covers only the
    // time after the restart.
    m_world->service().clearRequests();
    AuthService& auth = m_world->restart(/*network=*/false);
    QVERIFY(m_world->waitRestored());
    // Signed in from local data at once, before any network.
    QCOMPARE(auth.state().status, AuthStatus::authenticated);
    QCOMPARE(auth.state().token, token);
    QCOMPARE(auth.state().user->toJsonText(), cached);
    QCOMPARE(m_world->client().token(), token);

    // The re-read 1.5 s later never reaches a server (with its retries): the session stays.
    const bool ended = m_world->advanceUntil(
        [&] { return countLines(capture, u"[API] Error: "_s, u"/user/me"_s) == 4; }, 20s);
    if (!ended) {
        qDebug() << capture.lines();
    }
    QVERIFY(ended);
    QTest::qWait(0);
    QCOMPARE(auth.state().status, AuthStatus::authenticated);
    QCOMPARE(auth.state().token, token);
    QCOMPARE(auth.state().user->toJsonText(), cached);
    QCOMPARE(m_world->secure().value(TokenStorage::kTokenKey), token);
    // No effects means that no sign-out ran: a missing network must not cost the user the session,
    // the token or the cached record.
    QVERIFY(m_world->effects.isEmpty());
    QVERIFY(m_world->service().requests().isEmpty());
}

// Tells "could not ask" apart from "was refused". With no cached user the state becomes
// unauthenticated with an error, yet the token stays stored so a later resume can use it.
void TstAuthSession::unansweredReadKeepsTheStoredToken() {
    DiagnosticCapture capture;
    const qint64 id = m_world->addAccount(u"ann"_s, u"secret1"_s);
    const QString token = m_world->service().issueToken(id);
    m_world->seedStoredSession(token);
    Script drop;
    drop.path = u"/api/v1/user/me"_s;
    drop.drop = true;
    // The script stays in force until it is removed, so the retries get no answer either.
    drop.times = Script::kPersistent;
    const int script = m_world->service().addScript(drop);

    AuthService& auth = m_world->boot();
    QVERIFY(m_world->advanceUntil([&] { return auth.state().status != AuthStatus::initial; }, 20s));
    // Nothing cached and no answer: shown signed out, but nobody was signed out.
    QCOMPARE(auth.state(),
             (AuthState{AuthStatus::unauthenticated, std::nullopt, std::nullopt, kNetworkError}));
    QCOMPARE(m_world->secure().value(TokenStorage::kTokenKey), token);
    QVERIFY(m_world->effects.isEmpty());

    // The next resume tries again and succeeds once the service answers; the re-read keeps the
    // earlier error, which the resume after that clears.
    m_world->service().removeScript(script);
    QVERIFY(m_world->env.advance(1s));  // past the REST client's throttle of a repeated read
    m_world->await(auth.ensureSessionRecoveredOnResume());
    QCOMPARE(auth.state().status, AuthStatus::authenticated);
    QCOMPARE(auth.state().token, token);
    QCOMPARE(auth.state().user->uuid, u"uuid-ann"_s);
    QCOMPARE(auth.state().error, kNetworkError);
    // Moves past the 180 s spacing between resumes that resumeIsSpaced() measures; an earlier
    // resume would be skipped and would leave the error in place.
    m_world->env.clock.advance(180s);
    m_world->await(auth.ensureSessionRecoveredOnResume());
    QCOMPARE(auth.state().status, AuthStatus::authenticated);
    QCOMPARE(auth.state().error, std::nullopt);
    // Two resumes succeeded after the failed start, yet the device key's registration is expected
    // to have started once.
    QTRY_COMPARE(countLines(capture, u"[Auth] Skip eager E2EE registration"_s), 1);
}

void TstAuthSession::refusedUserReadSignsOutInOrder() {
    const QString token = signIn();
    QVERIFY(!token.isEmpty());
    // After a restart the session comes from local data and reads the profile 1.5 s later. That
    // gives the test time to plant the keys and script the refusal before the read goes out.
    AuthService& auth = m_world->restart();
    QVERIFY(m_world->waitRestored());
    QCOMPARE(auth.state().status, AuthStatus::authenticated);
    Preferences& preferences = m_world->preferences();
    // The emoji keys are the signed-in account's own.
    const QString uuid = auth.state().accountId();
    const QString recent = u"recent_emojis_"_s + uuid;
    const QString stamp = u"emoji_store_cloud_updated_at_"_s + uuid;
    for (const QString& key :
         {u"moment_notification_last_read"_s, recent, stamp, u"token_storage_migration_complete_v2"_s}) {
        preferences.setString(key, u"x"_s);
    }
    // A setting of the device rather than of the account; it is the counterexample that has to
    // survive the sign-out.
    preferences.setString(u"app_language"_s, u"en"_s);
    m_world->service().scriptCode(u"/api/v1/user/me"_s, 2001, u"account disabled"_s);

    // Created after the restore, so it counts the sign-out alone. One change means that listeners
    // never see a half signed-out state.
    QSignalSpy changes(&auth, &NotifierBase::stateChanged);
    m_world->env.clock.advance(1500ms);
    QTRY_COMPARE(auth.state(), AuthState::signedOut());
    QCOMPARE(changes.size(), 1);

    // The push token goes first, then the moments, then the stored credentials, then the REST
    // client's token, then the offline queue.
    const QList<SessionEffect> expected{
        {u"push.clearToken"_s, true, true},
        {u"moments.reset"_s, true, true},
        {u"offlineQueue.clear"_s, false, false},
    };
    QCOMPARE(m_world->effects, expected);
    for (const QString& key :
         {TokenStorage::kTokenKey, TokenStorage::kUserIdKey, TokenStorage::kUserDataKey}) {
        QVERIFY2(!m_world->secure().contains(key), qPrintable(key));
        QVERIFY2(!preferences.contains(key), qPrintable(key));
    }
    for (const QString& key :
         {u"moment_notification_last_read"_s, recent, stamp, u"token_storage_migration_complete_v2"_s}) {
        QVERIFY2(!preferences.contains(key), qPrintable(key));
    }
    QCOMPARE(preferences.getString(u"app_language"_s), u"en"_s);
    QCOMPARE(m_world->client().token(), std::nullopt);
}

// An expired session is not a logout: the user sees the expiry message and none of the logout
// effects run.
void TstAuthSession::tokenExpiryEndsTheSessionOnly() {
    const QString token = signIn();
    QVERIFY(!token.isEmpty());
    AuthService& auth = m_world->auth();
    testing::FakeStore& store = m_world->service().store();
    // The refresh token has to expire as well, since a refused access token alone would only lead
    // to a refresh and a renewed session.
    store.expireToken(store.refreshTokenFor(token));
    store.expireToken(token);

    m_world->await(auth.getCurrentUser());
    QCOMPARE(auth.state(),
             (AuthState{AuthStatus::unauthenticated, std::nullopt, std::nullopt, kSessionExpired}));
    // The REST client dropped the token and clears the store; the session itself asks for nothing else.
    QCOMPARE(m_world->client().token(), std::nullopt);
    // The store is cleared without anyone waiting for it, so this has to be polled, unlike the
    // client's token, which is already gone.
    QTRY_VERIFY(!m_world->secure().contains(TokenStorage::kTokenKey));
    QVERIFY(m_world->effects.isEmpty());
}

void TstAuthSession::lateAnswerAfterLogoutChangesNothing() {
    const qint64 id = m_world->addAccount(u"ann"_s, u"secret1"_s);
    AuthService& auth = m_world->boot();
    QVERIFY(m_world->waitRestored());
    m_world->service().scriptDelay(u"/api/v1/user/me"_s, 300);

    // Started without waiting, so the logout can run while the sign-in is still open. Waiting for
    // the request to arrive makes sure that the logout falls between question and answer.
    auto signingIn = startTask(auth.loginWithToken(m_world->service().issueToken(id)));
    QTRY_COMPARE(m_world->service().requestsTo(u"/api/v1/user/me"_s).size(), 1);
    m_world->await(auth.logout());
    QCOMPARE(auth.state(), AuthState::signedOut());

    QTRY_VERIFY(signingIn->done());
    // The overtaken sign-in reports failure although the server accepted the token. The three
    // effects are those of the one logout, so the late answer did not trigger a second.
    QCOMPARE(*signingIn->value, false);
    QCOMPARE(auth.state(), AuthState::signedOut());
    QCOMPARE(m_world->effects.size(), 3);
    QVERIFY(!m_world->secure().contains(TokenStorage::kTokenKey));
    QVERIFY(!m_world->secure().contains(TokenStorage::kUserIdKey));
    QVERIFY(!m_world->secure().contains(TokenStorage::kUserDataKey));
}

// The same race as above, but for a profile read in a session that was already signed in, where
// the danger is that the late answer writes the user record back.
void TstAuthSession::lateProfileReadAfterLogoutChangesNothing() {
    QVERIFY(!signIn().isEmpty());
    AuthService& auth = m_world->auth();
    m_world->env.clock.advance(1s);  // past the GET throttle of the sign-in's own reads
    m_world->service().scriptDelay(u"/api/v1/user/me"_s, 300);

    auto reading = startVoidTask(auth.getCurrentUser());
    QTRY_COMPARE(m_world->service().requestsTo(u"/api/v1/user/me"_s).size(), 1);
    m_world->await(auth.logout());
    QTRY_VERIFY(*reading);
    // The answer of the signed-out account neither signs it back in nor is stored again.
    QCOMPARE(auth.state(), AuthState::signedOut());
    QVERIFY(!m_world->secure().contains(TokenStorage::kUserIdKey));
    QVERIFY(!m_world->secure().contains(TokenStorage::kUserDataKey));
}

void TstAuthSession::initFailure() {
    DiagnosticCapture capture;
    // Has to be set before boot(), since the restore reads the secure store. The failure must
    // still end in a definite state instead of leaving it at initial.
    m_world->env.secureStore.failing = true;
    AuthService& auth = m_world->boot();
    QVERIFY(m_world->waitRestored());
    QCOMPARE(auth.state(), (AuthState{AuthStatus::unauthenticated, std::nullopt, std::nullopt,
                                      u"Initialization failed."_s}));
    QVERIFY(capture.contains(u"[Auth] Init error: "));
}

// ---- Resume -----------------------------------------------------------------------------------

void TstAuthSession::resumeIsSpaced() {
    const QString token = signIn();
    QVERIFY(!token.isEmpty());
    AuthService& auth = m_world->auth();
    const QString refresh = u"/api/v1/auth/refresh"_s;

    m_world->await(auth.ensureSessionRecoveredOnResume());
    QCOMPARE(m_world->service().requestsTo(refresh).size(), 1);
    const QString renewed = *auth.state().token;
    QVERIFY(renewed != token);
    QCOMPARE(auth.state().status, AuthStatus::authenticated);

    m_world->env.clock.advance(10s);
    m_world->await(auth.ensureSessionRecoveredOnResume());
    QCOMPARE(m_world->service().requestsTo(refresh).size(), 1);

    m_world->env.clock.advance(169'999ms);
    m_world->await(auth.ensureSessionRecoveredOnResume());
    QCOMPARE(m_world->service().requestsTo(refresh).size(), 1);
    m_world->env.clock.advance(1ms);
    m_world->await(auth.ensureSessionRecoveredOnResume());
    QCOMPARE(m_world->service().requestsTo(refresh).size(), 2);
}

void TstAuthSession::resumeWithUnchangedTokenPublishesNothing() {
    const QString token = signIn();
    QVERIFY(!token.isEmpty());
    AuthService& auth = m_world->auth();
    // A passing failure of the refresh: the token stays as it is.
    m_world->service().scriptHttpStatus(u"/api/v1/auth/refresh"_s, 503, 10);

    // Counts published changes, not differences in value: a resume that gets no new token must not
    // wake listeners with the state they already have.
    QSignalSpy changes(&auth, &NotifierBase::stateChanged);
    auto resumed = startVoidTask(auth.ensureSessionRecoveredOnResume());
    QVERIFY(m_world->advanceUntil([&] { return *resumed; }, 20s));
    QCOMPARE(changes.size(), 0);
    QCOMPARE(auth.state().token, token);
    QCOMPARE(auth.state().status, AuthStatus::authenticated);
}

void TstAuthSession::resumeAfterRefusedRefreshStaysSignedOut() {
    const QString token = signIn();
    QVERIFY(!token.isEmpty());
    AuthService& auth = m_world->auth();
    testing::FakeStore& store = m_world->service().store();
    store.expireToken(store.refreshTokenFor(token));
    store.expireToken(token);
    // Keeps the refresh open long enough for the resume to join it. With an immediate answer the
    // two would run one after the other and the shared case would not be tested.
    m_world->service().scriptDelay(u"/api/v1/auth/refresh"_s, 300);

    // A request's refused token starts the refresh; the resume shares it. The refusal ends the
    // session first, and the resume must not sign the user back in with the old token.
    auto reading = startVoidTask(auth.getCurrentUser());
    QTRY_COMPARE(m_world->service().requestsTo(u"/api/v1/auth/refresh"_s).size(), 1);
    auto resumed = startVoidTask(auth.ensureSessionRecoveredOnResume());
    QTRY_VERIFY(*reading && *resumed);
    // Still one request after both have ended, so the resume waited for the running refresh and
    // did not send its own.
    QCOMPARE(m_world->service().requestsTo(u"/api/v1/auth/refresh"_s).size(), 1);
    QCOMPARE(auth.state(),
             (AuthState{AuthStatus::unauthenticated, std::nullopt, std::nullopt, kSessionExpired}));
    QTRY_VERIFY(!m_world->secure().contains(TokenStorage::kTokenKey));
}

void TstAuthSession::deviceKeyKickoff_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("registers");
    QTest::newRow("plain skips") << u"plain"_s << false;
    QTest::newRow("compatible registers") << u"compatible"_s << true;
    QTest::newRow("strict registers") << u"strict"_s << true;
}

void TstAuthSession::deviceKeyKickoff() {
    QFETCH(QString, mode);
    QFETCH(bool, registers);
    DiagnosticCapture capture;
    QJsonObject settings = testing::defaultSettingsDocument();
    settings.insert(u"message_crypto_mode"_s, mode);
    // Set before signIn(), which boots the session, so the mode is in place by the time the
    // registration is decided.
    testing::setSettingsDocument(m_world->service(), settings);

    QVERIFY(!signIn().isEmpty());
    const QString keyPath = u"/api/v1/user/e2ee/device-key"_s;
    if (registers) {
        QTRY_VERIFY_WITH_TIMEOUT(!m_world->service().requestsTo(keyPath, "PUT").isEmpty(), 20000);
        // The registration ends by marking this device registered.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(m_world->secure().keyBegin(), m_world->secure().keyEnd(),
                        [](const QString& key) { return key.startsWith(u"e2ee_registered_device_"_s); }),
            20000);
        QVERIFY(!capture.contains(u"[Auth] Skip eager E2EE registration"));
        QVERIFY(!capture.contains(u"[Auth] E2EE device registration skipped"));
    } else {
        // That nothing is sent cannot be waited for. The log line marks the point where the
        // decision has been made, and only after it does an empty request list mean something.
        QTRY_VERIFY(capture.contains(u"[Auth] Skip eager E2EE registration in plain mode"));
        QVERIFY(m_world->service().requestsTo(keyPath, "PUT").isEmpty());
    }
}

// The class is declared in a .cpp file, so its moc output has to be included after it for the
// Q_OBJECT macro to link.
ZUVARO_TEST_MAIN(TstAuthSession)
#include "tst_auth_session.moc"
