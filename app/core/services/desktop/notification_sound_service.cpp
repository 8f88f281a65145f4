/*
 * Holds the notification choices as one published value and derives from them whether an alert
 * gives a tone, a haptic pulse or both. The constructor loads the stored choices; saveSettings
 * later publishes a new value before it writes the keys, and a changed preview switch also goes to
 * the server. An alert tone has to pass _shouldPlaySound, Do Not Disturb and m_playing before it
 * reaches switchTo, which previews share. m_playing and m_switching together tell a tone that
 * ended by itself from one cut short by the next play.
 */
#include "app/core/services/desktop/notification_sound_service.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/audio/audio_player.h"
#include "app/core/services/desktop/do_not_disturb.h"
#include "app/core/services/preference_write.h"
#include "app/core/utils/global_haptics.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"

#include <QDebug>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

const Provider<NotificationSoundService> notificationSoundServiceProvider(
    u"notificationSoundServiceProvider"_s, [](ProviderContainer& container) {
        // The service keeps references to the client and the preferences and a bare pointer to the
        // Do Not Disturb switch, so all three must outlive it.
        return std::make_unique<NotificationSoundService>(container.read(apiClientProvider),
                                                          container.read(preferencesProvider),
                                                          &container.read(doNotDisturbProvider));
    });

namespace {

bool isMessageKind(NotificationType type) {
    return type == NotificationType::privateMessage || type == NotificationType::groupMessage ||
           type == NotificationType::channelMessage;
}

// The message kinds' own switch; every moment kind shares one.
bool kindSwitch(const NotificationSoundSettings& settings, NotificationType type) {
    // There is no default label, so a compiler that checks enum switches can point out a newly
    // added kind. Until it gets a case of its own, such a kind follows the moment switch.
    switch (type) {
        case NotificationType::privateMessage:
            return settings.messageNotification;
        case NotificationType::groupMessage:
            return settings.groupNotification;
        case NotificationType::channelMessage:
            return settings.channelNotification;
        case NotificationType::momentLike:
        case NotificationType::momentComment:
        case NotificationType::momentReply:
            break;
    }
    return settings.momentNotification;
}

}  // namespace

// The empty path for none doubles as the "no tone" answer: playNotificationSound and previewSound
// both return on it before they reach the player.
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

QString localizedLabel(SoundOption option) {
    switch (option) {
        case SoundOption::coin:
            return pickText(u"Coin"_s, u"金币"_s, u"金幣"_s);
        case SoundOption::crisp:
            return pickText(u"Crisp"_s, u"清脆"_s, u"清脆"_s);
        case SoundOption::none:
            break;
    }
    return pickText(u"None"_s, u"无"_s, u"無"_s);
}

NotificationSoundSettings NotificationSoundSettings::copyWith(
    const NotificationSoundSettingsChange& change) const {
    NotificationSoundSettings next = *this;
    // value_or looks at presence, not at truth: a change that holds just soundEnabled = false
    // turns that switch off and leaves the other ten members as they were.
    next.messageNotification = change.messageNotification.value_or(messageNotification);
    next.groupNotification = change.groupNotification.value_or(groupNotification);
    next.channelNotification = change.channelNotification.value_or(channelNotification);
    next.momentNotification = change.momentNotification.value_or(momentNotification);
    next.showPreview = change.showPreview.value_or(showPreview);
    next.soundEnabled = change.soundEnabled.value_or(soundEnabled);
    next.vibrateEnabled = change.vibrateEnabled.value_or(vibrateEnabled);
    next.momentSound = change.momentSound.value_or(momentSound);
    next.inAppSound = change.inAppSound.value_or(inAppSound);
    next.inAppVibrate = change.inAppVibrate.value_or(inAppVibrate);
    next.selectedSound = change.selectedSound.value_or(selectedSound);
    return next;
}

QDebug operator<<(QDebug debug, const NotificationSoundSettings& s) {
    // Restores the caller's spacing mode on return; without it the nospace() below would carry
    // over to whatever is streamed next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "NotificationSoundSettings(message " << s.messageNotification << ", group "
                    << s.groupNotification << ", channel " << s.channelNotification << ", moment "
                    << s.momentNotification << ", preview " << s.showPreview << ", sound " << s.soundEnabled
                    << ", vibrate " << s.vibrateEnabled << ", moment sound " << s.momentSound
                    << ", in-app sound " << s.inAppSound << ", in-app vibrate " << s.inAppVibrate << ", tone "
                    << int(s.selectedSound) << ')';
    return debug;
}

NotificationSoundService::NotificationSoundService(api::ApiClient& client, Preferences& preferences,
                                                   const DoNotDisturb* doNotDisturb, QObject* parent)
    : Notifier<NotificationSoundSettings>(NotificationSoundSettings{}, parent)
    , m_client(client)
    , m_preferences(preferences)
    , m_doNotDisturb(doNotDisturb)
    , m_player(std::make_unique<AudioPlayer>()) {
    // The end of a sound cut short by the next one's start is not the end of the player's
    // sound: the flag clears when the sound that plays last ends.
    connect(m_player.get(), &AudioPlayer::completed, this, [this] {
        // Say tone A sounds and tone B is started: if A's end arrives while m_switching is 1, it
        // is ignored and m_playing stays true. B's own end then finds 0 and clears the flag.
        if (m_switching == 0)
            m_playing = false;
    });
    // Read before anyone can save, so no saved choice is overwritten by the load.
    _loadSettings();
}

NotificationSoundService::~NotificationSoundService() {
    // An owner may have called dispose() already; its guard turns this second call into a no-op.
    dispose();
}

QString NotificationSoundService::audioChannelName() {
    return AudioPlayer::channelName();
}

QString NotificationSoundService::audioEventsChannelName() {
    return AudioPlayer::eventsChannelName();
}

void NotificationSoundService::_loadSettings() {
    try {
        // The values gather in a local and are published once at the end, so a read that throws
        // halfway leaves the defaults whole instead of a mixture.
        NotificationSoundSettings loaded;
        // Clamped before the cast so that the number names an existing tone: a stored 7 becomes 2
        // (none), a stored -1 becomes 0 (coin). The bound has to grow with SoundOption, and
        // reordering that enum would change the meaning of values already stored.
        const qint64 index = std::clamp<qint64>(m_preferences.getInt(u"notification_sound_type"_s, 0), 0, 2);
        loaded.selectedSound = SoundOption(index);
        loaded.messageNotification = m_preferences.getBool(u"notification_message"_s, true);
        loaded.groupNotification = m_preferences.getBool(u"notification_group"_s, true);
        loaded.channelNotification = m_preferences.getBool(u"notification_channel"_s, true);
        loaded.momentNotification = m_preferences.getBool(u"notification_moment"_s, true);
        loaded.showPreview = m_preferences.getBool(u"notification_preview"_s, true);
        loaded.soundEnabled = m_preferences.getBool(u"notification_sound"_s, true);
        loaded.vibrateEnabled = m_preferences.getBool(u"notification_vibrate"_s, true);
        loaded.momentSound = m_preferences.getBool(u"notification_moment_sound"_s, true);
        loaded.inAppSound = m_preferences.getBool(u"notification_inapp_sound"_s, true);
        loaded.inAppVibrate = m_preferences.getBool(u"notification_inapp_vibrate"_s, true);
        setState(loaded);
    } catch (...) {
        // The defaults stay.
    }
}

QCoro::Task<std::optional<QString>> NotificationSoundService::saveSettings(
    NotificationSoundSettings settings) {
    // Taken before setState, which replaces the value that the comparison at the end needs.
    const bool previewBefore = state().showPreview;
    setState(settings);
    // The keys must match those in _loadSettings, or a choice would not come back after a restart.
    // The array order is the write order: if the fifth write, the preview key, fails, the four
    // before it are already stored, while the later switches and the tone index keep their old
    // stored values.
    const std::pair<QString, bool> switches[] = {
        {u"notification_message"_s, settings.messageNotification},
        {u"notification_group"_s, settings.groupNotification},
        {u"notification_channel"_s, settings.channelNotification},
        {u"notification_moment"_s, settings.momentNotification},
        {u"notification_preview"_s, settings.showPreview},
        {u"notification_sound"_s, settings.soundEnabled},
        {u"notification_vibrate"_s, settings.vibrateEnabled},
        {u"notification_moment_sound"_s, settings.momentSound},
        {u"notification_inapp_sound"_s, settings.inAppSound},
        {u"notification_inapp_vibrate"_s, settings.inAppVibrate},
    };
    try {
        for (const auto& [key, value] : switches)
            writePreferenceBool(m_preferences, key, value);
        writePreferenceInt(m_preferences, u"notification_sound_type"_s, qint64(settings.selectedSound));
    } catch (const PreferenceWriteError& error) {
        // Leaving here also skips the server call below, so the preview switch is sent just when
        // all eleven writes went through. Exceptions of another type are not caught and reach the
        // awaiting caller.
        co_return QString::fromUtf8(error.what());
    }
    // Saving some other choice leaves the preview switch equal and so causes no request.
    if (settings.showPreview != previewBefore)
        fireAndForget(_syncPushSettingsToServer(settings.showPreview));
    co_return std::nullopt;
}

// Catches everything because saveSettings starts it detached, where no caller waits to receive an
// exception. A failure ends as a diagnostic line and is not retried.
QCoro::Task<void> NotificationSoundService::_syncPushSettingsToServer(bool showPreview) {
    try {
        QJsonObject body;
        body.insert(u"show_preview"_s, showPreview);
        co_await m_client.put(u"/user/push-settings"_s, QJsonValue(body));
        zuvaro::debugPrint(u"[NotificationService] Push settings synced: showPreview="_s +
                           (showPreview ? u"true"_s : u"false"_s));
    } catch (...) {
        zuvaro::debugPrint(u"[NotificationService] Failed to sync push settings: "_s +
                           exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> NotificationSoundService::syncSettingsToServer() {
    co_await _syncPushSettingsToServer(state().showPreview);
}

bool NotificationSoundService::_shouldPlaySound(NotificationType type) const {
    const NotificationSoundSettings& settings = state();
    // These two switches silence every kind, so they are tested before the switch of the single
    // kind.
    if (!settings.inAppSound || !settings.soundEnabled)
        return false;
    if (!kindSwitch(settings, type))
        return false;
    // momentSound matters to moment kinds alone: with it off, a momentLike is silent even when
    // momentNotification is on, while a privateMessage still sounds.
    return isMessageKind(type) || settings.momentSound;
}

bool NotificationSoundService::_shouldVibrate(NotificationType type) const {
    const NotificationSoundSettings& settings = state();
    // Moments have no vibration switch of their own, so momentSound = false mutes the tone of a
    // moment but not its pulse. Do Not Disturb is not consulted here either; it holds back tones.
    return settings.inAppVibrate && settings.vibrateEnabled && kindSwitch(settings, type);
}

QCoro::Task<void> NotificationSoundService::playNotification(NotificationType type) {
    // The pulse needs no wait; the tone runs on.
    playVibration(type);
    co_await playNotificationSound(type);
}

void NotificationSoundService::playVibration(NotificationType type) {
    if (!m_disposed && _shouldVibrate(type))
        GlobalHaptics::medium();
}

QCoro::Task<void> NotificationSoundService::playNotificationSound(NotificationType type) {
    // m_disposed comes first, as the player must not be asked to play once it was released. The
    // settings and Do Not Disturb are read when the alert arrives, so a change counts from the
    // next alert on.
    if (m_disposed || !_shouldPlaySound(type) || (m_doNotDisturb && m_doNotDisturb->isOn()))
        co_return;
    const QString asset = soundOptionAsset(state().selectedSound);
    if (asset.isEmpty() || m_playing)
        co_return;
    // Set before the first wait: two alerts in the same instant give one sound.
    m_playing = true;
    const QPointer<NotificationSoundService> self(this);
    // On success the flag stays set: the player's completed signal clears it when the tone ends,
    // not this coroutine. A tone that never started may send no such signal, so that case is
    // cleared by hand.
    const bool started = co_await switchTo(asset);
    // The service may be gone by the answer (its container disposed meanwhile).
    if (self && !started)
        m_playing = false;
}

// m_playing is neither tested nor set, so a preview starts even over an alert tone, and an alert
// that arrives during a lone preview may replace it.
QCoro::Task<void> NotificationSoundService::previewSound(SoundOption option) {
    const QString asset = soundOptionAsset(option);
    if (asset.isEmpty() || m_disposed)
        co_return;
    // A preview that stopped an alert and then could not start leaves nothing playing.
    const QPointer<NotificationSoundService> self(this);
    // When the preview replaced an alert tone and did start, m_playing remains true until the
    // preview ends, and alerts arriving in that time stay silent.
    const bool started = co_await switchTo(asset);
    if (self && !started)
        m_playing = false;
}

QCoro::Task<bool> NotificationSoundService::switchTo(QString asset) {
    // A play on the player stops its sound before, which the plug-in reports as ended.
    const QPointer<NotificationSoundService> self(this);
    // A count and not a flag, because plays can overlap: with two under way, the first answer
    // takes it from 2 to 1, and ends are still ignored until the second answer brings it to 0.
    ++m_switching;
    const engine::MethodResult played = co_await m_player->play(asset);
    // The counter went away with the service, so it must not be touched; the caller makes the same
    // check before it uses a member.
    if (!self)
        co_return false;
    --m_switching;
    co_return played.isSuccess();
}

void NotificationSoundService::dispose() {
    if (m_disposed)
        return;
    // Set before the player is released, so that later alerts and previews turn back at their
    // first test. The player object itself stays allocated until the service is destroyed.
    m_disposed = true;
    m_playing = false;
    if (m_player)
        m_player->dispose();
}

}  // namespace zuvaro::app

#include "moc_notification_sound_service.cpp"
