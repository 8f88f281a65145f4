/*
 * Turns the reachability and transport read from a ConnectivitySource into a list with one kind,
 * for the "check" call and for change events. Both paths go through currentKinds, so a call and an
 * event describe the same state in the same words. m_lastKinds holds the list last reported, and a
 * signal from the source leads to an event only when the new list differs from it.
 */
#include "plugins/connectivity/connectivity_plugin.h"

#include "engine/engine.h"
#include "engine/plugin_registrar.h"
#include "plugins/connectivity/network_information_source.h"

#include <QCborArray>

namespace zuvaro::plugins {

using engine::MethodCall;
using engine::MethodResult;
using Reachability = QNetworkInformation::Reachability;
using TransportMedium = QNetworkInformation::TransportMedium;

ConnectivityPlugin::ConnectivityPlugin(engine::PluginRegistrar* registrar,
                                       std::unique_ptr<ConnectivitySource> source, QObject* parent)
    : ChannelPlugin(registrar, parent), m_source(std::move(source)) {
    // The starting list is taken before the signal is connected, so the first event already
    // reports a difference from the state at construction.
    m_lastKinds = currentKinds();
    connect(m_source.get(), &ConnectivitySource::changed, this, &ConnectivityPlugin::onSourceChanged);
}

ConnectivityPlugin::~ConnectivityPlugin() = default;

// Reachability decides first: Unknown and Disconnected give their answer whatever the transport
// is. The three connected states count alike, so Local over WiFi gives "wifi" just as Online does.
QStringList ConnectivityPlugin::kinds(Reachability reachability, TransportMedium transport) {
    switch (reachability) {
        case Reachability::Unknown:
            return {QStringLiteral("unknown")};
        case Reachability::Disconnected:
            return {QStringLiteral("none")};
        case Reachability::Local:
        case Reachability::Site:
        case Reachability::Online:
            break;
    }
    switch (transport) {
        case TransportMedium::WiFi:
            return {QStringLiteral("wifi")};
        case TransportMedium::Ethernet:
            return {QStringLiteral("ethernet")};
        case TransportMedium::Cellular:
            return {QStringLiteral("mobile")};
        case TransportMedium::Bluetooth:
        case TransportMedium::Unknown:
            break;
    }
    return {QStringLiteral("other")};
}

QStringList ConnectivityPlugin::currentKinds() const {
    return kinds(m_source->reachability(), m_source->transportMedium());
}

void ConnectivityPlugin::onSourceChanged() {
    // Reachability and transport often change together; the application hears once.
    const QStringList now = currentKinds();
    // A move from Site to Online over Ethernet gives "ethernet" both times and sends nothing.
    if (now == m_lastKinds)
        return;
    m_lastKinds = now;
    sendEvent(QStringLiteral("onChanged"), QCborArray::fromStringList(now));
}

// Reads the source afresh and leaves m_lastKinds alone, so a check never swallows a later event.
QCoro::Task<MethodResult> ConnectivityPlugin::handleMethodCall(MethodCall call) {
    if (call.method == u"check")
        co_return MethodResult::success(QCborArray::fromStringList(currentKinds()));
    co_return MethodResult::notImplemented();
}

void registerConnectivityPlugin(engine::PluginRegistrar* registrar) {
    new ConnectivityPlugin(registrar, std::make_unique<NetworkInformationSource>(), registrar->engine());
}

}  // namespace zuvaro::plugins

#include "moc_connectivity_plugin.cpp"
