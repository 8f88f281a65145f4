#include "app/core/services/desktop/notification_sound_service.h"

#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/audio/audio_player.h"
#include "app/core/utils/preferences_provider.h"
#include "app/shared/views/global_haptics.h"
#include "engine/method_channel.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"

#include <QCborMap>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// The diagnostic sink takes a view; pieces joined in place become one text first.
}  // namespace

namespace zuvaro::app {

const Provider<NotificationSoundService> notificationSoundServiceProvider(
    u"notificationSoundServiceProvider"_s, [](ProviderContainer& container) {
        return std::make_unique<NotificationSoundService>(container.read(apiClientProvider),
                                                          container.read(preferencesProvider));
    });

QString soundOptionAsset(SoundOption option) {
    switch (option) {
        case SoundOption::coin:
            return u"sounds/coin.mp3"_s;
        case SoundOption::crisp:
            return u"sounds/crisp.mp3"_s;
        case SoundOption::none:
            break;
    }
    return {};
}

NotificationSoundService::NotificationSoundService(api::ApiClient& client, Preferences& preferences)
    : m_client(client), m_preferences(preferences), m_player(std::make_unique<AudioPlayer>()) {
    QObject::connect(m_player.get(), &AudioPlayer::completed, m_player.get(),
                     [flag = m_playing] { flag->value = false; });
}

NotificationSoundService::~NotificationSoundService() = default;

QString NotificationSoundService::audioChannelName() {
    return AudioPlayer::channelName();
}

QString NotificationSoundService::audioEventsChannelName() {
    return AudioPlayer::eventsChannelName();
}

bool NotificationSoundService::kindEnabled(NotificationType type) const {
    switch (type) {
        case NotificationType::privateMessage:
            return m_preferences.getBool(u"notification_message"_s, true);
        case NotificationType::groupMessage:
            return m_preferences.getBool(u"notification_group"_s, true);
        case NotificationType::channelMessage:
            return m_preferences.getBool(u"notification_channel"_s, true);
        case NotificationType::momentLike:
        case NotificationType::momentComment:
        case NotificationType::momentReply:
            break;
    }
    return m_preferences.getBool(u"notification_moment"_s, true);
}

bool NotificationSoundService::shouldPlaySound(NotificationType type) const {
    if (!m_preferences.getBool(u"notification_inapp_sound"_s, true))
        return false;
    const bool moment = type != NotificationType::privateMessage && type != NotificationType::groupMessage &&
                        type != NotificationType::channelMessage;
    return kindEnabled(type) && (!moment || m_preferences.getBool(u"notification_moment_sound"_s, true));
}

bool NotificationSoundService::shouldVibrate(NotificationType type) const {
    return m_preferences.getBool(u"notification_inapp_vibrate"_s, true) && kindEnabled(type);
}

SoundOption NotificationSoundService::selectedSound() const {
    const qint64 index = std::clamp<qint64>(m_preferences.getInt(u"notification_sound_type"_s, 0), 0, 2);
    return SoundOption(index);
}

QCoro::Task<void> NotificationSoundService::playNotification(NotificationType type) {
    playVibration(type);
    co_await playNotificationSound(type);
}

void NotificationSoundService::playVibration(NotificationType type) {
    if (shouldVibrate(type))
        GlobalHaptics::medium();
}

QCoro::Task<void> NotificationSoundService::playNotificationSound(NotificationType type) {
    if (!shouldPlaySound(type))
        co_return;
    const QString asset = soundOptionAsset(selectedSound());
    if (asset.isEmpty() || m_playing->value)
        co_return;
    // Set before the first wait: two alerts in the same instant give one sound.
    const std::shared_ptr<PlayingFlag> playing = m_playing;
    playing->value = true;
    const engine::MethodResult result = co_await m_player->play(asset);
    if (!result.isSuccess())
        playing->value = false;
}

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
        zuvaro::debugPrint(u"[NotificationService] Failed to sync push settings: "_s + reply.message());
    else
        zuvaro::debugPrint(u"[NotificationService] Push settings synced: showPreview="_s +
                           (preview ? u"true"_s : u"false"_s));
}

}  // namespace zuvaro::app
