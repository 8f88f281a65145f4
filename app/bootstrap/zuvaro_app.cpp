#include "app/bootstrap/zuvaro_app.h"

#include "app/bootstrap/root_realtime_handlers.h"
#include "app/bootstrap/settings_follower.h"
#include "app/bootstrap/startup_bindings.h"
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/router/app_router.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/desktop/background_service.h"
#include "app/core/services/desktop/desktop_service_providers.h"
#include "app/core/services/desktop/hotkey_service.h"
#include "app/core/services/desktop/tray_service.h"
#include "app/core/services/offline_queue/offline_message_queue.h"
#include "app/core/services/offline_queue/offline_message_queue_provider.h"
#include "app/core/services/realtime/app_lifecycle_provider.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/system_color_scheme.h"
#include "app/core/theme/theme_mode_notifier.h"
#include "app/features/app_lock/pages/app_lock_gate_page.h"
#include "app/features/app_lock/services/app_lock_service.h"
#include "app/features/call/pages/call_page.h"
#include "app/features/call/pages/incoming_call_page.h"
#include "app/features/call/services/call_service.h"
#include "app/features/call/widgets/call_overlay_wrapper.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/meeting/widgets/meeting_overlay_wrapper.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/web_view_slot.h"
#include "app/shared/widgets/key_focus.h"
#include "app/shared/widgets/modal_cover.h"
#include "app/shared/widgets/overlay_layer.h"
#include "app/shared/widgets/snack_bar_host.h"
#include "engine/method_channel.h"
#include "framework/app_lifecycle.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/router/router.h"
#include "framework/router/router_view.h"
#include "framework/state/provider_container.h"

#include <QApplication>
#include <QCborMap>
#include <QDialog>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// The diagnostic sink takes a view; pieces joined in place become one text first.
}  // namespace

namespace zuvaro::app {

const QString ZuvaroApp::kIncomingCallRoute = u"/incoming-call"_s;
const QString ZuvaroApp::kCallRoute = u"/call"_s;

namespace {

QCoro::Task<void> sendWindowTitle(QString title) {
    // The window belongs to the host; its title goes through the window manager.
    QCborMap arguments;
    arguments.insert(u"title"_s, title);
    co_await engine::MethodChannel(u"window_manager"_s).invokeMethod(u"setTitle"_s, arguments);
}

QCoro::Task<void> restoreCallView(QPointer<ZuvaroApp> root, QPointer<CallService> calls) {
    co_await calls->restoreIncomingCallFromSystem();
    if (!root || !calls)
        co_return;
    co_await calls->syncActiveCallStateWithServer();
    if (!root || !calls)
        co_return;
    const CallServiceState state = calls->state();
    if (state.isActive())
        root->showCallPagePreservingStack();
    else if (state.state == CallState::incoming && state.callInfo)
        root->showIncomingCallPage(*state.callInfo, true);
}

// Windows of their own lie outside the root and no gate covers them: popups (menus, a list's
// drop-down, the tray's menu), tooltip windows (a floating toast) and dialogs that are windows
// (the file picker) close as the lock engages, as if cancelled.
bool isUncoveredWindow(const QWidget* top, const QWidget* main) {
    if (!top->isWindow() || top == main)
        return false;
    const Qt::WindowType type = top->windowType();
    return type == Qt::Popup || type == Qt::ToolTip || qobject_cast<const QDialog*>(top);
}

void closeUncoveredWindow(QWidget* top) {
    if (auto* dialog = qobject_cast<QDialog*>(top))
        dialog->reject();
    else
        top->close();
}

void closeWindowsBesides(const QWidget* main) {
    for (int left = 16; left > 0; --left) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        popup->close();
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && isUncoveredWindow(top, main))
            closeUncoveredWindow(top);
    }
}

// The surface of the page layer that takes the keys once the lock lifts: the topmost card,
// sheet or page pushed over the pages, each covering the whole layer; none when only the pages
// show.
QWidget* topmostSurface(const QWidget* layer, const QWidget* pages) {
    const QObjectList& children = layer->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto* widget = qobject_cast<QWidget*>(*it);
        if (!widget || widget == pages || widget->isWindow() || !widget->isVisibleTo(layer))
            continue;
        if (widget->geometry().contains(layer->rect()))
            return widget;
    }
    return nullptr;
}

// Where the keys go inside `surface`: the control it last focused, else its first text field,
// else its first control (a card that takes the focus itself, as a dialog does, is no control
// while it holds one).
QWidget* keyTargetIn(QWidget* surface) {
    const auto takesKeys = [surface](QWidget* widget) {
        return widget && surface->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) &&
               widget->isVisibleTo(surface) && widget->isEnabled();
    };
    if (takesKeys(surface->focusWidget()))
        return surface->focusWidget();
    QList<QWidget*> controls;
    // The window's whole chain, in its order: a card moved into its layer keeps its place there.
    QWidget* start = surface->window();
    for (QWidget* next = start->nextInFocusChain(); next && next != start; next = next->nextInFocusChain()) {
        if (!takesKeys(next))
            continue;
        if (next->testAttribute(Qt::WA_InputMethodEnabled))
            return next;
        controls.append(next);
    }
    for (QWidget* control : std::as_const(controls)) {
        const bool holdsOne = std::any_of(controls.cbegin(), controls.cend(), [control](QWidget* other) {
            return other != control && control->isAncestorOf(other);
        });
        if (!holdsOne)
            return control;
    }
    return surface->focusPolicy() != Qt::NoFocus ? surface : nullptr;
}

QCoro::Task<void> keepRunningInBackground(QPointer<ProviderContainer> container) {
    try {
        if (!container)
            co_return;
        const bool running = co_await container->read(backgroundServiceProvider).isRunning();
        if (!running && container)
            co_await container->read(backgroundServiceProvider).start();
    } catch (...) {
        // Nothing to do about it; the process keeps running on the desktop anyway.
    }
}

}  // namespace

ZuvaroApp::ZuvaroApp(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_router(container.read(appRouterProvider)) {
    setObjectName(u"zuvaroApp"_s);
    setAutoFillBackground(true);
    // Before any widget is asked for: the rows, bubbles and pages that paint themselves, and the
    // buttons that show only an icon, answer a screen reader through their own interfaces.
    installAccessibleInterfaces();
    installReturnPressesButtons();

    // From bottom to top: the pages with the sheets and dialogs they open (the page layer), the
    // call chip, the meeting chip, the lock gate.
    auto* layout = new QStackedLayout(this);
    layout->setStackingMode(QStackedLayout::StackAll);
    m_routerView = new router::RouterView(m_router);
    m_pages = new QWidget;
    m_pages->setObjectName(u"rootPageLayer"_s);
    markOverlayLayer(m_pages);
    auto* pages = new QVBoxLayout(m_pages);
    pages->setContentsMargins(0, 0, 0, 0);
    pages->addWidget(m_routerView);
    // The one snack bar host of every page: over the pages and the sheets and dialogs they open,
    // beneath the chips and the gate.
    SnackBarHost::install(m_pages);
    auto* calls = new CallOverlayWrapper(container, m_pages);
    m_content = new MeetingOverlayWrapper(container, calls);
    layout->addWidget(m_content);
    m_stack = layout;
    // The shell's hotkeys do nothing while the lock is on, nor while a modal covers the pages (a
    // sheet, a dialog's card, the incoming call) or a dialog window is open.
    const QPointer<ZuvaroApp> self(this);
    container.read(hotkeyServiceProvider).setKeyDownGuard([&container, self] {
        return !container.read(appLockServiceProvider).state().isLocked && self && !isModalOpenIn(self) &&
               !QApplication::activeModalWidget();
    });

    m_settings = new SettingsFollower(container, this);
    m_bindings = std::make_unique<StartupBindings>(*this);
    m_handlers = std::make_unique<RootRealtimeHandlers>(*this);

    connect(&container.read(themeModeProvider), &NotifierBase::stateChanged, this, &ZuvaroApp::applyTheme);
    connect(&container.read(systemColorSchemeProvider), &NotifierBase::stateChanged, this,
            &ZuvaroApp::applyTheme);
    connect(&container.read(languageProvider), &NotifierBase::stateChanged, this, &ZuvaroApp::updateTitle);
    connect(m_settings, &SettingsFollower::changed, this, &ZuvaroApp::updateTitle);
    connect(&container.read(appLockServiceProvider), &NotifierBase::stateChanged, this,
            &ZuvaroApp::updateLockGate);
    connect(&container.read(callServiceProvider), &NotifierBase::stateChanged, this,
            &ZuvaroApp::onCallStateChanged);
    connect(&container.read(appLifecycleProvider), &AppLifecycle::stateChanged, this,
            &ZuvaroApp::didChangeAppLifecycleState);

    // The offline queue sends only for the signed-in account, on the realtime service's
    // connectivity monitor (a second monitor would take the channel's events away from it).
    OfflineMessageQueue& queue = container.read(offlineMessageQueueProvider);
    queue.setConnectivityMonitor(container.read(webSocketServiceProvider).connectivityMonitor());
    AuthService& auth = container.read(authServiceProvider);
    queue.setAccountId(auth.state().accountId());
    connect(&auth, &NotifierBase::stateChanged, &queue,
            [&auth, &queue] { queue.setAccountId(auth.state().accountId()); });
    // A call does not outlive the session it belongs to: signing out hangs it up (its media,
    // the microphone among them, go with it), and its screens follow the controller.
    connect(&auth, &NotifierBase::stateChanged, this, [this, &auth] {
        if (auth.state().status != AuthStatus::unauthenticated)
            return;
        CallService& calls = m_container.read(callServiceProvider);
        if (isCallActive(calls.state().state))
            fireAndForget(calls.endCall());
    });

    applyTheme();
    updateTitle();
    updateLockGate();
    onCallStateChanged();
}

ZuvaroApp::~ZuvaroApp() {
    // The handlers and subscriptions go before the widgets they reach.
    m_handlers.reset();
    m_bindings.reset();
}

void ZuvaroApp::onFirstFrame() {
    if (m_firstFrameSeen)
        return;
    m_firstFrameSeen = true;
    m_bindings->setupInitialBindingsAfterFirstFrame();
    m_bindings->setupDeferredBindingsAfterFirstFrame();
}

bool ZuvaroApp::isLockGateShown() const {
    return m_lockGate && !m_lockGate->isHidden();
}

AppLockGatePage* ZuvaroApp::lockGate() const {
    return m_lockGate;
}

void ZuvaroApp::applyTheme() {
    const Brightness system = m_container.read(systemColorSchemeProvider).state();
    const ThemeMode mode = m_container.read(themeModeProvider).state();
    AppTheme::forBrightness(resolveBrightness(mode, system)).applyToApplication();
}

void ZuvaroApp::updateTitle() {
    // Building the texts makes the watched language the current one of the text table.
    const AppLocalizations texts(m_container.read(languageProvider).state());
    const std::optional<QString> name = m_settings->displayName();
    const QString title = name && !name->isEmpty() ? *name : texts.appName();
    if (title == m_title)
        return;
    m_title = title;
    QWidget::setWindowTitle(title);
    fireAndForget(sendWindowTitle(title));
}

void ZuvaroApp::updateLockGate() {
    const bool locked = m_container.read(appLockServiceProvider).state().isLocked;
    if (locked && !m_lockGate) {
        // A new lock: a fresh gate with an empty field, which takes the keys. What had them is
        // the main window's focus, whichever window of its own was active.
        QWidget* focused = window()->focusWidget();
        m_focusBeforeLock = focused && isAncestorOf(focused) ? focused : nullptr;
        // Menus and toasts drawn in the layers end; windows of their own close, and none opens
        // while the lock holds.
        dismissSurfacesForLock(m_content);
        closeWindowsBesides(window());
        qApp->installEventFilter(this);
        m_lockGate = new AppLockGatePage(m_container);
        m_stack->addWidget(m_lockGate);
        m_lockGate->show();
        m_lockGate->raise();
        // Nothing beneath the gate takes a click, a key or the focus, or shows to a screen
        // reader, until it goes: the pages, what they opened and the chips wait hidden.
        m_content->setEnabled(false);
        m_content->hide();
        m_lockGate->takeFocus();
    } else if (!locked && m_lockGate) {
        qApp->removeEventFilter(this);
        AppLockGatePage* gate = m_lockGate;
        m_lockGate = nullptr;
        m_stack->removeWidget(gate);
        gate->hide();
        gate->deleteLater();
        m_content->setEnabled(true);
        m_content->show();
        // The keys go to the topmost card or sheet (one that came while locked got none), else
        // back to what had them.
        QWidget* target = m_focusBeforeLock;
        if (QWidget* surface = topmostSurface(m_pages, m_routerView);
            surface && !(target && surface->isAncestorOf(target)))
            target = keyTargetIn(surface);
        if (target)
            target->setFocus(Qt::OtherFocusReason);
        m_focusBeforeLock = nullptr;
    }
    // Web views are native children above every widget: the gate cannot cover them.
    WebViewSlot::setWebViewsSuppressed(locked);
}

bool ZuvaroApp::eventFilter(QObject* watched, QEvent* event) {
    // Installed on the application while locked. The window active again (a closed dialog gave
    // it back, or the window manager did): the gate's field takes the keys.
    if (event->type() == QEvent::WindowActivate && m_lockGate && watched == window()) {
        m_lockGate->takeFocus();
        return QWidget::eventFilter(watched, event);
    }
    // A window of its own that shows is refused at once, as a cancel (a dialog's caller sees it
    // rejected): every dialog, and the popups and tooltips of the window (the tray's own menu,
    // which shows nothing of the app, stays).
    if (event->type() == QEvent::Show && m_lockGate && watched->isWidgetType()) {
        auto* top = static_cast<QWidget*>(watched);
        const bool ofTheWindow = top->parentWidget() && top->parentWidget()->window() == window();
        if (isUncoveredWindow(top, window()) && (ofTheWindow || qobject_cast<QDialog*>(top))) {
            QMetaObject::invokeMethod(
                top,
                [top] {
                    if (top->isVisible())
                        closeUncoveredWindow(top);
                },
                Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ZuvaroApp::onCallStateChanged() {
    const CallState state = m_container.read(callServiceProvider).state().state;
    if (m_previousCallState == state)
        return;
    const bool active = state == CallState::connecting || state == CallState::connected;
    if (m_previousCallState == CallState::incoming && active && !m_autoNavigated) {
        m_autoNavigated = true;
        QMetaObject::invokeMethod(this, &ZuvaroApp::autoNavigateToCall, Qt::QueuedConnection);
    }
    if (state == CallState::idle)
        m_autoNavigated = false;
    m_previousCallState = state;
}

void ZuvaroApp::autoNavigateToCall() {
    const QString top = m_router.topName();
    if (top == kCallRoute || top.contains(u"call"_s)) {
        zuvaro::debugPrint(u"[App] Already on CallPage, skipping auto-navigation"_s);
        return;
    }
    zuvaro::debugPrint(u"[App] Auto-navigating to CallPage: "_s +
                       callStateName(m_container.read(callServiceProvider).state().state));
    showCallPagePreservingStack();
}

void ZuvaroApp::showIncomingCallPage(const CallInfo& info, bool resetStack) {
    if (m_router.topName() == kIncomingCallRoute) {
        zuvaro::debugPrint(u"[App] IncomingCallPage already visible, skipping push"_s);
        return;
    }
    if (resetStack)
        m_router.popToFirst();
    router::Page page;
    page.kind = router::PageKind::fade;
    page.opaque = false;
    ProviderContainer* container = &m_container;
    page.view = [container, info](const router::RouterState&) -> QWidget* {
        return new IncomingCallPage(*container, info);
    };
    m_router.pushPage(kIncomingCallRoute, std::move(page));
}

void ZuvaroApp::showCallPagePreservingStack() {
    m_router.popWhile(
        [](const router::Router::Entry& entry) { return entry.state.name == kIncomingCallRoute; });
    if (m_router.topName() == kCallRoute) {
        zuvaro::debugPrint(u"[App] CallPage already visible, preserving current stack"_s);
        return;
    }
    router::Page page;
    page.kind = router::PageKind::standard;
    ProviderContainer* container = &m_container;
    page.view = [container](const router::RouterState&) -> QWidget* { return new CallPage(*container); };
    m_router.pushPage(kCallRoute, std::move(page));
}

void ZuvaroApp::didChangeAppLifecycleState(AppLifecycleState state) {
    fireAndForget(m_container.read(appLockServiceProvider).handleLifecycleChange(state));
    if (state == AppLifecycleState::resumed) {
        AuthService& auth = m_container.read(authServiceProvider);
        fireAndForget(auth.ensureSessionRecoveredOnResume());
        if (auth.state().status == AuthStatus::authenticated)
            fireAndForget(m_container.read(offlineMessageQueueProvider).processQueue());
        QMetaObject::invokeMethod(this, &ZuvaroApp::restoreCallViewAfterResume, Qt::QueuedConnection);
        return;
    }
    // While the window is away no chat counts as being read.
    m_container.read(chatListProvider).setActiveChatId(std::nullopt);
    QMetaObject::invokeMethod(this, &ZuvaroApp::ensureBackgroundPersistence, Qt::QueuedConnection);
}

void ZuvaroApp::restoreCallViewAfterResume() {
    fireAndForget(restoreCallView(QPointer<ZuvaroApp>(this),
                                  QPointer<CallService>(&m_container.read(callServiceProvider))));
}

void ZuvaroApp::ensureBackgroundPersistence() {
    const AuthState& auth = m_container.read(authServiceProvider).state();
    if (auth.status != AuthStatus::authenticated || !auth.token || auth.token->isEmpty())
        return;
    fireAndForget(keepRunningInBackground(QPointer<ProviderContainer>(&m_container)));
}

}  // namespace zuvaro::app

#include "moc_zuvaro_app.cpp"
