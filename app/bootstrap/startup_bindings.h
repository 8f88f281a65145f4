#pragma once

#include "app/core/services/auth/auth_service.h"
#include "app/core/services/realtime/realtime_handler_registry.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace zuvaro::app {

class WebSocketService;
class ZuvaroApp;
struct ChatListState;

// What the root ties together after its first frame, as named start-up tasks at fixed
// moments (at once, 700 ms, 3.5 s, 5 s on the app's clock). Each task is timed under
// "app_startup.<name>"; one that throws is logged as "[App] <name> error: <error>" and the
// next one runs. Callbacks set here stay for the life of the root.
class StartupBindings : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kQueueAndAnnouncementDelay{700};
    static constexpr std::chrono::milliseconds kMeetingHandlersDelay{3500};
    static constexpr std::chrono::milliseconds kLateBindingsDelay{5000};
    static constexpr std::chrono::milliseconds kMissedMessageSyncDelay{900};
    static constexpr std::chrono::milliseconds kPushRegistrationDelay{2000};
    static constexpr std::chrono::milliseconds kNotificationTapDelay{300};

    // Runs inside every task before its body; a test makes one task throw with it.
    using TaskHook = std::function<void(const QString& name)>;

    explicit StartupBindings(ZuvaroApp& root);
    ~StartupBindings() override;

    void setTaskHook(TaskHook hook) { m_taskHook = std::move(hook); }

    void setupInitialBindingsAfterFirstFrame();
    // Starts the three timers; a root that is gone when one fires skips its group.
    void setupDeferredBindingsAfterFirstFrame();
    void runStartupTask(const QString& name, const std::function<void()>& task);

    // The unread total over pinned and regular chats, counting chats above 0 (muted ones too).
    static int computeUnreadChatCount(const ChatListState& state);
    void navigateToChat(const QString& chatId, const QString& chatType);
    // "private", "group" or "channel" as the chat list holds the chat; "private" otherwise.
    QString chatTypeOfListedChat(const QString& chatId);

    bool pushRegistrationFlag() const { return m_pushRegistered; }

private:
    void setupCallCallbacks();
    void setupUnreadBadgeSync();
    void bindUnreadBadge();
    void setupMissedMessageSync();
    void setupAppLockSync();
    void setupForceLogoutHandler();
    void bindApiTokenRefreshToWebSocket();
    void bindPhoneRequiredRedirect();
    void setupPushNotifications();
    void setupTrayPresentationSync();

    void syncUnreadBadgeCount(int count);
    void scheduleMissedMessageSync(std::chrono::milliseconds delay, const QString& reason, bool force);
    void schedulePushRegistration();
    void handleForceLogout(const QJsonObject& frame);

    ZuvaroApp& m_root;
    AuthService& m_auth;
    QPointer<WebSocketService> m_webSocket;
    TaskHook m_taskHook;

    // Each listener keeps the state it saw last; none before its first event.
    QPointer<QObject> m_missedSyncListener;
    QPointer<QObject> m_appLockListener;
    QPointer<QObject> m_trayListener;
    std::optional<AuthState> m_missedSyncPrevious;
    std::optional<AuthState> m_appLockPrevious;
    std::optional<int> m_unreadTotal;
    bool m_pushRegistered = false;
    HandlerRegistration m_forceLogoutRegistration;
};

}  // namespace zuvaro::app
