#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace zuvaro::app {

// Files chosen by the user through the file-dialog plug-in (channel "file_selector"). Each call
// gives a path, or none when the user gave up, the plug-in failed or no plug-in answers. Never
// throws.
class FilePicker {
public:
    FilePicker() = delete;

    static QString channelName() { return QStringLiteral("file_selector"); }

    // One existing file ("openFile"), offered with the given extensions (without the dot; an
    // empty list offers every file) under `label`.
    static QCoro::Task<std::optional<QString>> pickFile(QStringList extensions, QString label = {});

    // Where to save a file ("getSavePath"): the dialog shows `title` and starts with
    // `suggestedName`, in `initialDirectory` when given.
    static QCoro::Task<std::optional<QString>> savePath(QString title, QString suggestedName,
                                                        QString initialDirectory = {});
};

}  // namespace zuvaro::app
