#pragma once

#include "app/core/i18n/app_language.h"
#include "app/core/services/realtime/realtime_handler_registry.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>

class QLabel;

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
}  // namespace zuvaro

namespace zuvaro::app {

class ConnectionIndicator;
class KeyedView;
class NavRailItem;
class SystemSettingsNotifier;
class WebSocketService;
class AvatarWidget;
class ChatListNotifier;
template <typename T>
class NotifierWatch;

// The desktop home: the 68 px rail, the sidebar with the current tab's screen, a divider that
// resizes it, and the content area with the open conversation, the right-hand panel or the
// tab's empty state. What it shows comes from the desktop selection values; while it exists it
// holds the actions of the six hotkeys.
class HomeDesktopPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRailWidth = 68;
    static constexpr double kMinSidebarWidth = 260;
    static constexpr double kMaxSidebarWidth = 450;
    static constexpr int kPanelWidth = 360;

    explicit HomeDesktopPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~HomeDesktopPage() override;

    // The operations of the shell, as the rail and the hotkeys run them.
    void switchNavIndex(int index);
    void handleNewChat();
    void handleSearch();
    void navigateToNextChat();
    void navigateToPrevChat();
    void closeCurrentChat();
    int unreadChatCount() const;

    double sidebarWidth() const { return m_sidebarWidth; }
    // A divider drag step: adds `dx` and clamps to 260..450.
    void dragSidebarBy(double dx);
    // The end of a drag: saves the width 500 ms later unless another drag ends first.
    void endSidebarDrag();

    // What the content area shows now.
    enum class ContentMode { emptyState, panel, conversation, conversationWithPanel };
    ContentMode contentMode() const { return m_mode; }
    KeyedView* sidebar() const { return m_sidebar; }
    KeyedView* conversationHost() const { return m_conversation; }
    KeyedView* panelHost() const { return m_panel; }
    KeyedView* emptyStateHost() const { return m_empty; }
    QWidget* divider() const { return m_divider; }
    NavRailItem* chatsItem() const { return m_chatsItem; }
    NavRailItem* contactsItem() const { return m_contactsItem; }
    NavRailItem* portalItem() const { return m_portalItem; }
    NavRailItem* discoverItem() const { return m_discoverItem; }
    NavRailItem* walletItem() const { return m_walletItem; }
    // Pushes the wallet screen over the shell; its back arrow comes back here.
    void openWallet();
    ConnectionIndicator* connectionIndicator() const { return m_indicator; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildRail(QWidget* rail);
    void rebuild();
    void rebuildNow();
    void buildContent(const std::optional<QString>& chatId, int navIndex, AppLanguage language);
    void buildSidebar(int navIndex, bool portal);
    void moveAlongList(int step);
    void setupHotkeyCallbacks();
    void cleanupHotkeyCallbacks();
    void onAuthState();
    QCoro::Task<void> loadSidebarWidth();
    void applySidebarWidth();
    void updateConnectionIndicator();

    ProviderContainer& m_container;
    // A pong changes no state of the realtime service but carries the new latency.
    QPointer<WebSocketService> m_realtime;
    HandlerRegistration m_pongRegistration;
    std::unique_ptr<NotifierWatch<SystemSettingsNotifier>> m_settings;
    std::unique_ptr<NotifierWatch<ChatListNotifier>> m_chatList;
    double m_sidebarWidth = 320;
    std::unique_ptr<ClockTimer> m_saveTimer;
    bool m_rebuilding = false;
    bool m_dirty = false;
    bool m_portalFallbackScheduled = false;
    ContentMode m_mode = ContentMode::emptyState;
    std::optional<double> m_dragX;

    QWidget* m_railAvatarRing = nullptr;
    AvatarWidget* m_railAvatar = nullptr;
    NavRailItem* m_chatsItem = nullptr;
    NavRailItem* m_contactsItem = nullptr;
    NavRailItem* m_portalItem = nullptr;
    NavRailItem* m_discoverItem = nullptr;
    NavRailItem* m_walletItem = nullptr;
    NavRailItem* m_meItem = nullptr;
    ConnectionIndicator* m_indicator = nullptr;
    KeyedView* m_sidebar = nullptr;
    QWidget* m_divider = nullptr;
    QWidget* m_contentDivider = nullptr;
    KeyedView* m_conversation = nullptr;
    KeyedView* m_panel = nullptr;
    KeyedView* m_empty = nullptr;
};

}  // namespace zuvaro::app
