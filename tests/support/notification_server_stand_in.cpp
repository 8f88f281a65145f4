/*
 * Acts as a desktop notification server on the session bus, so a test can see what was shown and
 * play the user's reactions. Incoming calls land in the public slots, which record them in shown
 * and closed, while activate() and close() send signals the other way. start() must succeed before
 * callers can reach it.
 */
#include "tests/support/notification_server_stand_in.h"

#include <QDBusMessage>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {
const QString kServerName = u"org.freedesktop.Notifications"_s;
const QString kServerPath = u"/org/freedesktop/Notifications"_s;
const QString kConnectionName = u"notification-server-stand-in"_s;
}  // namespace

// A named connection of its own keeps the server apart from the process's default session bus
// connection.
NotificationServerStandIn::NotificationServerStandIn(QStringList capabilities)
    : m_capabilities(std::move(capabilities))
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName)) {}

NotificationServerStandIn::~NotificationServerStandIn() {
    m_bus.unregisterService(kServerName);
    m_bus.unregisterObject(kServerPath);
    QDBusConnection::disconnectFromBus(kConnectionName);
}

// The object is registered before the name, so whoever sees the name appear can already call it.
bool NotificationServerStandIn::start() {
    return m_bus.isConnected() && m_bus.registerObject(kServerPath, this, QDBusConnection::ExportAllSlots) &&
           m_bus.registerService(kServerName);
}

void NotificationServerStandIn::activate(uint id) {
    QDBusMessage signal = QDBusMessage::createSignal(kServerPath, kServerName, u"ActionInvoked"_s);
    signal << id << u"default"_s;
    m_bus.send(signal);
}

// Only sends the signal: closed records CloseNotification calls alone, so openIds() still lists
// this id.
void NotificationServerStandIn::close(uint id, uint reason) {
    QDBusMessage signal = QDBusMessage::createSignal(kServerPath, kServerName, u"NotificationClosed"_s);
    signal << id << reason;
    m_bus.send(signal);
}

// A replaced toast counts once. With 41, 42 and a replacement of 41 shown, then 42 closed by a
// call, the result is just 41.
QList<uint> NotificationServerStandIn::openIds() const {
    QList<uint> open;
    for (const Shown& toast : shown) {
        if (!open.contains(toast.id) && !closed.contains(toast.id))
            open.append(toast.id);
    }
    return open;
}

QStringList NotificationServerStandIn::GetCapabilities() {
    return m_capabilities;
}

// QtDBus returns the result first, followed by the reference parameters as further output values.
QString NotificationServerStandIn::GetServerInformation(QString& vendor, QString& version,
                                                        QString& specVersion) {
    vendor = u"test"_s;
    version = u"1"_s;
    specVersion = u"1.2"_s;
    return u"stand-in"_s;
}

uint NotificationServerStandIn::Notify(const QString& appName, uint replaces, const QString& icon,
                                       const QString& summary, const QString& body,
                                       const QStringList& actions, const QVariantMap& hints, int timeout) {
    Q_UNUSED(icon);
    Q_UNUSED(hints);
    Q_UNUSED(timeout);
    // Zero means a new toast, and the first new id is 41. Any other value is answered unchanged,
    // known or not.
    const uint id = replaces != 0 ? replaces : ++m_lastId;
    shown.append({id, appName, replaces, summary, body, actions});
    return id;
}

void NotificationServerStandIn::CloseNotification(uint id) {
    // The error replaces the normal reply and the id is not recorded, so the toast still counts as
    // open.
    if (!failClose.isEmpty()) {
        sendErrorReply(failClose, u"The stand-in refuses to close"_s);
        return;
    }
    closed.append(id);
}

}  // namespace zuvaro::testing

#include "moc_notification_server_stand_in.cpp"
