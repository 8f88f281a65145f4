#pragma once

#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class QDebug;

namespace zuvaro {
class Preferences;
}
namespace zuvaro::api {
class ApiClient;
}

namespace zuvaro::app {

class AudioPlayer;
class DoNotDisturb;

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
// "Coin" / "金币" / "金幣" and so on, in the current interface language.
QString localizedLabel(SoundOption option);

// What NotificationSoundSettings::copyWith replaces; an absent member keeps the old value.
struct NotificationSoundSettingsChange {
    std::optional<bool> messageNotification{};
    std::optional<bool> groupNotification{};
    std::optional<bool> channelNotification{};
    std::optional<bool> momentNotification{};
    std::optional<bool> showPreview{};
    std::optional<bool> soundEnabled{};
    std::optional<bool> vibrateEnabled{};
    std::optional<bool> momentSound{};
    std::optional<bool> inAppSound{};
    std::optional<bool> inAppVibrate{};
    std::optional<SoundOption> selectedSound{};
};

// The user's notification choices, each under its preference key; an absent key reads as the
// default below (every switch on, the coin tone).
struct NotificationSoundSettings {
    bool messageNotification = true;  // "notification_message"
    bool groupNotification = true;    // "notification_group"
    bool channelNotification = true;  // "notification_channel"
    bool momentNotification = true;   // "notification_moment"
    bool showPreview = true;          // "notification_preview", mirrored to the server
    bool soundEnabled = true;         // "notification_sound"
    bool vibrateEnabled = true;       // "notification_vibrate"
    bool momentSound = true;          // "notification_moment_sound"
    bool inAppSound = true;           // "notification_inapp_sound"
    bool inAppVibrate = true;         // "notification_inapp_vibrate", also every GlobalHaptics tick
    SoundOption selectedSound = SoundOption::coin;  // "notification_sound_type", as its index

    NotificationSoundSettings copyWith(const NotificationSoundSettingsChange& change) const;
    friend bool operator==(const NotificationSoundSettings&, const NotificationSoundSettings&) = default;
};

QDebug operator<<(QDebug debug, const NotificationSoundSettings& settings);

// Owns the notification settings (published as NotificationSoundSettings, edited only through
// saveSettings), plays the alert tone and the haptic pulse of an incoming message or moment
// event, previews the tones, and mirrors the preview switch to the server. The alert tone
// plays on the service's own AudioPlayer, one at a time: an alert that arrives while one
// sounds gets none and nothing is queued. UI thread only.
class NotificationSoundService : public Notifier<NotificationSoundSettings> {
    Q_OBJECT

public:
    // Publishes the defaults, then the stored settings, read before the constructor returns.
    // `doNotDisturb` (may be null) silences the alert tones while it is on.
    NotificationSoundService(api::ApiClient& client, Preferences& preferences,
                             const DoNotDisturb* doNotDisturb = nullptr, QObject* parent = nullptr);
    ~NotificationSoundService() override;

    static QString audioChannelName();
    static QString audioEventsChannelName();

    // Publishes `settings` at once, then writes the eleven preferences in order. A write that
    // does not reach the preferences file stops the save there: its text comes back (nullopt
    // when all were stored), and the published settings stay the new ones. A changed preview
    // switch then goes to the server without waiting.
    QCoro::Task<std::optional<QString>> saveSettings(NotificationSoundSettings settings);
    // PUT "/user/push-settings" {"show_preview"} with the current switch; the reply is not
    // examined.
    QCoro::Task<void> syncSettingsToServer();

    // The alert sound and the medium haptic pulse of `type` together, each as the settings
    // allow; completes when both are done. Never throws.
    QCoro::Task<void> playNotification(NotificationType type);
    // The selected tone once, unless the settings say no, the tone is none, Do Not Disturb is
    // on or a tone is still playing.
    QCoro::Task<void> playNotificationSound(NotificationType type);
    // One medium impact when the settings allow.
    void playVibration(NotificationType type);
    // The tone of `option` once, whatever the settings; it may cut a playing alert short.
    // Failures are ignored.
    QCoro::Task<void> previewSound(SoundOption option);
    // Whether notifications may show the message text.
    bool shouldShowPreview() const { return state().showPreview; }

    bool isSoundPlaying() const { return m_playing; }
    bool isDisposed() const { return m_disposed; }
    // Releases the audio player; once.
    void dispose();

private:
    // The stored settings, every key read synchronously; absent keys keep their defaults.
    void _loadSettings();
    QCoro::Task<void> _syncPushSettingsToServer(bool showPreview);
    // "notification_inapp_sound" and the kind's switches ("notification_sound" on top; moments
    // also need "notification_moment_sound").
    bool _shouldPlaySound(NotificationType type) const;
    // "notification_inapp_vibrate" and the kind's switch ("notification_vibrate" on top).
    bool _shouldVibrate(NotificationType type) const;

    // Plays `asset` in place of the player's sound; true when it started.
    QCoro::Task<bool> switchTo(QString asset);

    api::ApiClient& m_client;
    Preferences& m_preferences;
    const DoNotDisturb* m_doNotDisturb;
    std::unique_ptr<AudioPlayer> m_player;
    bool m_playing = false;
    // Plays on their way: the ends they cause are of sounds cut short.
    int m_switching = 0;
    bool m_disposed = false;
};

extern const Provider<NotificationSoundService> notificationSoundServiceProvider;

}  // namespace zuvaro::app
