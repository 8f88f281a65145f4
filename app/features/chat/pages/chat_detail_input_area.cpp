// The composer's bottom area: which area a chat gets, the media permission, pasted images and
// the hooks that later composer work fills.
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"

#include "app/features/chat/models/chat_item.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"

#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The first pasted image file that exists and holds bytes; a file error ends the read.
std::optional<QByteArray> readFirstPastedImageFile(const QStringList& paths) {
    for (const QString& path : paths) {
        if (!QFileInfo(path).isFile())
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return std::nullopt;
        if (!bytes.isEmpty())
            return bytes;
    }
    return std::nullopt;
}

}  // namespace

QWidget* ChatDetailPageState::_buildInputArea(QWidget* parent) {
    if (page().chatType() == ChatType::private_)
        return _buildInputWithPreview(parent);
    return _buildInputAreaForGroupChannel(parent);
}

bool ChatDetailPageState::_canCurrentUserSendMedia() const {
    const auto& details = m_container.read(chatDetailProvider(page().chatId())).state();
    if (!details.hasValue() || !details.value || !details.value->has_value())
        return true;  // not loaded yet
    const Chat& chat = **details.value;
    if (chat.type == ChatType::private_)
        return true;
    return chat.canSendMedia || chat.myRole >= 2;
}

bool ChatDetailPageState::_ensureCanSendMedia() {
    if (_canCurrentUserSendMedia())
        return true;
    if (mounted()) {
        AppSnackBar::warning(
            &page(), _localizedText(u"This chat does not allow photos, videos, voice messages, or files."_s,
                                    u"当前会话已禁止发送图片、视频、语音和文件"_s,
                                    u"當前會話已禁止發送圖片、影片、語音和檔案"_s));
    }
    return false;
}

QCoro::Task<> ChatDetailPageState::_sendPastedImage(QByteArray bytes) {
    if (!_ensureCanSendMedia() || bytes.isEmpty())
        co_return;
    QPointer<ChatDetailPageState> self(this);
    const QPointer<MessageListNotifier> list = composerMessageList();
    if (!list)
        co_return;
    try {
        MessageListNotifier::ImageBytesOptions options;
        options.anonymous = _activeAnonymousSend();
        const bool burn = _activeBurnAfterRead();
        co_await list->sendImageFromBytes(bytes, burn, options);
        if (!self || !self->mounted())
            co_return;
        _updateChatListPreview(_localizedText(u"[Photo]"_s, u"[图片]"_s, u"[圖片]"_s),
                               MessageContentType::photo);
        _scrollToBottom();
    } catch (const std::exception& error) {
        debugPrint(QString(u"[Image] Paste failed: "_s + QString::fromUtf8(error.what())));
    }
}

QCoro::Task<> ChatDetailPageState::_sendPastedImageFiles(QStringList paths) {
    if (!_ensureCanSendMedia())
        co_return;
    QPointer<ChatDetailPageState> self(this);
    const std::optional<QByteArray> bytes = co_await QtConcurrent::run(readFirstPastedImageFile, paths);
    if (!self || !self->mounted() || !bytes)
        co_return;
    co_await _sendPastedImage(*bytes);
}

QPointer<MessageListNotifier> ChatDetailPageState::composerMessageList() const {
    return QPointer<MessageListNotifier>(&m_container.read(messageListProvider(page().chatId())));
}

// ---- hooks of the later composer work ----

QWidget* ChatDetailPageState::_buildInputAreaForGroupChannel(QWidget* parent) {
    // The join, pending and muted bars come with the access work; until then the composer.
    return _buildInputWithPreview(parent);
}

QWidget* ChatDetailPageState::_buildMentionPicker(QWidget*) {
    return nullptr;
}

QWidget* ChatDetailPageState::_buildPendingImagesPanel(QWidget*) {
    return nullptr;
}

QWidget* ChatDetailPageState::_buildInlineAttachmentOptions(QWidget*) {
    return nullptr;
}

void ChatDetailPageState::_cancelEdit() {}

QCoro::Task<> ChatDetailPageState::_sendPendingImages(std::optional<QString>) {
    co_return;
}

void ChatDetailPageState::_showAttachmentOptions() {}
void ChatDetailPageState::_toggleEmojiPicker() {}
void ChatDetailPageState::_hideAttachmentPicker() {}
void ChatDetailPageState::_toggleAnonymousSend() {}
void ChatDetailPageState::_startVoiceRecord() {}

}  // namespace zuvaro::app
