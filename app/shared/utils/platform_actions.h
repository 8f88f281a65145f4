#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

namespace zuvaro::app {

// Saving into the system photo album through the "permissions" and "gallery_saver" plug-ins.
// The desktop always grants the permission; the plug-in copies the file into the pictures or
// videos folder under a name that never overwrites and answers the saved path.
class PhotoAlbumSaver {
public:
    PhotoAlbumSaver() = delete;

    static QCoro::Task<bool> hasPermission();
    static QCoro::Task<bool> requestPermission();
    // The saved file's path, or nothing when the plug-in refused or failed. `name` is the file
    // name wanted in the album (the plug-in makes it unique).
    static QCoro::Task<std::optional<QString>> saveImage(QString file, QString name);
    static QCoro::Task<std::optional<QString>> saveVideo(QString file, QString name);
};

// The URL launcher plug-in as the map and the file bubble use it: addresses open in the
// system's application, and file:// addresses of existing regular files in their default
// application. Never throws; failures are false.
class UrlLauncher {
public:
    UrlLauncher() = delete;

    static QCoro::Task<bool> canLaunch(QString url);
    static QCoro::Task<bool> launch(QString url);
    // The file:// address of a local path.
    static QString fileUrl(const QString& path);
};

}  // namespace zuvaro::app
