/*
 * Serves the method calls that create, move, load and dispose embedded web views, and turns page
 * signals into channel events. handleMethodCall checks the arguments, looks the id up in m_views
 * and acts on the widget found; create is what adds entries to that map. The page callbacks
 * compare their own widget with the one m_views holds under their id, so the map also decides
 * whose events are sent. The widgets are children of the host window, so the map holds QPointers,
 * which turn null when the window deletes a view first.
 */
#include "plugins/webview/webview_plugin.h"

#include "engine/engine.h"
#include "engine/plugin_registrar.h"
#include "modules/web_engine/web_engine_module.h"
#include "plugins/method_arguments.h"
#include "plugins/webview/web_engine_loader.h"

#include <QCborMap>
#include <QWidget>

namespace zuvaro::plugins {

using engine::MethodCall;
using engine::MethodResult;

namespace {

// Numbers arrive as doubles, so wholeness is tested by a round trip through qint64: 3.0 gives id
// 3, while 3.5 comes back as 3.0 and is refused. The upper bound is the largest int, which keeps
// the final cast in range.
std::optional<int> idArgument(const QCborValue& arguments) {
    const std::optional<double> id = numberArgument(arguments, QStringLiteral("id"));
    if (!id || *id < 1 || *id > 2147483647.0 || *id != double(qint64(*id)))
        return std::nullopt;
    return int(*id);
}

// One missing number rejects the whole rectangle. x and y may be negative and a width or height of
// 0 passes. Fractions round to the nearest pixel, so 10.6 becomes 11.
std::optional<QRect> boundsArgument(const QCborValue& arguments) {
    const auto x = numberArgument(arguments, QStringLiteral("x"));
    const auto y = numberArgument(arguments, QStringLiteral("y"));
    const auto width = numberArgument(arguments, QStringLiteral("width"));
    const auto height = numberArgument(arguments, QStringLiteral("height"));
    if (!x || !y || !width || !height || *width < 0 || *height < 0)
        return std::nullopt;
    return QRect(qRound(*x), qRound(*y), qRound(*width), qRound(*height));
}

MethodResult unknownView() {
    return MethodResult::error(QStringLiteral("unknown-view"), QStringLiteral("No web view has that id"));
}

}  // namespace

WebViewPlugin::WebViewPlugin(engine::PluginRegistrar* registrar, QObject* parent)
    : ChannelPlugin(registrar, parent) {}

// The views are children of the host window, not of the plug-in, so they would stay on screen if
// they were not deleted here. A view that the window has already deleted reads as null, and
// deleting null does nothing.
WebViewPlugin::~WebViewPlugin() {
    for (const QPointer<QWidget>& view : std::as_const(m_views))
        delete view.data();
}

// Needs a host as well as the scheme, so an http address with an empty host is refused too. Both
// create and loadUrl must pass through here before a load.
bool WebViewPlugin::isAllowedAddress(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

// Gives null both for an id that is not in the map and for one whose widget has been deleted.
QWidget* WebViewPlugin::view(int id) const {
    return m_views.value(id).data();
}

// Before the application's view is placed in a window, that view itself becomes the parent.
QWidget* WebViewPlugin::hostWidget() const {
    if (QWidget* window = registrar()->window())
        return window;
    return registrar()->view();
}

// The call is taken by value, so it lives in the coroutine frame and the reference to its method
// name stays valid until the reply.
QCoro::Task<MethodResult> WebViewPlugin::handleMethodCall(MethodCall call) {
    const QString& method = call.method;
    if (method == u"create")
        co_return create(call.arguments);
    if (method == u"runtimeVersion") {
        QString moduleError;
        modules::WebEngineModule* module = webEngineModule(&moduleError);
        // No web engine: no runtime, which the caller shows as such.
        co_return MethodResult::success(module ? module->runtimeVersion() : QString());
    }
    // Names are checked before the id, so an unknown method answers "not implemented" rather than
    // "invalid argument". A new method needs an entry here and a branch below: without the branch
    // it would reach the final else, which disposes the view.
    if (method != u"setBounds" && method != u"setVisible" && method != u"reload" && method != u"dispose" &&
        method != u"loadUrl" && method != u"setBackgroundColor")
        co_return MethodResult::notImplemented();
    const std::optional<int> id = idArgument(call.arguments);
    if (!id)
        co_return invalidArgument(QStringLiteral("A whole number \"id\" of 1 or more is required"));
    QWidget* view = m_views.value(*id).data();
    if (view == nullptr)
        co_return unknownView();
    if (method == u"setBounds") {
        const std::optional<QRect> bounds = boundsArgument(call.arguments);
        if (!bounds)
            co_return invalidArgument(
                QStringLiteral("Numbers \"x\", \"y\", \"width\" and \"height\" are required"));
        view->setGeometry(*bounds);
    } else if (method == u"setVisible") {
        const std::optional<bool> visible = boolArgument(call.arguments, QStringLiteral("visible"));
        if (!visible)
            co_return invalidArgument(QStringLiteral("A bool \"visible\" is required"));
        view->setVisible(*visible);
        // Showing a widget does not change its place among its siblings, so it is raised to lie
        // above the application's view.
        if (*visible)
            view->raise();
    } else if (method == u"reload") {
        webEngineModule()->reload(view);
    } else if (method == u"loadUrl") {
        const std::optional<QString> text = stringArgument(call.arguments, QStringLiteral("url"));
        if (!text)
            co_return invalidArgument(QStringLiteral("A text \"url\" is required"));
        // Strict parsing makes malformed text an invalid QUrl, which isAllowedAddress then
        // refuses.
        const QUrl url(*text, QUrl::StrictMode);
        if (!isAllowedAddress(url))
            co_return MethodResult::error(QStringLiteral("unsupported-scheme"),
                                          QStringLiteral("Only http and https addresses open in a web view"));
        webEngineModule()->load(view, url);
    } else if (method == u"setBackgroundColor") {
        const std::optional<double> color = numberArgument(call.arguments, QStringLiteral("color"));
        if (!color || *color < 0 || *color > 4294967295.0)
            co_return invalidArgument(QStringLiteral("A number \"color\" (0xAARRGGBB) is required"));
        // The value can reach 4294967295, beyond a 32-bit int, so it passes through qint64. A
        // fraction is cut off.
        webEngineModule()->setBackgroundColor(view, static_cast<unsigned int>(qint64(*color)));
    } else {
        // The entry goes first, which frees the id at once and silences the old widget's callbacks
        // while it waits for the event loop to delete it.
        m_views.remove(*id);
        view->deleteLater();
    }
    co_return MethodResult::success(true);
}

// The arguments are checked before webEngineModule is called, so a bad request does not load the
// web engine.
MethodResult WebViewPlugin::create(const QCborValue& arguments) {
    const std::optional<int> id = idArgument(arguments);
    if (!id)
        return invalidArgument(QStringLiteral("A whole number \"id\" of 1 or more is required"));
    // An entry whose widget was deleted with its window reads as null and does not block the id;
    // the insert below replaces it.
    if (m_views.value(*id))
        return MethodResult::error(QStringLiteral("duplicate-view"),
                                   QStringLiteral("A web view has that id"));
    // Without an address (or with an empty one) the view starts blank.
    const std::optional<QString> text = stringArgument(arguments, QStringLiteral("url"));
    const std::optional<QRect> bounds = boundsArgument(arguments);
    if (!bounds)
        return invalidArgument(QStringLiteral("Numbers \"x\", \"y\", \"width\", \"height\" are required"));
    const bool blank = !text || text->isEmpty();
    const QUrl url = blank ? QUrl() : QUrl(*text, QUrl::StrictMode);
    if (!blank && !isAllowedAddress(url))
        return MethodResult::error(QStringLiteral("unsupported-scheme"),
                                   QStringLiteral("Only http and https addresses open in a web view"));
    QString moduleError;
    modules::WebEngineModule* module = webEngineModule(&moduleError);
    if (!module)
        return MethodResult::error(QStringLiteral("unavailable"),
                                   QStringLiteral("Web pages cannot be shown: ") + moduleError);
    // Events of a view that was disposed, or of a plug-in that is gone, reach no one: a
    // disposed view lives on until the event loop deletes it, and its id may be reused.
    auto created = std::make_shared<QPointer<QWidget>>();
    // The shared pointer is filled only after createView returns, so events raised during creation
    // are dropped. If view 3 is disposed and 3 is created again, the old callbacks still hold the
    // old widget, or null, which differs from the map's new one.
    const auto report = [self = QPointer<WebViewPlugin>(this), viewId = *id, created](const QString& method,
                                                                                      QCborMap arguments) {
        if (!self || !*created || self->m_views.value(viewId) != *created)
            return;
        arguments.insert(QStringLiteral("id"), viewId);
        self->sendEvent(method, arguments);
    };
    modules::WebPageEvents events;
    events.loadStarted = [report] { report(QStringLiteral("onLoadStarted"), {}); };
    events.loadProgress = [report](int progress) {
        // Percent becomes a fraction and is clamped first: 45 gives 0.45, 120 gives 1.0.
        report(QStringLiteral("onProgress"),
               {{QStringLiteral("progress"), qBound(0, progress, 100) / 100.0}});
    };
    events.loadFinished = [report](bool ok) {
        report(QStringLiteral("onLoadFinished"), {{QStringLiteral("ok"), ok}});
    };
    events.titleChanged = [report](const QString& title) {
        report(QStringLiteral("onTitleChanged"), {{QStringLiteral("title"), title}});
    };
    events.urlChanged = [report](const QUrl& address) {
        report(QStringLiteral("onUrlChanged"),
               {{QStringLiteral("url"), address.toString(QUrl::FullyEncoded)}});
    };
    events.loadError = [report](int code, const QString& description) {
        report(QStringLiteral("onLoadError"),
               {{QStringLiteral("code"), code}, {QStringLiteral("description"), description}});
    };
    QWidget* view = module->createView(hostWidget(), std::move(events));
    *created = view;
    // Both this entry and the shared pointer must be set before the load below, or the guard would
    // drop the page's first events.
    m_views.insert(*id, view);
    view->setGeometry(*bounds);
    view->show();
    view->raise();
    if (!blank)
        module->load(view, url);
    return MethodResult::success(true);
}

// The pointer is not kept: the engine is passed as the plug-in's parent.
void registerWebViewPlugin(engine::PluginRegistrar* registrar) {
    new WebViewPlugin(registrar, registrar->engine());
}

}  // namespace zuvaro::plugins

#include "moc_webview_plugin.cpp"
