/*
 * Neither coroutine has anything to wait for, so each does its logging or resetting of fields
 * within the call itself.
 */
#include "app/core/services/desktop/push_notification_service.h"

#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

const Provider<PushNotificationService> pushNotificationServiceProvider(
    u"pushNotificationServiceProvider"_s,
    [](ProviderContainer&) { return std::make_unique<PushNotificationService>(); });

PushNotificationService::PushNotificationService() {
    debugPrint(u"[Push] PushNotificationService created"_s);
}

QCoro::Task<void> PushNotificationService::registerDevice() {
    debugPrint(u"[Push] register() called, platform: windows"_s);
    // With no co_await in the body, this co_return is what makes the function a coroutine that
    // hands back a finished task.
    co_return;
}

QCoro::Task<void> PushNotificationService::clearToken() {
    m_token.reset();
    m_registeredToken.reset();
    m_registrationAttempts = 0;
    debugPrint(u"[Push] Token cleared"_s);
    co_return;
}

}  // namespace zuvaro::app
