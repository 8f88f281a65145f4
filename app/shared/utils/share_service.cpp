/*
 * Packs share requests into CBOR maps, sends them to the host over one method channel and turns
 * the answers into results. shareText and shareFiles differ only in the map and method name they
 * prepare; both pass them to showShareSheet, which adds the labels and judges the reply. shareFile
 * calls the channel itself, sends no labels and reduces the outcome to a bool. No state is kept
 * between calls.
 */
#include "app/shared/utils/share_service.h"

#include "app/core/i18n/pick_text.h"
#include "engine/method_channel.h"
#include "framework/diagnostics.h"

#include <QCborArray>
#include <QCborMap>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace zuvaro::app::ShareService {

namespace {

// Asks the plug-in for its share sheet, with the sheet's own labels in the app's language.
QCoro::Task<ShareResult> showShareSheet(QString method, QCborMap arguments) {
    arguments.insert(u"copyLabel"_s, pickText(u"Copy"_s, u"复制"_s, u"複製"_s));
    arguments.insert(u"closeLabel"_s, pickText(u"Close"_s, u"关闭"_s, u"關閉"_s));
    try {
        const engine::MethodChannel channel(kChannel.toString());
        const QCborValue payload(arguments);
        const engine::MethodResult reply = co_await channel.invokeMethod(method, payload);
        // The order matters: the value is looked at only once a missing plug-in and an error reply
        // are ruled out.
        if (reply.isNotImplemented()) {
            co_return ShareResult::failed(u"no share plug-in"_s);
        }
        if (reply.isError()) {
            // The message goes only to the log; the caller gets the bare error code.
            debugPrint(u"[Share] Refused: "_s + reply.errorCode() + u' ' + reply.errorMessage());
            co_return ShareResult::failed(reply.errorCode());
        }
        // isTrue() accepts the boolean true alone: a null, a 1 or the string "true" counts as not
        // shown.
        if (!reply.value().isTrue()) {
            co_return ShareResult::failed(u"not shown"_s);
        }
        co_return ShareResult::success();
    } catch (const std::exception& error) {
        co_return ShareResult::failed(QString::fromUtf8(error.what()));
    }
}

}  // namespace

QCoro::Task<ShareResult> shareText(QString text, QString subject, std::optional<QRect> origin) {
    QCborMap arguments;
    arguments.insert(u"text"_s, text);
    arguments.insert(u"subject"_s, subject);
    if (origin) {
        QCborMap box;
        box.insert(u"x"_s, origin->x());
        box.insert(u"y"_s, origin->y());
        box.insert(u"width"_s, origin->width());
        box.insert(u"height"_s, origin->height());
        arguments.insert(u"origin"_s, box);
    } else {
        // The key is sent in both cases, with null when no rectangle was given.
        arguments.insert(u"origin"_s, QCborValue(nullptr));
    }
    QCoro::Task<ShareResult> shown = showShareSheet(u"shareText"_s, std::move(arguments));
    co_return co_await std::move(shown);
}

QCoro::Task<bool> shareFile(QString path) {
    try {
        const engine::MethodChannel channel(kChannel.toString());
        const QString method = u"shareFile"_s;
        const QCborValue payload(QCborMap{{u"path"_s, path}});
        const engine::MethodResult reply = co_await channel.invokeMethod(method, payload);
        // toBool() gives false for a value that is not a boolean, so such an answer is a failure
        // too.
        co_return reply.isSuccess() && reply.value().toBool();
    } catch (const std::exception& error) {
        // The bool cannot carry a reason, so it is logged here.
        debugPrint(u"[Share] "_s + QString::fromUtf8(error.what()));
        co_return false;
    }
}

QCoro::Task<ShareResult> shareFiles(QStringList paths, QString mimeType, QString text) {
    QCborArray files;
    for (const QString& path : paths) {
        files.append(path);
    }
    QCborMap arguments;
    arguments.insert(u"paths"_s, files);
    arguments.insert(u"mimeType"_s, mimeType);
    arguments.insert(u"text"_s, text);
    QCoro::Task<ShareResult> shown = showShareSheet(u"shareFiles"_s, std::move(arguments));
    co_return co_await std::move(shown);
}

}  // namespace zuvaro::app::ShareService
