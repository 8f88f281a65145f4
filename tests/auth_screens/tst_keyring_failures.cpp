// Signing in, and making this device's encryption keys, while the system keyring fails: the
// client's secure-store plug-in over a stand-in Secret Service on the test's own D-Bus session,
// the login screen over the service double, on the virtual clock. The keyring refuses the
// writes, refuses only some of them, or never answers.
#include "tests/auth_screens/screens_fixture.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/token_storage.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/e2ee/e2ee_service.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/auth/pages/login_page.h"
#include "app/features/auth/widgets/auth_controls.h"
#include "engine/binary_messenger.h"
#include "engine/engine.h"
#include "engine/engine_project.h"
#include "engine/engine_view.h"
#include "engine/method_channel.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/secret_service_stand_in.h"

#include <QApplication>
#include <QCborMap>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::api::TokenStorage;
using zuvaro::plugins::SecureStoragePlugin;
using zuvaro::testing::SecretServiceStandIn;
using Answer = SecretServiceStandIn::Answer;
using Calls = SecretServiceStandIn::Calls;

Q_DECLARE_METATYPE(zuvaro::testing::SecretServiceStandIn::Answer)
Q_DECLARE_METATYPE(zuvaro::testing::SecretServiceStandIn::Calls)

namespace {

const QString kService = SecureStoragePlugin::kDefaultService.toString();
const QString kIndexKey = SecureStoragePlugin::kIndexKey.toString();

QString signInNotSaved(AppLanguage language) {
    switch (language) {
        case AppLanguage::en:
            return u"Could not save your sign-in on this computer: the system keyring is not available"_s;
        case AppLanguage::zhTW:
            return u"無法在本機保存登入資訊：系統金鑰圈不可用"_s;
        case AppLanguage::zhCN:
            break;
    }
    return u"无法在本机保存登录信息：系统密钥环不可用"_s;
}

// Waits without the pauses of QTest::qWaitFor: a sign-in takes dozens of keyring round trips,
// each answered from another thread, and a pause after each adds up.
QCoro::Task<void> readTokenInto(TokenStorage& storage, bool* resumed) {
    co_await storage.getToken();
    *resumed = true;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer tick;  // wakes the wait now and then, to look at the time
    tick.start(5);
    while (!done()) {
        if (elapsed.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

QString keyringUnavailable(AppLanguage language) {
    switch (language) {
        case AppLanguage::en:
            return u"The system keyring is not available"_s;
        case AppLanguage::zhTW:
            return u"系統金鑰圈不可用"_s;
        case AppLanguage::zhCN:
            break;
    }
    return u"系统密钥环不可用"_s;
}

}  // namespace

class KeyringFailuresTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void refusedWritesInTheUsersLanguage_data();
    void refusedWritesInTheUsersLanguage();
    void aRefusalHalfWayTakesBackWhatWasWritten();
    void aKeyringThatNeverAnswersEndsAfterFifteenSeconds();
    void aLateAnswerResumesNoStoreThatWent();
    void deviceKeysThatCannotBeKept_data();
    void deviceKeysThatCannotBeKept();

private:
    // The plug-in takes the channel over from the world's in-memory store.
    void installStore() {
        m_store = std::make_unique<SecureStoragePlugin>(m_engine->registrarForPlugin(u"secure_storage"_s),
                                                        kService, nullptr);
    }
    bool open();
    LoginPage* login() { return m_world->page<LoginPage>(); }
    void submit(const QString& username, const QString& password);
    QString errorText() { return login()->errorLine()->text(); }
    Preferences& preferences() { return m_world->container().read(preferencesProvider); }
    // Whether the client keeps anything of a session: in the keyring or in the preferences.
    QStringList storedSession();
    // Answers once every call the store took has ended: calls are served in order.
    bool drainStore();
    // Whether the keyring hears nothing for a moment of real time.
    bool keyringQuiet();

    SecretServiceStandIn m_keyring;
    std::unique_ptr<engine::EngineView> m_view;
    std::unique_ptr<engine::Engine> m_engine;
    std::unique_ptr<ScreensWorld> m_world;
    std::unique_ptr<SecureStoragePlugin> m_store;
};

void KeyringFailuresTest::initTestCase() {
    QVERIFY2(m_keyring.start(), "the stand-in could not own org.freedesktop.secrets on its session bus");
    m_view = std::make_unique<engine::EngineView>();
    m_engine = std::make_unique<engine::Engine>(engine::EngineProject{}, m_view.get(),
                                                &engine::BinaryMessenger::instance());
}

void KeyringFailuresTest::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_keyring.release();
    m_keyring.clear();
    m_world = std::make_unique<ScreensWorld>();
    installStore();
    m_world->addAccount(u"ann"_s, u"secret1"_s);
}

void KeyringFailuresTest::cleanup() {
    m_keyring.release();
    // No keyring call may be left running when the plug-in goes: the library would call back
    // into a job that is gone.
    QVERIFY(drainStore());
    m_world.reset();
    QVERIFY(QTest::qWaitFor([this] { return keyringQuiet(); }, 10000));
    m_store.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

bool KeyringFailuresTest::open() {
    return m_world->start(u"/login"_s) && login() != nullptr;
}

void KeyringFailuresTest::submit(const QString& username, const QString& password) {
    login()->usernameField()->setText(username);
    login()->passwordField()->setText(password);
    login()->agreementRow()->setTicked(true);
    clickOn(login()->submitButton());
}

QStringList KeyringFailuresTest::storedSession() {
    QStringList stored = m_keyring.keys(kService);
    stored.removeAll(kIndexKey);
    for (const QString& key :
         {TokenStorage::kTokenKey, TokenStorage::kUserIdKey, TokenStorage::kUserDataKey}) {
        if (preferences().contains(key)) {
            stored.append(u"preference "_s + key);
        }
    }
    return stored;
}

bool KeyringFailuresTest::drainStore() {
    // The client may send more once an answer is in: done when a call sent last comes back
    // and the keyring then hears nothing for a while.
    for (int round = 0; round < 20; ++round) {
        auto answered = std::make_shared<bool>(false);
        QCoro::connect(engine::MethodChannel(u"secure_storage"_s)
                           .invokeMethod(u"containsKey"_s, QCborMap{{u"key"_s, u"drain"_s}}),
                       this, [answered](const engine::MethodResult&) { *answered = true; });
        if (!waitUntil([answered] { return *answered; }, 20000)) {
            return false;
        }
        if (keyringQuiet()) {
            return true;
        }
    }
    return false;
}

bool KeyringFailuresTest::keyringQuiet() {
    const int received = m_keyring.receivedCalls();
    QTest::qWait(100);
    return m_keyring.receivedCalls() == received;
}

// ---- Sign-in -------------------------------------------------------------------------------

void KeyringFailuresTest::refusedWritesInTheUsersLanguage_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<Calls>("refused");
    QTest::newRow("English, writes refused") << AppLanguage::en << Calls::Writes;
    QTest::newRow("simplified Chinese, writes refused") << AppLanguage::zhCN << Calls::Writes;
    QTest::newRow("traditional Chinese, writes refused") << AppLanguage::zhTW << Calls::Writes;
    QTest::newRow("English, every call refused") << AppLanguage::en << Calls::All;
}

void KeyringFailuresTest::refusedWritesInTheUsersLanguage() {
    QFETCH(AppLanguage, language);
    QFETCH(Calls, refused);
    QVERIFY(open());
    m_world->setLanguage(language);
    m_keyring.answer(Answer::Refuse, refused);
    DiagnosticCapture capture;

    submit(u"ann"_s, u"secret1"_s);
    QVERIFY(waitUntil([this] { return !login()->isBusy(); }, 10000));
    const QString expected = signInNotSaved(language);
    QCOMPARE(errorText(), expected);
    QCOMPARE(m_world->auth().state().status, AuthStatus::unauthenticated);
    QCOMPARE(m_world->auth().state().error, expected);
    QCOMPARE(m_world->auth().state().token, std::nullopt);
    QCOMPARE(m_world->location(), u"/login"_s);
    // The keyring's own words go to the diagnostic log only.
    QVERIFY2(capture.contains(u"Object does not exist at path"), qPrintable(capture.lines().join(u'\n')));
    QVERIFY(drainStore());
    QCOMPARE(storedSession(), QStringList());

    // The keyring is back: the same attempt goes through.
    m_keyring.answer(Answer::Serve);
    clickOn(login()->submitButton());
    QVERIFY(waitUntil([this] { return m_world->location() == u"/home"; }, 10000));
    QCOMPARE(m_world->auth().state().status, AuthStatus::authenticated);
    QCOMPARE(m_keyring.value(kService, TokenStorage::kUserIdKey), QByteArray("uuid-ann"));
    QVERIFY(!m_keyring.value(kService, TokenStorage::kTokenKey).value_or(QByteArray()).isEmpty());
    QVERIFY(m_keyring.value(kService, TokenStorage::kUserDataKey).has_value());
}

void KeyringFailuresTest::aRefusalHalfWayTakesBackWhatWasWritten() {
    QVERIFY(open());
    // The token is written; the user's id is refused.
    m_keyring.answer(Answer::Refuse, Calls::Writes, TokenStorage::kUserIdKey);
    submit(u"ann"_s, u"secret1"_s);
    QVERIFY(waitUntil([this] { return !login()->isBusy(); }, 10000));
    QCOMPARE(errorText(), signInNotSaved(AppLanguage::en));
    QCOMPARE(m_world->auth().state().status, AuthStatus::unauthenticated);
    // No token without its user is left behind, in the keyring or in the preferences.
    QVERIFY(drainStore());
    QCOMPARE(storedSession(), QStringList());

    // A restart finds nobody signed in.
    m_keyring.answer(Answer::Serve);
    m_world.reset();
    m_store.reset();
    m_world = std::make_unique<ScreensWorld>();
    installStore();
    QVERIFY(open());
    QCOMPARE(m_world->auth().state().status, AuthStatus::unauthenticated);
}

void KeyringFailuresTest::aKeyringThatNeverAnswersEndsAfterFifteenSeconds() {
    QVERIFY(open());
    m_keyring.answer(Answer::Hold);
    submit(u"ann"_s, u"secret1"_s);
    QVERIFY(waitUntil([this] { return m_keyring.heldCalls() > 0; }, 10000));
    QVERIFY(login()->isBusy());

    m_world->env.clock.advance(14999ms);
    QCoreApplication::processEvents();
    QVERIFY(login()->isBusy());
    m_world->env.clock.advance(1ms);
    QVERIFY(waitUntil([this] { return !login()->isBusy(); }, 2000));
    QCOMPARE(errorText(), signInNotSaved(AppLanguage::en));
    QCOMPARE(m_world->auth().state().status, AuthStatus::unauthenticated);
    QCOMPARE(m_world->location(), u"/login"_s);

    // The keyring answers at last: the late write is taken back and signs nobody in.
    m_keyring.release();
    QVERIFY(drainStore());
    QCOMPARE(storedSession(), QStringList());
    QCOMPARE(m_world->auth().state().status, AuthStatus::unauthenticated);
    QCOMPARE(m_world->location(), u"/login"_s);

    clickOn(login()->submitButton());
    QVERIFY(waitUntil([this] { return m_world->location() == u"/home"; }, 10000));
    QVERIFY(m_keyring.value(kService, TokenStorage::kTokenKey).has_value());
}

// ---- This device's encryption keys ---------------------------------------------------------

void KeyringFailuresTest::deviceKeysThatCannotBeKept_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<Answer>("answer");
    QTest::newRow("English, refused") << AppLanguage::en << Answer::Refuse;
    QTest::newRow("simplified Chinese, refused") << AppLanguage::zhCN << Answer::Refuse;
    QTest::newRow("traditional Chinese, refused") << AppLanguage::zhTW << Answer::Refuse;
    QTest::newRow("English, no answer") << AppLanguage::en << Answer::Hold;
}

void KeyringFailuresTest::deviceKeysThatCannotBeKept() {
    QFETCH(AppLanguage, language);
    QFETCH(Answer, answer);
    QVERIFY(open());
    submit(u"ann"_s, u"secret1"_s);
    QVERIFY(waitUntil([this] { return m_world->location() == u"/home"; }, 10000));
    QVERIFY(drainStore());
    m_world->setLanguage(language);

    // An encrypted send makes the device's key pair first; the keyring will not keep it.
    m_keyring.answer(answer, Calls::Writes);
    E2EEService& e2ee = m_world->container().read(e2eeServiceProvider);
    auto outcome = startTask(e2ee.encryptMessage(u"1"_s, QJsonObject{{u"text"_s, u"hello"_s}}, 1));
    if (answer == Answer::Hold) {
        QVERIFY(waitUntil([this] { return m_keyring.heldCalls() > 0; }, 20000));
        QVERIFY(!outcome->done());
        m_world->env.clock.advance(15s);
    }
    QVERIFY(waitUntil([&outcome] { return outcome->done(); }, 20000));
    QCOMPARE(outcome->value->result, std::nullopt);
    QCOMPARE(outcome->value->error, keyringUnavailable(language));

    // Whatever the keyring still does with the late write, no half of the pair stays.
    m_keyring.release();
    QVERIFY(drainStore());
    QStringList kept = m_keyring.keys(kService);
    kept.removeAll(kIndexKey);
    kept.sort();
    QStringList session{TokenStorage::kTokenKey, TokenStorage::kUserIdKey, TokenStorage::kUserDataKey};
    session.sort();
    QCOMPARE(kept, session);
}

// The keyring answers a read after the token store and its preferences went, as when a
// client's container is disposed while the keyring is slow: nothing of the store runs on.
void KeyringFailuresTest::aLateAnswerResumesNoStoreThatWent() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto preferences = std::make_unique<Preferences>(dir.filePath(u"preferences.ini"_s));
    auto storage = std::make_unique<TokenStorage>(*preferences);
    m_keyring.answer(Answer::Hold);
    bool resumed = false;
    readTokenInto(*storage, &resumed);
    QVERIFY(waitUntil([this] { return m_keyring.heldCalls() > 0; }, 10000));

    storage.reset();
    preferences.reset();
    m_keyring.release();
    QVERIFY(drainStore());
    QCoreApplication::processEvents();
    QVERIFY(!resumed);
}

int main(int argc, char** argv) {
    // The stand-in needs a session bus where nobody else plays the Secret Service.
    zuvaro::testing::runOnOwnSessionBus(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    KeyringFailuresTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keyring_failures.moc"
