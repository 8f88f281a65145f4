#pragma once

#include "framework/state/provider.h"

#include <QCoroTask>

namespace zuvaro {
class Preferences;
}
namespace zuvaro::api {
class ApiClient;
}

namespace zuvaro::app {

// The notification settings as far as the root needs them: the message-preview switch that
// the server mirrors, and the vibration switches that haptics follow.
class NotificationSoundService {
public:
    NotificationSoundService(api::ApiClient& client, Preferences& preferences);

    // "notification_preview", true when absent.
    bool showPreview() const;
    // "notification_inapp_vibrate" and "notification_vibrate", each true when absent.
    bool vibrationEnabled() const;

    // PUT "/user/push-settings" {"show_preview"}; the reply is not examined.
    QCoro::Task<void> syncSettingsToServer();

private:
    api::ApiClient& m_client;
    Preferences& m_preferences;
};

extern const Provider<NotificationSoundService> notificationSoundServiceProvider;

}  // namespace zuvaro::app
