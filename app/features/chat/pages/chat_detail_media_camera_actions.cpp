// The camera item of the attachment panel: a photo or a video taken now and sent at once.
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_attachment_sheet.h"

#include "app/core/theme/app_colors.h"
#include "app/features/chat/models/chat_item.h"
#include "app/features/chat/pages/chat_video_recorder_launcher.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/providers/message_media_sender.h"
#include "app/shared/utils/camera_capture.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/async.h"
#include "framework/diagnostics.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

#include <exception>
#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The grey handle at the top of the capture-kind sheet.
class SheetHandle : public QWidget {
public:
    // Fixes only the height: the bar is drawn from y = 8 to y = 12, with 8 px left free below it.
    explicit SheetHandle(QWidget* parent) : QWidget(parent) { setFixedHeight(20); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor handle = AppColors::textTertiaryFor(this);
        // Replaces the alpha of the theme colour with 40 percent and leaves its hue alone.
        handle.setAlphaF(0.4);
        painter.setBrush(handle);
        // Centres the 36 px bar: a width of 360 puts its left edge at 162. Dividing by 2.0 keeps
        // the half pixel for odd widths, so 361 gives 162.5.
        painter.drawRoundedRect(QRectF((width() - 36) / 2.0, 8, 36, 4), 2, 2);
    }
};

QString cameraAsset(const QString& name) {
    return u"assets/images/attachment_actions/"_s + name;
}

}  // namespace

QString ChatComposer::_mediaExtension(const QString& path, const QString& name) {
    // The path decides whenever there is one; the name is used only when the path is empty.
    const QStringList parts = (path.isEmpty() ? name : path).split(u'.');
    // A text without a dot splits into one part, so "photo" falls back to jpg.
    if (parts.size() < 2)
        return u"jpg"_s;
    const QString extension = parts.last().toLower().trimmed();
    // A trailing dot leaves an empty last part, so "photo." gives jpg as well, while "IMG.PNG"
    // gives png.
    return extension.isEmpty() ? u"jpg"_s : extension;
}

QCoro::Task<> ChatComposer::_takePhotoOrVideo() {
    if (!_ensureCanSendMedia() || !window())
        co_return;
    const QPointer<ChatComposer> self(this);
    // Shared by the tile callbacks, which write it, and this coroutine, which reads it after the
    // sheet has closed. Empty means that nothing was chosen.
    auto choice = std::make_shared<QString>();

    auto* content = new QWidget();
    content->setObjectName(u"camera_kind_sheet"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 0, 24, 24);
    column->setSpacing(8);
    column->addWidget(new SheetHandle(content));
    auto* row = new QHBoxLayout();
    row->setSpacing(32);
    row->addStretch(1);
    // Made before the tiles, because each tile's callback captures the guard to this sheet.
    auto* sheet = new ModalBottomSheet(window(), content);
    const QPointer<ModalBottomSheet> guard(sheet);
    const auto option = [&](const QString& value, const QString& icon, const QString& label) {
        auto* tile = new AttachmentOption(AttachmentActionData{cameraAsset(icon), label,
                                                               [choice, guard, value] {
                                                                   *choice = value;
                                                                   // The choice is stored before the sheet is
                                                                   // dismissed, since closing it resumes the coroutine
                                                                   // that reads the choice.
                                                                   if (guard)
                                                                       guard->dismiss();
                                                               },
                                                               false},
                                          content);
        tile->setObjectName(u"camera_kind_"_s + value);
        tile->setFixedWidth(96);
        row->addWidget(tile);
    };
    option(u"photo"_s, u"camera.png"_s, _translate(u"take_photo"_s, u"Take Photo"_s));
    option(u"video"_s, u"video.png"_s,
           _translate(u"record_video"_s, _localizedText(u"Record Video"_s, u"录像"_s, u"錄影"_s)));
    // Together with the stretch at the start of the row, this centres the two tiles, which take 96
    // + 32 + 96 = 224 px.
    row->addStretch(1);
    column->addLayout(row);
    sheet->open();
    // Suspends until the sheet reports that it has closed, whether by a tile or by dismissal. The
    // composer may have been destroyed by then, so self is tested before any member is used.
    co_await qCoro(sheet, &ModalBottomSheet::closed);
    if (!self || choice->isEmpty())
        co_return;  // dismissed without a choice

    // Emitted only after a choice. A cancelled capture returns normally and a failed one is caught
    // below, so both still reach mediaCaptureEnded while the composer exists.
    Q_EMIT mediaCaptureStarted();
    try {
        if (*choice == u"photo")
            co_await _capturePhoto();
        else
            co_await _recordVideo();
    } catch (const std::exception& error) {
        debugPrint(u"[Camera] capture failed: "_s + QString::fromUtf8(error.what()));
        if (self && self->mounted())
            AppSnackBar::error(this, _localizedText(u"Capture failed. Please try again."_s,
                                                    u"拍摄失败，请重试"_s, u"拍攝失敗，請重試"_s));
    }
    // The capture may have outlived the composer, so the signal goes through the weak pointer.
    if (self)
        Q_EMIT self->mediaCaptureEnded();
}

QCoro::Task<> ChatComposer::_capturePhoto() {
    const QPointer<ChatComposer> self(this);
    const QPointer<CameraCapture> camera(&m_container.read(cameraCaptureProvider));
    CameraCapture::Options options;
    options.quality = 80;
    options.maxSize = QSize(1920, 1920);
    const std::optional<CapturedPhoto> photo = co_await camera->takePhoto(options, window());
    // No photo means there is nothing to send, and the method ends without a message.
    if (!self || !photo || !mounted())
        co_return;
    // A path alone is not enough: if nothing exists there, the photo's bytes are used and it is
    // sent from memory.
    const bool isFile = !photo->path.isEmpty() && QFileInfo::exists(photo->path);
    QByteArray bytes;
    if (isFile) {
        QFile file(photo->path);
        // If the file cannot be opened, bytes stays empty and the check below reports the failure.
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    } else {
        bytes = photo->bytes;
    }
    if (bytes.isEmpty()) {
        AppSnackBar::error(this, _localizedText(u"Failed to read image. Please try again."_s,
                                                u"图片读取失败，请重试"_s, u"圖片讀取失敗，請重試"_s));
        co_return;
    }
    // Left unset when the dimensions cannot be read. Unlike a dropped image, the photo is still
    // sent then, and only a debug line is written.
    std::optional<qint64> width;
    std::optional<qint64> height;
    {
        // The buffer reads straight from bytes without a copy. The inner block ends both the
        // reader and the buffer before bytes is handed on for sending.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        if (size.isValid() && !size.isEmpty()) {
            width = size.width();
            height = size.height();
        } else {
            debugPrint(u"[Chat] Failed to decode image dimensions: "_s + reader.errorString());
        }
    }
    if (!mounted())
        co_return;
    const QPointer<MessageListNotifier> list = composerMessageList();
    if (!list)
        co_return;
    // Read after the capture, so the mode at the time of sending counts, not the one when the
    // camera was opened.
    const bool burn = activeBurnAfterRead();
    if (isFile) {
        ImageSendOptions send;
        send.width = width;
        send.height = height;
        send.anonymous = activeAnonymousSend();
        // The file stays on disk, so this send is not awaited and the preview follows at once; the
        // branch below waits for its send to finish.
        fireAndForget(list->media().sendImageMessage(photo->path, burn, send));
    } else {
        ImageBytesOptions send;
        send.anonymous = activeAnonymousSend();
        // With an empty path and the name shot.PNG this gives png; with neither a path nor a name
        // it gives jpg.
        send.ext = _mediaExtension(photo->path, photo->name);
        co_await list->media().sendImageFromBytes(bytes, burn, send);
        // The composer can go away during the wait, so it is checked again before the preview and
        // the signal.
        if (!self || !mounted())
            co_return;
    }
    // An empty path becomes nullopt, so the preview is not given an empty string as its image.
    _updateChatListPreview(_localizedText(u"[Photo]"_s, u"[图片]"_s, u"[圖片]"_s), MessageContentType::photo,
                           photo->path.isEmpty() ? std::nullopt : std::optional<QString>(photo->path));
    Q_EMIT messageSent();
}

QCoro::Task<> ChatComposer::_recordVideo() {
    const QPointer<ChatComposer> self(this);
    const QPointer<ChatVideoRecorderLauncher> launcher(&m_container.read(chatVideoRecorderLauncherProvider));
    const std::optional<RecordedVideo> recording =
        co_await launcher->recordVideo(ChatVideoRecorderLauncher::kMaxDuration);
    if (!self || !recording || !mounted())
        co_return;
    const bool isFile = !recording->path.isEmpty() && QFileInfo::exists(recording->path);
    // Taken from disk or from memory, depending on where the recording is. An empty recording
    // gives 0 either way and is reported as unreadable.
    const qint64 size = isFile ? QFileInfo(recording->path).size() : recording->bytes.size();
    if (size == 0) {
        AppSnackBar::error(this, _localizedText(u"Failed to read video. Please try again."_s,
                                                u"视频读取失败，请重试"_s, u"影片讀取失敗，請重試"_s));
        co_return;
    }
    // The limits are fetched only once there is a recording, and this wait calls for another check
    // of self before members are used.
    const std::tuple<qint64, qint64, qint64> limits = co_await mediaLimits();
    if (!self)
        co_return;
    const qint64 videoLimit = std::get<1>(limits);
    // Only a size above the limit is refused, and then neither the preview nor the chat list
    // position changes.
    if (size > videoLimit) {
        if (mounted())
            _showFileSizeExceededDialog(size, videoLimit, _localizedText(u"Video"_s, u"视频"_s, u"影片"_s));
        co_return;
    }
    if (!mounted())
        co_return;
    const QPointer<MessageListNotifier> list = composerMessageList();
    if (!list)
        co_return;
    const bool anonymous = activeAnonymousSend();
    const bool burn = activeBurnAfterRead();
    if (isFile) {
        fireAndForget(list->media().sendVideoMessage(recording->path, anonymous, burn));
    } else {
        // Bytes can come without a name, so a fixed one with an mp4 extension is supplied.
        const QString name = recording->name.isEmpty() ? u"camera_video.mp4"_s : recording->name;
        // Awaited, so the preview is updated only after this send has returned.
        co_await list->media().sendVideoFromBytes(recording->bytes, name, anonymous, burn);
        if (!self || !mounted())
            co_return;
    }
    _updateChatListPreview(_localizedText(u"[Video]"_s, u"[视频]"_s, u"[影片]"_s), MessageContentType::video);
    // The list moves once the next frame is drawn.
    QMetaObject::invokeMethod(
        this,
        [self] {
            // By the time the queued call runs, the composer may be unmounted though not
            // destroyed, so both are tested.
            if (self && self->mounted())
                Q_EMIT self->messageSent();
        },
        Qt::QueuedConnection);
}

}  // namespace zuvaro::app
