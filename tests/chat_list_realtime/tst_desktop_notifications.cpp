// The desktop notification service through the host's notification plug-in to a stand-in
// notification server on the test's own D-Bus session, with the cached settings in a real
// preferences file.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/desktop/desktop_notification_service.h"
#include "engine/binary_messenger.h"
#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/method_channel.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "plugins/notifications/notifications_plugin.h"
#include "tests/support/notification_server_stand_in.h"
#include "tests/support/test_class_runner.h"

#include <QApplication>
#include <QCborMap>
#include <QDBusConnection>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using app::AppLanguage;
using app::DesktopNotificationService;
using testing::NotificationServerStandIn;

class TstDesktopNotifications : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs initTestCase once, but init and cleanup around each test function and around
    // each data row of callToast.
    void initTestCase();
    void init();
    void cleanup();

    void nothingIsShownBeforeInitialize();
    void messageToastCarriesItsTextsAndTheCachedName();
    void callToast_data();
    void callToast();
    void cancelClosesOnlyTheCallToast();
    void messageIdsSkipTheCallToast();
    void refusedCloseIsLoggedNotThrown();
    void tapsReachTheCallback();

private:
    // The service gets a raw pointer to the preferences, so it must not outlive them. Each test
    // keeps it in a local, which is destroyed before cleanup resets m_preferences.
    std::unique_ptr<DesktopNotificationService> makeService() {
        return std::make_unique<DesktopNotificationService>(m_preferences.get());
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<engine::EngineView> m_view;
    std::unique_ptr<engine::Engine> m_engine;
    std::unique_ptr<NotificationServerStandIn> m_server;
};

// A skip here skips the whole class, so a machine without a session bus reports skipped tests
// instead of failures.
void TstDesktopNotifications::initTestCase() {
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("open: no D-Bus session bus (run under dbus-run-session)");
}

void TstDesktopNotifications::init() {
    app::AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_dir = std::make_unique<QTemporaryDir>();
    m_preferences = std::make_unique<Preferences>(m_dir->filePath(u"prefs.ini"_s));
    m_view = std::make_unique<engine::EngineView>();
    // The engine is handed the raw view pointer, so the view has to exist first and go last.
    m_engine = std::make_unique<engine::Engine>(engine::EngineProject{}, m_view.get(),
                                                &engine::BinaryMessenger::instance());
    new plugins::NotificationsPlugin(m_engine->registrarForPlugin(u"notifications"_s), m_engine.get());
    m_server = std::make_unique<NotificationServerStandIn>(QStringList{u"body"_s});
    QVERIFY(m_server->start());
}

void TstDesktopNotifications::cleanup() {
    // The engine goes before the view it points to, and the preferences before the directory that
    // holds their file.
    m_engine.reset();
    m_view.reset();
    m_server.reset();
    m_preferences.reset();
    m_dir.reset();
    // The language is shared by the whole process, so it is put back even when a callToast row
    // stops early at a failed check.
    app::AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

void TstDesktopNotifications::nothingIsShownBeforeInitialize() {
    auto service = makeService();
    QCoro::waitFor(service->showMessageNotification(u"Ann"_s, u"hi"_s, u"chat-1"_s));
    QCoro::waitFor(service->showIncomingCallNotification(u"Bo"_s, false, u"call:1"_s));
    QCoro::waitFor(service->cancelCallNotification());
    // Absence can't be polled for, so the event loop runs for a moment to let a stray toast or
    // close arrive before the lists are checked.
    QTest::qWait(50);
    QVERIFY(m_server->shown.isEmpty());
    QVERIFY(m_server->closed.isEmpty());
    QVERIFY(!service->isInitialized());

    // Without a server the start fails with its line and leaves the service silent.
    m_server.reset();
    DiagnosticCapture capture;
    QVERIFY(!QCoro::waitFor(service->initialize()));
    QVERIFY(capture.contains(u"[DesktopNotification] Failed to initialize: "));
    // The server comes back so that the empty list below proves the failed service stayed silent,
    // not merely that nobody was listening.
    m_server = std::make_unique<NotificationServerStandIn>(QStringList{u"body"_s});
    QVERIFY(m_server->start());
    QCoro::waitFor(service->showMessageNotification(u"Ann"_s, u"hi"_s, u"chat-1"_s));
    QTest::qWait(50);
    QVERIFY(m_server->shown.isEmpty());
}

void TstDesktopNotifications::messageToastCarriesItsTextsAndTheCachedName() {
    // The cached name is stored before the service is made and started, because a later change is
    // not picked up, as the end of this test shows.
    m_preferences->setString(u"system_settings_cache"_s, u"{\"system_name\":\"Acme\"}"_s);
    auto service = makeService();
    DiagnosticCapture capture;
    QVERIFY(QCoro::waitFor(service->initialize()));
    QVERIFY(capture.lines().contains(u"[DesktopNotification] Initialized successfully"_s));
    QCoro::waitFor(service->showMessageNotification(u"Team"_s, u"Bob: hello"_s, u"chat-9"_s));
    QCoro::waitFor(service->showIncomingCallNotification(u"Bo"_s, true, u"call:3"_s));
    QCOMPARE(m_server->shown.size(), 2);
    QCOMPARE(m_server->shown[0].summary, u"Team"_s);
    QCOMPARE(m_server->shown[0].body, u"Bob: hello"_s);
    // The name must be on the call toast as well as on the message toast.
    for (const NotificationServerStandIn::Shown& toast : m_server->shown)
        QCOMPARE(toast.appName, u"Acme"_s);
    QVERIFY(capture.lines().contains(u"[DesktopNotification] Message notification shown: Team"_s));
    QVERIFY(capture.lines().contains(u"[DesktopNotification] Call notification shown: Bo"_s));
    // A second start changes nothing, the name included.
    m_preferences->setString(u"system_settings_cache"_s, u"{\"system_name\":\"Other\"}"_s);
    QVERIFY(QCoro::waitFor(service->initialize()));
    QCOMPARE(service->displayName(), u"Acme"_s);
}

void TstDesktopNotifications::callToast_data() {
    QTest::addColumn<bool>("video");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    // The language is stored as an int and cast back to the enum in callToast. Video and voice
    // differ only in the title; the body is the same for both.
    QTest::newRow("video, en") << true << int(AppLanguage::en) << u"Incoming video call"_s
                               << u"Bo is calling you"_s;
    QTest::newRow("voice, en") << false << int(AppLanguage::en) << u"Incoming voice call"_s
                               << u"Bo is calling you"_s;
    QTest::newRow("video, zh-CN") << true << int(AppLanguage::zhCN) << u"视频来电"_s << u"Bo 正在呼叫您"_s;
    QTest::newRow("voice, zh-CN") << false << int(AppLanguage::zhCN) << u"语音来电"_s << u"Bo 正在呼叫您"_s;
    QTest::newRow("video, zh-TW") << true << int(AppLanguage::zhTW) << u"視訊來電"_s << u"Bo 正在呼叫您"_s;
    QTest::newRow("voice, zh-TW") << false << int(AppLanguage::zhTW) << u"語音來電"_s << u"Bo 正在呼叫您"_s;
}

void TstDesktopNotifications::callToast() {
    QFETCH(bool, video);
    QFETCH(int, language);
    QFETCH(QString, title);
    QFETCH(QString, body);
    // Set before the toast is shown, as its texts are expected in this language.
    app::AppLocalizations::setCurrentLanguage(AppLanguage(language));
    auto service = makeService();
    QVERIFY(QCoro::waitFor(service->initialize()));
    QCoro::waitFor(service->showIncomingCallNotification(u"Bo"_s, video, u"call:5"_s));
    QCOMPARE(m_server->shown.size(), 1);
    QCOMPARE(m_server->shown[0].summary, title);
    QCOMPARE(m_server->shown[0].body, body);
    // Nothing was cached in this test's new preferences file, so the built-in name is used.
    QCOMPARE(m_server->shown[0].appName, u"Zuvaro"_s);
}

void TstDesktopNotifications::cancelClosesOnlyTheCallToast() {
    auto service = makeService();
    QVERIFY(QCoro::waitFor(service->initialize()));
    QCoro::waitFor(service->showMessageNotification(u"Ann"_s, u"one"_s, u"chat-1"_s));
    QCoro::waitFor(service->showIncomingCallNotification(u"Bo"_s, false, u"call:5"_s));
    // Toasts are recorded in the order shown, so index 1 is the call and index 0 the message.
    const uint callToast = m_server->shown[1].id;
    // A second ring replaces the toast in place.
    QCoro::waitFor(service->showIncomingCallNotification(u"Bo"_s, false, u"call:6"_s));
    QCOMPARE(m_server->shown[2].replaces, callToast);
    QCoro::waitFor(service->cancelCallNotification());
    // The replaced toast kept its server id: three shows leave two open toasts, and one close
    // removes the call whichever ring came last.
    QTRY_COMPARE(m_server->closed, QList<uint>{callToast});
    QCOMPARE(m_server->openIds(), QList<uint>{m_server->shown[0].id});
}

void TstDesktopNotifications::messageIdsSkipTheCallToast() {
    auto service = makeService();
    QVERIFY(QCoro::waitFor(service->initialize()));
    QCoro::waitFor(service->showIncomingCallNotification(u"Bo"_s, false, u"call:5"_s));
    // The message takes 9998; the next number, 9999, is passed over for the call toast, so the
    // counter reads 10000. The second message takes 10000 and leaves 10001.
    service->setNextMessageToastId(9998);
    QCoro::waitFor(service->showMessageNotification(u"Ann"_s, u"one"_s, u"chat-1"_s));
    QCOMPARE(service->nextMessageToastId(), 10000);
    QCoro::waitFor(service->showMessageNotification(u"Ann"_s, u"two"_s, u"chat-1"_s));
    QCOMPARE(service->nextMessageToastId(), 10001);
    // Neither replaced the ringing toast, and its removal leaves both messages.
    QCOMPARE(m_server->shown[1].replaces, 0u);
    QCOMPARE(m_server->shown[2].replaces, 0u);
    QCoro::waitFor(service->cancelCallNotification());
    QTRY_COMPARE(m_server->closed, QList<uint>{m_server->shown[0].id});
    QCOMPARE(m_server->openIds().size(), 2);
    // The count wraps within the range.
    service->setNextMessageToastId(99999);
    QCoro::waitFor(service->showMessageNotification(u"Ann"_s, u"three"_s, u"chat-1"_s));
    QCOMPARE(service->nextMessageToastId(), 0);
}

void TstDesktopNotifications::refusedCloseIsLoggedNotThrown() {
    auto service = makeService();
    QVERIFY(QCoro::waitFor(service->initialize()));
    QCoro::waitFor(service->showIncomingCallNotification(u"Bo"_s, false, u"call:5"_s));
    m_server->failClose = u"org.freedesktop.DBus.Error.Failed"_s;
    DiagnosticCapture capture;
    // waitFor rethrows an exception that leaves the coroutine, so getting past this line shows
    // that the refusal was handled inside the service.
    QCoro::waitFor(service->cancelCallNotification());
    QVERIFY2(
        capture.contains(u"[DesktopNotification] Failed to cancel call notification: The stand-in refuses"),
        qPrintable(capture.lines().join(u'\n')));
}

void TstDesktopNotifications::tapsReachTheCallback() {
    auto service = makeService();
    QVERIFY(QCoro::waitFor(service->initialize()));
    QCoro::waitFor(service->showMessageNotification(u"Ann"_s, u"hi"_s, u"chat-7"_s));
    // The null payload must reach the callback as an empty optional, not as an empty string.
    QCoro::waitFor(service->showMessageNotification(u"Ann"_s, u"no payload"_s, QString()));

    // No callback: only the line.
    DiagnosticCapture capture;
    m_server->activate(m_server->shown[0].id);
    QTRY_VERIFY(capture.lines().contains(u"[DesktopNotification] Notification tapped: chat-7"_s));

    QList<std::optional<QString>> taps;
    service->setTapCallback([&taps](const std::optional<QString>& payload) { taps.append(payload); });
    m_server->activate(m_server->shown[0].id);
    m_server->activate(m_server->shown[1].id);
    // Exactly two taps are expected, though three were made: the one before the callback was set
    // is logged but not delivered later.
    QTRY_COMPARE(taps.size(), 2);
    QCOMPARE(taps[0], std::optional<QString>(u"chat-7"_s));
    QCOMPARE(taps[1], std::nullopt);
}

ZUVARO_TEST_MAIN(TstDesktopNotifications)
#include "tst_desktop_notifications.moc"
