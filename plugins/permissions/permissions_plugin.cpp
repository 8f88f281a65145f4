/*
 * Answers permission requests with constants, without consulting the system or keeping any state.
 */
#include "plugins/permissions/permissions_plugin.h"

#include "engine/engine.h"
#include "engine/plugin_registrar.h"

using namespace Qt::StringLiterals;

namespace zuvaro::plugins {

PermissionsPlugin::PermissionsPlugin(engine::PluginRegistrar* registrar, QObject* parent)
    : ChannelPlugin(registrar, parent) {}

QCoro::Task<engine::MethodResult> PermissionsPlugin::handleMethodCall(engine::MethodCall call) {
    // Checking and requesting share one branch, so a request shows no prompt. The arguments are
    // not read, so the answer is the same whichever permission is named.
    if (call.method == u"status" || call.method == u"request")
        co_return engine::MethodResult::success(u"granted"_s);
    if (call.method == u"openAppSettings")
        co_return engine::MethodResult::success(false);
    co_return engine::MethodResult::notImplemented();
}

void registerPermissionsPlugin(engine::PluginRegistrar* registrar) {
    new PermissionsPlugin(registrar, registrar->engine());
}

}  // namespace zuvaro::plugins

#include "moc_permissions_plugin.cpp"
