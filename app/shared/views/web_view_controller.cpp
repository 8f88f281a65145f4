/*
 * Drives native web views through method channels, with one object for each view, told apart by an
 * integer id. Commands go out with the id; events come back through one shared handler, which
 * finds the object in a process-wide map and has it emit the matching signal. Bounds and
 * visibility set before creation succeeds are remembered and sent afterwards, while other commands
 * need a created view. Replies may arrive after the object is gone, so coroutines that touch it
 * again hold a QPointer to it.
 */
#include "app/shared/views/web_view_controller.h"

#include "engine/method_channel.h"
#include "framework/async.h"

#include <QCborMap>
#include <QHash>
#include <QPointer>

namespace zuvaro::app {

namespace {

QHash<int, QPointer<WebViewController>>& controllers() {
    static QHash<int, QPointer<WebViewController>> map;
    return map;
}

int g_nextId = 1;

QCoro::Task<engine::MethodResult> dispatchEvent(engine::MethodCall call) {
    const QVariantMap arguments = call.arguments.toMap().toVariantMap();
    // A missing id reads as 0, which matches no controller because ids start at 1.
    const int id = arguments.value(QStringLiteral("id")).toInt();
    const QPointer<WebViewController> controller = controllers().value(id);
    // An event for a view that is already gone is dropped, yet the platform still gets a success
    // reply.
    if (controller)
        controller->handleEvent(call.method, arguments);
    co_return engine::MethodResult::success();
}

void registerController(int id, WebViewController* controller) {
    // Tested before the insert: only the step from empty to one entry installs the handler that
    // all controllers share.
    if (controllers().isEmpty()) {
        engine::MethodChannel(WebViewController::eventsChannelName()).setMethodCallHandler(&dispatchEvent);
    }
    controllers().insert(id, controller);
}

void unregisterController(int id) {
    controllers().remove(id);
    // Tested after the removal, so the handler goes with the last controller and stays while
    // another remains.
    if (controllers().isEmpty())
        engine::MethodChannel(WebViewController::eventsChannelName()).setMethodCallHandler({});
}

QCborMap boundsArguments(int id, const QRect& bounds) {
    return QCborMap{{QStringLiteral("id"), id},
                    {QStringLiteral("x"), bounds.x()},
                    {QStringLiteral("y"), bounds.y()},
                    {QStringLiteral("width"), bounds.width()},
                    {QStringLiteral("height"), bounds.height()}};
}

// Takes its arguments by value so the coroutine frame owns them; callers pass temporaries that die
// while the call is still suspended.
QCoro::Task<void> invoke(QString method, QCborMap arguments) {
    co_await engine::MethodChannel(WebViewController::channelName()).invokeMethod(method, arguments);
}

}  // namespace

QString WebViewController::channelName() {
    return QStringLiteral("webview");
}

QString WebViewController::eventsChannelName() {
    return QStringLiteral("webview/events");
}

WebViewController::WebViewController(QObject* parent) : QObject(parent), m_id(g_nextId++) {
    // The id is ours, so events that overtake the reply to create still find this view.
    registerController(m_id, this);
}

WebViewController::~WebViewController() {
    unregisterController(m_id);
    // invoke is a free function with its own copies, so the call can finish after this object is
    // destroyed. Without a successful create there is nothing to dispose.
    if (m_created)
        fireAndForget(invoke(QStringLiteral("dispose"), QCborMap{{QStringLiteral("id"), m_id}}));
}

QCoro::Task<QString> WebViewController::runtimeVersion() {
    const engine::MethodChannel channel(channelName());
    const QString method = QStringLiteral("runtimeVersion");
    const engine::MethodResult result = co_await channel.invokeMethod(method);
    co_return result.isSuccess() ? result.value().toString() : QString();
}

QCoro::Task<bool> WebViewController::loadUrl(QString url) {
    const QPointer<WebViewController> self(this);
    if (!m_created)
        co_return false;
    const QCborMap arguments{{QStringLiteral("id"), m_id}, {QStringLiteral("url"), url}};
    const engine::MethodChannel channel(channelName());
    const QString method = QStringLiteral("loadUrl");
    const engine::MethodResult result = co_await channel.invokeMethod(method, arguments);
    // Also false when the controller was destroyed during the wait, even if the platform accepted
    // the address.
    co_return self&& result.isSuccess();
}

void WebViewController::setBackgroundColor(const QColor& color) {
    // The colour is not remembered, so call this after create has succeeded. rgba() is an unsigned
    // 0xAARRGGBB value, and the 64-bit type keeps it positive: opaque white goes out as
    // 4294967295, not -1.
    if (m_created)
        send(QStringLiteral("setBackgroundColor"), {{QStringLiteral("color"), qint64(color.rgba())}});
}

QCoro::Task<bool> WebViewController::create(QString url, QRect bounds) {
    const QPointer<WebViewController> self(this);
    // Recorded before the wait, so a setBounds call made meanwhile shows up as a difference from
    // the local `bounds` once the reply is in.
    m_bounds = bounds;
    QCborMap arguments = boundsArguments(m_id, bounds);
    if (!url.isEmpty())
        arguments.insert(QStringLiteral("url"), url);
    const engine::MethodChannel channel(channelName());
    const QString method = QStringLiteral("create");
    const engine::MethodResult result = co_await channel.invokeMethod(method, arguments);
    // The owner may delete the controller during the wait; members are off limits until this test
    // has passed.
    if (!self)
        co_return false;
    // Must be set before the calls below, since setBounds sends only once m_created is true.
    m_created = result.isSuccess();
    if (m_created) {
        // Changes made while the view was being created.
        if (m_bounds != bounds)
            setBounds(m_bounds);
        // m_visible starts out true, so only a hide requested before or during creation has to be
        // sent.
        if (!m_visible)
            send(QStringLiteral("setVisible"), {{QStringLiteral("visible"), false}});
    }
    co_return m_created;
}

void WebViewController::setBounds(const QRect& bounds) {
    // Kept even when nothing can be sent yet; create compares it with the rectangle it was given.
    m_bounds = bounds;
    if (m_created)
        fireAndForget(invoke(QStringLiteral("setBounds"), boundsArguments(m_id, bounds)));
}

void WebViewController::setVisible(bool visible) {
    m_visible = visible;
    if (m_created)
        send(QStringLiteral("setVisible"), {{QStringLiteral("visible"), visible}});
}

void WebViewController::reload() {
    if (m_created)
        send(QStringLiteral("reload"), {});
}

void WebViewController::send(const QString& method, QVariantMap arguments) const {
    // Adds the id here so that callers pass only their own arguments. The reply is not awaited, so
    // a failure does not reach the caller.
    arguments.insert(QStringLiteral("id"), m_id);
    fireAndForget(invoke(method, QCborMap::fromVariantMap(arguments)));
}

// Turns one plug-in event into one signal. Unknown method names are ignored, and a missing
// argument reads as 0, false or an empty string. Progress is held to 0..1, so 1.2 is reported as
// 1.
void WebViewController::handleEvent(const QString& method, const QVariantMap& arguments) {
    if (method == u"onLoadStarted")
        Q_EMIT loadStarted();
    else if (method == u"onProgress")
        Q_EMIT progressChanged(qBound(0.0, arguments.value(QStringLiteral("progress")).toDouble(), 1.0));
    else if (method == u"onLoadFinished")
        Q_EMIT loadFinished(arguments.value(QStringLiteral("ok")).toBool());
    else if (method == u"onTitleChanged")
        Q_EMIT titleChanged(arguments.value(QStringLiteral("title")).toString());
    else if (method == u"onUrlChanged")
        Q_EMIT urlChanged(arguments.value(QStringLiteral("url")).toString());
    else if (method == u"onLoadError")
        Q_EMIT loadError(arguments.value(QStringLiteral("code")).toInt(),
                         arguments.value(QStringLiteral("description")).toString());
}

}  // namespace zuvaro::app

#include "moc_web_view_controller.cpp"
