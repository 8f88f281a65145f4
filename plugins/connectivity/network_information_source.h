#pragma once

#include "plugins/connectivity/connectivity_source.h"

namespace zuvaro::plugins {

// Connectivity from the system's network information backend: the platform's default,
// else any backend that knows reachability. Without one, everything reads Unknown.
class NetworkInformationSource : public ConnectivitySource {
    Q_OBJECT

public:
    explicit NetworkInformationSource(QObject* parent = nullptr);

    bool hasBackend() const;
    QNetworkInformation::Reachability reachability() const override;
    QNetworkInformation::TransportMedium transportMedium() const override;
};

}  // namespace zuvaro::plugins
