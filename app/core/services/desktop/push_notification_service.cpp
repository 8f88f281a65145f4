#include "app/core/services/desktop/push_notification_service.h"

#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"

using namespace Qt::StringLiterals;

namespace {
// The diagnostic sink takes a view; pieces joined in place become one text first.
}  // namespace

namespace zuvaro::app {

const Provider<PushNotificationService> pushNotificationServiceProvider(
    u"pushNotificationServiceProvider"_s,
    [](ProviderContainer&) { return std::make_unique<PushNotificationService>(); });

QCoro::Task<void> PushNotificationService::registerDevice() {
    ++m_registrations;
    zuvaro::debugPrint(u"[Push] Remote push is not used on the desktop; registration skipped"_s);
    co_return;
}

QCoro::Task<void> PushNotificationService::clearToken() {
    m_token.reset();
    m_registrations = 0;
    co_return;
}

}  // namespace zuvaro::app
