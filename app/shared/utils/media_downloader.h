#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>

class QFileDevice;
class QNetworkAccessManager;
class QUrl;

namespace zuvaro::app {

// One file downloaded from a media address into a folder of ours, for the file bubble and the
// conversation's desktop file actions. Its network access is its own and carries no
// credentials. Only http and https addresses are fetched; the body is written to a temporary
// file in the folder and becomes the file only once a 2xx answer has completed with every
// byte its header announced; the name is the clean base name, made unique so that nothing is
// ever overwritten; the file has no execute bit. A failed download leaves nothing behind.
class MediaDownloader : public QObject {
    Q_OBJECT

public:
    struct Result {
        bool ok = false;
        QString path;   // the downloaded file
        QString error;  // why it failed
    };

    explicit MediaDownloader(QObject* parent = nullptr);
    ~MediaDownloader() override;

    // Downloads `url` into `folder` (made when missing) as `fileName` cleaned; a name that is
    // empty once cleaned becomes "file_" and the time in milliseconds.
    QCoro::Task<Result> download(QString url, QString folder, QString fileName);
    // Downloads `url` to exactly `path`, the place the user chose, by the same rules; a file
    // already there is replaced only once the download has completed, and kept otherwise.
    QCoro::Task<Result> downloadTo(QString url, QString path);

    // The folder of downloaded chat files: "Zuvaro" in the user's documents folder.
    static QString downloadFolder();
    // A name from outside as a base name: control characters removed, directory parts cut at
    // the last "/" or "\", "." and ".." empty.
    static QString cleanBaseName(const QString& name);
    // `baseName` in `folder`, or "name (1).ext", "name (2).ext", ... for the first not taken.
    static QString uniquePath(const QString& folder, const QString& baseName);

Q_SIGNALS:
    // Bytes so far and the announced total (-1 while unknown).
    void progress(qint64 received, qint64 total);

private:
    // Fetches `url` into `out`; the reason it failed, or empty text.
    QCoro::Task<QString> fetch(QUrl address, QFileDevice* out);

    std::unique_ptr<QNetworkAccessManager> m_network;
};

}  // namespace zuvaro::app
