// The conversation page and the fixed parts of its state: creation, start-up with its first
// frame and staggered delayed steps, the three watches, the return to the foreground and the
// tear-down.
#include "app/features/chat/pages/chat_detail_page.h"

#include "app/core/services/auth/auth_service.h"
#include "app/core/services/realtime/app_lifecycle_provider.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_header.h"
#include "app/features/chat/pages/chat_detail_input_access.h"
#include "app/features/chat/pages/chat_detail_meetings.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/chat_detail_session_actions.h"
#include "app/features/chat/pages/chat_page_overlays.h"
#include "app/features/chat/pages/message_list_area.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "framework/app_lifecycle.h"
#include "framework/async.h"
#include "framework/clock.h"

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// The order matters: the arguments are stored first, because the state reads them through its page
// reference; then the state is created and started, and only then are the widgets built from it.
// The first-frame work that initState() queues runs from the event loop, so it finds the page
// complete.
ChatDetailPage::ChatDetailPage(ProviderContainer& container, const QString& chatId, const QString& chatName,
                               const std::optional<QString>& avatarUrl, ChatType chatType,
                               const std::optional<QString>& action, bool embedded,
                               const std::optional<QString>& messageId, const QString& viewKey,
                               QWidget* parent)
    : QWidget(parent)
    , m_chatId(chatId)
    , m_chatName(chatName)
    , m_avatarUrl(avatarUrl)
    , m_chatType(chatType)
    , m_action(action)
    , m_embedded(embedded)
    , m_messageId(messageId)
    , m_viewKey(viewKey) {
    setObjectName(u"ChatDetailPage"_s);
    m_state = new ChatDetailPageState(container, *this);
    m_state->initState();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_root = m_state->_buildChatDetailPage(this);
    layout->addWidget(m_root);
}

// The three steps have a fixed order: dispose() stops the work and cuts the signals, then the
// widgets go, then the state. Leaving the last two to Qt's clean-up of child objects would give up
// control over which goes first. The root may already be gone, in which case its pointer is null
// and the delete does nothing.
ChatDetailPage::~ChatDetailPage() {
    m_state->dispose();
    // The parts' widgets go while the state they read is still there.
    delete m_root.data();
    delete m_state;
}

// The chat id can't be changed here, because the watches, the subscription and the message list
// are tied to it; another chat needs another page. The rebuild is only queued, so the widgets
// still show the old values when this returns.
void ChatDetailPage::updateArguments(const QString& chatName, const std::optional<QString>& avatarUrl,
                                     ChatType chatType, const std::optional<QString>& action,
                                     const std::optional<QString>& messageId) {
    m_chatName = chatName;
    m_avatarUrl = avatarUrl;
    m_chatType = chatType;
    m_action = action;
    m_messageId = messageId;
    m_state->requestRebuild();
}

// ---- the state's fixed parts ----

ChatDetailPageState::ChatDetailPageState(ProviderContainer& container, ChatDetailPage& page)
    : QObject(&page), m_container(container), m_page(page) {
    // The helpers are created before the signals between them are connected, because some
    // connections below name another helper as the receiver and need its pointer at once.
    m_overlays = new ChatPageOverlays(&page, this);
    m_actions = new ChatMessageActions(container, page, this);
    m_realtime = new ChatRealtimeState(container, page, this);
    connect(m_realtime, &ChatRealtimeState::changed, this, &ChatDetailPageState::requestRebuild);
    // Typing concerns only the header, so it refreshes that part alone and spares the page a
    // rebuild.
    connect(m_realtime, &ChatRealtimeState::typingChanged, this, &ChatDetailPageState::_refreshHeader);
    m_session = new ChatSessionActions(container, page, this);
    connect(m_session, &ChatSessionActions::noticeRequested, this,
            [this](const QString& text, bool isError) { _showFloatingSnackBar(text, isError); });
    m_meetings = new ChatMeetingController(container, page, this);
    connect(m_meetings, &ChatMeetingController::activeMeetingChanged, this,
            &ChatDetailPageState::requestRebuild);
    connect(m_meetings, &ChatMeetingController::noticeRequested, this,
            [this](const QString& text, bool isError) { _showFloatingSnackBar(text, isError); });
    // A meeting may have started or ended while the connection was down, so a group asks again.
    // Other chat types skip this, as they do at start-up and on return to the foreground.
    connect(m_realtime, &ChatRealtimeState::reconnected, this, [this] {
        if (m_page.chatType() == ChatType::group)
            m_meetings->loadActiveMeeting();
    });
    connect(m_realtime, &ChatRealtimeState::messageJumpRequested, this,
            &ChatDetailPageState::_scrollToMessage);
    connect(m_actions, &ChatMessageActions::editRequested, this,
            [this](const MessageItem& message) { _handleEdit(message); });
    connect(m_actions, &ChatMessageActions::deleteRequested, this,
            [this](const MessageItem& message) { _playDeleteAnimation(message.id); });
    connect(m_actions, &ChatMessageActions::revokeRequested, this,
            [this](const MessageItem& message) { fireAndForget(_revokeMessage(message)); });
    connect(m_actions, &ChatMessageActions::forwardRequested, this,
            [this](const MessageItem& message) { _handleForward(message); });
    // The rule is handed over as a function, not as a result, so it is worked out for the message
    // in question each time it is asked.
    m_actions->setForwardRule([this](const MessageItem& message) { return _canForwardMessage(message); });
    connect(m_actions, &ChatMessageActions::saveAsRequested, this,
            [this](const MessageItem& message) { fireAndForget(_handleSaveAs(message)); });
    connect(m_actions, &ChatMessageActions::showInFolderRequested, this,
            [this](const MessageItem& message) { fireAndForget(_handleShowInFolder(message)); });
    connect(m_actions, &ChatMessageActions::openFileRequested, this,
            [this](const MessageItem& message) { fireAndForget(_handleOpenFile(message)); });
    connect(m_actions, &ChatMessageActions::selectRequested, this,
            [this](const MessageItem& message) { _enterSelectionMode(message); });
    connect(m_actions, &ChatMessageActions::replyRequested, this, [this](const MessageItem& message) {
        if (m_mounted && m_composer)
            m_composer->startReply(message);
    });
    connect(m_actions, &ChatMessageActions::callRequested, m_session, &ChatSessionActions::startCall);
    connect(m_actions, &ChatMessageActions::pinnedMessageChanged, m_realtime,
            &ChatRealtimeState::setPinnedMessage);
    connect(m_actions, &ChatMessageActions::noticeRequested, this,
            &ChatDetailPageState::_showFloatingSnackBar);
}

ChatDetailPageState::~ChatDetailPageState() = default;

void ChatDetailPageState::initState() {
    // Set before anything else, because rebuild requests, state changes and delayed steps are all
    // dropped while it is false.
    m_mounted = true;
    // 1. The application lifecycle.
    AppLifecycle& lifecycle = m_container.read(appLifecycleProvider);
    m_lifecycleConnection = connect(&lifecycle, &AppLifecycle::stateChanged, this,
                                    [this](AppLifecycleState state) { didChangeAppLifecycleState(state); });
    // 2. The list position and the composer text: the message area and the composer report
    // them once built.
    // 3. The chat's message list, watched while the page is shown.
    const Provider<MessageListNotifier>& list = messageListProvider(m_page.chatId());
    // The watch is kept in a member until dispose() resets it, and it is taken before loading
    // starts on the same list.
    m_messageListWatch = m_container.watch(list);
    fireAndForget(m_container.read(list).initialize());
    // 4. After the first frame.
    QPointer<ChatDetailPageState> self(this);
    // Queued, so it runs after the page's constructor has returned to the event loop, when the
    // widgets exist. The guarded pointer covers a page that is deleted before that.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) {
                self->_onFirstFrame();
            }
        },
        Qt::QueuedConnection);
    _watchSharedState();
}

// Starts the live parts and makes this the active, subscribed chat at once, then spreads the rest
// out so that the loads don't all compete with the opening. Counted from here in milliseconds: 500
// the requested call, 600 mark as read, 900 the jump to a message, 1200 the pinned message, 1600
// the announcement, 2200 the group's meeting, 2500 the contacts.
void ChatDetailPageState::_onFirstFrame() {
    if (!m_mounted) {
        return;
    }
    m_realtime->start();
    m_meetings->start();
    const QString chatId = m_page.chatId();
    m_container.read(chatListProvider).setActiveChatId(chatId);
    m_container.read(webSocketServiceProvider).subscribeChats(QStringList{chatId});
    _onPageRouteChanged();
    // An opened chat is typed into at once, unless a window above it (a sheet) holds the keys.
    if (m_composer && m_composer->isVisible()) {
        const QWidget* focus = QApplication::focusWidget();
        if (!focus || focus->window() == m_composer->window())
            m_composer->focusInput();
    }

    // Every delay counts from now; none is cancelled, each step checks the page first.
    _runWhenMounted(2500, [this] { fireAndForget(m_container.read(contactListProvider).initialize()); });
    _runWhenMounted(600, [this] { m_container.read(chatListProvider).markAsRead(m_page.chatId()); });
    _runWhenMounted(1200, [this] { m_realtime->loadPinnedMessage(); });
    _runWhenMounted(1600, [this] { m_realtime->loadLatestAnnouncement(); });
    const std::optional<QString> messageId = m_page.messageId();
    if (messageId && !messageId->isEmpty()) {
        // Copied now, because updateArguments() can replace the page's value before the 900 ms are
        // over; the jump goes to the message the page was opened for.
        const QString target = *messageId;
        _runWhenMounted(900, [this, target] { _scrollToMessage(target); });
    }
    if (m_page.chatType() == ChatType::group) {
        _runWhenMounted(2200, [this] { m_meetings->loadActiveMeeting(); });
    }
    if (const std::optional<QString> action = m_page.action()) {
        const QString requested = *action;
        _runWhenMounted(500, [this, requested] {
            // Other action texts match neither branch, and the step ends without effect.
            if (requested == u"call") {
                m_session->startCall(CallType::voice);
            } else if (requested == u"video") {
                m_session->startCall(CallType::video);
            }
        });
    }
    m_firstFrameDone = true;
}

// The guarded pointer covers a deleted state, and the mounted flag covers the time between
// dispose() and the deletion, when the object exists but its parts are shut down. Steps may
// therefore capture this without checks of their own, but they should read changing values inside
// the step, as it runs later.
void ChatDetailPageState::_runWhenMounted(int delayMs, std::function<void()> step) {
    QPointer<ChatDetailPageState> self(this);
    ClockTimer::singleShot(delayMs, this, [self, step = std::move(step)] {
        if (self && self->m_mounted) {
            step();
        }
    });
}

// Can be called again, and is whenever one of the two followed values is replaced. The old
// connections are cut first, as otherwise each call would add another set and one sign-in change
// would be handled several times.
void ChatDetailPageState::_watchSharedState() {
    for (const QMetaObject::Connection& connection : std::as_const(m_watchConnections)) {
        disconnect(connection);
    }
    m_watchConnections.clear();

    // 1. The signed-in user.
    AuthService& auth = m_container.read(authServiceProvider);
    // Remembered as the starting point for _onSignedInUserChanged(), which needs the previous id
    // to tell a switch of account from other changes.
    m_signedInUuid = auth.state().accountId();
    m_watchConnections.append(
        connect(&auth, &NotifierBase::stateChanged, this, [this] { _onSignedInUserChanged(); }));

    // 2. The chat details, also when they are fetched again.
    const Provider<ChatDetailNotifier>& details = chatDetailProvider(m_page.chatId());
    m_chatDetailWatch = m_container.watch(details);

    // 3. The server settings, also when a refresh replaced them (the composer follows both).
    m_settingsWatch = m_container.watch(systemSettingsProvider);

    m_watchConnections.append(
        connect(&m_container, &ProviderContainer::invalidated, this, [this](const ProviderBase* provider) {
            // A new value was built in place of the old one: follow it.
            if (provider == &chatDetailProvider(m_page.chatId()) || provider == &systemSettingsProvider) {
                QPointer<ChatDetailPageState> self(this);
                // Queued because _watchSharedState() disconnects the very connection this handler
                // is running on, so it has to wait until the handler has returned.
                QMetaObject::invokeMethod(
                    this,
                    [self] {
                        if (self && self->m_mounted) {
                            self->_watchSharedState();
                            // The header watches sources of its own. It has to move to the new
                            // values before it is refreshed, or it would draw from the old ones.
                            if (self->_headerBar)
                                self->_headerBar->watchSources();
                            self->_refreshHeader();
                        }
                    },
                    Qt::QueuedConnection);
            }
        }));
}

// Only a direct change from one account to another goes past the check: A to B loads the chat
// again, while A to empty, empty to B and A to A only store the id. The signal comes with every
// change of the sign-in state, so the last case has to be cheap.
void ChatDetailPageState::_onSignedInUserChanged() {
    const QString previous = m_signedInUuid;
    const QString current = m_container.read(authServiceProvider).state().accountId();
    m_signedInUuid = current;
    if (previous.isEmpty() || current.isEmpty() || previous == current) {
        return;
    }
    // The previous account's recording is not the next one's: the microphone stops.
    if (m_composer) {
        m_composer->abandonVoiceRecording();
    }
    QPointer<ChatDetailPageState> self(this);
    // Queued so that the signal's directly connected receivers have all run before the chat is set
    // up for the new account. The lists and services are then asked for afresh instead of being
    // carried over from before the change.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || !self->m_mounted) {
                return;
            }
            ProviderContainer& container = self->m_container;
            const QString chatId = self->m_page.chatId();
            container.read(chatListProvider).setActiveChatId(chatId);
            container.read(webSocketServiceProvider).subscribeChats(QStringList{chatId});
            fireAndForget(container.read(contactListProvider).initialize());
            const Provider<MessageListNotifier>& list = messageListProvider(chatId);
            // Replaces the watch taken for the previous account, so the page holds the list that
            // the container gives now, and that list is the one loaded next.
            self->m_messageListWatch = container.watch(list);
            fireAndForget(container.read(list).initialize());
            container.read(chatListProvider).markAsRead(chatId);
        },
        Qt::QueuedConnection);
}

QStringList ChatDetailPageState::registeredFrameTypes() const {
    return m_realtime->registeredFrameTypes() + m_meetings->registeredFrameTypes();
}

void ChatDetailPageState::startCall(CallType type) {
    m_session->startCall(type);
}

// While this is set, a return to the foreground refreshes only the chat details and skips the
// message sync. The return itself doesn't clear it, so whoever sets it has to reset it when the
// capture ends.
void ChatDetailPageState::setCapturingMedia(bool capturing) {
    _isCapturingMedia = capturing;
}

// Acts only on the return to the foreground. Messages are synced at once, and the lesser parts
// follow in steps: the pinned message after 900 ms, the chat details after 1200, and a group's
// meeting after 1600.
void ChatDetailPageState::didChangeAppLifecycleState(AppLifecycleState state) {
    if (state != AppLifecycleState::resumed || !m_mounted) {
        return;
    }
    const QString chatId = m_page.chatId();
    m_container.read(chatListProvider).setActiveChatId(chatId);
    if (_isCapturingMedia) {
        // Only the camera took the foreground.
        invalidateChatDetail(m_container, chatId);
        return;
    }
    MessageListNotifier& list = m_container.read(messageListProvider(chatId));
    // Switching off and on takes the list through a real change from inactive to active, which a
    // lone true wouldn't do for a list that is still active.
    list.setActive(false);
    list.setActive(true);
    fireAndForget(list.ensureReliableSync(u"app_resumed"_s));
    _runWhenMounted(900, [this] { m_realtime->loadPinnedMessage(); });
    if (m_page.chatType() == ChatType::group) {
        _runWhenMounted(1600, [this] { m_meetings->loadActiveMeeting(); });
    }
    _runWhenMounted(1200, [this] { invalidateChatDetail(m_container, m_page.chatId()); });
}

// The change runs at once and the rebuild later, so a caller can read the new value straight away
// while the widgets still show the old one. After the tear-down the change itself is skipped too,
// not just the rebuild.
void ChatDetailPageState::_updateState(const std::function<void()>& change) {
    if (!m_mounted) {
        return;
    }
    change();
    requestRebuild();
}

// Joins requests: three calls before control returns to the event loop lead to one _refreshPage(),
// which sees the result of all three.
void ChatDetailPageState::requestRebuild() {
    if (m_rebuildQueued || !m_mounted) {
        return;
    }
    m_rebuildQueued = true;
    QPointer<ChatDetailPageState> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) {
                return;
            }
            // Cleared before the refresh, so that a request made during it queues another round.
            // If it were cleared afterwards, that request would be dropped and its change not
            // shown.
            self->m_rebuildQueued = false;
            if (self->m_mounted) {
                self->_refreshPage();
            }
        },
        Qt::QueuedConnection);
}

// Called by the page's destructor while the widgets still exist; a second call returns at once.
// The chat is let go first, then the state counts as unmounted, then the recording and the parts
// stop, and the watches are released last, after the parts that may still read the watched values.
void ChatDetailPageState::dispose() {
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    // The message list lets go of the chat when the page goes without its exit clean-up
    // (an embedded page replaced by another chat's); the chat list forgets the chat only while
    // it still names this one, so the next page's choice stands.
    if (!_exitCleanupDone) {
        const QString chatId = m_page.chatId();
        const Provider<MessageListNotifier>& list = messageListProvider(chatId);
        // Checked first so that the tear-down deals only with a list the container still holds,
        // and doesn't ask for one that is gone.
        if (m_container.exists(list)) {
            m_container.read(list).setActive(false);
        }
        if (m_container.exists(chatListProvider)) {
            ChatListNotifier& chats = m_container.read(chatListProvider);
            if (chats.activeChatId() == chatId) {
                chats.setActiveChatId(std::nullopt);
            }
        }
    }
    // From here on, queued rebuilds, delayed steps and _updateState() do nothing, although the
    // object lives until the page deletes it.
    m_mounted = false;
    disconnect(m_lifecycleConnection);
    // The microphone stops with the page, without waiting.
    if (m_composer) {
        m_composer->abandonVoiceRecording();
    }
    // A deleted timer never fires; the realtime handlers go in registration order.
    delete _scrollUnfocusTimer.data();
    m_realtime->dispose();
    m_meetings->dispose();
    m_session->dispose();
    // The overlays, the parts and the watches report nothing more.
    m_overlays->clear();
    m_actions->dispose();
    if (m_messageArea) {
        // The signals are cut before the part is disposed of, so that anything it sends while
        // shutting down no longer reaches this state. The composer and the access area below
        // follow the same order.
        disconnect(m_messageArea.data(), nullptr, this, nullptr);
        m_messageArea->dispose();
    }
    if (m_composer) {
        disconnect(m_composer.data(), nullptr, this, nullptr);
        m_composer->dispose();
    }
    if (m_accessArea) {
        disconnect(m_accessArea.data(), nullptr, this, nullptr);
        m_accessArea->dispose();
    }
    for (const QMetaObject::Connection& connection : std::as_const(m_watchConnections))
        disconnect(connection);
    m_watchConnections.clear();
    if (_headerBar)
        _headerBar->dispose();
    disconnect(m_routeConnection);
    m_messageListWatch.reset();
    m_chatDetailWatch.reset();
    m_settingsWatch.reset();
}

}  // namespace zuvaro::app

#include "moc_chat_detail_page.cpp"
