// The shell's keyboard shortcuts with real key events on the active main window, through the
// host's hotkey plug-in. The plug-in sits on a messenger of its own behind this test's relay on
// the application's "hotkeys" channel, so a case can make it refuse one combination.
#include "app/core/services/api_providers.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/desktop/desktop_service_providers.h"
#include "app/core/services/desktop/hotkey_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/home/pages/home_desktop_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "engine/binary_messenger.h"
#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/method_channel.h"
#include "framework/diagnostics.h"
#include "plugins/hotkey/hotkey_plugin.h"
#include "tests/desktop_shell/published_chat_list.h"
#include "tests/support/desktop_shell_world.h"
#include "tests/support/test_class_runner.h"

#include <QCborMap>
#include <QLineEdit>
#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

using desktop_shell_test::PublishedChatList;
using desktop_shell_test::row;

namespace {

// The hotkey plug-in on its own messenger, relayed both ways to the application's channels;
// `refusedKey` makes the relay refuse that key's registration as the plug-in would refuse a
// combination held elsewhere.
class HotkeyRelay {
public:
    // Channels built without a messenger are the application's, and those given m_messenger are
    // the plug-in's. Calls such as "register" come in on the first and go on to the second, and
    // key events travel the other way on "/events". The first handler holds this object's address,
    // so the relay must stay where it was built.
    HotkeyRelay() {
        m_engine = std::make_unique<engine::Engine>(engine::EngineProject{}, &m_view, &m_messenger);
        plugins::registerHotkeyPlugin(m_engine->registrarForPlugin(u"hotkeys"_s));
        engine::MethodChannel(HotkeyService::channelName())
            .setMethodCallHandler([this](engine::MethodCall call) { return relay(std::move(call)); });
        engine::MethodChannel(HotkeyService::channelName() + u"/events"_s, &m_messenger)
            .setMethodCallHandler([](engine::MethodCall call) { return forwardEvent(std::move(call)); });
    }
    // Takes the handler that points at this object off the application's channel, which outlives
    // it.
    ~HotkeyRelay() { engine::MethodChannel(HotkeyService::channelName()).setMethodCallHandler({}); }

    // Zero refuses nothing. A case sets it before starting the hotkeys, since only "register"
    // calls are checked against it.
    int refusedKey = 0;

private:
    // Refuses a "register" call for the chosen key with an error of its own and without asking the
    // plug-in. Other calls pass through, and the plug-in's result goes back as it is.
    QCoro::Task<engine::MethodResult> relay(engine::MethodCall call) {
        if (call.method == u"register"_s && refusedKey != 0 &&
            call.arguments.toMap().value(u"key"_s).toInteger() == refusedKey) {
            co_return engine::MethodResult::error(u"already-registered"_s, u"held by another program"_s);
        }
        const engine::MethodChannel plugin(HotkeyService::channelName(), &m_messenger);
        const engine::MethodResult result = co_await plugin.invokeMethod(call.method, call.arguments);
        co_return result;
    }
    // Needs no state of the relay, as it passes events on to the application's default messenger.
    static QCoro::Task<engine::MethodResult> forwardEvent(engine::MethodCall call) {
        const engine::MethodChannel app(HotkeyService::channelName() + u"/events"_s);
        const engine::MethodResult result = co_await app.invokeMethod(call.method, call.arguments);
        co_return result;
    }

    // The engine is built on the messenger and the view by address. Members are destroyed in
    // reverse order, so declaring it last makes it go first.
    engine::BinaryMessenger m_messenger;
    engine::EngineView m_view;
    std::unique_ptr<engine::Engine> m_engine;
};

}  // namespace

class DesktopHotkeysTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void shortcutsActOnTheShell();
    void nothingHappensWhileTheWindowIsInactive();
    void refusedCombinationLeavesTheOtherFive();
    void afterTheShellIsGoneOnlyTheTriggerIsLogged();

private:
    bool startHotkeys();
    void press(Qt::Key key);
    // Valid because init() puts a PublishedChatList behind the provider before anything else reads
    // it.
    PublishedChatList& chats() {
        return static_cast<PublishedChatList&>(m_world->container().read(chatListProvider));
    }
    ProviderContainer& c() { return m_world->container(); }

    std::unique_ptr<ShellWorld> m_world;
    std::unique_ptr<HotkeyRelay> m_relay;
};

void DesktopHotkeysTest::init() {
    m_world = std::make_unique<ShellWorld>();
    QVERIFY(m_world->start());
    // The override comes before the sign-in and before a case asks for the shell, so both meet the
    // test's own list.
    m_world->container().overrideProvider(chatListProvider, [](ProviderContainer& c) {
        return std::make_unique<PublishedChatList>(c.read(chatServiceProvider),
                                                   c.read(webSocketServiceProvider), c);
    });
    m_world->addAccount(u"ann"_s);
    QVERIFY(m_world->signIn(u"ann"_s));
    m_relay = std::make_unique<HotkeyRelay>();
}

void DesktopHotkeysTest::cleanup() {
    // The world goes before the relay, so whatever its services still send on the hotkey channel
    // while being torn down has someone to answer.
    m_world.reset();
    m_relay.reset();
}

// initialize() gives an error text, and an empty one means success. A single refused combination
// doesn't count as an error, as the case with the refused key shows.
bool DesktopHotkeysTest::startHotkeys() {
    const QString error = QCoro::waitFor(c().read(hotkeyServiceProvider).initialize());
    return error.isEmpty();
}

// Sends Ctrl and the key to the focused widget, as a real keyboard would, or to the main window
// when nothing has the focus.
void DesktopHotkeysTest::press(Qt::Key key) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &m_world->window();
    QTest::keyClick(target, key, Qt::ControlModifier);
    // The plug-in's key-down event reaches the service over the channels on the event loop.
    QCoreApplication::processEvents();
    // The event makes two hops, from the plug-in to the relay and from there to the service, so a
    // second round is given. Callers still poll for results that may take longer.
    QCoreApplication::processEvents();
}

void DesktopHotkeysTest::shortcutsActOnTheShell() {
    HomeDesktopPage& shell = m_world->shell();
    // Shortcuts act only in an active window, so each case waits for that before sending keys.
    QVERIFY(QTest::qWaitForWindowActive(&m_world->window()));
    QVERIFY(startHotkeys());
    QCOMPARE(c().read(hotkeyServiceProvider).registeredHotkeys().size(), 6);

    press(Qt::Key_N);
    QTRY_COMPARE(c().read(desktopNavIndexProvider).value(), 1);
    QCOMPARE(c().read(desktopProfileProvider).value()->type, DesktopPanelType::searchUsers);

    // Ctrl+K on every tab, also while a text field in the content area has the focus.
    for (int tab : {0, 1, 5}) {
        shell.switchNavIndex(tab);
        // Closes the panel left by the round before. Otherwise the check for the search panel
        // could pass without the key having done anything.
        c().read(desktopProfileProvider).set(noDesktopPanel());
        QCoreApplication::processEvents();
        auto* field = new QLineEdit(&shell);
        field->show();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        press(Qt::Key_K);
        QTRY_VERIFY2(c().read(desktopProfileProvider).value()->type == DesktopPanelType::search,
                     qPrintable(QString::number(tab)));
        QCOMPARE(field->text(), QString());  // the field never saw the key
        // The field belongs to the shell, which outlives the loop, so it is deleted here to keep
        // it from holding the focus in the next round.
        delete field;
    }

    shell.switchNavIndex(0);
    c().read(desktopProfileProvider).set(noDesktopPanel());
    // The chat list screen loads the list from the service when it shows; the exact rows of
    // this case go in after that load, through the notifier's own update.
    QTRY_VERIFY(chats().state().isInitialized && !chats().state().isLoading &&
                !chats().state().isSilentLoading);
    // The keys walk the pinned rows first and then the regular ones: with nothing selected Down
    // picks p1, the next Down crosses over to r1, and Up returns to p1.
    chats().setRows({row(u"p1"_s)}, {row(u"r1"_s), row(u"r2"_s)});
    press(Qt::Key_Down);
    QTRY_COMPARE(c().read(selectedChatIdProvider).value(), std::optional<QString>(u"p1"_s));
    press(Qt::Key_Down);
    QTRY_COMPARE(c().read(selectedChatIdProvider).value(), std::optional<QString>(u"r1"_s));
    press(Qt::Key_Up);
    QTRY_COMPARE(c().read(selectedChatIdProvider).value(), std::optional<QString>(u"p1"_s));
    // Ctrl+W clears the selection, leaving no chat selected rather than moving to a neighbour.
    press(Qt::Key_W);
    QTRY_COMPARE(c().read(selectedChatIdProvider).value(), std::nullopt);
    press(Qt::Key_Comma);
    QTRY_COMPARE(c().read(desktopNavIndexProvider).value(), 5);
}

void DesktopHotkeysTest::nothingHappensWhileTheWindowIsInactive() {
    m_world->shell();
    QVERIFY(QTest::qWaitForWindowActive(&m_world->window()));
    QVERIFY(startHotkeys());
    QWidget other;  // another window in front: ours is no longer the active one
    other.resize(200, 200);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!m_world->window().isActiveWindow());
    DiagnosticCapture capture;
    // The key goes straight to the inactive window, so the key event does occur there and only the
    // window's state can stop the shortcut.
    QTest::keyClick(&m_world->window(), Qt::Key_N, Qt::ControlModifier);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Something that must not happen can't be polled for, so events are run as often as in press()
    // and the state is then compared once.
    QCOMPARE(c().read(desktopNavIndexProvider).value(), 0);
    QCOMPARE(c().read(desktopProfileProvider).value(), noDesktopPanel());
    QVERIFY(!capture.contains(u"[Hotkey] Triggered: new_chat"_s));
}

void DesktopHotkeysTest::refusedCombinationLeavesTheOtherFive() {
    // Has to be set before startHotkeys(), as the refusal happens at registration.
    m_relay->refusedKey = Qt::Key_K;
    m_world->shell();
    QVERIFY(QTest::qWaitForWindowActive(&m_world->window()));
    // Started before the hotkeys, so that the line with the number of registrations is caught.
    DiagnosticCapture capture;
    QVERIFY(startHotkeys());
    QVERIFY(capture.contains(u"[Hotkey] Registered 5 hotkeys"_s));
    QCOMPARE(c().read(hotkeyServiceProvider).failedHotkeys(), QSet<QString>{u"search"_s});
    // The combination was never registered, so no panel may open. The two presses after it show
    // that the refusal didn't stop the others from being registered and working.
    press(Qt::Key_K);
    QCOMPARE(c().read(desktopProfileProvider).value(), noDesktopPanel());
    press(Qt::Key_N);
    QTRY_COMPARE(c().read(desktopNavIndexProvider).value(), 1);
    press(Qt::Key_Comma);
    QTRY_COMPARE(c().read(desktopNavIndexProvider).value(), 5);
}

void DesktopHotkeysTest::afterTheShellIsGoneOnlyTheTriggerIsLogged() {
    m_world->shell();
    QVERIFY(QTest::qWaitForWindowActive(&m_world->window()));
    QVERIFY(startHotkeys());
    // The hotkey service lives in the container and keeps its registrations, but the page that
    // acted on them is gone.
    m_world->destroyShell();
    QWidget window;  // still one of ours, and active
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    DiagnosticCapture capture;
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    // The log line shows that the key arrived, which gives the unchanged tab and panel below their
    // meaning.
    QTRY_VERIFY(capture.contains(u"[Hotkey] Triggered: new_chat"_s));
    QCOMPARE(c().read(desktopNavIndexProvider).value(), 0);
    QCOMPARE(c().read(desktopProfileProvider).value(), noDesktopPanel());
    // Keeps only the hotkey lines, since other parts may log too. Exactly one may remain, so a
    // warning about the absent shell would fail the case.
    QStringList hotkeyLines;
    for (const QString& line : capture.lines()) {
        if (line.startsWith(u"[Hotkey]"_s))
            hotkeyLines.append(line);
    }
    QCOMPARE(hotkeyLines, QStringList{u"[Hotkey] Triggered: new_chat"_s});
}

ZUVARO_TEST_MAIN(DesktopHotkeysTest)
#include "tst_desktop_hotkeys.moc"
