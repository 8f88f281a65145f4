#pragma once

#include <QNetworkInformation>
#include <QObject>

namespace zuvaro::plugins {

// Where the connectivity plug-in learns the state of the network. The host reads it from
// QNetworkInformation; tests drive their own source.
class ConnectivitySource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Unknown when the machine cannot tell.
    virtual QNetworkInformation::Reachability reachability() const = 0;
    virtual QNetworkInformation::TransportMedium transportMedium() const = 0;

Q_SIGNALS:
    // The reachability or the transport changed.
    void changed();
};

}  // namespace zuvaro::plugins
