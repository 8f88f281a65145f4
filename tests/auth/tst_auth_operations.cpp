/*
 * Runs the authentication service against a double of the server and checks what it sends, what it
 * answers, and what it leaves in the auth state, the secure store, the preferences and the REST
 * client. Each test, and each row of a data-driven one, starts from a fresh AuthWorld that holds
 * one account, ann, with nobody signed in. A test awaits an operation of the service and then
 * compares the reply with those shared places. Special server answers are set up before the call,
 * by adding a script or changing the double's account state. Verification codes are read back from
 * that account state, and tests that need a session call signedIn() first.
 */
#include "tests/support/app_language_metatype.h"
#include "tests/support/auth_fixture.h"
#include "tests/support/test_class_runner.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/api/token_storage.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::api::TokenStorage;
using zuvaro::testing::AccountState;
using zuvaro::testing::FakeReply;
using zuvaro::testing::Script;
using Reply = zuvaro::api::ApiResponse<QJsonValue>;

// Runs one operation of the service in a world that is signed in as "ann" (phone 13800000001).
using Operation = std::function<void(AuthWorld&)>;
// Test columns hold these function types, so Qt's meta-type system has to know them. The macro
// must stand at global scope, outside the anonymous namespace. The second type is written out in
// full because its alias, SignIn, is declared further down.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(std::function<QString(AuthWorld&)>)

namespace {

// Ann's phone number. It is also the key under which the double files the codes for password
// reset, password change and account deletion.
const QString kPhone = u"13800000001"_s;

// Gives an empty object when the reply has no data or its data is not an object. A missing field
// then reads as an empty string, which the tests catch with their isEmpty() checks.
QJsonObject dataOf(const Reply& reply) {
    return reply.data() ? reply.data()->toObject() : QJsonObject();
}

// True as soon as one of the three keys is present, so a test that expects false demands that no
// part of a session is left behind.
bool sessionStored(AuthWorld& world) {
    return world.secure().contains(TokenStorage::kTokenKey) ||
           world.secure().contains(TokenStorage::kUserIdKey) ||
           world.secure().contains(TokenStorage::kUserDataKey);
}

}  // namespace

// Qt Test finds the private slots through the meta-object and pairs each test with the slot of the
// same name ending in _data, which supplies its rows. A test and its data slot must therefore be
// renamed together.
class TstAuthOperations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around every test function and every data row, so no row
    // sees the requests, accounts or stored session of another.
    void init();
    void cleanup();

    void requests_data();
    void requests();

    void passwordSignIn();
    void signInRefusals_data();
    void signInRefusals();
    void deviceLock();
    void unreadableSignInAnswers_data();
    void unreadableSignInAnswers();
    void verificationWithoutData_data();
    void verificationWithoutData();
    void registration();
    void storeWillNotKeepTheSession_data();
    void storeWillNotKeepTheSession();
    void registrationRefusals_data();
    void registrationRefusals();
    void passwordResetBySms();
    void tokenSignIn();
    void phoneBinding();
    void passwordChangeAndDeletionCodes();
    void profileUpdate_data();
    void profileUpdate();

private:
    // Signs ann in with her real password and hands back the service for further calls.
    AuthService& signedIn();

    // Owns the whole world of the current test. References taken from it, such as the AuthService,
    // are valid until cleanup() resets it.
    std::unique_ptr<AuthWorld> m_world;
    // The numeric id the double gave ann. It selects her in the account state and in issueToken(),
    // while the stored session is keyed by her uuid.
    qint64 m_annId = 0;
};

// Builds the world in a fixed order: start the double, add ann, boot the app side, then wait until
// the restore of an earlier session has finished. Without that wait, changes from the restore
// could slip into the state change counts the tests take. A failed check here makes Qt Test skip
// the test function.
void TstAuthOperations::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<AuthWorld>();
    QVERIFY(m_world->start());
    // The avatar is given as a relative path, so tests can tell whether the service turned it into
    // a full media address.
    m_annId = m_world->addAccount(u"ann"_s, u"secret1"_s,
                                  QJsonObject{{u"phone"_s, kPhone}, {u"avatar"_s, u"/uploads/ann.png"_s}});
    m_world->boot();
    QVERIFY(m_world->waitRestored());
}

// Destroys the world first, then puts the language back. The language is a global setting that
// several tests change, so it would otherwise outlive the row that set it.
void TstAuthOperations::cleanup() {
    m_world.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// Returns a reference, so QVERIFY cannot be used here: on failure it expands to a plain return,
// which a non-void function does not accept. A failed sign-in is logged instead, and the caller's
// own checks have to report it.
AuthService& TstAuthOperations::signedIn() {
    AuthService& auth = m_world->auth();
    const Reply reply = m_world->await(auth.login(u"ann"_s, u"secret1"_s, u"device-1"_s, u"host-1"_s));
    if (!reply.isSuccess()) {
        qWarning() << "sign-in failed" << reply;
    }
    return auth;
}

// ---- Every request, field by field ------------------------------------------------------------

void TstAuthOperations::requests_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    // The JSON body; an empty document for a request without a body.
    QTest::addColumn<QByteArray>("body");

    // Every lambda has a type of its own, while the column was declared as Operation. Converting
    // here makes the streamed type match the column type, which Qt Test checks.
    const auto op = [](auto body) { return Operation(body); };
    // The password is not ann's real one, which does not matter because the request is recorded
    // either way. The device_type field is not an argument of login(): the service adds it by
    // itself.
    QTest::newRow("login") << op([](AuthWorld& w) {
        w.await(w.auth().login(u"ann"_s, u"pw1"_s, u"dev-9"_s, u"host-9"_s));
    }) << QByteArray("POST")
                           << u"/auth/login"_s
                           << QByteArray(R"({"username":"ann","password":"pw1","device_id":"dev-9",)"
                                         R"("device_type":"windows","device_name":"host-9"})");
    // The call takes the code before the ticket. Both are strings, so swapping them would compile,
    // and this row catches it by the field names in the body.
    QTest::newRow("verifyDeviceLockLogin")
        << op([](AuthWorld& w) { w.await(w.auth().verifyDeviceLockLogin(u"123456"_s, u"ticket-1"_s)); })
        << QByteArray("POST") << u"/auth/device-lock/verify"_s
        << QByteArray(R"({"ticket":"ticket-1","code":"123456"})");
    // The token is issued inside the lambda because the world it belongs to exists only once the
    // row runs. Signing in with a token has no endpoint of its own: it reads the current user.
    QTest::newRow("loginWithToken") << op([](AuthWorld& w) {
        w.await(w.auth().loginWithToken(
            w.service().issueToken(w.service().store().findUser(u"username"_s, u"ann"_s).value())));
    }) << QByteArray("GET") << u"/user/me"_s
                                    << QByteArray();
    QTest::newRow("register with an invite code")
        << op([](AuthWorld& w) {
               w.await(w.auth().registerAccount(u"bob"_s, u"secret2"_s, u"Bob"_s, u"1"_s, u"INV1"_s,
                                                u"dev-9"_s, u"host-9"_s));
           })
        << QByteArray("POST") << u"/auth/register"_s
        << QByteArray(R"({"username":"bob","password":"secret2","nickname":"Bob",)"
                      R"("gender":"1","device_id":"dev-9","device_type":"windows",)"
                      R"("device_name":"host-9","invite_code":"INV1"})");
    // An empty invite code counts as none. The invite_code key must be absent from the body, not
    // present with an empty value.
    QTest::newRow("register with an empty invite code")
        << op([](AuthWorld& w) {
               w.await(w.auth().registerAccount(u"bob"_s, u"secret2"_s, u"Bob"_s, u"2"_s, u""_s, u"dev-9"_s,
                                                u"host-9"_s));
           })
        << QByteArray("POST") << u"/auth/register"_s
        << QByteArray(R"({"username":"bob","password":"secret2","nickname":"Bob",)"
                      R"("gender":"2","device_id":"dev-9","device_type":"windows",)"
                      R"("device_name":"host-9"})");
    QTest::newRow("sendPasswordResetCode")
        << op([](AuthWorld& w) { w.await(w.auth().sendPasswordResetCode(kPhone)); }) << QByteArray("POST")
        << u"/auth/password/send-reset-code"_s << QByteArray(R"({"phone":"13800000001"})");
    // The call takes code, new password and phone, in that order, three strings that the compiler
    // cannot tell apart. The body fixes which one goes into which field.
    QTest::newRow("resetPasswordByCode")
        << op([](AuthWorld& w) { w.await(w.auth().resetPasswordByCode(u"111111"_s, u"newpass"_s, kPhone)); })
        << QByteArray("POST") << u"/auth/password/reset-by-code"_s
        << QByteArray(R"({"phone":"13800000001","code":"111111","new_password":"newpass"})");
    QTest::newRow("sendPhoneBindCode")
        << op([](AuthWorld& w) { w.await(w.auth().sendPhoneBindCode(u"13900000002"_s)); })
        << QByteArray("POST") << u"/user/phone/send-bind-code"_s << QByteArray(R"({"phone":"13900000002"})");
    QTest::newRow("bindPhone") << op([](AuthWorld& w) {
        w.await(w.auth().bindPhone(u"13900000002"_s, u"222222"_s));
    }) << QByteArray("POST") << u"/user/phone/bind"_s
                               << QByteArray(R"({"phone":"13900000002","code":"222222"})");
    // The operation takes no arguments and sends no body, so what remains to check is the method,
    // the path and the Authorization header.
    QTest::newRow("sendPasswordChangeCode")
        << op([](AuthWorld& w) { w.await(w.auth().sendPasswordChangeCode()); }) << QByteArray("POST")
        << u"/user/password/send-change-code"_s << QByteArray();
    QTest::newRow("changePasswordByCode")
        << op([](AuthWorld& w) { w.await(w.auth().changePasswordByCode(u"333333"_s, u"newpass"_s)); })
        << QByteArray("POST") << u"/user/password/change-by-code"_s
        << QByteArray(R"({"code":"333333","new_password":"newpass"})");
    QTest::newRow("sendDeleteAccountCode")
        << op([](AuthWorld& w) { w.await(w.auth().sendDeleteAccountCode()); }) << QByteArray("POST")
        << u"/user/account/send-delete-code"_s << QByteArray();
    // The bio is set to an empty string and must still be sent as such, which lets a user clear
    // it. This differs from the empty invite code of a registration, which is dropped.
    QTest::newRow("updateProfile with every field")
        << op([](AuthWorld& w) {
               w.await(w.auth().updateProfile({.nickname = u"N"_s,
                                               .username = u"ann2"_s,
                                               .avatar = u"/uploads/b.png"_s,
                                               .bio = u""_s,
                                               .gender = u"2"_s}));
           })
        << QByteArray("PUT") << u"/user/me"_s
        << QByteArray(R"({"nickname":"N","username":"ann2","avatar":"/uploads/b.png",)"
                      R"("bio":"","gender":"2"})");
    // Fields that were not set must be missing from the body. Sending them as empty strings would
    // ask the server to clear them.
    QTest::newRow("updateProfile with the bio only")
        << op([](AuthWorld& w) { w.await(w.auth().updateProfile({.bio = u"hello"_s})); }) << QByteArray("PUT")
        << u"/user/me"_s << QByteArray(R"({"bio":"hello"})");
}

// Signs in, forgets the requests made so far, runs the row's operation and compares the single
// request it sent to the expected path.
void TstAuthOperations::requests() {
    QFETCH(Operation, operation);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);

    signedIn();
    // Read before the operation runs, because an operation that signs in can replace the client's
    // token, while its request still goes out with the old one.
    const QString token = m_world->client().token().value_or(QString());
    QVERIFY(!token.isEmpty());
    // signedIn() has itself posted to /auth/login. Without clearing, the "login" row would find
    // two requests to that path instead of one.
    m_world->service().clearRequests();
    operation(*m_world);

    // The one request of the operation to its path (a sign-in may go on to read the settings).
    const QList<testing::RecordedRequest> sent = m_world->service().requestsTo(u"/api/v1"_s + path);
    QCOMPARE(sent.size(), 1);
    const testing::RecordedRequest& request = sent.first();
    QCOMPARE(request.method, method);
    QVERIFY(request.query.isEmpty());
    // An empty expectation means that no bytes at all may be sent. Comparing parsed objects would
    // not notice a body of {}, since that and an empty body both give an empty object.
    if (body.isEmpty()) {
        QCOMPARE(request.body, QByteArray());
    } else {
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // Key order carries no meaning on the wire: compare as objects.
        QCOMPARE(QJsonDocument::fromJson(request.body).object(), QJsonDocument::fromJson(body).object());
    }
    // This row hands the service a token of its own, so its header is not compared with the token
    // of the session opened above.
    if (QTest::currentDataTag() != QByteArray("loginWithToken")) {
        QCOMPARE(request.header("Authorization"), "Bearer " + token.toUtf8());
    }
}

// ---- Sign-in ----------------------------------------------------------------------------------

void TstAuthOperations::passwordSignIn() {
    DiagnosticCapture capture;
    AuthService& auth = m_world->auth();
    // Attached after the restore in init() has ended, so it counts only changes caused by this
    // sign-in.
    QSignalSpy changes(&auth, &NotifierBase::stateChanged);
    const Reply reply = m_world->await(auth.login(u"ann"_s, u"secret1"_s, u"device-1"_s, u"host-1"_s));

    QCOMPARE(reply.code(), 0);
    const QString token = dataOf(reply).value(u"token"_s).toString();
    QVERIFY(!token.isEmpty());
    QCOMPARE(changes.size(), 2);  // loading, then signed in
    const AuthState& state = auth.state();
    QCOMPARE(state.status, AuthStatus::authenticated);
    QCOMPARE(state.token, token);
    QCOMPARE(state.error, std::nullopt);
    QCOMPARE(state.user->uuid, u"uuid-ann"_s);
    QCOMPARE(state.user->id, QString::number(m_annId));
    // The server sent a relative path. The state must hold the full media address, and the
    // prefetch must be asked for that same address exactly once.
    const QString avatar = api::ApiConfig::getMediaUrl(u"/uploads/ann.png"_s);
    QCOMPARE(state.user->avatar, avatar);
    QCOMPARE(m_world->prefetched, QStringList{avatar});

    // The stored session: the token, the uuid (not the numeric id) and the user's JSON.
    QCOMPARE(m_world->secure().value(TokenStorage::kTokenKey), token);
    QCOMPARE(m_world->secure().value(TokenStorage::kUserIdKey), u"uuid-ann"_s);
    // The user id is written to the preferences as well as to the secure store, so code that
    // removes a session has two places to clear.
    QCOMPARE(m_world->preferences().getString(TokenStorage::kUserIdKey), u"uuid-ann"_s);
    QCOMPARE(QJsonDocument::fromJson(m_world->secure().value(TokenStorage::kUserDataKey).toUtf8()).object(),
             state.user->toJson());
    QCOMPARE(m_world->client().token(), token);
    // The message may come after the reply has been delivered, so this keeps the event loop
    // running until it appears or the wait times out.
    QTRY_VERIFY(capture.contains(u"[Auth] Skip eager E2EE registration in plain mode"));

    // The REST client now carries the new token.
    m_world->await(auth.getCurrentUser());
    // Takes the last request to this path, which belongs to the call just awaited, even if the
    // sign-in had read the user before.
    QCOMPARE(m_world->service().requestsTo(u"/api/v1/user/me"_s).last().header("Authorization"),
             "Bearer " + token.toUtf8());
}

// Rows differ in who produces the refusal. With a scriptedCode of 0 the double judges the
// credentials itself; other values replace its answer, so those rows can use ann's valid password.
void TstAuthOperations::signInRefusals_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("scriptedCode");  // 0: the double answers
    QTest::addColumn<QString>("scriptedMessage");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("wrong password") << AppLanguage::en << u"ann"_s << u"nope"_s << 0 << QString()
                                    << qint64(401) << u"Incorrect username or password"_s;
    QTest::newRow("unknown user, Chinese") << AppLanguage::zhCN << u"zed"_s << u"nope"_s << 0 << QString()
                                           << qint64(401) << u"用户名或密码错误"_s;
    QTest::newRow("unknown user, traditional") << AppLanguage::zhTW << u"zed"_s << u"nope"_s << 0 << QString()
                                               << qint64(401) << u"使用者名稱或密碼錯誤"_s;
    // A server message in Chinese is not shown to an English user. The general sign-in failure
    // text takes its place, while the code 500 is kept.
    QTest::newRow("untranslated Chinese text in English")
        << AppLanguage::en << u"ann"_s << u"secret1"_s << 500 << u"服务器内部异常"_s << qint64(500)
        << u"Login failed. Please try again later."_s;
    // Without a server message there is nothing to show, so the same general text is expected,
    // here in traditional Chinese.
    QTest::newRow("empty message") << AppLanguage::zhTW << u"ann"_s << u"secret1"_s << 500 << QString()
                                   << qint64(500) << u"登入失敗，請稍後重試"_s;
    // The reply is passed on unchanged with code 0, yet without a token nobody is signed in, and
    // the message "ok" ends up as the state's error. Callers therefore cannot take code 0 alone as
    // proof of a session.
    QTest::newRow("code 0 without data")
        << AppLanguage::en << u"ann"_s << u"secret1"_s << -2 << u"ok"_s << qint64(0) << u"ok"_s;
}

void TstAuthOperations::signInRefusals() {
    QFETCH(AppLanguage, language);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(int, scriptedCode);
    QFETCH(QString, scriptedMessage);
    QFETCH(qint64, code);
    QFETCH(QString, message);

    // Set before the call, since the expected texts depend on the language in force while the
    // reply is handled.
    AppLocalizations::setCurrentLanguage(language);
    // The value -2 is this table's own mark for a success reply without data. It is not sent as a
    // code.
    if (scriptedCode == -2) {
        Script script;
        script.method = "POST";
        script.path = u"/api/v1/auth/login"_s;
        script.reply = FakeReply::ok();
        m_world->service().addScript(script);
    } else if (scriptedCode != 0) {
        m_world->service().scriptCode(u"/api/v1/auth/login"_s, scriptedCode, scriptedMessage);
    }
    AuthService& auth = m_world->auth();
    const Reply reply = m_world->await(auth.login(username, password, u"device-1"_s, u"host-1"_s));
    QCOMPARE(reply.code(), code);
    QCOMPARE(reply.message(), message);
    // Compares the whole state, so a leftover token or user fails the test just as a wrong error
    // text would.
    QCOMPARE(auth.state(), (AuthState{AuthStatus::unauthenticated, std::nullopt, std::nullopt, message}));
    QVERIFY(!sessionStored(*m_world));
}

// Walks through the sign-in of a new device: login() answers 1001 with a ticket, and the code
// filed under that ticket then completes the sign-in through verifyDeviceLockLogin().
void TstAuthOperations::deviceLock() {
    DiagnosticCapture capture;
    m_world->accounts().deviceLocked.insert(m_annId);
    AuthService& auth = m_world->auth();

    const Reply locked = m_world->await(auth.login(u"ann"_s, u"secret1"_s, u"device-1"_s, u"host-1"_s));
    QCOMPARE(locked.code(), 1001);
    QCOMPARE(locked.message(), u"This new device requires SMS verification to sign in"_s);
    const QString ticket = dataOf(locked).value(u"verify_ticket"_s).toString();
    QVERIFY(!ticket.isEmpty());
    // Being asked for verification is not an error: the state must equal a plain signed-out one,
    // without the error text that other refused sign-ins leave there.
    QCOMPARE(auth.state(), AuthState::signedOut());
    QVERIFY(!sessionStored(*m_world));
    // Device lock codes are filed under the ticket, unlike the other codes in these tests, which
    // are filed under a phone number.
    const QString code = m_world->accounts().lastCode(AccountState::Purpose::DeviceLock, ticket);
    QVERIFY(!code.isEmpty());

    // A wrong code is refused and leaves the state as it was.
    QSignalSpy changes(&auth, &NotifierBase::stateChanged);
    // The refusal must not use up the ticket, because the right code is sent with the same ticket
    // right after.
    const Reply wrong = m_world->await(auth.verifyDeviceLockLogin(u"000000"_s, ticket));
    QCOMPARE(wrong.code(), 400);
    QCOMPARE(wrong.message(), u"Incorrect verification code"_s);
    QCOMPARE(changes.size(), 0);

    const Reply verified = m_world->await(auth.verifyDeviceLockLogin(code, ticket));
    QCOMPARE(verified.code(), 0);
    const QString token = dataOf(verified).value(u"token"_s).toString();
    QCOMPARE(changes.size(), 1);  // no loading step
    QCOMPARE(auth.state().status, AuthStatus::authenticated);
    QCOMPARE(auth.state().token, token);
    QCOMPARE(auth.state().user->uuid, u"uuid-ann"_s);
    QCOMPARE(m_world->secure().value(TokenStorage::kTokenKey), token);
    QCOMPARE(m_world->secure().value(TokenStorage::kUserIdKey), u"uuid-ann"_s);
    QCOMPARE(m_world->client().token(), token);
    // Neither the avatar prefetch nor the device key's registration start here.
    QVERIFY(m_world->prefetched.isEmpty());
    // Lets the event loop process what is already pending, so that a registration queued by the
    // verification has had its chance to log before its absence is checked.
    QTest::qWait(0);
    QVERIFY(!capture.contains(u"[Auth] Skip eager E2EE registration"));

    // The ticket is used up; the device is trusted from now on.
    QCOMPARE(m_world->await(auth.verifyDeviceLockLogin(code, ticket)).code(), 400);
    // The same credentials and device id gave 1001 at the start of the test and must now give 0.
    QCOMPARE(m_world->await(auth.login(u"ann"_s, u"secret1"_s, u"device-1"_s, u"host-1"_s)).code(), 0);
}

// Each row is a success reply whose data cannot be turned into a session. The reason column is the
// field name that the parse error has to mention.
void TstAuthOperations::unreadableSignInAnswers_data() {
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<QString>("reason");

    // Shared by the first two rows, so that the token is what they get wrong.
    const QJsonObject user{{u"uuid"_s, u"u1"_s}, {u"username"_s, u"ann"_s}};
    QTest::newRow("no token") << QJsonValue(QJsonObject{{u"user"_s, user}}) << u"token"_s;
    QTest::newRow("token as a number")
        << QJsonValue(QJsonObject{{u"token"_s, 5}, {u"user"_s, user}}) << u"token"_s;
    QTest::newRow("no user") << QJsonValue(QJsonObject{{u"token"_s, u"t"_s}}) << u"user"_s;
    // The uuid is a number where a string is expected. The error must name the inner field, uuid,
    // and not just the user object around it.
    QTest::newRow("user of the wrong kind")
        << QJsonValue(QJsonObject{{u"token"_s, u"t"_s}, {u"user"_s, QJsonObject{{u"uuid"_s, 9}}}})
        << u"uuid"_s;
    QTest::newRow("data is no object") << QJsonValue(u"text"_s) << u"data"_s;
}

// Checks that a success code from the server does not hide unusable data: the caller gets -1, the
// state carries the same text, and neither the store nor the client keeps a token.
void TstAuthOperations::unreadableSignInAnswers() {
    QFETCH(QJsonValue, data);
    QFETCH(QString, reason);
    Script script;
    script.method = "POST";
    script.path = u"/api/v1/auth/login"_s;
    script.reply = FakeReply::ok(data);
    m_world->service().addScript(script);

    AuthService& auth = m_world->auth();
    const Reply reply = m_world->await(auth.login(u"ann"_s, u"secret1"_s, u"device-1"_s, u"host-1"_s));
    // A sign-in that cannot be used is a failure, not code 0.
    QCOMPARE(reply.code(), -1);
    QVERIFY2(reply.message().startsWith(u"Parse error: "_s), qPrintable(reply.message()));
    QVERIFY2(reply.message().contains(reason), qPrintable(reply.message()));
    QCOMPARE(auth.state().status, AuthStatus::unauthenticated);
    QCOMPARE(auth.state().error, reply.message());
    QVERIFY(!sessionStored(*m_world));
    QCOMPARE(m_world->client().token(), std::nullopt);
}

// The script in the test answers with the message "ok", so these rows also show that a general
// failure text in the current language replaces it.
void TstAuthOperations::verificationWithoutData_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("message");
    QTest::newRow("en") << AppLanguage::en << u"Verification failed."_s;
    QTest::newRow("zhCN") << AppLanguage::zhCN << u"验证失败"_s;
    QTest::newRow("zhTW") << AppLanguage::zhTW << u"驗證失敗"_s;
}

// Code 0 without data becomes -1 here, whereas login() passes such a reply on with code 0. The
// auth state is left alone, so the caller learns of the failure from the reply.
void TstAuthOperations::verificationWithoutData() {
    QFETCH(AppLanguage, language);
    QFETCH(QString, message);
    AppLocalizations::setCurrentLanguage(language);
    m_world->service().scriptCode(u"/api/v1/auth/device-lock/verify"_s, 0, u"ok"_s);

    AuthService& auth = m_world->auth();
    // Kept as a copy, so that it still holds the earlier state after the verification has run.
    const AuthState before = auth.state();
    const Reply reply = m_world->await(auth.verifyDeviceLockLogin(u"123456"_s, u"ticket"_s));
    QCOMPARE(reply.code(), -1);
    QCOMPARE(reply.message(), message);
    QCOMPARE(auth.state(), before);
    QVERIFY(!sessionStored(*m_world));
}

// A successful registration signs the new account in directly, with the same two state changes as
// a password sign-in and the same storing of token and uuid.
void TstAuthOperations::registration() {
    DiagnosticCapture capture;
    // Once the set holds a code, registering without one is refused, as the "invite code missing"
    // row of registrationRefusals() shows.
    m_world->accounts().inviteCodes = QSet<QString>{u"INV1"_s};
    AuthService& auth = m_world->auth();
    QSignalSpy changes(&auth, &NotifierBase::stateChanged);

    const Reply reply = m_world->await(
        auth.registerAccount(u"bob"_s, u"secret2"_s, u"Bob"_s, u"1"_s, u"INV1"_s, u"dev-2"_s, u"host-2"_s));
    QCOMPARE(reply.code(), 0);
    QCOMPARE(changes.size(), 2);
    const AuthState& state = auth.state();
    QCOMPARE(state.status, AuthStatus::authenticated);
    QCOMPARE(state.token, dataOf(reply).value(u"token"_s).toString());
    QCOMPARE(state.user->username, u"bob"_s);
    QCOMPARE(state.user->nickname, u"Bob"_s);
    QCOMPARE(state.user->gender, u"1"_s);
    // Bob is created by the double during the call, so his uuid is not known beforehand. The test
    // requires that there is one and that the same value was stored.
    QVERIFY(!state.user->uuid.isEmpty());
    QCOMPARE(m_world->secure().value(TokenStorage::kUserIdKey), state.user->uuid);
    QCOMPARE(m_world->secure().value(TokenStorage::kTokenKey), *state.token);
    QCOMPARE(m_world->client().token(), state.token);
    // Registration starts no avatar prefetch but does reach the device key step checked next. A
    // device lock verification starts neither.
    QVERIFY(m_world->prefetched.isEmpty());
    QTRY_VERIFY(capture.contains(u"[Auth] Skip eager E2EE registration in plain mode"));

    // The new account signs in with its password.
    QCOMPARE(m_world->await(auth.login(u"bob"_s, u"secret2"_s, u"dev-2"_s, u"host-2"_s)).code(), 0);
}

// ---- A session the secure store will not keep ------------------------------------------------

// Runs one sign-in operation; answers the text its caller is given.
using SignIn = std::function<QString(AuthWorld&)>;

// A session is written in three steps: token, user id, user record. The rows refuse one key each,
// so the failure strikes before anything is written, halfway, or at the end, through each of the
// four ways to sign in.
void TstAuthOperations::storeWillNotKeepTheSession_data() {
    QTest::addColumn<SignIn>("signIn");
    QTest::addColumn<QString>("refusedKey");
    QTest::addColumn<AppLanguage>("language");
    // The account asks for the device check first; that step leaves the state as it was.
    QTest::addColumn<bool>("deviceCheck");

    const auto password = SignIn([](AuthWorld& w) {
        return w.await(w.auth().login(u"ann"_s, u"secret1"_s, u"device-1"_s, u"host-1"_s)).message();
    });
    // Needs the account to be device locked, which the deviceCheck column arranges. The first
    // login stores nothing, so the refused key takes effect only in the verification.
    const auto deviceLock = SignIn([](AuthWorld& w) {
        const Reply locked = w.await(w.auth().login(u"ann"_s, u"secret1"_s, u"device-1"_s, u"host-1"_s));
        const QString ticket = dataOf(locked).value(u"verify_ticket"_s).toString();
        const QString code = w.accounts().lastCode(AccountState::Purpose::DeviceLock, ticket);
        return w.await(w.auth().verifyDeviceLockLogin(code, ticket)).message();
    });
    // loginWithToken() answers with a bool, so the text is taken from the state's error. If the
    // sign-in wrongly succeeds, "signed in" matches none of the expected texts and the row fails.
    const auto qrToken = SignIn([](AuthWorld& w) {
        const qint64 ann = w.service().store().findUser(u"username"_s, u"ann"_s).value();
        if (w.await(w.auth().loginWithToken(w.service().issueToken(ann)))) {
            return u"signed in"_s;
        }
        return w.auth().state().error.value_or(QString());
    });
    // No invite code is given, and none is needed because this test leaves the double's set of
    // invite codes untouched.
    const auto registration = SignIn([](AuthWorld& w) {
        return w
            .await(w.auth().registerAccount(u"bob"_s, u"secret2"_s, u"Bob"_s, u"1"_s, std::nullopt,
                                            u"dev-2"_s, u"host-2"_s))
            .message();
    });
    QTest::newRow("password, token refused")
        << password << TokenStorage::kTokenKey << AppLanguage::en << false;
    QTest::newRow("password, user id refused after the token")
        << password << TokenStorage::kUserIdKey << AppLanguage::zhCN << false;
    QTest::newRow("password, user record refused last")
        << password << TokenStorage::kUserDataKey << AppLanguage::zhTW << false;
    QTest::newRow("device check, user id refused")
        << deviceLock << TokenStorage::kUserIdKey << AppLanguage::en << true;
    QTest::newRow("QR token, token refused")
        << qrToken << TokenStorage::kTokenKey << AppLanguage::en << false;
    QTest::newRow("QR token, user refused after the token")
        << qrToken << TokenStorage::kUserIdKey << AppLanguage::zhTW << false;
    QTest::newRow("registration, user record refused")
        << registration << TokenStorage::kUserDataKey << AppLanguage::zhCN << false;
}

// Makes the store refuse one key, runs the sign-in and checks that it fails as a whole, with the
// keyring text in the current language. Then it lets the store recover and signs in again.
void TstAuthOperations::storeWillNotKeepTheSession() {
    QFETCH(SignIn, signIn);
    QFETCH(QString, refusedKey);
    QFETCH(AppLanguage, language);
    QFETCH(bool, deviceCheck);
    const QHash<AppLanguage, QString> texts{
        {AppLanguage::en,
         u"Could not save your sign-in on this computer: the system keyring is not available"_s},
        {AppLanguage::zhCN, u"无法在本机保存登录信息：系统密钥环不可用"_s},
        {AppLanguage::zhTW, u"無法在本機保存登入資訊：系統金鑰圈不可用"_s},
    };
    AppLocalizations::setCurrentLanguage(language);
    if (deviceCheck) {
        m_world->accounts().deviceLocked.insert(m_annId);
    }
    // Must come before the sign-in runs. The double accepts the sign-in itself, so the refused
    // write is the reason for the failure.
    m_world->env.secureStore.refusedWrites.insert(refusedKey);

    QCOMPARE(signIn(*m_world), texts.value(language));
    AuthService& auth = m_world->auth();
    QCOMPARE(auth.state().status, AuthStatus::unauthenticated);
    QCOMPARE(auth.state().token, std::nullopt);
    QCOMPARE(auth.state().user.has_value(), false);
    // A failed device verification leaves the state untouched, so there the text reaches the
    // caller in the reply alone. In the other rows the state holds it too.
    QCOMPARE(auth.state().error, deviceCheck ? std::nullopt : std::optional<QString>(texts.value(language)));
    QCOMPARE(m_world->client().token(), std::nullopt);
    // What was written before the refusal is taken back: no token without its user, nor the reverse.
    QTRY_VERIFY(!sessionStored(*m_world));
    // The session also leaves copies outside the secure store. A user id that stayed in the
    // preferences would point to a session that no longer exists.
    QVERIFY(!m_world->preferences().contains(TokenStorage::kUserIdKey));
    QVERIFY(!m_world->preferences().contains(TokenStorage::kUserDataKey));

    // The store is back: the next sign-in is kept.
    m_world->env.secureStore.refusedWrites.clear();
    // Lifts the device check, so that a plain login() is enough for the recovery. In rows that did
    // not set it, this does nothing.
    m_world->accounts().deviceLocked.remove(m_annId);
    QCOMPARE(m_world->await(auth.login(u"ann"_s, u"secret1"_s, u"device-1"_s, u"host-1"_s)).code(), 0);
    QCOMPARE(auth.state().status, AuthStatus::authenticated);
    QCOMPARE(m_world->secure().value(TokenStorage::kUserIdKey), u"uuid-ann"_s);
}

// The message given to the caller and the error kept in the state are separate columns because
// they differ for answers that cannot be read.
void TstAuthOperations::registrationRefusals_data() {
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("invite");
    QTest::addColumn<QJsonValue>("scriptedData");  // undefined: the double answers
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stateError");

    // Undefined marks rows without a scripted answer. It is distinct from a JSON null, which would
    // count as scripted data.
    const QJsonValue real = QJsonValue::Undefined;
    QTest::newRow("username taken") << u"ann"_s << u"INV1"_s << real << qint64(400)
                                    << u"Username already exists"_s << u"Username already exists"_s;
    // The null string is passed on as an empty invite code. The service leaves that out of the
    // request, and the double then refuses because a code is required.
    QTest::newRow("invite code missing")
        << u"bob"_s << QString() << real << qint64(400) << u"An invite code is required for registration"_s
        << u"An invite code is required for registration"_s;
    // An empty token, like a user that is no object in the next row, is reported as an invalid
    // response, with the same text in the reply and in the state.
    QTest::newRow("empty token") << u"bob"_s << u"INV1"_s
                                 << QJsonValue(QJsonObject{{u"token"_s, u""_s},
                                                           {u"user"_s, QJsonObject{{u"uuid"_s, u"u"_s}}}})
                                 << qint64(-1) << u"Invalid registration response."_s
                                 << u"Invalid registration response."_s;
    QTest::newRow("no user object") << u"bob"_s << u"INV1"_s
                                    << QJsonValue(QJsonObject{{u"token"_s, u"t"_s}, {u"user"_s, u"bob"_s}})
                                    << qint64(-1) << u"Invalid registration response."_s
                                    << u"Invalid registration response."_s;
    // Here the user is an object but its status has the wrong type, so reading it fails. The reply
    // gets the short text, and the state gets the longer one that asks the user to try again
    // later.
    QTest::newRow("user that cannot be read")
        << u"bob"_s << u"INV1"_s
        << QJsonValue(QJsonObject{{u"token"_s, u"t"_s}, {u"user"_s, QJsonObject{{u"status"_s, u"x"_s}}}})
        << qint64(-1) << u"Registration failed."_s << u"Registration failed. Please try again later."_s;
    QTest::newRow("data that is no object")
        << u"bob"_s << u"INV1"_s << QJsonValue(5) << qint64(-1) << u"Registration failed."_s
        << u"Registration failed. Please try again later."_s;
}

void TstAuthOperations::registrationRefusals() {
    QFETCH(QString, username);
    QFETCH(QString, invite);
    QFETCH(QJsonValue, scriptedData);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    QFETCH(QString, stateError);

    // Makes INV1 valid, so the "username taken" row is refused for its name and not for its invite
    // code.
    m_world->accounts().inviteCodes = QSet<QString>{u"INV1"_s};
    // Only rows with their own data replace the double's answer; the others go through its real
    // registration checks.
    if (!scriptedData.isUndefined()) {
        Script script;
        script.method = "POST";
        script.path = u"/api/v1/auth/register"_s;
        script.reply = FakeReply::ok(scriptedData);
        m_world->service().addScript(script);
    }
    AuthService& auth = m_world->auth();
    const Reply reply = m_world->await(
        auth.registerAccount(username, u"secret2"_s, u"Bob"_s, u"1"_s, invite, u"dev-2"_s, u"host-2"_s));
    QCOMPARE(reply.code(), code);
    QCOMPARE(reply.message(), message);
    QCOMPARE(auth.state(), (AuthState{AuthStatus::unauthenticated, std::nullopt, std::nullopt, stateError}));
    QVERIFY(!sessionStored(*m_world));
}

// ---- Password and account codes ---------------------------------------------------------------

void TstAuthOperations::passwordResetBySms() {
    AuthService& auth = m_world->auth();
    QSignalSpy changes(&auth, &NotifierBase::stateChanged);

    const Reply unknown = m_world->await(auth.sendPasswordResetCode(u"19999999999"_s));
    QCOMPARE(unknown.code(), 404);
    QCOMPARE(unknown.message(), u"User does not exist"_s);

    QCOMPARE(m_world->await(auth.sendPasswordResetCode(kPhone)).code(), 0);
    const QString code = m_world->accounts().lastCode(AccountState::Purpose::PasswordReset, kPhone);
    QVERIFY(!code.isEmpty());

    // The wrong attempt must leave the real code usable, since the next call succeeds with it.
    const Reply wrong = m_world->await(auth.resetPasswordByCode(u"000000"_s, u"newpass1"_s, kPhone));
    QCOMPARE(wrong.code(), 400);
    QCOMPARE(wrong.message(), u"Incorrect verification code"_s);

    const Reply reset = m_world->await(auth.resetPasswordByCode(code, u"newpass1"_s, kPhone));
    QCOMPARE(reset.code(), 0);
    QCOMPARE(dataOf(reset).value(u"username"_s).toString(), u"ann"_s);
    // Neither step touches the sign-in state.
    QCOMPARE(changes.size(), 0);

    // Tries the old password before the new one, to show that it was replaced and not merely
    // joined by a second. These sign-ins change the state, so they have to follow the check on the
    // change count.
    QCOMPARE(m_world->await(auth.login(u"ann"_s, u"secret1"_s, u"d"_s, u"h"_s)).code(), 401);
    QCOMPARE(m_world->await(auth.login(u"ann"_s, u"newpass1"_s, u"d"_s, u"h"_s)).code(), 0);
}

// Signs in with a token issued directly by the double, without a password, and expects the same
// stored session as a password sign-in.
void TstAuthOperations::tokenSignIn() {
    AuthService& auth = m_world->auth();
    const QString token = m_world->service().issueToken(m_annId);
    QVERIFY(m_world->await(auth.loginWithToken(token)));
    QCOMPARE(auth.state().status, AuthStatus::authenticated);
    QCOMPARE(auth.state().token, token);
    QCOMPARE(auth.state().user->uuid, u"uuid-ann"_s);
    QCOMPARE(m_world->secure().value(TokenStorage::kTokenKey), token);
    QCOMPARE(m_world->secure().value(TokenStorage::kUserIdKey), u"uuid-ann"_s);
    QVERIFY(m_world->secure().contains(TokenStorage::kUserDataKey));

    // A token the service does not know ends signed out (past the GET throttle, which would
    // share the first answer).
    m_world->env.clock.advance(1s);
    QVERIFY(!m_world->await(auth.loginWithToken(u"unknown-token"_s)));
    // The first part left ann signed in, so this also shows that a failed token sign-in ends the
    // session that was there before instead of falling back to it.
    QCOMPARE(auth.state().status, AuthStatus::unauthenticated);
    QCOMPARE(auth.state().token, std::nullopt);
}

// Binds a new phone number and follows it into the auth state and the stored user record.
void TstAuthOperations::phoneBinding() {
    AuthService& auth = signedIn();
    const QString phone = u"13900000002"_s;
    QCOMPARE(m_world->await(auth.sendPhoneBindCode(phone)).code(), 0);
    // The code is filed under the number being bound, not under ann's present one, so looking it
    // up with kPhone would miss it.
    const QString code = m_world->accounts().lastCode(AccountState::Purpose::PhoneBind, phone);
    QCOMPARE(m_world->await(auth.bindPhone(phone, u"000000"_s)).message(), u"Incorrect verification code"_s);
    QCOMPARE(auth.state().user->phone, kPhone);

    QCOMPARE(m_world->await(auth.bindPhone(phone, code)).code(), 0);
    // The user was read again before the answer came back.
    QCOMPARE(auth.state().user->phone, phone);
    // Binding a phone rewrites the stored record. A profile update does not, as profileUpdate()
    // checks.
    QVERIFY(m_world->secure().value(TokenStorage::kUserDataKey).contains(phone));
}

// Unlike the password reset, these codes are requested without a phone number. The double files
// them under the number of the signed-in account, so they are looked up with kPhone.
void TstAuthOperations::passwordChangeAndDeletionCodes() {
    AuthService& auth = signedIn();
    QCOMPARE(m_world->await(auth.sendPasswordChangeCode()).code(), 0);
    const QString code = m_world->accounts().lastCode(AccountState::Purpose::PasswordChange, kPhone);
    QVERIFY(!code.isEmpty());
    const Reply wrong = m_world->await(auth.changePasswordByCode(u"000000"_s, u"changed1"_s));
    QCOMPARE(wrong.message(), u"Incorrect verification code"_s);
    QCOMPARE(m_world->await(auth.changePasswordByCode(code, u"changed1"_s)).code(), 0);
    // Signs in again with the new password, which proves the change and leaves a valid session for
    // the deletion request that follows.
    QCOMPARE(m_world->await(auth.login(u"ann"_s, u"changed1"_s, u"d"_s, u"h"_s)).code(), 0);

    QCOMPARE(m_world->await(auth.sendDeleteAccountCode()).code(), 0);
    // Sending the code already records a deletion request for the account in the double; the test
    // goes no further than that.
    QVERIFY(m_world->accounts().deletionRequested.contains(m_annId));
    QVERIFY(!m_world->accounts().lastCode(AccountState::Purpose::AccountDeletion, kPhone).isEmpty());

    // Signed out, the service refuses them and the refusal comes back as it is.
    m_world->await(auth.logout());
    const Reply refused = m_world->await(auth.sendDeleteAccountCode());
    QCOMPARE(refused.code(), 401);
}

// The avatar column has three meanings: no value leaves the avatar alone, an empty string removes
// it, and a path replaces it. The two bool columns say what must happen to the cached files.
void TstAuthOperations::profileUpdate_data() {
    QTest::addColumn<std::optional<QString>>("avatar");
    QTest::addColumn<std::optional<QString>>("bio");
    QTest::addColumn<QString>("expectedAvatar");  // relative to the media base, or empty
    QTest::addColumn<bool>("removesOld");
    QTest::addColumn<bool>("prefetchesNew");

    QTest::newRow("bio only keeps the avatar and its cache")
        << std::optional<QString>() << std::optional<QString>(u"hello"_s) << u"/uploads/ann.png"_s << false
        << false;
    QTest::newRow("empty avatar drops the cached file")
        << std::optional<QString>(u""_s) << std::optional<QString>() << QString() << true << false;
    QTest::newRow("new avatar replaces the cached one")
        << std::optional<QString>(u"/uploads/new.png"_s) << std::optional<QString>() << u"/uploads/new.png"_s
        << true << true;
}

// Compares the user before and after an update to show that the given fields change, the others
// stay, and the avatar cache is touched only when an avatar was passed.
void TstAuthOperations::profileUpdate() {
    QFETCH(std::optional<QString>, avatar);
    QFETCH(std::optional<QString>, bio);
    QFETCH(QString, expectedAvatar);
    QFETCH(bool, removesOld);
    QFETCH(bool, prefetchesNew);

    AuthService& auth = signedIn();
    // A copy is needed here, because the update changes the user held in the state.
    const User before = *auth.state().user;
    const QString storedBefore = m_world->secure().value(TokenStorage::kUserDataKey);
    // Signing in has already prefetched ann's avatar. Without clearing the list, that entry would
    // be taken for a result of the update.
    m_world->prefetched.clear();

    const Reply reply = m_world->await(auth.updateProfile({.avatar = avatar, .bio = bio}));
    QCOMPARE(reply.code(), 0);
    const User after = *auth.state().user;
    // For a path such as /uploads/new.png this is the full media address. An empty expectation
    // stays empty and is not passed through getMediaUrl().
    const QString absolute =
        expectedAvatar.isEmpty() ? QString() : api::ApiConfig::getMediaUrl(expectedAvatar);
    // Treats an avatar without a value and an empty one alike, so the row that removes it does not
    // depend on which of the two the service keeps.
    QCOMPARE(after.avatar.value_or(QString()), absolute);
    QCOMPARE(after.bio, bio ? bio : before.bio);
    // The cache entry to drop is named by the old full address, which is why it is taken from the
    // user saved before the update.
    QCOMPARE(m_world->removedAvatars, removesOld ? QStringList{*before.avatar} : QStringList());
    QCOMPARE(m_world->prefetched, prefetchesNew ? QStringList{absolute} : QStringList());
    // Everything else is kept, and the stored record is not rewritten here.
    QCOMPARE(after.uuid, before.uuid);
    QCOMPARE(after.nickname, before.nickname);
    QCOMPARE(after.phone, before.phone);
    QCOMPARE(after.createdAt, before.createdAt);
    QCOMPARE(auth.state().status, AuthStatus::authenticated);
    // Compares the stored text as it is, so even a rewrite with the old values in a different
    // layout would show up.
    QCOMPARE(m_world->secure().value(TokenStorage::kUserDataKey), storedBefore);
}

// The class with Q_OBJECT is defined in this .cpp file, so the code moc generates for it has to be
// included here, after the class definition. Without it the meta-object would be undefined at link
// time.
ZUVARO_TEST_MAIN(TstAuthOperations)
#include "tst_auth_operations.moc"
