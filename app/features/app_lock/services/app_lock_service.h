#pragma once

#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QDebug;

namespace zuvaro {
class Preferences;
enum class AppLifecycleState;
}  // namespace zuvaro

namespace zuvaro::app {

class AuthService;

struct AppLockState {
    bool isLocked = false;
    bool isInitialized = false;
    bool appLockEnabled = false;      // "privacy_app_lock"
    bool biometricEnabled = false;    // "privacy_biometric"
    bool hasPasscode = false;         // a passcode hash is in the secure store
    bool biometricAvailable = false;  // the machine can check biometrics

    // Switched on and able to unlock again.
    bool isUsable() const {
        return (appLockEnabled || biometricEnabled) &&
               (hasPasscode || (biometricEnabled && biometricAvailable));
    }
    friend bool operator==(const AppLockState&, const AppLockState&) = default;
};

QDebug operator<<(QDebug debug, const AppLockState& state);

// Locks the app behind its gate: at start and sign-in when the lock is on, and on return
// from the background once the chosen delay has passed. The privacy screens write the lock
// settings; this service only reads them. UI thread only.
class AppLockService : public Notifier<AppLockState> {
    Q_OBJECT

public:
    static const QString kLastBackgroundKey;  // "app_lock_last_background_at"
    static const QString kAutoLockKey;        // "privacy_auto_lock"
    static const QString kPasscodeHashKey;    // "app_lock_passcode_hash", in the secure store

    AppLockService(Preferences& preferences, AuthService& auth, QObject* parent = nullptr);

    // How long the app must have been away before it locks on return: "1_minute",
    // "5_minutes", "1_hour", "5_hours"; every other code locks at once.
    static std::chrono::seconds autoLockDelay(const QString& code);

    QCoro::Task<void> handleLifecycleChange(AppLifecycleState state);
    // Reads the lock settings; with `lockNow` locks when the lock is usable, else keeps the
    // current locked or unlocked state. Not signed in: reset.
    QCoro::Task<void> initialize(bool lockNow);
    // Unlocked, initialised, every flag off.
    QCoro::Task<void> reset();

private:
    QCoro::Task<AppLockState> readSettings();
    bool isSignedIn() const;

    Preferences& m_preferences;
    AuthService& m_auth;
    // The moment is stored when the app leaves the foreground, not again on the steps back.
    bool m_inBackground = false;
};

extern const Provider<AppLockService> appLockServiceProvider;

}  // namespace zuvaro::app
