#pragma once

#include "app/core/models/chat.h"
#include "app/core/models/chat_member.h"
#include "app/features/call/services/call_models.h"
#include "app/features/chat/models/message_item.h"
#include "app/features/chat/pages/chat_detail_models.h"
#include "app/features/chat/pages/chat_detail_texts.h"
#include "framework/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <tuple>

class QTextDocument;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class AttachmentSheet;
class ChatInputBar;
class MessageListNotifier;
class PendingImageStrip;
struct PickerChoice;
enum class MessageContentType;

// The conversation's composer: the mention picker and pending-image slots, the reply or edit
// preview, the burn-after-reading and anonymous banners, the input bar and the inline
// attachment slot. It keeps what is being composed (the text, the quoted or edited message,
// the mentions, the pending images, the burn-after-reading and anonymous modes), follows the
// server settings, the message settings and the chat's details itself, and sends what the
// user composed to the chat's message list. What the page has to do about it (scroll to the
// newest end, show a notice, stop typing) is one of its signals.
class ChatComposer : public QWidget {
    Q_OBJECT

public:
    // Whether the chat lets the user send media; a refusal shows its warning.
    bool ensureCanSendMedia() { return _ensureCanSendMedia(); }

    ChatComposer(ProviderContainer& container, const QString& chatId, ChatType chatType,
                 QWidget* parent = nullptr);
    ~ChatComposer() override;

    ChatInputBar* inputBar() const;
    QString text() const;
    const std::optional<MessageItem>& replyingTo() const { return _replyingTo; }
    const std::optional<MessageItem>& editingMessage() const { return _editingMessage; }
    const QList<QString>& mentionedUserIds() const { return _mentionedUserIds; }
    const QList<PendingImage>& pendingImages() const { return _pendingImages; }
    // The painted row of the pending images' thumbnails.
    PendingImageStrip* pendingImageStrip() const;
    bool burnAfterReadMode() const { return _burnAfterReadMode; }
    bool anonymousSendMode() const { return _anonymousSendMode; }
    // Burn after reading is allowed unless the loaded server settings turn it off.
    bool isBurnAfterReadAllowed() const;
    // Only groups whose loaded details allow it.
    bool anonymousSendAllowed() const;
    // The modes as a send uses them: on and allowed.
    bool activeBurnAfterRead() const;
    bool activeAnonymousSend() const;
    bool hasInputFocus() const;
    bool isAttachmentPanelOpen() const { return _showAttachmentPanel; }
    bool isEmojiPickerOpen() const { return _showEmojiPicker; }
    // A voice recording runs: the page shows the recording bar instead of the input area.
    bool isRecordingVoice() const { return _isRecordingVoice; }
    // The attachment panel's sheet while the panel holds one.
    AttachmentSheet* attachmentSheet() const;
    // The open mention picker's query and the index of its "@"; none and -1 while closed.
    const std::optional<QString>& mentionQuery() const { return _mentionQuery; }
    int mentionStartIndex() const { return _mentionStartIndex; }
    // The members the picker lists now: never the user, matching the query, the first 8.
    QList<ChatMember> mentionCandidates() const;
    // The picker's current row while it shows (the one Return or Tab picks), else -1.
    int mentionCurrentRow() const;

    // Whether a send refusal names the strict end-to-end encryption.
    static bool isStrictCryptoSendError(const QString& error);
    // The one line that names a message in the reply or edit preview.
    static QString messagePreview(const MessageItem& message);

public Q_SLOTS:
    // The preview names `message`; the next text quotes it. A reply ends an edit in progress.
    void startReply(const zuvaro::app::MessageItem& message);
    void cancelReply();
    // The editor takes the message's text in place of what was typed; a reply ends.
    void startEdit(const zuvaro::app::MessageItem& message);
    // Ends the edit and empties the composer.
    void cancelEdit();
    // Empties the text.
    void clear();
    void addMention(const QString& userId);
    // Opens, updates or closes the mention picker from the text before the caret.
    void detectMentionQuery() { _detectMentionQuery(); }
    // The picker's choice: the "@" and the query become "@" + name + " ".
    void insertMention(const zuvaro::app::ChatMember& member);
    // "@" + name + " " at the caret, replacing nothing (a sender's avatar held down).
    void mentionUser(const QString& userId, const QString& name);
    void setPendingImages(const QList<zuvaro::app::PendingImage>& images);
    void setBurnAfterReadMode(bool on);
    void setAnonymousSendMode(bool on);
    void focusInput();
    void unfocusInput();
    // Puts the keyboard, the emoji panel and the attachment panel away.
    void dismissKeyboardAndPickers();
    // Draws the composer again from what it keeps and follows.
    void refreshComposer();
    // The page goes: sends still under way report nothing any more, and a running recording is
    // cancelled (its file deleted).
    void dispose();

    // Files dropped on the page, each sent on its own by its kind; local files only.
    QCoro::Task<> handleDroppedFiles(QList<QUrl> files) { return _handleDroppedFiles(std::move(files)); }
    // The recording bar's send and cancel.
    QCoro::Task<> stopVoiceRecord() { return _stopVoiceRecord(); }
    QCoro::Task<> cancelVoiceRecord() { return _cancelVoiceRecord(); }
    // The signed-in account changed under the page: a running recording is cancelled without
    // waiting and the bar closes.
    void abandonVoiceRecording();

Q_SIGNALS:
    // A text send begins (a new text, an answer or an edit), with the trimmed text.
    void sendRequested(const QString& text);
    // Something went out to the chat: the list belongs at its newest end.
    void messageSent();
    // The composer text changed.
    void textChanged();
    // The text or the caret changed.
    void inputChanged();
    void replyCancelled();
    void editCancelled();
    // A notice for the page's floating bar.
    void noticeRequested(const QString& text, bool isError);
    // Pending images went out: the user's typing has stopped.
    void typingStopRequested();
    // The attachment panel's call, meeting and favourites actions, which the page runs.
    void callRequested(zuvaro::app::CallType type);
    void meetingOptionsRequested();
    void favoritesRequested();
    // The recording bar belongs in place of the input area (or no longer).
    void recordingVoiceChanged(bool recording);
    // The camera flow took the foreground, and later gave it back (failures included).
    void mediaCaptureStarted();
    void mediaCaptureEnded();

protected:
    void changeEvent(QEvent* event) override;
    // The keys of the open mention picker, which stay in the text field.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool mounted() const { return m_active; }
    QString _localizedText(const QString& en, const QString& zhCN, const QString& zhTW) const {
        return chat_texts::localized(en, zhCN, zhTW);
    }
    QString _translate(const QString& key, const QString& fallback) const {
        return chat_texts::translate(key, fallback);
    }
    // Applies `change` and draws the composer again, while the page is there.
    void _updateState(const std::function<void()>& change);
    void watchSources();
    // The modes the server settings or the chat's details no longer allow are switched off.
    void _onSourcesChanged();

    // ---- building ----
    void buildColumn();
    QWidget* _buildMentionPicker(QWidget* parent);
    void refreshMentionPicker();
    bool mentionPickerShown() const;
    // Up, Down, Return, Tab and Escape while the picker shows; false for any other key.
    bool handleMentionKey(int key, Qt::KeyboardModifiers modifiers, bool press);
    void setMentionCurrentRow(int row, bool announce);
    void _detectMentionQuery();
    void _insertMention(const ChatMember& member);
    void _mentionUser(const QString& userId, const QString& name);
    // Keeps the id (once) and the text that names it.
    void rememberMention(const QString& userId, const QString& mentionText);
    QWidget* _buildPendingImagesPanel(QWidget* parent);
    void refreshPendingImages();
    // The burn-after-reading and anonymous banners, each built when first shown.
    void refreshBanners();
    // Adds the strip's thumbnails from `from` on to `row`, a few now and the rest on later turns.
    QWidget* _buildInlineAttachmentOptions(QWidget* parent);  // attachments

    // ---- the input bar's actions ----
    // Ends an edit and empties the composer: the preview's close button, a sent edit and
    // cancelEdit call it.
    void _cancelEdit();
    QCoro::Task<> _sendPendingImages(std::optional<QString> caption);
    void _showAttachmentOptions();
    void _toggleEmojiPicker();
    void _hideAttachmentPicker();
    void _toggleAnonymousSend();
    QCoro::Task<> _startVoiceRecord();

    // ---- attachments: toggles, the call type sheet, dropped files ----
    void _toggleBurnAfterRead();
    void _showCallTypeOptions();
    QCoro::Task<> _handleDroppedFiles(QList<QUrl> files);
    // ---- photos and videos from disk, pending images, albums ----
    QCoro::Task<> _pickFromGallery();
    QCoro::Task<> _pickDesktopMediaFiles();
    // A pending image of `path` with its dimensions from the image's header; none (after the
    // size dialog) when `size` is over `limit`.
    std::optional<PendingImage> _buildPendingImageFromPath(qint64 limit, const QString& path, qint64 size);
    void _warnSkippedMedia(int count);
    QString _createMediaGroupId(int count) const;
    // ---- files ----
    QCoro::Task<> _pickFile();
    void _showFileSizeExceededDialog(qint64 size, qint64 limit, const QString& kind);
    // The limits of the server settings in bytes: images, videos and files.
    QCoro::Task<std::tuple<qint64, qint64, qint64>> mediaLimits();
    // ---- camera ----
    QCoro::Task<> _takePhotoOrVideo();
    QCoro::Task<> _capturePhoto();
    QCoro::Task<> _recordVideo();
    static QString _mediaExtension(const QString& path, const QString& name);
    // ---- voice ----
    QCoro::Task<> _stopVoiceRecord();
    QCoro::Task<> _cancelVoiceRecord();
    void setRecordingVoice(bool recording);
    // The recorder stopped by itself (its time limit): the held recording is sent.
    void _onVoiceRecordStateChanged();

    // ---- sending ----
    bool _canCurrentUserSendMedia() const;
    bool _ensureCanSendMedia();
    void _updateChatListPreview(const QString& preview);
    // The chat list's preview of what was just sent, with its kind and picture address.
    void _updateChatListPreview(const QString& preview, MessageContentType type,
                                const std::optional<QString>& mediaUrl = std::nullopt);
    QString _getMessagePreview(const MessageItem& message) const { return messagePreview(message); }
    // The input bar's send: always a text (typed or pasted text is never read as a code).
    QCoro::Task<> _sendMessageWithContext(QString text, bool refocusInput = true);
    // A choice of the emoji panel: an emoji, a sticker or a custom emoji, each its own send.
    QCoro::Task<> _sendPickerChoice(PickerChoice choice);
    void _sendMessage(const QString& text, bool refocusInput = true);
    // An image pasted into the composer, sent at once when the chat takes media.
    QCoro::Task<> _sendPastedImage(QByteArray bytes);
    // Pasted image files: the first that can be read is sent the same way.
    QCoro::Task<> _sendPastedImageFiles(QStringList paths);
    // The chat's message list, or none once it is gone.
    QPointer<MessageListNotifier> composerMessageList() const;
    // After a text send: composer cleared, list at the newest end, a light tick, focus back.
    void finishTextSend(bool refocusInput);
    // Starts the text send without waiting; its error text is shown when it comes.
    void startTextSend(const QString& text, std::optional<QStringList> mentions,
                       std::optional<MessageItem::ReplyInfo> replyTo);
    // Takes the mention ids (none when empty), clears them and closes the mention picker.
    std::optional<QStringList> takeMentions();

    // ---- send errors ----
    // A refusal of a send: the help dialog for strict end-to-end encryption, else a warning in
    // the user's language.
    void _showMessageSendError(const QString& error);
    QCoro::Task<> _presentMessageSendError(QString error);
    QCoro::Task<bool> _shouldShowStrictCryptoHelp(QString error);
    // Ends when the dialog is closed.
    QCoro::Task<> _showStrictCryptoHelp(QString error);

    ProviderContainer& m_container;
    QString m_chatId;
    ChatType m_chatType;
    bool m_active = true;
    QList<QMetaObject::Connection> m_sourceConnections;

    QTextDocument* _messageController = nullptr;
    InputFocusNode _inputFocusNode;
    bool _showEmojiPicker = false;
    bool _showAttachmentPanel = false;
    bool _isRecordingVoice = false;
    std::optional<MessageItem> _replyingTo;
    std::optional<MessageItem> _editingMessage;
    std::optional<QString> _editingOriginalText;
    std::optional<QString> _mentionQuery;
    int _mentionStartIndex = -1;
    QList<QString> _mentionedUserIds;
    QHash<QString, QString> m_mentionTexts;  // id -> "@" + the name inserted for it
    QPointer<QWidget> _mentionPicker;
    QStringList m_mentionPickerIds;  // the rows shown
    int m_mentionCurrent = 0;
    int m_mentionDismissedAt = -1;  // the "@" whose picker Escape closed
    ProviderSubscription m_membersWatch;
    QList<PendingImage> _pendingImages;
    bool _burnAfterReadMode = false;
    bool _anonymousSendMode = false;

    QPointer<ChatInputBar> _inputBar;
    QPointer<QWidget> _composerPendingSlot;
    QPointer<QWidget> _pendingStrip;
    QPointer<PendingImageStrip> _pendingThumbnails;
    QPointer<QWidget> _composerReplyPreview;
    QPointer<QWidget> _composerBanners;  // the banners' place
    QPointer<QWidget> _composerBurnBanner;
    QPointer<QWidget> _composerAnonymousBanner;
    QPointer<QWidget> _composerAttachmentSlot;
    QPointer<AttachmentSheet> _attachmentSheet;
    // Where the keys were when the attachment panel opened.
    QPointer<QWidget> m_keysBeforeAttachments;
    // The page's own stop or cancel of the recording runs.
    bool m_voiceStopping = false;
    QMetaObject::Connection m_voiceWatch;
};

}  // namespace zuvaro::app
