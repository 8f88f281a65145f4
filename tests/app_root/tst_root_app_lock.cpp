// The app lock in the assembled root view over the service double, under offscreen: while the
// gate shows, clicks, keys and the shell's hotkeys (through the host's hotkey plug-in on real
// key events) reach nothing beneath it, an open sheet and dialog neither work nor show to
// accessibility, and windows of their own (a file dialog, a menu) close; a passcode set on the
// privacy screen locks the app on its return through the lifecycle adapter, and the same digits
// open it.
#include "app/bootstrap/zuvaro_app.h"
#include "app/core/router/page_route.h"
#include "app/core/services/desktop/desktop_service_providers.h"
#include "app/core/services/desktop/hotkey_service.h"
#include "app/core/services/realtime/app_lifecycle_provider.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/app_lock/pages/app_lock_gate_page.h"
#include "app/features/app_lock/services/app_lock_passcode_store.h"
#include "app/features/app_lock/services/app_lock_service.h"
#include "app/features/settings/pages/privacy_app_lock_setup.h"
#include "app/features/settings/pages/privacy_settings_page.h"
#include "app/features/settings/providers/privacy_settings_provider.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/root_dialog.h"
#include "engine/binary_messenger.h"
#include "engine/engine.h"
#include "engine/engine_view.h"
#include "framework/app_lifecycle.h"
#include "framework/preferences.h"
#include "framework/router/router.h"
#include "framework/router/router_view.h"
#include "framework/state/provider_container.h"
#include "plugins/hotkey/hotkey_plugin.h"
#include "tests/app_root/app_root_world.h"
#include "tests/support/lock_gate_walk.h"
#include "tests/support/test_class_runner.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace zuvaro;

namespace {

// A page of the router with a button and a text field: the content beneath the gate.
struct ProbePage {
    QPointer<QPushButton> button;
    QPointer<QLineEdit> field;
};

// The option of a selection sheet inside `root` named `title`, or null.
QWidget* optionNamed(QWidget* root, const QString& title) {
    for (QWidget* option : root->findChildren<QWidget*>(u"selectionOption"_s)) {
        if (option->accessibleName() == title)
            return option;
    }
    return nullptr;
}

}  // namespace

class RootAppLockTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void nothingBeneathTheGateTakesInput();
    void openSheetAndDialogGoInertBehindTheGate();
    void windowsOfTheirOwnCloseWhenTheLockEngages();
    void passcodeFromThePrivacyScreenLocksOnReturn();

private:
    ProviderContainer& c() { return m_world->container(); }
    // Locks the app with the passcode `digits`.
    void lockWith(const QString& digits) {
        c().read(app::preferencesProvider).setBool(u"privacy_app_lock"_s, true);
        m_world->await(c().read(app::appLockPasscodeStoreProvider).set(digits));
        m_world->await(c().read(app::appLockServiceProvider).initialize(true));
        QTRY_VERIFY(m_world->root().isLockGateShown());
    }
    void pressControl(QWidget* target, Qt::Key key) {
        QTest::keyClick(target, key, Qt::ControlModifier);
        // The plug-in's key-down reaches the service over the channels on the event loop.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<AppRootWorld> m_world;
};

void RootAppLockTest::init() {
    m_world = std::make_unique<AppRootWorld>();
    QVERIFY(m_world->start());
    m_world->addAccount(u"ann"_s, u"secret-1"_s);
    m_world->boot();
    QVERIFY(m_world->signIn(u"ann"_s, u"secret-1"_s));
}

void RootAppLockTest::cleanup() {
    m_world.reset();
}

void RootAppLockTest::nothingBeneathTheGateTakesInput() {
    // The host's hotkey plug-in on the application's channel.
    engine::EngineView view;
    engine::Engine engine(engine::EngineProject{}, &view, &engine::BinaryMessenger::instance());
    plugins::registerHotkeyPlugin(engine.registrarForPlugin(u"hotkeys"_s));
    app::HotkeyService& hotkeys = c().read(app::hotkeyServiceProvider);
    QVERIFY(m_world->await(hotkeys.initialize()).isEmpty());

    app::ZuvaroApp& root = m_world->root();
    root.resize(900, 700);
    root.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&root));
    ProbePage probe;
    app::pushPageRoute(root.router(), u"probe"_s, [&probe]() -> QWidget* {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        probe.button = new QPushButton(u"Probe"_s, page);
        probe.field = new QLineEdit(page);
        layout->addWidget(probe.button);
        layout->addWidget(probe.field);
        return page;
    });
    QTRY_VERIFY(probe.button && probe.button->isVisible());
    QSignalSpy clicked(probe.button.data(), &QPushButton::clicked);
    int searches = 0;
    hotkeys.onSearch = [&searches] { ++searches; };

    lockWith(u"246810"_s);
    app::AppLockGatePage* gate = root.lockGate();
    const QStringList shown = testing::shownBesidesLockGate(&root, gate);
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u", "_s)));
    // A click where the button lies lands on the gate; the button itself takes none.
    const QPoint onButton = probe.button->mapTo(&root, probe.button->rect().center());
    QTest::mouseClick(root.windowHandle(), Qt::LeftButton, {}, onButton);
    QTest::mouseClick(probe.button, Qt::LeftButton);
    QCOMPARE(clicked.size(), 0);
    QTest::keyClicks(probe.field, u"abc"_s);
    QCOMPARE(probe.field->text(), QString());
    // Ctrl+K does nothing while locked, whichever widget of the gate has the focus.
    pressControl(QApplication::focusWidget() ? QApplication::focusWidget() : gate, Qt::Key_K);
    gate->passcodeField()->setFocus();
    pressControl(gate->passcodeField(), Qt::Key_K);
    QCOMPARE(searches, 0);
    QCOMPARE(gate->passcodeField()->text(), QString());
    QVERIFY(root.isLockGateShown());

    // Unlocked, the same click, key and hotkey reach their targets: the test's way in is real.
    QTest::keyClicks(gate->passcodeField(), u"246810"_s);
    QTRY_VERIFY(!root.isLockGateShown());
    QTest::mouseClick(root.windowHandle(), Qt::LeftButton, {}, onButton);
    QCOMPARE(clicked.size(), 1);
    pressControl(probe.field, Qt::Key_K);
    QTRY_COMPARE(searches, 1);
}

void RootAppLockTest::openSheetAndDialogGoInertBehindTheGate() {
    app::ZuvaroApp& root = m_world->root();
    QWidget* window = &m_world->mountInHostWindow(QSize(900, 700));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QPointer<app::PrivacySettingsPage> privacy;
    app::pushPageRoute(root.router(), u"privacy"_s, [this, &privacy]() -> QWidget* {
        privacy = new app::PrivacySettingsPage(c(), false);
        return privacy;
    });
    QTRY_VERIFY(privacy && privacy->isVisible());
    // The auto-lock sheet, and an announcement dialog over it.
    privacy->tapRow(u"autoLockRow"_s)->tapped();
    QPointer<app::ModalBottomSheet> sheet;
    QTRY_VERIFY((sheet = window->findChild<app::ModalBottomSheet*>()) && sheet->isVisible());
    QPointer<QWidget> fiveMinutes = optionNamed(sheet->content(), app::_autoLockLabel(u"5_minutes"_s));
    QVERIFY(fiveMinutes);
    const QPoint onOption = fiveMinutes->mapTo(window, fiveMinutes->rect().center());
    // A confirmation of the page over it, one that a click beside it would close.
    int confirmed = 0;
    QPointer<app::RootDialog> dialog =
        app::showSettingsConfirmation(privacy, u"Clear Search History"_s, u"Your recent searches go."_s,
                                      u"Clear"_s, [&confirmed] { ++confirmed; });
    QTRY_VERIFY(dialog->isVisible());
    // Before the lock the walk sees them.
    QVERIFY(testing::shownBesidesLockGate(window, nullptr).join(u'|').contains(u"'Clear Search History'"_s));

    lockWith(u"246810"_s);
    app::AppLockGatePage* gate = root.lockGate();
    QTRY_VERIFY(gate->passcodeField()->hasFocus());
    const QStringList shown = testing::shownBesidesLockGate(window, gate);
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u", "_s)));
    // A click where the option lies and Escape change nothing beneath the gate, and the field
    // keeps the keys.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, onOption);
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    QVERIFY(gate->passcodeField()->hasFocus());
    const Preferences& preferences = c().read(app::preferencesProvider);
    QVERIFY(preferences.getString(u"privacy_auto_lock"_s) != u"5_minutes"_s);
    QVERIFY(sheet && dialog);
    QVERIFY(root.isLockGateShown());

    // Typed into the window, the digits unlock; the app goes on where it was: the dialog, then
    // the sheet's choice.
    for (const char digit : QByteArrayLiteral("246810"))
        QTest::keyClick(window->windowHandle(), digit);
    QTRY_VERIFY(!root.isLockGateShown());
    QTRY_VERIFY(dialog && dialog->isVisible() && sheet->isVisible());
    QPushButton* cancel = dialog->button(u"cancel"_s);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      cancel->mapTo(window, cancel->rect().center()));
    QTRY_VERIFY(!dialog);
    QCOMPARE(confirmed, 0);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, onOption);
    QTRY_COMPARE(preferences.getString(u"privacy_auto_lock"_s), u"5_minutes"_s);
    QTRY_VERIFY(!sheet);
}

void RootAppLockTest::windowsOfTheirOwnCloseWhenTheLockEngages() {
    app::ZuvaroApp& root = m_world->root();
    QWidget* window = &m_world->mountInHostWindow(QSize(900, 700));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // The file picker as the file selector plug-in opens it, and a page's menu.
    QPointer<QFileDialog> files = new QFileDialog(&root);
    files->setOption(QFileDialog::DontUseNativeDialog);
    QSignalSpy finished(files.data(), &QDialog::finished);
    files->open();
    QTRY_VERIFY(files->isVisible());
    QPointer<QMenu> menu = new QMenu(&root);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(u"Search"_s);
    menu->popup(root.mapToGlobal(QPoint(40, 40)));
    QTRY_VERIFY(menu->isVisible());

    lockWith(u"246810"_s);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    QVERIFY(!files || !files->isVisible());
    QTRY_VERIFY(!menu || !menu->isVisible());
    QVERIFY(!QApplication::activePopupWidget());
    QTRY_VERIFY(root.lockGate()->passcodeField()->hasFocus());
    const QStringList shown = testing::shownBesidesLockGate(window, root.lockGate());
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u", "_s)));
    delete files;
}

void RootAppLockTest::passcodeFromThePrivacyScreenLocksOnReturn() {
    app::ZuvaroApp& root = m_world->root();
    QVERIFY(!root.isLockGateShown());
    auto privacy = std::make_unique<app::PrivacySettingsPage>(c(), false);
    privacy->resize(420, 820);
    privacy->show();
    QSignalSpy shown(&privacy->appLockSetup(), &app::PrivacyAppLockSetup::passcodeDialogShown);
    privacy->tapRow(u"appLockRow"_s)->tapped();
    QTRY_COMPARE(shown.size(), 1);
    app::RootDialog* dialog = privacy->appLockSetup().passcodeDialog();
    dialog->findChild<QLineEdit*>(u"newPasscode"_s)->setText(u"135790"_s);
    dialog->findChild<QLineEdit*>(u"confirmPasscode"_s)->setText(u"135790"_s);
    dialog->button(u"confirm"_s)->click();
    QTRY_VERIFY(c().read(app::appLockServiceProvider).state().hasPasscode);
    QTRY_VERIFY(c().read(app::appLockServiceProvider).state().appLockEnabled);
    QVERIFY(!root.isLockGateShown());
    privacy.reset();

    // Away and back: the lock engages at once ("immediately" is the default delay).
    AppLifecycle& lifecycle = c().read(app::appLifecycleProvider);
    lifecycle.setStateForTesting(AppLifecycleState::paused);
    lifecycle.setStateForTesting(AppLifecycleState::resumed);
    QTRY_VERIFY(root.isLockGateShown());
    app::AppLockGatePage* gate = root.lockGate();
    QTest::keyClicks(gate->passcodeField(), u"123456"_s);
    QTRY_VERIFY(gate->errorLabel()->isVisible());
    QVERIFY(root.isLockGateShown());
    QTest::keyClicks(gate->passcodeField(), u"135790"_s);
    QTRY_VERIFY(!root.isLockGateShown());
}

ZUVARO_TEST_MAIN(RootAppLockTest)
#include "tst_root_app_lock.moc"
