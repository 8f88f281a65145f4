// A media message handled as a file on the desktop: opened in its default application, shown
// in the file manager, or saved where the user chooses.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/api_config.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_file.h"
#include "app/shared/utils/file_picker.h"
#include "app/shared/utils/media_downloader.h"
#include "app/shared/utils/platform_actions.h"
#include "app/shared/utils/share_service.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The cached copy's name reduced to one plain file name.
QString cachedFileName(const std::optional<QString>& preferred, const std::optional<QString>& mediaUrl) {
    // The preferred name wins. The address is consulted only when that name is missing or empty.
    QString name = preferred.value_or(QString());
    if (name.isEmpty() && mediaUrl) {
        const QString path = QUrl(*mediaUrl).path();
        name = path.mid(path.lastIndexOf(u'/') + 1);
    }
    // Cleaning comes last so that it covers both sources of the name, and the result is tested
    // again because a path ending in a slash or the cleaning itself may leave nothing.
    name = MediaDownloader::cleanBaseName(name);
    return name.isEmpty() ? u"file"_s : name;
}

// A message id as one folder name: every character that could name another folder is escaped,
// so two ids never share a folder.
QString messageFolderName(const QString& messageId) {
    // The dot is added to the escaped characters because "." and ".." would otherwise pass
    // unchanged: ".." becomes "%2E%2E" and "a/b" becomes "a%2Fb". A literal percent sign becomes
    // "%25", so it cannot be mistaken for an escape.
    return QString::fromLatin1(QUrl::toPercentEncoding(messageId, {}, "."));
}

// The handlers below call this first, because they and _ensureCachedCopy() dereference mediaUrl
// without a further test.
bool hasMediaUrl(const MessageItem& message) {
    return message.mediaUrl && !message.mediaUrl->isEmpty();
}

}  // namespace

// An empty address stays empty and a complete http or https address is returned untouched, in any
// letter case. Everything else is treated as a server path and goes through ApiConfig.
QString ChatDetailPageState::_getFullMediaUrl(const QString& url) {
    if (url.isEmpty())
        return {};
    if (url.startsWith(u"http://", Qt::CaseInsensitive) || url.startsWith(u"https://", Qt::CaseInsensitive))
        return url;
    return api::ApiConfig::getMediaUrl(url);
}

QString ChatDetailPageState::_getMediaCacheDir() {
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/media_cache"_s;
    // Asking for the folder also creates it, with any missing parents; mkpath() accepts a folder
    // that already exists.
    QDir().mkpath(folder);
    return folder;
}

// The m_mounted test lets the handlers report after a wait without testing it themselves. They
// must still check their QPointer first, as this reads a member.
void ChatDetailPageState::_showSnackBar(const QString& text) {
    if (m_mounted)
        _showFloatingSnackBar(text, false, 2000);
}

// The time is passed in, so the name depends on the arguments alone: an image at 1700000000000
// gives "image_1700000000000.jpg". It is only a proposal for the save dialog.
QString ChatDetailPageState::suggestedSaveName(const MessageItem& message, qint64 nowMs) {
    const QString ms = QString::number(nowMs);
    switch (message.type) {
        case MessageItemType::image:
            return u"image_"_s + ms + u".jpg"_s;
        case MessageItemType::video:
            return u"video_"_s + ms + u".mp4"_s;
        case MessageItemType::voice:
            return u"voice_"_s + ms + u".m4a"_s;
        case MessageItemType::file:
            // A file message keeps its own name; with a missing or empty one it falls back to
            // "file_" and the time, without an extension.
            if (message.fileName && !message.fileName->isEmpty())
                return *message.fileName;
            return u"file_"_s + ms;
        default:
            return u"file_"_s + ms;
    }
}

// Opening uses the message's file name, the other use takes the name from the address. A message
// named "report.pdf" whose address ends in "/a1.pdf" can therefore have two copies in its folder,
// one under each name. An empty id gives an empty path, as there would be no folder of its own.
QString ChatDetailPageState::cachedCopyPath(const MessageItem& message, bool forOpening) {
    if (message.id.isEmpty())
        return {};
    const QString name = cachedFileName(forOpening ? message.fileName : std::nullopt, message.mediaUrl);
    return _getMediaCacheDir() + u'/' + messageFolderName(message.id) + u'/' + name;
}

// Returns the local path, or an empty string with the reason in error. The caller must have
// checked hasMediaUrl() and must keep error alive until this finishes, which awaiting it from the
// frame that holds the string ensures.
QCoro::Task<QString> ChatDetailPageState::_ensureCachedCopy(MessageItem message, bool forOpening,
                                                            QString* error) {
    const QString path = cachedCopyPath(message, forOpening);
    if (path.isEmpty()) {
        *error = u"The message has no id"_s;
        co_return QString();
    }
    // An existing copy is returned at once, with neither a download nor the snack bar.
    if (QFileInfo(path).isFile())
        co_return path;
    _showSnackBar(
        _translate(u"downloading_file"_s,
                   _localizedText(u"Downloading file..."_s, u"正在下载文件..."_s, u"正在下載檔案..."_s)));
    const QFileInfo target(path);
    // The downloader lives as long as this step, whatever happens to the page meanwhile.
    auto downloader = std::make_unique<MediaDownloader>();
    // No member is touched after this wait, so the step can finish even when the page state is
    // gone; testing for that is left to the caller.
    const MediaDownloader::Result result = co_await downloader->download(
        _getFullMediaUrl(*message.mediaUrl), target.absolutePath(), target.fileName());
    if (!result.ok) {
        *error = result.error;
        co_return QString();
    }
    co_return result.path;
}

QCoro::Task<> ChatDetailPageState::_handleOpenFile(MessageItem message) {
    if (!hasMediaUrl(message)) {
        _showSnackBar(_translate(u"file_not_found"_s,
                                 _localizedText(u"File not found"_s, u"文件不存在"_s, u"檔案不存在"_s)));
        co_return;
    }
    // Taken before the first wait: it turns null when the state is destroyed, and each wait below
    // is followed by a test of it before any member is used.
    const QPointer<ChatDetailPageState> self(this);
    QString error;
    const QString path = co_await _ensureCachedCopy(message, true, &error);
    if (!self)
        co_return;
    // Stays false when the copy, the file manager or the application fails, so all three end in
    // the same log line and snack bar below.
    bool done = false;
    if (!path.isEmpty()) {
        // A file that can run code is only shown in its folder; anything else opens at once, as
        // the menu choice is itself the request.
        if (file_rules::openWayFor(path, message.fileName) == file_rules::OpenWay::reveal) {
            done = co_await ShareService::shareFile(path);
            if (!self)
                co_return;
            // The state object can outlive its mounting, so m_mounted is tested in addition to the
            // pointer.
            if (done && m_mounted)
                AppSnackBar::info(
                    &m_page,
                    _localizedText(u"This file type is shown in its folder instead of being opened."_s,
                                   u"此类文件不会直接打开，已在文件夹中显示"_s,
                                   u"此類檔案不會直接開啟，已在資料夾中顯示"_s));
            if (!done)
                error = u"The file manager did not answer"_s;
        } else {
            done = co_await UrlLauncher::launch(UrlLauncher::fileUrl(path));
            if (!self)
                co_return;
            if (!done)
                error = u"No application opened the file"_s;
        }
    }
    if (done)
        co_return;
    debugPrint(u"[ChatDetail] Open file error: "_s + error);
    _showSnackBar(
        _localizedText(u"Open failed. Please try again."_s, u"打开失败，请重试"_s, u"打開失敗，請重試"_s));
}

QCoro::Task<> ChatDetailPageState::_handleShowInFolder(MessageItem message) {
    if (!hasMediaUrl(message)) {
        _showSnackBar(_translate(u"file_not_found"_s,
                                 _localizedText(u"File not found"_s, u"文件不存在"_s, u"檔案不存在"_s)));
        co_return;
    }
    const QPointer<ChatDetailPageState> self(this);
    QString error;
    // Passing false names the copy after the address, not after the message's file name.
    const QString path = co_await _ensureCachedCopy(message, false, &error);
    if (!self)
        co_return;
    if (!path.isEmpty()) {
        const bool shown = co_await ShareService::shareFile(path);
        // The pointer is tested before the result, and success ends without a notice. An empty
        // path skips this block and reports the reason set by _ensureCachedCopy().
        if (!self || shown)
            co_return;
        error = u"The file manager did not answer"_s;
    }
    debugPrint(u"[ChatDetail] Show in folder error: "_s + error);
    _showSnackBar(_localizedText(u"Operation failed. Please try again."_s, u"操作失败"_s, u"操作失敗"_s));
}

QCoro::Task<> ChatDetailPageState::_handleSaveAs(MessageItem message) {
    if (!hasMediaUrl(message)) {
        _showSnackBar(_localizedText(u"Cannot save: file not found"_s, u"无法保存：文件不存在"_s,
                                     u"無法儲存：找不到檔案"_s));
        co_return;
    }
    const QPointer<ChatDetailPageState> self(this);
    const QString suggested = suggestedSaveName(message, Clock::current().now().millisecondsSinceEpoch());
    // The dialog comes before the download, so cancelling costs no transfer.
    const std::optional<QString> chosen =
        co_await FilePicker::savePath(_translate(u"save_file"_s, u"Save File"_s), suggested);
    if (!self || !chosen)
        co_return;  // cancelled
    // Always a fresh download, also when a cached copy exists.
    auto downloader = std::make_unique<MediaDownloader>();
    // downloadTo() takes the chosen path whole, while download() above takes folder and name
    // separately.
    const MediaDownloader::Result result =
        co_await downloader->downloadTo(_getFullMediaUrl(*message.mediaUrl), *chosen);
    if (!self)
        co_return;
    if (result.ok) {
        _showSnackBar(AppLocalizations::current().fileSaved());
        co_return;
    }
    debugPrint(u"[ChatDetail] Save as error: "_s + result.error);
    _showSnackBar(
        _localizedText(u"Save failed. Please try again."_s, u"保存失败，请重试"_s, u"儲存失敗，請重試"_s));
}

}  // namespace zuvaro::app
