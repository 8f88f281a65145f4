/*
 * Turns typed calls into messages for platform plug-ins. Each channel method picks a method name,
 * a helper builds the argument map, and callPlatform sends it and awaits the answer. The helpers
 * reduce that answer to a bool or an optional path, so callers cannot tell a refusal from an
 * error.
 */
#include "app/shared/utils/platform_actions.h"

#include "engine/method_channel.h"
#include "engine/method_codec.h"

#include <QCborMap>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Arguments are taken by value because the coroutine frame must own them while suspended; a
// reference could outlive what it refers to.
QCoro::Task<engine::MethodResult> callPlatform(QString channel, QString method, QCborMap arguments) {
    const engine::MethodChannel target(channel);
    co_return co_await target.invokeMethod(method, arguments);
}

QCoro::Task<bool> permissionGranted(QString method) {
    const QCborMap arguments{{u"permission"_s, u"photos"_s}};
    const engine::MethodResult result = co_await callPlatform(u"permissions"_s, method, arguments);
    // Any successful answer other than the exact text "granted" counts as no.
    co_return result.isSuccess() && result.value().toString() == u"granted";
}

QCoro::Task<std::optional<QString>> saveToAlbum(QString method, QString file, QString name) {
    const QCborMap arguments{{u"path"_s, file}, {u"name"_s, name}};
    const engine::MethodResult result = co_await callPlatform(u"gallery_saver"_s, method, arguments);
    // An empty path is treated as a failure, so a returned optional holds non-empty text.
    if (!result.isSuccess() || !result.value().isString() || result.value().toString().isEmpty())
        co_return std::nullopt;
    co_return result.value().toString();
}

QCoro::Task<bool> launcherAnswer(QString method, QString url) {
    const QCborMap arguments{{u"url"_s, url}};
    const engine::MethodResult result = co_await callPlatform(u"url_launcher"_s, method, arguments);
    co_return result.isSuccess() && result.value().toBool();
}

}  // namespace

QCoro::Task<bool> PhotoAlbumSaver::hasPermission() {
    co_return co_await permissionGranted(u"status"_s);
}

QCoro::Task<bool> PhotoAlbumSaver::requestPermission() {
    co_return co_await permissionGranted(u"request"_s);
}

QCoro::Task<std::optional<QString>> PhotoAlbumSaver::saveImage(QString file, QString name) {
    co_return co_await saveToAlbum(u"saveImage"_s, file, name);
}

QCoro::Task<std::optional<QString>> PhotoAlbumSaver::saveVideo(QString file, QString name) {
    co_return co_await saveToAlbum(u"saveVideo"_s, file, name);
}

QCoro::Task<bool> UrlLauncher::canLaunch(QString url) {
    co_return co_await launcherAnswer(u"canLaunch"_s, url);
}

QCoro::Task<bool> UrlLauncher::launch(QString url) {
    co_return co_await launcherAnswer(u"launch"_s, url);
}

QString UrlLauncher::fileUrl(const QString& path) {
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

}  // namespace zuvaro::app
