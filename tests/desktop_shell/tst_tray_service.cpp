// The tray service with the tray played by a handler on the "tray" channel and the host's
// window-manager plug-in on a real top-level window, its geometry in a real preferences file;
// then the host's tray plug-in over QSystemTrayIcon: under offscreen (no tray) and with a tray
// it is told exists.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/desktop/desktop_notification_service.h"
#include "app/core/services/desktop/do_not_disturb.h"
#include "app/core/services/desktop/tray_service.h"
#include "app/core/services/desktop/window_service.h"
#include "engine/binary_messenger.h"
#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/method_channel.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "plugins/plugin_registry.h"
#include "plugins/tray/tray_plugin.h"
#include "tests/support/plugin_host.h"
#include "tests/support/test_class_runner.h"

#include <QAction>
#include <QCborArray>
#include <QCborMap>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using app::AppLanguage;
using app::TrayMenuItem;
using app::TrayService;
using plugins::test::EventRecorder;
using plugins::test::HostWindow;
using plugins::test::PluginHost;

namespace {

// Plays a channel's plug-in: records every call and answers true, or `refusal` for the methods
// it names.
struct ChannelRecorder {
    // Kept so that the destructor clears the handler of the same channel the constructor set it
    // on.
    QString channel;
    // In order of arrival, refused calls included.
    QList<engine::MethodCall> calls;
    // Keyed by method name. A method with no entry here is answered with success(true), so an
    // empty hash accepts everything.
    QHash<QString, engine::MethodResult> refusal;

    // The handler holds a raw pointer to this object, so the recorder must stay where it was built
    // until its destructor takes the handler off the channel.
    explicit ChannelRecorder(QString name) : channel(std::move(name)) {
        engine::MethodChannel(channel).setMethodCallHandler(
            [this](engine::MethodCall call) { return answer(this, std::move(call)); });
    }
    // Leaves the channel with no handler: whatever answered before the recorder is not put back.
    ~ChannelRecorder() { engine::MethodChannel(channel).setMethodCallHandler({}); }

    // Static, with the recorder as a parameter, because a coroutine copies its parameters into its
    // frame but reaches lambda captures through the lambda object, which may be gone by the time
    // it resumes.
    static QCoro::Task<engine::MethodResult> answer(ChannelRecorder* self, engine::MethodCall call) {
        self->calls.append(call);
        co_return self->refusal.value(call.method, engine::MethodResult::success(true));
    }

    // Copies the matches in call order, so last() on the result is the most recent call.
    QList<engine::MethodCall> named(const QString& method) const {
        QList<engine::MethodCall> found;
        for (const engine::MethodCall& call : calls) {
            if (call.method == method)
                found.append(call);
        }
        return found;
    }
    // An empty string means either that no tooltip was sent or that an empty one was; tests that
    // must tell them apart look at named().
    QString lastToolTip() const {
        const QList<engine::MethodCall> tips = named(u"setToolTip"_s);
        return tips.isEmpty() ? QString() : tips.last().arguments.toMap().value(u"toolTip"_s).toString();
    }
    // The items of the latest menu sent, even one the channel refused; an empty array if there was
    // none.
    QCborArray lastMenu() const {
        const QList<engine::MethodCall> menus = named(u"setContextMenu"_s);
        return menus.isEmpty() ? QCborArray() : menus.last().arguments.toMap().value(u"items"_s).toArray();
    }
};

// Sends an event to the service the way the tray plug-in would and waits for the call to be
// answered. What the event sets off may end later, so the tests poll for its outcome with
// QTRY_VERIFY.
void trayEvent(const QString& method, const QCborMap& arguments = {}) {
    QCoro::waitFor(engine::MethodChannel(TrayService::eventsChannelName()).invokeMethod(method, arguments));
}

int countOf(const QStringList& lines, QStringView prefix) {
    return int(std::count_if(lines.cbegin(), lines.cend(),
                             [prefix](const QString& line) { return line.startsWith(prefix); }));
}

}  // namespace

// Qt Test runs init() and cleanup() around each test function and around each data row, so every
// case starts with a new preferences file, host window, engine and window service. The tray itself
// is built by the tests, since several of them prepare a refusal, a count or a language first.
class TstTrayService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void tooltipCarriesNameAndCount_data();
    void tooltipCarriesNameAndCount();
    void menuHasSixEntriesWithFreshIds();
    void menuFollowsTheLanguageAndTheName();
    void leftClickHidesAndShowsTheWindow();
    void aboutActsAsShowAndRightClickPopsUp();
    void exitKeepsTheGeometryBeforeTheWindowGoes();
    void refusedTrayLeavesItUninitialised();
    void missingIconIsLoggedAndTheTrayStillWorks();
    void doNotDisturbHoldsBackMessageToastsOnly();
    void hostPluginWithoutATrayAnswersUnavailable();
    void hostPluginWithATray();

private:
    bool initializeWindow();
    // Builds the service without starting it. It is handed raw pointers to the preferences, the
    // window service and the do-not-disturb switch, which is why cleanup() drops the tray before
    // them.
    std::unique_ptr<TrayService> makeTray() {
        return std::make_unique<TrayService>(m_preferences.get(), m_window.get(), &m_doNotDisturb);
    }
    // Looks in the menu as it is now. Ids change with each rebuild, so call this again for every
    // click rather than keep its result; -1 means no entry has the key.
    int idOf(const QString& key) const {
        for (const TrayMenuItem& item : m_tray->menu()) {
            if (item.key == key)
                return item.id;
        }
        return -1;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VirtualClock> m_clock;
    // Built on a reference to m_clock, so it has to go before the clock does.
    std::unique_ptr<ScopedClock> m_scopedClock;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<HostWindow> m_host;
    std::unique_ptr<engine::Engine> m_engine;
    std::unique_ptr<app::WindowService> m_window;
    // Held by value and so shared by all the tests; init() switches it off again.
    app::DoNotDisturb m_doNotDisturb;
    std::unique_ptr<ChannelRecorder> m_trayChannel;
    std::unique_ptr<TrayService> m_tray;
};

// The order matters: the native plug-ins are registered first, and the handlers for the screen and
// tray channels are set afterwards so that they are the ones that answer.
void TstTrayService::init() {
    app::AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_dir = std::make_unique<QTemporaryDir>();
    m_clock = std::make_unique<VirtualClock>();
    m_scopedClock = std::make_unique<ScopedClock>(*m_clock);
    m_preferences = std::make_unique<Preferences>(m_dir->filePath(u"prefs.ini"_s));
    m_host = std::make_unique<HostWindow>();
    auto* view = new engine::EngineView(m_host.get());
    // The engine uses the process-wide messenger, the one that channels made from a name alone
    // also talk through. That is how the services under test reach the plug-ins registered on this
    // engine.
    m_engine =
        std::make_unique<engine::Engine>(engine::EngineProject{}, view, &engine::BinaryMessenger::instance());
    m_host->engine = m_engine.get();
    plugins::registerNativePlugins(m_engine.get());
    // Plays the screen plug-in with one display of 1920 by 1080 at the origin, so window placement
    // does not depend on the machine running the test. The lambda captures nothing, so its
    // coroutine depends on no outside object.
    engine::MethodChannel(app::WindowService::screenChannel())
        .setMethodCallHandler([](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            if (call.method != u"getAllDisplays"_s)
                co_return engine::MethodResult::notImplemented();
            const QCborMap display{{u"visiblePosition"_s, QCborMap{{u"x"_s, 0}, {u"y"_s, 0}}},
                                   {u"visibleSize"_s, QCborMap{{u"width"_s, 1920}, {u"height"_s, 1080}}}};
            co_return engine::MethodResult::success(QCborArray{display});
        });
    m_window = std::make_unique<app::WindowService>();
    // Set before any test calls initialize(), so the window service has its preferences from the
    // start.
    m_window->setPreferences(m_preferences.get());
    m_doNotDisturb.setOn(false);
    // Takes the channel over from the host's tray plug-in.
    m_trayChannel = std::make_unique<ChannelRecorder>(TrayService::channelName());
}

// Takes things down users first: the tray before the window service and preferences it points to,
// the scoped clock before its clock.
void TstTrayService::cleanup() {
    m_tray.reset();
    m_trayChannel.reset();
    m_window.reset();
    // The handler sits on the process-wide messenger and would outlive this test's engine if it
    // were not cleared.
    engine::MethodChannel(app::WindowService::screenChannel()).setMethodCallHandler({});
    // The host keeps a raw pointer to the engine, so it is cleared before the engine is destroyed.
    if (m_host)
        m_host->engine = nullptr;
    m_engine.reset();
    m_host.reset();
    m_preferences.reset();
    m_scopedClock.reset();
    m_clock.reset();
    // The language is set through a static call and would carry over from a test that changed it.
    app::AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

// initialize() answers with an error text, empty on success. The window may appear a little later,
// so this polls for up to five seconds and returns false if either step fails.
bool TstTrayService::initializeWindow() {
    if (!QCoro::waitFor(m_window->initialize()).isEmpty())
        return false;
    return QTest::qWaitFor([this] { return m_host->isVisible(); }, 5000);
}

// Zero and negative counts give the bare name; a positive one adds the number in the current
// language, so 3 in English gives "Zuvaro (3 unread)".
void TstTrayService::tooltipCarriesNameAndCount_data() {
    QTest::addColumn<int>("count");
    // Carried as an int and cast back to AppLanguage in the test.
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("cachedName");  // empty: no cached settings
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("openLabel");
    const int en = int(AppLanguage::en);
    const int zhCN = int(AppLanguage::zhCN);
    const int zhTW = int(AppLanguage::zhTW);
    QTest::newRow("none unread") << 0 << en << QString() << u"Zuvaro"_s << u"Open Zuvaro"_s;
    QTest::newRow("three, en") << 3 << en << QString() << u"Zuvaro (3 unread)"_s << u"Open Zuvaro"_s;
    QTest::newRow("three, zh-TW") << 3 << zhTW << QString() << u"Zuvaro (3 則未讀)"_s << u"打開Zuvaro"_s;
    QTest::newRow("three, zh-CN") << 3 << zhCN << QString() << u"Zuvaro (3 条未读)"_s << u"打开Zuvaro"_s;
    QTest::newRow("negative") << -1 << en << QString() << u"Zuvaro"_s << u"Open Zuvaro"_s;
    // A name in the cached settings replaces "Zuvaro" both in the tooltip and in the label of the
    // first menu entry.
    QTest::newRow("cached name, en") << 3 << en << u"Acme"_s << u"Acme (3 unread)"_s << u"Open Acme"_s;
    QTest::newRow("cached name, zh-CN") << 3 << zhCN << u"Acme"_s << u"Acme (3 条未读)"_s << u"打开Acme"_s;
}

void TstTrayService::tooltipCarriesNameAndCount() {
    QFETCH(int, count);
    QFETCH(int, language);
    QFETCH(QString, cachedName);
    QFETCH(QString, toolTip);
    QFETCH(QString, openLabel);
    // The language and the cached name are in place before the tray is built, so its first tooltip
    // and menu already have to use them.
    app::AppLocalizations::setCurrentLanguage(AppLanguage(language));
    // The name is stored with a space on each side, " Acme ", while the rows expect "Acme": the
    // service has to trim it.
    if (!cachedName.isEmpty())
        m_preferences->setString(u"system_settings_cache"_s, u"{\"system_name\":\" %1 \"}"_s.arg(cachedName));
    m_tray = makeTray();
    // The count given before the start is what the first tooltip shows.
    QCoro::waitFor(m_tray->updateUnreadCount(count));
    // The count is kept as given, so -1 reads back as -1 although the tooltip shows no number.
    QCOMPARE(m_tray->unreadCount(), count);
    QVERIFY(QCoro::waitFor(m_tray->initialize()));
    QCOMPARE(m_trayChannel->lastToolTip(), toolTip);
    QCOMPARE(m_trayChannel->lastMenu().at(0).toMap().value(u"label"_s).toString(), openLabel);
}

void TstTrayService::menuHasSixEntriesWithFreshIds() {
    m_tray = makeTray();
    QVERIFY(QCoro::waitFor(m_tray->initialize()));
    const QStringList order = [&] {
        QStringList calls;
        for (const engine::MethodCall& call : m_trayChannel->calls)
            calls.append(call.method);
        return calls;
    }();
    // Compares the whole list, so an extra, repeated or reordered call fails as well. The icon,
    // tooltip and menu come only after the tray has accepted initialize.
    QCOMPARE(order, (QStringList{u"initialize"_s, u"setIcon"_s, u"setToolTip"_s, u"setContextMenu"_s}));
    QCOMPARE(m_trayChannel->calls[1].arguments.toMap().value(u"asset"_s).toString(), u"assets/logo.ico"_s);

    const QCborArray menu = m_trayChannel->lastMenu();
    QCOMPARE(menu.size(), 6);
    // An empty key stands for a separator, here at positions 1 and 3; the checks below derive the
    // separator, enabled and checkable flags from the key.
    const QStringList keys{u"show"_s, QString(), u"mute"_s, QString(), u"about"_s, u"exit"_s};
    const QStringList labels{u"Open Zuvaro"_s, QString(),         u"Do Not Disturb"_s,
                             QString(),        u"About Zuvaro"_s, u"Exit"_s};
    QSet<qint64> ids;
    for (int i = 0; i < 6; ++i) {
        const QCborMap item = menu.at(i).toMap();
        QCOMPARE(item.value(u"key"_s).toString(), keys[i]);
        QCOMPARE(item.value(u"separator"_s).toBool(), keys[i].isEmpty());
        QCOMPARE(item.value(u"enabled"_s).toBool(), !keys[i].isEmpty());
        QCOMPARE(item.value(u"checkable"_s).toBool(), keys[i] == u"mute");
        if (!keys[i].isEmpty())
            QCOMPARE(item.value(u"label"_s).toString(), labels[i]);
        ids.insert(item.value(u"id"_s).toInteger());
    }
    // Six different ids for six items: the separators get their own too.
    QCOMPARE(ids.size(), 6);

    // Taken before the refresh, which renumbers the whole menu, so that it names an entry that no
    // longer exists.
    const int staleShow = idOf(u"show"_s);
    QCoro::waitFor(m_tray->refreshLabels());
    for (const QCborValue& item : m_trayChannel->lastMenu())
        QVERIFY(!ids.contains(item.toMap().value(u"id"_s).toInteger()));

    // A click on an entry of the menu before does nothing.
    QCoro::waitFor(m_window->minimizeToTray());
    trayEvent(u"onTrayMenuItemClick"_s, QCborMap{{u"id"_s, staleShow}});
    // A plain wait, because there is no change to poll for when the right outcome is that nothing
    // happens.
    QTest::qWait(50);
    QVERIFY(m_window->isHiddenToTray());
    // The id is looked up again after the refresh, and this time the click brings the window back.
    trayEvent(u"onTrayMenuItemClick"_s, QCborMap{{u"id"_s, idOf(u"show"_s)}});
    QTRY_VERIFY(!m_window->isHiddenToTray());
}

void TstTrayService::menuFollowsTheLanguageAndTheName() {
    m_tray = makeTray();
    QVERIFY(QCoro::waitFor(m_tray->initialize()));
    QCoro::waitFor(m_tray->updateUnreadCount(2));
    // Changing the language and the cached name does not by itself pass through the tray;
    // refreshLabels() then has to read both again and send a new menu and tooltip, with the count
    // of 2 still in it.
    app::AppLocalizations::setCurrentLanguage(AppLanguage::zhTW);
    m_preferences->setString(u"system_settings_cache"_s, u"{\"system_name\":\"Acme\"}"_s);
    QCoro::waitFor(m_tray->refreshLabels());
    QStringList labels;
    for (const QCborValue& item : m_trayChannel->lastMenu())
        labels.append(item.toMap().value(u"label"_s).toString());
    QCOMPARE(labels,
             (QStringList{u"打開Acme"_s, QString(), u"勿擾模式"_s, QString(), u"關於Acme"_s, u"退出"_s}));
    QCOMPARE(m_trayChannel->lastToolTip(), u"Acme (2 則未讀)"_s);
}

void TstTrayService::leftClickHidesAndShowsTheWindow() {
    QVERIFY(initializeWindow());
    m_tray = makeTray();
    QVERIFY(QCoro::waitFor(m_tray->initialize()));
    // The press alone acts as the toggle: the first one hides a visible window, the second one
    // below shows it again.
    trayEvent(u"onTrayIconMouseDown"_s);
    QTRY_VERIFY(!m_host->isVisible());
    QTRY_VERIFY(m_window->isHiddenToTray());
    // The button's release and the right button's release do nothing.
    trayEvent(u"onTrayIconMouseUp"_s);
    trayEvent(u"onTrayIconRightMouseUp"_s);
    // Gives a wrong reaction to the releases time to show before the window is checked to be still
    // hidden.
    QTest::qWait(50);
    QVERIFY(!m_host->isVisible());
    trayEvent(u"onTrayIconMouseDown"_s);
    QTRY_VERIFY(m_host->isVisible());
    QTRY_VERIFY(!m_window->isHiddenToTray());
}

void TstTrayService::aboutActsAsShowAndRightClickPopsUp() {
    QVERIFY(initializeWindow());
    m_tray = makeTray();
    QVERIFY(QCoro::waitFor(m_tray->initialize()));
    QCoro::waitFor(m_window->minimizeToTray());
    QTRY_VERIFY(!m_host->isVisible());
    // The window is hidden first, so its return can only come from the about entry.
    trayEvent(u"onTrayMenuItemClick"_s, QCborMap{{u"id"_s, idOf(u"about"_s)}});
    QTRY_VERIFY(m_host->isVisible());
    QTRY_VERIFY(!m_window->isHiddenToTray());

    trayEvent(u"onTrayIconRightMouseDown"_s);
    // The right press makes the service ask the tray to open the menu; it sends exactly one such
    // request.
    QTRY_COMPARE(m_trayChannel->named(u"popUpContextMenu"_s).size(), 1);
}

void TstTrayService::exitKeepsTheGeometryBeforeTheWindowGoes() {
    QVERIFY(initializeWindow());
    m_host->resize(1000, 700);
    m_host->move(150, 90);
    // Lets the pending resize and move events arrive before the size is read.
    QCoreApplication::processEvents();
    // Read back rather than assumed to be 1000 by 700, since the window system may settle on
    // another size.
    const QSize size = m_host->size();
    m_tray = makeTray();
    QVERIFY(QCoro::waitFor(m_tray->initialize()));
    // Read as the window goes, not at some later tick of the event loop.
    bool savedWhenClosed = false;
    // A widget has no window handle until its native window exists, and connecting to a null
    // sender would leave the check below without a signal.
    QVERIFY(m_host->windowHandle());
    connect(m_host->windowHandle(), &QWindow::visibleChanged, this, [&](bool visible) {
        // Once the saved width has been seen, later hides leave the result alone.
        if (!visible && !savedWhenClosed) {
            // A second Preferences object on the same path reads what has reached the file, not
            // what m_preferences holds in memory.
            Preferences reread(m_preferences->filePath());
            savedWhenClosed = reread.getDouble(u"window_width"_s) == double(size.width());
        }
    });
    trayEvent(u"onTrayMenuItemClick"_s, QCborMap{{u"id"_s, idOf(u"exit"_s)}});
    QTRY_VERIFY(!m_host->isVisible());
    Preferences reread(m_preferences->filePath());
    QCOMPARE(reread.getDouble(u"window_width"_s), double(size.width()));
    QCOMPARE(reread.getDouble(u"window_height"_s), double(size.height()));
    // Only the presence of the position is checked; the size is compared by value.
    QVERIFY(reread.contains(u"window_x"_s));
    QVERIFY(savedWhenClosed);
}

void TstTrayService::refusedTrayLeavesItUninitialised() {
    m_trayChannel->refusal.insert(u"initialize"_s,
                                  engine::MethodResult::error(u"unavailable"_s, u"no tray here"_s));
    DiagnosticCapture capture;
    m_tray = makeTray();
    // A refused initialize ends the start at once: one log line carrying the tray's own message,
    // and no icon call after it.
    QVERIFY(!QCoro::waitFor(m_tray->initialize()));
    QVERIFY(!m_tray->isInitialized());
    QCOMPARE(countOf(capture.lines(), u"[Tray] Failed to initialize: no tray here"), 1);
    QVERIFY(m_trayChannel->named(u"setIcon"_s).isEmpty());
    // Nothing of the menu is sent or followed before it succeeds; the count is still kept.
    QCoro::waitFor(m_tray->refreshLabels());
    QVERIFY(m_trayChannel->named(u"setContextMenu"_s).isEmpty());
    // Unlike the menu, the tooltip is still sent while the tray is not initialised, as the check
    // of the last tooltip shows.
    QCoro::waitFor(m_tray->updateUnreadCount(5));
    QCOMPARE(m_tray->unreadCount(), 5);
    QCOMPARE(m_trayChannel->lastToolTip(), u"Zuvaro (5 unread)"_s);

    // A later start that the tray accepts succeeds.
    m_trayChannel->refusal.clear();
    // The same object can be started again after a failed start.
    QVERIFY(QCoro::waitFor(m_tray->initialize()));
    QCOMPARE(m_trayChannel->lastToolTip(), u"Zuvaro (5 unread)"_s);
}

void TstTrayService::missingIconIsLoggedAndTheTrayStillWorks() {
    m_trayChannel->refusal.insert(u"setIcon"_s,
                                  engine::MethodResult::error(u"not-found"_s, u"No such asset"_s));
    DiagnosticCapture capture;
    m_tray = makeTray();
    // The icon is the one step allowed to fail: the start logs it, goes on to the tooltip and
    // menu, and reports success.
    QVERIFY(QCoro::waitFor(m_tray->initialize()));
    QVERIFY(capture.lines().contains(u"[Tray] Icon not found at assets/logo.ico, using fallback"_s));
    QCOMPARE(m_trayChannel->lastMenu().size(), 6);
    QVERIFY(capture.lines().contains(u"[Tray] Initialized"_s));
    // A menu the tray refuses fails the start.
    m_trayChannel->refusal.insert(u"setContextMenu"_s,
                                  engine::MethodResult::error(u"invalid-argument"_s, u"bad menu"_s));
    // A second service on the same channel, with the icon still refused and now the menu too, so
    // the failure it reports is the menu's.
    auto second = makeTray();
    QVERIFY(!QCoro::waitFor(second->initialize()));
    QVERIFY(capture.lines().contains(u"[Tray] Failed to initialize: bad menu"_s));
}

void TstTrayService::doNotDisturbHoldsBackMessageToastsOnly() {
    // Stands in for the toast plug-in, so each "show" call it records is a toast that would have
    // appeared.
    ChannelRecorder toasts(app::DesktopNotificationService::channelName());
    // Shares m_doNotDisturb with the tray. That switch is the only link between the two: the menu
    // click sets it and the notification service reads it.
    app::DesktopNotificationService notifications(m_preferences.get(), &m_doNotDisturb);
    QVERIFY(QCoro::waitFor(notifications.initialize()));
    m_tray = makeTray();
    QVERIFY(QCoro::waitFor(m_tray->initialize()));

    trayEvent(u"onTrayMenuItemClick"_s, QCborMap{{u"id"_s, idOf(u"mute"_s)}});
    QTRY_VERIFY(m_doNotDisturb.isOn());
    // The menu shows it checked, under fresh ids.
    QTRY_VERIFY(m_trayChannel->lastMenu().at(2).toMap().value(u"checked"_s).toBool());
    QCoro::waitFor(notifications.showMessageNotification(u"Ann"_s, u"hi"_s, u"chat-1"_s));
    QVERIFY(toasts.named(u"show"_s).isEmpty());
    // An incoming call gets through while the switch is on, giving the first toast.
    QCoro::waitFor(notifications.showIncomingCallNotification(u"Bo"_s, true, u"call:7"_s));
    QCOMPARE(toasts.named(u"show"_s).size(), 1);

    // Looked up again because the first click rebuilt the menu under new ids.
    trayEvent(u"onTrayMenuItemClick"_s, QCborMap{{u"id"_s, idOf(u"mute"_s)}});
    QTRY_VERIFY(!m_doNotDisturb.isOn());
    QTRY_VERIFY(!m_trayChannel->lastMenu().at(2).toMap().value(u"checked"_s).toBool());
    QCoro::waitFor(notifications.showMessageNotification(u"Ann"_s, u"hi"_s, u"chat-1"_s));
    // Two in all: the earlier call and this message. The message sent while the switch was on is
    // not delivered late.
    QCOMPARE(toasts.named(u"show"_s).size(), 2);
}

void TstTrayService::hostPluginWithoutATrayAnswersUnavailable() {
    // The host's own tray plug-in back on its channel; offscreen has no system tray.
    m_trayChannel.reset();
    // Made anew because dropping the recorder left the channel with no handler. No tray check is
    // passed in, so the plug-in goes by the platform's own answer.
    auto* plugin =
        new plugins::TrayPlugin(m_engine->registrarForPlugin(u"tray"_s), QString(), m_engine.get());
    DiagnosticCapture capture;
    m_tray = makeTray();
    QCoro::waitFor(m_tray->updateUnreadCount(4));
    QVERIFY(!QCoro::waitFor(m_tray->initialize()));
    // Matches only the start of the line, as the reason after it is the plug-in's wording.
    QCOMPARE(countOf(capture.lines(), u"[Tray] Failed to initialize: "), 1);
    QCOMPARE(m_tray->unreadCount(), 4);
    // The plug-in keeps the tooltip it was sent even though it has no icon to put it on.
    QCOMPARE(plugin->toolTip(), u"Zuvaro (4 unread)"_s);
    QVERIFY(!plugin->trayIcon());
}

// Calls the plug-in directly, without TrayService, on a channel and messenger of its own, so
// neither the recorder nor the host's plug-ins take part.
void TstTrayService::hostPluginWithATray() {
    QTemporaryDir assets;
    QImage logo(64, 64, QImage::Format_ARGB32);
    logo.fill(Qt::blue);
    QVERIFY(logo.save(assets.filePath(u"logo.ico"_s), "ICO"));
    // A file that exists but holds no image, to tell invalid-image apart from not-found.
    QFile junk(assets.filePath(u"broken.ico"_s));
    QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write("not an icon") > 0);
    // Closing writes out the buffered text before the plug-in reads the file.
    junk.close();

    PluginHost host;
    // The last argument replaces the check for a system tray and always says yes, which lets the
    // icon be created under offscreen.
    plugins::TrayPlugin plugin(host.registrar(u"tray_test"_s), assets.path(), nullptr, [] { return true; });
    EventRecorder events(&host.messenger, u"tray_test/events"_s);
    // Kept before the icon exists.
    QVERIFY(host.call(u"tray_test"_s, u"setToolTip"_s, QCborMap{{u"toolTip"_s, u"Zuvaro (1 unread)"_s}})
                .isSuccess());
    QCborArray items;
    items.append(QCborMap{{u"id"_s, 7}, {u"key"_s, u"show"_s}, {u"label"_s, u"Open Zuvaro"_s}});
    items.append(QCborMap{{u"id"_s, 8}, {u"separator"_s, true}, {u"enabled"_s, false}});
    items.append(QCborMap{{u"id"_s, 9},
                          {u"key"_s, u"mute"_s},
                          {u"label"_s, u"Do Not Disturb"_s},
                          {u"checkable"_s, true},
                          {u"checked"_s, true}});
    // Like the tooltip, the menu is accepted before initialize and must be on the icon once that
    // has run.
    QVERIFY(host.call(u"tray_test"_s, u"setContextMenu"_s, QCborMap{{u"items"_s, items}}).isSuccess());
    QVERIFY(host.call(u"tray_test"_s, u"initialize"_s).isSuccess());
    QSystemTrayIcon* tray = plugin.trayIcon();
    QVERIFY(tray);
    QCOMPARE(tray->toolTip(), u"Zuvaro (1 unread)"_s);
    QCOMPARE(tray->contextMenu(), plugin.contextMenu());
    // Without an icon of ours the entry still shows one.
    QVERIFY(!tray->icon().isNull());

    // Three ways to fail, each with its own code: a name that is not there, a path that climbs out
    // of the asset folder, and a file that cannot be read as an image.
    QCOMPARE(
        host.call(u"tray_test"_s, u"setIcon"_s, QCborMap{{u"asset"_s, u"assets/none.ico"_s}}).errorCode(),
        u"not-found"_s);
    QCOMPARE(host.call(u"tray_test"_s, u"setIcon"_s, QCborMap{{u"asset"_s, u"../logo.ico"_s}}).errorCode(),
             u"invalid-argument"_s);
    QCOMPARE(host.call(u"tray_test"_s, u"setIcon"_s, QCborMap{{u"asset"_s, u"broken.ico"_s}}).errorCode(),
             u"invalid-image"_s);
    // The same folder serves names with and without the "assets/" prefix: broken.ico was found
    // above without it, logo.ico is found here with it.
    QVERIFY(
        host.call(u"tray_test"_s, u"setIcon"_s, QCborMap{{u"asset"_s, u"assets/logo.ico"_s}}).isSuccess());
    QVERIFY(!tray->icon().isNull());

    const QList<QAction*> actions = plugin.contextMenu()->actions();
    // The separator counts as an action, so the three items sent give three actions in the same
    // order.
    QCOMPARE(actions.size(), 3);
    QVERIFY(actions[1]->isSeparator());
    QVERIFY(actions[2]->isCheckable() && actions[2]->isChecked());
    // Acts as a user's click on the entry, which must come back as an event with id 9, the one
    // sent for it.
    actions[2]->trigger();
    Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
    Q_EMIT tray->activated(QSystemTrayIcon::Context);
    Q_EMIT tray->activated(QSystemTrayIcon::DoubleClick);
    // Four actions but three events: the menu click, the left click and the context click are
    // reported, the double click is not.
    QTRY_COMPARE(events.calls.size(), 3);
    QCOMPARE(events.calls[0].method, u"onTrayMenuItemClick"_s);
    QCOMPARE(events.calls[0].arguments.toMap().value(u"id"_s).toInteger(), 9);
    QCOMPARE(events.calls[1].method, u"onTrayIconMouseDown"_s);
    QCOMPARE(events.calls[2].method, u"onTrayIconRightMouseDown"_s);

    // The desktop shows the menu itself on the context click: no second one opens.
    QVERIFY(host.call(u"tray_test"_s, u"popUpContextMenu"_s).isSuccess());
    // The request is still answered with success, so a caller does not have to know that the
    // desktop opens the menu.
    QVERIFY(!plugin.contextMenu()->isVisible());
    // A new menu replaces the old one on the icon.
    QVERIFY(host.call(u"tray_test"_s, u"setContextMenu"_s, QCborMap{{u"items"_s, QCborArray{items.at(0)}}})
                .isSuccess());
    QCOMPARE(tray->contextMenu()->actions().size(), 1);
    // An item with nothing in it, not even an id, makes the plug-in refuse the menu.
    QCOMPARE(host.call(u"tray_test"_s, u"setContextMenu"_s, QCborMap{{u"items"_s, QCborArray{QCborMap{}}}})
                 .errorCode(),
             u"invalid-argument"_s);
}

// The class declares Q_OBJECT inside a .cpp file, so the moc output for it has to be included
// here, after the class definition.
ZUVARO_TEST_MAIN(TstTrayService)
#include "tst_tray_service.moc"
