/*
 * Asks the file-dialog plug-in for paths over a method channel and turns its replies into plain
 * results. Each request becomes a map in which empty settings are left out; the reply is then
 * checked for success and for the expected type before anything is taken from it. A failure is
 * logged and looks to the caller like a cancelled dialog. The start folder is kept apart from the
 * dialogs: a caller passes startFolder's result to pickFiles and hands the picked files to
 * rememberPickFolder afterwards.
 */
#include "app/shared/utils/file_picker.h"

#include "engine/method_channel.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"

#include <QCborArray>
#include <QCborMap>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace zuvaro::app {

namespace {

// The shared path for dialogs that answer with one string. The arguments are taken by value
// because the coroutine still needs them after the caller's own expression has ended.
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
    // A successful reply that is empty or not a string counts as giving up, so a returned path is
    // never empty.
    if (reply.value().isString() && !reply.value().toString().isEmpty())
        path = reply.value().toString();
    co_return path;  // none: the user gave up
}

}  // namespace

// For "png" and "jpg" under "Images" this gives {acceptedTypeGroups: [{label: "Images",
// extensions: ["png", "jpg"]}]}. Without extensions the map stays empty and the label is dropped
// with them.
static QCborMap typeGroupArguments(const QStringList& extensions, const QString& label) {
    QCborMap arguments;
    if (!extensions.isEmpty()) {
        QCborMap group;
        if (!label.isEmpty())
            group.insert(QStringLiteral("label"), label);
        group.insert(QStringLiteral("extensions"), QCborArray::fromStringList(extensions));
        arguments.insert(QStringLiteral("acceptedTypeGroups"), QCborArray{group});
    }
    return arguments;
}

QCoro::Task<std::optional<QString>> FilePicker::pickFile(QStringList extensions, QString label) {
    QCborMap arguments = typeGroupArguments(extensions, label);
    const QString method = QStringLiteral("openFile");
    co_return co_await askFilePicker(method, std::move(arguments));
}

// Does not go through askFilePicker, because this reply is an array of paths and not one string.
QCoro::Task<QList<FilePicker::PickedFile>> FilePicker::pickFiles(QStringList extensions, QString label,
                                                                 QString initialDirectory) {
    QCborMap arguments = typeGroupArguments(extensions, label);
    if (!initialDirectory.isEmpty())
        arguments.insert(QStringLiteral("initialDirectory"), initialDirectory);
    const QString method = QStringLiteral("openFiles");
    engine::MethodChannel channel(channelName());
    const engine::MethodResult reply = co_await channel.invokeMethod(method, arguments);
    QList<PickedFile> files;
    if (!reply.isSuccess()) {
        debugPrint(QStringLiteral("[FilePicker] ") +
                   (reply.isError() ? QStringLiteral("the file dialog failed: ") + reply.errorCode()
                                    : QStringLiteral("no file dialog")));
        co_return files;
    }
    if (!reply.value().isArray())
        co_return files;  // the user gave up
    for (const QCborValue& value : reply.value().toArray()) {
        // An entry that is not a string is skipped, so the result can be shorter than the reply.
        if (!value.isString())
            continue;
        PickedFile file;
        file.path = value.toString();
        const QFileInfo info(file.path);
        file.name = info.fileName();
        // An empty file and a path that is no regular file both give 0; the size alone does not
        // tell them apart.
        file.size = info.isFile() ? info.size() : 0;
        files.append(file);
    }
    co_return files;
}

// These strings are the stored preference keys: changing one loses the folder remembered under it.
QString FilePicker::pickFolderKey(PickFolder kind) {
    return kind == PickFolder::pictures ? QStringLiteral("file_picker_folder_pictures")
                                        : QStringLiteral("file_picker_folder_documents");
}

QString FilePicker::startFolder(const Preferences& preferences, PickFolder kind) {
    const QString last = preferences.getString(pickFolderKey(kind));
    // A relative value would be resolved against the process's working directory, so it is passed
    // over, as is a folder that has since gone.
    if (!last.isEmpty() && QFileInfo(last).isAbsolute() && QFileInfo(last).isDir())
        return last;
    const QString own = QStandardPaths::writableLocation(
        kind == PickFolder::pictures ? QStandardPaths::PicturesLocation : QStandardPaths::DocumentsLocation);
    // The location is named even where the folder was never made (or is the home folder itself).
    if (!own.isEmpty() && QFileInfo(own).isDir())
        return own;
    return QDir::homePath();
}

void FilePicker::rememberPickFolder(Preferences& preferences, PickFolder kind,
                                    const QList<PickedFile>& picked) {
    // A cancelled pick leaves the remembered folder as it was.
    if (picked.isEmpty() || picked.first().path.isEmpty())
        return;
    // "/data/trip/a.png" gives "/data/trip".
    const QString folder = QFileInfo(picked.first().path).absolutePath();
    // Picking again from the same folder writes nothing to the preferences.
    if (preferences.getString(pickFolderKey(kind)) != folder)
        preferences.setString(pickFolderKey(kind), folder);
}

// Only asks for the path; writing the file is left to the caller.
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
