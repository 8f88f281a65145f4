#pragma once

#include "engine/engine_export.h"
#include "engine/engine_project.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QEvent;
class QWidget;

namespace zuvaro::engine {

class BinaryMessenger;
class EngineView;
class PluginRegistrar;

// The running engine: it holds the project, the view the application draws into, the
// registrars of the host's plug-ins and the callbacks that wait for a presented frame.
class ZUVARO_ENGINE_EXPORT Engine : public QObject {
    Q_OBJECT

public:
    // The desktop's dark or light preference, as the platform reports it.
    enum class ColorScheme { Unknown, Light, Dark };

    // Channel on which the application reads the colour scheme ("getColorScheme" gives
    // "light", "dark" or "unknown"); changes go to "<channel>/events" as
    // "onColorSchemeChanged" with the same text.
    static QString appearanceChannel();

    using EventDelegate = std::function<bool(QWidget* window, QEvent* event)>;

    Engine(EngineProject project, EngineView* view, BinaryMessenger* messenger, QObject* parent = nullptr);
    ~Engine() override;

    const EngineProject& project() const { return m_project; }
    // The entry point's arguments; text that is not valid UTF-8 arrives as an empty string.
    QStringList entryPointArguments() const;
    BinaryMessenger* messenger() const { return m_messenger; }
    EngineView* view() const { return m_view; }

    // Registrars, one per plug-in name, in the order they were asked for.
    PluginRegistrar* registrarForPlugin(const QString& pluginName);
    QStringList registeredPlugins() const;

    // Runs once, after the next frame has been presented (host side).
    void setNextFrameCallback(std::function<void()> callback);
    // Runs once after the next frame (application side); asks for a frame.
    void addPostFrameCallback(std::function<void()> callback);

    // The application's root view; it fills the engine's view. The view takes ownership.
    void mountRootView(QWidget* root);
    QWidget* rootView() const;
    // Asks for a frame; one is produced only once the application has mounted a view.
    void scheduleFrame();

    // Events of the top-level window go to the delegates first; a delegate that
    // returns true consumes the event.
    int addTopLevelWindowEventDelegate(EventDelegate delegate);
    void removeTopLevelWindowEventDelegate(int id);
    bool handleTopLevelWindowEvent(QWidget* window, QEvent* event);

    void setColorScheme(ColorScheme scheme);
    ColorScheme colorScheme() const { return m_colorScheme; }

    // Re-reads the system's fonts and lets every view lay its text out again.
    void reloadSystemFonts();

    // The running application (its runtime), owned by the engine: a new one replaces and
    // destroys the previous one first; the engine's destruction ends it right after
    // aboutToShutDown, while the view, the plug-ins and Qt still live.
    void adoptApplication(std::unique_ptr<QObject> application);
    QObject* application() const { return m_application.get(); }

Q_SIGNALS:
    // First thing of the engine's destruction, while the view, the plug-ins and the
    // application object still live: the application ends what it runs here.
    void aboutToShutDown();
    void framePresented();
    void systemFontsReloaded();

private:
    void onFramePresented();

    EngineProject m_project;
    EngineView* m_view;
    BinaryMessenger* m_messenger;
    std::vector<std::unique_ptr<PluginRegistrar>> m_registrars;
    std::function<void()> m_nextFrameCallback;
    QList<std::function<void()>> m_postFrameCallbacks;
    std::map<int, EventDelegate> m_eventDelegates;
    int m_nextDelegateId = 1;
    ColorScheme m_colorScheme = ColorScheme::Unknown;
    std::unique_ptr<QObject> m_application;
};

}  // namespace zuvaro::engine
