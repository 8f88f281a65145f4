#pragma once

#include "plugins/channel_plugin.h"

#include <QUrl>

#include <functional>

namespace zuvaro::plugins {

// Opens links with the system: http and https (with a host), and "tel", "mailto" and
// "sms" go to the system's handler; a file:// address of an existing regular file opens in
// the desktop's default application for its type; every other scheme is refused (a file is
// handed over only through its address, never through a shell).
//
// Channel "url_launcher":
//   canLaunch {url} -> bool     (the scheme is allowed and the URL well formed; for a file, it
//                                is a regular file and the desktop has a default application
//                                for its type)
//   launch {url}    -> true
// Errors: "invalid-argument", "unsupported-scheme", "launch-failed" (the system refused).
class UrlLauncherPlugin : public ChannelPlugin {
    Q_OBJECT

public:
    using Opener = std::function<bool(const QUrl& url)>;

    // Without an opener, QDesktopServices::openUrl.
    UrlLauncherPlugin(engine::PluginRegistrar* registrar, Opener opener, QObject* parent);

    static bool isLaunchable(const QUrl& url);
    // A file:// address of an existing regular file (never a directory, a pipe or a device).
    static bool isLaunchableFile(const QUrl& url);
    // Whether the shared MIME database names a default (or any associated) application for
    // the file's type.
    static bool hasDefaultApplication(const QString& path);

protected:
    QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) override;

private:
    Opener m_opener;
};

void registerUrlLauncherPlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
