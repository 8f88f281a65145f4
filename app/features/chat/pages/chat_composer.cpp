// The composer's column (mention picker and pending-image slots, reply or edit preview, the two
// banners, the input bar, the attachment slot), what it keeps, the sources it follows, the
// media right and the hooks that later composer work fills.
#include "app/features/chat/pages/chat_composer.h"

#include "app/core/services/settings/system_settings.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/models/chat_item.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/chat/widgets/chat_input_bar.h"
#include "app/features/settings/providers/message_settings_provider.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

const QColor kEditAccent(0xF5, 0x9E, 0x0B);  // amber

// The box above the input bar that names the message being answered or edited.
class ReplyEditPreview : public QFrame {
public:
    // Only builds the widgets. Texts and accent arrive through show(), so the builder hides the
    // preview until there is a message to name.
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
        // Plain text keeps markup typed into a message or a name visible as characters. QLabel
        // would otherwise guess the format and might render it.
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

    // Hides QWidget::show() by name, so the frame is made visible through setVisible. It may be
    // called again while visible: each refresh passes the current message, and the accent is taken
    // anew so that it follows the theme.
    void show(bool editing, const QString& title, const QString& text) {
        m_accent = editing ? kEditAccent : AppColors::primaryFor(this);
        m_title->setText(editing ? u"\u270E "_s + title : title);
        QFont bold = m_title->font();
        bold.setBold(true);
        m_title->setFont(bold);
        m_title->setStyleSheet(u"color: %1;"_s.arg(m_accent.name()));
        m_text->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondaryFor(this).name()));
        // Line breaks and runs of spaces collapse to single spaces, so "a\n\nb" reads "a b" and
        // the preview stays one line high. The uncut text is kept because elide() must start from
        // it each time the width changes.
        m_fullText = text.simplified();
        elide();
        setVisible(true);
        // The accent is drawn in paintEvent, so a preview that was already visible needs a repaint
        // of its own when it switches between reply and edit.
        update();
    }

protected:
    // Paints a faint wash of the accent and a solid strip 4 pixels wide at the left edge. The
    // layout's left margin of 14 keeps the texts clear of the strip.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withOpacity(m_accent, 0.08));
        painter.drawRect(rect());
        painter.setBrush(m_accent);
        painter.drawRect(QRect(0, 0, 4, height()));
    }
    // The cut depends on the label's width. Cutting again from m_fullText brings words back when
    // the window grows, which shortening the label's own text could not do.
    void resizeEvent(QResizeEvent* event) override {
        QFrame::resizeEvent(event);
        elide();
    }

private:
    void elide() {
        // A label that has no real width yet still gets 20 pixels to elide into; the next resize
        // corrects the cut.
        const int width = qMax(20, m_text->width());
        m_text->setText(QFontMetrics(m_text->font()).elidedText(m_fullText, Qt::ElideRight, width));
    }

    QLabel* m_title;
    QLabel* m_text;
    QString m_fullText;
    QColor m_accent;
};

// A full-width rounded box with an icon and one text.
QWidget* composerBanner(const QString& objectName, const QString& icon, const QString& text,
                        const QColor& tone, QWidget* parent) {
    // Builds a banner whose texts and colours are fixed at creation. The caller places it in a
    // layout and afterwards only shows or hides it.
    auto* box = new QFrame(parent);
    box->setObjectName(objectName);
    // The selector names the box because QLabel is itself a QFrame: a bare QFrame rule would draw
    // the border around the icon and the text too. HexArgb keeps the alpha channel, which the
    // default colour name drops.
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

// The details of the chat as last fetched, or none while they are not loaded.
std::optional<Chat> composerChatDetails(ProviderContainer& container, const QString& chatId) {
    // The state holds an optional inside an optional. An empty outer one means no value is there;
    // an empty inner one is passed on as it is. Callers get none in both cases and cannot tell
    // them apart.
    const AsyncValue<std::optional<Chat>>& value = container.read(chatDetailProvider(chatId)).state();
    if (!value.value)
        return std::nullopt;
    return *value.value;
}

}  // namespace

ChatComposer::ChatComposer(ProviderContainer& container, const QString& chatId, ChatType chatType,
                           QWidget* parent)
    : QWidget(parent), m_container(container), m_chatId(chatId), m_chatType(chatType) {
    setObjectName(u"chat_composer"_s);
    // Must exist before buildColumn(), which hands this document to the input bar.
    _messageController = new QTextDocument(this);
    connect(_messageController, &QTextDocument::contentsChanged, this, &ChatComposer::textChanged);
    connect(_messageController, &QTextDocument::contentsChanged, this, &ChatComposer::inputChanged);
    // Has to run before the next connection, which needs the bar's editor.
    buildColumn();
    // Caret moves count as changes of the input.
    connect(_inputBar->editor(), &QPlainTextEdit::cursorPositionChanged, this, &ChatComposer::inputChanged);
    // The composer follows the server settings, the message settings and the chat's details;
    // a provider that is invalidated comes back as a new notifier, watched again.
    watchSources();
    // Matched by address against the provider the container reports, so these must be the same
    // provider objects that watchSources() reads.
    const QList<const ProviderBase*> watched{&systemSettingsProvider, &messageSettingsProvider,
                                             &chatDetailProvider(m_chatId)};
    const QPointer<ChatComposer> self(this);
    connect(&m_container, &ProviderContainer::invalidated, this,
            [self, watched](const ProviderBase* provider) {
                if (!self || !watched.contains(provider))
                    return;
                // Read again on a later turn, once the container has let go of the old value.
                QMetaObject::invokeMethod(
                    self,
                    [self] {
                        // Checked again because dispose() may have run between the queueing and
                        // this turn; watching anew would then bring back connections it had just
                        // dropped.
                        if (!self || !self->m_active)
                            return;
                        // Watch first, then react: the refresh that follows reads the new
                        // notifiers, and later changes of them are already connected.
                        self->watchSources();
                        self->_onSourcesChanged();
                    },
                    Qt::QueuedConnection);
            });
    // The first refresh brings the freshly built column in line with the fields and gives the bar
    // its real options in place of the default ones.
    refreshComposer();
}

ChatComposer::~ChatComposer() {
    // The children go after this part of the object: the editor taking a text of its own when
    // the composer's text goes must not reach the composer any more.
    if (_inputBar) {
        disconnect(_inputBar->editor(), nullptr, this, nullptr);
        _inputBar->editor()->removeEventFilter(this);
    }
    // Covers an owner that never called dispose(); after an earlier call this returns at once.
    dispose();
}

// Builds the parts once, in the order they stand on screen from top to bottom. Whether they show,
// and what they show, is left to refreshComposer(), which the constructor calls after this.
void ChatComposer::buildColumn() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The hook may give no picker, and the column then simply has no row for it.
    if (QWidget* picker = _buildMentionPicker(this))
        layout->addWidget(picker);
    // The pending images' strip, shown while images wait to be sent.
    auto* pending = new QWidget(this);
    pending->setObjectName(u"chat_pending_images_slot"_s);
    auto* pendingLayout = new QVBoxLayout(pending);
    pendingLayout->setContentsMargins(0, 0, 0, 0);
    // The strip itself is built with the first pending image (refreshComposer).
    pending->hide();
    _composerPendingSlot = pending;
    layout->addWidget(pending);

    auto* preview = new ReplyEditPreview(
        [this] {
            GlobalHaptics::selection();
            // While an edit is open the close button goes to the editing hook alone, the one place
            // that ends an edit from the preview.
            if (_editingMessage)
                cancelEdit();
            else
                cancelReply();
        },
        this);
    preview->hide();
    _composerReplyPreview = preview;
    layout->addWidget(preview);

    // The two banners' place; each banner is built when its mode is first on (refreshBanners):
    // most chats never show one, and the first frame does not.
    auto* banners = new QWidget(this);
    banners->setObjectName(u"chat_composer_banners"_s);
    auto* bannerLayout = new QVBoxLayout(banners);
    bannerLayout->setContentsMargins(12, 4, 12, 4);
    bannerLayout->setSpacing(4);
    _composerBanners = banners;
    layout->addWidget(banners);

    // The bar edits the composer's own document, so text(), clear() and startEdit() work on the
    // document without asking the bar.
    auto* bar = new ChatInputBar(m_container, _messageController, ChatInputBar::Options{}, this);
    _inputBar = bar;
    // The focus node acts on the bar's editor from here on, until dispose() attaches it to
    // nothing.
    _inputFocusNode.attach(bar->editor());
    bar->editor()->installEventFilter(this);
    layout->addWidget(bar);
    connect(bar, &ChatInputBar::sendRequested, this, [this](const QString& text, bool refocusInput) {
        fireAndForget(_sendMessageWithContext(text, refocusInput));
    });
    connect(bar, &ChatInputBar::attachRequested, this, [this] { _showAttachmentOptions(); });
    connect(bar, &ChatInputBar::voiceRecordRequested, this, [this] { fireAndForget(_startVoiceRecord()); });
    connect(bar, &ChatInputBar::anonymousToggled, this, [this] { _toggleAnonymousSend(); });
    connect(bar, &ChatInputBar::emojiPickerToggled, this, [this] { _toggleEmojiPicker(); });
    connect(bar, &ChatInputBar::attachmentPanelHideRequested, this, [this] { _hideAttachmentPicker(); });
    connect(bar, &ChatInputBar::pickerChoiceMade, this,
            [this](const PickerChoice& choice) { fireAndForget(_sendPickerChoice(choice)); });
    connect(bar, &ChatInputBar::imagePasted, this,
            [this](const QByteArray& bytes) { fireAndForget(_sendPastedImage(bytes)); });
    connect(bar, &ChatInputBar::imageFilesPasted, this,
            [this](const QStringList& paths) { fireAndForget(_sendPastedImageFiles(paths)); });

    // The inline attachment panel's place: grows and shrinks over 210 ms, anchored at the top.
    auto* slot = new QWidget(this);
    slot->setObjectName(u"chat_attachment_slot"_s);
    auto* slotLayout = new QVBoxLayout(slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    // The slot itself is never hidden; a maximum height of 0 is what closes it, and only the
    // animation below opens it.
    slot->setMaximumHeight(0);
    _composerAttachmentSlot = slot;
    auto* slotAnimation = new ClockAnimation(std::chrono::milliseconds(210), QEasingCurve::OutCubic, slot);
    QObject::connect(slotAnimation, &ClockAnimation::valueChanged, slot, [slot](qreal value) {
        // The full height is measured on each step, so a panel rebuilt halfway through is
        // followed. With a size hint of 240 a value of 0.5 gives 120; an empty slot gives 0.
        const int full = slot->layout()->count() > 0 ? slot->layout()->sizeHint().height() : 0;
        slot->setMaximumHeight(qRound(full * value));
    });
    // Once shrunk the sheet goes, so that a panel opened again starts a new one at page 0.
    QObject::connect(slotAnimation, &ClockAnimation::finished, slot, [this, slotAnimation] {
        // This also fires at the end of an opening run, where the target is 1 and the panel must
        // stay. It stays as well if the panel was asked for again in the meantime.
        if (slotAnimation->target() > 0.0 || _showAttachmentPanel || !_composerAttachmentSlot)
            return;
        QLayout* slotLayout = _composerAttachmentSlot->layout();
        // takeAt() gives up the layout item but not the widget behind it, so each is released
        // separately. The widget goes through deleteLater because one of its own events may still
        // be running.
        while (QLayoutItem* item = slotLayout->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
    });
    // Kept as a property so that refreshComposer() can find the animation from the slot. As a
    // child of the slot, the animation goes with it.
    slot->setProperty("zuvaroAnimation", QVariant::fromValue<QObject*>(slotAnimation));
    layout->addWidget(slot);
}

// Called at construction and again after an invalidation. The old connections go first; a notifier
// that was not replaced would otherwise be connected twice and each change handled twice.
void ChatComposer::watchSources() {
    for (const QMetaObject::Connection& connection : std::as_const(m_sourceConnections))
        QObject::disconnect(connection);
    m_sourceConnections.clear();
    const auto changed = [this] { _onSourcesChanged(); };
    m_sourceConnections.append(
        connect(&m_container.read(systemSettingsProvider), &NotifierBase::stateChanged, this, changed));
    m_sourceConnections.append(
        connect(&m_container.read(messageSettingsProvider), &NotifierBase::stateChanged, this, changed));
    m_sourceConnections.append(
        connect(&m_container.read(chatDetailProvider(m_chatId)), &NotifierBase::stateChanged, this, changed));
}

// Chat details without a value count as not allowed, so they end the anonymous mode. Burn after
// read is only switched off by settings that are loaded and forbid it.
void ChatComposer::_onSourcesChanged() {
    if (!m_active)
        return;
    // A mode that is no longer allowed is switched off rather than kept for later.
    if (_anonymousSendMode && !anonymousSendAllowed())
        _anonymousSendMode = false;
    if (_burnAfterReadMode) {
        const SystemSettingsState& settings = m_container.read(systemSettingsProvider).state();
        if (settings.settings && !settings.settings->burnAfterReadEnabled())
            _burnAfterReadMode = false;
    }
    // Runs even if no mode changed, since the font size and the media right come from the same
    // sources.
    refreshComposer();
}

void ChatComposer::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The preview's accent and texts follow the window's theme.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        refreshComposer();
}

// The usual way to change a field that is shown: the change runs at once and the column is then
// redrawn from the fields. After dispose() the change is dropped entirely, so a late caller alters
// nothing.
void ChatComposer::_updateState(const std::function<void()>& change) {
    if (!m_active)
        return;
    change();
    refreshComposer();
}

// Derives the whole column from the fields and sources, so it can be called at any time and any
// number of times. It must not be made to depend on what the previous refresh showed; the pieces
// built on demand are checked for instead.
void ChatComposer::refreshComposer() {
    if (!m_active)
        return;
    if (_composerPendingSlot) {
        // The strip is built once and then kept. When the images are gone only the slot is hidden,
        // and the strip serves the next ones.
        if (!_pendingImages.isEmpty() && !_pendingStrip)
            _composerPendingSlot->layout()->addWidget(_buildPendingImagesPanel(_composerPendingSlot));
        _composerPendingSlot->setVisible(!_pendingImages.isEmpty());
    }
    refreshPendingImages();
    refreshMentionPicker();
    if (_composerReplyPreview) {
        // The cast holds because buildColumn() stores nothing but a ReplyEditPreview here. An edit
        // takes precedence over a reply, though startEdit() and startReply() each end the other.
        auto* preview = static_cast<ReplyEditPreview*>(_composerReplyPreview.data());
        if (_editingMessage)
            preview->show(true, _localizedText(u"Edit message"_s, u"编辑消息"_s, u"編輯訊息"_s),
                          _getMessagePreview(*_editingMessage));
        else if (_replyingTo)
            preview->show(false, _replyingTo->senderName, _getMessagePreview(*_replyingTo));
        else
            preview->hide();
    }
    refreshBanners();
    if (_composerAttachmentSlot) {
        auto* animation = qobject_cast<ClockAnimation*>(
            _composerAttachmentSlot->property("zuvaroAnimation").value<QObject*>());
        QLayout* slotLayout = _composerAttachmentSlot->layout();
        // While closing, the old panel is left in place so that there is something to see as the
        // slot shrinks; the animation's finished handler removes it.
        if (_showAttachmentPanel) {
            // Built again on each refresh while open, so the burn tile follows the mode.
            while (QLayoutItem* item = slotLayout->takeAt(0)) {
                if (QWidget* widget = item->widget()) {
                    // Its keys wait for the new panel, which takes them as it shows, rather than
                    // moving on to the next control of the window.
                    QWidget* focused = QApplication::focusWidget();
                    // isAncestorOf() does not count the widget itself, so that case is compared
                    // separately.
                    if (focused && (focused == widget || widget->isAncestorOf(focused)))
                        focused->clearFocus();
                    widget->hide();
                    widget->deleteLater();
                }
                delete item;
            }
            if (QWidget* panel = _buildInlineAttachmentOptions(_composerAttachmentSlot))
                slotLayout->addWidget(panel);
        }
        // The slot opens only if a panel was really built: with the flag on but no panel from the
        // hook, the target stays 0.
        const qreal target = _showAttachmentPanel && slotLayout->count() > 0 ? 1.0 : 0.0;
        // Refreshes come often, for instance with each settings change. Comparing targets lets a
        // run in progress finish instead of being started over.
        if (animation && animation->target() != target)
            animation->animateTo(target);
    }
    if (_inputBar) {
        // A full set of options is made each time, so no value from an earlier state lingers. In a
        // group that forbids anonymous messages the control is shown, but both the allowed and the
        // active flag are false.
        ChatInputBar::Options options;
        options.showsAnonymousControl = m_chatType == ChatType::group;
        options.isEmojiPickerOpen = _showEmojiPicker;
        options.isAttachmentPanelOpen = _showAttachmentPanel;
        options.isAnonymousActive = activeAnonymousSend();
        options.anonymousAllowed = anonymousSendAllowed();
        options.canSendMedia = _canCurrentUserSendMedia();
        options.fontSize = m_container.read(messageSettingsProvider).state().fontSize;
        options.hasPendingImages = !_pendingImages.isEmpty();
        _inputBar->setOptions(options);
    }
}

void ChatComposer::refreshBanners() {
    if (!_composerBanners)
        return;
    // Wish and right together: a mode that is on but not allowed shows no banner.
    const bool burn = isBurnAfterReadAllowed() && _burnAfterReadMode;
    const bool anonymous = activeAnonymousSend();
    auto* layout = static_cast<QVBoxLayout*>(_composerBanners->layout());
    if (burn && !_composerBurnBanner) {
        _composerBurnBanner = composerBanner(
            u"chat_burn_after_read_banner"_s, u"\U0001F525"_s,
            _translate(
                u"burn_after_read_banner"_s,
                _localizedText(
                    u"Burn after read is enabled. It will self-destruct after the recipient reads it"_s,
                    u"已开启阅后即焚，对方已读后自动销毁"_s, u"已開啟閱後即焚，對方已讀後自動銷毀"_s)),
            QColor(0xF9, 0x73, 0x16), _composerBanners);
        layout->insertWidget(0, _composerBurnBanner);  // above the anonymous one
    }
    if (anonymous && !_composerAnonymousBanner) {
        _composerAnonymousBanner = composerBanner(
            u"chat_anonymous_banner"_s, u"\U0001FAAA"_s,
            _localizedText(u"Anonymous messages are on. This message will be sent anonymously."_s,
                           u"匿名发言已开启，本条消息会以匿名身份发送"_s,
                           u"匿名發言已開啟，這則訊息會以匿名身份發送"_s),
            QColor(0x3B, 0x82, 0xF6), _composerBanners);
        layout->addWidget(_composerAnonymousBanner);
    }
    // A banner not built yet has nothing to hide, so it is skipped; one that was built is reused.
    if (_composerBurnBanner)
        _composerBurnBanner->setVisible(burn);
    if (_composerAnonymousBanner)
        _composerAnonymousBanner->setVisible(anonymous);
}

// Ends the composer's activity while the widget may live on. Safe to call twice, as the destructor
// does after an explicit call.
void ChatComposer::dispose() {
    if (!m_active)
        return;
    // Cleared before the rest, so that anything the following steps set off finds the composer
    // inactive and neither changes fields nor refreshes.
    m_active = false;
    for (const QMetaObject::Connection& connection : std::as_const(m_sourceConnections))
        QObject::disconnect(connection);
    m_sourceConnections.clear();
    disconnect(&m_container, nullptr, this, nullptr);
    m_membersWatch.reset();
    _inputFocusNode.attach(nullptr);
    // The microphone stops with the page.
    abandonVoiceRecording();
}

// ---- what it keeps ----

ChatInputBar* ChatComposer::inputBar() const {
    return _inputBar.data();
}

QString ChatComposer::text() const {
    return _messageController->toPlainText();
}

// The message is captured by value, so the composer's copy does not depend on the caller's. Focus
// is requested after the refresh, once the preview is up.
void ChatComposer::startReply(const MessageItem& message) {
    _updateState([this, message] {
        _replyingTo = message;
        _editingMessage.reset();  // a reply ends an edit in progress
    });
    _inputFocusNode.requestFocus();
}

// Without a reply nothing happens and no signal goes out. Otherwise the signal follows the change,
// so a listener that asks the composer already finds the reply gone.
void ChatComposer::cancelReply() {
    if (!_replyingTo)
        return;
    _updateState([this] { _replyingTo.reset(); });
    Q_EMIT replyCancelled();
}

// Sets the fields directly rather than through _updateState because the text has to change between
// them and the refresh. The edit is recorded before the text is set: setPlainText reports the
// change at once, and whoever hears it should already find the edit open.
void ChatComposer::startEdit(const MessageItem& message) {
    if (!m_active)
        return;
    // The composer belongs to the edit while it lasts: its text replaces what was typed.
    _replyingTo.reset();  // an edit answers nothing
    _editingMessage = message;
    // The text as it stood before the edit, kept beside the message until _cancelEdit() drops
    // both.
    _editingOriginalText = message.content;
    _messageController->setPlainText(message.content);
    refreshComposer();
    _inputFocusNode.requestFocus();
    // Typing then continues after the existing text.
    if (_inputBar)
        _inputBar->editor()->moveCursor(QTextCursor::End);
}

// Ends an edit on the user's behalf and reports it; _cancelEdit() does the same work without the
// signal. What was typed before the edit began is not brought back.
void ChatComposer::cancelEdit() {
    if (!_editingMessage || !m_active)
        return;
    _cancelEdit();
    Q_EMIT editCancelled();
}

void ChatComposer::clear() {
    _messageController->clear();
}

// Keeps the ids unique and in the order they were added; an empty id is ignored. Nothing on screen
// is drawn from this list here, so no refresh follows.
void ChatComposer::addMention(const QString& userId) {
    // Without a text of its own the id is always passed on.
    if (!userId.isEmpty() && !_mentionedUserIds.contains(userId))
        _mentionedUserIds.append(userId);
}

// Replaces the whole list rather than adding to it; an empty list hides the strip.
void ChatComposer::setPendingImages(const QList<PendingImage>& images) {
    _updateState([this, images] { _pendingImages = images; });
}

// Records the wish without checking the right. activeBurnAfterRead() combines the two, and the
// next change of a source clears a wish that loaded settings forbid.
void ChatComposer::setBurnAfterReadMode(bool on) {
    _updateState([this, on] { _burnAfterReadMode = on; });
}

// As with burn after read, the right is not checked here: in a private chat the flag can be set,
// yet activeAnonymousSend() stays false.
void ChatComposer::setAnonymousSendMode(bool on) {
    _updateState([this, on] { _anonymousSendMode = on; });
}

bool ChatComposer::hasInputFocus() const {
    return _inputFocusNode.hasFocus();
}

void ChatComposer::focusInput() {
    _inputFocusNode.requestFocus();
}

void ChatComposer::unfocusInput() {
    _inputFocusNode.unfocus();
}

void ChatComposer::dismissKeyboardAndPickers() {
    _inputFocusNode.unfocus();
    // With both pickers closed there is nothing to redraw, so the refresh is spared. Closing the
    // attachment panel this way still runs its shrinking animation.
    if (_showEmojiPicker || _showAttachmentPanel) {
        _updateState([this] {
            _showEmojiPicker = false;
            _showAttachmentPanel = false;
        });
    }
}

// ---- rights and modes ----

bool ChatComposer::isBurnAfterReadAllowed() const {
    const SystemSettingsState& state = m_container.read(systemSettingsProvider).state();
    // Settings that are not loaded count as allowing it, so the mode is usable before the server
    // has answered.
    return !state.settings || state.settings->burnAfterReadEnabled();
}

// Strict where burn after read is lenient: until the details are loaded the answer is no. Chats
// other than groups are refused without reading the details.
bool ChatComposer::anonymousSendAllowed() const {
    if (m_chatType != ChatType::group)
        return false;
    const std::optional<Chat> details = composerChatDetails(m_container, m_chatId);
    return details && details->allowAnonymous;
}

bool ChatComposer::activeBurnAfterRead() const {
    return _burnAfterReadMode && isBurnAfterReadAllowed();
}

bool ChatComposer::activeAnonymousSend() const {
    return _anonymousSendMode && anonymousSendAllowed();
}

// Lenient while the details are missing, so media is not blocked during loading. A private chat is
// never restricted here.
bool ChatComposer::_canCurrentUserSendMedia() const {
    const auto& details = m_container.read(chatDetailProvider(m_chatId)).state();
    if (!details.hasValue() || !details.value || !details.value->has_value())
        return true;  // not loaded yet
    const Chat& chat = **details.value;
    if (chat.type == ChatType::private_)
        return true;
    // A role of 2 or more overrides the chat's ban: with canSendMedia false, role 1 is refused and
    // role 2 may send.
    return chat.canSendMedia || chat.myRole >= 2;
}

// Tells the caller whether to go on and shows the warning itself, so a caller only has to stop on
// false. The refusal stands even if the warning cannot be shown.
bool ChatComposer::_ensureCanSendMedia() {
    if (_canCurrentUserSendMedia())
        return true;
    if (mounted()) {
        AppSnackBar::warning(
            this, _localizedText(u"This chat does not allow photos, videos, voice messages, or files."_s,
                                 u"当前会话已禁止发送图片、视频、语音和文件"_s,
                                 u"當前會話已禁止發送圖片、影片、語音和檔案"_s));
    }
    return false;
}

// Read from the container on each call, so a replaced notifier is picked up. The guarded pointer
// turns null if the notifier is destroyed while a caller still holds it across a wait.
QPointer<MessageListNotifier> ChatComposer::composerMessageList() const {
    return QPointer<MessageListNotifier>(&m_container.read(messageListProvider(m_chatId)));
}

QString ChatComposer::messagePreview(const MessageItem& message) {
    const auto text = [](const QString& en, const QString& zhCN, const QString& zhTW) {
        return chat_texts::localized(en, zhCN, zhTW);
    };
    // Photos, videos and voice messages get a fixed label, and any content they carry is not
    // shown. Types without a case of their own fall through to their content.
    switch (message.type) {
        case MessageItemType::image:
            return text(u"📷 Photo"_s, u"📷 图片"_s, u"📷 圖片"_s);
        case MessageItemType::video:
            return text(u"🎬 Video"_s, u"🎬 视频"_s, u"🎬 影片"_s);
        case MessageItemType::voice:
            return text(u"🎤 Voice message"_s, u"🎤 语音消息"_s, u"🎤 語音訊息"_s);
        case MessageItemType::file:
            // A missing and an empty file name are treated alike: "a.pdf" gives the clip sign and
            // "a.pdf", while "" gives the clip sign and the word for a file.
            return u"📎 "_s + (message.fileName && !message.fileName->isEmpty()
                                  ? *message.fileName
                                  : text(u"File"_s, u"文件"_s, u"檔案"_s));
        default:
            return message.content;
    }
}

// The edit is dropped before the text is emptied, so listeners to the text change no longer find
// an edit open.
void ChatComposer::_cancelEdit() {
    _updateState([this] {
        _editingMessage.reset();
        _editingOriginalText.reset();
    });
    // After dispose() the fields were left as they were, and the text is left alone as well.
    if (m_active)
        _messageController->clear();
}

}  // namespace zuvaro::app

#include "moc_chat_composer.cpp"
