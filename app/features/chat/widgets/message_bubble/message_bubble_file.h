#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace zuvaro {
class Preferences;
}

namespace zuvaro::app {

class BubbleContent;
class MediaDownloader;

// The rules of the file bubble, pure.
namespace file_rules {

enum class FileIcon {
    pictureAsPdf,
    description,
    tableChart,
    slideshow,
    folderZip,
    audioFile,
    videoFile,
    image,
    textSnippet,
    android,
    insertDriveFile,
};

// Behind the last ".", the whole name without one, lower-cased; "" without a name.
QString fileExtension(const std::optional<QString>& name);
struct IconAndColor {
    FileIcon icon = FileIcon::insertDriveFile;
    std::optional<QColor> color;  // none: the theme's primary colour
};
IconAndColor fileIconAndColor(const QString& extension);
// jpg, jpeg, png, gif, webp and bmp open in the in-app viewer.
bool opensInViewer(const QString& extension);
// "1023 B", "1.0 KB", "1.0 MB", "1.0 GB"; a missing size counts as 0.
QString formatFileSize(std::optional<qint64> bytes);
// Where a file message is fetched: "/uploads..." after the API endpoint, a value starting with
// neither "/uploads" nor "http" after it and a "/", any other as it is.
QString downloadAddress(const QString& mediaUrl, const QString& apiEndpoint);

// How a downloaded file opens: pictures in the viewer; a file that can run code when opened
// (a ".desktop" launcher, a "#!" script, an ELF program, a name ending in .AppImage, .sh, .run,
// .bin, .jar, .exe, .bat, .cmd, .msi or .apk) only shown in its folder; anything else in the
// desktop's application for it.
enum class OpenWay { viewer, reveal, launcher };
OpenWay openWayFor(const QString& path, const std::optional<QString>& name);

}  // namespace file_rules

// The path this client downloaded for each file message, per account, in the preferences:
// only that path counts as downloaded. The latest 2,000 entries are kept.
class FileDownloadStore {
public:
    static constexpr int kMaxEntries = 2000;

    FileDownloadStore(Preferences* preferences, QString accountId);

    std::optional<QString> pathFor(const QString& messageId) const;
    void remember(const QString& messageId, const QString& path);
    void forget(const QString& messageId);

    static QString keyFor(const QString& accountId);

private:
    Preferences* m_preferences;
    QString m_accountId;
};

// A file message's download state, held for as long as its message is on screen (a row built
// anew takes it over); the download itself runs on when the message leaves the screen and
// still records its file.
class FileDownloadState : public QObject {
    Q_OBJECT

public:
    enum class State { idle, downloading, downloaded };

    FileDownloadState(Preferences* preferences, QString accountId, QString messageId);
    ~FileDownloadState() override;

    State state() const { return m_state; }
    double progress() const { return m_progress; }
    const QString& localPath() const { return m_localPath; }

    // The path remembered for the message, when its file is still there.
    void checkIfDownloaded();
    // Starts downloading `url` (ignored while a download runs); `done` tells whether it worked.
    void download(const QString& url, const QString& fileName);
    // The downloaded file went away: back to idle, and forgotten.
    void resetToIdle();

Q_SIGNALS:
    void changed();
    void downloadFinished(bool ok);

private:
    QCoro::Task<void> runFileDownloadFor(QString url, QString fileName);

    Preferences* m_preferences;
    QString m_accountId;
    QString m_messageId;
    State m_state = State::idle;
    double m_progress = 0;
    QString m_localPath;
};

// What a file bubble shows, for its tests.
struct FileBubbleFacts {
    bool isFile = false;
    QString name;
    QString sizeText;
    QString percentText;  // "40%  " while downloading, else empty
    FileDownloadState::State state = FileDownloadState::State::idle;
    double progress = 0;
    bool showsRing = false;
    QString localPath;
    QPointer<QWidget> view;
};
FileBubbleFacts fileBubbleFacts(const BubbleContent& content);

// The bubble's texts in the current language.
namespace file_texts {
QString downloadFailed();
QString unableToOpen();
QString shareFile();
QString fileLocation();
QString pathCopied();
QString revealedInstead();
}  // namespace file_texts

}  // namespace zuvaro::app
