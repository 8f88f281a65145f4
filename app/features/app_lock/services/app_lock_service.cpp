/*
 * Holds the app-lock state and moves it between locked and unlocked. readSettings gathers the
 * preferences, the passcode store's answer and the biometric check for initialize and
 * refreshSettings, which publish the result as a new AppLockState. Leaving the foreground stores a
 * time; the return compares it with the chosen delay. The service may be destroyed during a wait,
 * so a coroutine that needs its members afterwards tests a QPointer to itself first, and it builds
 * its change from the state current at that point.
 */
#include "app/features/app_lock/services/app_lock_service.h"

#include "app/core/services/auth/auth_service.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/app_lock/services/app_lock_passcode_store.h"
#include "engine/method_channel.h"
#include "framework/app_lifecycle.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"

#include <QCborArray>
#include <QCborMap>
#include <QDebug>
#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

const QString AppLockService::kLastBackgroundKey = u"app_lock_last_background_at"_s;
const QString AppLockService::kAutoLockKey = u"privacy_auto_lock"_s;
const QString AppLockService::kWrongPasscodeText = u"锁定密码不正确"_s;

const Provider<AppLockService> appLockServiceProvider(u"appLockServiceProvider"_s,
                                                      [](ProviderContainer& container) {
                                                          return std::make_unique<AppLockService>(
                                                              container.read(preferencesProvider),
                                                              container.read(authServiceProvider),
                                                              container.read(appLockPasscodeStoreProvider));
                                                      });

// Presence decides, not the value: a member given as false still replaces true. `next` starts with
// no error message, so when clearError is set the old message is simply not carried over, and a
// new errorMessage in the same change is ignored.
AppLockState AppLockState::copyWith(const AppLockStateChange& change) const {
    AppLockState next;
    next.initialized = change.initialized.value_or(initialized);
    next.isLocked = change.isLocked.value_or(isLocked);
    next.isUnlocking = change.isUnlocking.value_or(isUnlocking);
    next.biometricEnabled = change.biometricEnabled.value_or(biometricEnabled);
    next.appLockEnabled = change.appLockEnabled.value_or(appLockEnabled);
    next.biometricAvailable = change.biometricAvailable.value_or(biometricAvailable);
    next.hasPasscode = change.hasPasscode.value_or(hasPasscode);
    if (!change.clearError)
        next.errorMessage = change.errorMessage ? change.errorMessage : errorMessage;
    return next;
}

QDebug operator<<(QDebug debug, const AppLockState& state) {
    // nospace() changes the stream's settings; the saver puts the caller's back on return.
    QDebugStateSaver saver(debug);
    debug.nospace() << "AppLockState(initialised " << state.initialized << ", locked " << state.isLocked
                    << ", unlocking " << state.isUnlocking << ", biometric " << state.biometricEnabled
                    << ", lock " << state.appLockEnabled << ", biometrics available "
                    << state.biometricAvailable << ", passcode " << state.hasPasscode << ", error "
                    << state.errorMessage.value_or(u"none"_s) << ')';
    return debug;
}

// The three services are kept as references, so they must outlive this object. Until initialize or
// reset has run, the state is the default one: not initialised and not locked.
AppLockService::AppLockService(Preferences& preferences, AuthService& auth, AppLockPasscodeStore& passcodes,
                               QObject* parent)
    : Notifier<AppLockState>(AppLockState{}, parent)
    , m_preferences(preferences)
    , m_auth(auth)
    , m_passcodes(passcodes) {}

QString AppLockService::localAuthChannel() {
    return u"local_auth"_s;
}

QCborMap AppLockService::biometricPromptArguments(const QString& reason) {
    QCborMap arguments;
    arguments.insert(u"reason"_s, reason);
    arguments.insert(u"biometricOnly"_s, true);
    arguments.insert(u"stickyAuth"_s, true);
    arguments.insert(u"useErrorDialogs"_s, true);
    return arguments;
}

bool AppLockService::_shouldLock(const QString& code, std::chrono::milliseconds elapsed) {
    using namespace std::chrono_literals;
    // Every branch that reaches the comparison sets the delay. "immediately" and an unknown code
    // return before it and lock whatever the elapsed time.
    std::chrono::seconds delay;
    if (code == u"1_minute")
        delay = 60s;
    else if (code == u"5_minutes")
        delay = 300s;
    else if (code == u"1_hour")
        delay = 3600s;
    else if (code == u"5_hours")
        delay = 18000s;
    else
        return true;
    // Both sides are compared in milliseconds: under "1_minute" 59999 does not lock and 60000
    // does.
    return elapsed >= delay;
}

// Codes are matched exactly, case included. One that is not listed gets the general failure text
// at the end, the same text unlockWithBiometric uses when there is no code.
QString AppLockService::biometricErrorMessage(const QString& code) {
    if (code == u"NotAvailable")
        return u"当前设备不支持生物识别"_s;
    if (code == u"NotEnrolled")
        return u"请先在系统设置中录入面容或指纹"_s;
    if (code == u"PasscodeNotSet")
        return u"请先设置系统锁屏密码"_s;
    if (code == u"LockedOut")
        return u"尝试次数过多，请稍后再试"_s;
    if (code == u"PermanentlyLockedOut")
        return u"生物识别已被系统锁定，请先使用系统密码解锁"_s;
    if (code == u"biometricOnlyNotSupported")
        return u"当前平台不支持仅使用生物识别"_s;
    if (code == u"OtherOperatingSystem")
        return u"当前系统不支持生物识别解锁"_s;
    return u"生物识别验证失败"_s;
}

// Both parts are needed: an authenticated status with an absent or empty token counts as signed
// out, so initialize resets and a return from the background ends early.
bool AppLockService::_isAuthenticated() const {
    const AuthState& auth = m_auth.state();
    return auth.status == AuthStatus::authenticated && auth.token && !auth.token->isEmpty();
}

// Asks three questions in turn and stops at the first that is not a clear yes; a failed call, a
// reply that is not a boolean and an exception all count as no. Support by the device is not
// enough: the last reply must be an array with at least one entry.
QCoro::Task<bool> AppLockService::_hasAvailableBiometric() {
    try {
        const engine::MethodChannel channel(localAuthChannel());
        const engine::MethodResult supported = co_await channel.invokeMethod(u"isDeviceSupported"_s);
        if (!supported.isSuccess() || !supported.value().toBool(false))
            co_return false;
        const engine::MethodResult canCheck = co_await channel.invokeMethod(u"canCheckBiometrics"_s);
        if (!canCheck.isSuccess() || !canCheck.value().toBool(false))
            co_return false;
        const engine::MethodResult enrolled = co_await channel.invokeMethod(u"getAvailableBiometrics"_s);
        co_return enrolled.isSuccess() && enrolled.value().isArray() && !enrolled.value().toArray().isEmpty();
    } catch (...) {
        co_return false;
    }
}

// The two preferences are read before the first wait, so a change made to them during the waits is
// not in the result. A failed passcode read is logged, hasPasscode keeps its default of false, and
// the biometric question is still asked.
QCoro::Task<AppLockService::LockSettings> AppLockService::readSettings() {
    LockSettings settings;
    settings.biometricEnabled = m_preferences.getBool(u"privacy_biometric"_s);
    settings.appLockEnabled = m_preferences.getBool(u"privacy_app_lock"_s);
    const QPointer<AppLockService> self(this);
    try {
        settings.hasPasscode = co_await m_passcodes.hasPasscode();
    } catch (...) {
        zuvaro::debugPrint(u"[AppLock] Passcode read failed: "_s + exceptionText(std::current_exception()));
    }
    // No member may be called once the service is gone. `settings` lives in the coroutine and can
    // still be returned; the callers test their own pointer before they use it.
    if (self)
        settings.biometricAvailable = co_await _hasAvailableBiometric();
    co_return settings;
}

QCoro::Task<void> AppLockService::initialize(bool lockNow) {
    if (!_isAuthenticated()) {
        co_await reset();
        co_return;
    }
    const QPointer<AppLockService> self(this);
    const LockSettings settings = co_await readSettings();
    if (!self)
        co_return;
    // With lockNow, isLocked is assigned and not just raised. For example, with the app lock on,
    // no passcode and biometrics off, isUsable is false, so even a state that was locked before
    // becomes unlocked.
    AppLockState next = state().copyWith({.initialized = true,
                                          .biometricEnabled = settings.biometricEnabled,
                                          .appLockEnabled = settings.appLockEnabled,
                                          .biometricAvailable = settings.biometricAvailable,
                                          .hasPasscode = settings.hasPasscode,
                                          .clearError = true});
    // Locks only with a way back in: a passcode, or biometric unlock with a biometric to check.
    if (lockNow)
        next.isLocked = next.isUsable();
    setState(next);
}

QCoro::Task<void> AppLockService::refreshSettings() {
    const QPointer<AppLockService> self(this);
    const LockSettings settings = co_await readSettings();
    if (!self)
        co_return;
    // isLocked, isUnlocking and the error message are not named, so a refresh during an open
    // biometric prompt leaves that prompt's flag standing.
    setState(state().copyWith({.biometricEnabled = settings.biometricEnabled,
                               .appLockEnabled = settings.appLockEnabled,
                               .biometricAvailable = settings.biometricAvailable,
                               .hasPasscode = settings.hasPasscode}));
}

// Runs through without a wait. Starting from a default state also drops an error message and
// isUnlocking, and clearing m_inBackground lets the next departure store a new time.
QCoro::Task<void> AppLockService::reset() {
    m_inBackground = false;
    AppLockState next;
    next.initialized = true;
    setState(next);
    co_return;
}

void AppLockService::clearError() {
    setState(state().copyWith({.clearError = true}));
}

QCoro::Task<void> AppLockService::handleLifecycleChange(AppLifecycleState lifecycle) {
    if (lifecycle != AppLifecycleState::resumed) {
        // Only the first step out of the foreground stores the time. Leaving at 1000000 ms,
        // passing another state at 1590000 and resuming at 1600000 gives 600000 ms away, which
        // locks under "5_minutes"; storing again at the second step would give 10000.
        if (!m_inBackground) {
            m_inBackground = true;
            m_preferences.setInt(kLastBackgroundKey, Clock::current().now().millisecondsSinceEpoch());
        }
        co_return;
    }
    // Cleared before the sign-in test, so that a return while signed out also readies the next
    // departure to store its time.
    m_inBackground = false;
    if (!_isAuthenticated())
        co_return;
    const QPointer<AppLockService> self(this);
    // The settings may have changed since they were last read, and isUsable below must judge the
    // fresh values.
    co_await refreshSettings();
    if (!self || !state().isUsable() || !m_preferences.contains(kLastBackgroundKey))
        co_return;
    const std::chrono::milliseconds elapsed(Clock::current().now().millisecondsSinceEpoch() -
                                            m_preferences.getInt(kLastBackgroundKey));
    // With no stored choice the delay reads as "immediately". An absence that is too short changes
    // nothing, so a lock that was already closed stays closed.
    if (_shouldLock(m_preferences.getString(kAutoLockKey, u"immediately"_s), elapsed))
        setState(state().copyWith({.isLocked = true, .clearError = true}));
}

// The passcode is taken by value because the coroutine must own it across the wait; a reference
// could outlive the caller's string.
QCoro::Task<bool> AppLockService::unlockWithPasscode(QString passcode) {
    const QPointer<AppLockService> self(this);
    const bool matches = co_await m_passcodes.verify(passcode);
    if (!self)
        co_return false;
    if (matches) {
        setState(state().copyWith({.isLocked = false, .clearError = true}));
        co_return true;
    }
    // isLocked is not named, so a wrong passcode only replaces the message and the gate stays as
    // it was.
    setState(state().copyWith({.errorMessage = kWrongPasscodeText}));
    co_return false;
}

QCoro::Task<bool> AppLockService::unlockWithBiometric(QString reason) {
    // The flag is set before the first wait, and on the UI thread nothing else runs between the
    // test and the set, so a second call finds it.
    if (state().isUnlocking)
        co_return false;
    setState(state().copyWith({.isUnlocking = true, .clearError = true}));
    const QPointer<AppLockService> self(this);
    engine::MethodResult result = engine::MethodResult::notImplemented();
    try {
        const QCborMap arguments = biometricPromptArguments(reason);
        result =
            co_await engine::MethodChannel(localAuthChannel()).invokeMethod(u"authenticate"_s, arguments);
    } catch (...) {
        // An exception is turned into a result so that the code below still runs and clears
        // isUnlocking; left set, the flag would refuse every later prompt.
        result = engine::MethodResult::notImplemented();
    }
    if (!self)
        co_return false;
    // Only a boolean counts as an answer. A false ends the attempt without an error text, while a
    // success holding another type falls through to the general failure text.
    if (result.isSuccess() && result.value().isBool()) {
        if (result.value().toBool()) {
            setState(state().copyWith({.isLocked = false, .isUnlocking = false, .clearError = true}));
            co_return true;
        }
        setState(state().copyWith({.isUnlocking = false}));
        co_return false;
    }
    // An error with the code "LockedOut" gets the text for that code; an error with an empty code
    // gets the general one. Neither touches isLocked.
    const QString message = result.isError() && !result.errorCode().isEmpty()
                                ? biometricErrorMessage(result.errorCode())
                                : u"生物识别验证失败"_s;
    setState(state().copyWith({.isUnlocking = false, .errorMessage = message}));
    co_return false;
}

}  // namespace zuvaro::app

#include "moc_app_lock_service.cpp"
