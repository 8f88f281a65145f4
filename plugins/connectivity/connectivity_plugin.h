#pragma once

#include "plugins/channel_plugin.h"

#include <QNetworkInformation>
#include <QStringList>

#include <memory>

namespace zuvaro::plugins {

class ConnectivitySource;

// The network connectivity monitor.
//
// Channel "connectivity":
//   check -> [kind]   kind is one of "wifi", "ethernet", "mobile", "other", "none"; ["unknown"]
//                     when the machine cannot tell (no backend, or the backend does not know)
// Events on "connectivity/events": onChanged [kind] each time the list changes.
class ConnectivityPlugin : public ChannelPlugin {
    Q_OBJECT

public:
    ConnectivityPlugin(engine::PluginRegistrar* registrar, std::unique_ptr<ConnectivitySource> source,
                       QObject* parent);
    ~ConnectivityPlugin() override;

    ConnectivitySource* source() const { return m_source.get(); }

    static QStringList kinds(QNetworkInformation::Reachability reachability,
                             QNetworkInformation::TransportMedium transport);

protected:
    QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) override;

private:
    QStringList currentKinds() const;
    void onSourceChanged();

    std::unique_ptr<ConnectivitySource> m_source;
    QStringList m_lastKinds;
};

void registerConnectivityPlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
