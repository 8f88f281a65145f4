/*
 * Loads the application library, finds its entry point, then creates the view and the engine and
 * queues the entry point on the event loop. If loading or resolving fails, the constructor stops
 * with the error text set and no engine or view, a state the other methods tolerate.
 */
#include "engine/view_controller.h"

#include "engine/binary_messenger.h"
#include "engine/engine.h"
#include "engine/engine_view.h"

#include <QLibrary>
#include <QMetaObject>

namespace zuvaro::engine {

ViewController::ViewController(int width, int height, EngineProject project, const QString& programDir) {
    const QString codePath = project.resolvedApplicationCodePath(programDir);
    auto library = std::make_unique<QLibrary>(codePath);
    // Never unloaded: objects the application created may outlive its last call.
    library->setLoadHints(QLibrary::PreventUnloadHint);
    if (!library->load()) {
        m_error = library->errorString();
        return;
    }
    const QByteArray entryName =
        project.entryPointName.isEmpty() ? QByteArray(kDefaultEntryPoint) : project.entryPointName;
    const auto entryPoint = reinterpret_cast<AppEntryPoint>(library->resolve(entryName.constData()));
    if (!entryPoint) {
        m_error = library->errorString();
        return;
    }
    m_library = std::move(library);

    m_view = new EngineView;
    m_view->resize(width, height);
    // The project is moved away here, so its paths and entry name have to be read earlier.
    m_engine = std::make_unique<Engine>(std::move(project), m_view.data(), &BinaryMessenger::instance());

    // The application starts on the event loop, after the host has registered its plug-ins.
    Engine* engine = m_engine.get();
    // With the engine as context, the queued call is dropped if the engine is destroyed before the
    // loop reaches it.
    QMetaObject::invokeMethod(
        engine, [engine, entryPoint] { entryPoint(engine); }, Qt::QueuedConnection);
}

// The engine goes first because it was given the view's pointer. The QPointer is null if a parent
// widget has already deleted the view, and the delete then does nothing.
ViewController::~ViewController() {
    m_engine.reset();
    delete m_view.data();
}

EngineView* ViewController::view() const {
    return m_view.data();
}

void ViewController::forceRedraw() {
    if (m_engine)
        m_engine->scheduleFrame();
}

bool ViewController::handleTopLevelWindowEvent(QWidget* window, QEvent* event) {
    return m_engine && m_engine->handleTopLevelWindowEvent(window, event);
}

}  // namespace zuvaro::engine
