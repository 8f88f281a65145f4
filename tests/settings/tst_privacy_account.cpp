// The account actions of the privacy screen and the blocked users against the service double
// over HTTP, under offscreen: the password reset by SMS code up to the sign-in screen and the
// new password's sign-in, ending the other sessions with a second client of the account, the
// account deletion end to end (the double forgets the user), and the blocked list's entries,
// refusals and the count the privacy screen shows after unblocking.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/token_storage.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/features/app_lock/services/app_lock_passcode_store.h"
#include "app/features/settings/pages/blocked_users_page.h"
#include "app/features/settings/pages/privacy_account_actions.h"
#include "app/features/settings/pages/privacy_settings_page.h"
#include "app/features/settings/pages/privacy_two_step.h"
#include "app/features/settings/providers/device_count_provider.h"
#include "app/features/settings/providers/privacy_settings_provider.h"
#include "app/features/settings/utils/settings_rules.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "framework/router/router.h"
#include "framework/state/notifier.h"
#include "tests/settings/privacy_test_support.h"
#include "tests/support/fake_account_routes.h"
#include "tests/support/fake_privacy_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/signed_in_client.h"
#include "tests/support/test_class_runner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using privacy_test::bodyOf;
using privacy_test::snackText;
using testing::AccountState;

class TstPrivacyAccount : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void resetRefusesIncompleteInput_data();
    void resetRefusesIncompleteInput();
    void resetSignsOutAndTheNewPasswordSignsIn();
    void endingOtherSessionsSignsOutASecondClient();
    void deletionEndToEnd();

    void blockedEntries_data();
    void blockedEntries();
    void blockedRefusalKeepsTheRow();
    void blockedCountFollowsTheUnblocks();

private:
    testing::FakeService& service() { return m_world->service(); }
    Preferences& prefs() { return m_world->preferences(); }
    app::PrivacySettingsPage* showPage() {
        auto* page = new app::PrivacySettingsPage(m_world->container(), false, m_host.get());
        page->resize(m_host->size());
        page->show();
        return page;
    }
    testing::PrivacyState& served() { return service().familyState<testing::PrivacyState>(); }
    // The newest code the double sent for `purpose`, or empty.
    QString sentCode(AccountState::Purpose purpose) {
        const QList<AccountState::SentCode>& codes = m_world->accounts().sentCodes;
        for (auto it = codes.crbegin(); it != codes.crend(); ++it) {
            if (it->purpose == purpose)
                return it->code;
        }
        return {};
    }
    // Opens the page of the blocked users as the router would build its top page.
    app::BlockedUsersPage* openTopBlockedPage(router::Router& router) {
        const router::Router::Entry& top = router.stack().last();
        m_pushed.reset(top.page.view(top.state));
        m_pushed->setParent(m_host.get());
        m_pushed->resize(m_host->size());
        m_pushed->show();
        return qobject_cast<app::BlockedUsersPage*>(m_pushed.get());
    }
    // Unblocks the entry at `index` and waits for the flow's end.
    void unblockAndConfirm(app::BlockedUsersPage* page, int index) {
        QSignalSpy finished(page, &app::BlockedUsersPage::unblockFinished);
        page->unblock(index);
        app::RootDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = page->window()->findChild<app::RootDialog*>(u"unblockDialog"_s)) != nullptr &&
                    dialog->isVisible());
        dialog->button(u"unblock"_s)->click();
        QTRY_COMPARE(finished.size(), 1);
    }

    std::unique_ptr<AuthWorld> m_world;
    std::unique_ptr<QWidget> m_host;
    std::unique_ptr<QWidget> m_pushed;
    qint64 m_ann = 0;
};

void TstPrivacyAccount::init() {
    m_world = privacy_test::signedInAnn(&m_ann);
    QVERIFY(m_world);
    // The screens live in a window of their own, which stays when a screen goes.
    m_host = std::make_unique<QWidget>();
    m_host->resize(420, 820);
    m_host->show();
}

void TstPrivacyAccount::cleanup() {
    m_pushed.reset();
    m_host.reset();
    m_world.reset();
}

void TstPrivacyAccount::resetRefusesIncompleteInput_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("message");
    const QString incomplete = u"Please complete the verification code and new password"_s;
    QTest::newRow("code of blanks") << u"   "_s << u"secret2"_s << u"secret2"_s << incomplete;
    QTest::newRow("five characters") << u"123456"_s << u"abcde"_s << u"abcde"_s << incomplete;
    QTest::newRow("different passwords")
        << u"123456"_s << u"secret2"_s << u"secret3"_s << u"The two new passwords do not match"_s;
    // Taken as typed: a trailing blank makes them differ.
    QTest::newRow("a trailing blank in one")
        << u"123456"_s << u"secret2 "_s << u"secret2"_s << u"The two new passwords do not match"_s;
}

void TstPrivacyAccount::resetRefusesIncompleteInput() {
    QFETCH(QString, code);
    QFETCH(QString, password);
    QFETCH(QString, again);
    QFETCH(QString, message);
    app::PrivacySettingsPage* page = showPage();
    app::PrivacyAccountActions& actions = page->accountActions();
    actions.showChangePasswordByCodeDialog();
    app::RootDialog* dialog = actions.dialog();
    dialog->findChild<QLineEdit*>(u"resetCode"_s)->setText(code);
    dialog->findChild<QLineEdit*>(u"resetPassword"_s)->setText(password);
    dialog->findChild<QLineEdit*>(u"resetConfirmation"_s)->setText(again);
    dialog->button(u"confirm"_s)->click();
    QTRY_COMPARE(snackText(page), message);
    QVERIFY(dialog->isVisible());
    QCOMPARE(service().requestsTo(u"/api/v1/user/password/change-by-code"_s).size(), 0);
}

void TstPrivacyAccount::resetSignsOutAndTheNewPasswordSignsIn() {
    app::PrivacySettingsPage* page = showPage();
    app::PrivacyAccountActions& actions = page->accountActions();
    actions.showChangePasswordByCodeDialog();
    QPointer<app::RootDialog> dialog = actions.dialog();
    QVERIFY(dialog->findChild<QLineEdit*>(u"resetPassword"_s)->echoMode() == QLineEdit::Password);
    auto* send = dialog->findChild<QPushButton*>(u"sendCode"_s);
    send->click();
    QTRY_VERIFY(!sentCode(AccountState::Purpose::PasswordChange).isEmpty());
    QTRY_VERIFY(send->isEnabled());
    QCOMPARE(send->text(), u"Send Code"_s);
    const QString code = sentCode(AccountState::Purpose::PasswordChange);

    const auto submit = [&](const QString& typedCode, const QString& password) {
        dialog->findChild<QLineEdit*>(u"resetCode"_s)->setText(typedCode);
        dialog->findChild<QLineEdit*>(u"resetPassword"_s)->setText(password);
        dialog->findChild<QLineEdit*>(u"resetConfirmation"_s)->setText(password);
        dialog->button(u"confirm"_s)->click();
    };
    // A wrong code: the service's message, the dialog stays, still signed in.
    const QString wrong = code == u"000000" ? u"111111"_s : u"000000"_s;
    submit(wrong, u"secret2 "_s);
    QTRY_COMPARE(service().requestsTo(u"/api/v1/user/password/change-by-code"_s).size(), 1);
    QTRY_COMPARE(snackText(page),
                 app::localizeServerMessage(u"验证码错误"_s, {u"Failed to change the password"_s,
                                                              u"密码修改失败"_s, u"密碼修改失敗"_s}));
    QTRY_VERIFY(dialog->button(u"confirm"_s)->isEnabled());
    QVERIFY(dialog->isVisible());
    QCOMPARE(m_world->auth().state().status, app::AuthStatus::authenticated);

    // The right code: the password is sent as typed, its trailing blank included.
    submit(code, u"secret2 "_s);
    QTRY_VERIFY(m_world->auth().state().status != app::AuthStatus::authenticated);
    QTRY_COMPARE(m_world->container().read(app::appRouterProvider).location(), u"/login"_s);
    QVERIFY(!dialog || !dialog->isVisible());
    const QList<testing::RecordedRequest> changes =
        service().requestsTo(u"/api/v1/user/password/change-by-code"_s);
    QCOMPARE(changes.size(), 2);
    QCOMPARE(bodyOf(changes.last()), (QJsonObject{{u"code"_s, code}, {u"new_password"_s, u"secret2 "_s}}));

    // The new password signs in as chosen, blank included; the old one and the trimmed one do not.
    app::AuthService& auth = m_world->auth();
    QVERIFY(!m_world->await(auth.login(u"ann"_s, u"secret1"_s, u"device-1"_s, u"host-1"_s)).isSuccess());
    QVERIFY(!m_world->await(auth.login(u"ann"_s, u"secret2"_s, u"device-1"_s, u"host-1"_s)).isSuccess());
    QVERIFY(m_world->await(auth.login(u"ann"_s, u"secret2 "_s, u"device-1"_s, u"host-1"_s)).isSuccess());
}

void TstPrivacyAccount::endingOtherSessionsSignsOutASecondClient() {
    m_world->accounts().devices[m_ann] =
        QJsonArray{QJsonObject{{u"device_id"_s, u"device-1"_s}}, QJsonObject{{u"device_id"_s, u"test-pc"_s}}};
    // A second installation signed in as Ann.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    std::unique_ptr<ProviderContainer> other =
        testing::clientContainer(service(), folder.filePath(u"other.ini"_s));
    QVERIFY(testing::signInClient(m_world->env, *other, m_ann, u"ann"_s, {}, u"secret1"_s));
    app::AuthService& otherAuth = other->read(app::authServiceProvider);

    app::PrivacySettingsPage* page = showPage();
    app::TapTile* sessions = page->tapRow(u"sessionsRow"_s);
    const QString twoDevices = app::settings_rules::deviceCountText(app::AppLanguage::en, 2);
    QTRY_COMPARE(sessions->valueText(), twoDevices);
    // Past the client's window for repeated reads, so the count is fetched again.
    m_world->env.clock.advance(1s);

    // What the row shows at each change of the count.
    QStringList shown;
    connect(&m_world->container().read(app::deviceCountProvider), &NotifierBase::stateChanged, this,
            [&shown, sessions] { shown.append(sessions->valueText()); });
    QSignalSpy ended(&page->accountActions(), &app::PrivacyAccountActions::sessionsEnded);
    page->accountActions().showTerminateConfirm();
    app::RootDialog* dialog = page->accountActions().dialog();
    QCOMPARE(dialog->button(u"end"_s)->text(), u"End"_s);
    dialog->button(u"end"_s)->click();
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(snackText(page), u"All other sessions ended"_s);
    // The count is read again: "..." until the answer, then the count.
    QTRY_COMPARE(sessions->valueText(), twoDevices);
    QVERIFY2(shown.size() >= 2 && shown.first() == u"..."_s, qPrintable(shown.join(u" | "_s)));
    QCOMPARE(shown.last(), twoDevices);
    QCOMPARE(service().requestsTo(u"/api/v1/user/devices"_s, "GET").size(), 2);

    // The other installation learns it at its next request; this one stays signed in.
    QCOMPARE(otherAuth.state().status, app::AuthStatus::authenticated);
    m_world->await(other->read(app::apiClientProvider).get<QJsonValue>(u"/user/me"_s));
    QTRY_VERIFY(otherAuth.state().status != app::AuthStatus::authenticated);
    m_world->env.clock.advance(1s);
    QVERIFY(m_world->await(m_world->client().get<QJsonValue>(u"/user/me"_s)).isSuccess());
    QCOMPARE(m_world->auth().state().status, app::AuthStatus::authenticated);
    other.reset();
}

void TstPrivacyAccount::deletionEndToEnd() {
    DiagnosticCapture capture;
    // Two-step on through its dialog, so its hash went over the wire in this run.
    app::PrivacySettingsPage* page = showPage();
    QSignalSpy twoStepDone(&page->twoStep(), &app::PrivacyTwoStep::finished);
    page->twoStep().handleTwoStepChange(true);
    page->twoStep().dialog()->findChild<QLineEdit*>(u"twoStepPassword"_s)->setText(u"hunter22"_s);
    page->twoStep().dialog()->findChild<QLineEdit*>(u"twoStepConfirmation"_s)->setText(u"hunter22"_s);
    page->twoStep().dialog()->button(u"confirm"_s)->click();
    QTRY_COMPARE(twoStepDone.size(), 1);
    QVERIFY(served().twoStep.contains(m_ann));
    const QString hash = app::PrivacyTwoStep::passwordHash(u"hunter22"_s);

    // Keys of every kind before the deletion.
    m_world->await(m_world->container().read(app::appLockPasscodeStoreProvider).set(u"135790"_s));
    m_world->await(m_world->container().read(app::privacySettingsProvider).updateAppLock(true));
    prefs().setString(u"bubble_outgoing"_s, u"#ff0000"_s);
    prefs().setBool(u"msg_show_time"_s, true);
    // The caches the client writes again after each answer get values of their own, so a key
    // found after the deletion shows whether it was left or written anew.
    const QHash<QString, QString> rewritten{{u"endpoint_last_api_url_local_v2"_s, u"http://left.invalid"_s},
                                            {u"system_settings_cache"_s, u"{\"left\":true}"_s},
                                            {u"system_settings_cache_time"_s, u"1"_s}};
    for (auto it = rewritten.cbegin(); it != rewritten.cend(); ++it)
        prefs().setString(it.key(), it.value());
    const QStringList before = prefs().keys();
    QVERIFY(before.contains(u"privacy_app_lock"_s));
    QVERIFY(
        before.contains(api::accountScopedKey(u"privacy_two_step"_s, m_world->auth().state().accountId())));

    // The first dialog, then the final one with the code the double sent.
    app::PrivacyAccountActions& actions = page->accountActions();
    actions.showDeleteAccountConfirm();
    QCOMPARE(actions.dialog()->bodyText().left(3), u"\u26A0\uFE0F "_s);
    QVERIFY(actions.dialog()->bodyText().contains(u"undone!\n\nAfter deletion"_s));
    actions.dialog()->button(u"continue"_s)->click();
    QTRY_VERIFY(actions.dialog() && actions.dialog()->objectName() == u"finalDeleteDialog"_s);
    QPointer<app::RootDialog> confirm = actions.dialog();
    confirm->findChild<QPushButton*>(u"sendCode"_s)->click();
    QTRY_VERIFY(!sentCode(AccountState::Purpose::AccountDeletion).isEmpty());
    const QString code = sentCode(AccountState::Purpose::AccountDeletion);
    confirm->findChild<QLineEdit*>(u"deleteWord"_s)->setText(u"DELETE"_s);
    confirm->findChild<QLineEdit*>(u"deleteCode"_s)->setText(code);

    // The answer is held; meanwhile the screen goes (the panel replaced).
    service().addScript({.method = "DELETE", .path = u"/api/v1/user/account"_s, .holdAnswer = true});
    confirm->button(u"delete"_s)->click();
    QTRY_COMPARE(service().heldAnswerCount(), 1);
    QPointer<app::RootDialog> progress = m_host->findChild<app::RootDialog*>(u"deletionProgress"_s);
    QVERIFY(progress && progress->isVisible());
    delete page;
    QCOMPARE(service().releaseHeldAnswers(), 1);
    QTRY_VERIFY(!progress);
    QTRY_COMPARE(m_world->container().read(app::appRouterProvider).location(), u"/login"_s);
    QCOMPARE(snackText(m_host.get()), u"Account deleted"_s);
    QVERIFY(m_world->auth().state().status != app::AuthStatus::authenticated);

    // Nothing of before is left: the preferences, the passcode record.
    QStringList left;
    for (const QString& key : before) {
        if (!prefs().contains(key))
            continue;
        // Written again by the sign-out's own requests, not left over.
        if (rewritten.contains(key)) {
            bool marker = true;
            try {
                marker = prefs().readString(key) == std::optional<QString>(rewritten.value(key));
            } catch (...) {
                marker = false;  // written anew as another kind
            }
            if (!marker)
                continue;
        }
        left.append(key);
    }
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u", "_s)));
    // And the file says the same once its saves are through: none of the keys gone is on disk.
    QVERIFY(prefs().flush());
    QFile onDisk(prefs().filePath());
    QVERIFY(onDisk.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = onDisk.readAll().split('\n');
    for (const QString& key : before) {
        if (prefs().contains(key))
            continue;
        const QByteArray start = key.toUtf8() + '=';
        for (const QByteArray& line : lines)
            QVERIFY2(!line.startsWith(start), line.constData());
    }
    QVERIFY(!m_world->await(m_world->container().read(app::appLockPasscodeStoreProvider).hasPasscode()));

    // The double forgot the account: its name and password sign in no more.
    QCOMPARE(served().deletionCodes, QStringList{code});
    QVERIFY(!service().store().hasUser(m_ann));
    QVERIFY(!m_world->await(m_world->auth().login(u"ann"_s, u"secret1"_s, u"device-1"_s, u"host-1"_s))
                 .isSuccess());

    // No diagnostic line carried the code or the two-step hash.
    QVERIFY(!capture.lines().isEmpty());
    for (const QString& line : capture.lines()) {
        QVERIFY2(!line.contains(code), qPrintable(line));
        QVERIFY2(!line.contains(hash), qPrintable(line));
        QVERIFY2(!line.contains(u"password_hash"_s), qPrintable(line));
    }
}

void TstPrivacyAccount::blockedEntries_data() {
    QTest::addColumn<QJsonObject>("entry");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("path");  // empty: no Unblock
    QTest::newRow("only blocked_user_id")
        << QJsonObject{{u"blocked_user_id"_s, 42}, {u"username"_s, u"bo"_s}, {u"nickname"_s, u"Bo"_s}}
        << u"Bo"_s << u"/api/v1/user/blocked/42"_s;
    QTest::newRow("numeric user_id") << QJsonObject{{u"user_id"_s, 7},
                                                    {u"blocked_user_id"_s, 9},
                                                    {u"username"_s, u"cy"_s},
                                                    {u"nickname"_s, u"Cy"_s}}
                                     << u"Cy"_s << u"/api/v1/user/blocked/7"_s;
    QTest::newRow("no nickname") << QJsonObject{{u"id"_s, 3},
                                                {u"user_id"_s, u"u3"_s},
                                                {u"username"_s, u"dee"_s}}
                                 << u"dee"_s << u"/api/v1/user/blocked/u3"_s;
    QTest::newRow("avatar null") << QJsonObject{{u"user_id"_s, u"u4"_s},
                                                {u"username"_s, u"eve"_s},
                                                {u"nickname"_s, u"Eve"_s},
                                                {u"avatar"_s, u"null"_s}}
                                 << u"Eve"_s << u"/api/v1/user/blocked/u4"_s;
    QTest::newRow("no id") << QJsonObject{{u"username"_s, u"gus"_s}} << u"gus"_s << QString();
}

void TstPrivacyAccount::blockedEntries() {
    QFETCH(QJsonObject, entry);
    QFETCH(QString, title);
    QFETCH(QString, path);
    served().blocked[m_ann] = QJsonArray{entry};
    auto* page = new app::BlockedUsersPage(m_world->container(), m_host.get());
    page->resize(m_host->size());
    page->show();
    QTRY_VERIFY(!page->isLoading());
    QCOMPARE(page->users().size(), 1);
    QTRY_VERIFY(page->findChild<QLabel*>(u"blockedTitle"_s));
    QCOMPARE(page->findChild<QLabel*>(u"blockedTitle"_s)->text(), title);
    auto* avatar = page->findChild<app::AvatarWidget*>();
    QVERIFY(avatar);
    // No picture: the initial of the name.
    QCOMPARE(avatar->display(), app::AvatarWidget::Display::placeholder);
    QCOMPARE(avatar->initial(), title.left(1).toUpper());
    QPushButton* unblock = page->findChild<QPushButton*>(u"unblockButton"_s);
    if (path.isEmpty()) {
        QVERIFY(!unblock);
        return;
    }
    QVERIFY(unblock);
    QCOMPARE(unblock->text(), u"Unblock"_s);

    QSignalSpy finished(page, &app::BlockedUsersPage::unblockFinished);
    QTest::mouseClick(unblock, Qt::LeftButton);
    app::RootDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = m_host->findChild<app::RootDialog*>(u"unblockDialog"_s)) != nullptr &&
                dialog->isVisible());
    const app::AppLocalizations texts(app::AppLanguage::en);
    QCOMPARE(dialog->bodyText(),
             texts.get(u"confirm_unblock") + u" \""_s + title + u"\" "_s + texts.get(u"unblock_suffix"));
    dialog->button(u"unblock"_s)->click();
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(service().requestsTo(path, "DELETE").size(), 1);
    QCOMPARE(snackText(page), u"Unblocked \""_s + title + u"\""_s);
    // The last entry went: the empty state.
    QVERIFY(page->showsEmptyState());
    QTRY_VERIFY(page->findChild<QLabel*>(u"blockedEmpty"_s));
    QCOMPARE(page->findChild<QLabel*>(u"blockedEmpty"_s)->text(), texts.get(u"no_blocked_users"));
}

void TstPrivacyAccount::blockedRefusalKeepsTheRow() {
    served().blocked[m_ann] = QJsonArray{
        QJsonObject{{u"user_id"_s, u"u1"_s}, {u"username"_s, u"bo"_s}},
        QJsonObject{{u"user_id"_s, u"u2"_s}, {u"username"_s, u"cy"_s}},
    };
    auto* page = new app::BlockedUsersPage(m_world->container(), m_host.get());
    page->resize(m_host->size());
    page->show();
    QTRY_VERIFY(!page->isLoading());
    service().scriptCode(u"/api/v1/user/blocked/u1"_s, 4003, u"not allowed"_s);
    unblockAndConfirm(page, 0);
    QCOMPARE(snackText(page), u"not allowed"_s);
    QCOMPARE(page->users().size(), 2);
    // Without a message of its own, the fallback.
    service().scriptCode(u"/api/v1/user/blocked/u2"_s, 5000, QString());
    unblockAndConfirm(page, 1);
    QCOMPARE(snackText(page), u"Operation failed. Please try again."_s);
    QCOMPARE(page->users().size(), 2);
    QCOMPARE(served().blocked.value(m_ann).size(), 2);
}

void TstPrivacyAccount::blockedCountFollowsTheUnblocks() {
    served().blocked[m_ann] = QJsonArray{
        QJsonObject{{u"user_id"_s, u"u1"_s}, {u"username"_s, u"bo"_s}},
        QJsonObject{{u"user_id"_s, u"u2"_s}, {u"username"_s, u"cy"_s}},
        QJsonObject{{u"user_id"_s, u"u3"_s}, {u"username"_s, u"di"_s}},
    };
    app::PrivacySettingsPage* privacy = showPage();
    app::TapTile* row = privacy->tapRow(u"blockedUsersRow"_s);
    QCOMPARE(row->valueText(), u"..."_s);
    QTRY_COMPARE(row->valueText(), u"3"_s);

    router::Router& router = m_world->container().read(app::appRouterProvider);
    const qsizetype pages = router.stack().size();
    // Past the client's window for repeated reads: the page loads the list anew.
    m_world->env.clock.advance(1s);
    row->tapped();
    QTRY_COMPARE(router.stack().size(), pages + 1);
    app::BlockedUsersPage* blocked = openTopBlockedPage(router);
    QVERIFY(blocked);
    QTRY_VERIFY(!blocked->isLoading());
    QCOMPARE(blocked->users().size(), 3);
    unblockAndConfirm(blocked, 0);
    unblockAndConfirm(blocked, 0);
    QCOMPARE(blocked->users().size(), 1);

    // Back: the old count stays until the reload answers.
    m_world->env.clock.advance(1s);
    const int loads = int(service().requestsTo(u"/api/v1/user/blocked"_s, "GET").size());
    blocked->findChild<app::SettingsScreenFrame*>()->backButton()->click();
    QTRY_COMPARE(router.stack().size(), pages);
    QCOMPARE(row->valueText(), u"3"_s);
    QTRY_COMPARE(row->valueText(), u"1"_s);
    QCOMPARE(service().requestsTo(u"/api/v1/user/blocked"_s, "GET").size(), loads + 1);
}

ZUVARO_TEST_MAIN(TstPrivacyAccount)

#include "tst_privacy_account.moc"
