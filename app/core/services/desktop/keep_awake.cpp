/*
 * Keeps the screen from sleeping while at least one named holder asks for it, through the session
 * bus's screen saver service. hold and release only change the set of holders; sync compares that
 * set with the cookie in hand and sends Inhibit or UnInhibit when they disagree. The asynchronous
 * answer to Inhibit brings the cookie and runs sync again, which catches up with changes made
 * meanwhile. The first failure ends all further requests from this object.
 */
#include "app/core/services/desktop/keep_awake.h"

#include "app/core/services/settings/system_settings.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

const QString KeepAwake::kServiceName = u"org.freedesktop.ScreenSaver"_s;

namespace {

const QString kScreenSaverPath = u"/org/freedesktop/ScreenSaver"_s;
const QString kScreenSaverInterface = u"org.freedesktop.ScreenSaver"_s;

// Needs no KeepAwake object, because the destructor's leftover watcher calls it after that object
// has gone.
void sendUnInhibit(uint cookie) {
    QDBusMessage call = QDBusMessage::createMethodCall(KeepAwake::kServiceName, kScreenSaverPath,
                                                       kScreenSaverInterface, u"UnInhibit"_s);
    call << cookie;
    // Nothing to do with the answer: the service forgets the cookie either way.
    QDBusConnection::sessionBus().send(call);
}

}  // namespace

const Provider<KeepAwake> keepAwakeProvider(u"keepAwakeProvider"_s,
                                            [](ProviderContainer&) { return std::make_unique<KeepAwake>(); });

KeepAwake::KeepAwake(QObject* parent) : QObject(parent) {}

KeepAwake::~KeepAwake() {
    if (m_cookie)
        unInhibit();
    // An Inhibit still unanswered is let go when its answer comes: its watcher outlives this
    // object (the application's child, so it goes at the latest with it).
    if (QDBusPendingCallWatcher* pending = m_pending.data()) {
        // The old connection captures this object and must go; the new parent keeps the base
        // destructor from deleting the watcher as a child, which would lose the cookie.
        pending->disconnect(this);
        pending->setParent(QCoreApplication::instance());
        QObject::connect(pending, &QDBusPendingCallWatcher::finished, pending, [pending] {
            pending->deleteLater();
            const QDBusPendingReply<uint> reply = *pending;
            if (!reply.isError())
                sendUnInhibit(reply.value());
        });
    }
}

void KeepAwake::hold(const QString& holder, const QString& reason) {
    // Holders are a set, not a count: two holds under one name are ended by a single release, and
    // the second one's reason is not kept.
    if (m_holders.contains(holder))
        return;
    m_holders.insert(holder);
    m_lastReason = reason;
    sync();
}

void KeepAwake::release(const QString& holder) {
    if (!m_holders.remove(holder))
        return;
    sync();
}

// One request at a time: a hold or release that comes while the service has not answered yet
// is settled when it answers.
void KeepAwake::sync() {
    // Holders are still recorded while this returns early. If hold and release both come before
    // the answer, the cookie arrives with no holder left, and the sync after it sends UnInhibit.
    if (m_requestPending || m_unavailable)
        return;
    // The reason is sent only with a new Inhibit; a second holder joining while a cookie is held
    // causes no request.
    if (!m_holders.isEmpty() && !m_cookie)
        inhibit(m_lastReason);
    else if (m_holders.isEmpty() && m_cookie)
        unInhibit();
}

void KeepAwake::inhibit(const QString& reason) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        reportUnavailable(u"no session bus"_s);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kServiceName, kScreenSaverPath, kScreenSaverInterface, u"Inhibit"_s);
    call << defaultAppDisplayName() << reason;
    m_requestPending = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    m_pending = watcher;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_pending = nullptr;
        m_requestPending = false;
        const QDBusPendingReply<uint> reply = *watcher;
        // An error sets m_unavailable, so the sync below then does nothing instead of asking again
        // in a loop.
        if (reply.isError())
            reportUnavailable(reply.error().message());
        else
            m_cookie = reply.value();
        sync();
    });
}

void KeepAwake::unInhibit() {
    sendUnInhibit(*m_cookie);
    // Forgetting the cookie lets the next hold send a fresh Inhibit, and keeps the destructor from
    // releasing it twice.
    m_cookie.reset();
}

void KeepAwake::reportUnavailable(const QString& error) {
    // Never reset here, so the line is logged at most once per object.
    m_unavailable = true;
    zuvaro::debugPrint(u"[KeepAwake] Screen saver service unavailable, the screen may sleep: "_s + error);
}

}  // namespace zuvaro::app

#include "moc_keep_awake.cpp"
