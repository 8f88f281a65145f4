/*
 * Loads a Qt network information backend if the process has none yet, and forwards its two change
 * signals as the single signal changed. The backend is a process-wide instance, so nothing is
 * cached here and the getters ask it on every call. When no backend could be loaded, the getters
 * answer Unknown.
 */
#include "plugins/connectivity/network_information_source.h"

namespace zuvaro::plugins {

NetworkInformationSource::NetworkInformationSource(QObject* parent) : ConnectivitySource(parent) {
    // The default backend (NetworkManager) needs its service on the system bus; the
    // fallback (GLib) works without it.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    // Still null when both attempts failed; nothing is connected then, and changed is not emitted
    // from here.
    if (QNetworkInformation* information = QNetworkInformation::instance()) {
        // Signal to signal: the new value is dropped, and receivers read the state through the
        // getters.
        connect(information, &QNetworkInformation::reachabilityChanged, this, &ConnectivitySource::changed);
        connect(information, &QNetworkInformation::transportMediumChanged, this,
                &ConnectivitySource::changed);
    }
}

bool NetworkInformationSource::hasBackend() const {
    return QNetworkInformation::instance() != nullptr;
}

QNetworkInformation::Reachability NetworkInformationSource::reachability() const {
    const QNetworkInformation* information = QNetworkInformation::instance();
    return information ? information->reachability() : QNetworkInformation::Reachability::Unknown;
}

QNetworkInformation::TransportMedium NetworkInformationSource::transportMedium() const {
    const QNetworkInformation* information = QNetworkInformation::instance();
    return information ? information->transportMedium() : QNetworkInformation::TransportMedium::Unknown;
}

}  // namespace zuvaro::plugins

#include "moc_network_information_source.cpp"
#include "moc_connectivity_source.cpp"
