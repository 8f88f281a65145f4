/*
 * Works out how a file message looks, where it is fetched and how it opens, and carries its
 * download from request to remembered path. FileDownloadState goes from idle to downloading, then
 * to downloaded or, on failure, back to idle, emitting changed at each step. FileDownloadStore
 * holds no list of its own: each call reads the account's JSON array from the preferences, and
 * remember and forget write it back whole. A download can outlive the state object that started
 * it, so its coroutine records the file first and touches the object only if it still exists.
 */
#include "app/features/chat/widgets/message_bubble/message_bubble_file.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/endpoints.h"
#include "app/core/theme/app_colors.h"
#include "app/shared/utils/media_downloader.h"
#include "framework/async.h"
#include "framework/preferences.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

// The file bubble's rules and texts, and what remembers and runs a file's download; the bubble
// itself is message_bubble_file.cpp.

namespace zuvaro::app {

// ---- the rules ----

namespace file_rules {

// Only the last dot counts: "Report.PDF" gives "pdf", "a.tar.gz" gives "gz", "README" gives
// "readme", and a name ending in a dot gives an empty string.
QString fileExtension(const std::optional<QString>& name) {
    if (!name || name->isEmpty())
        return {};
    const qsizetype dot = name->lastIndexOf(u'.');
    return (dot < 0 ? *name : name->mid(dot + 1)).toLower();
}

// The comparison is case-sensitive, so pass an extension already lower-cased, as fileExtension
// returns it. One found in no row gets the plain file icon and no colour of its own.
IconAndColor fileIconAndColor(const QString& extension) {
    struct Row {
        QStringList extensions;
        FileIcon icon;
        QRgb color;
    };
    static const QList<Row> rows{
        {{u"pdf"_s}, FileIcon::pictureAsPdf, 0xE53935},
        {{u"doc"_s, u"docx"_s}, FileIcon::description, 0x2196F3},
        {{u"xls"_s, u"xlsx"_s}, FileIcon::tableChart, 0x4CAF50},
        {{u"ppt"_s, u"pptx"_s}, FileIcon::slideshow, 0xFF9800},
        {{u"zip"_s, u"rar"_s, u"7z"_s}, FileIcon::folderZip, 0x9C27B0},
        {{u"mp3"_s, u"wav"_s, u"aac"_s, u"m4a"_s}, FileIcon::audioFile, 0xE91E63},
        {{u"mp4"_s, u"mov"_s, u"avi"_s}, FileIcon::videoFile, 0x00BCD4},
        {{u"jpg"_s, u"jpeg"_s, u"png"_s, u"gif"_s, u"webp"_s}, FileIcon::image, 0x8BC34A},
        {{u"txt"_s}, FileIcon::textSnippet, 0x607D8B},
        {{u"apk"_s}, FileIcon::android, 0x3DDC84},
    };
    for (const Row& row : rows) {
        if (row.extensions.contains(extension))
            return IconAndColor{row.icon, QColor(row.color)};
    }
    return IconAndColor{FileIcon::insertDriveFile, std::nullopt};
}

bool opensInViewer(const QString& extension) {
    static const QStringList viewer{u"jpg"_s, u"jpeg"_s, u"png"_s, u"gif"_s, u"webp"_s, u"bmp"_s};
    return viewer.contains(extension);
}

// 1536 is not below 1024 but is below 1048576, so it shows as 1536 / 1024 = "1.5 KB". A negative
// size counts as 0 and shows "0 B".
QString formatFileSize(std::optional<qint64> bytes) {
    const qint64 size = qMax<qint64>(0, bytes.value_or(0));
    if (size < 1024)
        return QString::number(size) + u" B"_s;
    if (size < 1048576)
        return QString::number(double(size) / 1024, 'f', 1) + u" KB"_s;
    if (size < 1073741824)
        return QString::number(double(size) / 1048576, 'f', 1) + u" MB"_s;
    return QString::number(double(size) / 1073741824, 'f', 1) + u" GB"_s;
}

QString downloadAddress(const QString& mediaUrl, const QString& apiEndpoint) {
    if (mediaUrl.startsWith(u"/uploads"))
        return apiEndpoint + mediaUrl;
    if (!mediaUrl.startsWith(u"http"))
        return apiEndpoint + u'/' + mediaUrl;
    return mediaUrl;
}

OpenWay openWayFor(const QString& path, const std::optional<QString>& name) {
    if (opensInViewer(fileExtension(name)))
        return OpenWay::viewer;
    // The suffixes keep their dot, so that a name such as "flash" does not match ".sh".
    static const QStringList running{u".desktop"_s, u".appimage"_s, u".sh"_s,  u".run"_s,
                                     u".bin"_s,     u".jar"_s,      u".exe"_s, u".bat"_s,
                                     u".cmd"_s,     u".msi"_s,      u".apk"_s};
    // The saved path and the message's name can differ, so either one ending in a listed suffix is
    // enough. Lower-casing lets "Setup.EXE" match ".exe".
    for (const QString& candidate : {path.toLower(), name.value_or(QString()).toLower()}) {
        for (const QString& suffix : running) {
            if (candidate.endsWith(suffix))
                return OpenWay::reveal;
        }
    }
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.read(64);
        // The ELF literal is in two pieces because a hex escape takes in every hex digit that
        // follows, and the E would be read as part of the number. Trimming allows for blank space
        // ahead of a desktop entry's heading.
        if (head.startsWith("#!") ||
            head.startsWith("\x7F"
                            "ELF") ||
            head.trimmed().startsWith("[Desktop Entry]"))
            return OpenWay::reveal;
    }
    return OpenWay::launcher;
}

}  // namespace file_rules

namespace file_texts {
// In each of these functions the texts go in as English, Simplified Chinese, Traditional Chinese;
// keep that order when adding one.
QString downloadFailed() {
    return bubble_rules::localizedUiText(u"Download failed. Please try again."_s, u"下载失败，请重试"_s,
                                         u"下載失敗，請重試"_s);
}
QString unableToOpen() {
    return bubble_rules::localizedUiText(u"Unable to open file. Please try again."_s,
                                         u"无法打开文件，请重试"_s, u"無法開啟檔案，請重試"_s);
}
QString shareFile() {
    return bubble_rules::localizedUiText(u"Share File"_s, u"分享文件"_s, u"分享檔案"_s);
}
QString fileLocation() {
    return bubble_rules::localizedUiText(u"File Location"_s, u"文件位置"_s, u"檔案位置"_s);
}
QString pathCopied() {
    return bubble_rules::localizedUiText(u"Path copied"_s, u"路径已复制"_s, u"路徑已複製"_s);
}
QString revealedInstead() {
    return bubble_rules::localizedUiText(u"This file type is shown in its folder instead of being opened."_s,
                                         u"此类文件不会直接打开，已在文件夹中显示"_s,
                                         u"此類檔案不會直接開啟，已在資料夾中顯示"_s);
}
}  // namespace file_texts

// ---- which file counts as downloaded ----

FileDownloadStore::FileDownloadStore(Preferences* preferences, QString accountId)
    : m_preferences(preferences), m_accountId(std::move(accountId)) {}

QString FileDownloadStore::keyFor(const QString& accountId) {
    return u"chat_file_downloads_"_s + (accountId.isEmpty() ? u"anonymous"_s : accountId);
}

namespace {

// Text that is empty or not a JSON array gives an empty array, so callers need no special case for
// a first use. The preferences must not be null; callers check that first.
QJsonArray storedDownloads(const Preferences* preferences, const QString& key) {
    return QJsonDocument::fromJson(preferences->getString(key).toUtf8()).array();
}

}  // namespace

std::optional<QString> FileDownloadStore::pathFor(const QString& messageId) const {
    if (!m_preferences || messageId.isEmpty())
        return std::nullopt;
    const QJsonArray entries = storedDownloads(m_preferences, keyFor(m_accountId));
    for (const QJsonValue& entry : entries) {
        const QJsonObject object = entry.toObject();
        if (object.value(u"id"_s).toString() == messageId)
            return object.value(u"path"_s).toString();
    }
    return std::nullopt;
}

void FileDownloadStore::remember(const QString& messageId, const QString& path) {
    if (!m_preferences || messageId.isEmpty())
        return;
    const QString key = keyFor(m_accountId);
    QJsonArray entries;
    // Leaving out the message's old entry and appending the new one keeps one entry per message
    // and the array ordered from oldest to latest, which the trimming below relies on.
    for (const QJsonValue& entry : storedDownloads(m_preferences, key)) {
        if (entry.toObject().value(u"id"_s).toString() != messageId)
            entries.append(entry);
    }
    entries.append(QJsonObject{{u"id"_s, messageId}, {u"path"_s, path}});
    // With 2,000 entries stored, a new message makes 2,001 and the one at the front, the oldest,
    // goes.
    while (entries.size() > kMaxEntries)
        entries.removeFirst();
    m_preferences->setString(key, QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact)));
}

void FileDownloadStore::forget(const QString& messageId) {
    if (!m_preferences)
        return;
    const QString key = keyFor(m_accountId);
    QJsonArray entries;
    for (const QJsonValue& entry : storedDownloads(m_preferences, key)) {
        if (entry.toObject().value(u"id"_s).toString() != messageId)
            entries.append(entry);
    }
    m_preferences->setString(key, QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact)));
}

// ---- the download state ----

FileDownloadState::FileDownloadState(Preferences* preferences, QString accountId, QString messageId)
    : m_preferences(preferences), m_accountId(std::move(accountId)), m_messageId(std::move(messageId)) {}

FileDownloadState::~FileDownloadState() = default;

// Does nothing while a download runs or once one is known. A remembered path whose file has gone
// leaves the state idle and the entry in the store.
void FileDownloadState::checkIfDownloaded() {
    if (m_state != State::idle)
        return;
    const std::optional<QString> path = FileDownloadStore(m_preferences, m_accountId).pathFor(m_messageId);
    if (path && QFileInfo(*path).isFile()) {
        m_state = State::downloaded;
        m_localPath = *path;
        Q_EMIT changed();
    }
}

void FileDownloadState::resetToIdle() {
    FileDownloadStore(m_preferences, m_accountId).forget(m_messageId);
    m_state = State::idle;
    m_progress = 0;
    m_localPath.clear();
    Q_EMIT changed();
}

void FileDownloadState::download(const QString& url, const QString& fileName) {
    if (m_state == State::downloading)
        return;
    // Set before the coroutine starts, so a second call, even one made from a slot of changed,
    // finds a download running and returns.
    m_state = State::downloading;
    m_progress = 0;
    Q_EMIT changed();
    fireAndForget(runFileDownloadFor(url, fileName));
}

// The arguments are taken by value because the coroutine goes on after download has returned, when
// the caller's strings may be gone.
QCoro::Task<void> FileDownloadState::runFileDownloadFor(QString url, QString fileName) {
    // Members can't be read once this object is destroyed, so what the code after the wait needs
    // is copied here; the QPointers turn null when their objects go.
    const QPointer<FileDownloadState> self(this);
    const QPointer<Preferences> preferences(m_preferences);
    const QString accountId = m_accountId;
    const QString messageId = m_messageId;
    // The downloader has no parent: a download under way when the message leaves the screen
    // runs on and writes its file.
    auto* downloader = new MediaDownloader();
    // With this object as the context, Qt drops the connection when it is destroyed, so the lambda
    // can't run on a dead state.
    connect(downloader, &MediaDownloader::progress, this, [this](qint64 received, qint64 total) {
        // Progress moves only with a known total.
        if (total <= 0 || m_state != State::downloading)
            return;
        // 40 of 100 bytes gives 0.4; receiving more than the announced total still gives 1.0.
        m_progress = qBound(0.0, double(received) / double(total), 1.0);
        Q_EMIT changed();
    });
    const MediaDownloader::Result result =
        co_await downloader->download(url, MediaDownloader::downloadFolder(), fileName);
    downloader->deleteLater();
    // Comes before the check on self, so the path is kept even when the state is gone. If the
    // preferences are gone too, the pointer is null and remember does nothing.
    if (result.ok)
        FileDownloadStore(preferences.data(), accountId).remember(messageId, result.path);
    if (!self)
        co_return;
    m_progress = 0;
    if (result.ok) {
        m_state = State::downloaded;
        m_localPath = result.path;
    } else {
        m_state = State::idle;
    }
    // State and path are settled before either signal, so slots read the final values.
    Q_EMIT changed();
    Q_EMIT downloadFinished(result.ok);
}

}  // namespace zuvaro::app
