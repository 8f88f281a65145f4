#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace zuvaro {
class ClockTimer;
class Preferences;
}  // namespace zuvaro

namespace zuvaro::app {

// The main window through the window-manager plug-in: its remembered size, position and
// maximised state, a reliable first show, the geometry saved while the user moves and resizes
// it, hiding to the tray and back, an orderly close, and the home shell's sidebar width. One
// per container (windowServiceProvider); start-up builds it first and hands it to the
// container. UI thread only. Nothing here throws: failures become "[Window] " lines. A call
// still waiting on the plug-in when the service goes ends without touching it.
class WindowService : public QObject {
    Q_OBJECT

public:
    static constexpr double kDefaultWidth = 1200;
    static constexpr double kDefaultHeight = 800;
    static constexpr int kMinimumWidth = 800;
    static constexpr int kMinimumHeight = 600;
    static constexpr double kDefaultSidebarWidth = 320;
    // A stored left or top edge this far outside a screen's visible area still counts as on it.
    static constexpr double kOffScreenTolerance = 50;
    static constexpr std::chrono::milliseconds kSaveDelay{500};
    static constexpr std::chrono::milliseconds kFallbackShowDelay{5000};

    WindowService();
    ~WindowService() override;

    static QString windowChannel();  // "window_manager"
    static QString screenChannel();  // "screen_retriever"

    // Where the geometry and the sidebar width are kept: the given store (kept by pointer), else
    // the app's preferences file, opened on first use.
    void setPreferences(Preferences* preferences);

    // Once: configures the window from the stored geometry and shows it (at the latest after
    // 5 s). An empty text on success, else the error.
    QCoro::Task<QString> initialize();
    bool isInitialized() const { return m_initialized; }

    // Saves the window state, then closes the main window.
    QCoro::Task<void> close();
    QCoro::Task<void> minimizeToTray();
    QCoro::Task<void> restoreFromTray();
    bool isHiddenToTray() const { return m_hiddenToTray; }

    // The stored "sidebar_width", 320 without one; no limits applied (they are the caller's).
    QCoro::Task<double> getSidebarWidth();
    QCoro::Task<void> saveSidebarWidth(double width);

    // The window events, as the plug-in reports them.
    void onWindowMoved();
    void onWindowResized();
    void onWindowClose();

private:
    Preferences& preferences();
    QCoro::Task<QString> loadDisplayName();
    QCoro::Task<bool> isPositionOnScreen(double x, double y);
    QCoro::Task<void> onReadyToShow(std::optional<double> x, std::optional<double> y, bool maximized);
    QCoro::Task<void> fallbackShow();
    QCoro::Task<void> saveWindowState();
    QCoro::Task<void> saveAndClose();
    void scheduleSave();
    void listenToWindowEvents();

    QPointer<Preferences> m_preferences;
    std::unique_ptr<Preferences> m_ownPreferences;
    std::unique_ptr<ClockTimer> m_saveTimer;
    std::unique_ptr<ClockTimer> m_fallbackTimer;
    bool m_initialized = false;
    bool m_hiddenToTray = false;
    bool m_shown = false;
    bool m_closing = false;
    quint64 m_generation = 0;
};

}  // namespace zuvaro::app
