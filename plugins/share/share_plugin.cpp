#include "plugins/share/share_plugin.h"

#include "engine/engine.h"
#include "engine/plugin_registrar.h"
#include "plugins/method_arguments.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>

namespace zuvaro::plugins {

using engine::MethodCall;
using engine::MethodResult;

SharePlugin::SharePlugin(engine::PluginRegistrar* registrar, Opener opener, QObject* parent)
    : ChannelPlugin(registrar, parent)
    , m_opener(opener ? std::move(opener) : Opener(&QDesktopServices::openUrl)) {}

bool SharePlugin::showInFileManager(const QString& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    message << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    const QDBusMessage reply = bus.call(message, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

QCoro::Task<MethodResult> SharePlugin::handleMethodCall(MethodCall call) {
    if (call.method != u"shareFile")
        co_return MethodResult::notImplemented();
    const std::optional<QString> path = stringArgument(call.arguments, QStringLiteral("path"));
    if (!path || path->isEmpty())
        co_return invalidArgument(QStringLiteral("A text \"path\" is required"));
    const QFileInfo file(*path);
    if (!file.exists())
        co_return MethodResult::success(false);
    if (showInFileManager(file.absoluteFilePath()))
        co_return MethodResult::success(true);
    // No file manager on the bus: the folder opens in whatever the desktop uses for folders.
    co_return MethodResult::success(m_opener(QUrl::fromLocalFile(file.absolutePath())));
}

void registerSharePlugin(engine::PluginRegistrar* registrar) {
    new SharePlugin(registrar, {}, registrar->engine());
}

}  // namespace zuvaro::plugins
