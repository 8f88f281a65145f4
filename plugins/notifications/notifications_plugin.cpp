/*
 * Carries method calls to the session's notification server and its signals back as channel
 * events. A successful initialize has to come before show; it stores the application name and
 * subscribes to the signals. show files the server's id under the caller's id in m_toasts, the
 * table through which cancel and both signal handlers find a toast. Requests go through
 * callServer, which suspends the calling coroutine, so the plug-in can be destroyed while one is
 * pending.
 */
#include "plugins/notifications/notifications_plugin.h"

#include "engine/engine.h"
#include "engine/plugin_registrar.h"
#include "plugins/method_arguments.h"

#include <QCoroSignal>

#include <QCborMap>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QPointer>
#include <QVariantMap>

#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::plugins {

using engine::MethodCall;
using engine::MethodResult;

namespace {

const QString kService = u"org.freedesktop.Notifications"_s;
const QString kPath = u"/org/freedesktop/Notifications"_s;
const QString kInterface = u"org.freedesktop.Notifications"_s;
// A server that stays silent for five seconds produces an error reply, so a suspended coroutine
// still resumes.
constexpr int kCallTimeoutMs = 5000;

// One call on the notification server, answered on the event loop.
QCoro::Task<QDBusMessage> callServer(const QString& method, const QVariantList& arguments) {
    // Both reference parameters are read before the first suspension; after it only locals of this
    // coroutine are used.
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message.setArguments(arguments);
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message, kCallTimeoutMs);
    const auto watcher = std::make_unique<QDBusPendingCallWatcher>(pending);
    // Completion is signalled once, so a call that has already finished is read directly instead
    // of waiting for the signal.
    if (!watcher->isFinished()) {
        co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    }
    const QDBusMessage reply = watcher->reply();
    co_return reply;
}

// Counts error replies from the server as well as those produced locally, such as a timeout or a
// missing bus.
bool failed(const QDBusMessage& reply) {
    return reply.type() != QDBusMessage::ReplyMessage;
}

}  // namespace

NotificationsPlugin::NotificationsPlugin(engine::PluginRegistrar* registrar, QObject* parent)
    : ChannelPlugin(registrar, parent) {}

NotificationsPlugin::~NotificationsPlugin() {
    // The flag is set only when both subscriptions succeeded. Disconnecting needs the same
    // service, path, interface, signal and slot as connecting did.
    if (m_connected) {
        QDBusConnection::sessionBus().disconnect(kService, kPath, kInterface, u"ActionInvoked"_s, this,
                                                 SLOT(onActionInvoked(uint, QString)));
        QDBusConnection::sessionBus().disconnect(kService, kPath, kInterface, u"NotificationClosed"_s, this,
                                                 SLOT(onNotificationClosed(uint, uint)));
    }
}

// Works in one pass, so the "&" of an entity just written is not escaped again: "a<b" becomes
// "a&lt;b", and a typed "&lt;" becomes "&amp;lt;" and shows as typed.
QString NotificationsPlugin::escapeBodyMarkup(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&') {
            escaped += u"&amp;"_s;
        } else if (c == u'<') {
            escaped += u"&lt;"_s;
        } else if (c == u'>') {
            escaped += u"&gt;"_s;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

QCoro::Task<MethodResult> NotificationsPlugin::handleMethodCall(MethodCall call) {
    if (call.method == u"show") {
        co_return co_await show(std::move(call));
    }
    if (call.method == u"cancel") {
        co_return co_await cancel(std::move(call));
    }
    if (call.method != u"initialize") {
        co_return MethodResult::notImplemented();
    }
    const std::optional<QString> appName = stringArgument(call.arguments, u"appName"_s);
    if (!appName) {
        co_return invalidArgument(u"A text \"appName\" is required"_s);
    }
    // Turns null if the plug-in is destroyed during the wait. It must be tested after each
    // co_await, before any member is touched.
    const QPointer<NotificationsPlugin> self(this);
    const QString method = u"GetServerInformation"_s;
    const QVariantList none;
    // Serves as a probe: only whether the server answers matters, and the returned details are not
    // used.
    const QDBusMessage reply = co_await callServer(method, none);
    if (!self) {
        co_return MethodResult::error(u"unavailable"_s, u"The plug-in has ended"_s);
    }
    if (failed(reply)) {
        co_return MethodResult::error(u"unavailable"_s, reply.errorMessage());
    }
    // Assigned only after the server has answered, so a failed initialize leaves an earlier name
    // in force. A repeated one changes the name but keeps existing subscriptions.
    m_appName = *appName;
    if (!m_connected) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        m_connected = bus.connect(kService, kPath, kInterface, u"ActionInvoked"_s, this,
                                  SLOT(onActionInvoked(uint, QString))) &&
                      bus.connect(kService, kPath, kInterface, u"NotificationClosed"_s, this,
                                  SLOT(onNotificationClosed(uint, uint)));
    }
    m_initialized = true;
    co_return MethodResult::success(true);
}

QCoro::Task<MethodResult> NotificationsPlugin::show(MethodCall call) {
    const std::optional<double> id = numberArgument(call.arguments, u"id"_s);
    const std::optional<QString> title = stringArgument(call.arguments, u"title"_s);
    const std::optional<QString> body = stringArgument(call.arguments, u"body"_s);
    // Arguments are checked before the state, so a malformed call gets "invalid-argument" even
    // before initialize.
    if (!id || !title || !body) {
        co_return invalidArgument(u"A number \"id\" and the texts \"title\" and \"body\" are required"_s);
    }
    if (!m_initialized) {
        co_return MethodResult::error(u"not-initialized"_s, u"initialize has not succeeded"_s);
    }
    const std::optional<QString> payload = stringArgument(call.arguments, u"payload"_s);
    // The fraction is dropped, 7.9 becoming 7. cancel converts in the same way, so equal numbers
    // reach the same entry.
    const qint64 toastId = qint64(*id);
    const QPointer<NotificationsPlugin> self(this);
    // The server's capabilities are asked for each toast: the server may have been replaced.
    const QString capabilitiesMethod = u"GetCapabilities"_s;
    const QVariantList none;
    const QDBusMessage capabilities = co_await callServer(capabilitiesMethod, none);
    if (!self) {
        co_return MethodResult::error(u"show-failed"_s, u"The plug-in has ended"_s);
    }
    if (failed(capabilities)) {
        co_return MethodResult::error(u"unavailable"_s, capabilities.errorMessage());
    }
    // A reply without arguments counts as a server without capabilities, because constFirst needs
    // a non-empty list.
    const QStringList caps = capabilities.arguments().isEmpty()
                                 ? QStringList()
                                 : capabilities.arguments().constFirst().toStringList();
    // A server without markup support would display the entities literally, so it gets the raw
    // text.
    const QString shownBody = caps.contains(u"body-markup"_s) ? escapeBodyMarkup(*body) : *body;
    // An unknown id yields a default Toast with serverId 0, which the protocol reads as "create a
    // new notification". The lookup follows the wait so that a toast closed in the meantime is no
    // longer named as the one to replace.
    const uint replaces = m_toasts.value(toastId).serverId;
    // Order and types are fixed by Notify: name, replaced id (unsigned), icon, summary, body,
    // actions, hints, timeout. Actions are key and label pairs; "default" is the one invoked by
    // activating the toast itself. A timeout of -1 leaves the duration to the server.
    const QVariantList arguments{m_appName, QVariant::fromValue(replaces),        QString(),     *title,
                                 shownBody, QStringList{u"default"_s, QString()}, QVariantMap(), -1};
    const QString notifyMethod = u"Notify"_s;
    const QDBusMessage reply = co_await callServer(notifyMethod, arguments);
    if (!self) {
        co_return MethodResult::error(u"show-failed"_s, u"The plug-in has ended"_s);
    }
    if (failed(reply) || reply.arguments().isEmpty()) {
        co_return MethodResult::error(u"show-failed"_s, reply.errorMessage());
    }
    // Overwrites the entry of a replaced toast, payload included. A missing payload is stored as
    // an empty string.
    m_toasts.insert(toastId, Toast{reply.arguments().constFirst().toUInt(), payload.value_or(QString())});
    co_return MethodResult::success(true);
}

QCoro::Task<MethodResult> NotificationsPlugin::cancel(MethodCall call) {
    const std::optional<double> id = numberArgument(call.arguments, u"id"_s);
    if (!id) {
        co_return invalidArgument(u"A number \"id\" is required"_s);
    }
    const auto it = m_toasts.constFind(qint64(*id));
    if (it == m_toasts.cend()) {
        co_return MethodResult::success(true);
    }
    // Copied first because erasing invalidates the iterator. The entry goes before the wait, so no
    // member is needed afterwards and the resulting close signal finds nothing to remove.
    const uint serverId = it->serverId;
    m_toasts.erase(it);
    const QVariantList arguments{QVariant::fromValue(serverId)};
    const QString method = u"CloseNotification"_s;
    const QDBusMessage reply = co_await callServer(method, arguments);
    if (failed(reply)) {
        co_return MethodResult::error(u"cancel-failed"_s, reply.errorMessage());
    }
    co_return MethodResult::success(true);
}

// The table is keyed by the caller's id, so the server's id takes a linear search. An id that is
// not in it, such as another program's, sends no event. The entry stays until the toast is closed,
// cancelled or replaced.
void NotificationsPlugin::onActionInvoked(uint serverId, const QString& actionKey) {
    Q_UNUSED(actionKey);
    for (auto it = m_toasts.cbegin(); it != m_toasts.cend(); ++it) {
        if (it->serverId == serverId) {
            QCborMap arguments;
            // The key is left out when the payload is empty, so the receiver cannot tell an empty
            // payload from a missing one.
            if (!it->payload.isEmpty()) {
                arguments.insert(u"payload"_s, it->payload);
            }
            sendEvent(u"onTap"_s, arguments);
            return;
        }
    }
}

// Forgets the toast whatever the reason, so the next show under that id creates a new one.
// Returning right after the erase keeps the loop off an invalid iterator.
void NotificationsPlugin::onNotificationClosed(uint serverId, uint reason) {
    Q_UNUSED(reason);
    for (auto it = m_toasts.begin(); it != m_toasts.end(); ++it) {
        if (it->serverId == serverId) {
            m_toasts.erase(it);
            return;
        }
    }
}

void registerNotificationsPlugin(engine::PluginRegistrar* registrar) {
    new NotificationsPlugin(registrar, registrar->engine());
}

}  // namespace zuvaro::plugins

#include "moc_notifications_plugin.cpp"
