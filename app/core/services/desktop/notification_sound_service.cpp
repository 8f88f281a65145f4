#include "app/core/services/desktop/notification_sound_service.h"

#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {
// The diagnostic sink takes a view; pieces joined in place become one text first.
void logLine(const QString& line) {
    zuvaro::debugPrint(line);
}
}  // namespace

namespace zuvaro::app {

const Provider<NotificationSoundService> notificationSoundServiceProvider(
    u"notificationSoundServiceProvider"_s, [](ProviderContainer& container) {
        return std::make_unique<NotificationSoundService>(container.read(apiClientProvider),
                                                          container.read(preferencesProvider));
    });

NotificationSoundService::NotificationSoundService(api::ApiClient& client, Preferences& preferences)
    : m_client(client), m_preferences(preferences) {}

bool NotificationSoundService::showPreview() const {
    return m_preferences.getBool(u"notification_preview"_s, true);
}

bool NotificationSoundService::vibrationEnabled() const {
    return m_preferences.getBool(u"notification_inapp_vibrate"_s, true) &&
           m_preferences.getBool(u"notification_vibrate"_s, true);
}

QCoro::Task<void> NotificationSoundService::syncSettingsToServer() {
    const bool preview = showPreview();
    QJsonObject body;
    body.insert(u"show_preview"_s, preview);
    const api::ApiResponse<QJsonValue> reply =
        co_await m_client.put(u"/user/push-settings"_s, QJsonValue(body));
    if (reply.code() < 0)
        logLine(u"[NotificationService] Failed to sync push settings: "_s + reply.message());
    else
        logLine(u"[NotificationService] Push settings synced: showPreview="_s +
                (preview ? u"true"_s : u"false"_s));
}

}  // namespace zuvaro::app
