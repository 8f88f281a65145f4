#pragma once

namespace zuvaro::engine {
class PluginRegistrar;
}

namespace zuvaro::plugins {

// Registers the channel of a plug-in whose native side is not built yet: every call
// answers notImplemented, so the application can tell it apart from a missing channel.
void registerUnimplementedPlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
