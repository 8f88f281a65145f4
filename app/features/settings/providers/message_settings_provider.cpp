/*
 * Keeps the message display settings as one published state backed by preferences. Building the
 * notifier runs the load, which reads the stored values over the defaults and publishes the
 * result. Afterwards a setter publishes a copy of the state with one member replaced and then
 * writes that member's key, the same key the load reads.
 */
#include "app/features/settings/providers/message_settings_provider.h"

#include "app/core/utils/preferences_provider.h"
#include "framework/async.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"

#include <QDebug>

#include <memory>

namespace zuvaro::app {

// A given false replaces true, since value_or looks at presence. A new setting needs its own line
// here, or a change to it is silently lost.
MessageSettings MessageSettings::copyWith(const Change& change) const {
    MessageSettings next = *this;
    next.showPreview = change.showPreview.value_or(showPreview);
    next.showLinkPreview = change.showLinkPreview.value_or(showLinkPreview);
    next.autoDownloadImages = change.autoDownloadImages.value_or(autoDownloadImages);
    next.autoDownloadVideos = change.autoDownloadVideos.value_or(autoDownloadVideos);
    next.autoPlayGif = change.autoPlayGif.value_or(autoPlayGif);
    next.fontSize = change.fontSize.value_or(fontSize);
    return next;
}

QDebug operator<<(QDebug debug, const MessageSettings& settings) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "MessageSettings(" << settings.showPreview << ", " << settings.showLinkPreview << ", "
                    << settings.autoDownloadImages << ", " << settings.autoDownloadVideos << ", "
                    << settings.autoPlayGif << ", " << settings.fontSize << ')';
    return debug;
}

// A QCoro task starts running when it is called and this one never suspends, so the load has ended
// by the time the constructor returns. It uses m_preferences, which the initializer list has set
// before the body runs.
MessageSettingsNotifier::MessageSettingsNotifier(Preferences& preferences, QObject* parent)
    : Notifier<MessageSettings>(MessageSettings{}, parent), m_preferences(preferences) {
    fireAndForget(_loadSettings());
}

// A coroutine although it awaits nothing: an exception from a read is kept in the task and does
// not leave the constructor. With setState as the last step, such a failure leaves the defaults in
// place.
QCoro::Task<void> MessageSettingsNotifier::_loadSettings() {
    const MessageSettings defaults;
    MessageSettings loaded;
    loaded.showPreview = m_preferences.readBool(showPreviewKey()).value_or(defaults.showPreview);
    loaded.showLinkPreview = m_preferences.readBool(showLinkPreviewKey()).value_or(defaults.showLinkPreview);
    loaded.autoDownloadImages =
        m_preferences.readBool(autoDownloadImagesKey()).value_or(defaults.autoDownloadImages);
    loaded.autoDownloadVideos =
        m_preferences.readBool(autoDownloadVideosKey()).value_or(defaults.autoDownloadVideos);
    loaded.autoPlayGif = m_preferences.readBool(autoPlayGifKey()).value_or(defaults.autoPlayGif);
    loaded.fontSize = m_preferences.readDouble(fontSizeKey()).value_or(defaults.fontSize);
    setState(loaded);
    co_return;
}

void MessageSettingsNotifier::setShowPreview(bool value) {
    setState(state().copyWith({.showPreview = value}));
    m_preferences.setBool(showPreviewKey(), value);
}

void MessageSettingsNotifier::setShowLinkPreview(bool value) {
    setState(state().copyWith({.showLinkPreview = value}));
    m_preferences.setBool(showLinkPreviewKey(), value);
}

void MessageSettingsNotifier::setAutoDownloadImages(bool value) {
    setState(state().copyWith({.autoDownloadImages = value}));
    m_preferences.setBool(autoDownloadImagesKey(), value);
}

void MessageSettingsNotifier::setAutoDownloadVideos(bool value) {
    setState(state().copyWith({.autoDownloadVideos = value}));
    m_preferences.setBool(autoDownloadVideosKey(), value);
}

void MessageSettingsNotifier::setAutoPlayGif(bool value) {
    setState(state().copyWith({.autoPlayGif = value}));
    m_preferences.setBool(autoPlayGifKey(), value);
}

void MessageSettingsNotifier::setFontSize(double value) {
    setState(state().copyWith({.fontSize = value}));
    m_preferences.setDouble(fontSizeKey(), value);
}

// The factory hands over ownership of the notifier; the preferences are only referenced and must
// outlive it.
const Provider<MessageSettingsNotifier> messageSettingsProvider(
    QStringLiteral("messageSettingsProvider"), [](ProviderContainer& container) {
        return std::make_unique<MessageSettingsNotifier>(container.read(preferencesProvider));
    });

}  // namespace zuvaro::app

#include "moc_message_settings_provider.cpp"
