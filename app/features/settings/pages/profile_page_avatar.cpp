// The avatar, the invite link and the pages the editor opens.
#include "app/features/settings/pages/profile_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/auth/session_hooks.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/core/services/upload/upload_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/auth/widgets/settings_watch.h"
#include "app/features/settings/pages/personalization_page.h"
#include "app/features/settings/pages/profile_editor_views.h"
#include "app/features/settings/pages/profile_qr_code_page.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/utils/camera_capture.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/avatar/avatar_crop_io.h"
#include "app/shared/widgets/avatar/avatar_crop_page.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/async.h"
#include "framework/completion.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The three literals are read up to their terminating null, so each argument must be a
// null-terminated UTF-16 string; pickText then chooses one of them.
QString pick(const char16_t* en, const char16_t* zhCN, const char16_t* zhTW) {
    return pickText(QString::fromUtf16(en), QString::fromUtf16(zhCN), QString::fromUtf16(zhTW));
}

// Waits until the settings the provider holds are there (or its read failed), following the
// provider across its rebuilds. Gives none when the read failed.
QCoro::Task<std::optional<SystemSettings>> awaitProviderSettings(ProviderContainer& container) {
    // The caller may suspend here for long, so the container is held weakly and tested again at
    // the top of each pass, before its reference is used.
    const QPointer<ProviderContainer> alive(&container);
    auto watch = std::make_unique<SettingsWatch>(container);
    while (alive) {
        // The watch is asked first. When it has nothing, the provider's state decides, and there
        // an error wins over settings held beside it.
        if (std::optional<SystemSettings> settings = watch->settings())
            co_return settings;
        const SystemSettingsState& state = container.read(systemSettingsProvider).state();
        if (state.hasError())
            co_return std::nullopt;
        if (state.settings)
            co_return state.settings;
        // The watch may signal more than once before this resumes: wait on a completion.
        const auto changed = std::make_shared<Completion>();
        // No suspension lies between reading the state above and this connection, so a change on
        // this thread can't slip in between and leave the wait hanging. The lambda shares
        // ownership of the completion.
        const QMetaObject::Connection connection = QObject::connect(
            watch.get(), &SettingsWatch::changed, watch.get(), [changed] { changed->complete(); });
        Completion::Awaiter wait = changed->wait();
        co_await wait;
        // Each pass makes its own connection. Left in place, the old ones would pile up and go on
        // completing completions that nobody waits for.
        QObject::disconnect(connection);
    }
    // Reached when the container was destroyed during a wait.
    co_return std::nullopt;
}

}  // namespace

// ---- the sheet --------------------------------------------------------------------------------

ModalBottomSheet* ProfilePage::changeAvatar() {
    // Asked for again while the sheet is open, this returns the open one instead of stacking a
    // second.
    if (ModalBottomSheet* open = avatarSheet())
        return open;
    Haptics::selectionClick();
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    auto* surface = new SettingsSheetSurface;
    surface->setObjectName(u"profileAvatarSheet"_s);
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(0, 8, 0, 12);
    column->setSpacing(0);
    auto* handle = new QWidget(surface);
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(u"background: #C7CBD1; border-radius: 2px;"_s);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto* sheet = new ModalBottomSheet(window(), surface);
    m_sheet = sheet;
    const QPointer<ModalBottomSheet> guard(sheet);
    const QPointer<ProfilePage> self(this);
    // This helper captures by reference because it runs only while the sheet is being built. The
    // handler it connects copies its captures, since it runs after this method has returned. Rows
    // appear in the order of the calls below.
    const auto add = [&](const QString& objectName, ProfileSheetItem::Options options,
                         std::function<void()> action) {
        options.dark = dark;
        auto* item = new ProfileSheetItem(std::move(options), surface);
        item->setObjectName(objectName);
        // Each closes the sheet first, then acts.
        connect(item, &ProfileSheetItem::tapped, sheet, [guard, self, action] {
            if (guard)
                guard->dismiss();
            // The actions capture the page as a plain pointer, so the weak one is tested first.
            // Cancel passes an empty action, which is why that is tested too.
            if (self && action)
                action();
        });
        column->addWidget(item);
    };
    add(u"profileTakePhoto"_s, {.label = pick(u"Take Photo", u"拍照", u"拍照"), .icon = ProfileGlyph::camera},
        [this] { pickAvatarFromCamera(); });
    add(u"profilePhotoLibrary"_s,
        {.label = pick(u"Photo Library", u"相册", u"相簿"), .icon = ProfileGlyph::photo},
        [this] { pickAvatarFromGallery(); });
    add(u"profileDeletePhoto"_s,
        {.label = pick(u"Delete Photo", u"删除照片", u"刪除照片"),
         .icon = ProfileGlyph::deleteBin,
         .destructive = true},
        [this] { deleteAvatar(); });
    auto* band = new QWidget(surface);
    band->setFixedHeight(8);
    // HexArgb writes the opacity into the style sheet; the default format of name() would drop it
    // and paint the band opaque.
    band->setStyleSheet(u"background: %1;"_s.arg(
        AppColors::withOpacity(AppColors::dividerFor(this), 0.6).name(QColor::HexArgb)));
    column->addWidget(band);
    add(u"profileSheetCancel"_s, {.label = pick(u"Cancel", u"取消", u"取消"), .bold = true}, {});
    sheet->open();
    return sheet;
}

// The sheet rows need a plain call, so the coroutine is started without waiting for it. The
// gallery and delete entries do the same, and the outcome is told by avatarOperationFinished once
// an upload or deletion has run.
void ProfilePage::pickAvatarFromCamera() {
    fireAndForget(_pickAvatarFromCamera());
}

void ProfilePage::pickAvatarFromGallery() {
    fireAndForget(_pickAvatarFromGallery());
}

void ProfilePage::deleteAvatar() {
    fireAndForget(_deleteAvatar());
}

QCoro::Task<void> ProfilePage::_pickAvatarFromCamera() {
    CameraCapture::Options options;
    options.quality = kAvatarQuality;
    options.maxSize = QSize(kAvatarBound, kAvatarBound);
    // The wait below is tied to the page through whileAlive, as the code after it uses the page
    // with no check of its own.
    const QPointer<CameraCapture> camera(&m_container.read(cameraCaptureProvider));
    const std::optional<CapturedPhoto> photo =
        co_await whileAlive(this, camera->takePhoto(options, window()));
    // No camera, or the user gave up: nothing happens.
    if (!photo)
        co_return;
    // A photo without a path ends here quietly, like a cancelled one.
    if (!photo->path.isEmpty())
        co_await _cropAndUploadAvatar(photo->path);
}

QCoro::Task<void> ProfilePage::_pickAvatarFromGallery() {
    ImagePickOptions options;
    // The same quality and bounds as for the camera, 85 and 1200 by 1200, so both sources hand
    // similar pictures to the crop step.
    options.imageQuality = kAvatarQuality;
    options.maxWidth = kAvatarBound;
    options.maxHeight = kAvatarBound;
    const std::optional<QString> picked = co_await whileAlive(this, ImagePicker::pickImage(options));
    if (!picked)
        co_return;
    co_await _cropAndUploadAvatar(*picked);
}

// The path is taken by value: a coroutine keeps its parameters across suspensions, while a
// reference could outlive the caller's string.
QCoro::Task<void> ProfilePage::_cropAndUploadAvatar(QString path) {
    // The bytes are read before the crop dialog opens, so an unreadable file is logged and no
    // dialog appears.
    const FileBytes file = readFileBytes(path);
    if (!file.ok()) {
        debugPrint(u"[Profile] Picked avatar unreadable: "_s + file.error);
        co_return;
    }
    const QString title = pick(u"Crop Avatar", u"裁剪头像", u"裁剪頭像");
    const std::optional<QString> cropped =
        co_await whileAlive(this, showAvatarCropDialog(this, path, title, file.bytes));
    // Giving up the crop leaves the busy flags untouched, because they are raised only in
    // _uploadAvatar.
    if (!cropped)
        co_return;
    co_await _uploadAvatar(*cropped);
}

// Works in two steps: the file is uploaded to get its address, then the profile is updated with
// that address. Failures fall through to the common end instead of returning, so the flags are
// lowered and the signal is sent. Only the loss of the page returns early.
QCoro::Task<void> ProfilePage::_uploadAvatar(QString path) {
    const QPointer<ProfilePage> self(this);
    // Both flags go up before the first wait, so other code sees the page as busy from the start
    // of the operation.
    m_saving = true;
    m_avatarBusy = true;
    AuthService& auth = m_container.read(authServiceProvider);
    const QPointer<AuthService> service(&auth);
    // Copied before the waits, so it stays the address held when the upload began, whatever the
    // state holds later.
    const std::optional<QString> oldAvatar = auth.state().user ? auth.state().user->avatar : std::nullopt;
    bool succeeded = false;
    try {
        const std::optional<QString> url =
            co_await m_container.read(uploadServiceProvider).uploadAvatar(PickedFile::fromPath(path));
        if (!self)
            co_return;
        // No address means the upload failed. If the auth service has gone meanwhile, neither
        // branch runs and the operation counts as failed without a message.
        if (!url) {
            showError(pick(u"Avatar upload failed", u"上传头像失败", u"上傳頭像失敗"));
        } else if (service) {
            // The inner catch keeps a cache error away from the outer one, which would report the
            // whole upload as failed and skip the profile update.
            if (oldAvatar && !oldAvatar->isEmpty()) {
                try {
                    m_container.read(avatarCachePrefetchProvider).removeFile(*oldAvatar);
                } catch (...) {
                    // A stale cached picture is only shown until the next download.
                }
            }
            AuthService::ProfileUpdate update;
            update.avatar = *url;
            const api::ApiResponse<QJsonValue> reply = co_await service->updateProfile(update);
            if (!self)
                co_return;
            // Code 0 is success. Any other reply shows the server's message in localized form and
            // leaves succeeded false, so a waiting save is dropped.
            if (reply.code() != 0) {
                showError(localizeServerMessage(
                    reply.message(), ServerMessageFallbacks{u"Failed to update avatar"_s, u"更新头像失败"_s,
                                                            u"更新頭像失敗"_s}));
            } else {
                m_container.read(avatarCachePrefetchProvider).prefetch(api::ApiConfig::getMediaUrl(*url));
                succeeded = true;
            }
        }
    } catch (const std::exception& error) {
        // An exception can also arrive after the page has been destroyed, so this is tested before
        // any message is shown.
        if (!self)
            co_return;
        debugPrint(u"[Profile] Avatar upload failed: "_s + QString::fromUtf8(error.what()));
        showError(pick(u"Upload failed. Please try again.", u"上传失败，请重试", u"上傳失敗，請重試"));
    }
    if (!self)
        co_return;
    // Lowered before the pending save continues, so that save doesn't start with this operation's
    // flags still up.
    m_saving = false;
    m_avatarBusy = false;
    co_await _continuePendingSaveAfterAvatarOperation(succeeded);
    // The wait above may include a whole profile save, during which the page can go away, so it is
    // tested once more before the signal.
    if (self)
        Q_EMIT avatarOperationFinished(succeeded);
}

// Follows the same course as the upload: flags up, update, flags down, pending save, signal. A
// refusal or an exception shows no message here; listeners learn of it from the false in the
// signal.
QCoro::Task<void> ProfilePage::_deleteAvatar() {
    const QPointer<ProfilePage> self(this);
    m_saving = true;
    m_avatarBusy = true;
    bool succeeded = false;
    try {
        AuthService::ProfileUpdate update;
        update.avatar = QString();
        const api::ApiResponse<QJsonValue> reply =
            co_await m_container.read(authServiceProvider).updateProfile(update);
        if (!self)
            co_return;
        succeeded = reply.code() == 0;
        if (succeeded)
            showNotice(pick(u"Avatar removed", u"头像已删除", u"頭像已刪除"), kShortSnack);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        debugPrint(u"[Profile] Avatar removal failed: "_s + QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    m_saving = false;
    m_avatarBusy = false;
    co_await _continuePendingSaveAfterAvatarOperation(succeeded);
    if (self)
        Q_EMIT avatarOperationFinished(succeeded);
}

// The flag is read and cleared before the wait, so a request made while the save runs isn't wiped
// afterwards. With a save pending and succeeded false, the flag ends false and nothing is saved.
QCoro::Task<void> ProfilePage::_continuePendingSaveAfterAvatarOperation(bool succeeded) {
    const bool pending = m_savePending;
    m_savePending = false;
    // A save asked for during a failed avatar operation is dropped.
    if (pending && succeeded)
        co_await _saveProfile();
}

// ---- invite link and the other screens ----------------------------------------------------------

void ProfilePage::copyInviteLink() {
    fireAndForget(_copyInviteLink());
}

// Looks for settings in order: those the provider already holds, those it is still loading, a
// direct read from the service, and last the built-in ones. Each step runs only if the one before
// gave none.
QCoro::Task<void> ProfilePage::_copyInviteLink() {
    Haptics::mediumImpact();
    const QPointer<ProfilePage> self(this);
    const std::optional<User> user = m_container.read(authServiceProvider).state().user;
    // No user and an empty username are treated alike; the link is then built with the name
    // "user".
    const std::optional<QString> username =
        user && !user->username.isEmpty() ? std::optional<QString>(user->username) : std::nullopt;
    std::optional<SystemSettings> settings = m_container.read(systemSettingsProvider).state().settings;
    if (!settings) {
        QCoro::Task<std::optional<SystemSettings>> arrival = awaitProviderSettings(m_container);
        settings = co_await whileAlive(this, std::move(arrival));
    }
    if (!settings) {
        try {
            SystemSettingsService& service = m_container.read(systemSettingsServiceProvider);
            QCoro::Task<SystemSettings> read = service.getSettings(false);
            // A failed read is logged and leaves the settings empty, so the built-in ones are used
            // below.
            settings = co_await whileAlive(this, std::move(read));
        } catch (const std::exception& error) {
            debugPrint(u"[Profile] Settings unavailable: "_s + QString::fromUtf8(error.what()));
        }
    }
    if (!self)
        co_return;
    const SystemSettings& effective = settings ? *settings : builtInSystemSettings();
    const QString link = effective.buildInviteLink(username.value_or(u"user"_s));
    // An empty link shows the configuration hint and leaves the clipboard as it was. The finished
    // signal follows in both cases.
    if (!link.isEmpty()) {
        QGuiApplication::clipboard()->setText(link);
        showNotice(AppLocalizations::current().get(u"link_copied"));
    } else {
        showNotice(pick(u"Configure the invite registration domain in the admin panel first",
                        u"请先在后台配置邀请注册链接域名", u"請先在後台配置邀請註冊連結網域"));
    }
    Q_EMIT inviteLinkFinished();
}

void ProfilePage::showQRCode() {
    Haptics::selectionClick();
    pushProfileQrCodePage(m_container);
}

void ProfilePage::openPersonalization() {
    // Without a router in the container there is nothing to push onto, so the call ends quietly.
    if (!m_container.exists(appRouterProvider))
        return;
    // The builder captures the container and not this page, so it doesn't depend on the page when
    // it runs; the container must still exist then.
    ProviderContainer* container = &m_container;
    pushPageRoute(m_container.read(appRouterProvider), u"personalization"_s,
                  [container]() -> QWidget* { return new PersonalizationPage(*container); });
}

}  // namespace zuvaro::app
