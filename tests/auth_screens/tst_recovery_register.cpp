// Password recovery and registration against the service double: the checks in their order,
// the resend countdown on the virtual clock, the availability check with its debounce, the two
// steps, the avatar upload and where each screen ends.
#include "tests/auth_screens/screens_fixture.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/auth/auth_service.h"
#include "app/features/auth/pages/forgot_password_page.h"
#include "app/features/auth/pages/login_page.h"
#include "app/features/auth/pages/register_page.h"
#include "app/features/auth/pages/register_steps.h"
#include "app/features/auth/widgets/auth_controls.h"
#include "app/features/auth/widgets/auth_desktop_layout.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "framework/router/router.h"
#include "tests/support/fake_account_routes.h"
#include "tests/support/fake_routes.h"
#include "tests/support/test_class_runner.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::AccountState;
using zuvaro::testing::FakeReply;
using zuvaro::testing::Script;

namespace {

// Fills in the recovery and registration pages, clicks through them as a user would, and compares
// the shown texts, the route and the requests the service double recorded. Every test function and
// data row gets a fresh ScreensWorld, which holds the service, router, sign-in state and virtual
// clock. A test prepares accounts or scripted replies first, opens a location next and only then
// acts on the page. Timers such as the debounce and the countdown move only when the test advances
// the clock, while replies are awaited with waitFor; advanceUntil serves where both are needed.
const QString kPhone = u"13800000001"_s;
const QString kCheckPath = u"/api/v1/auth/check-username"_s;
const QString kRegisterPath = u"/api/v1/auth/register"_s;

}  // namespace

// Qt Test runs the private slots in declaration order and calls a slot once per row of the slot
// with the same name plus _data. The helpers in the plain private section are not slots, so they
// are not taken for tests.
class RecoveryRegisterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // Recovery.
    void phoneChecks_data();
    void phoneChecks();
    void submitChecks_data();
    void submitChecks();
    void codeButtonCountsDown();
    void refusedCodeLeavesTheButton();
    void resetWithoutPageBeneathGoesToLogin();
    void passwordFieldsAreCut();

    // Registration.
    void shortNamesAreNotChecked();
    void availabilityIsDebounced();
    void takenNameStopsStepOne_data();
    void takenNameStopsStepOne();
    void failedCheckDoesNotBlock();
    void stepOneChecks_data();
    void stepOneChecks();
    void stepTwoChecks_data();
    void stepTwoChecks();
    void registersWithAvatarAndLandsHome();
    void failedAvatarUploadStillLandsHome();
    void refusalKeepsTheInput();
    void backGoesToLoginWithTheRedirect_data();
    void backGoesToLoginWithTheRedirect();
    void usernameDropsOtherCharacters();

private:
    // The page is looked up at each call instead of being kept in a member, because it exists only
    // while its route is shown and a new world brings a new page.
    ForgotPasswordPage* recovery() { return m_world->page<ForgotPasswordPage>(); }
    RegisterPage* registration() { return m_world->page<RegisterPage>(); }
    // The two helpers return bool because QVERIFY leaves only the function it stands in. The
    // caller wraps them in its own QVERIFY, so that a failed set-up ends the test itself.
    bool openRegister(const QString& location = u"/register"_s);
    // Fills step 1 with an available name and moves on.
    bool toStepTwo(const QString& username = u"newbie"_s);
    // Counts the availability requests since this world was made. As init() makes a new world per
    // row, the count starts at 0 each time.
    int checks() { return int(m_world->service().requestsTo(kCheckPath).size()); }

    // Owns the pages too, so widget pointers taken from it must not be used after cleanup().
    std::unique_ptr<ScreensWorld> m_world;
};

// The expected texts are English, so the language is set before the world and its pages are built.
void RecoveryRegisterTest::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<ScreensWorld>();
}

// The language is a static setting that outlives the test object, hence the explicit return to
// zhCN. The world goes first, so no page is left to see the change.
void RecoveryRegisterTest::cleanup() {
    m_world.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// ---- Recovery -------------------------------------------------------------------------------

void RecoveryRegisterTest::phoneChecks_data() {
    // Each row breaks one rule: eleven digits beginning with 2, a correct start with only ten
    // digits, and no input at all. All of them must give the same message.
    QTest::addColumn<QString>("phone");
    QTest::newRow("does not start with 1") << u"23800000001"_s;
    QTest::newRow("ten digits") << u"1380000000"_s;
    QTest::newRow("empty") << QString();
}

void RecoveryRegisterTest::phoneChecks() {
    QFETCH(QString, phone);
    QVERIFY(m_world->start(u"/forgot-password"_s));
    recovery()->phoneField()->setText(phone);
    clickOn(recovery()->codeButton());
    QCOMPARE(recovery()->messageLine()->text(), u"Please enter a valid phone number"_s);
    QVERIFY(recovery()->messageIsError());
    // A bad number has to be caught on the page. The empty request list shows that the click sent
    // nothing to the service.
    QVERIFY(m_world->service().requestsTo(u"/api/v1/auth/password/send-reset-code"_s).isEmpty());
}

// The rows fix the order of the checks as well as their limits. In the first one the passwords are
// also too short and unequal, yet the code error must win. Four digits are enough for the later
// rows to get past the code check.
void RecoveryRegisterTest::submitChecks_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("error");
    QTest::newRow("three-digit code before the password")
        << u"123"_s << u"x"_s << u"y"_s << u"Please enter the SMS verification code"_s;
    QTest::newRow("five characters") << u"1234"_s << u"12345"_s << u"12345"_s
                                     << u"The new password must be 6-20 characters"_s;
    // Both values have a valid length, 8 and 7 characters, so only the comparison can fail. It
    // would pass if the page trimmed the passwords.
    QTest::newRow("a trailing blank makes them differ")
        << u"1234"_s << u"secret1 "_s << u"secret1"_s << u"The two passwords do not match"_s;
}

void RecoveryRegisterTest::submitChecks() {
    QFETCH(QString, code);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, error);
    QVERIFY(m_world->start(u"/forgot-password"_s));
    // A valid number gets past the phone check, so the message that follows can only come from the
    // code or the passwords.
    recovery()->phoneField()->setText(kPhone);
    recovery()->codeField()->setText(code);
    recovery()->newPasswordField()->setText(password);
    recovery()->confirmationField()->setText(confirmation);
    clickOn(recovery()->resetButton());
    QCOMPARE(recovery()->messageLine()->text(), error);
    QVERIFY(m_world->service().requestsTo(u"/api/v1/auth/password/reset-by-code"_s).isEmpty());
}

void RecoveryRegisterTest::codeButtonCountsDown() {
    // A code is sent only to a number that belongs to an account, so the account has to exist
    // before the button is clicked. Compare refusedCodeLeavesTheButton().
    m_world->addAccount(u"ann"_s, u"secret1"_s, QJsonObject{{u"phone"_s, kPhone}});
    QVERIFY(m_world->start(u"/forgot-password"_s));
    QPushButton* button = recovery()->codeButton();
    QCOMPARE(button->text(), u"Send Code"_s);
    recovery()->phoneField()->setText(u" "_s + kPhone);
    recovery()->phoneField()->setText(kPhone);
    clickOn(button);
    // The sending state and the disabled button are checked straight after the click, before any
    // waiting, because they must hold while the reply is still on its way.
    QVERIFY(recovery()->isSending());
    QVERIFY(!button->isEnabled());
    // The countdown starts with the successful reply and not with the click, so the test waits for
    // 60 before it touches the clock.
    QVERIFY(m_world->waitFor([this] { return recovery()->countdown() == 60; }));
    QCOMPARE(button->text(), u"60s"_s);
    QCOMPARE(recovery()->messageLine()->text(), u"Verification code sent"_s);
    QCOMPARE(recovery()->messageLine()->color(), QColor::fromRgba(kAuthSuccessGreen));
    QVERIFY(!button->isEnabled());
    m_world->env.clock.advance(1000ms);
    QCOMPARE(button->text(), u"59s"_s);
    // 1 s has already passed, so these 58 s bring the count from 59 to 1. The button must still be
    // disabled there; the last second takes it to 0 and restores both the text and the button.
    m_world->env.clock.advance(58000ms);
    QCOMPARE(button->text(), u"1s"_s);
    QVERIFY(!button->isEnabled());
    m_world->env.clock.advance(1000ms);
    QCOMPARE(button->text(), u"Send Code"_s);
    QVERIFY(button->isEnabled());
    // Typing clears the line.
    typeInto(recovery()->codeField(), u"1"_s);
    QVERIFY(!recovery()->messageLine()->hasMessage());
}

// No account is added, so the service refuses the number although its format is valid. A refusal
// must not start the countdown, and the button is free again at once for another try.
void RecoveryRegisterTest::refusedCodeLeavesTheButton() {
    QVERIFY(m_world->start(u"/forgot-password"_s));
    recovery()->phoneField()->setText(kPhone);  // nobody has this number
    clickOn(recovery()->codeButton());
    QVERIFY(m_world->waitFor([this] { return !recovery()->isSending(); }));
    QVERIFY(recovery()->messageIsError());
    QCOMPARE(recovery()->messageLine()->text(), u"User does not exist"_s);
    QCOMPARE(recovery()->countdown(), 0);
    QVERIFY(recovery()->codeButton()->isEnabled());
}

void RecoveryRegisterTest::resetWithoutPageBeneathGoesToLogin() {
    m_world->addAccount(u"ann"_s, u"secret1"_s, QJsonObject{{u"phone"_s, kPhone}});
    QVERIFY(m_world->start(u"/forgot-password"_s));
    // The page was opened as the first location and has nothing to pop back to. That is the
    // precondition for ending on the login route below.
    QVERIFY(!m_world->router().canPop());
    QVERIFY(recovery()->frame()->hasHeader());
    QCOMPARE(recovery()->frame()->titleLabel()->text(), u"Recover Account Password"_s);
    recovery()->phoneField()->setText(kPhone);
    clickOn(recovery()->codeButton());
    AccountState& accounts = m_world->service().familyState<AccountState>();
    QVERIFY(m_world->waitFor([this] { return recovery()->countdown() == 60; }));
    // The service double keeps the last code per purpose and number. It can be read only after the
    // send request was answered, which the countdown of 60 proves.
    recovery()->codeField()->setText(accounts.lastCode(AccountState::Purpose::PasswordReset, kPhone));
    recovery()->newPasswordField()->setText(u"brand new"_s);
    recovery()->confirmationField()->setText(u"brand new"_s);
    clickOn(recovery()->resetButton());
    QVERIFY(recovery()->isSubmitting());
    QVERIFY(m_world->waitFor([this] { return !recovery()->isSubmitting(); }));
    QCOMPARE(recovery()->messageLine()->text(), u"Password reset. Account: ann"_s);
    const auto resets = m_world->service().requestsTo(u"/api/v1/auth/password/reset-by-code"_s);
    QCOMPARE(resets.size(), 1);
    // The blank inside the password must reach the service unchanged, or the sign-in at the end of
    // this test would fail.
    QCOMPARE(resets.first().jsonObject().value(u"new_password"_s).toString(), u"brand new"_s);
    // 1.2 s later, with nothing beneath: the login route.
    m_world->env.clock.advance(1100ms);
    // 1100 ms is just short of the 1200 ms delay, so the success message is still on screen. The
    // next 100 ms complete the delay and the route changes.
    QCOMPARE(m_world->location(), u"/forgot-password"_s);
    m_world->env.clock.advance(100ms);
    QCOMPARE(m_world->location(), u"/login"_s);
    // A reset does not sign the user in; that takes the separate login below.
    QCOMPARE(m_world->auth().state().status, AuthStatus::unauthenticated);

    // The new password, blank included, signs in.
    LoginPage* login = m_world->page<LoginPage>();
    QVERIFY(login != nullptr);
    login->usernameField()->setText(u"ann"_s);
    login->passwordField()->setText(u"brand new"_s);
    login->agreementRow()->setTicked(true);
    clickOn(login->submitButton());
    QVERIFY(m_world->waitFor([this] { return m_world->location() == u"/home"; }));
}

// Covers the input limits of the fields and the link back to login. Of 21 inserted characters the
// password field keeps 20.
void RecoveryRegisterTest::passwordFieldsAreCut() {
    QVERIFY(m_world->start(u"/forgot-password"_s));
    recovery()->newPasswordField()->insert(QString(21, u'a'));
    QCOMPARE(recovery()->newPasswordField()->text().size(), 20);
    // Without the letter and the dash, 13 digits remain: 1380000000123. The field keeps the first
    // eleven, which gives 13800000001.
    typeInto(recovery()->phoneField(), u"1a38-0000000123"_s);
    // Only digits get in, eleven at most.
    QCOMPARE(recovery()->phoneField()->text(), u"13800000001"_s);
    clickOn(recovery()->backLink());
    QCOMPARE(m_world->location(), u"/login"_s);
}

// ---- Registration ---------------------------------------------------------------------------

bool RecoveryRegisterTest::openRegister(const QString& location) {
    return m_world->start(location) && registration() != nullptr;
}

// Expects to be on step 1 of an open registration page. It returns false if the availability check
// brings no result within 2 s or if the page stays on step 1, for instance because the name is
// taken.
bool RecoveryRegisterTest::toStepTwo(const QString& username) {
    RegisterAccountStep* step = registration()->accountStep();
    step->username->setText(username);
    step->password->setText(u"secret1"_s);
    step->confirmation->setText(u"secret1"_s);
    // The check starts only after the debounce, so the virtual clock has to move as well as the
    // reply arrive. A plain waitFor would not get the request sent.
    if (!m_world->advanceUntil([this] { return registration()->availability().has_value(); }, 2s)) {
        return false;
    }
    clickOn(step->next);
    // Steps are counted from 0, so 1 is the profile step.
    return registration()->step() == 1;
}

void RecoveryRegisterTest::shortNamesAreNotChecked() {
    QVERIFY(openRegister());
    RegisterAccountStep* step = registration()->accountStep();
    typeInto(step->username, u"ab"_s);
    m_world->env.clock.advance(1000ms);
    // The condition never holds, so the call uses up its whole limit. That gives a wrongly sent
    // request time to show up before checks() is compared with 0.
    m_world->waitFor([] { return false; }, 50);
    QCOMPARE(checks(), 0);
    QCOMPARE(step->availability->shown(), AvailabilityIcon::Shown::nothing);
    clickOn(step->next);
    QCOMPARE(registration()->errorText().value_or(QString()), u"Username must be at least 3 characters"_s);
}

// Traces the 500 ms debounce. "new" is typed at 0 ms and "bie" at 300 ms, which restarts the wait,
// so nothing may be sent at 799 ms and the request must go out at 800 ms. Without the restart it
// would have gone at 500 ms.
void RecoveryRegisterTest::availabilityIsDebounced() {
    QVERIFY(openRegister());
    RegisterAccountStep* step = registration()->accountStep();
    typeInto(step->username, u"new"_s);
    m_world->env.clock.advance(300ms);
    typeInto(step->username, u"bie"_s);
    m_world->env.clock.advance(499ms);
    m_world->waitFor([] { return false; }, 50);
    QCOMPARE(checks(), 0);
    m_world->env.clock.advance(1ms);
    QVERIFY(registration()->isChecking());
    QCOMPARE(step->availability->shown(), AvailabilityIcon::Shown::checking);
    QVERIFY(m_world->waitFor([this] { return !registration()->isChecking(); }));
    // One request carrying the full name shows that the first half, "new", was never checked by
    // itself.
    QCOMPARE(checks(), 1);
    QCOMPARE(m_world->service().requestsTo(kCheckPath).first().jsonObject().value(u"username"_s).toString(),
             u"newbie"_s);
    QCOMPARE(registration()->availability(), std::optional<bool>(true));
    QCOMPARE(step->availability->shown(), AvailabilityIcon::Shown::available);
}

// Only the boolean true makes a name available. The known Chinese message is shown as its English
// text, a missing one falls back to the same text, and an unknown one is shown as it came.
void RecoveryRegisterTest::takenNameStopsStepOne_data() {
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("error");
    QTest::newRow("with its message")
        << QJsonObject{{u"available"_s, false}, {u"message"_s, u"该用户名已被使用"_s}}
        << u"This username is already taken"_s;
    QTest::newRow("without a message")
        << QJsonObject{{u"available"_s, false}} << u"This username is already taken"_s;
    QTest::newRow("an unknown message, localized")
        << QJsonObject{{u"available"_s, false}, {u"message"_s, u"Name reserved"_s}} << u"Name reserved"_s;
    QTest::newRow("not the boolean true counts as taken")
        << QJsonObject{{u"available"_s, u"yes"_s}} << u"This username is already taken"_s;
}

void RecoveryRegisterTest::takenNameStopsStepOne() {
    QFETCH(QJsonObject, answer);
    QFETCH(QString, error);
    // The scripted reply is added before the page opens, so it is in place when the debounce sends
    // the check.
    m_world->service().addScript(Script{"POST", kCheckPath, FakeReply::ok(answer)});
    QVERIFY(openRegister());
    RegisterAccountStep* step = registration()->accountStep();
    step->username->setText(u"ann_lee"_s);
    step->password->setText(u"secret1"_s);
    step->confirmation->setText(u"secret1"_s);
    // has_value() only says that an answer came. Here the value is false, which shows as the taken
    // icon.
    QVERIFY(m_world->advanceUntil([this] { return registration()->availability().has_value(); }, 2s));
    QCOMPARE(step->availability->shown(), AvailabilityIcon::Shown::taken);
    clickOn(step->next);
    QCOMPARE(registration()->step(), 0);
    QCOMPARE(step->error->text(), error);
}

// A check that fails says nothing about the name, so availability stays empty instead of becoming
// false, and step 1 lets the user go on. The service still decides at registration;
// refusalKeepsTheInput() covers that case.
void RecoveryRegisterTest::failedCheckDoesNotBlock() {
    m_world->service().addScript(Script{"POST", kCheckPath, FakeReply::failure(500, u"boom"_s)});
    QVERIFY(openRegister());
    RegisterAccountStep* step = registration()->accountStep();
    step->username->setText(u"newbie"_s);
    step->password->setText(u"secret1"_s);
    step->confirmation->setText(u"secret1"_s);
    // Both conditions are needed. Before the debounce ends isChecking() is false too, and checks()
    // is already 1 while the reply is still under way.
    QVERIFY(m_world->advanceUntil([this] { return checks() == 1 && !registration()->isChecking(); }, 2s));
    QVERIFY(!registration()->availability().has_value());
    QCOMPARE(step->availability->shown(), AvailabilityIcon::Shown::nothing);
    clickOn(step->next);
    QCOMPARE(registration()->step(), 1);
}

// Each row passes the checks before its own: name, password present, password length, equal
// passwords. Blanks alone count as no name, and the last row differs only by a trailing blank.
void RecoveryRegisterTest::stepOneChecks_data() {
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("error");
    QTest::newRow("no name") << u"  "_s << u"secret1"_s << u"secret1"_s << u"Please enter a username"_s;
    QTest::newRow("no password") << u"newbie"_s << QString() << QString() << u"Please enter a password"_s;
    QTest::newRow("short password") << u"newbie"_s << u"12345"_s << u"12345"_s
                                    << u"Password must be at least 6 characters"_s;
    QTest::newRow("mismatch by a blank")
        << u"newbie"_s << u"secret1 "_s << u"secret1"_s << u"The two passwords do not match"_s;
}

void RecoveryRegisterTest::stepOneChecks() {
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, error);
    QVERIFY(openRegister());
    RegisterAccountStep* step = registration()->accountStep();
    step->username->setText(username);
    step->password->setText(password);
    step->confirmation->setText(confirmation);
    // The result is left unused on purpose. The "no name" row never sends a check, so its wait
    // runs to the end, while the other rows go on as soon as their check is answered.
    m_world->advanceUntil([this] { return !registration()->isChecking() && checks() > 0; }, 1s);
    clickOn(step->next);
    QCOMPARE(registration()->step(), 0);
    QCOMPARE(step->error->text(), error);
    // The next edit removes it.
    typeInto(step->password, u"x"_s);
    QVERIFY(!registration()->errorText().has_value());
}

// The first row also lacks a nickname and a gender, so it proves that the agreement is checked
// first. The others meet every condition before the one they test; an invite code of blanks counts
// as missing when one is required.
void RecoveryRegisterTest::stepTwoChecks_data() {
    QTest::addColumn<bool>("agree");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<bool>("pickGender");
    QTest::addColumn<bool>("inviteRequired");
    QTest::addColumn<QString>("invite");
    QTest::addColumn<QString>("error");
    QTest::newRow("agreement first") << false << QString() << false << false << QString()
                                     << u"Please read and agree to the User Agreement and Privacy Policy"_s;
    QTest::newRow("no nickname") << true << u"  "_s << true << false << QString()
                                 << u"Please enter a nickname"_s;
    QTest::newRow("no gender") << true << u"Newbie"_s << false << false << QString()
                               << u"Please select a gender"_s;
    QTest::newRow("invite of blanks when required") << true << u"Newbie"_s << true << true << u"   "_s
                                                    << u"An invite code is required for registration"_s;
}

void RecoveryRegisterTest::stepTwoChecks() {
    QFETCH(bool, agree);
    QFETCH(QString, nickname);
    QFETCH(bool, pickGender);
    QFETCH(bool, inviteRequired);
    QFETCH(QString, invite);
    QFETCH(QString, error);
    // The settings must be replaced before the page opens, because that is when the page depends
    // on them.
    if (inviteRequired) {
        QJsonObject settings = zuvaro::testing::defaultSettingsDocument();
        settings.insert(u"require_invite_code"_s, true);
        zuvaro::testing::setSettingsDocument(m_world->service(), settings);
    }
    QVERIFY(openRegister());
    // The page may open before it knows the setting. Waiting here keeps the placeholder check and
    // the final click from running against the earlier value.
    QVERIFY(m_world->waitFor(
        [this, inviteRequired] { return registration()->inviteRequired() == inviteRequired; }));
    QVERIFY(toStepTwo());
    RegisterProfileStep* step = registration()->profileStep();
    QCOMPARE(step->inviteCode->placeholderText(),
             inviteRequired ? u"Invite code (required)"_s : u"Invite code (optional)"_s);
    step->agreement->setTicked(agree);
    step->nickname->setText(nickname);
    if (pickGender) {
        clickOn(step->gender->femaleButton());
    }
    step->inviteCode->setText(invite);
    clickOn(step->finish);
    QCOMPARE(step->error->text(), error);
    QVERIFY(m_world->service().requestsTo(kRegisterPath).isEmpty());
}

// Follows the whole success path: the account is registered, the picture is uploaded, the avatar
// is stored with a PUT on the user, and the page then goes to the decoded redirect /chat/5.
void RecoveryRegisterTest::registersWithAvatarAndLandsHome() {
    QVERIFY(openRegister(u"/register?redirect=%2Fchat%2F5"_s));
    QVERIFY(toStepTwo());
    RegisterProfileStep* step = registration()->profileStep();
    QCOMPARE(registration()->stepIndicator()->step(), 1);
    // Without a picture the preview shows the nickname's first character.
    QCOMPARE(step->avatar->placeholder()->initial(), u"?"_s);
    // The surrounding blanks must be trimmed in both places: the preview shows N, and the request
    // further down carries "Newbie".
    step->nickname->setText(u"  Newbie  "_s);
    QCOMPARE(step->avatar->placeholder()->initial(), u"N"_s);
    // The picture has to be set before the avatar is clicked, since the click takes it as the
    // user's choice.
    m_world->pickedImage = m_world->writeTestImage(u"me.png"_s, Qt::red);
    clickOn(step->avatar);
    QVERIFY(m_world->waitFor([step] { return step->avatar->showsPickedImage(); }));
    QCOMPARE(registration()->pickedAvatarPath(), m_world->pickedImage);
    // The gender toggles off when chosen again.
    clickOn(step->gender->maleButton());
    clickOn(step->gender->maleButton());
    QCOMPARE(step->gender->gender(), QString());
    // The second click cleared the gender, so a third is needed. Without it the step would stop at
    // "Please select a gender".
    clickOn(step->gender->maleButton());
    step->agreement->setTicked(true);
    clickOn(step->finish);
    // Busy and disabled are checked before any waiting. Together with the single register request
    // below, this shows that one click registers once.
    QVERIFY(registration()->isBusy());
    QVERIFY(!step->finish->isEnabled());
    QVERIFY(m_world->waitFor([this] { return m_world->location() == u"/chat/5"; }, 10000));

    const auto registers = m_world->service().requestsTo(kRegisterPath);
    QCOMPARE(registers.size(), 1);
    const QJsonObject body = registers.first().jsonObject();
    QCOMPARE(body.value(u"username"_s).toString(), u"newbie"_s);
    QCOMPARE(body.value(u"password"_s).toString(), u"secret1"_s);
    QCOMPARE(body.value(u"nickname"_s).toString(), u"Newbie"_s);
    QCOMPARE(body.value(u"gender"_s).toString(), u"male"_s);
    // An invite code left empty is omitted from the request instead of being sent as an empty
    // string.
    QVERIFY(!body.contains(u"invite_code"_s));
    QCOMPARE(m_world->service().requestsTo(u"/api/v1/upload/avatar"_s, "POST").size(), 1);
    const auto puts = m_world->service().requestsTo(u"/api/v1/user/me"_s, "PUT");
    QCOMPARE(puts.size(), 1);
    QVERIFY(puts.first().jsonObject().value(u"avatar"_s).toString().contains(u"me.png"_s));
    QCOMPARE(m_world->auth().state().status, AuthStatus::authenticated);
    // Arriving at the redirect is not enough: the signed-in user held on the client must also take
    // on the new avatar, which may come a little later.
    QVERIFY(m_world->waitFor(
        [this] { return m_world->auth().state().user->avatar.value_or(QString()).contains(u"me.png"_s); }));
}

// The account already exists when the upload fails, so the failure must not hold the user back.
// There is no avatar address to store, hence no PUT, and without a redirect the page ends at
// /home.
void RecoveryRegisterTest::failedAvatarUploadStillLandsHome() {
    m_world->service().addScript(
        Script{"POST", u"/api/v1/upload/avatar"_s, FakeReply::failure(500, u"upload failed"_s)});
    QVERIFY(openRegister());
    QVERIFY(toStepTwo());
    RegisterProfileStep* step = registration()->profileStep();
    m_world->pickedImage = m_world->writeTestImage(u"me.png"_s, Qt::blue);
    clickOn(step->avatar);
    QVERIFY(m_world->waitFor([step] { return step->avatar->showsPickedImage(); }));
    step->nickname->setText(u"Newbie"_s);
    clickOn(step->gender->femaleButton());
    step->agreement->setTicked(true);
    clickOn(step->finish);
    QVERIFY(m_world->waitFor([this] { return m_world->location() == u"/home"; }, 10000));
    QVERIFY(m_world->service().requestsTo(u"/api/v1/user/me"_s, "PUT").isEmpty());
    QCOMPARE(m_world->auth().state().status, AuthStatus::authenticated);
}

void RecoveryRegisterTest::refusalKeepsTheInput() {
    // The name belongs to an existing account, so the service refuses the registration even though
    // step 1 let it through.
    m_world->addAccount(u"newbie"_s, u"secret1"_s);
    // The availability check is down, so the taken name is only refused at registration.
    m_world->service().addScript(
        Script{"POST", kCheckPath, FakeReply::failure(500, u"down"_s), false, 0, Script::kPersistent});
    QVERIFY(openRegister());
    RegisterAccountStep* account = registration()->accountStep();
    account->username->setText(u"newbie"_s);
    account->password->setText(u"secret1"_s);
    account->confirmation->setText(u"secret1"_s);
    QVERIFY(m_world->advanceUntil([this] { return checks() == 1 && !registration()->isChecking(); }, 2s));
    clickOn(account->next);
    QCOMPARE(registration()->step(), 1);
    RegisterProfileStep* step = registration()->profileStep();
    step->nickname->setText(u"Newbie"_s);
    clickOn(step->gender->femaleButton());
    step->agreement->setTicked(true);
    clickOn(step->finish);
    QVERIFY(m_world->waitFor([this] { return !registration()->isBusy(); }));
    QCOMPARE(step->error->text(), u"Username already exists"_s);
    QCOMPARE(registration()->step(), 1);
    QCOMPARE(step->nickname->text(), u"Newbie"_s);
    QCOMPARE(m_world->location(), u"/register"_s);
    // The back arrow returns to step 1 with everything kept; the error stays until an edit.
    clickOn(registration()->frame()->backButton());
    QCOMPARE(registration()->step(), 0);
    QCOMPARE(account->username->text(), u"newbie"_s);
    QCOMPARE(account->error->text(), u"Username already exists"_s);
}

// A redirect is carried over to login only if it is a path inside the app. It is decoded and
// encoded again, so /chat/5 becomes %2Fchat%2F5. A full address, a path beginning with two slashes
// and an auth page are dropped.
void RecoveryRegisterTest::backGoesToLoginWithTheRedirect_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("login");
    QTest::newRow("safe") << u"/register?redirect=/chat/5"_s << u"/login?redirect=%2Fchat%2F5"_s;
    QTest::newRow("absolute") << u"/register?redirect=https%3A%2F%2Fevil.example"_s << u"/login"_s;
    QTest::newRow("two slashes") << u"/register?redirect=%2F%2Fevil.example"_s << u"/login"_s;
    QTest::newRow("auth page") << u"/register?redirect=%2Fforgot-password"_s << u"/login"_s;
}

void RecoveryRegisterTest::backGoesToLoginWithTheRedirect() {
    QFETCH(QString, location);
    QFETCH(QString, login);
    QVERIFY(openRegister(location));
    QVERIFY(registration()->frame()->hasHeader());
    QCOMPARE(registration()->frame()->titleLabel()->text(), u"Create Account"_s);
    // On step 1 the back arrow leaves the page for login, whereas on step 2 it only returns to
    // step 1.
    clickOn(registration()->frame()->backButton());
    QCOMPARE(m_world->location(), login);
}

// The username keeps ASCII letters, digits and the underscore; blanks, punctuation and é are
// dropped.
void RecoveryRegisterTest::usernameDropsOtherCharacters() {
    QVERIFY(openRegister());
    AuthLineEdit* field = registration()->accountStep()->username;
    typeInto(field, u"an n-le_1"_s);
    QCOMPARE(field->text(), u"annle_1"_s);
    field->clear();
    // Filtering comes before the cut to 20 characters: abcd_f gives 6, so 14 of the 19 digits
    // still fit. Cutting first would leave fewer digits.
    field->insert(u"a.b.c/d!é_f 0123456789012345678"_s);
    QCOMPARE(field->text(), u"abcd_f01234567890123"_s);
    registration()->accountStep()->password->insert(QString(25, u'p'));
    QCOMPARE(registration()->accountStep()->password->text().size(), 20);
    // The profile step exists while step 1 is shown, so its nickname limit of 50 can be tested
    // without moving on.
    registration()->profileStep()->nickname->insert(QString(60, u'n'));
    QCOMPARE(registration()->profileStep()->nickname->text().size(), 50);
}

// The .moc include after this is needed because the Q_OBJECT class is declared in a .cpp file; its
// generated code has to be compiled here.
ZUVARO_TEST_MAIN(RecoveryRegisterTest)
#include "tst_recovery_register.moc"
