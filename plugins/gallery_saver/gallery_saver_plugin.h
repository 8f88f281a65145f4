#pragma once

#include "plugins/channel_plugin.h"

namespace zuvaro::plugins {

// The system photo album: on the desktop, the pictures and videos folders (made when missing).
// A file is copied in under the name asked for, made unique so that nothing is overwritten
// ("name (1).ext", ...), without an execute bit.
//
// Channel "gallery_saver":
//   saveImage {path, name} -> the saved path
//   saveVideo {path, name} -> the saved path
// Errors: "invalid-argument", "not-found" (no such regular file), "save-failed".
class GallerySaverPlugin : public ChannelPlugin {
    Q_OBJECT

public:
    GallerySaverPlugin(engine::PluginRegistrar* registrar, QObject* parent);

    // Copies `source` into `folder` as `name` (its base name, control characters removed, unique);
    // the new path, or empty when it failed.
    static QString copyInto(const QString& folder, const QString& source, const QString& name);

protected:
    QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) override;
};

void registerGallerySaverPlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
