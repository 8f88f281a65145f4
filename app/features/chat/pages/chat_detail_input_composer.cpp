// The composer column (mention picker and pending strip slots, reply or edit preview, the two
// banners, the input bar, the attachment slot) and the send dispatch of the input bar and of the
// emoji panel.
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"

#include "app/core/services/settings/system_settings.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/models/chat_item.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/widgets/chat_input_bar.h"
#include "app/features/chat/widgets/panel_emoji_picker.h"
#include "app/features/settings/providers/message_settings_provider.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/emoji_store_rules.h"
#include "app/shared/views/emoji_store_service.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Builds the composer column and turns what the user submits into sends. _buildInputWithPreview
// creates the parts and wires their signals, and refreshComposer then pushes the page's state
// (edit, reply, burn, anonymous, panels, pending images) into them after a rebuild or a provider
// change. Typed text goes through _sendMessageWithContext and panel choices through
// _sendPickerChoice, which hands a plain emoji to the former when the composer is idle. Both are
// coroutines, so they hold a guarded pointer to the state and check it after a wait before using
// members again.
const QColor kEditAccent(0xF5, 0x9E, 0x0B);  // amber

// The box above the input bar that names the message being answered or edited.
class ReplyEditPreview : public QFrame {
public:
    ReplyEditPreview(std::function<void()> onClose, QWidget* parent) : QFrame(parent) {
        setObjectName(u"chat_reply_edit_preview"_s);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 8, 8, 8);
        row->setSpacing(8);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        m_title = new QLabel(this);
        m_title->setObjectName(u"chat_reply_edit_title"_s);
        m_text = new QLabel(this);
        m_text->setObjectName(u"chat_reply_edit_text"_s);
        // Sender names and message texts are shown literally; with automatic format detection,
        // markup in them could be rendered.
        m_text->setTextFormat(Qt::PlainText);
        m_title->setTextFormat(Qt::PlainText);
        texts->addWidget(m_title);
        texts->addWidget(m_text);
        row->addLayout(texts, 1);
        auto* close = new QToolButton(this);
        close->setObjectName(u"chat_reply_edit_close"_s);
        close->setText(u"\u2715"_s);
        close->setFixedSize(28, 28);
        close->setCursor(Qt::PointingHandCursor);
        close->setStyleSheet(
            u"QToolButton { border: none; border-radius: 14px; background: rgba(127,127,127,40); }"_s);
        QObject::connect(close, &QToolButton::clicked, this, [onClose = std::move(onClose)] { onClose(); });
        row->addWidget(close, 0, Qt::AlignVCenter);
    }

    // Hides QWidget::show(), so callers need the concrete type. It can be called again while
    // visible, to switch between reply and edit or to update the text.
    void show(bool editing, const QString& title, const QString& text) {
        m_accent = editing ? kEditAccent : AppColors::primaryFor(this);
        m_title->setText(editing ? u"\u270E "_s + title : title);
        QFont bold = m_title->font();
        bold.setBold(true);
        m_title->setFont(bold);
        m_title->setStyleSheet(u"color: %1;"_s.arg(m_accent.name()));
        m_text->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondaryFor(this).name()));
        // Line breaks and runs of spaces collapse, so "a", a line break and "b" become "a b" and
        // fit the single line.
        m_fullText = text.simplified();
        // The label may not have its final width yet; resizeEvent shortens the text again when the
        // box changes size.
        elide();
        setVisible(true);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withOpacity(m_accent, 0.08));
        painter.drawRect(rect());
        // Painted after the tint, so the 4 pixel strip at the left edge keeps the full accent
        // color.
        painter.setBrush(m_accent);
        painter.drawRect(QRect(0, 0, 4, height()));
    }
    void resizeEvent(QResizeEvent* event) override {
        QFrame::resizeEvent(event);
        elide();
    }

private:
    // Cuts from m_fullText, not from the label's current text, so words come back when the box
    // grows wider. The lower bound of 20 pixels covers a label that has no usable width yet.
    void elide() {
        const int width = qMax(20, m_text->width());
        m_text->setText(QFontMetrics(m_text->font()).elidedText(m_fullText, Qt::ElideRight, width));
    }

    QLabel* m_title;
    QLabel* m_text;
    QString m_fullText;
    QColor m_accent;
};

// A full-width rounded box with an icon and one text.
QWidget* banner(const QString& objectName, const QString& icon, const QString& text, const QColor& tone,
                QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(objectName);
    // The selector names this frame by its object name, so the border does not cascade to the
    // labels inside, which are frames too. HexArgb keeps the alpha that withOpacity sets; the
    // default color name would drop it.
    box->setStyleSheet(u"QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }"_s.arg(
        objectName, AppColors::withOpacity(tone, 0.12).name(QColor::HexArgb),
        AppColors::withOpacity(tone, 0.3).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto* glyph = new QLabel(icon, box);
    auto* label = new QLabel(text, box);
    label->setObjectName(objectName + u"_text"_s);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(u"color: %1; background: transparent; border: none;"_s.arg(tone.darker(115).name()));
    glyph->setStyleSheet(u"background: transparent; border: none;"_s);
    row->addWidget(glyph, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    return box;
}

// Settings that have not been loaded count as on, so until they arrive only the page's own burn
// mode decides whether the banner shows.
bool burnSettingOn(ProviderContainer& container) {
    const SystemSettingsState& settings = container.read(systemSettingsProvider).state();
    return !settings.settings || settings.settings->burnAfterReadEnabled();
}

}  // namespace

// The order in which parts are added to the layout is their order on screen, top to bottom. Parts
// that change later are kept in members, because refreshComposer updates them in place instead of
// rebuilding the column.
QWidget* ChatDetailPageState::_buildInputWithPreview(QWidget* parent) {
    auto* column = new QWidget(parent);
    column->setObjectName(u"chat_composer"_s);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Both builders may return null, and the column then simply has no such part.
    if (QWidget* picker = _buildMentionPicker(column))
        layout->addWidget(picker);
    if (QWidget* strip = _buildPendingImagesPanel(column))
        layout->addWidget(strip);

    const QPointer<ChatDetailPageState> self(this);
    auto* preview = new ReplyEditPreview(
        [self] {
            if (!self)
                return;
            GlobalHaptics::selection();
            // The edit is tested first, as in refreshComposer, so the close button cancels
            // whatever the box is showing when both an edit and a reply are set.
            if (self->_editingMessage)
                self->_cancelEdit();
            else
                self->_cancelReply();
        },
        column);
    preview->hide();
    _composerReplyPreview = preview;
    layout->addWidget(preview);

    auto* banners = new QWidget(column);
    auto* bannerLayout = new QVBoxLayout(banners);
    bannerLayout->setContentsMargins(12, 4, 12, 4);
    bannerLayout->setSpacing(4);
    _composerBurnBanner = banner(
        u"chat_burn_after_read_banner"_s, u"\U0001F525"_s,
        _translate(u"burn_after_read_banner"_s,
                   _localizedText(
                       u"Burn after read is enabled. It will self-destruct after the recipient reads it"_s,
                       u"已开启阅后即焚，对方已读后自动销毁"_s, u"已開啟閱後即焚，對方已讀後自動銷毀"_s)),
        QColor(0xF9, 0x73, 0x16), banners);
    _composerAnonymousBanner =
        banner(u"chat_anonymous_banner"_s, u"\U0001FAAA"_s,
               _localizedText(u"Anonymous messages are on. This message will be sent anonymously."_s,
                              u"匿名发言已开启，本条消息会以匿名身份发送"_s,
                              u"匿名發言已開啟，這則訊息會以匿名身份發送"_s),
               QColor(0x3B, 0x82, 0xF6), banners);
    // Both banners are built in advance; refreshComposer only switches their visibility.
    bannerLayout->addWidget(_composerBurnBanner);
    bannerLayout->addWidget(_composerAnonymousBanner);
    layout->addWidget(banners);

    auto* bar = new ChatInputBar(m_container, _messageController, ChatInputBar::Options{}, column);
    _inputBar = bar;
    _inputFocusNode.attach(bar->editor());
    layout->addWidget(bar);
    // The bar may outlive this state while the page is torn down: every handler checks.
    const auto call = [self](void (ChatDetailPageState::*member)()) {
        // Turns a member function without arguments into a guarded slot. The raw pointer is taken
        // out because QPointer offers no ->* operator.
        return [self, member] {
            if (self)
                (self.data()->*member)();
        };
    };
    // The bar is the context object, so these connections end with it; the check of self covers
    // the other case, where the state goes first. The coroutine takes its text by value, so it
    // does not depend on the signal's reference after its first wait.
    connect(bar, &ChatInputBar::sendRequested, bar, [self](const QString& text, bool refocusInput) {
        if (self)
            fireAndForget(self->_sendMessageWithContext(text, refocusInput));
    });
    connect(bar, &ChatInputBar::attachRequested, bar, call(&ChatDetailPageState::_showAttachmentOptions));
    connect(bar, &ChatInputBar::voiceRecordRequested, bar, call(&ChatDetailPageState::_startVoiceRecord));
    connect(bar, &ChatInputBar::anonymousToggled, bar, call(&ChatDetailPageState::_toggleAnonymousSend));
    connect(bar, &ChatInputBar::emojiPickerToggled, bar, call(&ChatDetailPageState::_toggleEmojiPicker));
    connect(bar, &ChatInputBar::attachmentPanelHideRequested, bar,
            call(&ChatDetailPageState::_hideAttachmentPicker));
    connect(bar, &ChatInputBar::pickerChoiceMade, bar, [self](const PickerChoice& choice) {
        if (self)
            fireAndForget(self->_sendPickerChoice(choice));
    });
    connect(bar, &ChatInputBar::imagePasted, bar, [self](const QByteArray& bytes) {
        if (self)
            fireAndForget(self->_sendPastedImage(bytes));
    });
    connect(bar, &ChatInputBar::imageFilesPasted, bar, [self](const QStringList& paths) {
        if (self)
            fireAndForget(self->_sendPastedImageFiles(paths));
    });

    // The inline attachment panel's place: grows and shrinks over 210 ms, anchored at the top.
    auto* slot = new QWidget(column);
    slot->setObjectName(u"chat_attachment_slot"_s);
    auto* slotLayout = new QVBoxLayout(slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    // Zero height keeps the slot closed until the animation opens it.
    slot->setMaximumHeight(0);
    _composerAttachmentSlot = slot;
    auto* slotAnimation = new ClockAnimation(std::chrono::milliseconds(210), QEasingCurve::OutCubic, slot);
    QObject::connect(slotAnimation, &ClockAnimation::valueChanged, slot, [slot](qreal value) {
        // The height is worked out on each step from what the panel currently asks for. With a
        // panel of 240 pixels and a value of 0.5 the limit is 120; an empty slot stays at 0.
        const int full = slot->layout()->count() > 0 ? slot->layout()->sizeHint().height() : 0;
        slot->setMaximumHeight(qRound(full * value));
    });
    // refreshComposer finds the animation again through this property, so the name must be the
    // same in both places.
    slot->setProperty("zuvaroAnimation", QVariant::fromValue<QObject*>(slotAnimation));
    layout->addWidget(slot);

    // The composer follows the page, the server settings, the message settings and the chat's
    // details; a provider that is invalidated comes back as a new notifier, watched again.
    const auto refresh = [self] {
        if (self)
            self->refreshComposer();
    };
    // The column is the context object here and for the watches below, so they all end when it is
    // destroyed.
    connect(this, &ChatDetailPageState::rebuilt, column, refresh);
    const ProviderBase* details = &chatDetailProvider(page().chatId());
    // Invalidations are matched by provider address, so this list must name the same providers
    // that watch connects to.
    const QList<const ProviderBase*> watched{&systemSettingsProvider, &messageSettingsProvider, details};
    // Shared, because the lambda is copied into other handlers and every copy must see the same
    // list of connections.
    auto connections = std::make_shared<QList<QMetaObject::Connection>>();
    // Uses this directly, so a later call must check self first, as the queued call below does.
    const auto watch = [this, column, refresh, connections] {
        // The old connections go first. When one of the three providers is invalidated, the
        // notifiers of the other two remain, and connecting them again would refresh the composer
        // twice for each of their changes.
        for (const QMetaObject::Connection& connection : *connections)
            QObject::disconnect(connection);
        connections->clear();
        connections->append(
            connect(&m_container.read(systemSettingsProvider), &NotifierBase::stateChanged, column, refresh));
        connections->append(connect(&m_container.read(messageSettingsProvider), &NotifierBase::stateChanged,
                                    column, refresh));
        connections->append(connect(&m_container.read(chatDetailProvider(page().chatId())),
                                    &NotifierBase::stateChanged, column, refresh));
    };
    watch();
    connect(&m_container, &ProviderContainer::invalidated, column,
            [self, watched, watch, refresh](const ProviderBase* provider) {
                if (!self || !watched.contains(provider))
                    return;
                // Read again on a later turn, once the container has let go of the old value.
                QMetaObject::invokeMethod(
                    self,
                    [self, watch, refresh] {
                        if (!self)
                            return;
                        // Connects to the new notifiers before refreshing, so that a change after
                        // this refresh is noticed too.
                        watch();
                        refresh();
                    },
                    Qt::QueuedConnection);
            });
    // Gives the parts their first state, since no signal has asked for a refresh yet.
    refreshComposer();
    return column;
}

// Safe to repeat: it derives everything from the current state. Each part is checked separately,
// because the members are empty before the column is built and may be empty after it is gone.
void ChatDetailPageState::refreshComposer() {
    if (_composerReplyPreview) {
        // The class is local to this file, so the member has a more general type. The cast relies
        // on _buildInputWithPreview storing a ReplyEditPreview there.
        auto* preview = static_cast<ReplyEditPreview*>(_composerReplyPreview.data());
        // An edit takes precedence over a reply in the preview.
        if (_editingMessage)
            preview->show(true, _localizedText(u"Edit message"_s, u"编辑消息"_s, u"編輯訊息"_s),
                          _getMessagePreview(*_editingMessage));
        else if (_replyingTo)
            preview->show(false, _replyingTo->senderName, _getMessagePreview(*_replyingTo));
        else
            preview->hide();
    }
    // Needs both the system setting and the page's burn mode, so turning the setting off hides the
    // banner even while the mode is still on.
    if (_composerBurnBanner)
        _composerBurnBanner->setVisible(burnSettingOn(m_container) && _burnAfterReadMode);
    if (_composerAnonymousBanner)
        _composerAnonymousBanner->setVisible(_anonymousSendMode && _anonymousSendAllowed());
    if (_composerAttachmentSlot) {
        auto* animation = qobject_cast<ClockAnimation*>(
            _composerAttachmentSlot->property("zuvaroAnimation").value<QObject*>());
        QLayout* slotLayout = _composerAttachmentSlot->layout();
        // The panel is built on first opening and is not removed here on closing, so it stays
        // visible while the slot shrinks and is reused the next time.
        if (_showAttachmentPanel && slotLayout->count() == 0) {
            if (QWidget* panel = _buildInlineAttachmentOptions(_composerAttachmentSlot))
                slotLayout->addWidget(panel);
        }
        // If the builder returned no panel, the slot stays closed although the flag says open.
        const qreal target = _showAttachmentPanel && slotLayout->count() > 0 ? 1.0 : 0.0;
        // Comparing targets keeps an unrelated refresh from restarting an animation that is
        // already heading the right way.
        if (animation && animation->target() != target)
            animation->animateTo(target);
    }
    if (_inputBar) {
        // The options are built from scratch each time, so one that is not set here falls back to
        // its default.
        ChatInputBar::Options options;
        options.showsAnonymousControl = page().chatType() == ChatType::group;
        options.isEmojiPickerOpen = _showEmojiPicker;
        options.isAttachmentPanelOpen = _showAttachmentPanel;
        // The mode alone is not enough: when permission is withdrawn, the control shows as
        // inactive even if the mode flag is still set.
        options.isAnonymousActive = _anonymousSendMode && _anonymousSendAllowed();
        options.anonymousAllowed = _anonymousSendAllowed();
        options.canSendMedia = _canCurrentUserSendMedia();
        options.fontSize = m_container.read(messageSettingsProvider).state().fontSize;
        options.hasPendingImages = !_pendingImages.isEmpty();
        _inputBar->setOptions(options);
    }
}

// Media is named by its kind, not by its content. A file shows its name, such as "📎 a.pdf", or the
// localized word for a file when the name is missing or empty. Other types return their content as
// it is; the preview box flattens and shortens it.
QString ChatDetailPageState::_getMessagePreview(const MessageItem& message) const {
    switch (message.type) {
        case MessageItemType::image:
            return _localizedText(u"📷 Photo"_s, u"📷 图片"_s, u"📷 圖片"_s);
        case MessageItemType::video:
            return _localizedText(u"🎬 Video"_s, u"🎬 视频"_s, u"🎬 影片"_s);
        case MessageItemType::voice:
            return _localizedText(u"🎤 Voice message"_s, u"🎤 语音消息"_s, u"🎤 語音訊息"_s);
        case MessageItemType::file:
            return u"📎 "_s + (message.fileName && !message.fileName->isEmpty()
                                  ? *message.fileName
                                  : _localizedText(u"File"_s, u"文件"_s, u"檔案"_s));
        default:
            return message.content;
    }
}

// ---- the send dispatch ----

QCoro::Task<> ChatDetailPageState::_sendMessageWithContext(QString text, bool refocusInput) {
    // The cases are tried in a fixed order: pending images, empty text, edit, plain message,
    // reply. Because images come first, a submit sends them even while an edit is open.
    QPointer<ChatDetailPageState> self(this);
    const QString trimmed = text.trimmed();
    if (!_pendingImages.isEmpty()) {
        // The typed text becomes the caption. Text of only spaces counts as no caption, so images
        // can go out alone.
        const std::optional<QString> caption =
            trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
        // Nothing after this wait touches the state, so no check of self is needed.
        co_await _sendPendingImages(caption);
        co_return;
    }
    // Whatever the text begins with, it goes out as a text: sending codes come only from the
    // emoji panel's typed choices.
    if (trimmed.isEmpty())
        co_return;
    _stopTyping();
    if (_editingMessage) {
        // Unchanged text skips the request but still closes the edit. Since the trimmed text is
        // compared, adding only a space at the end of "hello" counts as unchanged.
        if (trimmed != _editingOriginalText.value_or(QString())) {
            const QPointer<MessageListNotifier> list = composerMessageList();
            // Copied before the wait, so the request does not depend on _editingMessage staying
            // set.
            const QString messageId = _editingMessage->id;
            bool edited = false;
            // Without a list notifier, edited stays false and the user gets the same failure
            // notice as for a refused edit.
            if (list)
                edited = co_await list->editMessage(messageId, trimmed);
            // The page may have been closed during the wait. self must be tested first, since
            // mounted() is a member call.
            if (!self || !self->mounted())
                co_return;
            if (!edited) {
                // The edit and its text stay, so the user can retry or cancel.
                _showFloatingSnackBar(
                    _localizedText(u"Failed to edit message"_s, u"编辑失败"_s, u"編輯失敗"_s), true);
                co_return;
            }
        }
        // Reached only after a successful or unneeded edit; a failed one has returned above with
        // its text still in place.
        _cancelEdit();
        if (_messageController)
            _messageController->clear();
        co_return;
    }
    if (!_replyingTo) {
        _sendMessage(trimmed, refocusInput);
        co_return;
    }
    // Quoting would copy the content of a message meant to disappear into a lasting one. Nothing
    // is sent here; the reply is dropped, so submitting again sends the text without a quote.
    if (_replyingTo->burnAfterRead) {
        if (mounted()) {
            AppSnackBar::warning(&page(),
                                 _localizedText(u"Burn-after-read messages cannot be quoted"_s,
                                                u"阅后即焚消息不支持引用"_s, u"閱後即焚訊息不支援引用"_s));
        }
        _cancelReply();
        co_return;
    }
    // The quote is copied out first, because _cancelReply below ends the reply that _replyingTo
    // holds.
    const MessageItem::ReplyInfo reply{_replyingTo->id, _replyingTo->senderName, _replyingTo->content};
    startTextSend(trimmed, takeMentions(), reply);
    _updateChatListPreview(trimmed, MessageContentType::text);
    _cancelReply();
    finishTextSend(refocusInput);
}

QCoro::Task<> ChatDetailPageState::_sendPickerChoice(PickerChoice choice) {
    QPointer<ChatDetailPageState> self(this);
    // Captures self by reference, which is valid because both live in the coroutine's frame until
    // it ends.
    const auto finished = [&self] {
        // A sticker or custom emoji is a message of its own: the draft, reply and edit stay.
        if (!self || !self->mounted())
            return;
        self->_scrollToBottom();
        GlobalHaptics::light();
    };
    switch (choice.kind) {
        // The delete key is not something to send, so it is ignored here.
        case PickerChoice::Kind::deleteKey:
            co_return;
        case PickerChoice::Kind::emoji: {
            if (choice.value.isEmpty())
                co_return;
            // A missing controller counts as an empty composer.
            const bool composerEmpty =
                !_messageController || _messageController->toPlainText().trimmed().isEmpty();
            // A lone emoji is sent at once only when there is no draft, edit or pending image.
            // Otherwise it joins the text: with the draft "ok" it is inserted at the caret and
            // waits for the user to submit. The immediate send goes through the normal text path,
            // so a waiting reply is still quoted.
            if (composerEmpty && !_editingMessage && _pendingImages.isEmpty()) {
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
            // A built-in sticker travels as a text message with this prefix, so a value of "wave"
            // is sent as "__builtin_sticker__:wave". The prefix is part of the message format and
            // must not change on its own.
            const QString text = u"__builtin_sticker__:"_s + choice.value;
            // Both modes are read before the wait, so switching them while the send is under way
            // does not alter this message.
            const bool anonymous = _activeAnonymousSend();
            const bool burn = _activeBurnAfterRead();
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
            // Encoding and decoding again serves as validation: a choice the decoder does not
            // accept is dropped, and the send below uses the decoded ids and address, not the raw
            // ones.
            const std::optional<RemoteStickerPayload> payload = EmojiStoreService::decodeRemoteStickerSend(
                EmojiStoreService::encodeRemoteStickerSend(choice.packId, choice.stickerId, choice.value));
            if (!payload)
                co_return;
            if (_activeAnonymousSend()) {
                // The sticker send has no anonymous form: refuse rather than send it named.
                if (mounted()) {
                    AppSnackBar::warning(
                        &page(), _localizedText(u"Stickers can't be sent while anonymous messages are on"_s,
                                                u"匿名发言时不能发送贴纸"_s, u"匿名發言時不能傳送貼紙"_s));
                }
                co_return;
            }
            const QPointer<MessageListNotifier> list = composerMessageList();
            if (!list)
                co_return;
            // The emoji given by the panel wins, then the one in the payload; if neither has one,
            // an empty string is sent.
            const QString emoji = !choice.emoji.isEmpty() ? choice.emoji : payload->emoji.value_or(QString());
            const bool burn = _activeBurnAfterRead();
            co_await list->sendStickerByUrl(burn, emoji, payload->packId, payload->stickerId, payload->url);
            if (!self || !self->mounted())
                co_return;
            _updateChatListPreview(_localizedText(u"[Sticker]"_s, u"[贴纸]"_s, u"[貼紙]"_s),
                                   MessageContentType::sticker, payload->url);
            finished();
            co_return;
        }
        case PickerChoice::Kind::customEmojiUrl: {
            const QString url = choice.value.trimmed();
            // This goes out as an image, so unlike the stickers it needs permission to send media.
            // An empty address returns before the permission check runs.
            if (url.isEmpty() || !_ensureCanSendMedia())
                co_return;
            const QPointer<MessageListNotifier> list = composerMessageList();
            if (!list)
                co_return;
            const bool anonymous = _activeAnonymousSend();
            const bool burn = _activeBurnAfterRead();
            co_await list->sendImageByUrl(url, anonymous, burn);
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
            // The check also fills canonical, and that path is used for the send and the chat
            // list, so the file sent is the one that was checked.
            if (!emoji_store_rules::liesInsideFolder(choice.value, EmojiStoreService::customEmojiFolder(),
                                                     &canonical)) {
                if (mounted()) {
                    _showFloatingSnackBar(_localizedText(u"Custom emoji file was not found"_s,
                                                         u"自定义表情文件不存在"_s, u"自訂表情檔案不存在"_s));
                }
                co_return;
            }
            const QPointer<MessageListNotifier> list = composerMessageList();
            if (!list)
                co_return;
            MessageListNotifier::ImageSendOptions options;
            // Anonymity travels in the options here, while burn after read is a separate argument
            // of the send.
            options.anonymous = _activeAnonymousSend();
            const bool burn = _activeBurnAfterRead();
            co_await list->sendImageMessage(canonical, burn, options);
            // As after the other waits, the chat list and scroll position are touched only if the
            // page is still there.
            if (!self || !self->mounted())
                co_return;
            _updateChatListPreview(_localizedText(u"[Custom emoji]"_s, u"[自定义表情]"_s, u"[自訂表情]"_s),
                                   MessageContentType::photo, canonical);
            finished();
            co_return;
        }
    }
}

}  // namespace zuvaro::app
