// What the composer sends: the input bar's text (new, an answer or an edit), the emoji panel's
// choices, pasted images, and the chat list's preview of what was sent.
#include "app/features/chat/pages/chat_composer.h"

#include "app/features/chat/models/chat_item.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/providers/message_media_sender.h"
#include "app/features/chat/providers/message_operations.h"
#include "app/features/chat/widgets/chat_input_bar.h"
#include "app/features/chat/widgets/panel_emoji_picker.h"
#include "app/shared/views/emoji_store_rules.h"
#include "app/shared/views/emoji_store_service.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"

#include <QFile>
#include <QFileInfo>
#include <QTextDocument>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The first pasted image file that exists and holds bytes; a file error ends the read.
std::optional<QByteArray> readFirstPastedImageFile(const QStringList& paths) {
    // Missing paths, folders and empty files are passed over, but a file that can't be opened
    // stops the search. With a missing path, an empty file and then a.png, the bytes of a.png come
    // back; with an unreadable file ahead of a.png, nothing does.
    for (const QString& path : paths) {
        if (!QFileInfo(path).isFile())
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        QByteArray bytes = file.readAll();
        // Tested before the empty check, since readAll reports a failure only through error() and
        // may return part of the file or nothing. Without this, a truncated image could be
        // returned as if whole.
        if (file.error() != QFileDevice::NoError)
            return std::nullopt;
        if (!bytes.isEmpty())
            return bytes;
    }
    return std::nullopt;
}

}  // namespace

namespace {

// Awaits one text send and passes a failure to `report`. The parameters are taken by value so that
// they live in the coroutine's frame, since the caller doesn't wait and its own locals are gone
// before the send ends. The list is a QPointer, so a list destroyed before the start ends the task
// quietly.
QCoro::Task<void> sendAndReport(QPointer<MessageListNotifier> list, QString text, bool anonymous, bool burn,
                                MessageListNotifier::TextSendOptions options,
                                std::function<void(const QString&)> report) {
    if (!list)
        co_return;
    const std::optional<QString> error = co_await list->sendTextMessage(text, anonymous, burn, options);
    if (error)
        report(*error);
}

}  // namespace

// ---- the send dispatch ----

QCoro::Task<> ChatComposer::_sendMessageWithContext(QString text, bool refocusInput) {
    // The composer can be destroyed while a co_await below is suspended. The QPointer turns null
    // then, and is tested before any member is touched again.
    QPointer<ChatComposer> self(this);
    const QString trimmed = text.trimmed();
    // Waiting pictures take precedence over everything else: the text becomes their caption, and a
    // blank one becomes no caption at all. This returns before the edit and reply branches, so
    // neither is handled here while pictures wait.
    if (!_pendingImages.isEmpty()) {
        const std::optional<QString> caption =
            trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
        co_await _sendPendingImages(caption);
        co_return;
    }
    // Whatever the text begins with, it goes out as a text: sending codes come only from the
    // emoji panel's typed choices.
    if (trimmed.isEmpty())
        co_return;
    // Emitted before the edit and reply branches, so listeners hear of the attempt and not of its
    // result.
    Q_EMIT sendRequested(trimmed);
    if (_editingMessage) {
        // Unchanged text skips the request and simply ends the edit. The comparison uses the
        // trimmed text, so adding spaces around the original counts as no change.
        if (trimmed != _editingOriginalText.value_or(QString())) {
            const QPointer<MessageListNotifier> list = composerMessageList();
            // Copied out before the await, because _editingMessage belongs to the composer and may
            // change while the request is running. If there is no list, `edited` stays false and
            // the user gets the failure notice.
            const QString messageId = _editingMessage->id;
            bool edited = false;
            if (list)
                edited = co_await list->operations().editMessage(messageId, trimmed);
            if (!self || !self->mounted())
                co_return;
            if (!edited) {
                // The edit and its text stay, so the user can retry or cancel.
                Q_EMIT noticeRequested(
                    _localizedText(u"Failed to edit message"_s, u"编辑失败"_s, u"編輯失敗"_s), true);
                co_return;
            }
        }
        _cancelEdit();
        if (_messageController)
            _messageController->clear();
        co_return;
    }
    if (!_replyingTo) {
        _sendMessage(trimmed, refocusInput);
        co_return;
    }
    // A quote of such a message is refused before anything is sent. The reply is cancelled but the
    // input isn't cleared, so the typed text is still there for another send.
    if (_replyingTo->burnAfterRead) {
        if (mounted()) {
            AppSnackBar::warning(this,
                                 _localizedText(u"Burn-after-read messages cannot be quoted"_s,
                                                u"阅后即焚消息不支持引用"_s, u"閱後即焚訊息不支援引用"_s));
        }
        cancelReply();
        co_return;
    }
    // The quote is copied from _replyingTo before cancelReply runs, and startTextSend receives its
    // own copy.
    const MessageItem::ReplyInfo reply{_replyingTo->id, _replyingTo->senderName, _replyingTo->content};
    startTextSend(trimmed, takeMentions(), reply);
    _updateChatListPreview(trimmed, MessageContentType::text);
    cancelReply();
    finishTextSend(refocusInput);
}

// Carries out one choice from the emoji panel. The sticker and custom emoji cases share an order:
// resolve the list, read the anonymous and burn settings before the await, send, check that the
// composer still exists, then update the preview and call `finished`. A plain emoji instead goes
// through the normal text path or into the draft.
QCoro::Task<> ChatComposer::_sendPickerChoice(PickerChoice choice) {
    QPointer<ChatComposer> self(this);
    // Captures `self` by reference; both live in this coroutine's frame, so the reference outlasts
    // each await.
    const auto finished = [&self] {
        // A sticker or custom emoji is a message of its own: the draft, reply and edit stay.
        if (!self || !self->mounted())
            return;
        Q_EMIT self->messageSent();
        GlobalHaptics::light();
    };
    switch (choice.kind) {
        case PickerChoice::Kind::deleteKey:
            co_return;
        case PickerChoice::Kind::emoji: {
            if (choice.value.isEmpty())
                co_return;
            // A missing controller counts as empty. With "hi" in the input, an emoji is inserted
            // at the caret; with only spaces there, it is sent straight away. During an edit it is
            // inserted even into an empty input, so that it becomes part of the edited text.
            const bool composerEmpty =
                !_messageController || _messageController->toPlainText().trimmed().isEmpty();
            // Sent at once; pictures waiting in the strip go with it as their caption.
            if (composerEmpty && !_editingMessage) {
                co_await _sendMessageWithContext(choice.value, false);
            } else if (_inputBar) {
                _inputBar->insertAtCaret(choice.value);
            }
            co_return;
        }
        case PickerChoice::Kind::builtInSticker: {
            if (choice.value.isEmpty())
                co_return;
            const QPointer<MessageListNotifier> list = composerMessageList();
            if (!list)
                co_return;
            // The sticker travels as ordinary text behind a fixed prefix: a value of "cat" is sent
            // as "__builtin_sticker__:cat". The preview gets a readable label instead of this
            // code.
            const QString text = u"__builtin_sticker__:"_s + choice.value;
            const bool anonymous = activeAnonymousSend();
            const bool burn = activeBurnAfterRead();
            const MessageListNotifier::TextSendOptions plain;  // no quote, no mentions
            co_await list->sendTextMessage(text, anonymous, burn, plain);
            if (!self || !self->mounted())
                co_return;
            _updateChatListPreview(_localizedText(u"[Sticker]"_s, u"[贴纸]"_s, u"[貼紙]"_s),
                                   MessageContentType::text);
            finished();
            co_return;
        }
        case PickerChoice::Kind::remoteSticker: {
            // Encoding the choice and decoding it again puts it through the same rules as a stored
            // sticker code. If the decoder returns nothing, nothing is sent; otherwise the ids and
            // the address used below are the decoded ones.
            const std::optional<RemoteStickerPayload> payload = EmojiStoreService::decodeRemoteStickerSend(
                EmojiStoreService::encodeRemoteStickerSend(choice.packId, choice.stickerId, choice.value));
            if (!payload)
                co_return;
            if (activeAnonymousSend()) {
                // The sticker send has no anonymous form: refuse rather than send it named.
                if (mounted()) {
                    AppSnackBar::warning(
                        this, _localizedText(u"Stickers can't be sent while anonymous messages are on"_s,
                                             u"匿名发言时不能发送贴纸"_s, u"匿名發言時不能傳送貼紙"_s));
                }
                co_return;
            }
            const QPointer<MessageListNotifier> list = composerMessageList();
            if (!list)
                co_return;
            // The emoji in the choice wins, then the one in the payload, and failing both an empty
            // string is sent.
            const QString emoji = !choice.emoji.isEmpty() ? choice.emoji : payload->emoji.value_or(QString());
            const bool burn = activeBurnAfterRead();
            co_await list->media().sendStickerByUrl(burn, emoji, payload->packId, payload->stickerId,
                                                    payload->url);
            if (!self || !self->mounted())
                co_return;
            _updateChatListPreview(_localizedText(u"[Sticker]"_s, u"[贴纸]"_s, u"[貼紙]"_s),
                                   MessageContentType::sticker, payload->url);
            finished();
            co_return;
        }
        case PickerChoice::Kind::customEmojiUrl: {
            const QString url = choice.value.trimmed();
            if (url.isEmpty() || !_ensureCanSendMedia())
                co_return;
            const QPointer<MessageListNotifier> list = composerMessageList();
            if (!list)
                co_return;
            const bool anonymous = activeAnonymousSend();
            const bool burn = activeBurnAfterRead();
            co_await list->media().sendImageByUrl(url, anonymous, burn);
            if (!self || !self->mounted())
                co_return;
            _updateChatListPreview(_localizedText(u"[Custom emoji]"_s, u"[自定义表情]"_s, u"[自訂表情]"_s),
                                   MessageContentType::photo, url);
            finished();
            co_return;
        }
        case PickerChoice::Kind::customEmojiFile: {
            if (choice.value.isEmpty() || !_ensureCanSendMedia())
                co_return;
            // Only the user's own custom emoji leave this machine: a file inside the app's folder.
            QString canonical;
            // The check also fills `canonical`, and both the send and the preview use that path
            // rather than choice.value, so the file that was checked is the file that is sent.
            if (!emoji_store_rules::liesInsideFolder(choice.value, EmojiStoreService::customEmojiFolder(),
                                                     &canonical)) {
                if (mounted()) {
                    Q_EMIT noticeRequested(_localizedText(u"Custom emoji file was not found"_s,
                                                          u"自定义表情文件不存在"_s, u"自訂表情檔案不存在"_s),
                                           false);
                }
                co_return;
            }
            const QPointer<MessageListNotifier> list = composerMessageList();
            if (!list)
                co_return;
            ImageSendOptions options;
            options.anonymous = activeAnonymousSend();
            const bool burn = activeBurnAfterRead();
            co_await list->media().sendImageMessage(canonical, burn, options);
            if (!self || !self->mounted())
                co_return;
            _updateChatListPreview(_localizedText(u"[Custom emoji]"_s, u"[自定义表情]"_s, u"[自訂表情]"_s),
                                   MessageContentType::photo, canonical);
            finished();
            co_return;
        }
    }
}

// Sends a plain message with no quote. The trimmed copy only decides whether there is anything to
// send; the text itself goes out as passed in, which for _sendMessageWithContext is already
// trimmed.
void ChatComposer::_sendMessage(const QString& text, bool refocusInput) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    startTextSend(text, takeMentions(), std::nullopt);
    _updateChatListPreview(text, MessageContentType::text);
    finishTextSend(refocusInput);
}

// Starts a send and returns without its result, so callers clear the input while the request may
// still be running. A failure arrives later through `report`, which does nothing once the composer
// is gone.
void ChatComposer::startTextSend(const QString& text, std::optional<QStringList> mentions,
                                 std::optional<MessageItem::ReplyInfo> replyTo) {
    MessageListNotifier::TextSendOptions options;
    options.mentions = std::move(mentions);
    options.replyTo = std::move(replyTo);
    const QPointer<ChatComposer> self(this);
    auto report = [self](const QString& error) {
        if (self && self->mounted())
            self->_showMessageSendError(error);
    };
    // The list and the anonymous and burn settings are read here, at the moment of sending, so
    // switching them afterwards doesn't affect this message.
    fireAndForget(sendAndReport(composerMessageList(), text, activeAnonymousSend(), activeBurnAfterRead(),
                                options, std::move(report)));
}

// Shared ending of plain and quoted sends. It has to come after the text has been handed to
// startTextSend, because it empties the input.
void ChatComposer::finishTextSend(bool refocusInput) {
    if (_messageController)
        _messageController->clear();
    Q_EMIT messageSent();
    GlobalHaptics::light();
    if (refocusInput)
        _inputFocusNode.requestFocus();
}

void ChatComposer::_updateChatListPreview(const QString& preview) {
    _updateChatListPreview(preview, MessageContentType::text);
}

// Writes the sent message into this chat's row of the chat list. Callers pass a readable label for
// media, such as "[Photo]", and the typed text itself for texts.
void ChatComposer::_updateChatListPreview(const QString& preview, MessageContentType type,
                                          const std::optional<QString>& mediaUrl) {
    m_container.read(chatListProvider)
        .updateLastMessage(m_chatId, preview, activeBurnAfterRead(), mediaUrl, type);
}

QCoro::Task<> ChatComposer::_sendPastedImage(QByteArray bytes) {
    if (!_ensureCanSendMedia() || bytes.isEmpty())
        co_return;
    QPointer<ChatComposer> self(this);
    const QPointer<MessageListNotifier> list = composerMessageList();
    if (!list)
        co_return;
    // An exception from the awaited send surfaces at the co_await, so the try block has to enclose
    // it. The failure is logged, and neither the preview nor messageSent follows.
    try {
        ImageBytesOptions options;
        options.anonymous = activeAnonymousSend();
        const bool burn = activeBurnAfterRead();
        co_await list->media().sendImageFromBytes(bytes, burn, options);
        if (!self || !self->mounted())
            co_return;
        _updateChatListPreview(_localizedText(u"[Photo]"_s, u"[图片]"_s, u"[圖片]"_s),
                               MessageContentType::photo);
        // The input isn't cleared here, unlike in finishTextSend: a pasted image goes out beside
        // whatever draft is being typed.
        Q_EMIT messageSent();
    } catch (const std::exception& error) {
        debugPrint(QString(u"[Image] Paste failed: "_s + QString::fromUtf8(error.what())));
    }
}

QCoro::Task<> ChatComposer::_sendPastedImageFiles(QStringList paths) {
    if (!_ensureCanSendMedia())
        co_return;
    QPointer<ChatComposer> self(this);
    // The files are read on a thread pool thread, so a large or slow file doesn't block the
    // interface. One result comes back however many paths were pasted: three good images lead to a
    // single send, of the first.
    const std::optional<QByteArray> bytes = co_await QtConcurrent::run(readFirstPastedImageFile, paths);
    if (!self || !self->mounted() || !bytes)
        co_return;
    // _sendPastedImage tests _ensureCanSendMedia again, which covers a change of permission while
    // the file was being read.
    co_await _sendPastedImage(*bytes);
}

}  // namespace zuvaro::app
