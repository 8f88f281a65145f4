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

// How hard the realtime connection holds on while the app is in the background. Fields in
// record order; the five `spare` durations belong to each profile and nothing reads them.
struct BackgroundKeepAliveProfile {
    BackgroundKeepAliveMode mode;
    std::chrono::seconds spareDuration1;
    std::chrono::seconds spareDuration2;
    // Time in the background after which the long-background values apply.
    std::chrono::seconds longBackgroundThreshold;
    // Period of the background ping timer, and the least gap between two background pings
    // while not long in the background.
    std::chrono::seconds backgroundPingInterval;
    // The least gap between two background pings while long in the background.
    std::chrono::seconds longBackgroundPingInterval;
    std::chrono::seconds spareDuration3;
    std::chrono::seconds spareDuration4;
    std::chrono::seconds spareDuration5;
    // The least gap between two background reconnects while not long in the background and
    // fewer than `shortCooldownAttempts` of them were made since the last resume.
    std::chrono::seconds shortReconnectCooldown;
    // That gap otherwise.
    std::chrono::seconds longReconnectCooldown;
    int shortCooldownAttempts;

    friend bool operator==(const BackgroundKeepAliveProfile&, const BackgroundKeepAliveProfile&) = default;
};

inline constexpr BackgroundKeepAliveProfile kBalancedKeepAliveProfile{
    BackgroundKeepAliveMode::balanced, std::chrono::seconds(60),  std::chrono::seconds(90),
    std::chrono::seconds(300),         std::chrono::seconds(60),  std::chrono::seconds(180),
    std::chrono::seconds(90),          std::chrono::seconds(600), std::chrono::seconds(30),
    std::chrono::seconds(45),          std::chrono::seconds(300), 3};
inline constexpr BackgroundKeepAliveProfile kEnhancedKeepAliveProfile{
    BackgroundKeepAliveMode::enhanced, std::chrono::seconds(30),  std::chrono::seconds(60),
    std::chrono::seconds(900),         std::chrono::seconds(30),  std::chrono::seconds(90),
    std::chrono::seconds(75),          std::chrono::seconds(180), std::chrono::seconds(25),
    std::chrono::seconds(20),          std::chrono::seconds(90),  5};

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

    // The mode: "background_keep_alive_mode" read the first time, memory afterwards. Without a
    // preferences store it stays balanced and unloaded, so that a later call still reads.
    BackgroundKeepAliveMode load();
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
