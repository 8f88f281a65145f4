#pragma once

#include "plugins/channel_plugin.h"

namespace zuvaro::plugins {

// File open and save dialogs (Qt's own dialog, window-modal over the host window). The
// dialog runs on the event loop; the call answers when the user closes it.
//
// Channel "file_selector" (every argument may be left out):
//   openFile {acceptedTypeGroups, initialDirectory, confirmButtonText}         -> path, or null
//   openFiles {acceptedTypeGroups, initialDirectory, confirmButtonText}        -> [path, ...]
//   getSavePath {acceptedTypeGroups, suggestedName, initialDirectory, confirmButtonText} -> path, or null
//   getDirectoryPath {initialDirectory, confirmButtonText}                     -> path, or null
// acceptedTypeGroups is [{label, extensions: ["png", ...]}]; an extension may carry a leading
// "." or "*."; a group without extensions accepts every file.
// Errors: "invalid-argument".
class FileSelectorPlugin : public ChannelPlugin {
    Q_OBJECT

public:
    FileSelectorPlugin(engine::PluginRegistrar* registrar, QObject* parent);

protected:
    QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) override;
};

void registerFileSelectorPlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
