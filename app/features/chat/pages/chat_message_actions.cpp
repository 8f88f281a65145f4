// What the conversation does with one message: the tap on a bubble, the options menu and its
// actions (copy, reply, reaction, pin).
#include "app/features/chat/pages/chat_message_actions.h"

#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_texts.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/chat/providers/message_operations.h"
#include "app/features/chat/widgets/message_context_menu.h"
#include "app/features/favorites/favorite_message_service.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/json.h"
#include "framework/state/provider_container.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonObject>

#include <exception>

namespace zuvaro::app {

namespace {

// The fallback key is read only when the first is absent or null. A first key that is present but
// blank ends in no value, without a look at the fallback, and the caller then uses its own
// default.
std::optional<QString> readPinnedValue(const QJsonObject& data, QStringView key, QStringView fallbackKey) {
    QJsonValue value = data.value(key);
    if (value.isUndefined() || value.isNull())
        value = data.value(fallbackKey);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const QString text = json::asText(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

}  // namespace

// The container and the page are kept as references, so both must stay alive for as long as the
// methods here use them.
ChatMessageActions::ChatMessageActions(ProviderContainer& container, ChatDetailPage& page, QObject* parent)
    : QObject(parent)
    , m_container(container)
    , m_page(page)
    , _favoriteService(std::make_unique<FavoriteMessageService>(container.read(preferencesProvider),
                                                                container.read(tokenStorageProvider))) {}

ChatMessageActions::~ChatMessageActions() = default;

void ChatMessageActions::handleTap(const MessageItem& message) {
    // An empty function stands for a tap that does nothing, so it has to be tested before the
    // call; calling an empty std::function throws.
    if (const std::function<void()> tap = _buildMessageTapHandler(message))
        tap();
}

void ChatMessageActions::showOptions(const MessageItem& message, QPoint globalPosition) {
    // The coroutine takes its own copy of the message, so the caller's reference need not outlive
    // this call.
    fireAndForget(_showMessageOptions(message, globalPosition));
}

void ChatMessageActions::dispose() {
    // Nothing is cancelled here; this only clears the flag.
    m_active = false;
}

ChatMessageActions::MessageTapAction ChatMessageActions::messageTapActionFor(const MessageItem& message,
                                                                             ChatType chatType) {
    // Tested before the call rule, so a locked incoming burn message is revealed first whatever
    // its type. The sender's own burn messages do not match, and a call message in a chat that is
    // not private falls through to none.
    if (message.burnAfterRead && message.burnLocked && !message.isOutgoing)
        return MessageTapAction::revealBurn;
    if (message.type == MessageItemType::call && chatType == ChatType::private_)
        return MessageTapAction::redialCall;
    return MessageTapAction::none;
}

// The action is chosen now, but the returned function may run later. It therefore holds this
// object weakly and copies what it needs: the id alone for a reveal, the whole message for a
// redial.
std::function<void()> ChatMessageActions::_buildMessageTapHandler(const MessageItem& message) {
    const QPointer<ChatMessageActions> self(this);
    const MessageTapAction action = messageTapActionFor(message, m_page.chatType());
    if (action == MessageTapAction::revealBurn) {
        const QString messageId = message.id;
        return [self, messageId] {
            if (!self)
                return;
            MessageListNotifier& list = self->m_container.read(messageListProvider(self->m_page.chatId()));
            const std::optional<qint64> seconds = list.revealBurnMessage(messageId);
            // No seconds means that nothing was revealed, so no countdown is announced. The object
            // is checked a second time because the reveal call in between could have led to the
            // page going away.
            if (!seconds || !self || !self->mounted())
                return;
            const QString count = QString::number(*seconds);
            AppSnackBar::info(
                &self->m_page,
                chat_texts::localized(
                    QStringLiteral("Burn-after-read message opened. It will self-destruct in ") + count +
                        QStringLiteral(" second(s)."),
                    QStringLiteral("已查看阅后即焚消息，") + count + QStringLiteral(" 秒后自动销毁"),
                    QStringLiteral("已查看閱後即焚訊息，") + count + QStringLiteral(" 秒後自動銷毀")));
        };
    }
    if (action == MessageTapAction::redialCall) {
        return [self, message] {
            if (self)
                self->_redialFromCallMessage(message);
        };
    }
    return {};
}

// The kind of call is read from the message text: after lowering the case, "Video call" contains
// "video" and gives a video call. A text with none of the three words, an empty one included,
// gives a voice call.
void ChatMessageActions::_redialFromCallMessage(const MessageItem& message) {
    const QString content = message.content.toLower();
    const bool video = content.contains(QStringLiteral("视频")) || content.contains(QStringLiteral("視訊")) ||
                       content.contains(QStringLiteral("video"));
    Q_EMIT callRequested(video ? CallType::video : CallType::voice);
}

namespace {

// What the options read when the menu opens: the chat type, the chat details' role and pin
// right, the revoke window (2 minutes without settings), the time now and the built actions.
MessageOptionsContext messageOptionsContext(ProviderContainer& container, const ChatDetailPage& page,
                                            MessageMenuActions available) {
    MessageOptionsContext context;
    context.chatType = page.chatType();
    const AsyncValue<std::optional<Chat>>& details =
        container.read(chatDetailProvider(page.chatId())).state();
    // Two levels of optional: the outer one is empty while the details have no value, the inner
    // one when there is no chat in them. In both cases the role and the pin right keep the
    // defaults of the context.
    if (details.value && *details.value) {
        const Chat& chat = **details.value;
        context.myRole = chat.myRole;
        context.canPinMessages = chat.canPinMessages;
    }
    const SystemSettingsState& settings = container.read(systemSettingsProvider).state();
    context.revokeWindowMinutes = settings.settings ? settings.settings->revokeMessageMinutes() : 2;
    context.now = Clock::current().now();
    context.available = available;
    return context;
}

}  // namespace

// The menu is put together in stages: the table below gives the available actions, the context
// adds the state of the chat, offeredMessageActions narrows the set for this message, and only
// what remains gets a callback.
QCoro::Task<> ChatMessageActions::_showMessageOptions(MessageItem message, QPoint globalPosition) {
    // The actions the page has built, and what each runs. A later feature adds its row here and
    // the menu offers it wherever its rule allows.
    using MessageActionHandler = void (*)(ChatMessageActions&, const MessageItem&);
    // The table is built once and shared by every instance, so its handlers capture nothing and
    // get the object as an argument; that also lets the lambdas convert to plain function
    // pointers. Some rows do the work in this class, the others only emit a signal and leave the
    // work to whoever is connected.
    static const QList<std::pair<MessageMenuAction, MessageActionHandler>> builtMessageActions{
        {MessageMenuAction::reply,
         [](ChatMessageActions& state, const MessageItem& m) { state._handleReply(m); }},
        {MessageMenuAction::copy,
         [](ChatMessageActions& state, const MessageItem& m) { state._handleCopy(m); }},
        {MessageMenuAction::pin,
         [](ChatMessageActions& state, const MessageItem& m) { fireAndForget(state._handlePinMessage(m)); }},
        {MessageMenuAction::translate,
         [](ChatMessageActions& state, const MessageItem& m) {
             fireAndForget(state._handleTranslateMessage(m));
         }},
        {MessageMenuAction::favorite,
         [](ChatMessageActions& state, const MessageItem& m) {
             fireAndForget(state._toggleFavoriteMessage(m));
         }},
        {MessageMenuAction::edit,
         [](ChatMessageActions& state, const MessageItem& m) { Q_EMIT state.editRequested(m); }},
        {MessageMenuAction::revoke,
         [](ChatMessageActions& state, const MessageItem& m) { Q_EMIT state.revokeRequested(m); }},
        {MessageMenuAction::forward,
         [](ChatMessageActions& state, const MessageItem& m) { Q_EMIT state.forwardRequested(m); }},
        {MessageMenuAction::saveAs,
         [](ChatMessageActions& state, const MessageItem& m) { Q_EMIT state.saveAsRequested(m); }},
        {MessageMenuAction::showInFolder,
         [](ChatMessageActions& state, const MessageItem& m) { Q_EMIT state.showInFolderRequested(m); }},
        {MessageMenuAction::openFile,
         [](ChatMessageActions& state, const MessageItem& m) { Q_EMIT state.openFileRequested(m); }},
        {MessageMenuAction::select,
         [](ChatMessageActions& state, const MessageItem& m) { Q_EMIT state.selectRequested(m); }},
        {MessageMenuAction::delete_,
         [](ChatMessageActions& state, const MessageItem& m) { Q_EMIT state.deleteRequested(m); }},
    };
    // Derived from the table, so an action without a row cannot be offered by mistake and no
    // second list has to be kept in step.
    MessageMenuActions available;
    for (const auto& [action, handler] : builtMessageActions)
        available |= action;
    MessageOptionsContext optionsContext = messageOptionsContext(m_container, m_page, available);
    optionsContext.canTranslate = _canTranslateMessage(message);
    // Without a forward rule the result is false, so forwarding stays off until the owner has set
    // one.
    optionsContext.canForward = m_forwardRule && m_forwardRule(message);
    const MessageMenuActions offered = offeredMessageActions(message, optionsContext);
    const QPointer<ChatMessageActions> self(this);
    MessageContextMenuActions actions;
    // The reaction callback is set for each message, outside the table and its offered check.
    actions.onReaction = [self, message](const QString& emoji) {
        if (self)
            fireAndForget(self->_handleReaction(message, emoji));
    };
    for (const auto& [action, handler] : builtMessageActions) {
        if (!offered.testFlag(action))
            continue;
        // A named copy is needed because a lambda cannot capture a structured binding before
        // C++20.
        const MessageActionHandler run = handler;
        actions.callbackFor(action) = [self, message, run] {
            if (self)
                run(*self, message);
        };
    }
    ProviderContainer& providers = m_container;
    QWidget* context = &m_page;
    // The message is moved only here, after the callbacks above have captured their own copies;
    // moving it earlier would leave them with an emptied one. No member is touched after the wait,
    // so no check of self follows.
    co_await showMessageContextMenu(providers, context, std::move(message), std::move(actions),
                                    globalPosition);
}

// For a file the name is copied; a file whose name is missing or empty falls back to the content,
// as do all other types.
void ChatMessageActions::_handleCopy(const MessageItem& message) {
    const QString text =
        message.type == MessageItemType::file && message.fileName && !message.fileName->isEmpty()
            ? *message.fileName
            : message.content;
    QGuiApplication::clipboard()->setText(text);
    GlobalHaptics::light();
}

QCoro::Task<> ChatMessageActions::_handleReaction(MessageItem message, QString emoji) {
    GlobalHaptics::light();
    const QPointer<ChatMessageActions> self(this);
    const AuthState& auth = m_container.read(authServiceProvider).state();
    // The uuid and the nickname are copied out before the first wait, so the reference to the auth
    // state is not needed after it. Without a user both are empty.
    const QString uuid = auth.user ? auth.user->uuid : QString();
    const QString nickname = auth.user ? auth.user->nickname : QString();
    // Picking an emoji toggles it: if this user already gave a thumbs-up, choosing it again
    // removes it, while a heart is added beside it. The decision rests on the reactions in the
    // copy of the message taken when the menu was opened.
    bool alreadyGiven = false;
    for (const MessageReaction& reaction : message.reactions) {
        if (reaction.userId == uuid && reaction.emoji == emoji) {
            alreadyGiven = true;
            break;
        }
    }
    MessageListNotifier& list = m_container.read(messageListProvider(m_page.chatId()));
    bool ok = false;
    if (alreadyGiven)
        ok = co_await list.operations().removeReaction(message.id, emoji);
    else
        ok = co_await list.operations().addReaction(message.id, emoji, nickname);
    // Success ends without a notice, and so does a failure once the page has gone.
    if (ok || !self || !self->mounted())
        co_return;
    Q_EMIT self->noticeRequested(
        chat_texts::localized(QStringLiteral("Action failed"), QStringLiteral("操作失败"),
                              QStringLiteral("操作失敗")),
        true, 1000);
}

QCoro::Task<> ChatMessageActions::_handlePinMessage(MessageItem message) {
    const QPointer<ChatMessageActions> self(this);
    ChatService& chats = m_container.read(chatServiceProvider);
    const QString chatId = m_page.chatId();
    try {
        const api::ApiResponse<QJsonValue> reply = co_await chats.pinMessage(chatId, message.id);
        // Everything after the wait goes through self, as the object may have been destroyed or
        // disposed while the request ran.
        if (!self || !self->mounted())
            co_return;
        if (reply.code() != 0) {
            Q_EMIT self->noticeRequested(
                chat_texts::displayServerMessage(reply.message(), QStringLiteral("Failed to pin message"),
                                                 QStringLiteral("置顶失败"), QStringLiteral("置頂失敗")));
            co_return;
        }
        // The local preview and the local id are the defaults. The reply's data may be absent or
        // not an object, and each of the two fields falls back on its own, so a reply with just an
        // id still pairs it with the local text.
        const QString preview = self->_buildPinnedMessagePreview(message);
        QString pinnedId = message.id;
        QString pinnedText = preview;
        if (reply.data() && reply.data()->isObject()) {
            const QJsonObject data = reply.data()->toObject();
            pinnedId = _readPinnedMessageId(data).value_or(message.id);
            pinnedText = _readPinnedMessageText(data).value_or(preview);
        }
        // Emitted only after the server has accepted the pin, so a refused or failed request
        // leaves the shown pinned message as it was.
        Q_EMIT self->pinnedMessageChanged(pinnedId, pinnedText);
        Q_EMIT self->noticeRequested(chat_texts::localized(
            QStringLiteral("Message pinned"), QStringLiteral("消息已置顶"), QStringLiteral("訊息已置頂")));
    } catch (const std::exception&) {
        // The request may throw after the wait, when the object could already be gone, so it is
        // checked again before the signal.
        if (self && self->mounted())
            Q_EMIT self->noticeRequested(
                chat_texts::localized(QStringLiteral("Failed to pin message. Please try again."),
                                      QStringLiteral("置顶失败"), QStringLiteral("置頂失敗")));
    }
}

std::optional<QString> ChatMessageActions::_readPinnedMessageId(const QJsonObject& data) {
    return readPinnedValue(data, u"message_id", u"pinned_message_id");
}

std::optional<QString> ChatMessageActions::_readPinnedMessageText(const QJsonObject& data) {
    return readPinnedValue(data, u"message_text", u"pinned_message_text");
}

QString ChatMessageActions::_buildPinnedMessagePreview(const MessageItem& message) const {
    // Content wins over the type, so a photo with a caption is previewed by its caption; the
    // labels below serve messages whose content is blank.
    const QString text = message.content.trimmed();
    // A text of 100 UTF-16 units stays whole, while one of 101 is cut to 100 and gets three dots,
    // 103 in all.
    if (!text.isEmpty())
        return text.size() <= 100 ? text : text.left(100) + QStringLiteral("...");
    const auto label = [](const char* en, const char* zhCN, const char* zhTW) {
        return chat_texts::localized(QString::fromUtf8(en), QString::fromUtf8(zhCN), QString::fromUtf8(zhTW));
    };
    // There is no default case, so a compiler that checks enum switches can point out a new type
    // without a label. The return after the switch covers a value that matches no case.
    switch (message.type) {
        case MessageItemType::text:
            return label("[Message]", "[消息]", "[訊息]");
        case MessageItemType::image:
            return label("[Photo]", "[图片]", "[圖片]");
        case MessageItemType::video:
            return label("[Video]", "[视频]", "[影片]");
        case MessageItemType::audio:
        case MessageItemType::voice:
            return label("[Voice]", "[语音]", "[語音]");
        case MessageItemType::file: {
            // A missing name is treated like a blank one and gives the bare label; otherwise the
            // result reads like "[File] report.pdf".
            const QString name = message.fileName.value_or(QString()).trimmed();
            const QString file = label("[File]", "[文件]", "[檔案]");
            return name.isEmpty() ? file : file + QLatin1Char(' ') + name;
        }
        case MessageItemType::sticker:
        case MessageItemType::gif:
            return label("[Sticker]", "[表情]", "[表情]");
        case MessageItemType::location:
            return label("[Location]", "[位置]", "[位置]");
        case MessageItemType::contact:
            return label("[Contact]", "[名片]", "[名片]");
        case MessageItemType::poll:
            return label("[Poll]", "[投票]", "[投票]");
        case MessageItemType::system:
            return label("[System Message]", "[系统消息]", "[系統訊息]");
        case MessageItemType::call:
            return label("[Call]", "[通话]", "[通話]");
        case MessageItemType::redPacket:
            return label("[Red Packet]", "[红包]", "[紅包]");
        case MessageItemType::transfer:
            return label("[Transfer]", "[转账]", "[轉帳]");
    }
    return label("[Message]", "[消息]", "[訊息]");
}

void ChatMessageActions::_handleReply(const MessageItem& message) {
    // Refused before the signal is emitted, so those listening to replyRequested get no burn
    // message from here and need no rule of their own for it.
    if (message.burnAfterRead) {
        AppSnackBar::warning(
            &m_page, chat_texts::localized(QStringLiteral("Burn-after-read messages cannot be quoted"),
                                           QStringLiteral("阅后即焚消息不支持引用"),
                                           QStringLiteral("閱後即焚訊息不支援引用")));
        return;
    }
    GlobalHaptics::selection();
    Q_EMIT replyRequested(message);
}

}  // namespace zuvaro::app

#include "moc_chat_message_actions.cpp"
