/*
 * Runs the tray icon over two method channels: commands go out through callTray, and clicks come
 * back through the handler that listen sets. initialize must succeed first; it loads the display
 * name, starts the plug-in, sends icon, tooltip and menu, and then begins to listen. A menu click
 * brings just an id, which is looked up in m_menu, the list last passed to setMenu, to find the
 * key of the action. Tooltip and menu are rebuilt whole from the current name, unread count and Do
 * Not Disturb state.
 */
#include "app/core/services/desktop/tray_service.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/services/desktop/do_not_disturb.h"
#include "app/core/services/desktop/method_failure_text.h"
#include "app/core/services/desktop/window_service.h"
#include "app/core/services/settings/system_settings.h"
#include "app/core/services/settings/system_settings_service.h"
#include "engine/method_channel.h"
#include "framework/async.h"
#include "framework/diagnostics.h"

#include <QCborArray>
#include <QCborMap>
#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

const QString TrayService::kIconAsset = u"assets/logo.ico"_s;

namespace {

QCborMap trayMenuItemMap(const TrayMenuItem& item) {
    QCborMap map;
    map.insert(u"id"_s, item.id);
    // Separators have no key and are sent without one. Clicks are matched by id, so the key
    // matters on this side of the channel.
    if (!item.key.isEmpty())
        map.insert(u"key"_s, item.key);
    map.insert(u"label"_s, item.label);
    map.insert(u"separator"_s, item.separator);
    map.insert(u"enabled"_s, item.enabled);
    map.insert(u"checkable"_s, item.checkable);
    map.insert(u"checked"_s, item.checked);
    return map;
}

QCoro::Task<engine::MethodResult> callTray(QString method, QCborValue arguments = {}) {
    // The temporary channel lives until the awaited call has answered, because the co_await
    // belongs to the same full expression.
    co_return co_await engine::MethodChannel(TrayService::channelName())
        .invokeMethod(std::move(method), arguments);
}

}  // namespace

TrayService::TrayService(Preferences* preferences, WindowService* window, DoNotDisturb* doNotDisturb,
                         QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_window(window)
    , m_doNotDisturb(doNotDisturb)
    , m_displayName(defaultAppDisplayName()) {}

TrayService::~TrayService() {
    // Only a service that reached listen() removes the handler; one whose initialize never
    // succeeded must not clear a handler it did not set.
    if (m_listening)
        engine::MethodChannel(eventsChannelName()).setMethodCallHandler({});
}

QString TrayService::channelName() {
    return u"tray"_s;
}

QString TrayService::eventsChannelName() {
    return u"tray/events"_s;
}

QString TrayService::buildTooltip() const {
    // Zero and negative counts give the bare name. With the name "App" and a count of 3, the
    // English text is "App (3 unread)".
    if (m_unreadCount < 1)
        return m_displayName;
    const QString count = QString::number(m_unreadCount);
    return m_displayName + pickText(u" ("_s + count + u" unread)"_s, u" ("_s + count + u" 条未读)"_s,
                                    u" ("_s + count + u" 則未讀)"_s);
}

QList<TrayMenuItem> TrayService::buildMenu() {
    const QString& name = m_displayName;
    const bool muted = m_doNotDisturb && m_doNotDisturb->isOn();
    const auto entry = [this](QString key, QString label) {
        TrayMenuItem item;
        // Ids keep rising from one menu to the next instead of starting over. A build uses six,
        // separators included: if one menu has 1 to 6, the next has 7 to 12, so a late click on
        // the old menu cannot hit an entry of the new one.
        item.id = ++m_lastMenuId;
        item.key = std::move(key);
        item.label = std::move(label);
        return item;
    };
    const auto separator = [this] {
        TrayMenuItem item;
        item.id = ++m_lastMenuId;
        item.separator = true;
        item.enabled = false;
        return item;
    };
    QList<TrayMenuItem> menu;
    menu.append(entry(u"show"_s, pickText(u"Open "_s + name, u"打开"_s + name, u"打開"_s + name)));
    menu.append(separator());
    TrayMenuItem mute = entry(u"mute"_s, pickText(u"Do Not Disturb"_s, u"免打扰模式"_s, u"勿擾模式"_s));
    mute.checkable = true;
    mute.checked = muted;
    menu.append(mute);
    menu.append(separator());
    menu.append(entry(u"about"_s, pickText(u"About "_s + name, u"关于"_s + name, u"關於"_s + name)));
    menu.append(entry(u"exit"_s, pickText(u"Exit"_s, u"退出"_s, u"退出"_s)));
    return menu;
}

QCoro::Task<void> TrayService::_loadDisplayName() {
    if (!m_preferences)
        co_return;
    const QPointer<TrayService> self(this);
    try {
        const std::optional<SystemSettings> cached = co_await loadCachedSystemSettings(*m_preferences);
        // Without a cached value, or after a failed read, the name stays what it was, at first the
        // default from the constructor. The tray thus has a name to show in either case.
        if (self && cached)
            m_displayName = cached->displayName();
    } catch (...) {
        zuvaro::debugPrint(u"[Tray] Failed to load app name: "_s + exceptionText(std::current_exception()));
    }
}

QCoro::Task<engine::MethodResult> TrayService::setMenu(QList<TrayMenuItem> items) {
    QCborArray list;
    // Has to be built before items is moved into m_menu below, which leaves the parameter without
    // usable contents.
    for (const TrayMenuItem& item : items)
        list.append(trayMenuItemMap(item));
    QCborMap arguments;
    arguments.insert(u"items"_s, list);
    // The current menu is the one whose ids the plug-in will report from now on.
    m_menu = std::move(items);
    // No member is used after this wait; callers that go on to use the service check their own
    // QPointer.
    co_return co_await callTray(u"setContextMenu"_s, arguments);
}

QCoro::Task<engine::MethodResult> TrayService::setToolTip() {
    QCborMap arguments;
    arguments.insert(u"toolTip"_s, buildTooltip());
    co_return co_await callTray(u"setToolTip"_s, arguments);
}

QCoro::Task<bool> TrayService::initialize() {
    // A call made while the first is still waiting gets false at once and starts nothing; a call
    // after success gets true.
    if (m_initialized || m_initializing)
        co_return m_initialized;
    m_initializing = true;
    const QPointer<TrayService> self(this);
    // Clearing m_initializing lets a later call try again from the start. self is tested here
    // because the catch block below can run after the service is gone. Capturing it by reference
    // works since the lambda is used only inside this coroutine, whose frame holds self.
    const auto fail = [&self](const QString& error) {
        if (self)
            self->m_initializing = false;
        zuvaro::debugPrint(u"[Tray] Failed to initialize: "_s + error);
        return false;
    };
    try {
        co_await _loadDisplayName();
        if (!self)
            co_return false;
        const engine::MethodResult started = co_await callTray(u"initialize"_s);
        if (!self)
            co_return false;
        if (!started.isSuccess())
            co_return fail(methodFailureText(started));

        QCborMap icon;
        icon.insert(u"asset"_s, kIconAsset);
        const engine::MethodResult iconSet = co_await callTray(u"setIcon"_s, icon);
        if (!self)
            co_return false;
        // A missing icon is the one plug-in failure that does not end initialization; the tooltip
        // and the menu still follow.
        if (!iconSet.isSuccess())
            zuvaro::debugPrint(u"[Tray] Icon not found at assets/logo.ico, using fallback"_s);

        const engine::MethodResult tip = co_await setToolTip();
        if (!self)
            co_return false;
        if (!tip.isSuccess())
            co_return fail(methodFailureText(tip));
        // Built after _loadDisplayName, so that the Open and About entries carry the loaded name.
        const engine::MethodResult menu = co_await setMenu(buildMenu());
        if (!self)
            co_return false;
        if (!menu.isSuccess())
            co_return fail(methodFailureText(menu));
    } catch (...) {
        co_return fail(exceptionText(std::current_exception()));
    }
    // Comes after the menu was accepted, so m_menu is filled before the first click can arrive. No
    // wait separates this from the flags below, so other calls on the thread see all three changes
    // together.
    listen();
    m_initializing = false;
    m_initialized = true;
    zuvaro::debugPrint(u"[Tray] Initialized"_s);
    co_return true;
}

QCoro::Task<void> TrayService::refreshLabels() {
    // Before initialize has succeeded there is no menu to relabel, and initialize loads the name
    // by itself.
    if (!m_initialized)
        co_return;
    const QPointer<TrayService> self(this);
    try {
        co_await _loadDisplayName();
        if (!self)
            co_return;
        const engine::MethodResult menu = co_await setMenu(buildMenu());
        if (!self)
            co_return;
        // A refused menu ends the refresh here, and the tooltip keeps its former text.
        if (!menu.isSuccess()) {
            zuvaro::debugPrint(u"[Tray] Failed to refresh labels: "_s + methodFailureText(menu));
            co_return;
        }
        const engine::MethodResult tip = co_await setToolTip();
        if (self && !tip.isSuccess())
            zuvaro::debugPrint(u"[Tray] Failed to refresh labels: "_s + methodFailureText(tip));
    } catch (...) {
        zuvaro::debugPrint(u"[Tray] Failed to refresh labels: "_s + exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> TrayService::updateUnreadCount(int count) {
    // Stored before the call, so the count outlasts a failed one and shows in the next tooltip,
    // including the one sent by initialize or refreshLabels.
    m_unreadCount = count;
    try {
        const engine::MethodResult tip = co_await setToolTip();
        if (!tip.isSuccess())
            zuvaro::debugPrint(u"[Tray] Failed to update tooltip: "_s + methodFailureText(tip));
    } catch (...) {
        zuvaro::debugPrint(u"[Tray] Failed to update tooltip: "_s + exceptionText(std::current_exception()));
    }
}

void TrayService::listen() {
    m_listening = true;
    engine::MethodChannel(eventsChannelName())
        .setMethodCallHandler([self = QPointer<TrayService>(this)](engine::MethodCall call) {
            return dispatchTrayEvent(self, std::move(call));
        });
}

QCoro::Task<engine::MethodResult> TrayService::dispatchTrayEvent(QPointer<TrayService> self,
                                                                 engine::MethodCall call) {
    if (!self)
        co_return engine::MethodResult::notImplemented();
    co_return co_await self->onEvent(std::move(call));
}

// Starts the real work detached and answers straight away, so the plug-in does not wait until a
// window is restored or a new menu is sent.
QCoro::Task<engine::MethodResult> TrayService::onEvent(engine::MethodCall call) {
    if (call.method == u"onTrayIconMouseDown") {
        fireAndForget(_toggleWindow());
    } else if (call.method == u"onTrayIconRightMouseDown") {
        // The lambda captures nothing: its closure is a temporary that is gone after this
        // statement, while the coroutine may still wait for the answer, so a captured value would
        // dangle.
        fireAndForget([]() -> QCoro::Task<void> {
            const engine::MethodResult shown = co_await callTray(u"popUpContextMenu"_s);
            if (!shown.isSuccess())
                zuvaro::debugPrint(u"[Tray] Failed to pop up the menu: "_s + methodFailureText(shown));
        }());
    } else if (call.method == u"onTrayMenuItemClick") {
        const QCborValue id = call.arguments.toMap().value(u"id"_s);
        // A click without an integer id is still answered with success but starts nothing.
        if (id.isInteger())
            fireAndForget(onTrayMenuItemClick(int(id.toInteger())));
    } else if (call.method != u"onTrayIconMouseUp" && call.method != u"onTrayIconRightMouseUp") {
        // Reached by names this service does not know; the two mouse-up events are ignored, yet
        // answered with success.
        co_return engine::MethodResult::notImplemented();
    }
    co_return engine::MethodResult::success();
}

QCoro::Task<void> TrayService::_toggleWindow() {
    if (!m_window)
        co_return;
    if (m_window->isHiddenToTray())
        co_await m_window->restoreFromTray();
    else
        co_await m_window->minimizeToTray();
}

QCoro::Task<void> TrayService::onTrayMenuItemClick(int id) {
    // Stays empty for a separator or for an id from a replaced menu, and an empty key matches none
    // of the branches below.
    QString key;
    for (const TrayMenuItem& item : std::as_const(m_menu)) {
        if (item.id == id) {
            // Copied out of m_menu, because the mute branch replaces that list through setMenu.
            key = item.key;
            break;
        }
    }
    if (key == u"show" || key == u"about") {
        if (m_window)
            co_await m_window->restoreFromTray();
    } else if (key == u"mute") {
        if (!m_doNotDisturb)
            co_return;
        // Flipped before buildMenu runs, which reads the switch for the check mark: off before the
        // click gives a checked entry in the new menu.
        m_doNotDisturb->setOn(!m_doNotDisturb->isOn());
        zuvaro::debugPrint(u"[Tray] Do Not Disturb "_s + (m_doNotDisturb->isOn() ? u"on"_s : u"off"_s));
        // The entry shows the switch as it now stands, under fresh ids.
        const engine::MethodResult menu = co_await setMenu(buildMenu());
        if (!menu.isSuccess())
            zuvaro::debugPrint(u"[Tray] Failed to refresh labels: "_s + methodFailureText(menu));
    } else if (key == u"exit") {
        // Exit asks the window to close and does nothing else here; without a window service the
        // click has no effect.
        if (m_window)
            co_await m_window->close();
    }
}

}  // namespace zuvaro::app

#include "moc_tray_service.cpp"
