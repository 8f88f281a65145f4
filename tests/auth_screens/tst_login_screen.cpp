// The login screen against the service double: the form's checks in their order, the password
// sent exactly as typed, refusals in the user's language, the device check by SMS and where a
// sign-in ends.
#include "app/shared/views/haptics.h"
#include "tests/auth_screens/screens_fixture.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/auth/auth_service.h"
#include "app/features/auth/pages/forgot_password_page.h"
#include "app/features/auth/pages/login_page.h"
#include "app/features/auth/widgets/auth_controls.h"
#include "app/features/auth/widgets/device_lock_dialog.h"
#include "framework/router/router.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/fake_account_routes.h"
#include "tests/support/haptics_recorder.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::AccountState;
using zuvaro::testing::FakeReply;
using zuvaro::testing::Script;

namespace {

// The double's request list is filtered by this path, and one test scripts its answer by it. If
// the page posted elsewhere, the checks for an empty list would hold without proving a thing.
const QString kLoginPath = u"/api/v1/auth/login"_s;

}  // namespace

// Qt Test runs init() and cleanup() around each slot, and around each data row of a slot, so a row
// starts with its own world. The haptics recorder belongs to the test object instead and outlives
// the rows, so a test that compares its record has to clear it first.
class LoginScreenTest : public QObject {
    Q_OBJECT
    zuvaro::testing::HapticsRecorder m_haptics;

private Q_SLOTS:
    void init();
    void cleanup();

    void formChecks_data();
    void formChecks();
    void passwordGoesOutAsTyped_data();
    void passwordGoesOutAsTyped();
    void wrongPasswordInTheUsersLanguage_data();
    void wrongPasswordInTheUsersLanguage();
    void signInLandsOnTheSafeTarget_data();
    void signInLandsOnTheSafeTarget();
    void deviceLockThroughTheSmsDialog();
    void deviceLockCancelled();
    void deviceLockWithoutTicket();
    void registerLinkKeepsTheRedirect();
    void registerQuestionAndLinkShareABaseline_data();
    void registerQuestionAndLinkShareABaseline();
    void recoveryHandsBackTheUserName();
    void typingClearsTheErrorAndEnterDoesNothing();
    void userNameIsCutAtTwentyCharacters();

private:
    // Callers wrap this in QVERIFY, because fill() and submit() dereference login() without asking
    // whether a page came up.
    bool open(const QString& location = u"/login"_s);
    // Looked up afresh on each call. It can be null, and a test that goes to another page and
    // needs this one later holds it in a QPointer.
    LoginPage* login() { return m_world->page<LoginPage>(); }
    // The box is ticked by default, since the agreement is the first thing the form checks and a
    // test about something later would not get past it.
    void fill(const QString& username, const QString& password, bool agree = true);
    void submit() { clickOn(login()->submitButton()); }
    QString errorText() { return login()->errorLine()->text(); }

    // Owns the service double and its accounts, scripts and recorded requests, so nothing of them
    // carries over to the next row.
    std::unique_ptr<ScreensWorld> m_world;
};

void LoginScreenTest::init() {
    // Set before the world is built, so the screens come up in English, the language of most
    // expected texts below.
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<ScreensWorld>();
}

void LoginScreenTest::cleanup() {
    // The world goes before the language changes back, so the switch does not reach this test's
    // screens.
    m_world.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

bool LoginScreenTest::open(const QString& location) {
    // The order matters: the page is looked up once the start has succeeded.
    return m_world->start(location) && login() != nullptr;
}

void LoginScreenTest::fill(const QString& username, const QString& password, bool agree) {
    login()->usernameField()->setText(username);
    login()->passwordField()->setText(password);
    login()->agreementRow()->setTicked(agree);
}

// ---- The form's checks ----------------------------------------------------------------------

void LoginScreenTest::formChecks_data() {
    QTest::addColumn<bool>("agree");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");

    // All three inputs would be refused here, so the message that shows tells which check runs
    // first.
    QTest::newRow("agreement first, even with empty fields")
        << false << QString() << QString() << u"Please read and agree to the Terms and Privacy Policy"_s;
    // Three blanks would meet the minimum length of 3 as typed. The name is trimmed first and then
    // counts as empty.
    QTest::newRow("empty user name") << true << u"   "_s << u"secret1"_s << u"Please enter username"_s;
    // Seven characters are long enough, so the character rule alone can refuse this name.
    QTest::newRow("hyphen is not allowed") << true << u"ann-lee"_s << u"secret1"_s
                                           << u"Username can only contain letters, numbers and underscores"_s;
    // Four characters as typed, two after trimming: the length is taken from the trimmed name.
    QTest::newRow("two characters") << true << u" ab "_s << u"secret1"_s
                                    << u"Username must be at least 3 characters"_s;
    // "ann" has exactly the 3 characters a name needs, so the form goes on to the password.
    QTest::newRow("empty password") << true << u"ann"_s << QString() << u"Please enter password"_s;
    QTest::newRow("five characters") << true << u"ann"_s << u"12345"_s
                                     << u"Password must be at least 6 characters"_s;
    // One blank and four digits make five, one below the minimum of 6. The text is the one for a
    // short password, not for an empty one.
    QTest::newRow("a leading blank counts, still five")
        << true << u"ann"_s << u" 1234"_s << u"Password must be at least 6 characters"_s;
}

void LoginScreenTest::formChecks() {
    QFETCH(bool, agree);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QString, error);
    QVERIFY(open());
    fill(username, password, agree);
    submit();
    // No wait stands between the click and these checks, so the refusal has to come within the
    // click itself.
    QCOMPARE(errorText(), error);
    QCOMPARE(login()->errorLine()->color(), QColor::fromRgba(kAuthErrorRed));
    QVERIFY(!login()->isBusy());
    // A form that fails its own checks must not reach the service at all.
    QVERIFY(m_world->service().requestsTo(kLoginPath).isEmpty());
}

// ---- What is sent ---------------------------------------------------------------------------

void LoginScreenTest::passwordGoesOutAsTyped_data() {
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<QString>("password");

    // Five digits and a blank make exactly the 6 characters required. A trimmed password would
    // have five and be stopped by the form.
    QTest::newRow("trailing blank") << u"ann"_s << u"12345 "_s;
    // The name loses its outer blanks and matches the account "ann", while the password keeps its
    // outer and inner ones.
    QTest::newRow("blanks around, name trimmed") << u"  ann  "_s << u" pass word "_s;
}

void LoginScreenTest::passwordGoesOutAsTyped() {
    QFETCH(QString, typedName);
    QFETCH(QString, password);
    // The account gets the very string that will be typed, so a password changed on its way would
    // not match it.
    m_world->addAccount(u"ann"_s, password);
    QVERIFY(open());
    fill(typedName, password);
    submit();
    // Read straight after the click, before the event loop can bring an answer. The disabled
    // button keeps a second click from sending a second request.
    QVERIFY(login()->isBusy());
    QVERIFY(!login()->submitButton()->isEnabled());
    QVERIFY(m_world->waitFor([this] { return m_world->location() == u"/home"; }));
    const auto requests = m_world->service().requestsTo(kLoginPath);
    // Exactly one request, which also makes first() below the one that signed in.
    QCOMPARE(requests.size(), 1);
    const QJsonObject body = requests.first().jsonObject();
    QCOMPARE(body.value(u"username"_s).toString(), u"ann"_s);
    QCOMPARE(body.value(u"password"_s).toString(), password);
    QCOMPARE(body.value(u"device_type"_s).toString(), u"windows"_s);
    // The id's value is not fixed by the test; it just has to be there.
    QVERIFY(!body.value(u"device_id"_s).toString().isEmpty());
    QCOMPARE(m_world->auth().state().status, AuthStatus::authenticated);
}

// ---- Refusals -------------------------------------------------------------------------------

void LoginScreenTest::wrongPasswordInTheUsersLanguage_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("error");
    QTest::newRow("English") << AppLanguage::en << u"Incorrect username or password"_s;
    QTest::newRow("simplified Chinese") << AppLanguage::zhCN << u"用户名或密码错误"_s;
    QTest::newRow("traditional Chinese") << AppLanguage::zhTW << u"使用者名稱或密碼錯誤"_s;
}

void LoginScreenTest::wrongPasswordInTheUsersLanguage() {
    QFETCH(AppLanguage, language);
    QFETCH(QString, error);
    m_world->addAccount(u"ann"_s, u"secret1"_s);
    QVERIFY(open());
    // Switched after the page has opened in English, so the refusal has to follow the language in
    // force now, not the one the page was built with.
    m_world->setLanguage(language);
    fill(u"ann"_s, u"secret2"_s);
    // Drops what opening the page or an earlier row may have recorded, so the comparison below
    // sees this attempt alone.
    m_haptics.platform.clearRecord();
    submit();
    QVERIFY(m_world->waitFor([this] { return !login()->isBusy(); }));
    QCOMPARE(errorText(), error);
    // A medium tick as the attempt starts, a heavy one with the error.
    QCOMPARE(m_haptics.platform.record(),
             (QList<Haptics::Kind>{Haptics::Kind::mediumImpact, Haptics::Kind::heavyImpact}));
    QCOMPARE(m_world->location(), u"/login"_s);
    // The input stays for another try.
    QCOMPARE(login()->passwordField()->text(), u"secret2"_s);
    // The button was switched off for the request and has to come back, or the kept input would be
    // of no use.
    QVERIFY(login()->submitButton()->isEnabled());
}

// ---- Where a sign-in ends -------------------------------------------------------------------

void LoginScreenTest::signInLandsOnTheSafeTarget_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("landing");
    QTest::newRow("no redirect") << u"/login"_s << u"/home"_s;
    // The target is percent-encoded so that its own "?" and "=" do not mix with the outer query.
    // Decoded it reads /chat/7?type=group, and the inner query has to survive the trip.
    QTest::newRow("chat page") << u"/login?redirect=%2Fchat%2F7%3Ftype%3Dgroup"_s << u"/chat/7?type=group"_s;
    // A path inside the app, yet one for people who are signed out, so the sign-in ends at home
    // instead.
    QTest::newRow("auth page") << u"/login?redirect=%2Fregister"_s << u"/home"_s;
    // A target with a scheme and a host lies outside the app's own paths and is dropped in favour
    // of home.
    QTest::newRow("absolute address") << u"/login?redirect=https%3A%2F%2Fevil.example%2Fx"_s << u"/home"_s;
    // Decoded this starts with a slash like a path, but in a URL two leading slashes introduce a
    // host. A check for one leading slash would let it through.
    QTest::newRow("two slashes") << u"/login?redirect=%2F%2Fevil.example"_s << u"/home"_s;
}

void LoginScreenTest::signInLandsOnTheSafeTarget() {
    QFETCH(QString, location);
    QFETCH(QString, landing);
    m_world->addAccount(u"ann"_s, u"secret1"_s);
    QVERIFY(open(location));
    fill(u"ann"_s, u"secret1"_s);
    submit();
    QVERIFY(m_world->waitFor([this] { return m_world->auth().state().status == AuthStatus::authenticated; }));
    // The state can turn authenticated before the router has moved, so the location is polled
    // rather than compared once.
    QTRY_COMPARE(m_world->location(), landing);
}

// ---- The device check -----------------------------------------------------------------------

void LoginScreenTest::deviceLockThroughTheSmsDialog() {
    const qint64 ann = m_world->addAccount(u"ann"_s, u"secret1"_s);
    AccountState& accounts = m_world->service().familyState<AccountState>();
    // The lock is kept by account id. The password stays right, so the SMS check is what stands
    // between this sign-in and home.
    accounts.deviceLocked.insert(ann);
    QVERIFY(open());
    fill(u"ann"_s, u"secret1"_s);
    submit();
    QVERIFY(m_world->waitFor([this] { return login()->deviceLockDialog() != nullptr; }));
    DeviceLockDialog* dialog = login()->deviceLockDialog();
    QVERIFY(dialog->isModal());
    // With the dialog open the login request is over and nobody is signed in yet: the password
    // alone was not enough.
    QVERIFY(!login()->isBusy());
    QCOMPARE(m_world->auth().state().status, AuthStatus::unauthenticated);
    QCOMPARE(dialog->codeField()->maxLength(), 6);

    // Too short: the dialog's own text, no request.
    typeInto(dialog->codeField(), u"123"_s);
    // Three digits are below what the dialog accepts, so it answers by itself. The four digits
    // further down do go out.
    clickOn(dialog->verifyButton());
    QCOMPARE(dialog->errorText(), u"Enter a valid verification code"_s);
    const QString verifyPath = u"/api/v1/auth/device-lock/verify"_s;
    QVERIFY(m_world->service().requestsTo(verifyPath).isEmpty());

    // A wrong code: the service's refusal, localized, and the dialog stays.
    dialog->codeField()->setText(u"0000"_s);
    clickOn(dialog->verifyButton());
    QVERIFY(dialog->isVerifying());
    // Cancel is off while the service checks a code, so that button cannot take the dialog away
    // before the answer.
    QVERIFY(!dialog->cancelButton()->isEnabled());
    // The same dialog is used again after the refusal, which is why the lambda can hold its plain
    // pointer.
    QVERIFY(m_world->waitFor([dialog] { return !dialog->isVerifying(); }));
    QCOMPARE(dialog->errorText(), u"Incorrect verification code"_s);
    QVERIFY(dialog->isVisible());

    // The code off the phone signs this device in and leads home.
    const auto& codes = accounts.sentCodes;
    // The code was sent when the login was refused. The list is checked before constLast(), which
    // must not be called on an empty one.
    QVERIFY(!codes.isEmpty());
    dialog->codeField()->setText(codes.constLast().code);
    clickOn(dialog->verifyButton());
    QVERIFY(m_world->waitFor([this] { return m_world->location() == u"/home"; }));
    QCOMPARE(m_world->auth().state().status, AuthStatus::authenticated);
    QCOMPARE(m_world->auth().state().user->username, u"ann"_s);
    const auto verifies = m_world->service().requestsTo(verifyPath);
    // "0000" and the right code make two requests; "123" did not get past the dialog.
    QCOMPARE(verifies.size(), 2);
    // The double files a code under the ticket it was sent for, so this ties the last request to
    // the challenge that the login answer opened.
    QCOMPARE(verifies.last().jsonObject().value(u"ticket"_s).toString(), codes.constLast().target);
}

void LoginScreenTest::deviceLockCancelled() {
    const qint64 ann = m_world->addAccount(u"ann"_s, u"secret1"_s);
    m_world->service().familyState<AccountState>().deviceLocked.insert(ann);
    QVERIFY(open());
    fill(u"ann"_s, u"secret1"_s);
    submit();
    QVERIFY(m_world->waitFor([this] { return login()->deviceLockDialog() != nullptr; }));
    // A QPointer turns null when its object is destroyed, so the wait below is for the dialog's
    // deletion, which merely hiding it would not satisfy.
    QPointer<DeviceLockDialog> dialog = login()->deviceLockDialog();
    clickOn(dialog->cancelButton());
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(m_world->location(), u"/login"_s);
    // Cancelling ends the attempt without a sign-in and leaves the form ready for another one.
    QVERIFY(!login()->isBusy());
    QVERIFY(login()->submitButton()->isEnabled());
    QCOMPARE(m_world->auth().state().status, AuthStatus::unauthenticated);
}

void LoginScreenTest::deviceLockWithoutTicket() {
    m_world->addAccount(u"ann"_s, u"secret1"_s);
    FakeReply reply = FakeReply::failure(1001, u"新设备登录需要短信验证"_s);
    reply.data = QJsonObject{{u"verify_ticket"_s, u""_s}};
    // The account itself is not locked; this scripted refusal takes the place of the double's own
    // answer. It has to be in place before the form is sent.
    m_world->service().addScript(Script{"POST", kLoginPath, reply});
    QVERIFY(open());
    fill(u"ann"_s, u"secret1"_s);
    submit();
    QVERIFY(m_world->waitFor([this] { return !login()->isBusy(); }));
    QCOMPARE(errorText(), u"Device lock verification data is invalid. Please try again."_s);
    // The page is not busy while the dialog is open either, so the wait above does not rule the
    // dialog out and it is checked separately.
    QVERIFY(login()->deviceLockDialog() == nullptr);
}

// ---- The links ------------------------------------------------------------------------------

void LoginScreenTest::registerLinkKeepsTheRedirect() {
    QVERIFY(open(u"/login?redirect=%2Fchat%2F5"_s));
    clickOn(login()->registerButton());
    // The target goes along still encoded, so the registration page receives the same redirect.
    // The move happens within the click, without a wait.
    QCOMPARE(m_world->location(), u"/register?redirect=%2Fchat%2F5"_s);
}

void LoginScreenTest::registerQuestionAndLinkShareABaseline_data() {
    QTest::addColumn<AppLanguage>("language");
    // The row names become part of the screenshot's file name below, so they have to be fit for
    // one.
    QTest::newRow("zh_CN") << AppLanguage::zhCN;
    QTest::newRow("en") << AppLanguage::en;
}

// "还没有账号？" and "立即注册" stand on one line: the lowest ink of each is on the same row of
// pixels, under the look the client installs.
void LoginScreenTest::registerQuestionAndLinkShareABaseline() {
    QFETCH(AppLanguage, language);
    // Lives until the end of the test and is set up before the page opens, so the page is laid out
    // and drawn under it.
    const zuvaro::testing::ClientAppearance look(false);
    QVERIFY(open());
    m_world->setLanguage(language);
    // Lets pending layout work from the language change run before positions are read and the
    // window is drawn.
    QCoreApplication::processEvents();
    auto* question = login()->findChild<QLabel*>(u"login_no_account_label"_s);
    QVERIFY(question);
    QWidget* link = login()->registerButton();
    QWidget* window = login()->window();
    // One picture of the whole window, so both texts are measured in the same coordinates and the
    // same drawing.
    const QImage shot = window->grab().toImage();
    // The smallest rectangle around both widgets, in window coordinates, widened by 8 pixels on
    // each side.
    const QRect row = QRect(question->mapTo(window, QPoint(0, 0)), question->size())
                          .united(QRect(link->mapTo(window, QPoint(0, 0)), link->size()))
                          .adjusted(-8, -8, 8, 8);
    // Saved before anything is measured, so the picture is there to look at when the comparison
    // fails.
    QVERIFY(shot.copy(row).save(
        QDir(zuvaro::testing::screenshotFolder(u"auth_screens"_s))
            .filePath(u"login_register_row_"_s + QString::fromLatin1(QTest::currentDataTag()) + u".png"_s)));
    // The question's top left corner stands for the background, which relies on no letter reaching
    // into it.
    const QColor background = shot.pixelColor(question->mapTo(window, QPoint(0, 0)));
    // Goes through the widget's rows from top to bottom and overwrites the result at each row with
    // ink, so the last one stays. A widget without ink gives -1.
    const auto lowestInk = [&](QWidget* widget) {
        const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
        int lowest = -1;
        // QRect::bottom() is the last row inside the rectangle, not the one after it, hence "<=".
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // The three channel differences are added up. Against white, a grey of 180 gives 3
                // x 75 = 225 and counts as ink, while a grey of 200 gives 165 and does not, so
                // faint smoothed edges are left out.
                if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                        std::abs(c.blue() - background.blue()) >
                    200) {
                    lowest = y;
                    // One pixel is enough for a row; this leaves the inner loop and the scan goes
                    // on with the next row.
                    break;
                }
            }
        }
        return lowest;
    };
    const int questionBottom = lowestInk(question);
    const int linkBottom = lowestInk(link);
    // Without this, two widgets with no ink would both give -1 and pass as aligned.
    QVERIFY(questionBottom > 0 && linkBottom > 0);
    // One row of difference is allowed for rounding: 512 and 513 pass, 512 and 514 fail.
    QVERIFY2(std::abs(questionBottom - linkBottom) <= 1,
             qPrintable(u"question %1, link %2"_s.arg(questionBottom).arg(linkBottom)));
}

void LoginScreenTest::recoveryHandsBackTheUserName() {
    // The account needs a phone number, since recovery finds it by that.
    m_world->addAccount(u"ann"_s, u"secret1"_s, QJsonObject{{u"phone"_s, u"13800000001"_s}});
    QVERIFY(open());
    // Leaves an error on the login page on purpose; it has to be gone when the user comes back.
    fill(QString(), QString(), false);
    submit();
    QVERIFY(login()->errorLine()->hasMessage());
    // Remembers this very page, so the test can tell later that the user returned to it and not to
    // a new one.
    QPointer<LoginPage> loginPage = login();

    clickOn(loginPage->forgotPasswordButton());
    ForgotPasswordPage* recovery = m_world->page<ForgotPasswordPage>();
    QVERIFY(recovery != nullptr);
    // Recovery lies on top of the login page, which stays underneath.
    QVERIFY(m_world->router().canPop());
    recovery->phoneField()->setText(u"13800000001"_s);
    clickOn(recovery->codeButton());
    AccountState& accounts = m_world->service().familyState<AccountState>();
    QVERIFY(m_world->waitFor([&accounts] { return !accounts.sentCodes.isEmpty(); }));
    // The double notes the code before the page has its answer, so the countdown is awaited as a
    // second step.
    QVERIFY(m_world->waitFor([recovery] { return recovery->countdown() == 60; }));
    recovery->codeField()->setText(accounts.lastCode(AccountState::Purpose::PasswordReset, u"13800000001"_s));
    recovery->newPasswordField()->setText(u"newpass1"_s);
    recovery->confirmationField()->setText(u"newpass1"_s);
    clickOn(recovery->resetButton());
    // The end of the request and its message are awaited together, so the text below is the
    // outcome of this reset.
    QVERIFY(m_world->waitFor(
        [recovery] { return !recovery->isSubmitting() && recovery->messageLine()->hasMessage(); }));
    QCOMPARE(recovery->messageLine()->text(), u"Password reset. Account: ann"_s);
    QVERIFY(!recovery->messageIsError());
    // The page goes back by itself after showing the message, on the world's clock, and has to do
    // so within 2 s.
    QVERIFY(m_world->advanceUntil([this] { return m_world->location() == u"/login"; }, 2s));
    QCOMPARE(m_world->page<LoginPage>(), loginPage.data());
    QCOMPARE(loginPage->usernameField()->text(), u"ann"_s);
    QVERIFY(!loginPage->errorLine()->hasMessage());

    // The new password now signs in.
    loginPage->passwordField()->setText(u"newpass1"_s);
    // The box was left unticked at the start, and the form would stop at it again.
    loginPage->agreementRow()->setTicked(true);
    clickOn(loginPage->submitButton());
    QVERIFY(m_world->waitFor([this] { return m_world->location() == u"/home"; }));
}

void LoginScreenTest::typingClearsTheErrorAndEnterDoesNothing() {
    m_world->addAccount(u"ann"_s, u"secret1"_s);
    QVERIFY(open());
    // Name and password are right, so the error comes from the missing agreement alone.
    fill(u"ann"_s, u"secret1"_s, false);
    submit();
    QVERIFY(login()->errorLine()->hasMessage());
    // Any edit clears the message, even though the box that caused it is still unticked.
    typeInto(login()->passwordField(), u"x"_s);
    QVERIFY(!login()->errorLine()->hasMessage());
    login()->agreementRow()->setTicked(true);
    // Undoes the typed "x", so the form is complete and Enter would sign in if it were bound to
    // anything.
    login()->passwordField()->setText(u"secret1"_s);
    // Qt has two keys for this, Key_Return on the main block and Key_Enter on the keypad; each
    // field gets one of them.
    QTest::keyClick(login()->passwordField(), Qt::Key_Return);
    QTest::keyClick(login()->usernameField(), Qt::Key_Enter);
    // Gives a submission queued by the keys the chance to show before its absence is checked.
    QCoreApplication::processEvents();
    QVERIFY(!login()->isBusy());
    QVERIFY(m_world->service().requestsTo(kLoginPath).isEmpty());
}

void LoginScreenTest::userNameIsCutAtTwentyCharacters() {
    QVERIFY(open());
    typeInto(login()->usernameField(), u"abcdefghijklmnopqrstuvwxyz"_s);
    // Of the 26 letters typed, "a" to "t" are the first 20.
    QCOMPARE(login()->usernameField()->text(), u"abcdefghijklmnopqrst"_s);
    login()->usernameField()->clear();
    // Puts the whole text in at once, as a paste would, so the limit is shown to hold for more
    // than single key strokes.
    login()->usernameField()->insert(u"abcdefghijklmnopqrstuvwxyz"_s);
    QCOMPARE(login()->usernameField()->text().size(), 20);
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included here,
// after the class.
ZUVARO_TEST_MAIN(LoginScreenTest)
#include "tst_login_screen.moc"
