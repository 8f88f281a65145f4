#pragma once

#include "plugins/channel_plugin.h"

namespace zuvaro::plugins {

// Geometry of the screens, in logical pixels.
//
// Channel "screen_retriever":
//   getPrimaryDisplay     -> display, or null without a screen
//   getAllDisplays        -> [display, ...] (the primary first)
//   getCursorScreenPoint  -> {x, y}
// A display is {id, name, size {width, height}, visiblePosition {x, y}, visibleSize {width, height},
// scaleFactor}; the visible area leaves out panels and docks.
class ScreenRetrieverPlugin : public ChannelPlugin {
    Q_OBJECT

public:
    ScreenRetrieverPlugin(engine::PluginRegistrar* registrar, QObject* parent);

protected:
    QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) override;
};

void registerScreenRetrieverPlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
