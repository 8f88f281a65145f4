// Editing a text or an own picture from its menu, deleting one message on this device and revoking one for
// everyone.
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/chat/providers/message_operations.h"
#include "app/shared/utils/file_picker.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Texts can be edited for this many whole hours after they were sent.
constexpr qint64 kEditWindowHours = 48;

}  // namespace

void ChatDetailPageState::_handleEdit(const MessageItem& message) {
    // Both paths below need the composer, so without one the request is dropped silently.
    if (!m_mounted || !m_composer)
        return;
    if (message.type == MessageItemType::text) {
        // The cast drops the started hour: 48 h 59 min counts as 48 and may still be edited, 49 h
        // is refused. A creation time ahead of the clock gives zero or a negative number and
        // passes.
        const qint64 hours =
            std::chrono::duration_cast<std::chrono::hours>(Clock::current().now() - message.createdAt)
                .count();
        if (hours > kEditWindowHours) {
            _showFloatingSnackBar(
                _translate(u"edit_time_limit_exceeded"_s,
                           _localizedText(u"Messages older than 48 hours cannot be edited"_s,
                                          u"超过48小时的消息无法编辑"_s, u"超過 48 小時的消息無法編輯"_s)));
            return;
        }
        GlobalHaptics::selection();
        m_composer->startEdit(message);
        return;
    }
    // The age limit above applies to texts only. The coroutine takes its own copy of the message,
    // so the reference received here need not outlive this call.
    if (message.type == MessageItemType::image && !message.burnAfterRead) {
        fireAndForget(_handleEditImage(message));
        return;
    }
    // Every other kind (a burn-after-reading image too) is refused.
    _showFloatingSnackBar(_translate(
        u"only_text_messages_can_be_edited"_s,
        _localizedText(u"Only text messages can be edited"_s, u"只能编辑文本消息"_s, u"只能編輯文字消息"_s)));
}

namespace {

// Returns height first, then width; _handleEditImage() passes them on in that order. Bytes that
// cannot be decoded give nullopt.
std::optional<std::pair<qint64, qint64>> decodeEditedImageDimensions(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Must be set before read(). A photo stored 4000 wide and 3000 high with a quarter-turn
    // orientation then yields (4000, 3000), the height and width as displayed, not as stored.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        debugPrint(u"[ImageEdit] Decode selected image failed: "_s + reader.errorString());
        return std::nullopt;
    }
    return std::pair<qint64, qint64>(image.height(), image.width());
}

}  // namespace

// Runs on a worker thread, so it must stay free of page members and widgets and work from the path
// alone.
std::optional<std::pair<qint64, qint64>> ChatDetailPageState::decodeImageDimensionsFromFile(
    const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        debugPrint(u"[ImageEdit] Read selected image failed: "_s + file.errorString());
        return std::nullopt;
    }
    return decodeEditedImageDimensions(file.readAll());
}

QCoro::Task<> ChatDetailPageState::_handleEditImage(MessageItem message) {
    // The order matters: ensureCanSendMedia() is called only once the composer is known to exist,
    // and a refusal ends the edit before the picker opens.
    if (!m_mounted || !m_composer || !m_composer->ensureCanSendMedia())
        co_return;
    // Only the user's own, undeleted pictures go further; others end without a notice.
    if (message.isDeleted || !message.isOutgoing)
        co_return;
    const QPointer<ChatDetailPageState> self(this);
    QStringList extensions;
    for (const char* extension : {"jpg", "jpeg", "png", "gif", "webp", "heic", "heif"})
        extensions.append(QString::fromLatin1(extension));
    const std::optional<QString> picked = co_await FilePicker::pickFile(std::move(extensions), u"Images"_s);
    if (!self || !picked || picked->isEmpty())
        co_return;  // cancelled
    const QString path = *picked;
    // Decoding a large photo would stall the window: a worker does it.
    auto work = [path] { return decodeImageDimensionsFromFile(path); };
    // The task holds a copy of the path and no pointer to the page, so the page may close while it
    // runs.
    const std::optional<std::pair<qint64, qint64>> size = co_await QtConcurrent::run(work);
    if (!self)
        co_return;
    // Looked up only after the waits, once the state is known to exist, and used straight away.
    const QPointer<MessageListNotifier> list(&m_container.read(messageListProvider(m_page.chatId())));
    bool edited = false;
    try {
        // A failed decode does not stop the edit; the dimensions are then passed as nullopt. The
        // first of the pair is the height.
        edited = co_await list->operations().editImageMessageFromPath(
            message.id, path, size ? std::optional<qint64>(size->first) : std::nullopt,
            size ? std::optional<qint64>(size->second) : std::nullopt);
    } catch (const std::exception& error) {
        // An exception is logged and then treated like a false result, so the user sees the same
        // error notice for both.
        debugPrint(u"[ImageEdit] Pick/edit image failed: "_s + QString::fromUtf8(error.what()));
        edited = false;
    }
    if (self && self->m_mounted)
        _showEditImageResult(edited);
}

void ChatDetailPageState::_showEditImageResult(bool edited) {
    if (edited)
        AppSnackBar::success(&m_page, _localizedText(u"Image edited"_s, u"图片已编辑"_s, u"圖片已編輯"_s));
    else
        AppSnackBar::error(&m_page,
                           _localizedText(u"Failed to edit image"_s, u"图片编辑失败"_s, u"圖片編輯失敗"_s));
}

void ChatDetailPageState::_deleteMessageLocally(const QString& messageId) {
    // The deletion is started and not awaited, so this method reports no outcome to the user.
    GlobalHaptics::medium();
    // Local only: the message leaves this device's list and stays deleted here.
    fireAndForget(m_container.read(messageListProvider(m_page.chatId())).deleteMessage(messageId));
}

QCoro::Task<> ChatDetailPageState::_revokeMessage(MessageItem message) {
    GlobalHaptics::medium();
    // Guards the wait below, during which the page can be closed.
    const QPointer<ChatDetailPageState> self(this);
    const QPointer<MessageListNotifier> list(&m_container.read(messageListProvider(m_page.chatId())));
    const bool revoked = co_await list->operations().revokeMessage(message.id);
    // Success is silent here; only a failure on a page that is still mounted gets a notice.
    if (!self || !self->m_mounted || revoked)
        co_return;
    _showFloatingSnackBar(_localizedText(u"Failed to revoke message"_s, u"撤回失败"_s, u"撤回失敗"_s), true);
}

}  // namespace zuvaro::app
