#pragma once

#include "app/features/call/services/call_models.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QStackedLayout;

namespace zuvaro {
class ProviderContainer;
enum class AppLifecycleState;
}  // namespace zuvaro
namespace zuvaro::router {
class Router;
class RouterView;
}  // namespace zuvaro::router

namespace zuvaro::app {

class AppLockGatePage;
class RootRealtimeHandlers;
class SettingsFollower;
class StartupBindings;

// The application's root view: the router's pages, with the sheets and dialogs they open, inside
// the call and meeting overlays, the app-lock gate over everything while locked (what lies
// beneath it hidden, windows of their own closed), the themes, the language and the title. It
// reacts to the lifecycle, puts the incoming-call and call pages over the current route, and
// after the first frame ties the long-lived services together (StartupBindings) and installs
// the realtime handlers of the whole app (RootRealtimeHandlers).
class ZuvaroApp : public QWidget {
    Q_OBJECT

public:
    static const QString kIncomingCallRoute;  // "/incoming-call"
    static const QString kCallRoute;          // "/call"

    explicit ZuvaroApp(ProviderContainer& container, QWidget* parent = nullptr);
    ~ZuvaroApp() override;

    // The start-up bindings; start-up calls it once after the first frame.
    void onFirstFrame();

    ProviderContainer& container() const { return m_container; }
    router::Router& router() const { return m_router; }
    router::RouterView* routerView() const { return m_routerView; }
    // The page layer: the router's pages and the sheets and dialogs over them.
    QWidget* pageLayer() const { return m_pages; }
    StartupBindings& bindings() const { return *m_bindings; }
    RootRealtimeHandlers& handlers() const { return *m_handlers; }

    QString title() const { return m_title; }
    bool isLockGateShown() const;
    // The gate while locked, else none: each lock makes a fresh one.
    AppLockGatePage* lockGate() const;

    void showIncomingCallPage(const CallInfo& info, bool resetStack = false);
    void showCallPagePreservingStack();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onCallStateChanged();
    void autoNavigateToCall();
    void applyTheme();
    void updateTitle();
    void updateLockGate();
    void didChangeAppLifecycleState(AppLifecycleState state);
    void restoreCallViewAfterResume();
    void ensureBackgroundPersistence();

    ProviderContainer& m_container;
    router::Router& m_router;
    router::RouterView* m_routerView = nullptr;
    QWidget* m_pages = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_content = nullptr;  // every layer beneath the gate
    AppLockGatePage* m_lockGate = nullptr;
    QPointer<QWidget> m_focusBeforeLock;
    SettingsFollower* m_settings = nullptr;
    std::unique_ptr<StartupBindings> m_bindings;
    std::unique_ptr<RootRealtimeHandlers> m_handlers;

    bool m_autoNavigated = false;
    std::optional<CallState> m_previousCallState;
    QString m_title;
    bool m_firstFrameSeen = false;
};

}  // namespace zuvaro::app
