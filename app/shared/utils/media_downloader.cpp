/*
 * Downloads a web address into a file that gets its final name only once the body is complete.
 * Both public downloads check the address, open a temporary file and hand it to fetch, which
 * streams the reply into it and answers with an error text, empty on success. download then picks
 * a free name in a folder, while downloadTo puts the file at the exact path given, replacing what
 * was there. The network access belongs to the object, so destroying the object ends running
 * transfers, and each coroutine checks for that after its wait.
 */
#include "app/shared/utils/media_downloader.h"

#include "framework/clock.h"
#include "framework/network_work.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <QCoroSignal>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

MediaDownloader::MediaDownloader(QObject* parent)
    : QObject(parent), m_network(std::make_unique<QNetworkAccessManager>()) {}

MediaDownloader::~MediaDownloader() = default;

// Only names the folder; download creates whichever folder it is given.
QString MediaDownloader::downloadFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u"/Zuvaro"_s;
}

// Reduces a suggested name to a single path component: "a/b\c.txt " gives "c.txt", while "docs/"
// and ".." give an empty string, which the caller has to replace. Format characters are dropped as
// well, because marks such as the right-to-left override change how a name is displayed.
QString MediaDownloader::cleanBaseName(const QString& name) {
    QString cleaned;
    cleaned.reserve(name.size());
    for (const QChar c : name) {
        const QChar::Category category = c.category();
        if (category != QChar::Other_Control && category != QChar::Other_Format &&
            c != QChar::LineSeparator && c != QChar::ParagraphSeparator)
            cleaned.append(c);
    }
    // Without a separator the index is -1, so mid(0) keeps the whole name.
    const qsizetype cut = qMax(cleaned.lastIndexOf(u'/'), cleaned.lastIndexOf(u'\\'));
    cleaned = cleaned.mid(cut + 1).trimmed();
    if (cleaned == u"." || cleaned == u"..")
        return {};
    return cleaned;
}

// The returned name was free only at the moment of the check; nothing reserves it. Only the last
// ending is kept apart, so a taken "a.tar.gz" becomes "a.tar (1).gz".
QString MediaDownloader::uniquePath(const QString& folder, const QString& baseName) {
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(baseName)))
        return dir.filePath(baseName);
    // "report.pdf" -> "report (1).pdf"; a name starting with "." keeps it whole as its stem.
    const qsizetype dot = baseName.lastIndexOf(u'.');
    const QString stem = dot > 0 ? baseName.left(dot) : baseName;
    const QString suffix = dot > 0 ? baseName.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString candidate = dir.filePath(stem + u" ("_s + QString::number(n) + u')' + suffix);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

namespace {

// Refuses other schemes such as file:, as well as relative addresses, which have no scheme or
// host.
bool isWebAddress(const QUrl& address) {
    const QString scheme = address.scheme().toLower();
    return address.isValid() && (scheme == u"http" || scheme == u"https") && !address.host().isEmpty();
}

// Temporary files are created for the owner alone; this lets other users read the finished
// download, as with an ordinary file.
void setPlainFilePermissions(const QString& path) {
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ReadOther);
}

}  // namespace

// Returns an empty string on success, else the text to show. `out` must be open for writing and
// stay alive until the coroutine ends; it is left open, and the caller decides whether to keep it.
QCoro::Task<QString> MediaDownloader::fetch(QUrl address, QFileDevice* out) {
    const QPointer<MediaDownloader> self(this);
    QNetworkRequest request(address);
    // Follows redirects but not one from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(m_network->get(request));
    countNetworkReply(reply.get());
    bool writeFailed = false;
    qint64 received = 0;
    // The progress of every piece that comes in: Qt's own progress signal comes at most every
    // 100 ms of real time.
    connect(reply.get(), &QNetworkReply::readyRead, this,
            [this, &writeFailed, &received, out, r = reply.get()] {
                const QByteArray chunk = r->readAll();
                // A short write, as on a full disk, stops the transfer at once instead of fetching
                // the rest for nothing.
                if (!writeFailed && out->write(chunk) != chunk.size()) {
                    writeFailed = true;
                    r->abort();
                    return;
                }
                received += chunk.size();
                const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
                // A total of -1 tells listeners that the server announced no length.
                Q_EMIT progress(received, length.isValid() ? length.toLongLong() : -1);
            });
    // A reply that has already finished will not signal again, so waiting for it would never end.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    if (!self) {
        (void)reply.release();  // went with the network access
        co_return u"Cancelled"_s;
    }
    // The handler refers to locals of this coroutine, so it is cut off here. Whatever it has not
    // yet read is fetched just below.
    disconnect(reply.get(), nullptr, this, nullptr);
    const QByteArray rest = reply->readAll();
    if (!writeFailed && !rest.isEmpty() && out->write(rest) != rest.size())
        writeFailed = true;

    // A missing status reads as 0 and fails the range check too.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError)
        co_return reply->errorString();
    if (status < 200 || status > 299)
        co_return u"HTTP "_s + QString::number(status);
    // Flushing brings a late write error to light before the file's size is compared.
    if (writeFailed || !out->flush())
        co_return u"The file cannot be written"_s;
    // With 1000 bytes announced and 900 in the file the download fails; without an announced
    // length there is nothing to compare.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && announced.toLongLong() != out->size())
        co_return u"The download ended early"_s;
    co_return QString();
}

QCoro::Task<MediaDownloader::Result> MediaDownloader::download(QString url, QString folder,
                                                               QString fileName) {
    const QPointer<MediaDownloader> self(this);
    const QUrl address(url);
    if (!isWebAddress(address))
        co_return Result{false, {}, u"Only web addresses are downloaded"_s};
    if (!QDir().mkpath(folder))
        co_return Result{false, {}, u"The download folder cannot be made"_s};
    // A name that cleans down to nothing is replaced by "file_" and the current time in
    // milliseconds.
    QString baseName = cleanBaseName(fileName);
    if (baseName.isEmpty())
        baseName = u"file_"_s + QString::number(Clock::current().now().millisecondsSinceEpoch());

    // Made in the target folder, so the later rename stays on one file system. Each failing return
    // below destroys the object, which deletes the partial file.
    auto part = std::make_unique<QTemporaryFile>(QDir(folder).filePath(u".download-XXXXXX"_s));
    if (!part->open())
        co_return Result{false, {}, u"The file cannot be written"_s};
    const QString error = co_await fetch(address, part.get());
    if (!error.isEmpty())
        co_return Result{false, {}, error};
    if (!self)
        co_return Result{false, {}, u"Cancelled"_s};

    // The finished body takes its name; QFile::rename never replaces a file that is there.
    part->close();
    // Another file may take the name between the check and the rename. The rename then fails, and
    // the next round looks for a new free name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target = uniquePath(folder, baseName);
        if (part->rename(target)) {
            // After the rename the object refers to the finished file and would delete it on
            // destruction.
            part->setAutoRemove(false);
            setPlainFilePermissions(target);
            co_return Result{true, target, {}};
        }
    }
    co_return Result{false, {}, u"The file cannot be named"_s};
}

// Unlike download, this neither makes the folder nor picks another name when the path is taken.
QCoro::Task<MediaDownloader::Result> MediaDownloader::downloadTo(QString url, QString path) {
    const QPointer<MediaDownloader> self(this);
    const QUrl address(url);
    if (!isWebAddress(address))
        co_return Result{false, {}, u"Only web addresses are downloaded"_s};
    if (path.isEmpty() || QFileInfo(path).isDir())
        co_return Result{false, {}, u"No file to write"_s};
    // The body goes to a fresh file beside the target, which takes the target's place only on
    // commit: a failed download leaves whatever was there.
    auto out = std::make_unique<QSaveFile>(path);
    if (!out->open(QIODevice::WriteOnly))
        co_return Result{false, {}, out->errorString()};
    const QString error = co_await fetch(address, out.get());
    if (!error.isEmpty() || !self) {
        out->cancelWriting();  // the partial file goes with `out`
        co_return Result{false, {}, error.isEmpty() ? u"Cancelled"_s : error};
    }
    // Only here does the new file replace the target; a failure leaves the old one in place.
    if (!out->commit())
        co_return Result{false, {}, out->errorString()};
    setPlainFilePermissions(path);
    co_return Result{true, path, {}};
}

}  // namespace zuvaro::app

#include "moc_media_downloader.cpp"
