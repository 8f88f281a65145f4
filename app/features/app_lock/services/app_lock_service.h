#pragma once

#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QCborMap;
class QDebug;

namespace zuvaro {
class Preferences;
enum class AppLifecycleState;
}  // namespace zuvaro

namespace zuvaro::app {

class AppLockPasscodeStore;
class AuthService;

// What AppLockState::copyWith replaces: an absent member keeps the old value; `clearError`
// drops the error message, else `errorMessage` (when given) replaces it.
struct AppLockStateChange {
    std::optional<bool> initialized{};
    std::optional<bool> isLocked{};
    std::optional<bool> isUnlocking{};
    std::optional<bool> biometricEnabled{};
    std::optional<bool> appLockEnabled{};
    std::optional<bool> biometricAvailable{};
    std::optional<bool> hasPasscode{};
    std::optional<QString> errorMessage{};
    bool clearError = false;
};

struct AppLockState {
    bool initialized = false;         // the settings were read since sign-in (or the reset)
    bool isLocked = false;            // the gate covers the application
    bool isUnlocking = false;         // a biometric check is open
    bool biometricEnabled = false;    // "privacy_biometric"
    bool appLockEnabled = false;      // "privacy_app_lock"
    bool biometricAvailable = false;  // the machine can check an enrolled biometric
    bool hasPasscode = false;         // a passcode is stored
    std::optional<QString> errorMessage{};  // the last unlock failure, for the gate

    // Switched on and able to unlock again.
    bool isUsable() const {
        return (appLockEnabled || biometricEnabled) &&
               (hasPasscode || (biometricEnabled && biometricAvailable));
    }
    AppLockState copyWith(const AppLockStateChange& change) const;
    friend bool operator==(const AppLockState&, const AppLockState&) = default;
};

QDebug operator<<(QDebug debug, const AppLockState& state);

// Locks the app behind its gate: at start and sign-in when the lock is on, and on return
// from the background once the chosen delay has passed; unlocks with the passcode or the
// system's biometric check ("local_auth" channel). The privacy screens write the lock
// settings and the passcode; this service reads them. Operations may interleave at their
// waits: each publishes its change onto the state current at that moment. UI thread only.
class AppLockService : public Notifier<AppLockState> {
    Q_OBJECT

public:
    static const QString kLastBackgroundKey;  // "app_lock_last_background_at"
    static const QString kAutoLockKey;        // "privacy_auto_lock"
    static const QString kWrongPasscodeText;  // "锁定密码不正确"

    AppLockService(Preferences& preferences, AuthService& auth, AppLockPasscodeStore& passcodes,
                   QObject* parent = nullptr);

    static QString localAuthChannel();  // "local_auth"
    // The arguments of "authenticate" for every biometric prompt of the app: the reason, biometrics
    // only (no fall-back to the system's own password, which would open the lock without the
    // passcode or an enrolled biometric), kept across app switches, the platform's own dialogs.
    static QCborMap biometricPromptArguments(const QString& reason);

    // Whether an absence of `elapsed` locks under the stored delay `code`: "1_minute",
    // "5_minutes", "1_hour" and "5_hours" once at least that long has passed (a negative time,
    // a clock set back, never); "immediately" and every other value always.
    static bool _shouldLock(const QString& code, std::chrono::milliseconds elapsed);
    // The gate's text for a platform error code of the biometric check.
    static QString biometricErrorMessage(const QString& code);

    // Reads the lock settings; with `lockNow` locks when the lock is usable, else keeps the
    // current locked or unlocked state. Not signed in: reset.
    QCoro::Task<void> initialize(bool lockNow);
    // The four settings fields again; nothing else changes.
    QCoro::Task<void> refreshSettings();
    QCoro::Task<void> handleLifecycleChange(AppLifecycleState state);
    // True when `passcode` is the stored one: unlocked, no error. Else the wrong-passcode text.
    QCoro::Task<bool> unlockWithPasscode(QString passcode);
    // The system's check with `reason` as its prompt; one at a time (a second answers false).
    QCoro::Task<bool> unlockWithBiometric(QString reason);
    void clearError();
    // Unlocked, initialised, every flag off.
    QCoro::Task<void> reset();

private:
    struct LockSettings {
        bool appLockEnabled = false;
        bool biometricEnabled = false;
        bool biometricAvailable = false;
        bool hasPasscode = false;
    };
    QCoro::Task<LockSettings> readSettings();
    QCoro::Task<bool> _hasAvailableBiometric();
    bool _isAuthenticated() const;

    Preferences& m_preferences;
    AuthService& m_auth;
    AppLockPasscodeStore& m_passcodes;
    // The moment is stored when the app leaves the foreground, not again on the steps back.
    bool m_inBackground = false;
};

extern const Provider<AppLockService> appLockServiceProvider;

}  // namespace zuvaro::app
