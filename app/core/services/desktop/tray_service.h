#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

namespace zuvaro {
class Preferences;
}
namespace zuvaro::engine {
struct MethodCall;
class MethodResult;
}  // namespace zuvaro::engine

namespace zuvaro::app {

class DoNotDisturb;
class WindowService;

// One entry of the tray's context menu. The id is fresh each time the menu is built; clicks
// are reported by it.
struct TrayMenuItem {
    int id = 0;
    QString key;  // "show", "mute", "about", "exit"; empty for a separator
    QString label;
    bool separator = false;
    bool enabled = true;
    bool checkable = false;
    bool checked = false;

    friend bool operator==(const TrayMenuItem&, const TrayMenuItem&) = default;
};

// The tray icon through the "tray" plug-in: the icon, a tooltip with the display name and the
// unread count, the context menu (open, Do Not Disturb, about, exit), and a left click that
// hides the main window to the tray or brings it back. Failures become "[Tray] " lines; no
// caller sees an error. One per container (trayServiceProvider). UI thread only.
class TrayService : public QObject {
    Q_OBJECT

public:
    static const QString kIconAsset;  // "assets/logo.ico"

    // `preferences` holds the cached server settings (the display name); `window` is acted on
    // by clicks; `doNotDisturb` is what the "mute" entry switches. Each may be null.
    TrayService(Preferences* preferences = nullptr, WindowService* window = nullptr,
                DoNotDisturb* doNotDisturb = nullptr, QObject* parent = nullptr);
    ~TrayService() override;

    static QString channelName();        // "tray"
    static QString eventsChannelName();  // "tray/events"

    // Once, after success: the display name, the icon, the tooltip, the menu and the event
    // listener. True when initialised.
    QCoro::Task<bool> initialize();
    bool isInitialized() const { return m_initialized; }

    // When initialised: the display name again, then a new menu and tooltip.
    QCoro::Task<void> refreshLabels();
    // Keeps the count (also before initialisation, so the first tooltip shows it) and, when
    // initialised, replaces the tooltip.
    QCoro::Task<void> updateUnreadCount(int count);

    int unreadCount() const { return m_unreadCount; }
    const QString& displayName() const { return m_displayName; }
    // The current menu, as last handed to the plug-in.
    const QList<TrayMenuItem>& menu() const { return m_menu; }

    // The display name, with " (N unread)" in the interface language from one unread on.
    QString buildTooltip() const;
    // Six entries in the interface language, every one with a fresh id.
    QList<TrayMenuItem> buildMenu();

    // The entry of the current menu with `id` acts on its key; an id not in it does nothing.
    QCoro::Task<void> onTrayMenuItemClick(int id);

private:
    // Hides the window to the tray, or shows and focuses it when it is hidden there.
    QCoro::Task<void> _toggleWindow();
    QCoro::Task<void> _loadDisplayName();
    QCoro::Task<engine::MethodResult> setMenu(QList<TrayMenuItem> items);
    QCoro::Task<engine::MethodResult> setToolTip();
    void listen();
    static QCoro::Task<engine::MethodResult> dispatchTrayEvent(QPointer<TrayService> self,
                                                               engine::MethodCall call);
    QCoro::Task<engine::MethodResult> onEvent(engine::MethodCall call);

    Preferences* m_preferences;
    WindowService* m_window;
    DoNotDisturb* m_doNotDisturb;
    bool m_initialized = false;
    bool m_initializing = false;
    bool m_listening = false;
    int m_unreadCount = 0;
    int m_lastMenuId = 0;
    QString m_displayName;
    QList<TrayMenuItem> m_menu;
};

}  // namespace zuvaro::app
