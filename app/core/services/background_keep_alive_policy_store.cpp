/*
 * Holds the current keep-alive mode in memory and carries it to and from a text preference. The
 * first successful load() or any save() marks the mode as loaded, and from then on load() answers
 * without touching the preferences. The free functions translate between mode, stored text and
 * constant profile, with balanced as the answer for whatever is not enhanced.
 */
#include "app/core/services/background_keep_alive_policy_store.h"

#include "app/core/services/background_keep_alive_policy_store_provider.h"
#include "app/core/services/preference_write.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"

namespace zuvaro::app {

namespace {

QString keepAliveModeKey() {
    return QString::fromUtf16(kBackgroundKeepAliveModeKey);
}

}  // namespace

// The reference points to a constant with static lifetime, so it may be kept, but it does not
// follow a later change of mode.
const BackgroundKeepAliveProfile& keepAliveProfile(BackgroundKeepAliveMode mode) {
    return mode == BackgroundKeepAliveMode::enhanced ? kEnhancedKeepAliveProfile : kBalancedKeepAliveProfile;
}

QString keepAliveModeText(BackgroundKeepAliveMode mode) {
    return mode == BackgroundKeepAliveMode::enhanced ? QStringLiteral("enhanced")
                                                     : QStringLiteral("balanced");
}

// The comparison is case-sensitive: "Enhanced" or an empty text gives balanced.
BackgroundKeepAliveMode keepAliveModeFromText(QStringView text) {
    return text == u"enhanced" ? BackgroundKeepAliveMode::enhanced : BackgroundKeepAliveMode::balanced;
}

BackgroundKeepAlivePolicyStore::BackgroundKeepAlivePolicyStore(Preferences* preferences)
    : m_preferences(preferences) {}

// The loaded mark is left alone, so once a mode was loaded or saved, load() does not read the new
// preferences.
void BackgroundKeepAlivePolicyStore::setPreferences(Preferences* preferences) {
    m_preferences = preferences;
}

BackgroundKeepAliveMode BackgroundKeepAlivePolicyStore::load() {
    if (m_loaded) {
        return m_mode;
    }
    // The QPointer also turns null when the preferences object is destroyed, so this covers that
    // case as well as one that was not given.
    if (!m_preferences) {
        debugPrint(u"[KeepAlive] No preferences store yet; keeping the balanced mode");
        return m_mode;
    }
    m_mode = keepAliveModeFromText(m_preferences->getString(keepAliveModeKey()));
    m_loaded = true;
    return m_mode;
}

void BackgroundKeepAlivePolicyStore::save(BackgroundKeepAliveMode mode) {
    // Memory is updated before anything can throw, so a failed write still leaves the new mode in
    // force and load() will not bring the old one back.
    m_mode = mode;
    m_loaded = true;
    if (!m_preferences) {
        throw PreferenceWriteError("No preferences store for the keep-alive mode");
    }
    writePreferenceString(*m_preferences, keepAliveModeKey(), keepAliveModeText(mode));
}

}  // namespace zuvaro::app

namespace zuvaro::app {

const Provider<BackgroundKeepAlivePolicyStore> backgroundKeepAlivePolicyStoreProvider(
    QStringLiteral("backgroundKeepAlivePolicyStoreProvider"), [](ProviderContainer& container) {
        // Reading the preferences provider here makes the container supply the preferences before
        // the store that points to them.
        return std::make_unique<BackgroundKeepAlivePolicyStore>(&container.read(preferencesProvider));
    });

}  // namespace zuvaro::app
