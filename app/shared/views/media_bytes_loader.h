#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

class QNetworkAccessManager;
class QObject;

namespace zuvaro::app {

// The bytes of a picture or animation, or why they could not be read.
struct MediaBytes {
    QByteArray bytes;
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// Reads a media reference through MediaSourcePolicy: one HTTP GET for an address (any status
// other than 200 fails; nothing is cached), the decoded payload of a data address, or the whole
// file. A download still running when `context` is destroyed is aborted. Never throws.
QCoro::Task<MediaBytes> loadMediaBytes(QString reference, QObject* context);

// The manager the downloads on its thread use: the runtime installs its own and removes it
// before it ends (the caller keeps it; held weakly); nullptr: none. Without one, and on other
// threads, each download has a manager of its own that goes with it.
void installMediaNetworkAccess(QNetworkAccessManager* manager);

// The payload of a "data:" address; nullopt when it is malformed.
std::optional<QByteArray> decodeDataUrl(QStringView url);

}  // namespace zuvaro::app
