// The zuvaro program: creates the main window hidden, starts the engine with the
// application code from the data folder beside the program, registers the native
// plug-ins and runs the event loop until the window is closed.
//
// There is no console to attach to and no COM apartment to set up on this platform:
// standard output and error are inherited from whoever started the program.

#include "engine/engine_project.h"
#include "host/command_line.h"
#include "host/host_window.h"
#include "host/platform/font_watcher.h"
#include "plugins/plugin_registry.h"

#include <QApplication>
#include <QCoreApplication>

namespace {
constexpr QPoint kWindowOrigin(10, 10);
constexpr QSize kWindowSize(1280, 720);
}  // namespace

int main(int argc, char** argv) {
    using namespace zuvaro;

    // Read before QApplication takes out the arguments meant for Qt.
    engine::EngineProject project = engine::EngineProject::fromDataFolder(QStringLiteral("data"));
    project.entryPointArguments = host::commandLineArguments(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zuvaro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zuvaro"));
    QApplication::setApplicationVersion(QStringLiteral("5.0.0+25"));
    QApplication::setDesktopFileName(QStringLiteral("zuvaro"));
    // The window decides when the program ends (quit on close), not the last window:
    // hiding to the tray must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    auto window = std::make_unique<host::HostWindow>(project, QCoreApplication::applicationDirPath(),
                                                     &plugins::registerNativePlugins);
    if (!window->openWindow(QStringLiteral("Zuvaro"), kWindowOrigin, kWindowSize))
        return 1;
    window->setQuitOnClose(true);

    host::platform::FontWatcher fonts;
    QObject::connect(&fonts, &host::platform::FontWatcher::fontsChanged, window.get(), [&window] {
        QCoreApplication::postEvent(window.get(), new QEvent(host::HostWindow::fontChangeEventType()));
    });

    const int code = app.exec();
    window.reset();
    return code;
}
