#pragma once

#include "plugins/channel_plugin.h"

namespace zuvaro::plugins {

// Reads the system clipboard.
//
// Channel "pasteboard":
//   image -> PNG bytes of the copied image, or null
//   files -> [local path, ...] of the copied files (file URLs of text/uri-list); [] when none
//   text  -> text, or null
class PasteboardPlugin : public ChannelPlugin {
    Q_OBJECT

public:
    PasteboardPlugin(engine::PluginRegistrar* registrar, QObject* parent);

protected:
    QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) override;
};

void registerPasteboardPlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
