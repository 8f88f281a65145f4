#include "plugins/url_launcher/url_launcher_plugin.h"

#include "engine/engine.h"
#include "engine/plugin_registrar.h"
#include "plugins/method_arguments.h"

#include <QDesktopServices>

namespace zuvaro::plugins {

using engine::MethodCall;
using engine::MethodResult;

UrlLauncherPlugin::UrlLauncherPlugin(engine::PluginRegistrar* registrar, Opener opener, QObject* parent)
    : ChannelPlugin(registrar, parent)
    , m_opener(opener ? std::move(opener) : Opener(&QDesktopServices::openUrl)) {}

bool UrlLauncherPlugin::isLaunchable(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return !url.host().isEmpty();
    return scheme == u"tel" || scheme == u"mailto" || scheme == u"sms";
}

QCoro::Task<MethodResult> UrlLauncherPlugin::handleMethodCall(MethodCall call) {
    if (call.method != u"canLaunch" && call.method != u"launch")
        co_return MethodResult::notImplemented();
    const std::optional<QString> text = stringArgument(call.arguments, QStringLiteral("url"));
    if (!text)
        co_return invalidArgument(QStringLiteral("A text \"url\" is required"));
    const QUrl url(*text, QUrl::StrictMode);
    if (call.method == u"canLaunch")
        co_return MethodResult::success(isLaunchable(url));
    if (!isLaunchable(url))
        co_return MethodResult::error(
            QStringLiteral("unsupported-scheme"),
            QStringLiteral("Only http, https, tel, mailto and sms links can be opened"));
    if (!m_opener(url))
        co_return MethodResult::error(QStringLiteral("launch-failed"),
                                      QStringLiteral("The system did not open the link"));
    co_return MethodResult::success(true);
}

void registerUrlLauncherPlugin(engine::PluginRegistrar* registrar) {
    new UrlLauncherPlugin(registrar, {}, registrar->engine());
}

}  // namespace zuvaro::plugins
