#pragma once

#include "plugins/channel_plugin.h"

namespace zuvaro::plugins {

// The system's biometric check. This desktop offers none the client can use, so the plug-in
// says so to every question rather than pretending.
//
// Channel "local_auth":
//   isDeviceSupported             -> false
//   canCheckBiometrics            -> false
//   getAvailableBiometrics        -> []     (the enrolled kinds: "face", "fingerprint", ...)
//   authenticate {reason}         -> error "NotAvailable" (a text "reason" is required:
//                                    "invalid-argument" without one)
class LocalAuthPlugin : public ChannelPlugin {
    Q_OBJECT

public:
    LocalAuthPlugin(engine::PluginRegistrar* registrar, QObject* parent);

protected:
    QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) override;
};

void registerLocalAuthPlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
