/*
 * Installs one handler for a plug-in's whole channel; it leaves its parameter unnamed because
 * neither the method nor the arguments change the answer.
 */
#include "plugins/unimplemented_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"

namespace zuvaro::plugins {

namespace {
QCoro::Task<engine::MethodResult> answerNotImplemented(engine::MethodCall) {
    co_return engine::MethodResult::notImplemented();
}
}  // namespace

void registerUnimplementedPlugin(engine::PluginRegistrar* registrar) {
    engine::MethodChannel(registrar->pluginName(), registrar->messenger())
        .setMethodCallHandler(&answerNotImplemented);
}

}  // namespace zuvaro::plugins
