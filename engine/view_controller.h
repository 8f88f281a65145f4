#pragma once

#include "engine/engine_export.h"
#include "engine/engine_project.h"

#include <QPointer>
#include <QString>

#include <memory>

class QEvent;
class QLibrary;
class QWidget;

namespace zuvaro::engine {

class Engine;
class EngineView;

// Signature of the application's entry point, exported with C linkage.
using AppEntryPoint = void (*)(Engine* engine);

// Creates the engine and its view for a size and a project: loads the application code,
// resolves its entry point and runs it on the event loop once the host has registered
// its plug-ins. Destroying the controller shuts the engine and the application down.
class ZUVARO_ENGINE_EXPORT ViewController {
public:
    ViewController(int width, int height, EngineProject project, const QString& programDir);
    ~ViewController();

    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // Null when the application code could not be loaded or has no entry point.
    Engine* engine() const { return m_engine.get(); }
    EngineView* view() const;
    const QString& errorString() const { return m_error; }

    void forceRedraw();
    bool handleTopLevelWindowEvent(QWidget* window, QEvent* event);

private:
    QPointer<EngineView> m_view;
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<QLibrary> m_library;
    QString m_error;
};

}  // namespace zuvaro::engine
