#include "app/features/app_lock/services/app_lock_service.h"

#include "app/core/services/api/token_storage.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/utils/preferences_provider.h"
#include "engine/method_channel.h"
#include "framework/app_lifecycle.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"

#include <QDebug>
#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace {
// The diagnostic sink takes a view; pieces joined in place become one text first.
}  // namespace

namespace zuvaro::app {

const QString AppLockService::kLastBackgroundKey = u"app_lock_last_background_at"_s;
const QString AppLockService::kAutoLockKey = u"privacy_auto_lock"_s;
const QString AppLockService::kPasscodeHashKey = u"app_lock_passcode_hash"_s;

const Provider<AppLockService> appLockServiceProvider(u"appLockServiceProvider"_s,
                                                      [](ProviderContainer& container) {
                                                          return std::make_unique<AppLockService>(
                                                              container.read(preferencesProvider),
                                                              container.read(authServiceProvider));
                                                      });

QDebug operator<<(QDebug debug, const AppLockState& state) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "AppLockState(locked " << state.isLocked << ", initialised " << state.isInitialized
                    << ", lock " << state.appLockEnabled << ", biometric " << state.biometricEnabled
                    << ", passcode " << state.hasPasscode << ", biometrics available "
                    << state.biometricAvailable << ')';
    return debug;
}

AppLockService::AppLockService(Preferences& preferences, AuthService& auth, QObject* parent)
    : Notifier<AppLockState>(AppLockState{}, parent), m_preferences(preferences), m_auth(auth) {}

std::chrono::seconds AppLockService::autoLockDelay(const QString& code) {
    using namespace std::chrono_literals;
    if (code == u"1_minute"_s)
        return 60s;
    if (code == u"5_minutes"_s)
        return 300s;
    if (code == u"1_hour"_s)
        return 3600s;
    if (code == u"5_hours"_s)
        return 18000s;
    return 0s;
}

bool AppLockService::isSignedIn() const {
    const AuthState& auth = m_auth.state();
    return auth.status == AuthStatus::authenticated && auth.token && !auth.token->isEmpty();
}

QCoro::Task<AppLockState> AppLockService::readSettings() {
    AppLockState next = state();
    next.appLockEnabled = m_preferences.getBool(u"privacy_app_lock"_s);
    next.biometricEnabled = m_preferences.getBool(u"privacy_biometric"_s);
    QPointer<AppLockService> self(this);
    bool hasPasscode = false;
    try {
        const std::optional<QString> hash = co_await api::secure_store::read(kPasscodeHashKey);
        hasPasscode = hash && !hash->isEmpty();
    } catch (...) {
        zuvaro::debugPrint(u"[AppLock] Passcode read failed"_s);
    }
    const engine::MethodResult biometrics =
        co_await engine::MethodChannel(u"local_auth"_s).invokeMethod(u"isDeviceSupported"_s);
    next.hasPasscode = hasPasscode;
    next.biometricAvailable = biometrics.isSuccess() && biometrics.value().toBool(false);
    next.isInitialized = true;
    if (self)
        next.isLocked = state().isLocked;
    co_return next;
}

QCoro::Task<void> AppLockService::initialize(bool lockNow) {
    if (!isSignedIn()) {
        co_await reset();
        co_return;
    }
    QPointer<AppLockService> self(this);
    AppLockState next = co_await readSettings();
    if (!self)
        co_return;
    if (lockNow && next.isUsable())
        next.isLocked = true;
    setState(next);
}

QCoro::Task<void> AppLockService::reset() {
    m_inBackground = false;
    AppLockState next;
    next.isInitialized = true;
    setState(next);
    co_return;
}

QCoro::Task<void> AppLockService::handleLifecycleChange(AppLifecycleState lifecycle) {
    if (lifecycle != AppLifecycleState::resumed) {
        if (!m_inBackground) {
            m_inBackground = true;
            m_preferences.setInt(kLastBackgroundKey, Clock::current().now().millisecondsSinceEpoch());
        }
        co_return;
    }
    m_inBackground = false;
    if (!isSignedIn())
        co_return;
    QPointer<AppLockService> self(this);
    AppLockState next = co_await readSettings();
    if (!self)
        co_return;
    if (next.isUsable() && m_preferences.contains(kLastBackgroundKey)) {
        const qint64 away =
            Clock::current().now().millisecondsSinceEpoch() - m_preferences.getInt(kLastBackgroundKey);
        const auto delay = autoLockDelay(m_preferences.getString(kAutoLockKey, u"immediately"_s));
        if (away >= std::chrono::duration_cast<std::chrono::milliseconds>(delay).count())
            next.isLocked = true;
    }
    setState(next);
}

}  // namespace zuvaro::app
