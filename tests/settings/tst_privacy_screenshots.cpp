// Pictures of the app lock and the privacy screen's flows for review, in English and simplified
// Chinese, light and dark: the gate with the biometric button (alone, with the passcode field,
// and while a check runs), the passcode dialog once a passcode exists, the two-step dialogs, the
// password reset, ending the sessions, the two deletion dialogs and its progress, and the
// blocked list with entries, its unblock confirmation and its error view.
#include "app/core/i18n/language_notifier.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/app_lock/pages/app_lock_gate_page.h"
#include "app/features/app_lock/services/app_lock_passcode_store.h"
#include "app/features/app_lock/services/app_lock_service.h"
#include "app/features/settings/pages/blocked_users_page.h"
#include "app/features/settings/pages/privacy_account_actions.h"
#include "app/features/settings/pages/privacy_app_lock_setup.h"
#include "app/features/settings/pages/privacy_settings_page.h"
#include "app/features/settings/pages/privacy_two_step.h"
#include "app/features/settings/providers/privacy_settings_provider.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/root_dialog.h"
#include "engine/method_channel.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/desktop_shell_world.h"
#include "tests/support/fake_privacy_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QCoroSignal>
#include <QCoroTask>

#include <QCborArray>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Lets a held biometric prompt answer.
class PromptRelease : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void released();
};

// The platform's biometric service with a finger enrolled; a prompt, once `hold` is set, waits
// for the release and is declined.
struct EnrolledFinger {
    PromptRelease release;
    bool hold = false;
    bool waiting = false;  // a held prompt waits for the release

    EnrolledFinger() {
        engine::MethodChannel(AppLockService::localAuthChannel())
            .setMethodCallHandler([this](engine::MethodCall call) { return handle(this, std::move(call)); });
    }
    ~EnrolledFinger() { engine::MethodChannel(AppLockService::localAuthChannel()).setMethodCallHandler({}); }

    static QCoro::Task<engine::MethodResult> handle(EnrolledFinger* self, engine::MethodCall call) {
        if (call.method == u"isDeviceSupported" || call.method == u"canCheckBiometrics")
            co_return engine::MethodResult::success(true);
        if (call.method == u"getAvailableBiometrics")
            co_return engine::MethodResult::success(QCborArray{u"fingerprint"_s});
        if (call.method != u"authenticate")
            co_return engine::MethodResult::notImplemented();
        if (self->hold) {
            self->waiting = true;
            co_await qCoro(&self->release, &PromptRelease::released);
        }
        co_return engine::MethodResult::success(false);
    }
};

}  // namespace

class PrivacyScreenshotsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void biometricGate_data();
    void biometricGate();
    void privacyDialogs_data();
    void privacyDialogs();
    void blockedLists_data();
    void blockedLists();

private:
    bool start(AppLanguage language);
    void save(QWidget& widget, const QString& name);
    // The dialog the flow shows, saved once it is on screen, then closed.
    void saveDialog(RootDialog* dialog, const QString& name);

    std::unique_ptr<testing::ClientAppearance> m_look;
    std::unique_ptr<ShellWorld> m_world;
    std::unique_ptr<QWidget> m_window;
    QString m_folder;
    qint64 m_ann = 0;
};

void PrivacyScreenshotsTest::initTestCase() {
    MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR));
    m_folder = testing::screenshotFolder(u"settings"_s);
}

void PrivacyScreenshotsTest::cleanup() {
    m_window.reset();
    m_world.reset();
    m_look.reset();
}

bool PrivacyScreenshotsTest::start(AppLanguage language) {
    QFETCH(bool, dark);
    m_look = std::make_unique<testing::ClientAppearance>(dark);
    m_world = std::make_unique<ShellWorld>();
    if (!m_world->start())
        return false;
    m_ann = m_world->addAccount(u"ann"_s);
    if (!m_world->signIn(u"ann"_s))
        return false;
    m_world->container().read(languageProvider).setLanguage(language);
    m_window = std::make_unique<QWidget>();
    m_window->resize(480, 900);
    m_window->show();
    return QTest::qWaitForWindowExposed(m_window.get());
}

void PrivacyScreenshotsTest::save(QWidget& widget, const QString& name) {
    const QString row = QString::fromLatin1(QTest::currentDataTag());
    QVERIFY(!testing::saveScreenshot(widget, m_folder, name + u'_' + row).isEmpty());
}

void PrivacyScreenshotsTest::saveDialog(RootDialog* dialog, const QString& name) {
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    save(*dialog, name);
    dialog->close();
}

void PrivacyScreenshotsTest::biometricGate_data() {
    testing::addScreenshotRows();
}

// The gate with biometric unlock on and a biometric enrolled: the button alone, with the
// passcode field, and with its ring while a check runs.
void PrivacyScreenshotsTest::biometricGate() {
    QFETCH(AppLanguage, language);
    QVERIFY(start(language));
    EnrolledFinger finger;
    ProviderContainer& c = m_world->container();
    c.read(preferencesProvider).setBool(u"privacy_biometric"_s, true);
    AppLockService& lock = c.read(appLockServiceProvider);
    QCoro::waitFor(lock.initialize(true));
    QVERIFY(lock.state().isLocked);
    auto gate = std::make_unique<AppLockGatePage>(c, m_window.get());
    gate->resize(m_window->size());
    gate->show();
    QVERIFY(gate->biometricButton()->isVisible());
    QVERIFY(!gate->passcodeField()->isVisible());
    save(*m_window, u"lock_gate_biometric"_s);

    c.read(preferencesProvider).setBool(u"privacy_app_lock"_s, true);
    QCoro::waitFor(c.read(appLockPasscodeStoreProvider).set(u"246810"_s));
    QCoro::waitFor(lock.refreshSettings());
    QTRY_VERIFY(gate->passcodeField()->isVisible());
    save(*m_window, u"lock_gate_biometric_passcode"_s);

    finger.hold = true;
    QTest::mouseClick(gate->biometricButton(), Qt::LeftButton);
    QTRY_VERIFY(lock.state().isUnlocking);
    QVERIFY(!gate->biometricButton()->isEnabled());
    save(*m_window, u"lock_gate_biometric_checking"_s);
    QTRY_VERIFY(finger.waiting);
    Q_EMIT finger.release.released();
    QTRY_VERIFY(!lock.state().isUnlocking);
}

void PrivacyScreenshotsTest::privacyDialogs_data() {
    testing::addScreenshotRows();
}

// Each dialog of the privacy screen's flows, over the screen.
void PrivacyScreenshotsTest::privacyDialogs() {
    QFETCH(AppLanguage, language);
    QVERIFY(start(language));
    auto* page = new PrivacySettingsPage(m_world->container(), false, m_window.get());
    page->resize(m_window->size());
    page->show();
    QTRY_VERIFY_WITH_TIMEOUT(!page->blockedCountLoading(), 10000);

    // The passcode dialog once a passcode exists: the current one first, and Remove Password.
    QCoro::waitFor(m_world->container().read(appLockPasscodeStoreProvider).set(u"246810"_s));
    QCoro::waitFor(m_world->container().read(privacySettingsProvider).updateAppLock(true));
    QSignalSpy passcodeShown(&page->appLockSetup(), &PrivacyAppLockSetup::passcodeDialogShown);
    page->tapRow(u"appLockRow"_s)->tapped();
    QTRY_COMPARE(passcodeShown.size(), 1);
    saveDialog(page->appLockSetup().passcodeDialog(), u"privacy_passcode_change_dialog"_s);

    PrivacyTwoStep& twoStep = page->twoStep();
    twoStep.handleTwoStepChange(true);
    saveDialog(twoStep.dialog(), u"privacy_two_step_dialog"_s);
    QCoro::waitFor(m_world->container().read(privacySettingsProvider).updateTwoStep(true));
    twoStep.handleTwoStepChange(false);
    saveDialog(twoStep.dialog(), u"privacy_two_step_off_dialog"_s);

    PrivacyAccountActions& actions = page->accountActions();
    actions.showChangePasswordByCodeDialog();
    saveDialog(actions.dialog(), u"privacy_reset_password_dialog"_s);
    actions.showTerminateConfirm();
    saveDialog(actions.dialog(), u"privacy_end_sessions_dialog"_s);
    actions.showDeleteAccountConfirm();
    saveDialog(actions.dialog(), u"privacy_delete_account_dialog"_s);
    actions.showFinalDeleteConfirm();
    RootDialog* confirm = actions.dialog();
    confirm->findChild<QLineEdit*>(u"deleteWord"_s)->setText(u"DELETE"_s);
    confirm->findChild<QLineEdit*>(u"deleteCode"_s)->setText(u"123456"_s);
    QVERIFY(QTest::qWaitForWindowExposed(confirm));
    save(*confirm, u"privacy_delete_final_dialog"_s);

    // The progress while the deletion's answer is held; the code is wrong, nothing is deleted.
    m_world->env.service.addScript(
        {.method = "DELETE", .path = u"/api/v1/user/account"_s, .holdAnswer = true});
    confirm->button(u"delete"_s)->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_world->env.service.heldAnswerCount() == 1, 10000);
    auto* progress = m_window->findChild<RootDialog*>(u"deletionProgress"_s);
    QVERIFY(progress);
    QVERIFY(QTest::qWaitForWindowExposed(progress));
    save(*progress, u"privacy_delete_progress"_s);
    m_world->env.service.releaseHeldAnswers();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->findChild<RootDialog*>(u"deletionProgress"_s), 10000);
}

void PrivacyScreenshotsTest::blockedLists_data() {
    testing::addScreenshotRows();
}

// The blocked list with entries (one without a nickname, one without an id), and its error view.
void PrivacyScreenshotsTest::blockedLists() {
    QFETCH(AppLanguage, language);
    QVERIFY(start(language));
    m_world->env.service.familyState<testing::PrivacyState>().blocked[m_ann] = QJsonArray{
        QJsonObject{{u"id"_s, 1},
                    {u"user_id"_s, u"u1"_s},
                    {u"username"_s, u"bo"_s},
                    {u"nickname"_s, u"Bo Lindqvist"_s}},
        QJsonObject{{u"id"_s, 2}, {u"blocked_user_id"_s, 42}, {u"username"_s, u"cyrus"_s}},
        QJsonObject{
            {u"id"_s, 3}, {u"username"_s, u"no-id"_s}, {u"nickname"_s, u"宋雨"_s}, {u"avatar"_s, u"null"_s}},
    };
    auto list = std::make_unique<BlockedUsersPage>(m_world->container(), m_window.get());
    list->resize(m_window->size());
    list->show();
    QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading(), 10000);
    QCOMPARE(list->users().size(), 3);
    QTRY_VERIFY(list->findChildren<QLabel*>(u"blockedTitle"_s).size() >= 3);
    save(*m_window, u"blocked_list"_s);
    list->unblock(0);
    saveDialog(m_window->findChild<RootDialog*>(u"unblockDialog"_s), u"blocked_unblock_dialog"_s);
    list.reset();

    // Past the REST client's hold of the first read, which would answer this one as before.
    m_world->env.clock.advance(std::chrono::seconds(1));
    m_world->env.service.scriptCode(u"/api/v1/user/blocked"_s, 5000, u"服务繁忙"_s);
    auto failed = std::make_unique<BlockedUsersPage>(m_world->container(), m_window.get());
    failed->resize(m_window->size());
    failed->show();
    QTRY_VERIFY_WITH_TIMEOUT(failed->showsError(), 10000);
    save(*m_window, u"blocked_error"_s);
}

ZUVARO_TEST_MAIN(PrivacyScreenshotsTest)
#include "tst_privacy_screenshots.moc"
