/*
 * Gives fixed answers to the biometric calls: no support, no enrolled kinds, and an error for each
 * attempt to authenticate. It keeps no state and asks nothing of the system.
 */
#include "plugins/local_auth/local_auth_plugin.h"

#include "engine/engine.h"
#include "engine/plugin_registrar.h"
#include "plugins/method_arguments.h"

#include <QCborArray>

using namespace Qt::StringLiterals;

namespace zuvaro::plugins {

using engine::MethodCall;
using engine::MethodResult;

LocalAuthPlugin::LocalAuthPlugin(engine::PluginRegistrar* registrar, QObject* parent)
    : ChannelPlugin(registrar, parent) {}

QCoro::Task<MethodResult> LocalAuthPlugin::handleMethodCall(MethodCall call) {
    if (call.method == u"isDeviceSupported" || call.method == u"canCheckBiometrics")
        co_return MethodResult::success(false);
    if (call.method == u"getAvailableBiometrics")
        co_return MethodResult::success(QCborArray());
    if (call.method == u"authenticate") {
        // Checked before the refusal, so a malformed call gets "invalid-argument" and a
        // well-formed one "NotAvailable". An empty text passes, since only its type is tested.
        if (!stringArgument(call.arguments, u"reason"_s))
            co_return invalidArgument(u"A text \"reason\" is required"_s);
        co_return MethodResult::error(u"NotAvailable"_s, u"No biometric check on this desktop"_s);
    }
    co_return MethodResult::notImplemented();
}

void registerLocalAuthPlugin(engine::PluginRegistrar* registrar) {
    new LocalAuthPlugin(registrar, registrar->engine());
}

}  // namespace zuvaro::plugins

#include "moc_local_auth_plugin.cpp"
