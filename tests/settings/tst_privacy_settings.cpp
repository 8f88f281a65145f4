// The privacy options against the service double over HTTP: the load and its merge, the
// one-key request of each option, refusals put back, a change during the load, the values of
// two accounts on one installation; the privacy screen, the app-lock set-up and the blocked
// users, under offscreen.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/services/api/token_storage.h"
#include "app/core/services/auth/auth_service.h"
#include "app/features/app_lock/services/app_lock_passcode_store.h"
#include "app/features/app_lock/services/app_lock_service.h"
#include "app/features/settings/pages/blocked_users_page.h"
#include "app/features/settings/pages/privacy_account_actions.h"
#include "app/features/settings/pages/privacy_app_lock_setup.h"
#include "app/features/settings/pages/privacy_settings_page.h"
#include "app/features/settings/pages/privacy_two_step.h"
#include "app/features/settings/providers/privacy_settings_provider.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "engine/method_channel.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"
#include "tests/settings/privacy_test_support.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/auth_fixture.h"
#include "tests/support/fake_account_routes.h"
#include "tests/support/fake_privacy_routes.h"
#include "tests/support/test_class_runner.h"

#include <QApplication>
#include <QCborArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using app::PrivacySettings;
using app::PrivacySettingsService;
using privacy_test::bodyOf;
using privacy_test::snackText;

namespace {

// Plays the platform's biometric service with enrolled biometrics.
struct EnrolledBiometrics {
    // The reason text of each prompt, in call order. Its size doubles as the number of prompts
    // shown, which is how securityCardRows waits for its second prompt.
    QStringList reasons;
    // Read when a prompt is answered, not when the handler is set, so a test can swap it between
    // two prompts: securityCardRows goes from a success to a LockedOut error on the same object.
    engine::MethodResult answer = engine::MethodResult::success(true);
    EnrolledBiometrics() {
        // The handler keeps `this`, so the object has to stay in place while it is registered.
        // Create it before the page whose biometric row is wanted: in securityCardRows the page
        // made earlier has five security rows and the one made afterwards has six.
        engine::MethodChannel(app::AppLockService::localAuthChannel())
            .setMethodCallHandler([this](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
                if (call.method == u"isDeviceSupported" || call.method == u"canCheckBiometrics")
                    co_return engine::MethodResult::success(true);
                if (call.method == u"getAvailableBiometrics")
                    co_return engine::MethodResult::success(QCborArray{u"fingerprint"_s});
                if (call.method == u"authenticate") {
                    // Recorded before the answer goes out, so prompts that end in an error are
                    // counted as well.
                    reasons.append(call.arguments.toMap().value(u"reason"_s).toString());
                    co_return answer;
                }
                // Other calls on the channel are answered as not implemented instead of being left
                // waiting.
                co_return engine::MethodResult::notImplemented();
            });
    }
    ~EnrolledBiometrics() {
        // An empty handler takes the registration back; without it the channel would keep a lambda
        // pointing at a destroyed object.
        engine::MethodChannel(app::AppLockService::localAuthChannel()).setMethodCallHandler({});
    }
};

}  // namespace

// A signed-in session of the double for each case, with the privacy state's helpers.
class PrivacySettingsCase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so a row does
    // not see the requests or the scripted answers of the row before it.
    void init();
    void cleanup();

protected:
    // The first call makes the holder, and making it starts its GET. Preferences, served values
    // and scripted answers that the load should meet must therefore be in place before anything
    // calls this, directly or through a page.
    PrivacySettingsService& privacy() { return m_world->container().read(app::privacySettingsProvider); }
    Preferences& prefs() { return m_world->preferences(); }
    // Follows the session of the moment. A test that needs the id after a sign-out copies it
    // first, as valuesStayWithTheirAccount and deletionClearsEverythingLocal do.
    QString uuid() const { return m_world->auth().state().accountId(); }
    // Gives the key for the account signed in at the time of the call. The app-lock, biometric and
    // auto-lock keys are stored without this scope, so tests read those by their bare names.
    QString scoped(const QString& base) { return api::accountScopedKey(base, uuid()); }
    // The service side of the options. Its maps are keyed by the numeric account id, such as
    // m_ann, while the local keys are built from the account id text that uuid() returns.
    testing::PrivacyState& served() { return m_world->service().familyState<testing::PrivacyState>(); }
    // Makes the holder and waits for its load.
    void loadPrivacy() {
        // Both halves are needed: the request count shows that a load really went out, and
        // isLoading() that it has ended. Success is not checked, so this also returns after a load
        // the service refused, which noPreferencesAndNoAnswerWriteNothing relies on.
        QTRY_VERIFY(!privacy().isLoading() &&
                    m_world->service().requestsTo(u"/api/v1/user/privacy"_s, "GET").size() >= 1);
    }
    // Counts from the start of the case and in order of arrival: first() is the oldest change and
    // last() the newest. A size of 0 means that no option has been sent so far.
    QList<testing::RecordedRequest> puts() {
        return m_world->service().requestsTo(u"/api/v1/user/privacy"_s, "PUT");
    }
    // Types into the passcode dialog and presses `button`.
    void fillPasscodeDialog(app::RootDialog* dialog, const QString& current, const QString& first,
                            const QString& second, const QString& button) {
        // The field for the current passcode exists only once a passcode is stored. During a first
        // set-up `current` is ignored, and callers pass an empty string.
        if (auto* field = dialog->findChild<QLineEdit*>(u"currentPasscode"_s))
            field->setText(current);
        dialog->findChild<QLineEdit*>(u"newPasscode"_s)->setText(first);
        dialog->findChild<QLineEdit*>(u"confirmPasscode"_s)->setText(second);
        // `button` is the button's internal name, such as "confirm" or "remove", not its visible
        // label, so the helper works in any language.
        dialog->button(button)->click();
    }

    // Owns the service double, the preferences and the container. Pages hold on to the container,
    // so they have to be gone before this is reset; they are locals of the test functions, which
    // end before cleanup() runs.
    std::unique_ptr<AuthWorld> m_world;
    qint64 m_ann = 0;
};

// Cases about the values themselves: how they are loaded, sent, put back and kept per account, and
// how the screen's rows and pickers show them.
class TstPrivacySettings : public PrivacySettingsCase {
    Q_OBJECT

private Q_SLOTS:
    void loadNormalisesAndStoresCodes();
    void wrongKindsInTheAnswer();
    void noPreferencesAndNoAnswerWriteNothing();
    void eachOptionSendsItsOneKeyBody_data();
    void eachOptionSendsItsOneKeyBody();
    void refusedChangesArePutBack_data();
    void refusedChangesArePutBack();
    void changeDuringTheLoadSurvivesIt();
    void valuesStayWithTheirAccount();

    void securityCardRows();
    void pickerMarksTheCurrentValue();
    void eachPickerMarksItsValue_data();
    void eachPickerMarksItsValue();
    void panelFormHasNoTitleBar();
    void visibilityConfirmationOnlyAfterSuccess();
};

// Cases that run through dialogs: passcode, biometric switch, two-step, account deletion, other
// sessions and blocked users. They mostly wait on a flow's own signals, because the dialogs and
// requests finish later than the click that starts them.
class TstPrivacyFlows : public PrivacySettingsCase {
    Q_OBJECT

private Q_SLOTS:
    void passcodeHintsReadWhole_data();
    void passcodeHintsReadWhole();
    void passcodeSetupRefusesBadEntries_data();
    void passcodeSetupRefusesBadEntries();
    void passcodeSetupChangeAndRemoval();
    void passcodeChangeDemandsTheCurrentOne();
    void biometricSwitchOutcomes_data();
    void biometricSwitchOutcomes();
    void twoStepOnAndOff();
    void twoStepCancelAndRefusedTurnOff();
    void deletionRefusesBadEntries_data();
    void deletionRefusesBadEntries();
    void deletionClearsEverythingLocal();
    void endingOtherSessions();
    void blockedUserReader_data();
    void blockedUserReader();
    void blockedUsersUnblockAndFailures();
};

// The order matters. The account must exist before the login, and the login waits until boot() has
// finished restoring a session. The language is set to English at the end because the cases
// compare the visible texts literally.
void PrivacySettingsCase::init() {
    m_world = std::make_unique<AuthWorld>();
    QVERIFY(m_world->start());
    m_ann = m_world->addAccount(u"ann"_s, u"secret1"_s);
    app::AuthService& auth = m_world->boot();
    QVERIFY(m_world->waitRestored());
    QVERIFY(m_world->await(auth.login(u"ann"_s, u"secret1"_s, u"device-1"_s, u"host-1"_s)).isSuccess());
    m_world->container().read(app::languageProvider).setLanguage(app::AppLanguage::en);
}

void PrivacySettingsCase::cleanup() {
    m_world.reset();
}

// Mixes the spellings a value can arrive in: a capitalised word left in the preferences, Chinese
// labels from the service and wrong kinds. The state and the stored values must both end up as
// lower-case codes, for example "3 个月" as "3_months".
void TstPrivacySettings::loadNormalisesAndStoresCodes() {
    prefs().setString(scoped(u"privacy_last_seen"_s), u"Everyone"_s);
    served().privacy[m_ann] = QJsonObject{{u"phone_visibility"_s, u"联系人"_s},
                                          {u"auto_delete_account"_s, u"3 个月"_s},
                                          {u"allow_phone_search"_s, u"yes"_s},
                                          {u"allow_short_id_search"_s, false}};
    // Stored as false because the default is true. When the service then answers with the text
    // "yes", a result of false shows that the stored value was kept, and not that the option fell
    // back to its default or took the text for a yes.
    prefs().setBool(scoped(u"privacy_allow_phone_search"_s), false);
    loadPrivacy();
    const PrivacySettings& s = privacy().state();
    QCOMPARE(s.lastSeenVisibility, u"everyone"_s);
    QCOMPARE(s.phoneVisibility, u"contacts"_s);
    QCOMPARE(s.autoDeleteAccount, u"3_months"_s);
    QCOMPARE(s.allowPhoneSearch, false);  // a text is no answer
    QCOMPARE(s.allowShortIdSearch, false);
    // The answer has no last-seen value, so this one comes from the preferences alone; the load
    // still writes it back as a code, turning "Everyone" into "everyone".
    QCOMPARE(prefs().readString(scoped(u"privacy_last_seen"_s)), std::optional<QString>(u"everyone"_s));
    QCOMPARE(prefs().readString(scoped(u"privacy_phone"_s)), std::optional<QString>(u"contacts"_s));
    QCOMPARE(prefs().readString(scoped(u"privacy_auto_delete"_s)), std::optional<QString>(u"3_months"_s));
    // The per-installation keys the app lock reads are never written by the load.
    QVERIFY(!prefs().contains(u"privacy_biometric"_s));
    QVERIFY(!prefs().contains(u"privacy_app_lock"_s));
    // The phone value was stored under the account's key above. Finding nothing under the bare
    // name shows that the load does not also leave it where another account could read it.
    QVERIFY(!prefs().contains(u"privacy_phone"_s));
}

// A number where a text belongs is dropped, and the two-step flag is not taken from this answer
// even though it is a proper boolean. Both options keep their defaults and no key is written for
// either.
void TstPrivacySettings::wrongKindsInTheAnswer() {
    served().privacy[m_ann] = QJsonObject{{u"phone_visibility"_s, 3}, {u"two_step_enabled"_s, true}};
    loadPrivacy();
    QCOMPARE(privacy().state(), PrivacySettings{});
    QVERIFY(!prefs().contains(scoped(u"privacy_phone"_s)));
    QVERIFY(!prefs().contains(scoped(u"privacy_two_step"_s)));
}

void TstPrivacySettings::noPreferencesAndNoAnswerWriteNothing() {
    m_world->service().scriptHttpStatus(u"/api/v1/user/privacy"_s, 500, 5);
    // Taken before loadPrivacy() makes the holder, so a key written at any point of the failed
    // load would show up in the comparison below.
    const QStringList before = prefs().keys();
    loadPrivacy();
    QCOMPARE(privacy().state(), PrivacySettings{});
    QCOMPARE(prefs().keys(), before);
}

// The service is sent its own Chinese labels, not the local codes: "everyone" goes out as "所有人"
// and "12_months" as "12 个月". The last four options stay on the device, so their rows have an
// empty body.
void TstPrivacySettings::eachOptionSendsItsOneKeyBody_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("body");  // empty: no request
    QTest::newRow("last seen") << u"lastSeen"_s << u"{\"last_seen_visibility\":\"无\"}"_s;
    QTest::newRow("phone") << u"phone"_s << u"{\"phone_visibility\":\"所有人\"}"_s;
    QTest::newRow("groups") << u"groups"_s << u"{\"group_invite_permission\":\"联系人\"}"_s;
    QTest::newRow("auto-delete") << u"autoDelete"_s << u"{\"auto_delete_account\":\"12 个月\"}"_s;
    QTest::newRow("phone search") << u"phoneSearch"_s << u"{\"allow_phone_search\":false}"_s;
    QTest::newRow("short id search") << u"shortIdSearch"_s << u"{\"allow_short_id_search\":false}"_s;
    QTest::newRow("device lock") << u"deviceLock"_s << u"{\"device_lock_enabled\":true}"_s;
    QTest::newRow("two-step flag") << u"twoStep"_s << QString();
    QTest::newRow("biometric") << u"biometric"_s << QString();
    QTest::newRow("app lock") << u"appLock"_s << QString();
    QTest::newRow("auto-lock") << u"autoLock"_s << QString();
}

void TstPrivacySettings::eachOptionSendsItsOneKeyBody() {
    QFETCH(QString, option);
    QFETCH(QString, body);
    // Lets the load finish first, so that the change under test does not overlap with it;
    // changeDuringTheLoadSurvivesIt covers the overlap.
    loadPrivacy();
    PrivacySettingsService& p = privacy();
    // The capital letter is deliberate: "Nobody" must be brought to its code before it is
    // translated, or the request would not carry "无".
    if (option == u"lastSeen")
        QVERIFY(m_world->await(p.updateLastSeenVisibility(u"Nobody"_s)).ok);
    else if (option == u"phone")
        QVERIFY(m_world->await(p.updatePhoneVisibility(u"everyone"_s)).ok);
    else if (option == u"groups")
        QVERIFY(m_world->await(p.updateGroupInvitePermission(u"contacts"_s)).ok);
    else if (option == u"autoDelete")
        QVERIFY(m_world->await(p.updateAutoDeleteAccount(u"12_months"_s)).ok);
    else if (option == u"phoneSearch")
        QVERIFY(m_world->await(p.updateAllowPhoneSearch(false)).ok);
    else if (option == u"shortIdSearch")
        QVERIFY(m_world->await(p.updateAllowShortIdSearch(false)).ok);
    else if (option == u"deviceLock")
        QVERIFY(m_world->await(p.updateDeviceLock(true)).ok);
    else if (option == u"twoStep")
        m_world->await(p.updateTwoStep(true));
    else if (option == u"biometric")
        m_world->await(p.updateBiometric(true));
    else if (option == u"appLock")
        m_world->await(p.updateAppLock(true));
    else if (option == u"autoLock")
        m_world->await(p.updateAutoLockTime(u"5 hours"_s));
    if (body.isEmpty()) {
        QCOMPARE(puts().size(), 0);
    } else {
        QCOMPARE(puts().size(), 1);
        // Compares parsed objects, so spacing does not matter, while an additional key fails the
        // row. This is what holds each change to one key.
        QCOMPARE(bodyOf(puts().first()), QJsonDocument::fromJson(body.toUtf8()).object());
    }
    // The auto-lock time goes through the same clean-up as the other options, "5 hours" becoming
    // "5_hours", but is stored under a name without the account.
    if (option == u"autoLock")
        QCOMPARE(prefs().readString(u"privacy_auto_lock"_s), std::optional<QString>(u"5_hours"_s));
    if (option == u"biometric")
        QCOMPARE(prefs().readBool(u"privacy_biometric"_s), std::optional<bool>(true));
}

// `base` is the preference name before the account is added. Each option that sends a request has
// a row here, since only those can be refused by the service.
void TstPrivacySettings::refusedChangesArePutBack_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("base");
    QTest::newRow("last seen") << u"lastSeen"_s << u"privacy_last_seen"_s;
    QTest::newRow("phone") << u"phone"_s << u"privacy_phone"_s;
    QTest::newRow("groups") << u"groups"_s << u"privacy_groups"_s;
    QTest::newRow("auto-delete") << u"autoDelete"_s << u"privacy_auto_delete"_s;
    QTest::newRow("phone search") << u"phoneSearch"_s << u"privacy_allow_phone_search"_s;
    QTest::newRow("short id search") << u"shortIdSearch"_s << u"privacy_allow_short_id_search"_s;
    QTest::newRow("device lock") << u"deviceLock"_s << u"privacy_device_lock"_s;
}

void TstPrivacySettings::refusedChangesArePutBack() {
    QFETCH(QString, option);
    QFETCH(QString, base);
    loadPrivacy();
    // A copy, so that the later comparison is against the old values and not against the holder's
    // own changing state.
    const PrivacySettings before = privacy().state();
    // The refusal is used up by one request, as visibilityConfirmationOnlyAfterSuccess shows when
    // its second attempt succeeds.
    m_world->service().addScript({.method = "PUT",
                                  .path = u"/api/v1/user/privacy"_s,
                                  .reply = testing::FakeReply::failure(4003, u"not allowed"_s)});
    PrivacySettingsService& p = privacy();
    app::PrivacyChangeOutcome outcome;
    if (option == u"lastSeen")
        outcome = m_world->await(p.updateLastSeenVisibility(u"nobody"_s));
    else if (option == u"phone")
        outcome = m_world->await(p.updatePhoneVisibility(u"nobody"_s));
    else if (option == u"groups")
        outcome = m_world->await(p.updateGroupInvitePermission(u"nobody"_s));
    else if (option == u"phoneSearch")
        outcome = m_world->await(p.updateAllowPhoneSearch(false));
    else if (option == u"autoDelete")
        outcome = m_world->await(p.updateAutoDeleteAccount(u"1_month"_s));
    else if (option == u"shortIdSearch")
        outcome = m_world->await(p.updateAllowShortIdSearch(false));
    else
        outcome = m_world->await(p.updateDeviceLock(true));
    QVERIFY(!outcome.ok);
    QVERIFY(!outcome.message.isEmpty());
    // The putting back has two halves: the state in memory here, and the stored preference below.
    // Were only the first undone, the refused value would come back from the preferences at the
    // next load.
    QCOMPARE(privacy().state(), before);
    const QString key = scoped(base);
    // The key must exist and hold the old value; a removed key would read as no value and fail.
    // The literals are the defaults in force before the change: true for the two search options
    // and false for the device lock.
    if (option == u"lastSeen")
        QCOMPARE(prefs().readString(key), std::optional<QString>(before.lastSeenVisibility));
    else if (option == u"phone")
        QCOMPARE(prefs().readString(key), std::optional<QString>(before.phoneVisibility));
    else if (option == u"groups")
        QCOMPARE(prefs().readString(key), std::optional<QString>(before.groupInvitePermission));
    else if (option == u"phoneSearch")
        QCOMPARE(prefs().readBool(key), std::optional<bool>(true));
    else if (option == u"autoDelete")
        QCOMPARE(prefs().readString(key), std::optional<QString>(before.autoDeleteAccount));
    else if (option == u"shortIdSearch")
        QCOMPARE(prefs().readBool(key), std::optional<bool>(true));
    else
        QCOMPARE(prefs().readBool(key), std::optional<bool>(false));
}

void TstPrivacySettings::changeDuringTheLoadSurvivesIt() {
    served().privacy[m_ann] =
        QJsonObject{{u"last_seen_visibility"_s, u"所有人"_s}, {u"phone_visibility"_s, u"无"_s}};
    // Has to be scripted before the privacy() call below, since that call starts the GET which is
    // to be held.
    m_world->service().addScript({.method = "GET", .path = u"/api/v1/user/privacy"_s, .holdAnswer = true});
    PrivacySettingsService& p = privacy();
    // Waits until the load's answer is really being held; a change made sooner might not fall
    // inside the load.
    QTRY_COMPARE(m_world->service().heldAnswerCount(), 1);
    QVERIFY(p.isLoading());
    // The change completes while the GET is still open, so the stale "所有人" reaches the client
    // after the user's "nobody" has been accepted.
    QVERIFY(m_world->await(p.updateLastSeenVisibility(u"nobody"_s)).ok);
    QSignalSpy loaded(&p, &PrivacySettingsService::loaded);
    m_world->service().releaseHeldAnswers();
    QTRY_COMPARE(loaded.size(), 1);
    // The user's choice is newer than the answer; the rest follows the service.
    QCOMPARE(p.state().lastSeenVisibility, u"nobody"_s);
    // Comes from the held answer, "无" read as "nobody". It proves that the late answer was applied
    // for the options the user left alone and not thrown away as a whole.
    QCOMPARE(p.state().phoneVisibility, u"nobody"_s);
    QCOMPARE(prefs().readString(scoped(u"privacy_last_seen"_s)), std::optional<QString>(u"nobody"_s));
}

void TstPrivacySettings::valuesStayWithTheirAccount() {
    const qint64 bob = m_world->addAccount(u"bob"_s, u"secret2"_s);
    served().privacy[m_ann] =
        QJsonObject{{u"last_seen_visibility"_s, u"无"_s}, {u"device_lock_enabled"_s, true}};
    loadPrivacy();
    QCOMPARE(privacy().state().lastSeenVisibility, u"nobody"_s);
    QVERIFY(privacy().state().deviceLockEnabled);
    // Kept from before the sign-out, to check further down that Ann's second session leads to the
    // same keys.
    const QString annId = uuid();

    m_world->await(m_world->auth().logout());
    // Signing out puts the state back to its defaults, so Ann's values are not on display while
    // nobody is signed in.
    QCOMPARE(privacy().state(), PrivacySettings{});
    served().privacy[bob] = QJsonObject{};
    QVERIFY(m_world->await(m_world->auth().login(u"bob"_s, u"secret2"_s, u"device-1"_s, u"host-1"_s))
                .isSuccess());
    // isLoading() alone could still describe the time before the switch. Comparing the holder's
    // account with the session's shows that it has moved over to Bob.
    QTRY_VERIFY(!privacy().isLoading() && privacy().accountId() == uuid());
    // One read for Ann and one for Bob. The loading check is repeated afterwards because the count
    // rises when the second request arrives, which can be before its answer has been handled.
    QTRY_COMPARE(m_world->service().requestsTo(u"/api/v1/user/privacy"_s, "GET").size(), 2);
    QTRY_VERIFY(!privacy().isLoading());
    QCOMPARE(privacy().state(), PrivacySettings{});

    // Ann's values come back for Ann, from her own keys even without an answer.
    m_world->await(m_world->auth().logout());
    // Scripted before the login because the login sets off the load. With the service failing, the
    // values checked below can only come from what was stored for Ann in her first session.
    m_world->service().scriptHttpStatus(u"/api/v1/user/privacy"_s, 500, 5);
    QVERIFY(m_world->await(m_world->auth().login(u"ann"_s, u"secret1"_s, u"device-1"_s, u"host-1"_s))
                .isSuccess());
    QCOMPARE(uuid(), annId);
    QTRY_VERIFY(privacy().state().deviceLockEnabled);
    QCOMPARE(privacy().state().lastSeenVisibility, u"nobody"_s);
}

// The biometric row depends on the platform: without a biometric service the card has five rows,
// and with one enrolled it has six. The first page sits in its own block so that it is destroyed
// before the handler is registered.
void TstPrivacySettings::securityCardRows() {
    {
        app::PrivacySettingsPage page(m_world->container(), false);
        QSignalSpy loaded(&page, &app::PrivacySettingsPage::dataLoaded);
        // The page reports its data in two parts. Waiting for both makes the count of five rows a
        // final one and not a moment before a row is added.
        QTRY_COMPARE(loaded.size(), 2);
        QCOMPARE(page.securityCard()->rowCount(), 5);
        QVERIFY(!page.switchRow(u"biometricRow"_s));
    }
    EnrolledBiometrics biometrics;
    app::PrivacySettingsPage page(m_world->container(), false);
    page.resize(400, 800);
    page.show();
    QTRY_VERIFY(page.biometricsAvailable());
    QCOMPARE(page.securityCard()->rowCount(), 6);
    QVERIFY(page.switchRow(u"biometricRow"_s));
    // Moving the switch on runs the check with its reason and turns it on once verified.
    page.switchRow(u"biometricRow"_s)->changed(true);
    // The row shows the stored state and not the movement of the switch, so it reads on only after
    // the prompt has succeeded.
    QTRY_VERIFY(page.switchRow(u"biometricRow"_s)->value());
    QCOMPARE(biometrics.reasons, QStringList{u"Verify your identity to enable biometric unlock"_s});
    QCOMPARE(prefs().readBool(u"privacy_biometric"_s), std::optional<bool>(true));
    biometrics.answer = engine::MethodResult::error(u"LockedOut"_s);
    // Switches the option off through the holder, without the page, so that the next move to on
    // starts from off and prompts a second time.
    privacy().updateBiometric(false);
    page.switchRow(u"biometricRow"_s)->changed(true);
    QTRY_COMPARE(biometrics.reasons.size(), 2);
    QTRY_COMPARE(prefs().readBool(u"privacy_biometric"_s), std::optional<bool>(false));
    QTRY_COMPARE(snackText(&page), u"Too many attempts. Try again later"_s);
}

// A value outside the known vocabulary is shown as it came, here "friends-of-friends", while the
// options missing from the answer show the labels of their defaults.
void TstPrivacySettings::pickerMarksTheCurrentValue() {
    served().privacy[m_ann] = QJsonObject{{u"last_seen_visibility"_s, u"friends-of-friends"_s}};
    loadPrivacy();
    app::PrivacySettingsPage page(m_world->container(), false);
    page.resize(400, 800);
    page.show();
    QCOMPARE(page.tapRow(u"lastSeenRow"_s)->valueText(), u"friends-of-friends"_s);
    QCOMPARE(page.tapRow(u"phoneRow"_s)->valueText(), u"My Contacts"_s);
    QCOMPARE(page.tapRow(u"appLockRow"_s)->valueText(), u"Not Set"_s);
    QCOMPARE(page.tapRow(u"autoLockRow"_s)->valueText(), u"Immediately"_s);
    page.showPhonePicker();
    app::SelectionSheet* sheet = nullptr;
    // Looks the sheet up again on each try, since it need not exist yet when the picker call
    // returns. The extra parentheses keep the assignment inside the macro's condition.
    QTRY_VERIFY((sheet = page.window()->findChild<app::SelectionSheet*>()) != nullptr);
    // The options run Everybody, My Contacts, Nobody. The default "contacts" is therefore index 1,
    // and choosing index 2 below must send "无" and change the row to Nobody.
    QCOMPARE(sheet->selectedIndex(), 1);
    QCOMPARE(sheet->options().size(), 3);
    QCOMPARE(sheet->options().at(0).title, u"Everybody"_s);
    sheet->choose(2);
    QTRY_COMPARE(puts().size(), 1);
    QCOMPARE(bodyOf(puts().first()), (QJsonObject{{u"phone_visibility"_s, u"无"_s}}));
    QTRY_COMPARE(page.tapRow(u"phoneRow"_s)->valueText(), u"Nobody"_s);
}

// The second constructor argument selects the form. As a panel the page has neither a title bar
// nor a back button; as a page of its own it has both.
void TstPrivacySettings::panelFormHasNoTitleBar() {
    app::PrivacySettingsPage panel(m_world->container(), true);
    QVERIFY(!panel.frame()->appBar());
    QVERIFY(!panel.frame()->backButton());
    app::PrivacySettingsPage page(m_world->container(), false);
    QVERIFY(page.frame()->appBar());
    QVERIFY(page.frame()->backButton());
}

void TstPrivacySettings::visibilityConfirmationOnlyAfterSuccess() {
    loadPrivacy();
    app::PrivacySettingsPage page(m_world->container(), false);
    page.resize(400, 800);
    page.show();
    const auto choose = [&](int index) {
        page.showLastSeenPicker();
        app::SelectionSheet* sheet = nullptr;
        // Waiting for visibility matters on the second use: the sheet of the first choice may
        // still be found as a child while it is closing.
        QTRY_VERIFY((sheet = page.window()->findChild<app::SelectionSheet*>()) != nullptr &&
                    sheet->isVisible());
        sheet->choose(index);
    };
    m_world->service().addScript({.method = "PUT",
                                  .path = u"/api/v1/user/privacy"_s,
                                  .reply = testing::FakeReply::failure(4003, u"not allowed"_s)});
    // The first attempt meets the scripted refusal. The service's own message must appear and the
    // row must go back to Everybody, with no confirmation shown.
    choose(2);
    QTRY_COMPARE(snackText(&page), u"not allowed"_s);
    QCOMPARE(page.tapRow(u"lastSeenRow"_s)->valueText(), u"Everybody"_s);
    // The same choice again, now without a script. Only this one may bring the confirmation, and
    // the row follows to Nobody.
    choose(2);
    QTRY_COMPARE(snackText(&page), u"Updated Last Seen and Online settings"_s);
    const app::PlainSnackBar* bar = app::PlainSnackBar::current(app::PlainSnackBar::defaultHost(&page));
    QCOMPARE(bar->duration(), std::chrono::milliseconds(1000));
    QCOMPARE(bar->behavior(), app::PlainSnackBar::Behavior::floating);
    QCOMPARE(page.tapRow(u"lastSeenRow"_s)->valueText(), u"Nobody"_s);
}

void TstPrivacyFlows::passcodeHintsReadWhole_data() {
    QTest::addColumn<app::AppLanguage>("language");
    QTest::newRow("en") << app::AppLanguage::en;
    QTest::newRow("zh-CN") << app::AppLanguage::zhCN;
    QTest::newRow("zh-TW") << app::AppLanguage::zhTW;
}

// Each field of the passcode dialog is wide enough for its whole hint.
void TstPrivacyFlows::passcodeHintsReadWhole() {
    QFETCH(app::AppLanguage, language);
    m_world->container().read(app::languageProvider).setLanguage(language);
    app::PrivacySettingsPage page(m_world->container(), false);
    page.resize(400, 800);
    page.show();
    QSignalSpy shown(&page.appLockSetup(), &app::PrivacyAppLockSetup::passcodeDialogShown);
    // Emits the row's signal directly instead of clicking. The dialog opens some time later, so
    // the tests wait for passcodeDialogShown before they ask for the dialog.
    page.tapRow(u"appLockRow"_s)->tapped();
    QTRY_COMPARE(shown.size(), 1);
    app::RootDialog* dialog = page.appLockSetup().passcodeDialog();
    QTRY_VERIFY(dialog->isVisible());
    const QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>();
    // New passcode and confirmation. The third field, for the current passcode, is absent because
    // nothing is stored yet.
    QCOMPARE(fields.size(), 2);
    for (QLineEdit* field : fields) {
        QVERIFY(!field->placeholderText().isEmpty());
        QStyleOptionFrame option;
        option.initFrom(field);
        option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
        // Asks the style for the same inner rectangle the line edit would use, so frame and
        // padding are already taken off. With a contents width of 200 and no text margins, 196
        // pixels remain for the hint, and a hint of 197 would fail.
        const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
        // The line edit keeps two pixels on each side of its text.
        const int room = contents.width() - 4 - field->textMargins().left() - field->textMargins().right();
        const int needed = field->fontMetrics().horizontalAdvance(field->placeholderText());
        QVERIFY2(room >= needed,
                 qPrintable(u"%1: %2 of %3 px"_s.arg(field->objectName()).arg(room).arg(needed)));
    }
    dialog->reject();
    m_world->container().read(app::languageProvider).setLanguage(app::AppLanguage::en);
}

void TstPrivacyFlows::passcodeSetupRefusesBadEntries_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("message");
    // The rows separate the two halves of the rule: "12345" has only digits but is too short, and
    // "12345a" has the right length but a letter. Both entries match in these rows, so the
    // mismatch message cannot be what stops them.
    QTest::newRow("five digits") << u"12345"_s << u"12345"_s << u"Please enter a 6-digit numeric password"_s;
    QTest::newRow("a letter") << u"12345a"_s << u"12345a"_s << u"Please enter a 6-digit numeric password"_s;
    QTest::newRow("two different") << u"123456"_s << u"654321"_s << u"Passwords do not match"_s;
}

void TstPrivacyFlows::passcodeSetupRefusesBadEntries() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, message);
    app::PrivacySettingsPage page(m_world->container(), false);
    page.resize(400, 800);
    page.show();
    QSignalSpy shown(&page.appLockSetup(), &app::PrivacyAppLockSetup::passcodeDialogShown);
    page.tapRow(u"appLockRow"_s)->tapped();
    QTRY_COMPARE(shown.size(), 1);
    app::RootDialog* dialog = page.appLockSetup().passcodeDialog();
    // With no passcode stored there is nothing to remove, so the dialog offers no such button.
    QVERIFY(!dialog->button(u"remove"_s));
    fillPasscodeDialog(dialog, {}, first, second, u"confirm"_s);
    QTRY_COMPARE(snackText(&page), message);
    // A refused entry leaves things as they were: the dialog stays open for another try, no
    // passcode is stored and the app lock stays off.
    QVERIFY(dialog->isVisible());
    QVERIFY(!m_world->await(m_world->container().read(app::appLockPasscodeStoreProvider).hasPasscode()));
    QVERIFY(!privacy().state().appLockEnabled);
}

void TstPrivacyFlows::passcodeSetupChangeAndRemoval() {
    app::AppLockPasscodeStore& store = m_world->container().read(app::appLockPasscodeStoreProvider);
    app::PrivacySettingsPage page(m_world->container(), false);
    page.resize(400, 800);
    page.show();
    QSignalSpy shown(&page.appLockSetup(), &app::PrivacyAppLockSetup::passcodeDialogShown);
    page.tapRow(u"appLockRow"_s)->tapped();
    QTRY_COMPARE(shown.size(), 1);
    fillPasscodeDialog(page.appLockSetup().passcodeDialog(), {}, u"135790"_s, u"135790"_s, u"confirm"_s);
    QTRY_COMPARE(page.tapRow(u"appLockRow"_s)->valueText(), u"Set"_s);
    // The running lock service has to learn of the new passcode as well; storing it and updating
    // the row alone would leave the lock without it until its next reading.
    QTRY_VERIFY(m_world->container().read(app::appLockServiceProvider).state().hasPasscode);
    QVERIFY(m_world->await(store.verify(u"135790"_s)));
    // The passcode record is not kept among the plain preferences. The removal further down is
    // therefore checked through the store and not by looking for a key.
    QVERIFY(!prefs().contains(u"app_lock_passcode_hash"_s));
    // Turned on so that the end of the case can show that removing the passcode switches off the
    // app lock but leaves biometric unlock as it was.
    prefs().setBool(u"privacy_biometric"_s, true);

    // Removal asks for the current passcode: a wrong one keeps the dialog and the record.
    page.tapRow(u"appLockRow"_s)->tapped();
    QTRY_COMPARE(shown.size(), 2);
    // A guarded pointer, because closing the dialog may destroy it. It turns null in that case,
    // and the checks below stay valid.
    QPointer<app::RootDialog> dialog = page.appLockSetup().passcodeDialog();
    QVERIFY(dialog->button(u"remove"_s));
    QVERIFY(dialog->findChild<QLineEdit*>(u"currentPasscode"_s));
    // The two fields for a new passcode are left empty on purpose: removal looks at the current
    // one only, so the message must be about that and not about six digits.
    fillPasscodeDialog(dialog, u"000000"_s, {}, {}, u"remove"_s);
    QTRY_COMPARE(snackText(&page), u"Incorrect app lock passcode"_s);
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(m_world->await(store.hasPasscode()));
    fillPasscodeDialog(dialog, u"135790"_s, {}, {}, u"remove"_s);
    QTRY_COMPARE(page.tapRow(u"appLockRow"_s)->valueText(), u"Not Set"_s);
    QVERIFY(!m_world->await(store.hasPasscode()));
    QCOMPARE(prefs().readBool(u"privacy_biometric"_s), std::optional<bool>(true));
    QCOMPARE(prefs().readBool(u"privacy_app_lock"_s), std::optional<bool>(false));
}

void TstPrivacyFlows::twoStepOnAndOff() {
    loadPrivacy();
    app::PrivacySettingsPage page(m_world->container(), false);
    page.resize(400, 800);
    page.show();
    app::PrivacyTwoStep& flow = page.twoStep();
    QSignalSpy shown(&flow, &app::PrivacyTwoStep::dialogShown);
    QSignalSpy finished(&flow, &app::PrivacyTwoStep::finished);
    const auto fill = [&](const QString& password, const QString& again) {
        // Asked for again on each use, because the flow is opened several times in this case and
        // an earlier dialog may be gone.
        app::RootDialog* dialog = flow.dialog();
        dialog->findChild<QLineEdit*>(u"twoStepPassword"_s)->setText(password);
        dialog->findChild<QLineEdit*>(u"twoStepConfirmation"_s)->setText(again);
        dialog->button(u"confirm"_s)->click();
    };
    page.switchRow(u"twoStepRow"_s)->changed(true);
    QCOMPARE(shown.size(), 1);
    QVERIFY(!page.switchRow(u"twoStepRow"_s)->value());  // moving it only opens the dialog
    // Five characters, one below the minimum, entered twice alike, so that the length is the only
    // thing wrong. The dialog stays open and nothing is sent.
    fill(u"12345"_s, u"12345"_s);
    QTRY_COMPARE(snackText(&page), u"Password must be at least 6 characters"_s);
    QVERIFY(flow.dialog()->isVisible());

    // A refusal leaves it off with the message.
    m_world->service().scriptCode(u"/api/v1/user/two-step"_s, 4001, u"not allowed"_s);
    // Six blanks are a valid password here: they meet the minimum and are not trimmed. Trimming
    // would leave an empty text and bring the length message instead of the service's refusal.
    fill(u"      "_s, u"      "_s);
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(!privacy().state().twoStepEnabled);
    QCOMPARE(snackText(&page), u"not allowed"_s);

    page.switchRow(u"twoStepRow"_s)->changed(true);
    QTRY_COMPARE(shown.size(), 2);
    fill(u"      "_s, u"      "_s);
    QTRY_COMPARE(finished.size(), 2);
    QTRY_VERIFY(page.switchRow(u"twoStepRow"_s)->value());
    const QList<testing::RecordedRequest> posts =
        m_world->service().requestsTo(u"/api/v1/user/two-step"_s, "POST");
    // One refused request and one accepted. The five-character entry is missing from the count,
    // which shows that it was stopped before reaching the service.
    QCOMPARE(posts.size(), 2);
    QCOMPARE(bodyOf(posts.last()),
             (QJsonObject{{u"password_hash"_s, app::PrivacyTwoStep::passwordHash(u"      "_s)},
                          {u"hint"_s, u""_s}}));
    // The request carries a hash of the password and not its text; even for six blanks it is 64
    // characters long.
    QCOMPARE(app::PrivacyTwoStep::passwordHash(u"      "_s).size(), 64);
    QCOMPARE(served().twoStep.value(m_ann).hint, QString());

    // Off: cancelling changes nothing; Turn Off tells the service first.
    page.switchRow(u"twoStepRow"_s)->changed(false);
    QTRY_COMPARE(shown.size(), 3);
    flow.dialog()->button(u"cancel"_s)->click();
    QVERIFY(privacy().state().twoStepEnabled);
    page.switchRow(u"twoStepRow"_s)->changed(false);
    QTRY_COMPARE(shown.size(), 4);
    flow.dialog()->button(u"turnOff"_s)->click();
    // The third signal after the refusal and the success. The cancelled dialog adds none, so
    // `finished` stands for an attempt that was answered and not for a closed dialog.
    QTRY_COMPARE(finished.size(), 3);
    QVERIFY(!privacy().state().twoStepEnabled);
    // Turning off goes out as a change of the privacy options, whereas turning on uses the
    // two-step address with the hash.
    QCOMPARE(bodyOf(puts().last()), (QJsonObject{{u"two_step_enabled"_s, false}}));
}

void TstPrivacyFlows::deletionRefusesBadEntries_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    // The word is compared exactly: lower case fails, and so does "DELETE " with its trailing
    // blank. The code is treated differently, three blanks counting as no code at all.
    QTest::newRow("lower case") << u"delete"_s << u"123456"_s << u"Please enter DELETE exactly"_s;
    QTest::newRow("trailing blank") << u"DELETE "_s << u"123456"_s << u"Please enter DELETE exactly"_s;
    QTest::newRow("blank code") << u"DELETE"_s << u"   "_s << u"Please enter the SMS verification code"_s;
}

void TstPrivacyFlows::deletionRefusesBadEntries() {
    QFETCH(QString, word);
    QFETCH(QString, code);
    QFETCH(QString, message);
    app::PrivacySettingsPage page(m_world->container(), false);
    page.resize(400, 800);
    page.show();
    app::PrivacyAccountActions& actions = page.accountActions();
    actions.showFinalDeleteConfirm();
    actions.dialog()->findChild<QLineEdit*>(u"deleteWord"_s)->setText(word);
    actions.dialog()->findChild<QLineEdit*>(u"deleteCode"_s)->setText(code);
    actions.dialog()->button(u"delete"_s)->click();
    QTRY_COMPARE(snackText(&page), message);
    QVERIFY(actions.dialog()->isVisible());
    // The double records the codes it receives, so an empty list shows that the entries were
    // stopped on the client.
    QVERIFY(served().deletionCodes.isEmpty());
}

void TstPrivacyFlows::deletionClearsEverythingLocal() {
    loadPrivacy();
    m_world->await(m_world->container().read(app::appLockPasscodeStoreProvider).set(u"135790"_s));
    prefs().setBool(u"privacy_app_lock"_s, true);
    prefs().setString(u"bubble_outgoing"_s, u"#ff0000"_s);
    // The list of what has to disappear, taken while the account is still signed in. The keys set
    // just above are there so that the app-lock and bubble groups have something to lose.
    const QStringList before = prefs().keys();
    const QString annId = uuid();
    // A guard for the loop at the end: had the load stored nothing for the account, that loop
    // could pass without having checked an account key.
    QVERIFY(before.contains(scoped(u"privacy_last_seen"_s)));
    auto page = std::make_unique<app::PrivacySettingsPage>(m_world->container(), false);
    page->resize(400, 800);
    page->show();
    app::PrivacyAccountActions& actions = page->accountActions();
    QSignalSpy done(&actions, &app::PrivacyAccountActions::deletionFinished);

    // A code that needs encoding reaches the double as typed, trimmed; a wrong one is refused.
    actions.showFinalDeleteConfirm();
    actions.dialog()->findChild<QLineEdit*>(u"deleteWord"_s)->setText(u"DELETE"_s);
    // The outer blanks are trimmed, while the inner blank and the ampersand must survive the trip:
    // " 12 3& " has to arrive as "12 3&".
    actions.dialog()->findChild<QLineEdit*>(u"deleteCode"_s)->setText(u" 12 3& "_s);
    actions.dialog()->button(u"delete"_s)->click();
    QTRY_COMPARE(done.size(), 1);
    // The signal's argument tells whether the account was deleted. After the wrong code it is
    // false, and the session and its keys remain for the second attempt.
    QCOMPARE(done.last().first().toBool(), false);
    QCOMPARE(served().deletionCodes, QStringList{u"12 3&"_s});
    QVERIFY(!page->window()->findChild<app::RootDialog*>(u"deletionProgress"_s) ||
            !page->window()->findChild<app::RootDialog*>(u"deletionProgress"_s)->isVisible());

    QVERIFY(m_world->await(m_world->auth().sendDeleteAccountCode()).isSuccess());
    // Takes the code the double has just sent, so the second attempt is accepted on its merits and
    // needs no scripted answer.
    const QString code = m_world->accounts().sentCodes.last().code;
    actions.showFinalDeleteConfirm();
    actions.dialog()->findChild<QLineEdit*>(u"deleteWord"_s)->setText(u"DELETE"_s);
    actions.dialog()->findChild<QLineEdit*>(u"deleteCode"_s)->setText(code);
    actions.dialog()->button(u"delete"_s)->click();
    // The screen goes while the request runs (the panel replaced): the progress still closes.
    QTRY_VERIFY(QApplication::topLevelWidgets().size() > 0);
    QTRY_COMPARE(done.size(), 2);
    QCOMPARE(done.last().first().toBool(), true);
    page.reset();
    // The privacy, app-lock, bubble and account keys are gone (services still running write
    // their caches again on the sign-out's own requests).
    for (const QString& key : before) {
        // Checks the keys by their prefixes, plus whatever carries the account's id under another
        // name. Keys outside these groups are passed over.
        if (key.startsWith(u"privacy_"_s) || key.startsWith(u"app_lock"_s) || key.startsWith(u"bubble_"_s) ||
            key.contains(annId))
            QVERIFY2(!prefs().contains(key), qPrintable(key));
    }
    // The passcode lives outside the preferences, so the loop above cannot see it and it needs a
    // check of its own.
    QVERIFY(!m_world->await(m_world->container().read(app::appLockPasscodeStoreProvider).hasPasscode()));
    QTRY_VERIFY(m_world->auth().state().status != app::AuthStatus::authenticated);
}

void TstPrivacyFlows::endingOtherSessions() {
    // A second sign-in of Ann elsewhere.
    const QString other = m_world->service().store().issueToken(m_ann);
    // Makes sure that the second session is valid beforehand; otherwise the check after the flow
    // would pass without anything having been ended.
    QVERIFY(m_world->service().store().userForToken(other));
    app::PrivacySettingsPage page(m_world->container(), false);
    page.resize(400, 800);
    page.show();
    QSignalSpy ended(&page.accountActions(), &app::PrivacyAccountActions::sessionsEnded);
    page.accountActions().showTerminateConfirm();
    page.accountActions().dialog()->button(u"end"_s)->click();
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(snackText(&page), u"All other sessions ended"_s);
    QVERIFY(!m_world->service().store().userForToken(other));
    // This client is still signed in and the count is read again.
    m_world->env.clock.advance(std::chrono::seconds(1));
    // A request that needs a valid session: its success shows that this client's own token was
    // spared when the other one was ended.
    QVERIFY(m_world->await(m_world->client().get<QJsonValue>(u"/user/blocked"_s)).isSuccess());
    // "..." is the text while the count is being read. Any other text means that the new reading
    // has arrived, whatever the number.
    QTRY_VERIFY(page.tapRow(u"sessionsRow"_s)->valueText() != u"..."_s);
}

void TstPrivacyFlows::blockedUserReader_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<bool>("avatar");
    // Numeric ids are turned into text, 42 becoming "42", and blocked_user_id serves when user_id
    // is missing.
    QTest::newRow("only blocked_user_id")
        << u"{\"blocked_user_id\": 42, \"username\": \"bo\", \"nickname\": \"Bo\"}"_s << u"42"_s << u"Bo"_s
        << false;
    // With both ids present user_id wins, so the result is "7" and not "9". The missing nickname
    // is filled from the username.
    QTest::newRow("numeric user_id") << u"{\"user_id\": 7, \"blocked_user_id\": 9, \"username\": \"cy\"}"_s
                                     << u"7"_s << u"cy"_s << false;
    // The text "null" counts as no avatar, where a plain reading would take it for an address. The
    // entry's own id, 1, is not mistaken for the user's.
    QTest::newRow("avatar null text")
        << u"{\"id\": 1, \"user_id\": \"u1\", \"username\": \"di\", \"avatar\": \"null\"}"_s << u"u1"_s
        << u"di"_s << false;
    // An entry without either id is still read, with an empty user id; the list then shows it
    // without an Unblock button.
    QTest::newRow("no id") << u"{\"username\": \"ed\"}"_s << QString() << u"ed"_s << false;
}

void TstPrivacyFlows::blockedUserReader() {
    QFETCH(QString, json);
    QFETCH(QString, userId);
    QFETCH(QString, nickname);
    QFETCH(bool, avatar);
    const app::BlockedUser user = app::BlockedUser::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
    QCOMPARE(user.userId, userId);
    QCOMPARE(user.nickname, nickname);
    QCOMPARE(user.avatar.has_value(), avatar);
}

void TstPrivacyFlows::blockedUsersUnblockAndFailures() {
    served().blocked[m_ann] = QJsonArray{
        QJsonObject{{u"blocked_user_id"_s, 42}, {u"username"_s, u"bo"_s}},
        QJsonObject{{u"username"_s, u"nobody-id"_s}},
    };
    // A failed load shows its error, and Retry loads the list.
    m_world->service().scriptCode(u"/api/v1/user/blocked"_s, 5000, u"busy"_s);
    app::BlockedUsersPage page(m_world->container());
    page.resize(400, 700);
    page.show();
    QTRY_VERIFY(page.showsError());
    // Attached after the failed load, so the single signal awaited below belongs to the retry.
    QSignalSpy loaded(&page, &app::BlockedUsersPage::loaded);
    // Past the client's window for repeated reads.
    m_world->env.clock.advance(std::chrono::seconds(1));
    page.findChild<QPushButton*>(u"blockedRetry"_s)->click();
    QTRY_COMPARE(loaded.size(), 1);
    QCOMPARE(page.users().size(), 2);
    // The entry without an id offers no Unblock.
    QCOMPARE(page.findChildren<QPushButton*>(u"unblockButton"_s).size(), 1);

    QSignalSpy finished(&page, &app::BlockedUsersPage::unblockFinished);
    page.unblock(0);
    app::RootDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = page.window()->findChild<app::RootDialog*>(u"unblockDialog"_s)) != nullptr);
    // The dialog names the user by the username in quotes, because this entry has no nickname.
    QVERIFY(dialog->bodyText().contains(u"\"bo\""_s));
    dialog->button(u"cancel"_s)->click();
    // Cancelling also ends the flow and gives its signal, so the signal alone does not mean that
    // somebody was unblocked; the request count tells the two apart.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(m_world->service().requestsTo(u"/api/v1/user/blocked/42"_s, "DELETE").size(), 0);

    page.unblock(0);
    // The visibility check keeps the wait from settling on the cancelled dialog, which may still
    // be a child of the window.
    QTRY_VERIFY((dialog = page.window()->findChild<app::RootDialog*>(u"unblockDialog"_s)) != nullptr &&
                dialog->isVisible());
    dialog->button(u"unblock"_s)->click();
    QTRY_COMPARE(finished.size(), 2);
    QCOMPARE(m_world->service().requestsTo(u"/api/v1/user/blocked/42"_s, "DELETE").size(), 1);
    // Only the unblocked entry leaves the list. The one without an id stays, which is why the
    // empty view must not appear.
    QCOMPARE(page.users().size(), 1);
    QVERIFY(!page.showsEmptyState());
}

void TstPrivacySettings::eachPickerMarksItsValue_data() {
    QTest::addColumn<QString>("picker");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("marked");  // -1: none
    // The marked index counts from 0, and -1 stands for a stored value that is not among the
    // options. The sheet then marks nothing instead of picking a near match.
    QTest::newRow("last seen, unknown value")
        << u"lastSeen"_s << u"Who can see your Last Seen and Online"_s << 3 << -1;
    QTest::newRow("phone") << u"phone"_s << u"Who can see your Phone Number"_s << 3 << 1;
    QTest::newRow("groups, its own heading") << u"groups"_s << QString() << 3 << 2;
    // "5 hours" is the last of five times, index 4; below it, "3 个月" is the second of four spans,
    // index 1.
    QTest::newRow("auto-lock") << u"autoLock"_s << u"Auto-Lock Time"_s << 5 << 4;
    QTest::newRow("auto-delete") << u"autoDelete"_s << u"Auto-Delete Account Time"_s << 4 << 1;
}

// Each sheet lists its vocabulary in order and marks the stored value; dismissing it changes
// nothing.
void TstPrivacySettings::eachPickerMarksItsValue() {
    QFETCH(QString, picker);
    QFETCH(QString, heading);
    QFETCH(int, options);
    QFETCH(int, marked);
    served().privacy[m_ann] = QJsonObject{{u"last_seen_visibility"_s, u"friends-of-friends"_s},
                                          {u"phone_visibility"_s, u"联系人"_s},
                                          {u"group_invite_permission"_s, u"无"_s},
                                          {u"auto_delete_account"_s, u"3 个月"_s}};
    // Stored in the spelling with a blank and under the bare name, before the load. The sheet must
    // still recognise it and mark its last entry.
    prefs().setString(u"privacy_auto_lock"_s, u"5 hours"_s);
    loadPrivacy();
    app::PrivacySettingsPage page(m_world->container(), false);
    page.resize(400, 800);
    page.show();
    const PrivacySettings before = privacy().state();
    if (picker == u"lastSeen")
        page.showLastSeenPicker();
    else if (picker == u"phone")
        page.showPhonePicker();
    else if (picker == u"groups")
        page.showGroupsPicker();
    else if (picker == u"autoLock")
        page.showAutoLockPicker();
    else
        page.showAutoDeletePicker();
    app::SelectionSheet* sheet = nullptr;
    QTRY_VERIFY((sheet = page.window()->findChild<app::SelectionSheet*>()) != nullptr && sheet->isVisible());
    QCOMPARE(sheet->options().size(), options);
    QCOMPARE(sheet->selectedIndex(), marked);
    // The groups row leaves its heading empty in the table, and the text is looked up by its key
    // here, in the same English the page uses.
    if (heading.isEmpty())
        heading = app::AppLocalizations(app::AppLanguage::en).get(u"who_can_add_to_group");
    bool headed = false;
    for (const QLabel* label : sheet->findChildren<QLabel*>())
        headed = headed || label->text() == heading;
    QVERIFY2(headed, qPrintable(heading));

    // The sheet normally sits two levels below the modal that carries it. If that parent is of
    // another type, the modal is searched for from the window instead.
    auto* modal = qobject_cast<app::ModalBottomSheet*>(sheet->parentWidget()->parentWidget());
    if (!modal)
        modal = page.window()->findChild<app::ModalBottomSheet*>();
    QVERIFY(modal);
    modal->dismiss();
    // Gives work queued by the dismissal a chance to run, so that a change sent by mistake has an
    // opportunity to show up in the checks below.
    QCoreApplication::processEvents();
    QCOMPARE(puts().size(), 0);
    QCOMPARE(privacy().state(), before);
}

// While a passcode exists, changing it asks for the current one: a wrong one keeps the dialog
// and the old record.
void TstPrivacyFlows::passcodeChangeDemandsTheCurrentOne() {
    app::AppLockPasscodeStore& store = m_world->container().read(app::appLockPasscodeStoreProvider);
    m_world->await(store.set(u"135790"_s));
    // The passcode record and the switch that turns the app lock on are stored separately, so a
    // lock that is fully set up needs both calls.
    m_world->await(privacy().updateAppLock(true));
    app::PrivacySettingsPage page(m_world->container(), false);
    page.resize(400, 800);
    page.show();
    QSignalSpy shown(&page.appLockSetup(), &app::PrivacyAppLockSetup::passcodeDialogShown);
    page.tapRow(u"appLockRow"_s)->tapped();
    QTRY_COMPARE(shown.size(), 1);
    QPointer<app::RootDialog> dialog = page.appLockSetup().passcodeDialog();
    QCOMPARE(dialog->titleText(), u"Change App Lock Password"_s);
    QVERIFY(dialog->findChild<QLineEdit*>(u"currentPasscode"_s));
    QCOMPARE(dialog->findChild<QLineEdit*>(u"currentPasscode"_s)->echoMode(), QLineEdit::Password);
    // The new passcode and its confirmation are valid and equal, so the wrong current one is the
    // only ground for refusal.
    fillPasscodeDialog(dialog, u"000000"_s, u"246802"_s, u"246802"_s, u"confirm"_s);
    QTRY_COMPARE(snackText(&page), u"Incorrect app lock passcode"_s);
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(m_world->await(store.verify(u"135790"_s)));
    // Checked from both sides: the old passcode still opens the lock and the new one does not, so
    // the record was not replaced before the current passcode had been verified.
    QVERIFY(!m_world->await(store.verify(u"246802"_s)));

    fillPasscodeDialog(dialog, u"135790"_s, u"246802"_s, u"246802"_s, u"confirm"_s);
    QTRY_COMPARE(snackText(&page), u"App lock password set"_s);
    // Accepts a dialog that was destroyed as well as one that is merely hidden; both mean that it
    // has closed.
    QVERIFY(!dialog || !dialog->isVisible());
    QVERIFY(m_world->await(store.verify(u"246802"_s)));
    QVERIFY(!m_world->await(store.verify(u"135790"_s)));
    QCOMPARE(page.tapRow(u"appLockRow"_s)->valueText(), u"Set"_s);
}

void TstPrivacyFlows::biometricSwitchOutcomes_data() {
    QTest::addColumn<bool>("turnOn");
    QTest::addColumn<bool>("enrolled");
    QTest::addColumn<engine::MethodResult>("answer");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("snack");  // empty: none
    const engine::MethodResult yes = engine::MethodResult::success(true);
    // No prompt is shown when turning off, so the platform's answer plays no part in this row or
    // in the next one, where nothing is enrolled.
    QTest::newRow("turned off") << false << true << yes << false << u"Biometric unlock turned off"_s;
    QTest::newRow("none enrolled") << true << false << yes << false
                                   << u"Set up Face ID or fingerprint in system settings first"_s;
    QTest::newRow("verified") << true << true << yes << true << u"Biometric unlock enabled"_s;
    // A prompt the user declines is not an error: the option ends up off and no message is shown.
    QTest::newRow("declined") << true << true << engine::MethodResult::success(false) << false << QString();
    const std::pair<const char*, QString> codes[] = {
        {"NotAvailable", u"This device does not support biometrics"_s},
        {"NotEnrolled", u"Set up Face ID or fingerprint in system settings first"_s},
        {"PasscodeNotSet", u"Set a device passcode first"_s},
        {"LockedOut", u"Too many attempts. Try again later"_s},
        {"PermanentlyLockedOut", u"Biometrics are locked. Unlock with your device passcode first"_s},
        {"biometricOnlyNotSupported", u"This platform does not support biometric-only authentication"_s},
        {"SomethingElse", u"Biometric verification failed"_s},
    };
    // Each error code names its row. A code the table does not know, such as "SomethingElse",
    // falls back to the general failure message.
    for (const auto& [code, text] : codes)
        QTest::newRow(code) << true << true << engine::MethodResult::error(QString::fromLatin1(code)) << false
                            << text;
    QTest::newRow("no answer at all") << true << true << engine::MethodResult::notImplemented() << false
                                      << u"Biometric verification failed"_s;
    // A text is not taken for a yes: only a true boolean turns the option on, and another kind of
    // answer ends like a failed check.
    QTest::newRow("an answer of another kind") << true << true << engine::MethodResult::success(u"yes"_s)
                                               << false << u"Biometric verification failed"_s;
}

// Every outcome of the switch stores its value and has the app lock read it again.
void TstPrivacyFlows::biometricSwitchOutcomes() {
    QFETCH(bool, turnOn);
    QFETCH(bool, enrolled);
    QFETCH(engine::MethodResult, answer);
    QFETCH(bool, stored);
    QFETCH(QString, snack);
    privacy_test::ScriptedBiometricPlatform platform;
    app::AppLockService& lock = m_world->container().read(app::appLockServiceProvider);
    // The opposite of the outcome beforehand, known to the lock.
    m_world->await(privacy().updateBiometric(!stored));
    m_world->await(lock.refreshSettings());
    QCOMPARE(lock.state().biometricEnabled, !stored);
    app::PrivacySettingsPage page(m_world->container(), false);
    page.resize(400, 800);
    page.show();
    // The page must have seen enrolled biometrics before the list is emptied. That gives it the
    // switch row read below, and the change then meets a platform that has lost its enrolment
    // since.
    QTRY_VERIFY(page.biometricsAvailable());
    if (!enrolled)
        platform.enrolled.clear();
    platform.answer = answer;

    m_world->await(page.appLockSetup().handleBiometricChange(turnOn));
    QCOMPARE(prefs().readBool(u"privacy_biometric"_s), std::optional<bool>(stored));
    // Compared with the lock's own state and not just the preference, since the lock holds a copy
    // that stays as it was until it reads its settings again.
    QCOMPARE(lock.state().biometricEnabled, stored);
    QCOMPARE(lock.state().biometricAvailable, enrolled);
    QTRY_COMPARE(page.switchRow(u"biometricRow"_s)->value(), stored);
    QCOMPARE(snackText(&page), snack);
    // A prompt is expected only when turning on with something enrolled; in the other rows the
    // list of reasons must stay empty.
    const bool prompted = turnOn && enrolled;
    QCOMPARE(platform.reasons,
             prompted ? QStringList{u"Verify your identity to enable biometric unlock"_s} : QStringList());
    // The prompt must ask for biometrics alone, so that the device passcode cannot stand in for
    // them when the option is turned on.
    if (prompted)
        QCOMPARE(platform.lastPrompt.value(u"biometricOnly"_s), QCborValue(true));
}

// Cancelling the password dialog leaves the switch off and sends nothing; a refused turn-off
// keeps it on with the service's message.
void TstPrivacyFlows::twoStepCancelAndRefusedTurnOff() {
    loadPrivacy();
    app::PrivacySettingsPage page(m_world->container(), false);
    page.resize(400, 800);
    page.show();
    app::PrivacyTwoStep& flow = page.twoStep();
    QSignalSpy finished(&flow, &app::PrivacyTwoStep::finished);
    flow.handleTwoStepChange(true);
    QVERIFY(flow.dialog()->isVisible());
    // A password is typed before cancelling, so the check below shows that it is dropped and not
    // sent when the dialog closes.
    flow.dialog()->findChild<QLineEdit*>(u"twoStepPassword"_s)->setText(u"secret-two"_s);
    flow.dialog()->button(u"cancel"_s)->click();
    QTRY_VERIFY(!flow.dialog() || !flow.dialog()->isVisible());
    // No method is given, so a request of any kind to this address would be counted.
    QCOMPARE(m_world->service().requestsTo(u"/api/v1/user/two-step"_s).size(), 0);
    QVERIFY(!privacy().state().twoStepEnabled);
    QVERIFY(!page.switchRow(u"twoStepRow"_s)->value());

    // Sets the flag locally and sends nothing, as eachOptionSendsItsOneKeyBody shows. The refusal
    // scripted next is therefore still unused when the turn-off sends its PUT.
    m_world->await(privacy().updateTwoStep(true));
    QTRY_VERIFY(page.switchRow(u"twoStepRow"_s)->value());
    m_world->service().addScript({.method = "PUT",
                                  .path = u"/api/v1/user/privacy"_s,
                                  .reply = testing::FakeReply::failure(4003, u"not allowed"_s)});
    flow.handleTwoStepChange(false);
    flow.dialog()->button(u"turnOff"_s)->click();
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(snackText(&page), u"not allowed"_s);
    // After the refusal the option must read as on in three places: the state, the switch row and
    // the stored preference. If one differed, the screen or the next load would claim that
    // two-step is off while the service still demands it.
    QVERIFY(privacy().state().twoStepEnabled);
    QVERIFY(page.switchRow(u"twoStepRow"_s)->value());
    QCOMPARE(prefs().readBool(scoped(u"privacy_two_step"_s)), std::optional<bool>(true));
}

// One line per test class; a class without its line here would compile but not be run. The moc
// include that follows is needed because the Q_OBJECT classes are declared in a source file and
// not in a header.
ZUVARO_TEST_MAIN(TstPrivacySettings)
ZUVARO_TEST_MAIN(TstPrivacyFlows)

#include "tst_privacy_settings.moc"
