#pragma once

#include <QKeyCombination>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <functional>

namespace zuvaro::app {

// One registered combination: a fresh v4 UUID per registration, one key with Control, and the
// scope the hotkey plug-in offers (while a window of this application is active).
struct HotKey {
    QString identifier;
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::ControlModifier;
    QString scope;

    friend bool operator==(const HotKey&, const HotKey&) = default;
};

// The six keyboard shortcuts of the desktop shell, through the "hotkeys" plug-in, each
// forwarded to the action the home shell installs. One per container (hotkeyServiceProvider);
// it stops listening to key presses when it goes. UI thread only. Nothing here throws:
// failures become "[Hotkey] " lines.
class HotkeyService : public QObject {
    Q_OBJECT

public:
    using Callback = std::function<void()>;

    HotkeyService();
    ~HotkeyService() override;

    static QString channelName();  // "hotkeys"
    static QString scopeName();    // "application"
    // How the combination of the hotkey `name` ("new_chat") is written on every platform
    // ("Ctrl+N"); empty for a name that is not one of the six.
    static QString keyText(QStringView name);

    // Once: drops every combination this application held, then registers the six in order,
    // each awaited. An empty text, or the error of the unregistration.
    QCoro::Task<QString> initialize();
    bool isInitialized() const { return m_initialized; }

    // Name -> combination, for the registrations that succeeded.
    const QMap<QString, HotKey>& registeredHotkeys() const { return m_registered; }
    const QSet<QString>& failedHotkeys() const { return m_failed; }

    // The actions; an empty one makes its hotkey inert.
    Callback onNewChat;
    Callback onSearch;
    Callback onSettings;
    Callback onNextChat;
    Callback onPrevChat;
    Callback onCloseChat;

    void clearCallbacks();
    // Asked on every key-down before its action runs: false makes every hotkey inert (the app
    // lock while locked). Not touched by clearCallbacks.
    void setKeyDownGuard(std::function<bool()> guard) { m_keyDownGuard = std::move(guard); }

private:
    QCoro::Task<void> registerHotkey(QString name, HotKey hotKey, Callback HotkeyService::*callback);
    void listenToKeyDowns();
    void onKeyDown(const QString& identifier);

    std::function<bool()> m_keyDownGuard;
    bool m_initialized = false;
    bool m_initializing = false;
    QMap<QString, HotKey> m_registered;
    QSet<QString> m_failed;
    // Identifier -> (name, callback member), for the registrations the plug-in accepted.
    QMap<QString, std::pair<QString, Callback HotkeyService::*>> m_handlers;
};

}  // namespace zuvaro::app
