// What the started client sets up for itself, with nothing of it done by the test: the desktop
// services that start-up initialises after the first frame (notifications, tray and hotkeys, on
// the platform's channels), and a shell hotkey pressed on the window reaching the home shell
// through the host's plug-in.
#include "app/bootstrap/zuvaro_app.h"
#include "app/core/services/desktop/desktop_notification_service.h"
#include "app/core/services/desktop/desktop_service_providers.h"
#include "app/core/services/desktop/hotkey_service.h"
#include "app/core/services/desktop/tray_service.h"
#include "app/features/home/pages/home_desktop_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "engine/engine.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "plugins/hotkey/hotkey_plugin.h"
#include "tests/app_root/app_root_world.h"
#include "tests/support/test_class_runner.h"

#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

class RootAssemblyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void startUpInitialisesTheDesktopServicesAndTheShellTakesItsHotkeys();

private:
    app::HomeDesktopPage* home() const {
        for (app::HomeDesktopPage* page : m_world->root().findChildren<app::HomeDesktopPage*>()) {
            if (page->isVisible())
                return page;
        }
        return nullptr;
    }

    std::unique_ptr<AppRootWorld> m_world;
};

void RootAssemblyTest::init() {
    m_world = std::make_unique<AppRootWorld>();
    QVERIFY(m_world->start());
    m_world->addAccount(u"ann"_s, u"secret-1"_s);
}

void RootAssemblyTest::cleanup() {
    m_world.reset();
}

void RootAssemblyTest::startUpInitialisesTheDesktopServicesAndTheShellTakesItsHotkeys() {
    QVERIFY(m_world->bootstrap({}, [](engine::Engine& engine) {
        plugins::registerHotkeyPlugin(engine.registrarForPlugin(u"hotkeys"_s));
    }));
    ProviderContainer& container = m_world->container();
    app::DesktopNotificationService& notifications = container.read(app::desktopNotificationServiceProvider);
    app::TrayService& tray = container.read(app::trayServiceProvider);
    app::HotkeyService& hotkeys = container.read(app::hotkeyServiceProvider);
    QVERIFY(m_world->advanceUntil(
        [&] { return notifications.isInitialized() && tray.isInitialized() && hotkeys.isInitialized(); }, 10s));
    const auto called = [](const QList<QPair<QString, QCborValue>>& calls, const QString& method) {
        return std::any_of(calls.begin(), calls.end(), [&](const auto& call) { return call.first == method; });
    };
    QVERIFY(called(m_world->notificationCalls, u"initialize"_s));
    QVERIFY(called(m_world->trayCalls, u"initialize"_s));

    // Signed in, the shell holds the hotkeys: Ctrl+K on the active window opens the search panel.
    // The host shows the window after the first frame; the world's engine leaves that to it.
    QWidget* window = m_world->root().window();
    window->resize(900, 700);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QVERIFY(m_world->signIn(u"ann"_s, u"secret-1"_s));
    QVERIFY(m_world->advanceUntil(
        [&] { return m_world->root().router().location() == u"/home"_s && home(); }, 20s));
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : home();
    QTest::keyClick(target, Qt::Key_K, Qt::ControlModifier);
    QVERIFY(m_world->advanceUntil([&] {
        const app::DesktopProfileInfoPtr panel = container.read(app::desktopProfileProvider).value();
        return panel && panel->type == app::DesktopPanelType::search;
    }));
}

ZUVARO_TEST_MAIN(RootAssemblyTest)

#include "tst_root_assembly.moc"
