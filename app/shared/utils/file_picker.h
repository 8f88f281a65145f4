#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace zuvaro {
class Preferences;
}

namespace zuvaro::app {

// Files chosen by the user through the file-dialog plug-in (channel "file_selector"). Each call
// gives a path, or none when the user gave up, the plug-in failed or no plug-in answers. Never
// throws.
class FilePicker {
public:
    // One chosen file of "openFiles": its path, its name (the last part of the path) and its
    // size in bytes (0 when it cannot be read).
    struct PickedFile {
        QString path;
        QString name;
        qint64 size = 0;

        friend bool operator==(const PickedFile&, const PickedFile&) = default;
    };

    FilePicker() = delete;

    static QString channelName() { return QStringLiteral("file_selector"); }

    // One existing file ("openFile"), offered with the given extensions (without the dot; an
    // empty list offers every file) under `label`.
    static QCoro::Task<std::optional<QString>> pickFile(QStringList extensions, QString label = {});

    // Several existing files ("openFiles"), offered as pickFile offers them, the dialog starting
    // in `initialDirectory` when given; an empty list when the user gave up or no dialog answers.
    // The contents are not read.
    static QCoro::Task<QList<PickedFile>> pickFiles(QStringList extensions, QString label = {},
                                                    QString initialDirectory = {});

    // The kinds of pick that start in a folder of their own.
    enum class PickFolder { pictures, documents };
    // Where a dialog of that kind starts: the folder of its last pick while that folder exists,
    // else the user's own folder for the kind (Pictures, Documents), else the home folder.
    static QString startFolder(const Preferences& preferences, PickFolder kind);
    // The folder of `picked`'s first file becomes where the next dialog of the kind starts.
    static void rememberPickFolder(Preferences& preferences, PickFolder kind,
                                   const QList<PickedFile>& picked);
    static QString pickFolderKey(PickFolder kind);

    // Where to save a file ("getSavePath"): the dialog shows `title` and starts with
    // `suggestedName`, in `initialDirectory` when given.
    static QCoro::Task<std::optional<QString>> savePath(QString title, QString suggestedName,
                                                        QString initialDirectory = {});
};

}  // namespace zuvaro::app
