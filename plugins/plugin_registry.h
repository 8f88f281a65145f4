#pragma once

#include <QStringView>

#include <span>

namespace zuvaro::engine {
class Engine;
class PluginRegistrar;
}  // namespace zuvaro::engine

namespace zuvaro::plugins {

using RegisterPluginFunction = void (*)(engine::PluginRegistrar* registrar);

// One native plug-in of the host: its registration name, which is also the name of
// its method channel, and the function that installs it.
struct NativePlugin {
    QStringView name;
    RegisterPluginFunction registerPlugin;
};

// The host's native plug-ins, in the order they register.
std::span<const NativePlugin> nativePlugins();

// Asks the engine for a registrar under each plug-in's name, in order, and registers it.
void registerNativePlugins(engine::Engine* engine);

}  // namespace zuvaro::plugins
