#pragma once

#include "engine/binary_messenger.h"
#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "plugins/plugin_registry.h"

#include <QCoro/QCoroTask>

#include <QEvent>
#include <QList>
#include <QWidget>

#include <memory>

namespace zuvaro::plugins::test {

// The host's top-level window: like the host program's, it hands each of its events to
// the engine's delegates first.
class HostWindow : public QWidget {
public:
    engine::Engine* engine = nullptr;

protected:
    bool event(QEvent* event) override {
        if (engine && engine->handleTopLevelWindowEvent(this, event))
            return true;
        return QWidget::event(event);
    }
};

// An engine with the host's native plug-ins registered on a private messenger. With
// Attached, the engine's view sits in a host window, as in the host program.
class PluginHost {
public:
    enum class View { Attached, Detached };

    explicit PluginHost(View mode = View::Attached) {
        engine::EngineView* view = nullptr;
        if (mode == View::Attached) {
            view = new engine::EngineView(&window);
        } else {
            detachedView = std::make_unique<engine::EngineView>();
            view = detachedView.get();
        }
        engine = std::make_unique<engine::Engine>(engine::EngineProject{}, view, &messenger);
        window.engine = engine.get();
        registerNativePlugins(engine.get());
    }

    ~PluginHost() {
        window.engine = nullptr;
        engine.reset();
    }

    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    engine::PluginRegistrar* registrar(const QString& name) { return engine->registrarForPlugin(name); }

    // Calls like the application does and waits for the answer.
    engine::MethodResult call(const QString& channel, const QString& method,
                              const QCborValue& arguments = {}) {
        return QCoro::waitFor(engine::MethodChannel(channel, &messenger).invokeMethod(method, arguments));
    }

    HostWindow window;
    std::unique_ptr<engine::EngineView> detachedView;
    engine::BinaryMessenger messenger;
    std::unique_ptr<engine::Engine> engine;
};

// Plays the application on an event channel: records every call and answers null.
class EventRecorder {
public:
    EventRecorder(engine::BinaryMessenger* messenger, QString channel)
        : m_channel(std::move(channel), messenger) {
        m_channel.setMethodCallHandler(
            [calls = &calls](engine::MethodCall call) { return record(calls, std::move(call)); });
    }
    ~EventRecorder() { m_channel.setMethodCallHandler({}); }

    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    QList<engine::MethodCall> calls;

private:
    static QCoro::Task<engine::MethodResult> record(QList<engine::MethodCall>* calls,
                                                    engine::MethodCall call) {
        calls->append(std::move(call));
        co_return engine::MethodResult::success();
    }

    engine::MethodChannel m_channel;
};

}  // namespace zuvaro::plugins::test
