// The app lock over a signed-in session of the service double: when it locks (at sign-in and
// on resume, on the virtual clock), how it unlocks (the passcode record in the test's secure
// store, the biometric check on a scripted "local_auth" channel), and what the host's own
// plug-in answers on this desktop.
#include "app/core/i18n/language_notifier.h"
#include "app/core/services/auth/auth_service.h"
#include "app/features/app_lock/pages/app_lock_gate_page.h"
#include "app/features/app_lock/services/app_lock_passcode_store.h"
#include "app/features/app_lock/services/app_lock_service.h"
#include "engine/binary_messenger.h"
#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/method_channel.h"
#include "framework/app_lifecycle.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"
#include "plugins/local_auth/local_auth_plugin.h"
#include "tests/support/auth_fixture.h"
#include "tests/support/openssl_thread_state.h"
#include "tests/support/test_class_runner.h"

#include <QCoroSignal>

#include <QApplication>
#include <QCborArray>
#include <QCborMap>
#include <QClipboard>
#include <QCryptographicHash>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using app::AppLockPasscodeStore;
using app::AppLockService;
using app::AppLockState;

namespace {

// The passcode's key derivation is slow on purpose and runs on a worker: on a busy machine (the
// sanitized suite, many tests a core) one check has taken more than QTRY's five seconds.
constexpr int kPasscodeCheckWait = 60000;

// Opened once by the test: lets a held biometric prompt answer.
class PromptGate : public QObject {
    Q_OBJECT

Q_SIGNALS:
    // A signal sent before anyone waits for it is lost, so the tests emit this after `reasons` has
    // grown, when the handler has reached its wait.
    void opened();
};

// Plays the platform's biometric service on "local_auth" as a test scripts it.
struct ScriptedBiometrics {
    // With the defaults the device has no biometrics: the lock counts them as available when this
    // and canCheck are true and enrolled is not empty.
    bool supported = false;
    bool canCheck = false;
    QStringList enrolled;
    // What "authenticate" returns: success(true) unlocks, success(false) is a refusal, and an
    // error code is turned into a text by the lock.
    engine::MethodResult answer = engine::MethodResult::success(true);
    PromptGate* hold = nullptr;  // set: authenticate waits for the gate
    // One entry for each "authenticate" call, so its size tells how many prompts were opened.
    QStringList reasons;
    QCborMap lastPrompt;  // the arguments of the last "authenticate"

    ScriptedBiometrics() {
        // The channel object is a temporary, but the handler stays registered under the channel's
        // name. It holds a plain pointer to this object, which is why the destructor has to remove
        // it.
        engine::MethodChannel(AppLockService::localAuthChannel())
            .setMethodCallHandler([this](engine::MethodCall call) { return handle(this, std::move(call)); });
    }
    ~ScriptedBiometrics() {
        engine::MethodChannel(AppLockService::localAuthChannel()).setMethodCallHandler({});
    }

    // Static, with the object passed as a parameter, because a coroutine keeps its parameters in
    // its own frame while a lambda's captures stay in the lambda. What is needed after the wait
    // for the gate is thus still there even if the handler has been replaced.
    static QCoro::Task<engine::MethodResult> handle(ScriptedBiometrics* self, engine::MethodCall call) {
        if (call.method == u"isDeviceSupported")
            co_return engine::MethodResult::success(self->supported);
        if (call.method == u"canCheckBiometrics")
            co_return engine::MethodResult::success(self->canCheck);
        if (call.method == u"getAvailableBiometrics")
            co_return engine::MethodResult::success(QCborArray::fromStringList(self->enrolled));
        if (call.method != u"authenticate")
            co_return engine::MethodResult::notImplemented();
        // Recorded before the wait, so a test can see that the prompt is open while its answer is
        // still held back.
        self->reasons.append(call.arguments.toMap().value(u"reason"_s).toString());
        self->lastPrompt = call.arguments.toMap();
        // Taken before the wait: a test that sets another answer while a prompt is held changes
        // the next prompt, not this one.
        const engine::MethodResult answer = self->answer;
        if (self->hold)
            co_await qCoro(self->hold, &PromptGate::opened);
        co_return answer;
    }

    // Sets all three answers at once, since one missing answer is enough to make biometrics
    // unavailable.
    void enroll() {
        supported = true;
        canCheck = true;
        enrolled = {u"fingerprint"_s};
    }
};

}  // namespace

// A signed-in session of the double for each case, with the app lock's helpers.
class AppLockCase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest looks up init and cleanup by name through the meta-object, base classes included, so
    // the two derived classes get a fresh session for each data row without declaring slots of
    // their own.
    void init();
    void cleanup();

protected:
    // Read from the container that the gate page is also given, so a test and the page act on the
    // same lock.
    AppLockService& lock() { return m_world->container().read(app::appLockServiceProvider); }
    AppLockPasscodeStore& passcodes() { return m_world->container().read(app::appLockPasscodeStoreProvider); }
    Preferences& prefs() { return m_world->preferences(); }
    // Writes the two switches straight into the preferences. The cases then call initialize or
    // refreshSettings, which bring them into the lock's state.
    void configure(bool appLock, bool biometric) {
        prefs().setBool(u"privacy_app_lock"_s, appLock);
        prefs().setBool(u"privacy_biometric"_s, biometric);
    }
    // A lock with a passcode, locked at sign-in.
    void lockWithPasscode(const QString& passcode) {
        configure(true, false);
        // The passcode has to be stored before initialize runs: with the biometric switch off and
        // no passcode there is no way back in, and the lock would stay open.
        m_world->await(passcodes().set(passcode));
        m_world->await(lock().initialize(true));
        // QVERIFY returns from this helper alone; the calling case goes on, with the failure
        // already recorded.
        QVERIFY(lock().state().isLocked);
    }
    void background() { m_world->await(lock().handleLifecycleChange(AppLifecycleState::paused)); }
    void resume() { m_world->await(lock().handleLifecycleChange(AppLifecycleState::resumed)); }

    std::unique_ptr<AuthWorld> m_world;
    std::unique_ptr<ScriptedBiometrics> m_biometrics;
};

// When the app locks: at sign-in, on resume after the chosen delay, and under which settings it
// stays open.
class TstAppLock : public AppLockCase {
    Q_OBJECT

private Q_SLOTS:
    void resumeLocksAfterTheDelay_data();
    void resumeLocksAfterTheDelay();
    void lockNeedsAWayBackIn_data();
    void lockNeedsAWayBackIn();
    void biometricsNeedAllThreeAnswers_data();
    void biometricsNeedAllThreeAnswers();
    void refreshedAuthenticatedStateKeepsTheLock();
    void signingOutLeavesItUnlocked();
    void refreshSettingsTouchesOnlyTheSettings();
};

// How a locked app opens again: the passcode and the form it is stored in, the biometric prompt,
// and the gate page that offers both.
class TstAppLockUnlock : public AppLockCase {
    Q_OBJECT

private Q_SLOTS:
    void passcodeUnlocksAndAWrongOneSaysSo();
    void passcodeRecordIsSaltedAndSlow();
    void passcodeWorkersKeepNoOpenSslState();
    void legacyHashUnlocksOnceAndMigrates();
    void biometricUnlock_data();
    void biometricUnlock();
    void secondBiometricRequestWhileOneRunsAnswersFalse();
    void hostPluginReportsNoBiometrics();
    void gateEntry_data();
    void gateEntry();
    void gateRightDigitsUnlockOneCheckAtATime();
    void gatePasteKeepsSixDigits();
    void gateShowsTheWaysBackIn_data();
    void gateShowsTheWaysBackIn();
    void gateBiometricErrorsAndRefusal();
};

// Checks the delay rule as a plain function of a code and a time, without a session, so it does
// not derive from AppLockCase.
class AppLockDelayRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shouldLockFollowsTheDelay_data();
    void shouldLockFollowsTheDelay();
};

// The session has to be restored before the login, and the login has to succeed before a case
// starts, because without a signed-in user initialize resets the lock instead of locking.
void AppLockCase::init() {
    m_world = std::make_unique<AuthWorld>();
    QVERIFY(m_world->start());
    m_world->addAccount(u"ann"_s, u"secret1"_s);
    app::AuthService& auth = m_world->boot();
    QVERIFY(m_world->waitRestored());
    QVERIFY(m_world->await(auth.login(u"ann"_s, u"secret1"_s, u"device-1"_s, u"host-1"_s)).isSuccess());
    QCOMPARE(auth.state().status, app::AuthStatus::authenticated);
    m_biometrics = std::make_unique<ScriptedBiometrics>();
}

void AppLockCase::cleanup() {
    // Takes the scripted handler off the channel while the session still exists.
    m_biometrics.reset();
    m_world.reset();
}

// The app locks once the time away reaches the delay, the limit included: for "1_minute", 59,000
// ms keeps it open and 60,000 ms locks it.
void AppLockDelayRulesTest::shouldLockFollowsTheDelay_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<bool>("locks");
    QTest::newRow("1 minute, 59 s") << u"1_minute"_s << qint64(59'000) << false;
    QTest::newRow("1 minute, 60 s") << u"1_minute"_s << qint64(60'000) << true;
    QTest::newRow("5 minutes, just short") << u"5_minutes"_s << qint64(299'999) << false;
    QTest::newRow("5 minutes") << u"5_minutes"_s << qint64(300'000) << true;
    QTest::newRow("1 hour, just short") << u"1_hour"_s << qint64(3'599'999) << false;
    QTest::newRow("5 hours") << u"5_hours"_s << qint64(18'000'000) << true;
    // One hour away is not enough for a delay of five: the number in the code counts, not just its
    // unit.
    QTest::newRow("5 hours, 1 hour") << u"5_hours"_s << qint64(3'600'000) << false;
    QTest::newRow("immediately, no time") << u"immediately"_s << qint64(0) << true;
    // A clock set back gives a negative time. Compared with a delay of zero, -5,000 would count as
    // too short, yet "immediately" has to lock whatever the time says.
    QTest::newRow("immediately, clock set back") << u"immediately"_s << qint64(-5'000) << true;
    // A code the lock does not know is treated like "immediately", so a damaged setting locks too
    // early rather than not at all.
    QTest::newRow("unknown value, clock set back") << u"2_days"_s << qint64(-5'000) << true;
    // With a real delay the negative time is simply shorter than 60,000 ms, and the app stays
    // open.
    QTest::newRow("1 minute, clock set back") << u"1_minute"_s << qint64(-5'000) << false;
}

void AppLockDelayRulesTest::shouldLockFollowsTheDelay() {
    QFETCH(QString, code);
    QFETCH(qint64, elapsedMs);
    QFETCH(bool, locks);
    QCOMPARE(AppLockService::_shouldLock(code, std::chrono::milliseconds(elapsedMs)), locks);
}

// The same rule as in the delay table, seen through the whole path: the stored setting, the stored
// moment of leaving, and the resume.
void TstAppLock::resumeLocksAfterTheDelay_data() {
    QTest::addColumn<QString>("autoLock");  // empty: no value stored
    QTest::addColumn<qint64>("awayMs");     // negative: the clock was set back meanwhile
    QTest::addColumn<bool>("locks");
    QTest::newRow("1 minute, away 59 s") << u"1_minute"_s << qint64(59'000) << false;
    QTest::newRow("1 minute, away 60 s") << u"1_minute"_s << qint64(60'000) << true;
    QTest::newRow("immediately, away at once") << u"immediately"_s << qint64(0) << true;
    QTest::newRow("no value, away at once") << QString() << qint64(0) << true;
    QTest::newRow("unknown value") << u"soon"_s << qint64(1'000) << true;
    QTest::newRow("immediately, clock set back") << u"immediately"_s << qint64(-30'000) << true;
    QTest::newRow("1 minute, clock set back") << u"1_minute"_s << qint64(-30'000) << false;
}

void TstAppLock::resumeLocksAfterTheDelay() {
    QFETCH(QString, autoLock);
    QFETCH(qint64, awayMs);
    QFETCH(bool, locks);
    configure(true, false);
    m_world->await(passcodes().set(u"123456"_s));
    if (!autoLock.isEmpty())
        prefs().setString(AppLockService::kAutoLockKey, autoLock);
    m_world->await(lock().initialize(true));
    // Signing in has locked the app already. It must be open before it goes to the background, or
    // the check after the resume would see the old lock.
    QVERIFY(m_world->await(lock().unlockWithPasscode(u"123456"_s)));

    background();
    // The moment of leaving is kept in the preferences, in milliseconds since the epoch on the
    // virtual clock.
    const qint64 left = prefs().getInt(AppLockService::kLastBackgroundKey);
    QCOMPARE(left, m_world->env.clock.now().millisecondsSinceEpoch());
    // A second report on the way out keeps the moment the app first left.
    m_world->env.clock.advance(5s);
    m_world->await(lock().handleLifecycleChange(AppLifecycleState::hidden));
    QCOMPARE(prefs().getInt(AppLockService::kLastBackgroundKey), left);
    // Five seconds have already passed above, so a row of 59,000 advances the clock by 54,000
    // more. Shorter and negative times cannot be reached by moving forward, so the stored moment
    // is shifted instead: for -30,000 it lies 30 s ahead of the present.
    if (awayMs >= 5'000)
        m_world->env.clock.advance(std::chrono::milliseconds(awayMs - 5'000));
    else
        prefs().setInt(AppLockService::kLastBackgroundKey,
                       m_world->env.clock.now().millisecondsSinceEpoch() - awayMs);
    resume();
    QCOMPARE(lock().state().isLocked, locks);
}

// The app locks when one of the two switches is on and there is something to open it with: a
// stored passcode, or enrolled biometrics with their own switch on.
void TstAppLock::lockNeedsAWayBackIn_data() {
    QTest::addColumn<bool>("appLock");
    QTest::addColumn<bool>("biometric");
    QTest::addColumn<bool>("passcode");
    QTest::addColumn<bool>("enrolled");
    QTest::addColumn<bool>("locks");
    // Having both ways back in is not enough: with both switches off nothing asks for a lock.
    QTest::newRow("both switches off, passcode stored") << false << false << true << true << false;
    QTest::newRow("biometric on, no passcode, nothing enrolled") << false << true << false << false << false;
    // Nothing could unlock it: neither a passcode field nor a biometric button.
    QTest::newRow("lock on, no passcode, biometric off, biometrics there")
        << true << false << false << true << false;
    QTest::newRow("lock on with a passcode") << true << false << true << false << true;
    // The biometric switch locks by itself; the app lock switch may be off and no passcode stored.
    QTest::newRow("biometric on with an enrolled finger") << false << true << false << true << true;
}

void TstAppLock::lockNeedsAWayBackIn() {
    QFETCH(bool, appLock);
    QFETCH(bool, biometric);
    QFETCH(bool, passcode);
    QFETCH(bool, enrolled);
    QFETCH(bool, locks);
    configure(appLock, biometric);
    // The passcode and the enrolment have to be in place before initialize, which looks at both
    // when it decides.
    if (passcode)
        m_world->await(passcodes().set(u"246810"_s));
    if (enrolled)
        m_biometrics->enroll();

    m_world->await(lock().initialize(true));
    QCOMPARE(lock().state().isLocked, locks);
    // Set in every row: an app that stays open has been initialized as well.
    QVERIFY(lock().state().initialized);
    QCOMPARE(lock().state().hasPasscode, passcode);
    QCOMPARE(lock().state().biometricAvailable, enrolled);

    // The same configuration decides on resume, from an unlocked start.
    m_world->await(lock().reset());
    // No delay is stored in this case, which counts as "immediately", so a resume without any time
    // away is enough to lock.
    background();
    resume();
    QCOMPARE(lock().state().isLocked, locks);
}

void TstAppLock::biometricsNeedAllThreeAnswers_data() {
    QTest::addColumn<bool>("supported");
    QTest::addColumn<bool>("canCheck");
    QTest::addColumn<QStringList>("enrolled");
    QTest::addColumn<bool>("available");
    QTest::newRow("all three") << true << true << QStringList{u"face"_s} << true;
    QTest::newRow("not supported") << false << true << QStringList{u"face"_s} << false;
    QTest::newRow("cannot check") << true << false << QStringList{u"face"_s} << false;
    QTest::newRow("nothing enrolled") << true << true << QStringList() << false;
}

// Starts from three yes answers and takes one away in each further row, so a row that fails names
// the answer that was ignored.
void TstAppLock::biometricsNeedAllThreeAnswers() {
    QFETCH(bool, supported);
    QFETCH(bool, canCheck);
    QFETCH(QStringList, enrolled);
    QFETCH(bool, available);
    m_biometrics->supported = supported;
    m_biometrics->canCheck = canCheck;
    m_biometrics->enrolled = enrolled;
    // refreshSettings asks the platform anew, so no sign-in or lock is needed to see the result.
    m_world->await(lock().refreshSettings());
    QCOMPARE(lock().state().biometricAvailable, available);
}

void TstAppLock::refreshedAuthenticatedStateKeepsTheLock() {
    // The argument of initialize tells a new sign-in (true), which locks, from a repeated
    // authenticated state (false), which leaves the lock as it is in both directions.
    lockWithPasscode(u"135790"_s);
    // The user's data refreshed on resume: a new authenticated state, not a new sign-in.
    m_world->await(lock().initialize(false));
    QVERIFY(lock().state().isLocked);
    // And an unlocked app stays unlocked through it.
    QVERIFY(m_world->await(lock().unlockWithPasscode(u"135790"_s)));
    m_world->await(lock().initialize(false));
    QVERIFY(!lock().state().isLocked);
}

void TstAppLock::signingOutLeavesItUnlocked() {
    lockWithPasscode(u"135790"_s);
    m_world->await(m_world->auth().logout());
    // Without a signed-in user initialize resets, as the root does on sign-out.
    m_world->await(lock().initialize(true));
    // The states are compared as a whole, so any field left over from the locked session would
    // show, not just isLocked.
    AppLockState expected;
    expected.initialized = true;
    QCOMPARE(lock().state(), expected);
    // Nor does a resume lock a signed-out app.
    background();
    resume();
    QVERIFY(!lock().state().isLocked);
}

void TstAppLock::refreshSettingsTouchesOnlyTheSettings() {
    lockWithPasscode(u"135790"_s);
    // A wrong entry leaves an error message behind, so there is one that refreshSettings could
    // wrongly clear.
    QVERIFY(!m_world->await(lock().unlockWithPasscode(u"000000"_s)));
    const AppLockState before = lock().state();

    // Every setting changes at once: the app lock goes off, the biometric switch on, a finger is
    // enrolled and the passcode is removed.
    configure(false, true);
    m_biometrics->enroll();
    m_world->await(passcodes().clear());
    m_world->await(lock().refreshSettings());
    const AppLockState after = lock().state();
    // The app stays locked although the switch that locked it is now off: new settings do not open
    // a lock that is already closed.
    QCOMPARE(after.isLocked, before.isLocked);
    QCOMPARE(after.errorMessage, before.errorMessage);
    QCOMPARE(after.initialized, before.initialized);
    QCOMPARE(after.appLockEnabled, false);
    QCOMPARE(after.biometricEnabled, true);
    QCOMPARE(after.biometricAvailable, true);
    QCOMPARE(after.hasPasscode, false);
}

void TstAppLockUnlock::passcodeUnlocksAndAWrongOneSaysSo() {
    lockWithPasscode(u"482916"_s);
    QVERIFY(!m_world->await(lock().unlockWithPasscode(u"482917"_s)));
    QVERIFY(lock().state().isLocked);
    // The lock words its error in simplified Chinese; the gate page shows this one in the user's
    // language.
    QCOMPARE(lock().state().errorMessage, std::optional<QString>(u"锁定密码不正确"_s));
    lock().clearError();
    QCOMPARE(lock().state().errorMessage, std::nullopt);
    // An empty entry is refused like a wrong one.
    QVERIFY(!m_world->await(lock().unlockWithPasscode(QString())));
    QVERIFY(m_world->await(lock().unlockWithPasscode(u"482916"_s)));
    QVERIFY(!lock().state().isLocked);
    // Unlocking also takes away the message that the empty entry may have left.
    QCOMPARE(lock().state().errorMessage, std::nullopt);
}

// The derivations run on a worker of the application's pool, which lets go of OpenSSL's state
// for its thread before it hands the result back: a worker that kept it would free it as it
// ends, and at the program's exit that runs alongside OpenSSL's own clean-up.
void TstAppLockUnlock::passcodeWorkersKeepNoOpenSslState() {
    // Without the counting of OpenSSL's memory the zero at the end would prove nothing.
    QVERIFY(testing::countingOpenSslMemory());
    // From a pool without workers.
    QVERIFY(testing::openSslBlocksFreedByEndingPoolWorkers() >= 0);
    // One derivation to store the passcode and two to check it, a right and a wrong one, so each
    // outcome passes through the pool.
    m_world->await(passcodes().set(u"482916"_s));
    QVERIFY(m_world->await(passcodes().verify(u"482916"_s)));
    QVERIFY(!m_world->await(passcodes().verify(u"000000"_s)));
    // Ends the workers that did the three derivations and counts what OpenSSL memory they free on
    // the way out: none may be left by then.
    QCOMPARE(testing::openSslBlocksFreedByEndingPoolWorkers(), 0);
}

void TstAppLockUnlock::passcodeRecordIsSaltedAndSlow() {
    const QString passcode = u"482916"_s;
    m_world->await(passcodes().set(passcode));
    const QString first = m_world->secure().value(AppLockPasscodeStore::kRecordKey);
    // The same digits are stored a second time, so any difference between the two records comes
    // from the salt.
    m_world->await(passcodes().set(passcode));
    const QString second = m_world->secure().value(AppLockPasscodeStore::kRecordKey);

    // Four parts divided by "$": the scheme, a number, the salt and the derived key, the last two
    // in base64.
    static const QRegularExpression form(
        u"^pbkdf2-sha256\\$600000\\$([A-Za-z0-9+/=]+)\\$([A-Za-z0-9+/=]+)$"_s);
    const QRegularExpressionMatch one = form.match(first);
    const QRegularExpressionMatch two = form.match(second);
    QVERIFY2(one.hasMatch(), qPrintable(first));
    QVERIFY2(two.hasMatch(), qPrintable(second));
    // Sizes are checked after decoding, since base64 makes the text longer: 16 bytes of salt take
    // 24 characters and 32 bytes of key take 44.
    QCOMPARE(QByteArray::fromBase64(one.captured(1).toLatin1()).size(), 16);
    QCOMPARE(QByteArray::fromBase64(one.captured(2).toLatin1()).size(), 32);
    QVERIFY(one.captured(1) != two.captured(1));
    QVERIFY(one.captured(2) != two.captured(2));
    // Neither the digits nor their fast hash are anywhere in what is kept.
    const QString sha = AppLockPasscodeStore::legacyHash(passcode);
    for (const QString& record : {first, second}) {
        QVERIFY(!record.contains(passcode));
        QVERIFY(!record.contains(sha, Qt::CaseInsensitive));
        // The record holds base64, so the fast hash could also hide there in that form: its hex
        // text is turned into bytes and encoded again before the search.
        QVERIFY(!record.contains(QString::fromLatin1(QByteArray::fromHex(sha.toLatin1()).toBase64())));
    }
    // Storing a passcode writes the record to the secure store and nothing under the old key in
    // the preferences.
    QVERIFY(!prefs().contains(AppLockPasscodeStore::kLegacyHashKey));
    QVERIFY(m_world->await(passcodes().verify(passcode)));
    QVERIFY(!m_world->await(passcodes().verify(u"482915"_s)));
}

// The old form is a fast hash in the preferences. It still counts as a passcode, and the first
// right entry replaces it with a record in the secure store.
void TstAppLockUnlock::legacyHashUnlocksOnceAndMigrates() {
    const QString passcode = u"777123"_s;
    prefs().setString(AppLockPasscodeStore::kLegacyHashKey, AppLockPasscodeStore::legacyHash(passcode));
    configure(true, false);
    m_world->await(lock().initialize(true));
    // The old hash alone is enough for the app to lock; no record exists at this point.
    QVERIFY(lock().state().hasPasscode);
    QVERIFY(lock().state().isLocked);

    // A wrong entry leaves the old form as it was.
    QVERIFY(!m_world->await(lock().unlockWithPasscode(u"777124"_s)));
    // Migration needs the right digits, because the record is derived from them and not from the
    // old hash. After a wrong entry there is nothing to derive it from.
    QVERIFY(prefs().contains(AppLockPasscodeStore::kLegacyHashKey));
    QVERIFY(!m_world->secure().contains(AppLockPasscodeStore::kRecordKey));

    QVERIFY(m_world->await(lock().unlockWithPasscode(passcode)));
    // The old hash goes as the record is written; left in place, it would keep the fast form
    // within reach.
    QVERIFY(!prefs().contains(AppLockPasscodeStore::kLegacyHashKey));
    QVERIFY(AppLockPasscodeStore::recordMatches(m_world->secure().value(AppLockPasscodeStore::kRecordKey),
                                                passcode));
    // From now on the record alone unlocks.
    m_world->await(lock().refreshSettings());
    QVERIFY(lock().state().hasPasscode);
    QVERIFY(m_world->await(passcodes().verify(passcode)));

    // A preference that is not the old form is no passcode.
    m_world->await(passcodes().clear());
    // Plain digits under the old key must not be compared as they are: the very same "123456" is
    // refused, and the lock sees no passcode at all.
    prefs().setString(AppLockPasscodeStore::kLegacyHashKey, u"123456"_s);
    QVERIFY(!m_world->await(passcodes().hasPasscode()));
    QVERIFY(!m_world->await(passcodes().verify(u"123456"_s)));
}

// Each answer of the platform with the state it leads to. A refusal is not an error and shows no
// text; error codes have a text each.
void TstAppLockUnlock::biometricUnlock_data() {
    QTest::addColumn<engine::MethodResult>("answer");
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<QString>("error");  // empty: none
    QTest::newRow("success") << engine::MethodResult::success(true) << true << QString();
    QTest::newRow("refused or cancelled") << engine::MethodResult::success(false) << false << QString();
    // "SomethingElse" is a code without a text of its own and gets the general one, as do a
    // missing answer and an answer that is not a boolean.
    const std::pair<const char*, QString> codes[] = {
        {"NotAvailable", u"当前设备不支持生物识别"_s},
        {"NotEnrolled", u"请先在系统设置中录入面容或指纹"_s},
        {"PasscodeNotSet", u"请先设置系统锁屏密码"_s},
        {"LockedOut", u"尝试次数过多，请稍后再试"_s},
        {"PermanentlyLockedOut", u"生物识别已被系统锁定，请先使用系统密码解锁"_s},
        {"biometricOnlyNotSupported", u"当前平台不支持仅使用生物识别"_s},
        {"OtherOperatingSystem", u"当前系统不支持生物识别解锁"_s},
        {"SomethingElse", u"生物识别验证失败"_s},
    };
    for (const auto& [code, text] : codes)
        QTest::newRow(code) << engine::MethodResult::error(QString::fromLatin1(code)) << false << text;
    QTest::newRow("no answer at all")
        << engine::MethodResult::notImplemented() << false << u"生物识别验证失败"_s;
    QTest::newRow("an answer of another kind")
        << engine::MethodResult::success(u"yes"_s) << false << u"生物识别验证失败"_s;
}

void TstAppLockUnlock::biometricUnlock() {
    QFETCH(engine::MethodResult, answer);
    QFETCH(bool, unlocked);
    QFETCH(QString, error);
    configure(false, true);
    m_biometrics->enroll();
    m_world->await(lock().initialize(true));
    // No passcode is stored in this case, so the digits entered next can only fail; they leave the
    // error that the prompt has to clear.
    QVERIFY(lock().state().isLocked);
    // An earlier error goes as the prompt opens.
    QVERIFY(!m_world->await(lock().unlockWithPasscode(u"111111"_s)));
    m_biometrics->answer = answer;

    QCOMPARE(m_world->await(lock().unlockWithBiometric(u"Verify your identity to unlock"_s)), unlocked);
    // The reason reaches the platform unchanged, and one request opens one prompt.
    QCOMPARE(m_biometrics->reasons, QStringList{u"Verify your identity to unlock"_s});
    // Biometrics only: the system's own password must not open the app's lock.
    QCOMPARE(m_biometrics->lastPrompt.value(u"biometricOnly"_s), QCborValue(true));
    QCOMPARE(m_biometrics->lastPrompt.value(u"stickyAuth"_s), QCborValue(true));
    QCOMPARE(m_biometrics->lastPrompt.value(u"useErrorDialogs"_s), QCborValue(true));
    QCOMPARE(lock().state().isLocked, !unlocked);
    QVERIFY(!lock().state().isUnlocking);
    // The text is exact in each row, so the earlier passcode error must be gone even where the
    // prompt adds no error of its own.
    QCOMPARE(lock().state().errorMessage, error.isEmpty() ? std::nullopt : std::optional<QString>(error));
}

void TstAppLockUnlock::secondBiometricRequestWhileOneRunsAnswersFalse() {
    configure(false, true);
    m_biometrics->enroll();
    m_world->await(lock().initialize(true));
    PromptGate gate;
    m_biometrics->hold = &gate;
    // startTask lets the request run without waiting for it, which is needed here because the
    // prompt stays open until the gate is opened.
    const auto first = startTask(lock().unlockWithBiometric(u"one"_s));
    // Once the reason is recorded the handler is waiting for the gate, so the signal sent later
    // cannot be missed.
    QTRY_COMPARE(m_biometrics->reasons.size(), 1);
    QVERIFY(lock().state().isUnlocking);
    // The second request returns at once and never reaches the platform: the count of reasons
    // stays at one.
    QCOMPARE(m_world->await(lock().unlockWithBiometric(u"two"_s)), false);
    QCOMPARE(m_biometrics->reasons.size(), 1);
    // The refused request must leave the flag alone, since it belongs to the prompt that is still
    // open.
    QVERIFY(lock().state().isUnlocking);
    Q_EMIT gate.opened();
    QTRY_VERIFY(first->done());
    QVERIFY(*first->value);
    QVERIFY(!lock().state().isUnlocking);
    QVERIFY(!lock().state().isLocked);
}

void TstAppLockUnlock::hostPluginReportsNoBiometrics() {
    // Frees the channel for the real plug-in, which answers on the same name.
    m_biometrics.reset();
    engine::EngineView view;
    engine::Engine engine(engine::EngineProject{}, &view, &engine::BinaryMessenger::instance());
    new plugins::LocalAuthPlugin(engine.registrarForPlugin(u"local_auth"_s), &engine);
    configure(false, true);
    m_world->await(lock().initialize(true));
    QVERIFY(!lock().state().biometricAvailable);
    // The biometric switch is on, but the plug-in offers no biometrics and no passcode is stored,
    // so locking would leave no way back in.
    QVERIFY(!lock().state().isLocked);
    // A request made all the same ends with an error text rather than waiting for a prompt.
    QVERIFY(!m_world->await(lock().unlockWithBiometric(u"Verify your identity to unlock"_s)));
    QCOMPARE(lock().state().errorMessage, std::optional<QString>(u"当前设备不支持生物识别"_s));
}

namespace {

void setGateLanguage(ProviderContainer& container, const QString& code) {
    // Any code other than "en" and "zh_TW" selects simplified Chinese.
    const app::AppLanguage language = code == u"en"      ? app::AppLanguage::en
                                      : code == u"zh_TW" ? app::AppLanguage::zhTW
                                                         : app::AppLanguage::zhCN;
    container.read(app::languageProvider).setLanguage(language);
}

}  // namespace

void TstAppLockUnlock::gateEntry_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("error");
    QTest::newRow("en") << u"en"_s << u"Incorrect app lock passcode"_s;
    QTest::newRow("zh_CN") << u"zh_CN"_s << u"锁定密码不正确"_s;
    QTest::newRow("zh_TW") << u"zh_TW"_s << u"鎖定密碼不正確"_s;
}

void TstAppLockUnlock::gateEntry() {
    QFETCH(QString, language);
    QFETCH(QString, error);
    setGateLanguage(m_world->container(), language);
    lockWithPasscode(u"246810"_s);
    app::AppLockGatePage gate(m_world->container());
    gate.resize(800, 600);
    gate.show();
    app::AppLockPasscodeField* field = gate.passcodeField();
    QVERIFY(field->isVisible());
    // The page opens without the cursor in the field.
    QVERIFY(!field->hasFocus());
    QCOMPARE(field->echoMode(), QLineEdit::Password);

    // The sixth digit starts the check by itself; no Enter key is sent.
    QTest::keyClicks(field, u"111111"_s);
    // A wrong entry empties the field when its check is over, so the empty text marks the end of
    // the derivation on the worker.
    QTRY_COMPARE_WITH_TIMEOUT(field->text(), QString(), kPasscodeCheckWait);
    QVERIFY(lock().state().isLocked);
    QCOMPARE(gate.errorLabel()->text(), error);
    QVERIFY(gate.errorLabel()->isVisible());

    // Five digits only clear the error; a seventh is refused.
    QTest::keyClicks(field, u"12345"_s);
    QVERIFY(!lock().state().errorMessage);
    QVERIFY(!gate.errorLabel()->isVisible());
    QCOMPARE(field->text(), u"12345"_s);
    // Five digits are not a whole passcode, so no check runs yet.
    QVERIFY(!gate.isChecking());
    // A letter is not taken, so the text stays at its five digits.
    QTest::keyClicks(field, u"a"_s);
    QCOMPARE(field->text(), u"12345"_s);
}

void TstAppLockUnlock::gateRightDigitsUnlockOneCheckAtATime() {
    lockWithPasscode(u"246810"_s);
    app::AppLockGatePage gate(m_world->container());
    gate.show();
    app::AppLockPasscodeField* field = gate.passcodeField();
    QTest::keyClicks(field, u"246810"_s);
    // The derivation runs off the UI thread; meanwhile the field takes nothing.
    QVERIFY(gate.isChecking());
    QVERIFY(field->isReadOnly());
    // Were the field open to editing, the digits on screen could differ from those being checked.
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(field->text(), u"246810"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!lock().state().isLocked, kPasscodeCheckWait);
    // The field takes input again after the check, also when the check has opened the lock.
    QVERIFY(!field->isReadOnly());
}

void TstAppLockUnlock::gatePasteKeepsSixDigits() {
    lockWithPasscode(u"246810"_s);
    app::AppLockGatePage gate(m_world->container());
    gate.show();
    app::AppLockPasscodeField* field = gate.passcodeField();
    field->setFocus();
    // Seven digits with letters between them: the letters are dropped and the first six digits
    // kept, which gives "123456".
    QGuiApplication::clipboard()->setText(u"1a2b3c4d5e6f7"_s);
    QTest::keySequence(field, QKeySequence::Paste);
    QCOMPARE(field->text(), u"123456"_s);
    // The paste fills the field, which starts a check as typing does. These are not the stored
    // digits, so the field is empty afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(!gate.isChecking(), kPasscodeCheckWait);
    QCOMPARE(field->text(), QString());
    // Into a partly filled field only what fits.
    QTest::keyClicks(field, u"9"_s);
    // Eight digits for five free places after the "9": "12345" fits, the rest is dropped, and the
    // field reads "912345".
    QGuiApplication::clipboard()->setText(u"12-34-56-78"_s);
    field->pasteDigits(QGuiApplication::clipboard()->text());
    QCOMPARE(field->text(), u"912345"_s);
    // The full field has started another check; the case waits for it so that the gate is not
    // destroyed while it runs.
    QTRY_VERIFY_WITH_TIMEOUT(!gate.isChecking(), kPasscodeCheckWait);
}

// The button needs the biometric switch on and biometrics available; the field needs a stored
// passcode. Neither depends on the other.
void TstAppLockUnlock::gateShowsTheWaysBackIn_data() {
    QTest::addColumn<bool>("passcode");
    QTest::addColumn<bool>("biometricOn");
    QTest::addColumn<bool>("enrolled");
    QTest::addColumn<bool>("button");
    QTest::addColumn<bool>("field");
    QTest::newRow("passcode only") << true << false << false << false << true;
    QTest::newRow("biometrics on and available only") << false << true << true << true << false;
    QTest::newRow("both") << true << true << true << true << true;
    // The switch alone does not bring the button: with nothing enrolled it could not open the
    // lock.
    QTest::newRow("biometrics on but unavailable") << true << true << false << false << true;
}

void TstAppLockUnlock::gateShowsTheWaysBackIn() {
    QFETCH(bool, passcode);
    QFETCH(bool, biometricOn);
    QFETCH(bool, enrolled);
    QFETCH(bool, button);
    QFETCH(bool, field);
    if (enrolled)
        m_biometrics->enroll();
    configure(true, biometricOn);
    if (passcode)
        m_world->await(passcodes().set(u"135790"_s));
    m_world->await(lock().initialize(true));
    // Every row leaves at least one way back in, so the app is locked in all of them and the gate
    // has something to show.
    QVERIFY(lock().state().isLocked);
    app::AppLockGatePage gate(m_world->container());
    gate.show();
    QCOMPARE(gate.biometricButton()->isVisible(), button);
    QCOMPARE(gate.passcodeField()->isVisible(), field);
    // The gate never starts a check by itself.
    QCOMPARE(m_biometrics->reasons.size(), 0);
}

void TstAppLockUnlock::gateBiometricErrorsAndRefusal() {
    m_biometrics->enroll();
    // Biometrics are the only way back in here, so any error the gate shows comes from the prompt.
    configure(false, true);
    m_world->await(lock().initialize(true));
    QVERIFY(lock().state().isLocked);
    setGateLanguage(m_world->container(), u"en"_s);
    app::AppLockGatePage gate(m_world->container());
    gate.show();
    QPushButton* button = gate.biometricButton();
    QCOMPARE(button->text(), u"Unlock with Biometrics"_s);

    // A held prompt: the button is disabled while it runs; a refusal enables it, no error.
    PromptGate hold;
    m_biometrics->hold = &hold;
    m_biometrics->answer = engine::MethodResult::success(false);
    QTest::mouseClick(button, Qt::LeftButton);
    // The click starts the request without waiting for it, so the case waits until the prompt has
    // reached the platform before it looks at the button.
    QTRY_COMPARE(m_biometrics->reasons.size(), 1);
    QCOMPARE(m_biometrics->reasons.first(), u"Verify your identity to unlock"_s);
    QVERIFY(!button->isEnabled());
    Q_EMIT hold.opened();
    QTRY_VERIFY(button->isEnabled());
    QVERIFY(!gate.errorLabel()->isVisible());
    QVERIFY(lock().state().isLocked);

    // The platform's "LockedOut" reads as the lock words it, in every language.
    m_biometrics->hold = nullptr;
    // The message "locked" that comes with the code is not what the user sees; the code alone
    // selects the text.
    m_biometrics->answer = engine::MethodResult::error(u"LockedOut"_s, u"locked"_s);
    for (const QString& language : {u"en"_s, u"zh_TW"_s, u"zh_CN"_s}) {
        // The language changes while the gate is open, so each round also shows that the page
        // copes with a switch under way.
        setGateLanguage(m_world->container(), language);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(gate.errorLabel()->isVisible());
        QCOMPARE(gate.errorLabel()->text(), u"尝试次数过多，请稍后再试"_s);
        // The message has to go before the next round, or the wait for a visible label would be
        // satisfied by the old one.
        lock().clearError();
        // A disabled button ignores clicks, so the next round must not begin before this one has
        // enabled it again.
        QTRY_VERIFY(button->isEnabled());
    }
}

// Runs the three classes in one program. AppLockCase is not listed because it has no cases of its
// own, just the set-up that two of them inherit.
int main(int argc, char** argv) {
    return zuvaro::testing::runTestClasses<TstAppLock, TstAppLockUnlock, AppLockDelayRulesTest>(argc, argv);
}
#include "tst_app_lock.moc"
