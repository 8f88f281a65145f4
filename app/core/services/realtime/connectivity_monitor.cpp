/*
 * Asks the platform for its network kinds and passes on the changes it reports, over two method
 * channels: one for the query, one for incoming events. Both paths decode their payload with
 * kindsFrom, so a query and an event give lists of the same form. The events handler belongs to
 * the newest channel monitor, tracked in g_listener. The manual monitor offers the same interface
 * from a stored list, without a channel.
 */
#include "app/core/services/realtime/connectivity_monitor.h"

#include "engine/method_channel.h"

#include <QCborArray>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Accepts a list or a single string. Elements that are not strings are skipped, and any other
// value gives an empty list, which isOnline counts as offline.
QStringList kindsFrom(const QCborValue& value) {
    QStringList kinds;
    if (value.isArray()) {
        for (const QCborValue& kind : value.toArray()) {
            if (kind.isString()) {
                kinds.append(kind.toString());
            }
        }
    } else if (value.isString()) {
        kinds.append(value.toString());
    }
    return kinds;
}

// The monitor whose handler is installed on the events channel.
ChannelConnectivityMonitor* g_listener = nullptr;

}  // namespace

ConnectivityMonitor::ConnectivityMonitor(QObject* parent) : QObject(parent) {}

ConnectivityMonitor::~ConnectivityMonitor() = default;

bool ConnectivityMonitor::isOnline(const QStringList& results) {
    // One "none" outweighs the rest: {"wifi", "none"} is offline, while {"unknown"} is online.
    return !results.isEmpty() && !results.contains(u"none"_s);
}

QString ChannelConnectivityMonitor::channelName() {
    return u"connectivity"_s;
}

QString ChannelConnectivityMonitor::eventsChannelName() {
    return u"connectivity/events"_s;
}

ChannelConnectivityMonitor::ChannelConnectivityMonitor(engine::BinaryMessenger* messenger, QObject* parent)
    : ConnectivityMonitor(parent), m_messenger(messenger) {
    // Taking the listener role here is what stops an older monitor's destructor from removing the
    // handler installed below.
    g_listener = this;
    engine::MethodChannel(eventsChannelName(), m_messenger)
        .setMethodCallHandler([self = QPointer<ChannelConnectivityMonitor>(this)](
                                  engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            if (call.method != u"onChanged") {
                co_return engine::MethodResult::notImplemented();
            }
            // The handler may run after its monitor is gone; the call is then still answered with
            // success, but no signal is sent.
            if (self) {
                Q_EMIT self->connectivityChanged(kindsFrom(call.arguments));
            }
            co_return engine::MethodResult::success();
        });
}

ChannelConnectivityMonitor::~ChannelConnectivityMonitor() {
    // A newer monitor keeps its handler.
    if (g_listener == this) {
        g_listener = nullptr;
        engine::MethodChannel(eventsChannelName(), m_messenger).setMethodCallHandler({});
    }
}

QCoro::Task<QStringList> ChannelConnectivityMonitor::checkConnectivity() {
    const engine::MethodResult result =
        co_await engine::MethodChannel(channelName(), m_messenger).invokeMethod(u"check"_s);
    // A failed query throws instead of returning an empty list, so callers can tell it from being
    // offline.
    if (!result.isSuccess()) {
        throw ConnectivityCheckError(
            result.isNotImplemented()
                ? std::string("connectivity check not implemented")
                : QString(result.errorCode() + u": "_s + result.errorMessage()).toStdString());
    }
    co_return kindsFrom(result.value());
}

ManualConnectivityMonitor::ManualConnectivityMonitor(QStringList results, QObject* parent)
    : ConnectivityMonitor(parent), m_results(std::move(results)) {}

QCoro::Task<QStringList> ManualConnectivityMonitor::checkConnectivity() {
    if (m_failure) {
        throw ConnectivityCheckError(m_failure->toStdString());
    }
    co_return m_results;
}

void ManualConnectivityMonitor::setResults(const QStringList& results) {
    // Stored before the signal, so a slot that calls checkConnectivity already gets the new list.
    m_results = results;
    Q_EMIT connectivityChanged(results);
}

}  // namespace zuvaro::app

#include "moc_connectivity_monitor.cpp"
