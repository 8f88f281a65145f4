#pragma once

#include "plugins/channel_plugin.h"

#include <QUrl>

#include <functional>

namespace zuvaro::plugins {

// Sharing on the desktop, which has no share sheet: a file is shown in the file manager
// (org.freedesktop.FileManager1.ShowItems on the session bus), else its folder is opened.
//
// Channel "share":
//   shareFile {path} -> bool (whether the file manager or the folder opened)
// Errors: "invalid-argument".
class SharePlugin : public ChannelPlugin {
    Q_OBJECT

public:
    using Opener = std::function<bool(const QUrl& url)>;

    // Without an opener, QDesktopServices::openUrl.
    SharePlugin(engine::PluginRegistrar* registrar, Opener opener, QObject* parent);

    // Asks the session's file manager to show `path`; whether it answered.
    static bool showInFileManager(const QString& path);

protected:
    QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) override;

private:
    Opener m_opener;
};

void registerSharePlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
