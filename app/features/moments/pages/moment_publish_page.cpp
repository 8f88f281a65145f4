/*
 * Lets the user compose a moment, with text, topics and either images or one video, and sends it.
 * The pickers fill _images or _video, and refuse one while the other is present. Publishing reads
 * the settings, uploads the media one after another, then hands the text and the resulting URLs to
 * the MomentNotifier and closes the page on success. Much of the work is coroutines, so m_closed
 * and the media state are tested again after a wait, since either may have changed meanwhile.
 * m_selectionValid tells the emoji panel and the at-sign button whether the text cursor may be
 * used as the place of an edit.
 */
#include "app/features/moments/pages/moment_publish_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/core/services/upload/upload_service.h"
#include "app/core/theme/app_colors.h"
#include "app/core/utils/video_thumbnailer.h"
#include "app/features/chat/widgets/panel_emoji_picker.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/moments/pages/media_picker_page.h"
#include "app/features/moments/pages/moment_cards.h"
#include "app/features/moments/providers/moment_provider.h"
#include "app/shared/utils/camera_capture.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/utils/panel_text_edit.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QFile>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

void publishLog(const QString& line) {
    debugPrint(u"[MomentPublish] "_s + line);
}

}  // namespace

// m_closed is set before the sheet is dismissed, so whatever the dismissal runs already finds the
// page closed.
MomentPublishPage::~MomentPublishPage() {
    m_closed = true;
    if (m_sheet) {
        m_sheet->dismiss();
    }
}

ModalBottomSheet* MomentPublishPage::currentSheet() const {
    return m_sheet;
}

QWidget* MomentPublishPage::contentArea() const {
    return m_scroll;
}

// A lone image gets a 4:3 tile of 70% of the width less 32: for a page of 390 that is 250 by 187,
// fractions cut off. Several images get squares, two to a row for 2 or 4 images and three to a row
// otherwise, kept within 80 to 150. At 390, three images give (390 - 40) / 3 = 116, while two give
// 177, which is cut to 150.
QSize MomentPublishPage::imageTileSize(int count, int pageWidth) {
    if (count == 1) {
        const int w = int((pageWidth - 32) * 0.7);
        return {w, int(w * 0.75)};
    }
    const int side = (count == 2 || count == 4) ? (pageWidth - 36) / 2 : (pageWidth - 40) / 3;
    const int clamped = std::clamp(side, 80, 150);
    return {clamped, clamped};
}

// The chosen topics come first, then each run of non-space characters after a '#' in the text,
// without that '#'. With "sea" chosen and the text "out #sun #sky", the result is sea, sun, sky. A
// '#' followed by a space adds nothing.
QStringList MomentPublishPage::publishTopics(const QStringList& chosen, const QString& text) {
    QStringList topics = chosen;
    static const QRegularExpression hashWord(u"#(\\S+)"_s);
    auto it = hashWord.globalMatch(text);
    while (it.hasNext()) {
        topics << it.next().captured(1);
    }
    return topics;
}

// Typing " #sea " gives "sea". Input of nothing but spaces or '#' signs comes out empty, which
// addTopic ignores.
QString MomentPublishPage::cleanCustomTopic(const QString& typed) {
    QString topic = typed.trimmed();
    topic.remove(u'#');
    return topic;
}

QString MomentPublishPage::text() const {
    return m_text ? m_text->toPlainText() : QString();
}

// The cursor no longer stands for a place the user chose, so the selection is marked invalid, and
// a panel code applied next is given -1 for both ends.
void MomentPublishPage::setText(const QString& text) {
    m_text->setPlainText(text);
    m_selectionValid = false;
}

// Empty topics and ones already in the list are dropped, without a refresh.
void MomentPublishPage::addTopic(const QString& topic) {
    if (!topic.isEmpty() && !_topics.contains(topic)) {
        _topics << topic;
        refresh();
    }
}

// Runs once: a second call would otherwise pop another route off the router, or clear a panel
// opened since. Embedded, the page is closed by resetting the desktop panel selection instead of
// popping a route.
void MomentPublishPage::closeScreen() {
    if (m_closed) {
        return;
    }
    m_closed = true;
    if (m_sheet) {
        m_sheet->dismiss();
    }
    if (m_embedded) {
        m_container.read(desktopProfileProvider).set(noDesktopPanel());
        return;
    }
    m_container.read(appRouterProvider).pop();
}

void MomentPublishPage::showFloating(const QString& text, const QColor& background) {
    PlainSnackBar::Options options;
    options.background = background;
    PlainSnackBar::show(this, text, options);
}

// ---- Opening ----------------------------------------------------------------------------------

void MomentPublishPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again, but the focus and the settings read
    // belong to the first one only.
    if (m_focusedOnce) {
        return;
    }
    m_focusedOnce = true;
    // After the first frame.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_text->setFocus(Qt::OtherFocusReason);
            m_selectionValid = true;
            fireAndForget(_loadPublishSettings());
        },
        Qt::QueuedConnection);
}

// Started without anyone awaiting it, so a failed read is caught and logged here and
// _reviewEnabled keeps the value it had.
QCoro::Task<void> MomentPublishPage::_loadPublishSettings() {
    SystemSettingsService& settings = m_container.read(systemSettingsServiceProvider);
    try {
        const SystemSettings read = co_await whileAlive(this, settings.getSettings(true));
        if (m_closed) {
            co_return;
        }
        _reviewEnabled = read.momentPostReviewEnabled();
        refreshHeader();
    } catch (const std::exception& error) {
        publishLog(u"settings failed: "_s + QString::fromUtf8(error.what()));
    }
}

// Asks for the settings again when the user publishes; the read made on first show keeps only the
// review flag.
QCoro::Task<bool> MomentPublishPage::_canPublishMoment() {
    SystemSettingsService& settings = m_container.read(systemSettingsServiceProvider);
    const SystemSettings read = co_await whileAlive(this, settings.getSettings(true));
    co_return read.enableMomentPost();
}

// ---- Media ------------------------------------------------------------------------------------

QCoro::Task<void> MomentPublishPage::_pickImages() {
    const PhotoLibraryPermission::Status status =
        co_await whileAlive(this, PhotoLibraryPermission::request());
    if (!PhotoLibraryPermission::isAuthorized(status)) {
        if (!m_closed) {
            PlainSnackBar::show(this, pickText(u"Photo library permission is required to select images"_s,
                                               u"需要相册权限才能选择图片"_s, u"需要相簿權限才能選擇圖片"_s));
        }
        co_return;
    }
    // What is still free under kMaxImages, never below zero: with three images already chosen, the
    // picker is offered kMaxImages - 3.
    const int room = std::max(0, kMaxImages - int(_images.size()));
    const std::optional<QList<SelectedMedia>> picked = co_await whileAlive(
        this,
        MediaPickerPage::open(m_container.read(appRouterProvider), m_dark, room, false, false, m_library));
    // A video may have been chosen while the picker was open, and a moment holds images or a
    // video, not both. Cancelling or picking nothing leaves the list as it was.
    if (m_closed || !picked || picked->isEmpty() || _video) {
        co_return;
    }
    for (const SelectedMedia& one : *picked) {
        // Counted again for each image, because the list may have grown since the room was worked
        // out; picks beyond the limit are dropped.
        if (_images.size() < kMaxImages) {
            _images << one.path;
        }
    }
    refresh();
    Haptics::mediumImpact();
}

// The limits are tested before the camera opens, to spare the user a useless shot, and again
// afterwards, because the media may have changed while the camera was up.
QCoro::Task<void> MomentPublishPage::_takePhoto() {
    if (_video || _images.size() >= kMaxImages) {
        co_return;
    }
    ImagePickOptions options;
    options.imageQuality = 85;
    options.maxWidth = 1920;
    options.maxHeight = 1920;
    CameraCapture& camera = m_container.read(cameraCaptureProvider);
    const std::optional<QString> photo =
        co_await whileAlive(this, ImagePicker::capturePhoto(camera, options, window()));
    if (!photo) {
        publishLog(u"no photo from the camera"_s);
        co_return;
    }
    if (m_closed || _video || _images.size() >= kMaxImages) {
        co_return;
    }
    _images << *photo;
    refresh();
    Haptics::mediumImpact();
}

QCoro::Task<void> MomentPublishPage::_pickVideo() {
    const PhotoLibraryPermission::Status status =
        co_await whileAlive(this, PhotoLibraryPermission::request());
    if (!PhotoLibraryPermission::isAuthorized(status)) {
        if (!m_closed) {
            PlainSnackBar::show(this, pickText(u"Photo library permission is required to select videos"_s,
                                               u"需要相册权限才能选择视频"_s, u"需要相簿權限才能選擇影片"_s));
        }
        co_return;
    }
    const std::optional<QList<SelectedMedia>> picked = co_await whileAlive(
        this, MediaPickerPage::open(m_container.read(appRouterProvider), m_dark, 1, true, true, m_library));
    // Only images block the choice here; a video chosen earlier is replaced by the new one.
    if (m_closed || !picked || picked->isEmpty() || !_images.isEmpty()) {
        co_return;
    }
    const QString path = picked->first().path;
    _video = path;
    // The old still is dropped before the refresh, so the new video is not shown with the picture
    // of the previous one while its own is being made.
    _videoThumbnail.reset();
    refresh();
    Haptics::mediumImpact();
    co_await _generateVideoThumbnail(path);
}

// The path is taken by value, because it is compared with _video after the wait, when a caller's
// reference might no longer hold.
QCoro::Task<void> MomentPublishPage::_generateVideoThumbnail(QString path) {
    // A count rather than a flag: a second video can be picked while the first still is being
    // made, and the first to finish must not signal that both are done.
    ++m_makingStill;
    const std::optional<QString> still =
        co_await whileAlive(this, VideoThumbnailer::frameAt(path, std::chrono::milliseconds(0), 512, 75));
    --m_makingStill;
    if (!still) {
        publishLog(u"no still of the chosen video"_s);
        co_return;
    }
    QFile file(*still);
    std::optional<QByteArray> bytes;
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        file.close();
    }
    // The still was only a temporary file on disk. It is deleted before the result is judged, so
    // it also goes when the bytes turn out to be unwanted. If it could not be opened, bytes stays
    // empty and the next test ends the work.
    QFile::remove(*still);
    // The still belongs to the video it was made of.
    if (!bytes || bytes->isEmpty() || m_closed || _video != path) {
        co_return;
    }
    _videoThumbnail = *bytes;
    refresh();
}

// An index outside the list is ignored, without the haptic click.
void MomentPublishPage::_removeImage(int index) {
    if (index < 0 || index >= _images.size()) {
        return;
    }
    Haptics::selectionClick();
    _images.removeAt(index);
    refresh();
}

void MomentPublishPage::_removeVideo() {
    Haptics::selectionClick();
    // With _video empty, a still in the making for it no longer matches its path and is discarded
    // when it arrives.
    _video.reset();
    _videoThumbnail.reset();
    refresh();
}

// ---- Panel ------------------------------------------------------------------------------------

bool MomentPublishPage::selectionValid() const {
    return m_selectionValid;
}

void MomentPublishPage::handlePanelChoice(const PickerChoice& choice) {
    // A local file would have to be uploaded; the text of a moment takes none.
    if (choice.kind == PickerChoice::Kind::customEmojiFile)
        return;
    // A choice that yields no code leaves the text untouched.
    if (const std::optional<QString> code = pickerChoiceCode(choice)) {
        applyPanelCode(*code);
    }
}

// Puts a panel code into the text by computing the whole new text and caret in applyPanelChoice,
// then replacing the content. Without a valid selection both ends are passed as -1. With one, base
// is the anchor and extent the moving end, so extent is the smaller when the user selected
// backwards.
void MomentPublishPage::applyPanelCode(const QString& code) {
    int base = -1;
    int extent = -1;
    if (m_selectionValid) {
        const QTextCursor cursor = m_text->textCursor();
        base = cursor.anchor();
        extent = cursor.position();
    }
    const std::optional<PanelTextEdit> edit = applyPanelChoice(text(), base, extent, code);
    if (!edit) {
        return;
    }
    // setPlainText puts the cursor back at the start, so the caret must be set after it. It is
    // clamped to the new text because QTextCursor refuses a position out of range: a caret of 7 in
    // a text of 5 becomes 5.
    m_text->setPlainText(edit->text);
    QTextCursor cursor = m_text->textCursor();
    cursor.setPosition(std::clamp(edit->caret, 0, int(edit->text.size())));
    m_text->setTextCursor(cursor);
    m_selectionValid = true;
}

// Takes the same path as a panel code, so the sign follows the same rules for cursor and
// selection.
void MomentPublishPage::insertAtSign() {
    Haptics::selectionClick();
    applyPanelCode(u"@"_s);
}

// Opening the panel takes the focus from the text but leaves its cursor and m_selectionValid
// alone, so codes picked next still go by the last caret.
void MomentPublishPage::toggleEmojiPanel() {
    Haptics::selectionClick();
    if (!_showEmojiPanel) {
        m_text->clearFocus();
    }
    setPanelOpen(!_showEmojiPanel);
}

// The flag changes at once and the height follows by animation, so the toolbar and further clicks
// go by the state being moved to, not by how far the panel has come.
void MomentPublishPage::setPanelOpen(bool open) {
    _showEmojiPanel = open;
    m_panelHeight->animateTo(open ? 1.0 : 0.0);
    refreshToolbar();
}

// Each click does one thing, in this order: close an open panel, else take the focus from the
// text, else give it the focus. With the panel open, the first click therefore leaves the focus as
// it is.
void MomentPublishPage::mousePressEvent(QMouseEvent* event) {
    // A click on the empty part of the page.
    if (_showEmojiPanel) {
        setPanelOpen(false);
    } else if (m_text->hasFocus()) {
        m_text->clearFocus();
    } else {
        m_text->setFocus(Qt::MouseFocusReason);
        m_selectionValid = true;
    }
    QWidget::mousePressEvent(event);
}

// Both the edit and its viewport are watched because a QTextEdit receives mouse presses on the
// viewport and focus on itself. The event is passed on, so the press that closes the panel still
// places the caret.
bool MomentPublishPage::eventFilter(QObject* watched, QEvent* event) {
    if (m_text && (watched == m_text || watched == m_text->viewport())) {
        if (event->type() == QEvent::MouseButtonPress && _showEmojiPanel) {
            setPanelOpen(false);
        } else if (event->type() == QEvent::FocusIn) {
            m_selectionValid = true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Publishing -------------------------------------------------------------------------------

QCoro::Task<void> MomentPublishPage::_publish() {
    if (!_canPublish() || _isPublishing) {
        co_return;
    }
    _isPublishing = true;  // held through the settings read so a second tap does nothing
    refreshPostButton();
    const bool allowed = co_await _canPublishMoment();
    if (m_closed) {
        co_return;
    }
    if (!allowed) {
        _isPublishing = false;
        refreshPostButton();
        PlainSnackBar::show(
            this, pickText(u"Posting is disabled. Browse only."_s, u"广场发布功能已关闭，仅支持浏览"_s,
                           u"廣場發佈功能已關閉，僅支援瀏覽"_s));
        co_return;
    }
    // A moment of text alone skips both upload blocks below and keeps the content type text.
    _isUploading = _hasMedia();
    Haptics::mediumImpact();
    refresh();

    // The media are copied, so the loop and its "k/n" count stay on one list even if the page's
    // own list changes during an upload.
    const QStringList images = _images;
    const std::optional<QString> video = _video;
    const std::optional<QByteArray> thumbnail = _videoThumbnail;
    QStringList mediaUrls;
    std::optional<QString> thumbnailUrl;
    MomentContentType contentType = MomentContentType::text;
    bool failed = false;
    UploadService uploads(m_container.read(apiClientProvider));
    const auto setStatus = [this](const QString& status) {
        _uploadStatus = status;
        refresh();
    };
    if (!images.isEmpty()) {
        const QString n = QString::number(images.size());
        setStatus(pickText(u"Uploading images (0/"_s + n + u")..."_s, u"正在上传图片 (0/"_s + n + u")..."_s,
                           u"正在上傳圖片 (0/"_s + n + u")..."_s));
        // The count shown is the image being sent, not the number finished: three images read 0/3,
        // then 1/3 as the first one starts.
        for (int i = 0; i < images.size(); ++i) {
            if (m_closed) {
                co_return;
            }
            const QString k = QString::number(i + 1);
            setStatus(pickText(u"Uploading images ("_s + k + u'/' + n + u")..."_s,
                               u"正在上传图片 ("_s + k + u'/' + n + u")..."_s,
                               u"正在上傳圖片 ("_s + k + u'/' + n + u")..."_s));
            const std::optional<QString> url =
                co_await whileAlive(this, uploads.uploadImage(PickedFile::fromPath(images.at(i))));
            if (m_closed) {
                co_return;
            }
            if (!url) {
                // A post without one of its pictures is not what the user chose.
                failed = true;
                break;
            }
            mediaUrls << *url;
        }
        contentType = MomentContentType::image;
    }
    if (!failed && video) {
        if (thumbnail) {
            setStatus(pickText(u"Uploading thumbnail..."_s, u"正在上传缩略图..."_s, u"正在上傳縮圖..."_s));
            // A thumbnail that fails to upload does not stop the post: thumbnailUrl stays empty
            // and the video is still sent. Only the video itself is essential.
            thumbnailUrl = co_await whileAlive(this, uploads.uploadImageData(*thumbnail));
            if (m_closed) {
                co_return;
            }
        }
        setStatus(pickText(u"Uploading video..."_s, u"正在上传视频..."_s, u"正在上傳影片..."_s));
        const std::optional<QString> url =
            co_await whileAlive(this, uploads.uploadVideo(PickedFile::fromPath(*video)));
        if (m_closed) {
            co_return;
        }
        if (url) {
            mediaUrls << *url;
        } else {
            failed = true;
        }
        contentType = MomentContentType::video;
    }
    // Cleared before the outcome is looked at, so the upload status goes away on success and on
    // failure alike.
    _isUploading = false;
    _uploadStatus.reset();
    if (failed) {
        _isPublishing = false;
        refresh();
        showFloating(
            pickText(u"Upload failed. Please try again."_s, u"上传失败，请重试"_s, u"上傳失敗，請重試"_s),
            PlainSnackBar::failureBackground());
        co_return;
    }
    refresh();

    // Held as a QPointer because the notifier may be destroyed during the wait; it is tested again
    // before each later use.
    const QPointer<MomentNotifier> notifier = m_notifier;
    if (!notifier) {
        _isPublishing = false;
        refresh();
        co_return;
    }
    // The text, topics and visibility are read here, after the uploads, unlike the media, which
    // were copied before them.
    const QStringList topics = publishTopics(_topics, text());
    const bool posted = co_await whileAlive(
        this, notifier->publishMoment(text(), contentType, mediaUrls, topics, thumbnailUrl, _visibility));
    if (m_closed) {
        co_return;
    }
    _isPublishing = false;
    if (posted) {
        // Read before clearPublishFeedback is called below, which is there to clear the notifier's
        // feedback.
        const QString message = notifier ? notifier->state().successMessage.value_or(QString()) : QString();
        // The bar belongs to the window, so it stays once the screen has gone.
        QWidget* host = PlainSnackBar::defaultHost(this);
        closeScreen();
        if (notifier) {
            notifier->clearPublishFeedback();
        }
        // Whether the post awaits review is told from the wording of the message alone: "Sent for
        // Review" matches regardless of case and gets the review background. Changing the wording
        // of that message can therefore change the colour of the bar.
        const bool review = message.contains(u"审核"_s) || message.contains(u"審核"_s) ||
                            message.contains(u"review"_s, Qt::CaseInsensitive);
        PlainSnackBar::Options options;
        options.background = review ? PlainSnackBar::reviewBackground() : PlainSnackBar::successBackground();
        options.host = host;
        if (host) {
            PlainSnackBar::show(host, message, options);
        }
        co_return;
    }
    // The page stays open with its content, so the user can try again. The uploaded URLs were held
    // in this call only, so another try uploads the media anew.
    refresh();
    const std::optional<QString> error = notifier ? notifier->state().error : std::nullopt;
    showFloating(error && !error->isEmpty() ? *error
                                            : pickText(u"Failed to publish. Please try again."_s,
                                                       u"发布失败，请重试"_s, u"發布失敗，請重試"_s),
                 PlainSnackBar::failureBackground());
}

}  // namespace zuvaro::app

#include "moc_moment_publish_page.cpp"
