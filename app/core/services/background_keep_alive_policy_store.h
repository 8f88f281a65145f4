#pragma once

#include <QPointer>
#include <QString>
#include <QStringView>

#include <chrono>

namespace zuvaro {
class Preferences;
}

namespace zuvaro::app {

// The preference that keeps the mode: "enhanced" or "balanced".
inline constexpr char16_t kBackgroundKeepAliveModeKey[] = u"background_keep_alive_mode";

enum class BackgroundKeepAliveMode { balanced, enhanced };

// How hard the realtime connection holds on while the app is in the background.
struct BackgroundKeepAliveProfile {
    // Time in the background after which the long-background values apply.
    std::chrono::seconds longBackgroundThreshold;
    std::chrono::seconds shortBackgroundReconnectCooldown;
    std::chrono::seconds longBackgroundReconnectCooldown;
    // Background reconnects that may still use the short cooldown.
    int shortCooldownReconnectLimit;
    std::chrono::seconds backgroundPingInterval;
    std::chrono::seconds longBackgroundPingInterval;

    friend bool operator==(const BackgroundKeepAliveProfile&, const BackgroundKeepAliveProfile&) = default;
};

inline constexpr BackgroundKeepAliveProfile kBalancedKeepAliveProfile{
    std::chrono::seconds(300), std::chrono::seconds(45), std::chrono::seconds(300), 3,
    std::chrono::seconds(60),  std::chrono::seconds(180)};
inline constexpr BackgroundKeepAliveProfile kEnhancedKeepAliveProfile{
    std::chrono::seconds(900), std::chrono::seconds(20), std::chrono::seconds(90), 5,
    std::chrono::seconds(30),  std::chrono::seconds(90)};

const BackgroundKeepAliveProfile& keepAliveProfile(BackgroundKeepAliveMode mode);
// "enhanced" or "balanced", as stored.
QString keepAliveModeText(BackgroundKeepAliveMode mode);
// Only the exact text "enhanced" is enhanced.
BackgroundKeepAliveMode keepAliveModeFromText(QStringView text);

// The container's keep-alive mode (backgroundKeepAlivePolicyStoreProvider): balanced until
// loaded, read once from the preferences and answered from memory afterwards; the system
// settings change it through save. UI thread only.
class BackgroundKeepAlivePolicyStore {
public:
    // The store does not own `preferences`.
    explicit BackgroundKeepAlivePolicyStore(Preferences* preferences = nullptr);
    BackgroundKeepAlivePolicyStore(const BackgroundKeepAlivePolicyStore&) = delete;
    BackgroundKeepAlivePolicyStore& operator=(const BackgroundKeepAlivePolicyStore&) = delete;

    void setPreferences(Preferences* preferences);

    BackgroundKeepAliveMode mode() const { return m_mode; }
    bool isLoaded() const { return m_loaded; }

    // Reads "background_keep_alive_mode" the first time; afterwards does nothing. Without a
    // preferences store it stays balanced and unloaded, so that a later call still reads.
    void load();
    // Makes `mode` current and loaded, then stores its text. A preferences file that cannot be
    // written throws PreferenceWriteError (the mode stays current for this run).
    void save(BackgroundKeepAliveMode mode);

    // The constant profile of the current mode.
    const BackgroundKeepAliveProfile& profile() const { return keepAliveProfile(m_mode); }

private:
    QPointer<Preferences> m_preferences;
    BackgroundKeepAliveMode m_mode = BackgroundKeepAliveMode::balanced;
    bool m_loaded = false;
};

}  // namespace zuvaro::app
