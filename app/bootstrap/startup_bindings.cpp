/*
 * Connects the application's services to each other after the first frame: sign-in state, chat
 * list, web socket, HTTP client, tray, notifications and router. One method makes the first group
 * of bindings at once, the other schedules the rest in three timed steps. Each binding runs as a
 * named, traced task, and an exception in one is logged without stopping the next. What remains
 * afterwards are signal connections and callbacks; several keep the previous value beside the new
 * one to tell a real change from a repeated signal.
 */
#include "app/bootstrap/startup_bindings.h"

#include "app/bootstrap/offline_queue_binding.h"
#include "app/bootstrap/root_realtime_handlers.h"
#include "app/bootstrap/settings_follower.h"
#include "app/bootstrap/zuvaro_app.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/desktop/desktop_notification_service.h"
#include "app/core/services/desktop/desktop_service_providers.h"
#include "app/core/services/desktop/notification_sound_service.h"
#include "app/core/services/desktop/push_notification_service.h"
#include "app/core/services/desktop/tray_service.h"
#include "app/core/services/device_service.h"
#include "app/core/services/performance_trace_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/features/app_lock/services/app_lock_service.h"
#include "app/features/call/services/call_service.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/json.h"
#include "framework/router/location.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QJsonArray>

#include <utility>

#include <exception>

using namespace Qt::StringLiterals;

namespace {
// The diagnostic sink takes a view; pieces joined in place become one text first.
}  // namespace

namespace zuvaro::app {

namespace {

// The status alone is not enough: an authenticated state with a missing or empty token does not
// count as signed in.
bool isSignedIn(const AuthState& state) {
    return state.status == AuthStatus::authenticated && state.token && !state.token->isEmpty();
}

// The list is held weakly because it can be disposed between scheduling and running. Exceptions
// end here in the log, since the caller starts this without awaiting it.
QCoro::Task<void> runMissedMessageSync(QPointer<ChatListNotifier> chatList, bool force, QString reason) {
    if (!chatList)
        co_return;
    try {
        co_await chatList->syncMissedMessages(force, reason);
    } catch (...) {
        zuvaro::debugPrint(u"[App] Missed message sync failed ("_s + reason + u"): "_s +
                           exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> forceLogout(QPointer<AuthService> auth, DeviceService* devices, QJsonObject frame) {
    try {
        // The wait for the device id can outlast the auth service, so that pointer is checked
        // after it and not before.
        const QString deviceId = co_await devices->getDeviceId();
        QStringList ids;
        // Ids are compared as text, so a device id sent as the number 12 matches "12". A frame
        // without "device_ids" gives an empty list and signs nobody out.
        for (const QJsonValue& value : frame.value(u"device_ids"_s).toArray())
            ids.append(json::asText(value));
        if (!auth || !ids.contains(deviceId))
            co_return;
        zuvaro::debugPrint(u"[App] Force logout triggered for this device"_s);
        co_await auth->logout();
    } catch (...) {
        zuvaro::debugPrint(u"[App] Force logout handler error: "_s + exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> clearSettingsAndReload(QPointer<ProviderContainer> container) {
    if (!container)
        co_return;
    // The cache is cleared before the provider is invalidated, so the rebuilt settings do not
    // start from the cached ones. The container is checked a second time because it can go during
    // the wait.
    co_await container->read(systemSettingsServiceProvider).clearCache();
    if (container)
        container->invalidate(systemSettingsProvider);
}

}  // namespace

StartupBindings::StartupBindings(ZuvaroApp& root)
    : QObject(&root)
    , m_root(root)
    , m_auth(root.container().read(authServiceProvider))
    , m_webSocket(&root.container().read(webSocketServiceProvider)) {}

StartupBindings::~StartupBindings() {
    // The registration ends while the other members are still alive, so no force_logout frame is
    // handled by a half-destroyed object.
    m_forceLogoutRegistration.reset();
}

void StartupBindings::runStartupTask(const QString& name, const std::function<void()>& task) {
    // The span starts before the hook, so the traced time includes it.
    PerformanceTraceSpan span =
        PerformanceTraceService::start(PerformanceTraceService::startupSpanName(name));
    try {
        // The hook runs inside the try: when it throws, the task is skipped and recorded as failed
        // like any other.
        if (m_taskHook)
            m_taskHook(name);
        // Only the synchronous part of a task is covered. A coroutine the task starts with
        // fireAndForget can go on after the span has ended, and its later errors do not reach the
        // catch below.
        task();
        span.end();
    } catch (...) {
        const QString error = exceptionText(std::current_exception());
        zuvaro::debugPrint(u"[App] "_s + name + u" error: "_s + error);
        span.fail(error);
    }
}

// To be called once per object: some of these tasks connect signals without removing an earlier
// connection, so a second call would make them react twice.
void StartupBindings::setupInitialBindingsAfterFirstFrame() {
    runStartupTask(u"setup_call_callbacks"_s, [this] { setupCallCallbacks(); });
    runStartupTask(u"setup_unread_badge_sync"_s, [this] { setupUnreadBadgeSync(); });
    runStartupTask(u"setup_missed_message_sync"_s, [this] { setupMissedMessageSync(); });
    runStartupTask(u"setup_app_lock_sync"_s, [this] { setupAppLockSync(); });
    runStartupTask(u"setup_force_logout_handler"_s, [this] { setupForceLogoutHandler(); });
    runStartupTask(u"bind_api_token_refresh_to_websocket"_s, [this] { bindApiTokenRefreshToWebSocket(); });
    runStartupTask(u"bind_phone_required_redirect"_s, [this] { bindPhoneRequiredRedirect(); });
}

void StartupBindings::setupDeferredBindingsAfterFirstFrame() {
    RootRealtimeHandlers& handlers = m_root.handlers();
    ProviderContainer& container = m_root.container();
    // The three delays all count from this call and not from one another. Each step runs its tasks
    // in the order written, and a failing one does not hold up the rest of its step.
    ClockTimer::singleShot(kQueueAndAnnouncementDelay, this, [this, &container, &handlers] {
        runStartupTask(u"bind_offline_message_queue"_s, [&container] { bindOfflineMessageQueue(container); });
        runStartupTask(u"setup_announcement_handler"_s, [&handlers] { handlers.setupAnnouncementHandler(); });
    });
    ClockTimer::singleShot(kMeetingHandlersDelay, this, [this, &handlers] {
        runStartupTask(u"setup_meeting_join_request_handler"_s,
                       [&handlers] { handlers.setupMeetingJoinRequestHandler(); });
        runStartupTask(u"setup_meeting_state_handlers"_s,
                       [&handlers] { handlers.setupMeetingStateHandlers(); });
    });
    ClockTimer::singleShot(kLateBindingsDelay, this, [this, &handlers] {
        runStartupTask(u"setup_discover_sync"_s, [&handlers] { handlers.setupDiscoverSync(); });
        runStartupTask(u"setup_push_notifications"_s, [this] { setupPushNotifications(); });
        runStartupTask(u"setup_meeting_invite_handler"_s,
                       [&handlers] { handlers.setupMeetingInviteHandler(); });
        runStartupTask(u"setup_tray_presentation_sync"_s, [this] { setupTrayPresentationSync(); });
    });
}

// ---- at once --------------------------------------------------------------------------

void StartupBindings::setupCallCallbacks() {
    // The call service keeps the callback, so the root and the notification service are held
    // weakly and checked at each call.
    QPointer<ZuvaroApp> root(&m_root);
    QPointer<DesktopNotificationService> toasts(&m_root.container().read(desktopNotificationServiceProvider));
    m_root.container()
        .read(callServiceProvider)
        .setIncomingCallCallback([root, toasts](const CallInfo& info) {
            // The payload is "call:17" for call id 17 and "call:" without an id; the tap callback
            // in setupPushNotifications knows the prefix and ignores such taps. The toast is
            // started without waiting, so the call page below is not held up by it.
            if (toasts)
                fireAndForget(toasts->showIncomingCallNotification(
                    info.peerName, info.isVideo(),
                    u"call:"_s + (info.callId ? QString::number(*info.callId) : QString())));
            if (root)
                root->showIncomingCallPage(info);
        });
}

// Counts of zero or less are skipped, so a negative one cannot lower the sum: pinned chats with 2
// and -1 and a regular one with 3 give 5.
int StartupBindings::computeUnreadChatCount(const ChatListState& state) {
    int total = 0;
    for (const QList<ChatItem>* chats : {&state.pinnedChats, &state.regularChats}) {
        for (const ChatItem& chat : *chats) {
            if (chat.unreadCount > 0)
                total += chat.unreadCount;
        }
    }
    return total;
}

void StartupBindings::syncUnreadBadgeCount(int count) {
    fireAndForget(m_root.container().read(trayServiceProvider).updateUnreadCount(count));
}

void StartupBindings::setupUnreadBadgeSync() {
    // The chat list is built anew for every signed-in account: follow each new one.
    connect(&m_root.container(), &ProviderContainer::invalidated, this, [this](const ProviderBase* provider) {
        if (provider == &chatListProvider)
            bindUnreadBadge();
    });
    bindUnreadBadge();
}

void StartupBindings::bindUnreadBadge() {
    ChatListNotifier& chatList = m_root.container().read(chatListProvider);
    const int total = computeUnreadChatCount(chatList.state());
    // A total is never negative, so -1 stands for "nothing sent yet" and the first binding sends
    // even a 0. After a rebuild, a new list with the same total as the old one sends nothing.
    if (total != m_unreadTotal.value_or(-1))
        syncUnreadBadgeCount(total);
    m_unreadTotal = total;
    // The list is captured by reference, which holds because only its own signal runs this
    // callback.
    connect(&chatList, &NotifierBase::stateChanged, this, [this, &chatList] {
        const int previous = m_unreadTotal.value_or(-1);
        const int next = computeUnreadChatCount(chatList.state());
        // Stored before the count is sent, so a change that arrives during the sending is compared
        // with the new total.
        m_unreadTotal = next;
        if (next != previous)
            syncUnreadBadgeCount(next);
    });
}

void StartupBindings::scheduleMissedMessageSync(std::chrono::milliseconds delay, const QString& reason,
                                                bool force) {
    // The list of this moment is captured, not looked up after the delay: if it has been disposed
    // by then, the sync does nothing.
    QPointer<ChatListNotifier> chatList(&m_root.container().read(chatListProvider));
    ClockTimer::singleShot(delay, this, [this, chatList, reason, force] {
        // Checked after the delay, because the user can sign out while the timer runs.
        if (!isSignedIn(m_auth.state()))
            return;
        fireAndForget(runMissedMessageSync(chatList, force, reason));
    });
}

void StartupBindings::setupMissedMessageSync() {
    // Deleting the listener object cuts the connection made for it, so running the setup again
    // leaves one listener and not two. Clearing the previous state makes the next call count as
    // the first one.
    delete m_missedSyncListener;
    m_missedSyncListener = new QObject(this);
    m_missedSyncPrevious.reset();
    const auto onChange = [this] {
        const AuthState next = m_auth.state();
        // Takes the old state out and stores the new one in a single step, before any return, so
        // states that start no sync are remembered too.
        const std::optional<AuthState> previous = std::exchange(m_missedSyncPrevious, next);
        if (!isSignedIn(next))
            return;
        // Signed in at the first call gives "startup_auth_ready". A start that is still loading at
        // that point is stored as the previous state and ends as "login_auth_ready". Authenticated
        // after authenticated, as when only the token changes, schedules nothing.
        if (!previous)
            scheduleMissedMessageSync(kMissedMessageSyncDelay, u"startup_auth_ready"_s, true);
        else if (previous->status != AuthStatus::authenticated)
            scheduleMissedMessageSync(kMissedMessageSyncDelay, u"login_auth_ready"_s, true);
    };
    connect(&m_auth, &NotifierBase::stateChanged, m_missedSyncListener, onChange);
    // The connection reports only later changes; this call handles the state already reached.
    onChange();
}

void StartupBindings::setupAppLockSync() {
    // The same replaceable listener as in setupMissedMessageSync, with a previous state of its
    // own.
    delete m_appLockListener;
    m_appLockListener = new QObject(this);
    m_appLockPrevious.reset();
    AppLockService& appLock = m_root.container().read(appLockServiceProvider);
    const auto onChange = [this, &appLock] {
        const AuthState next = m_auth.state();
        const std::optional<AuthState> previous = std::exchange(m_appLockPrevious, next);
        switch (next.status) {
            case AuthStatus::authenticated:
                // The argument is true on the first call and whenever the state before was not
                // authenticated, and false for a repeated signal while signed in. Going from
                // authenticated through loading back to authenticated gives true again.
                fireAndForget(appLock.initialize(!previous || previous->status != AuthStatus::authenticated));
                break;
            case AuthStatus::unauthenticated:
                fireAndForget(appLock.reset());
                break;
            // Neither state decides whether somebody is signed in, so the lock is left as it is.
            case AuthStatus::initial:
            case AuthStatus::loading:
                break;
        }
    };
    connect(&m_auth, &NotifierBase::stateChanged, m_appLockListener, onChange);
    onChange();
}

void StartupBindings::setupForceLogoutHandler() {
    // A registration with an id is kept, so a second call adds no second handler.
    if (!m_forceLogoutRegistration.id().isEmpty() || !m_webSocket)
        return;
    m_forceLogoutRegistration = m_webSocket->registerHandler(
        u"force_logout"_s, [self = QPointer<StartupBindings>(this)](const QJsonObject& frame) {
            if (self)
                self->handleForceLogout(frame);
        });
}

void StartupBindings::handleForceLogout(const QJsonObject& frame) {
    fireAndForget(
        forceLogout(QPointer<AuthService>(&m_auth), &m_root.container().read(deviceServiceProvider), frame));
}

// The HTTP client gets new access tokens by itself; this connection hands each one to the web
// socket service, which would otherwise not learn of it from here.
void StartupBindings::bindApiTokenRefreshToWebSocket() {
    api::ApiClient& client = m_root.container().read(apiClientProvider);
    connect(&client, &api::ApiClient::accessTokenRefreshed, this, [this](const QString& token) {
        zuvaro::debugPrint(u"[App] HTTP token refreshed -> WebSocket reconnect"_s);
        if (m_webSocket)
            m_webSocket->applyRefreshedHttpToken(token);
    });
}

void StartupBindings::bindPhoneRequiredRedirect() {
    api::ApiClient& client = m_root.container().read(apiClientProvider);
    connect(&client, &api::ApiClient::phoneBindRequired, this, [this] {
        // The settings are reloaded on each such signal, even when the page is already open, which
        // is why this stands before the return below.
        fireAndForget(clearSettingsAndReload(QPointer<ProviderContainer>(&m_root.container())));
        // Several requests can raise the signal in a row; only the first one navigates. The path
        // alone is compared, so a query on the current location makes no difference.
        if (router::Location::parse(m_root.router().location()).path() == u"/bind-phone"_s)
            return;
        m_root.router().go(u"/bind-phone"_s);
    });
}

// ---- at 5 s ---------------------------------------------------------------------------

void StartupBindings::navigateToChat(const QString& chatId, const QString& chatType) {
    // Any type other than "group" and "channel" becomes "private", so the query carries one of
    // three fixed words and needs no encoding, unlike the id.
    const QString type = chatType == u"group"_s     ? u"group"_s
                         : chatType == u"channel"_s ? u"channel"_s
                                                    : u"private"_s;
    m_root.router().push(u"/chat/"_s + router::encodePathSegment(chatId) + u"?type="_s + type);
}

QString StartupBindings::chatTypeOfListedChat(const QString& chatId) {
    // A chat the list does not hold opens as private, as the server's own links do.
    for (const ChatItem& chat : m_root.container().read(chatListProvider).state().allChats()) {
        // The name found here still passes through the mapping in navigateToChat, which settles
        // any type it does not know as private.
        if (chat.id == chatId)
            return chatItemTypeName(chat.type);
    }
    return u"private"_s;
}

void StartupBindings::schedulePushRegistration() {
    ProviderContainer& container = m_root.container();
    // The two calls are started one after the other without waiting, so a slow or failed
    // registration does not hold back the sound settings.
    ClockTimer::singleShot(kPushRegistrationDelay, this, [&container] {
        fireAndForget(container.read(pushNotificationServiceProvider).registerDevice());
        fireAndForget(container.read(notificationSoundServiceProvider).syncSettingsToServer());
    });
}

void StartupBindings::setupPushNotifications() {
    // Both notification services keep a callback made here, so this object is captured weakly.
    QPointer<StartupBindings> self(this);
    m_root.container()
        .read(desktopNotificationServiceProvider)
        .setTapCallback([self](const std::optional<QString>& payload) {
            // Incoming calls are shown by the call view, not by their toast.
            if (!self || !payload || payload->isEmpty() || payload->startsWith(u"call:"_s))
                return;
            const QString chatId = *payload;
            // The type is looked up when the timer fires and not at the tap, which gives the chat
            // list that much more time to hold the chat.
            ClockTimer::singleShot(kNotificationTapDelay, self, [self, chatId] {
                if (self)
                    self->navigateToChat(chatId, self->chatTypeOfListedChat(chatId));
            });
        });
    // A remote tap brings the chat type with it, so it needs neither the lookup nor the delay.
    m_root.container()
        .read(pushNotificationServiceProvider)
        .installRemoteTapHandler([self](const QString& chatId, const QString& chatType) {
            if (self)
                self->navigateToChat(chatId, chatType);
        });
    connect(&m_auth, &NotifierBase::stateChanged, this, [this] {
        const AuthState state = m_auth.state();
        if (state.status == AuthStatus::authenticated) {
            // One registration per sign-in: repeated authenticated signals stop here, and the
            // initial and loading states leave the flag alone.
            if (m_pushRegistered)
                return;
            m_pushRegistered = true;
            schedulePushRegistration();
        } else if (state.status == AuthStatus::unauthenticated) {
            // Clearing the flag lets the next sign-in register again. The chat list is emptied,
            // and the 0 goes to the tray directly, without the comparison with m_unreadTotal.
            m_pushRegistered = false;
            m_root.container().read(chatListProvider).reset();
            syncUnreadBadgeCount(0);
        }
    });
    // The connection above reports only later changes, so a user already signed in is registered
    // here. Setting the flag keeps the next signal from registering a second time.
    if (m_auth.state().status == AuthStatus::authenticated) {
        m_pushRegistered = true;
        schedulePushRegistration();
    }
}

void StartupBindings::setupTrayPresentationSync() {
    TrayService& tray = m_root.container().read(trayServiceProvider);
    fireAndForget(tray.refreshLabels());
    // The old listener takes its connections and its SettingsFollower child with it, so a repeated
    // setup does not refresh the labels twice for one change.
    delete m_trayListener;
    m_trayListener = new QObject(this);

    LanguageNotifier& language = m_root.container().read(languageProvider);
    // Shared because connect() stores a copy of the lambda while onLanguage() below runs the
    // original; both must see the same previous value.
    auto previousLanguage = std::make_shared<std::optional<AppLanguage>>();
    const auto onLanguage = [&language, &tray, previousLanguage] {
        const AppLanguage next = language.state();
        // An empty optional differs from every language, so the direct call below refreshes the
        // labels; after that only a real change does.
        if (*previousLanguage != next)
            fireAndForget(tray.refreshLabels());
        *previousLanguage = next;
    };
    connect(&language, &NotifierBase::stateChanged, m_trayListener, onLanguage);
    onLanguage();

    auto* settings = new SettingsFollower(m_root.container(), m_trayListener);
    // A missing or unloaded value counts as none, the previous one too at first.
    auto previousName = std::make_shared<std::optional<QString>>();
    // Settings that change without a new display name refresh nothing. None after none is equal
    // too, so the direct call below does nothing while the settings are loading; the step from
    // none to a loaded name refreshes the labels.
    const auto onSettings = [settings, &tray, previousName] {
        const std::optional<QString> next = settings->displayName();
        if (next != *previousName)
            fireAndForget(tray.refreshLabels());
        *previousName = next;
    };
    connect(settings, &SettingsFollower::changed, m_trayListener, onSettings);
    onSettings();
}

}  // namespace zuvaro::app

#include "moc_startup_bindings.cpp"
