/*
 * Ties the host's side and the application's side of one process together around a single view.
 * Calls to schedule a frame or mount a root go to that view, and its presented signal comes back
 * to release the callbacks that were waiting. The colour scheme travels both ways over the
 * messenger: answered on request, and pushed when it changes. Plug-in registrars are created on
 * first request and kept, while window events pass through numbered delegates until one consumes
 * them.
 */
#include "engine/engine.h"

#include "engine/binary_messenger.h"
#include "engine/engine_view.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"

#include <QtGui/private/qfontdatabase_p.h>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QStringDecoder>
#include <QWidget>

#include <fontconfig/fontconfig.h>

namespace zuvaro::engine {

namespace {
QString colorSchemeName(Engine::ColorScheme scheme) {
    switch (scheme) {
        case Engine::ColorScheme::Light:
            return QStringLiteral("light");
        case Engine::ColorScheme::Dark:
            return QStringLiteral("dark");
        case Engine::ColorScheme::Unknown:
            break;
    }
    return QStringLiteral("unknown");
}
}  // namespace

QString Engine::appearanceChannel() {
    return QStringLiteral("system_appearance");
}

Engine::Engine(EngineProject project, EngineView* view, BinaryMessenger* messenger, QObject* parent)
    : QObject(parent), m_project(std::move(project)), m_view(view), m_messenger(messenger) {
    connect(m_view, &EngineView::framePresented, this, &Engine::onFramePresented);
    MethodChannel(appearanceChannel(), m_messenger)
        .setMethodCallHandler([self = QPointer<Engine>(this)](MethodCall call) -> QCoro::Task<MethodResult> {
            if (call.method != QLatin1String("getColorScheme"))
                co_return MethodResult::notImplemented();
            co_return MethodResult::success(
                colorSchemeName(self ? self->m_colorScheme : ColorScheme::Unknown));
        });
}

Engine::~Engine() {
    // The order matters: listeners hear of the end while the application still exists, and the
    // appearance channel keeps answering until the application is gone.
    Q_EMIT aboutToShutDown();
    m_application.reset();
    MethodChannel(appearanceChannel(), m_messenger).setMethodCallHandler({});
}

void Engine::adoptApplication(std::unique_ptr<QObject> application) {
    // The previous application lets go of everything before the next one starts.
    m_application.reset();
    // Assigning without the reset above would store the new pointer before deleting the old
    // object, so application() would already name the newcomer during the old one's destructor.
    m_application = std::move(application);
}

void Engine::setColorScheme(ColorScheme scheme) {
    if (scheme == m_colorScheme)
        return;
    m_colorScheme = scheme;
    const MethodChannel events(appearanceChannel() + QStringLiteral("/events"), m_messenger);
    // The answer does not matter: an application that does not listen simply misses it.
    [](MethodChannel channel, QString name) -> QCoro::Task<> {
        // Channel and name come in as parameters because the coroutine's frame keeps those;
        // captures would die with the temporary lambda while the reply is still awaited.
        co_await channel.invokeMethod(QStringLiteral("onColorSchemeChanged"), name);
    }(events, colorSchemeName(scheme));
}

QStringList Engine::entryPointArguments() const {
    QStringList arguments;
    arguments.reserve(m_project.entryPointArguments.size());
    for (const QByteArray& argument : m_project.entryPointArguments) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(argument);
        // Bad text still takes its place in the list, so later arguments keep their positions:
        // "a", invalid bytes, "c" gives "a", "", "c".
        arguments.append(decoder.hasError() ? QString() : text);
    }
    return arguments;
}

PluginRegistrar* Engine::registrarForPlugin(const QString& pluginName) {
    for (const auto& registrar : m_registrars) {
        if (registrar->pluginName() == pluginName)
            return registrar.get();
    }
    // Each registrar has its own heap allocation, so pointers handed out earlier stay valid when
    // the vector grows.
    m_registrars.push_back(std::make_unique<PluginRegistrar>(pluginName, this));
    return m_registrars.back().get();
}

QStringList Engine::registeredPlugins() const {
    QStringList names;
    for (const auto& registrar : m_registrars)
        names.append(registrar->pluginName());
    return names;
}

void Engine::setNextFrameCallback(std::function<void()> callback) {
    // There is one slot: a second call before the frame replaces the first callback, and no frame
    // is requested here.
    m_nextFrameCallback = std::move(callback);
}

void Engine::addPostFrameCallback(std::function<void()> callback) {
    m_postFrameCallbacks.append(std::move(callback));
    scheduleFrame();
}

void Engine::mountRootView(QWidget* root) {
    m_view->setRootView(root);
}

QWidget* Engine::rootView() const {
    return m_view->rootView();
}

void Engine::scheduleFrame() {
    m_view->scheduleFrame();
}

void Engine::onFramePresented() {
    // Callbacks added while these run wait for the frame after this one.
    std::function<void()> next = std::exchange(m_nextFrameCallback, {});
    const QList<std::function<void()>> postFrame = std::exchange(m_postFrameCallbacks, {});
    if (next)
        next();
    for (const auto& callback : postFrame)
        callback();
}

int Engine::addTopLevelWindowEventDelegate(EventDelegate delegate) {
    // Ids start at 1 and are not reused after removal; the map sorts by id, so delegates run in
    // the order they were added.
    const int id = m_nextDelegateId++;
    m_eventDelegates.emplace(id, std::move(delegate));
    return id;
}

void Engine::removeTopLevelWindowEventDelegate(int id) {
    m_eventDelegates.erase(id);
}

bool Engine::handleTopLevelWindowEvent(QWidget* window, QEvent* event) {
    // Copy: a delegate may remove itself or another while it runs.
    const auto delegates = m_eventDelegates;
    // A delegate removed during this loop is still in the copy and can receive this event; one
    // added during it waits for the next.
    for (const auto& [id, delegate] : delegates) {
        if (delegate(window, event))
            return true;
    }
    return false;
}

void Engine::reloadSystemFonts() {
    // Fontconfig is refreshed before Qt's font database is invalidated, since Qt fills that
    // database from fontconfig and could otherwise pick up the old list again.
    FcInitBringUptoDate();
    QFontDatabasePrivate::instance()->invalidate();
    // Every widget drops its cached font metrics and lays its text out again.
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        QEvent event(QEvent::FontChange);
        QCoreApplication::sendEvent(widget, &event);
        widget->updateGeometry();
        widget->update();
    }
    Q_EMIT systemFontsReloaded();
}

}  // namespace zuvaro::engine

#include "moc_engine.cpp"
