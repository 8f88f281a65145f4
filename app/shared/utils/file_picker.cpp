#include "app/shared/utils/file_picker.h"

#include "engine/method_channel.h"
#include "framework/diagnostics.h"

#include <QCborArray>
#include <QCborMap>

namespace zuvaro::app {

namespace {

QCoro::Task<std::optional<QString>> askFilePicker(QString method, QCborMap arguments) {
    const engine::MethodResult reply =
        co_await engine::MethodChannel(FilePicker::channelName()).invokeMethod(method, arguments);
    std::optional<QString> path;
    if (!reply.isSuccess()) {
        debugPrint(QStringLiteral("[FilePicker] ") +
                   (reply.isError() ? QStringLiteral("the file dialog failed: ") + reply.errorCode()
                                    : QStringLiteral("no file dialog")));
        co_return path;
    }
    if (reply.value().isString() && !reply.value().toString().isEmpty())
        path = reply.value().toString();
    co_return path;  // none: the user gave up
}

}  // namespace

QCoro::Task<std::optional<QString>> FilePicker::pickFile(QStringList extensions, QString label) {
    QCborMap arguments;
    if (!extensions.isEmpty()) {
        QCborMap group;
        if (!label.isEmpty())
            group.insert(QStringLiteral("label"), label);
        group.insert(QStringLiteral("extensions"), QCborArray::fromStringList(extensions));
        arguments.insert(QStringLiteral("acceptedTypeGroups"), QCborArray{group});
    }
    co_return co_await askFilePicker(QStringLiteral("openFile"), std::move(arguments));
}

QCoro::Task<std::optional<QString>> FilePicker::savePath(QString title, QString suggestedName,
                                                         QString initialDirectory) {
    QCborMap arguments;
    if (!title.isEmpty())
        arguments.insert(QStringLiteral("title"), title);
    if (!suggestedName.isEmpty())
        arguments.insert(QStringLiteral("suggestedName"), suggestedName);
    if (!initialDirectory.isEmpty())
        arguments.insert(QStringLiteral("initialDirectory"), initialDirectory);
    co_return co_await askFilePicker(QStringLiteral("getSavePath"), std::move(arguments));
}

}  // namespace zuvaro::app
