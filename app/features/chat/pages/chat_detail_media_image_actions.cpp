// Photos and videos chosen from disk: videos go out one after another, photos wait in the
// pending strip; the pending images sent as one album with the caption on the first.
#include "app/features/chat/pages/chat_composer.h"

#include "app/core/services/settings/system_settings.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/providers/message_media_sender.h"
#include "app/shared/utils/file_picker.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"

#include <QFileInfo>
#include <QImageReader>
#include <QTextDocument>

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Takes media picked from disk through to the chat. The picker's files are checked one by one
// against the size limits from the system settings: a video is sent inside the loop, while a photo
// becomes a PendingImage and joins _pendingImages once the loop is done. _sendPendingImages later
// empties that list and sends its images in order, under one group id when there are two or more.
// The composer can be destroyed during an await, so the picking and sending coroutines hold a
// QPointer to it, which has to be checked after a wait before members are used again.
const QStringList& pickedMediaFilter() {
    static const QStringList kExtensions{u"jpg"_s,  u"jpeg"_s, u"png"_s, u"gif"_s, u"webp"_s, u"heic"_s,
                                         u"heif"_s, u"mp4"_s,  u"m4v"_s, u"mov"_s, u"avi"_s,  u"webm"_s};
    return kExtensions;
}

const QStringList& pickedVideoExtensions() {
    static const QStringList kExtensions{u"mp4"_s, u"mov"_s, u"avi"_s, u"m4v"_s, u"webm"_s};
    return kExtensions;
}

// The extension of a chosen file's name: the last of at least two parts split at ".".
QString pickedExtension(const QString& name) {
    // "Photo.JPG" gives "jpg" and ".mp4" gives "mp4", while "README" has a single part and gives
    // an empty string.
    const QStringList parts = name.split(u'.');
    return parts.size() >= 2 ? parts.last().toLower().trimmed() : QString();
}

}  // namespace

// Returns the limits in bytes, in the order image, video, file; callers pick them by position, so
// the order must not change. After the await it works on locals alone and does not need the
// composer, but a caller must still check that the composer is there.
QCoro::Task<std::tuple<qint64, qint64, qint64>> ChatComposer::mediaLimits() {
    // The settings count in megabytes. The constant is 64 bits wide so that the products are too:
    // 3000 MB is 3,145,728,000 bytes, more than a 32-bit int can hold.
    constexpr qint64 kMegabyte = 1'048'576;
    const QPointer<SystemSettingsService> service(&m_container.read(systemSettingsServiceProvider));
    SystemSettings settings;
    // With no service the limits come from a default-constructed SystemSettings.
    if (service)
        settings = co_await service->getSettings();
    const std::tuple<qint64, qint64, qint64> limits{settings.maxImageSize() * kMegabyte,
                                                    settings.maxVideoSize() * kMegabyte,
                                                    settings.maxFileSize() * kMegabyte};
    co_return limits;
}

QCoro::Task<> ChatComposer::_pickFromGallery() {
    if (!_ensureCanSendMedia())
        co_return;
    co_await _pickDesktopMediaFiles();
}

QCoro::Task<> ChatComposer::_pickDesktopMediaFiles() {
    if (!_ensureCanSendMedia())
        co_return;
    const QPointer<ChatComposer> self(this);
    const QString label = _localizedText(u"Photos and videos"_s, u"图片和视频"_s, u"圖片和影片"_s);
    QString folder =
        FilePicker::startFolder(m_container.read(preferencesProvider), FilePicker::PickFolder::pictures);
    const QList<FilePicker::PickedFile> picked =
        co_await FilePicker::pickFiles(pickedMediaFilter(), label, std::move(folder));
    // An empty pick ends here, before the folder is remembered, so the remembered folder comes
    // only from a pick that returned files.
    if (!self || picked.isEmpty())
        co_return;
    FilePicker::rememberPickFolder(self->m_container.read(preferencesProvider),
                                   FilePicker::PickFolder::pictures, picked);
    const std::tuple<qint64, qint64, qint64> limits = co_await mediaLimits();
    if (!self)
        co_return;
    const qint64 imageLimit = std::get<0>(limits);
    const qint64 videoLimit = std::get<1>(limits);

    // Photos are gathered here and handed over after the loop, because sending a video in between
    // can suspend this coroutine for a while.
    QList<PendingImage> added;
    int skipped = 0;
    int videos = 0;
    for (const FilePicker::PickedFile& file : picked) {
        // The try covers one file, so an exception costs that file alone and the loop goes on with
        // the next.
        try {
            const QString extension = pickedExtension(file.name);
            if (file.path.isEmpty()) {
                debugPrint(u"[DesktopMedia] Empty file path skipped: "_s + file.name);
                ++skipped;
                continue;
            }
            const QFileInfo info(file.path);
            if (!info.exists()) {
                debugPrint(u"[DesktopMedia] Missing file skipped: "_s + file.path);
                ++skipped;
                continue;
            }
            const qint64 size = info.size();
            // The extension alone decides: a name on the video list is sent as a video, and
            // everything else, a name without an extension included, is treated as an image.
            if (pickedVideoExtensions().contains(extension)) {
                // A file of exactly the limit still passes.
                if (size > videoLimit) {
                    if (mounted())
                        _showFileSizeExceededDialog(size, videoLimit,
                                                    _localizedText(u"Video"_s, u"视频"_s, u"影片"_s));
                    continue;  // not counted as skipped
                }
                // Looked up again for each video, since the list can go away while the previous
                // one is being sent. The throw below lands in this loop's own catch and counts the
                // file as skipped.
                const QPointer<MessageListNotifier> list = composerMessageList();
                if (!list)
                    throw std::runtime_error("the chat's message list is gone");
                // Read for each video just before its send, so a mode switched during one send
                // applies to the next video.
                const bool anonymous = activeAnonymousSend();
                const bool burn = activeBurnAfterRead();
                // Awaiting here keeps the videos in the order they were picked; the next file is
                // not looked at until this send returns.
                co_await list->media().sendVideoMessage(file.path, anonymous, burn);
                if (!self)
                    co_return;
                ++videos;
                continue;
            }
            const std::optional<PendingImage> image = _buildPendingImageFromPath(imageLimit, file.path, size);
            if (!image) {
                ++skipped;
                continue;
            }
            added.append(*image);
        } catch (const std::exception& error) {
            debugPrint(u"[DesktopMedia] Failed to add "_s + file.name + u": "_s +
                       QString::fromUtf8(error.what()));
            ++skipped;
        }
    }
    // Appends to what is already waiting, so a second pick adds to the strip instead of replacing
    // it.
    if (!added.isEmpty() && mounted())
        _updateState([this, added] { _pendingImages.append(added); });
    // One preview and one signal stand for the whole batch: three videos sent give "[3 videos]", a
    // single one "[Video]".
    if (videos > 0 && mounted()) {
        const QString preview = videos == 1
                                    ? _localizedText(u"[Video]"_s, u"[视频]"_s, u"[影片]"_s)
                                    : _localizedText(u"["_s + QString::number(videos) + u" videos]"_s,
                                                     u"["_s + QString::number(videos) + u" 个视频]"_s,
                                                     u"["_s + QString::number(videos) + u" 個影片]"_s);
        _updateChatListPreview(preview, MessageContentType::video);
        Q_EMIT messageSent();
    }
    _warnSkippedMedia(skipped);
}

// Returns nullopt only for a file over the limit, after showing the dialog. An image whose
// dimensions cannot be read is still returned.
std::optional<PendingImage> ChatComposer::_buildPendingImageFromPath(qint64 limit, const QString& path,
                                                                     qint64 size) {
    if (size > limit) {
        if (mounted())
            _showFileSizeExceededDialog(size, limit, _localizedText(u"Image"_s, u"图片"_s, u"圖片"_s));
        return std::nullopt;
    }
    PendingImage image;
    image.path = path;
    // The header alone: a large photo is not decoded on the UI thread for its size.
    QImageReader reader(path);
    const QSize dimensions = reader.size();
    // Without a usable size the width and height keep their defaults and the image stays sendable.
    if (dimensions.isValid() && !dimensions.isEmpty()) {
        image.width = dimensions.width();
        image.height = dimensions.height();
    } else {
        debugPrint(u"[DesktopMedia] Decode image dimensions failed: "_s + reader.errorString());
    }
    return image;
}

// Can be called with any count: zero shows nothing, and English has its own sentence for exactly
// one file.
void ChatComposer::_warnSkippedMedia(int count) {
    if (count <= 0 || !mounted())
        return;
    const QString n = QString::number(count);
    AppSnackBar::warning(this,
                         _localizedText(count == 1 ? u"1 file could not be read and was skipped."_s
                                                   : n + u" files could not be read and were skipped."_s,
                                        u"有 "_s + n + u" 个文件无法读取，已跳过"_s,
                                        u"有 "_s + n + u" 個檔案無法讀取，已略過"_s));
}

// For chat "c1", user "u1", clock value 1700000000000000 and 3 images the id is
// "album_c1_u1_1700000000000000_3". The microseconds tell apart two albums of the same size sent
// by the same user to the same chat.
QString ChatComposer::_createMediaGroupId(int count) const {
    QString uuid = m_container.read(signedInUuidProvider).uuid();
    if (uuid.isEmpty())
        uuid = u"user"_s;
    const qint64 micros = Clock::current().now().microsecondsSinceEpoch();
    return u"album_"_s + m_chatId + u'_' + uuid + u'_' + QString::number(micros) + u'_' +
           QString::number(count);
}

QCoro::Task<> ChatComposer::_sendPendingImages(std::optional<QString> caption) {
    if (_pendingImages.isEmpty() || !_ensureCanSendMedia())
        co_return;
    // The loop works on this copy, because the member list is emptied before the first send and
    // may be filled by a new pick while the sends are running.
    const QList<PendingImage> images = _pendingImages;
    if (!mounted())
        co_return;
    const QPointer<ChatComposer> self(this);
    // The mentions still named by the caption, taken before the composer is cleared.
    std::optional<QStringList> mentions;
    // Without a caption, or with nobody mentioned, mentions stays unset and takeMentions() is not
    // called.
    if (caption && !_mentionedUserIds.isEmpty())
        mentions = takeMentions();
    _updateState([this] { _pendingImages.clear(); });
    if (_messageController)
        _messageController->clear();
    Q_EMIT typingStopRequested();
    // A single image goes out with no group id; from two on, every image carries the same one,
    // which is what makes them an album.
    std::optional<QString> groupId;
    if (images.size() >= 2)
        groupId = _createMediaGroupId(int(images.size()));

    int sent = 0;
    int failed = 0;
    for (qsizetype i = 0; i < images.size(); ++i) {
        // The reference stays valid across the await because the copied list lives in the
        // coroutine's frame.
        const PendingImage& image = images.at(i);
        const QPointer<MessageListNotifier> list = composerMessageList();
        if (!self || !list)
            co_return;
        ImageSendOptions options;
        options.width = image.width;
        options.height = image.height;
        options.anonymous = activeAnonymousSend();
        options.mediaGroupId = groupId;
        // Caption and mentions travel with the first image only, so an album does not repeat its
        // text on each photo.
        if (i == 0) {
            options.caption = caption;
            options.mentions = mentions;
        }
        const bool burn = activeBurnAfterRead();
        try {
            co_await list->media().sendImageMessage(image.path, burn, options);
            // Counts the sends that returned without an exception, which includes one whose
            // failure is shown on its row.
            ++sent;
        } catch (const std::exception& error) {
            // The sends report their failures on the row; only an exception lands here.
            debugPrint(u"[Gallery] Send pending image failed: "_s + QString::fromUtf8(error.what()));
            ++failed;
        }
    }
    if (!self || !self->mounted())
        co_return;
    if (failed > 0) {
        const QString n = QString::number(failed);
        AppSnackBar::error(this, _localizedText(n + u" images failed to send. Please try again."_s,
                                                u"有 "_s + n + u" 张图片发送失败，请重试"_s,
                                                u"有 "_s + n + u" 張圖片傳送失敗，請重試"_s));
    }
    if (sent > 0) {
        const QString n = QString::number(images.size());
        const QString preview = images.size() == 1
                                    ? _localizedText(u"[Photo]"_s, u"[图片]"_s, u"[圖片]"_s)
                                    : _localizedText(u"["_s + n + u" photos]"_s, u"["_s + n + u"张图片]"_s,
                                                     u"["_s + n + u"張圖片]"_s);
        _updateChatListPreview(preview, MessageContentType::photo, images.first().path);
        Q_EMIT messageSent();
        GlobalHaptics::light();
    }
}

}  // namespace zuvaro::app
