#pragma once

#include "plugins/channel_plugin.h"

namespace zuvaro::plugins {

// The system's permissions as the application asks for them. A desktop session grants the
// microphone to every program and has no settings page per application.
//
// Channel "permissions":
//   status {permission}   -> "granted"
//   request {permission}  -> "granted"
//   openAppSettings       -> false (there is nothing to open)
class PermissionsPlugin : public ChannelPlugin {
    Q_OBJECT

public:
    PermissionsPlugin(engine::PluginRegistrar* registrar, QObject* parent);

protected:
    QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) override;
};

void registerPermissionsPlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
