// The desktop QR sign-in of the login screen against the service double: the ticket, the code
// drawn from its text, the 2-second polling on the virtual clock, and one sign-in per ticket
// even when two confirmed answers overlap.
#include "tests/auth_screens/screens_fixture.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/auth/auth_service.h"
#include "app/features/auth/pages/login_page.h"
#include "app/features/auth/widgets/auth_controls.h"
#include "app/features/auth/widgets/desktop_qr_login_section.h"
#include "app/shared/widgets/qr_code_view.h"
#include "framework/router/router.h"
#include "tests/support/fake_reply_metatype.h"
#include "tests/support/fake_sign_in_screen_routes.h"
#include "tests/support/qr_decode.h"
#include "tests/support/test_class_runner.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::decodeQr;
using zuvaro::testing::FakeReply;
using zuvaro::testing::Script;
using zuvaro::testing::SignInScreenState;

namespace {

// A ticket costs one request to this path, so their number tells how many tickets the section has
// asked for.
const QString kCreatePath = u"/api/v1/auth/qr-login/create"_s;

}  // namespace

// Two kinds of waiting meet in these tests. The virtual clock in env.clock makes polls fall due,
// while waitFor() keeps the event loop running so that requests and answers can pass. Moving the
// clock alone brings no answer.
class QrLoginTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void waitsForTheAgreement();
    void drawsTheServicesTextAsAScannableCode();
    void confirmedTicketSignsInOnce();
    void overlappingConfirmedAnswersSignInOnce();
    void noStatusRequestWhileSigningIn();
    void statusAnswers_data();
    void statusAnswers();
    void createAnswers_data();
    void createAnswers();
    void refusedTokenShowsTheFailure();
    void unkeptSignInSaysSo();
    void untickingForgetsTheTicket();
    void noDroppedCodeStaysScannable_data();
    void noDroppedCodeStaysScannable();
    void reopeningCreatesANewTicket();

private:
    // With agree set, opening the section requests a ticket at once. Without it the section opens
    // and stays idle.
    bool openQr(bool agree);
    LoginPage* login() { return m_world->page<LoginPage>(); }
    DesktopQrLoginSection* qr() { return login()->qrSection(); }
    SignInScreenState& tickets() { return m_world->service().familyState<SignInScreenState>(); }
    // Counts the polls for whatever ticket, over the life of the world.
    int statusRequests();
    // Moves the clock over one poll interval and lets its request be answered.
    void nextTick();
    // Every status the auth service has announced since openQr(), in order. A sign-in passes
    // through loading, so the number of those entries is the number of sign-ins started.
    QList<AuthStatus> m_statuses;

    std::unique_ptr<ScreensWorld> m_world;
};

void QrLoginTest::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<ScreensWorld>();
    // The test object outlives a single test, so the list would otherwise keep the entries of the
    // one before.
    m_statuses.clear();
}

void QrLoginTest::cleanup() {
    m_world.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

bool QrLoginTest::openQr(bool agree) {
    if (!m_world->start(u"/login"_s) || login() == nullptr) {
        return false;
    }
    // Connected after the start, when the world is running, and before the section opens, so no
    // change made by a QR sign-in is missed.
    connect(&m_world->auth(), &NotifierBase::stateChanged, this,
            [this] { m_statuses.append(m_world->auth().state().status); });
    // Ticked before the click, so the section finds the agreement already given when it opens.
    login()->agreementRow()->setTicked(agree);
    clickOn(login()->qrButton());
    return qr()->isShown();
}

int QrLoginTest::statusRequests() {
    int count = 0;
    for (const auto& request : m_world->service().requests()) {
        // The ticket is the last part of the path, so the requests are matched by what comes
        // before it.
        if (request.path.startsWith(u"/api/v1/auth/qr-login/status/")) {
            ++count;
        }
    }
    return count;
}

void QrLoginTest::nextTick() {
    // Taken before the clock moves, so that the wait below sees a new request and not an old one.
    const int before = statusRequests();
    m_world->env.clock.advance(std::chrono::milliseconds(DesktopQrLoginSection::kPollIntervalMs));
    // The result is not checked here: the wait gives up after 2 s and leaves the verdict to the
    // caller.
    m_world->waitFor([this, before] { return statusRequests() > before; }, 2000);
    QTest::qWait(0);
    // The condition is never true, so this is a pause of 60 ms with the event loop running, in
    // which the answer can arrive and be handled.
    m_world->waitFor([] { return false; }, 60);
}

void QrLoginTest::waitsForTheAgreement() {
    QVERIFY(openQr(false));
    QVERIFY(!login()->isTitleShown());
    // The box stays in view with the QR section open, because ticking it is what starts the
    // ticket.
    QVERIFY(login()->agreementRow()->isVisible());
    QCOMPARE(qr()->status(), u"idle"_s);
    QVERIFY(!qr()->refreshButton()->isEnabled());
    QCOMPARE(qr()->statusLine(), u"Please read and agree to the Terms and Privacy Policy first"_s);
    // Gives a request sent too early 100 ms to show up; looking at once could miss it.
    m_world->waitFor([] { return false; }, 100);
    QVERIFY(m_world->service().requestsTo(kCreatePath).isEmpty());

    // The tick is enough, with no further click on the section.
    login()->agreementRow()->setTicked(true);
    QVERIFY(m_world->waitFor([this] { return !qr()->qrText().isEmpty(); }));
    const auto creates = m_world->service().requestsTo(kCreatePath, "POST");
    // One tick, one ticket.
    QCOMPARE(creates.size(), 1);
    const QJsonObject body = creates.first().jsonObject();
    QCOMPARE(body.value(u"device_type"_s).toString(), u"windows"_s);
    QVERIFY(!body.value(u"device_id"_s).toString().isEmpty());
    QVERIFY(!body.value(u"device_name"_s).toString().isEmpty());
    QCOMPARE(qr()->status(), u"pending"_s);
    QVERIFY(qr()->isPolling());
    QVERIFY(qr()->refreshButton()->isEnabled());
    QCOMPARE(qr()->statusLine(), u"QR code valid for 2 minutes"_s);
}

void QrLoginTest::drawsTheServicesTextAsAScannableCode() {
    QVERIFY(openQr(true));
    QVERIFY(m_world->waitFor([this] { return qr()->codeView()->hasCode(); }));
    const QString ticket = tickets().lastQrTicket();
    QCOMPARE(qr()->qrText(), u"tandelo://login/"_s + ticket);
    // Reads the code back from the drawn pixels, so it tests what a phone would scan and not the
    // string the view holds.
    QCOMPARE(decodeQr(qr()->codeView()->grab().toImage()), qr()->qrText());
    // The secret never reaches the screen.
    QVERIFY(!qr()->statusLine().contains(tickets().qrTickets.value(ticket).secret));
}

void QrLoginTest::confirmedTicketSignsInOnce() {
    const qint64 ann = m_world->addAccount(u"ann"_s, u"secret1"_s);
    QVERIFY(openQr(true));
    // Polling starts once the create answer is in, and the intervals below count from that moment.
    QVERIFY(m_world->waitFor([this] { return qr()->isPolling(); }));
    // The first status request goes out 2 s after the create answer.
    m_world->env.clock.advance(1900ms);
    // At 1900 ms the poll is still 100 ms away; the pause lets one that fell due too early be
    // seen.
    m_world->waitFor([] { return false; }, 50);
    QCOMPARE(statusRequests(), 0);
    // Moves the clock to 3900 ms, past the poll due at 2000 and short of the one at 4000, hence
    // exactly one request.
    nextTick();
    QCOMPARE(statusRequests(), 1);
    const auto first = m_world->service().requests().constLast();
    // The secret travels as a query item next to the ticket in the path.
    QCOMPARE(first.query.queryItemValue(u"secret"_s),
             tickets().qrTickets.value(tickets().lastQrTicket()).secret);

    // Plays the phone's part: ann approves the ticket, and the next poll brings the confirmation.
    QVERIFY(zuvaro::testing::confirmQrLogin(m_world->service(), tickets().lastQrTicket(), ann));
    QVERIFY(m_world->advanceUntil([this] { return m_world->location() == u"/home"; }, 5s));
    QCOMPARE(m_world->auth().state().status, AuthStatus::authenticated);
    QCOMPARE(m_world->auth().state().user->username, u"ann"_s);
    // One loading entry means that the confirmed ticket started a single sign-in.
    QCOMPARE(m_statuses.count(AuthStatus::loading), 1);
}

void QrLoginTest::overlappingConfirmedAnswersSignInOnce() {
    const qint64 ann = m_world->addAccount(u"ann"_s, u"secret1"_s);
    QVERIFY(openQr(true));
    QVERIFY(m_world->waitFor([this] { return qr()->isPolling(); }));
    // Confirmed before the first poll, so both delayed answers say the same.
    QVERIFY(zuvaro::testing::confirmQrLogin(m_world->service(), tickets().lastQrTicket(), ann));
    // The answers come late: the next tick asks again before the first answer is in.
    m_world->service().addScript(
        Script{{}, u"/api/v1/auth/qr-login/status/{ticket}"_s, std::nullopt, false, 300, 2});
    m_world->env.clock.advance(2000ms);
    // The first request has to be at the service before the clock moves on, or the two would not
    // overlap.
    QVERIFY(m_world->waitFor([this] { return statusRequests() >= 1; }));
    // The first answer is held back for 300 ms, so this second interval ends while it is still on
    // its way and another poll goes out.
    m_world->env.clock.advance(2000ms);
    QVERIFY(m_world->waitFor([this] { return m_world->location() == u"/home"; }));
    // Longer than the 300 ms delay, so the second answer has had its time to arrive before the
    // sign-ins are counted.
    m_world->waitFor([] { return false; }, 400);
    QCOMPARE(m_statuses.count(AuthStatus::loading), 1);
    QCOMPARE(m_world->auth().state().status, AuthStatus::authenticated);
}

void QrLoginTest::noStatusRequestWhileSigningIn() {
    const qint64 ann = m_world->addAccount(u"ann"_s, u"secret1"_s);
    QVERIFY(openQr(true));
    QVERIFY(m_world->waitFor([this] { return qr()->isPolling(); }));
    QVERIFY(zuvaro::testing::confirmQrLogin(m_world->service(), tickets().lastQrTicket(), ann));
    // "/user/me" answers slowly, so the sign-in with the token lasts over several intervals.
    m_world->service().addScript(Script{"GET", u"/api/v1/user/me"_s, std::nullopt, false, 400, 1});
    nextTick();
    // The slow answer keeps this state open long enough to be observed.
    QVERIFY(m_world->waitFor([this] { return qr()->isSigningIn(); }));
    QCOMPARE(qr()->statusLine(), u"Signing in..."_s);
    const int asked = statusRequests();
    // Three poll intervals. Had the polling gone on during the sign-in, the count would have grown
    // by now.
    m_world->env.clock.advance(6000ms);
    QVERIFY(m_world->waitFor([this] { return m_world->location() == u"/home"; }));
    QCOMPARE(statusRequests(), asked);
}

void QrLoginTest::statusAnswers_data() {
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("polling");
    QTest::addColumn<QString>("line");

    QTest::newRow("pending") << QJsonObject{{u"status"_s, u"pending"_s}} << u"pending"_s << true
                             << u"QR code valid for 2 minutes"_s;
    QTest::newRow("expired") << QJsonObject{{u"status"_s, u"expired"_s}} << u"expired"_s << false
                             << u"The QR code has expired. Tap refresh in the top-right corner."_s;
    // An answer that names no status ends the polling, as an expired ticket does.
    QTest::newRow("no status counts as expired")
        << QJsonObject{} << u"expired"_s << false
        << u"The QR code has expired. Tap refresh in the top-right corner."_s;
    // Without a token there is nothing to sign in with, so the section stays pending and asks
    // again.
    QTest::newRow("confirmed without a token keeps polling")
        << QJsonObject{{u"status"_s, u"confirmed"_s}} << u"pending"_s << true
        << u"QR code valid for 2 minutes"_s;
    // A status the section does not act on is treated like pending.
    QTest::newRow("another status keeps polling") << QJsonObject{{u"status"_s, u"scanned"_s}} << u"pending"_s
                                                  << true << u"QR code valid for 2 minutes"_s;
}

void QrLoginTest::statusAnswers() {
    QFETCH(QJsonObject, data);
    QFETCH(QString, status);
    QFETCH(bool, polling);
    QFETCH(QString, line);
    QVERIFY(openQr(true));
    QVERIFY(m_world->waitFor([this] { return qr()->isPolling(); }));
    m_world->service().addScript(
        Script{"GET", u"/api/v1/auth/qr-login/status/{ticket}"_s, FakeReply::ok(data)});
    // The script is in place by now, so the first poll already gets the row's answer.
    nextTick();
    // Rows that end in pending match before the answer as well; for them it is the pause at the
    // end of nextTick() that lets the answer in first.
    QTRY_COMPARE(qr()->status(), status);
    // Polling has to stop with an expired ticket and go on with a pending one.
    QCOMPARE(qr()->isPolling(), polling);
    QCOMPARE(qr()->statusLine(), line);
    // The drawn code stays until a refresh.
    QVERIFY(qr()->codeView()->hasCode());
    QCOMPARE(m_world->location(), u"/login"_s);
}

void QrLoginTest::createAnswers_data() {
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("polling");
    QTest::addColumn<QString>("line");

    // A missing status reads as pending here, while in a poll's answer it counts as expired: a
    // ticket just created is taken to be good.
    QTest::newRow("no status: pending")
        << FakeReply::ok(QJsonObject{
               {u"ticket"_s, u"t1"_s}, {u"secret"_s, u"s1"_s}, {u"qr_text"_s, u"tandelo://login/t1"_s}})
        << u"pending"_s << true << u"QR code valid for 2 minutes"_s;
    // A poll has to carry the secret, so without one the code is shown but no polling starts.
    QTest::newRow("no secret: drawn, never polled")
        << FakeReply::ok(QJsonObject{
               {u"ticket"_s, u"t1"_s}, {u"qr_text"_s, u"tandelo://login/t1"_s}, {u"status"_s, u"pending"_s}})
        << u"pending"_s << false << u"QR code valid for 2 minutes"_s;
    QTest::newRow("refused: the localized message") << FakeReply::failure(500, u"服务器内部错误"_s)
                                                    << u"error"_s << false << u"Failed to generate QR code"_s;
}

void QrLoginTest::createAnswers() {
    QFETCH(FakeReply, reply);
    QFETCH(QString, status);
    QFETCH(bool, polling);
    QFETCH(QString, line);
    // Scripted before the section opens, because opening it with the agreement given sends the
    // create request.
    m_world->service().addScript(Script{"POST", kCreatePath, reply});
    QVERIFY(openQr(true));
    // The end of the request is awaited, not a status, since the rows end in different ones.
    QVERIFY(m_world->waitFor([this] { return !qr()->isCreating(); }));
    QCOMPARE(qr()->status(), status);
    QCOMPARE(qr()->isPolling(), polling);
    if (status == u"error") {
        QVERIFY(qr()->statusLine().size() > 0);
        // Refresh is the way to another ticket after a failure, so it must not stay disabled.
        QVERIFY(qr()->refreshButton()->isEnabled());
    } else {
        QCOMPARE(qr()->statusLine(), line);
        QVERIFY(qr()->codeView()->hasCode());
    }
}

void QrLoginTest::refusedTokenShowsTheFailure() {
    const qint64 ann = m_world->addAccount(u"ann"_s, u"secret1"_s);
    QVERIFY(openQr(true));
    QVERIFY(m_world->waitFor([this] { return qr()->isPolling(); }));
    QVERIFY(zuvaro::testing::confirmQrLogin(m_world->service(), tickets().lastQrTicket(), ann));
    // The service refuses the handed-out token at "/user/me".
    m_world->service().addScript(Script{"GET", u"/api/v1/user/me"_s,
                                        FakeReply::failure(403, u"账号已被禁用"_s), false, 0,
                                        Script::kPersistent});
    // The refusal is persistent, so asking "/user/me" a second time would not let the sign-in
    // through.
    nextTick();
    // Two answers lie between the tick and the error: the confirmed poll, then the refused token.
    QVERIFY(m_world->advanceUntil([this] { return qr()->status() == u"error"; }, 5s));
    QCOMPARE(qr()->statusLine(), u"QR login failed. Please refresh and try again."_s);
    // The flag has to fall with the failure, or the section would stay in its signing-in state.
    QVERIFY(!qr()->isSigningIn());
    QCOMPARE(m_world->auth().state().status, AuthStatus::unauthenticated);
    QCOMPARE(m_world->location(), u"/login"_s);
}

void QrLoginTest::unkeptSignInSaysSo() {
    const qint64 ann = m_world->addAccount(u"ann"_s, u"secret1"_s);
    QVERIFY(openQr(true));
    QVERIFY(m_world->waitFor([this] { return qr()->isPolling(); }));
    QVERIFY(zuvaro::testing::confirmQrLogin(m_world->service(), tickets().lastQrTicket(), ann));
    // The token is kept; the user that "/user/me" gives is not.
    m_world->env.secureStore.refusedWrites.insert(u"user_id"_s);
    nextTick();
    // The store refuses a single key, so the sign-in fails halfway, with the token already
    // written.
    QVERIFY(m_world->advanceUntil([this] { return qr()->status() == u"error"; }, 5s));
    QCOMPARE(qr()->statusLine(),
             u"Could not save your sign-in on this computer: the system keyring is not available"_s);
    // A user who could not be saved does not count as signed in, even though the service accepted
    // the token.
    QCOMPARE(m_world->auth().state().status, AuthStatus::unauthenticated);
    QCOMPARE(m_world->location(), u"/login"_s);
    // The token written before the failure has to go too, so that no half of a sign-in stays
    // behind. The removal may end after the message shows, hence the polling.
    QTRY_VERIFY(m_world->env.secureStore.values.isEmpty());
}

void QrLoginTest::untickingForgetsTheTicket() {
    QVERIFY(openQr(true));
    QVERIFY(m_world->waitFor([this] { return qr()->isPolling(); }));
    login()->agreementRow()->setTicked(false);
    // Checked without a wait: unticking stops the polling and drops the ticket on the spot.
    QVERIFY(!qr()->isPolling());
    QCOMPARE(qr()->status(), u"idle"_s);
    QVERIFY(qr()->ticket().isEmpty());
    QVERIFY(qr()->qrText().isEmpty());
    const int asked = statusRequests();
    // Three intervals on the clock, and then a pause for a stray request to show up.
    m_world->env.clock.advance(6000ms);
    m_world->waitFor([] { return false; }, 100);
    QCOMPARE(statusRequests(), asked);
}

void QrLoginTest::noDroppedCodeStaysScannable_data() {
    QTest::addColumn<bool>("untick");
    QTest::newRow("agreement unticked") << true;
    QTest::newRow("new ticket loading") << false;
}

// The square stacks placeholder, ring and code on one another: once the ticket is dropped, or
// while its successor loads, nothing in it may scan as the old code.
void QrLoginTest::noDroppedCodeStaysScannable() {
    QFETCH(bool, untick);
    QVERIFY(openQr(true));
    QVERIFY(m_world->waitFor([this] { return qr()->codeView()->hasCode(); }));
    // The parent holds all the stacked layers, so grabbing it shows what the user sees there,
    // whichever layer is on top.
    QWidget* square = qr()->codeView()->parentWidget();
    const QString old = qr()->qrText();
    // Proves that the square can be read this way while the code is valid; otherwise finding
    // nothing later would mean little.
    QCOMPARE(decodeQr(square->grab().toImage()), old);

    if (untick) {
        login()->agreementRow()->setTicked(false);
        QCOMPARE(qr()->statusLine(), u"Please read and agree to the Terms and Privacy Policy first"_s);
    } else {
        Script held;
        held.method = "POST";
        held.path = kCreatePath;
        // Holds back the create answer, so the loading state lasts until the test releases it.
        held.holdAnswer = true;
        m_world->service().addScript(held);
        clickOn(qr()->refreshButton());
        // The first request came from opening the section, the second from the refresh button.
        QVERIFY(m_world->waitFor([this] { return m_world->service().requestsTo(kCreatePath).size() == 2; }));
        QCOMPARE(qr()->status(), u"loading"_s);
    }
    QVERIFY(qr()->qrText().isEmpty());
    // Asks whether the view is shown within the square, which does not depend on the state of the
    // window around it.
    QVERIFY(!qr()->codeView()->isVisibleTo(square));
    // Hiding is not enough: the view must also have let go of the old text, so it has nothing to
    // draw if it is shown again.
    QVERIFY(qr()->codeView()->text().isEmpty());
    QCOMPARE(decodeQr(square->grab().toImage()), QString());
    if (!untick) {
        m_world->service().releaseHeldAnswers();
        // Both conditions are needed, since the text is empty while the ticket loads and must not
        // come back as the old one.
        QVERIFY(m_world->waitFor([this, old] { return !qr()->qrText().isEmpty() && qr()->qrText() != old; }));
        QVERIFY(qr()->codeView()->isVisibleTo(square));
        QCOMPARE(decodeQr(square->grab().toImage()), qr()->qrText());
    }
}

void QrLoginTest::reopeningCreatesANewTicket() {
    QVERIFY(openQr(true));
    QVERIFY(m_world->waitFor([this] { return !qr()->ticket().isEmpty(); }));
    const QString first = qr()->ticket();
    clickOn(qr()->closeButton());
    QVERIFY(!qr()->isShown());
    // Closing brings back the title and the password form, and ends the polling with them.
    QVERIFY(login()->isTitleShown());
    QVERIFY(login()->usernameField()->isVisible());
    QVERIFY(!qr()->isPolling());
    clickOn(login()->qrButton());
    // The second ticket has to differ from the first, so reopening cannot have shown the old one
    // again.
    QVERIFY(m_world->waitFor([this, first] { return !qr()->ticket().isEmpty() && qr()->ticket() != first; }));
    // One create request for each time the section was opened.
    QCOMPARE(m_world->service().requestsTo(kCreatePath).size(), 2);
}

// As the class is defined in this .cpp file, its moc output is included right after it.
ZUVARO_TEST_MAIN(QrLoginTest)
#include "tst_qr_login.moc"
