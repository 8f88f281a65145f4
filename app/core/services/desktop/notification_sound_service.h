#pragma once

#include "framework/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace zuvaro {
class Preferences;
}
namespace zuvaro::api {
class ApiClient;
}

namespace zuvaro::app {

class AudioPlayer;

// What an alert announces; the three message kinds first, in this order.
enum class NotificationType {
    privateMessage,
    groupMessage,
    channelMessage,
    momentLike,
    momentComment,
    momentReply
};

// The alert tone, stored under "notification_sound_type" as its index.
enum class SoundOption { coin, crisp, none };
// "sounds/coin.mp3", "sounds/crisp.mp3", "" for none: paths under the app's assets folder.
QString soundOptionAsset(SoundOption option);

// The notification settings and the alert sound: the message-preview switch that the server
// mirrors, the vibration switches that haptics follow, and one alert tone at a time on the
// "audio_player" channel ("play" {"asset"}; the plug-in reports the end of playback with
// "onComplete" on "audio_player/events"). Settings are read from the preferences at each use,
// every switch true when absent. UI thread only.
class NotificationSoundService {
public:
    NotificationSoundService(api::ApiClient& client, Preferences& preferences);
    ~NotificationSoundService();

    static QString audioChannelName();
    static QString audioEventsChannelName();

    // The alert sound and the medium haptic pulse of `type`, each as its switches allow;
    // completes when both are done. Never throws.
    QCoro::Task<void> playNotification(NotificationType type);
    // The selected tone once, unless the switches say no, the tone is none or a tone is still
    // playing (nothing is queued).
    QCoro::Task<void> playNotificationSound(NotificationType type);
    void playVibration(NotificationType type);
    // Whether notifications may show the message text: "notification_preview".
    bool shouldShowPreview() const { return showPreview(); }

    // "notification_inapp_sound" and the kind's switch ("notification_message",
    // "notification_group", "notification_channel"; moments also need "notification_moment_sound").
    bool shouldPlaySound(NotificationType type) const;
    // "notification_inapp_vibrate" and the kind's switch.
    bool shouldVibrate(NotificationType type) const;
    // "notification_sound_type" clamped to the options; coin when absent.
    SoundOption selectedSound() const;
    bool isSoundPlaying() const { return m_playing->value; }

    // "notification_preview", true when absent.
    bool showPreview() const;
    // "notification_inapp_vibrate" and "notification_vibrate", each true when absent.
    bool vibrationEnabled() const;

    // PUT "/user/push-settings" {"show_preview"}; the reply is not examined.
    QCoro::Task<void> syncSettingsToServer();

private:
    struct PlayingFlag {
        bool value = false;
    };
    bool kindEnabled(NotificationType type) const;

    api::ApiClient& m_client;
    Preferences& m_preferences;
    // Shared with the pending play, which may outlive us.
    std::shared_ptr<PlayingFlag> m_playing = std::make_shared<PlayingFlag>();
    std::unique_ptr<AudioPlayer> m_player;
};

extern const Provider<NotificationSoundService> notificationSoundServiceProvider;

}  // namespace zuvaro::app
