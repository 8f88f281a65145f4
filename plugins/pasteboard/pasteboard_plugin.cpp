/*
 * Answers each request from the clipboard's contents at that moment, without caching or watching
 * them. The handler fetches the MIME data once and hands it to a helper for images or files, while
 * text is read in place. Content of another kind gives null or an empty list, not an error.
 */
#include "plugins/pasteboard/pasteboard_plugin.h"

#include "engine/engine.h"
#include "engine/plugin_registrar.h"

#include <QBuffer>
#include <QCborArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace zuvaro::plugins {

using engine::MethodCall;
using engine::MethodResult;

namespace {

QCborValue clipboardImage(const QMimeData* data) {
    if (!data || !data->hasImage())
        return QCborValue(nullptr);
    const QImage image = qvariant_cast<QImage>(data->imageData());
    // An advertised image can still fail to convert, which leaves a null QImage.
    if (image.isNull())
        return QCborValue(nullptr);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return QCborValue(nullptr);
    return QCborValue(png);
}

QCborArray clipboardFiles(const QMimeData* data) {
    QCborArray paths;
    if (!data || !data->hasUrls())
        return paths;
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls) {
        // Other URLs are skipped: a file URL for /tmp/a.txt next to a web URL gives just
        // "/tmp/a.txt".
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

}  // namespace

PasteboardPlugin::PasteboardPlugin(engine::PluginRegistrar* registrar, QObject* parent)
    : ChannelPlugin(registrar, parent) {}

QCoro::Task<MethodResult> PasteboardPlugin::handleMethodCall(MethodCall call) {
    // The clipboard owns this object and may replace it when its contents change, so it is used
    // without suspending in between.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (call.method == u"image")
        co_return MethodResult::success(clipboardImage(data));
    if (call.method == u"files")
        co_return MethodResult::success(clipboardFiles(data));
    if (call.method == u"text") {
        if (!data || !data->hasText())
            co_return MethodResult::success(QCborValue(nullptr));
        co_return MethodResult::success(data->text());
    }
    co_return MethodResult::notImplemented();
}

void registerPasteboardPlugin(engine::PluginRegistrar* registrar) {
    new PasteboardPlugin(registrar, registrar->engine());
}

}  // namespace zuvaro::plugins

#include "moc_pasteboard_plugin.cpp"
