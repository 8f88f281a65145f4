#pragma once

#include "plugins/channel_plugin.h"

#include <QUrl>

#include <functional>

namespace zuvaro::plugins {

// Opens links with the system: http and https (with a host), and "tel", "mailto" and
// "sms" go to the system's handler; every other scheme is refused, file URLs included
// (a local path is the application's to open, never the launcher's).
//
// Channel "url_launcher":
//   canLaunch {url} -> bool     (the scheme is allowed and the URL well formed)
//   launch {url}    -> true
// Errors: "invalid-argument", "unsupported-scheme", "launch-failed" (the system refused).
class UrlLauncherPlugin : public ChannelPlugin {
    Q_OBJECT

public:
    using Opener = std::function<bool(const QUrl& url)>;

    // Without an opener, QDesktopServices::openUrl.
    UrlLauncherPlugin(engine::PluginRegistrar* registrar, Opener opener, QObject* parent);

    static bool isLaunchable(const QUrl& url);

protected:
    QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) override;

private:
    Opener m_opener;
};

void registerUrlLauncherPlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
