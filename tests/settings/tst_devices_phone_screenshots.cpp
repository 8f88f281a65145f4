// Pictures for review, in English and simplified Chinese, light and dark: the devices screen
// (a list, no other session, the error) with the sign-out dialog, the four views of the desktop
// sign-in confirmation, the phone binding page (the countdown, the notice) and the notification
// settings with the tone sheet.
#include "app/core/i18n/language_notifier.h"
#include "app/features/settings/pages/bind_phone_page.h"
#include "app/features/settings/pages/device_login_confirm_page.h"
#include "app/features/settings/pages/devices_page.h"
#include "app/features/settings/pages/notification_settings_page.h"
#include "app/shared/views/media_source_policy.h"
#include "framework/clock.h"
#include "tests/settings/settings_screenshot_case.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/desktop_shell_world.h"
#include "tests/support/fake_account_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_sign_in_screen_routes.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

// Takes the pictures through one pattern: start() signs the account in and opens a window in the
// row's language, the test plants the service's answers, shows a page, waits for it to settle and
// calls save(). A world stands for one picture state, so tests that need several states reset it
// between them, and Qt Test calls cleanup() once more after each row. resetWorld() therefore has
// to accept a world that is already reset. Animations and countdowns move when the test advances
// the fake clock, which keeps the pictures repeatable. Answers must be in place before the page
// that reads them is created.
class DevicesPhoneScreenshotsTest : public testing::SettingsScreenshotCase {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    // Every picture test takes its rows from this helper. The rows must have a `language` column,
    // because start() fetches it.
    void devices_data() { testing::addScreenshotRows(); }
    void devices();
    void loginConfirmation_data() { testing::addScreenshotRows(); }
    void loginConfirmation();
    void bindPhone_data() { testing::addScreenshotRows(); }
    void bindPhone();
    void notifications_data() { testing::addScreenshotRows(); }
    void notifications();

private:
    bool start(const QJsonObject& settings = {});

    // The id that signInAnn() returned for the present world, with 0 meaning that the sign-in
    // failed. It is set anew by each start(), so planted data must be keyed after that call.
    qint64 m_userId = 0;
};

void DevicesPhoneScreenshotsTest::initTestCase() {
    setUpPictures();
}

void DevicesPhoneScreenshotsTest::cleanup() {
    resetWorld();
}

// QFETCH reads the current data row, so this works only when called from a test whose _data
// function gives a `language`. The window is not opened after a failed sign-in, because && stops
// at the zero id.
bool DevicesPhoneScreenshotsTest::start(const QJsonObject& settings) {
    QFETCH(AppLanguage, language);
    m_userId = signInAnn(settings);
    return m_userId != 0 && openWindow(language);
}

void DevicesPhoneScreenshotsTest::devices() {
    const QString now = Clock::current().now().toIso8601Utc();
    const struct {
        QString name;
        std::optional<QJsonArray> list;
    } shots[] = {
        {u"devices_list"_s, QJsonArray{QJsonObject{{u"id"_s, 1},
                                                   {u"device_id"_s, u"me"_s},
                                                   {u"device_type"_s, u"desktop"_s},
                                                   {u"device_name"_s, u"Work PC"_s},
                                                   {u"is_current"_s, true},
                                                   {u"ip"_s, u"10.0.0.4"_s}},
                                       QJsonObject{{u"id"_s, 2},
                                                   {u"device_id"_s, u"phone"_s},
                                                   {u"device_type"_s, u"ios"_s},
                                                   {u"device_name"_s, u"Ann's iPhone"_s},
                                                   {u"ip"_s, u"10.0.0.9"_s},
                                                   {u"last_active"_s, u"2020-03-04T08:00:00Z"_s}},
                                       QJsonObject{{u"id"_s, 3},
                                                   {u"device_id"_s, u"web"_s},
                                                   {u"device_type"_s, u"web"_s},
                                                   {u"last_active"_s, now}}}},
        {u"devices_alone"_s, QJsonArray{QJsonObject{{u"id"_s, 1},
                                                    {u"device_id"_s, u"me"_s},
                                                    {u"device_type"_s, u"desktop"_s},
                                                    {u"is_current"_s, true}}}},
        {u"devices_error"_s, QJsonArray{QJsonObject{{u"id"_s, u"1"_s}}}},
    };
    // The error picture needs no scripted refusal: its record has the id as the text "1", which
    // the device reader rejects, so the whole load fails. devicesLoaded is waited for in that case
    // too.
    for (const auto& shot : shots) {
        QVERIFY(start());
        // The list goes in before the page exists, so that its first read already finds it. All
        // three shots fill the optional, which is why it can be dereferenced unchecked.
        m_world->env.service.familyState<testing::AccountState>().devices.insert(m_userId, *shot.list);
        auto* page = new DevicesPage(m_world->container(), false, m_window.get());
        page->resize(m_window->size());
        page->show();
        QSignalSpy loaded(page, &DevicesPage::devicesLoaded);
        QVERIFY(loaded.wait(10000));
        // The version text arrives separately from the device list. Without this second wait the
        // picture could be taken with the version still blank.
        QTRY_VERIFY_WITH_TIMEOUT(!page->versionText().isEmpty(), 10000);
        save(*m_window, shot.name);
        if (shot.name == u"devices_list") {
            page->showLogoutConfirm();
            // Moves the fake clock past the end of the opening animation, then lets the pending
            // events run, so the dialog is saved fully open and not halfway.
            m_world->env.clock.advance(LogoutConfirmOverlay::kOpenDuration + 100ms);
            QCoreApplication::processEvents();
            save(*m_window, u"devices_logout_dialog"_s);
        }
        cleanup();
    }
}

void DevicesPhoneScreenshotsTest::loginConfirmation() {
    const struct {
        QString name;
        QJsonObject data;
        bool refuse;
    } shots[] = {
        {u"login_confirm"_s,
         QJsonObject{{u"status"_s, u"pending"_s},
                     {u"device_name"_s, u"Office PC"_s},
                     {u"device_type"_s, u"windows"_s},
                     {u"device_ip"_s, u"192.168.1.20"_s}},
         false},
        {u"login_expired"_s, QJsonObject{{u"status"_s, u"expired"_s}}, false},
        {u"login_confirmed"_s, QJsonObject{{u"status"_s, u"confirmed"_s}}, false},
        {u"login_error"_s, {}, true},
    };
    for (const auto& shot : shots) {
        QVERIFY(start());
        const QJsonObject data = shot.data;
        if (shot.refuse) {
            m_world->env.service.scriptCode(u"/api/v1/auth/qr-login/status/tk"_s, 404, u""_s);
        } else {
            // The route pattern answers for whatever ticket is asked, here `tk`. The handler holds
            // its own copy of the data, so it does not depend on the loop's variables.
            m_world->env.service.registerRoute(
                "GET", u"/api/v1/auth/qr-login/status/{ticket}"_s,
                [data](const testing::FakeRequest&) { return testing::FakeReply::ok(data); });
        }
        auto* page = new DeviceLoginConfirmPage(m_world->container(), u"tk"_s, {}, m_window.get());
        page->resize(m_window->size());
        page->show();
        QSignalSpy loaded(page, &DeviceLoginConfirmPage::ticketInfoLoaded);
        QVERIFY(loaded.wait(10000));
        save(*m_window, shot.name);
        cleanup();
    }
}

void DevicesPhoneScreenshotsTest::bindPhone() {
    // The setting decides which form of the page is pictured: true allows a code to be sent and
    // gives the countdown, false gives the notice in the second half.
    QVERIFY(start(QJsonObject{{u"sms_bind_ready"_s, true}}));
    auto* page = new BindPhonePage(m_world->container(), m_window.get());
    page->resize(m_window->size());
    page->show();
    page->phoneField()->setText(u"13800000000"_s);
    QSignalSpy sent(page, &BindPhonePage::sendFinished);
    page->sendCode();
    QVERIFY(sent.wait(10000));
    // The countdown runs on the fake clock, so three seconds are stepped by hand after the send
    // has finished. The picture then shows a countdown that is already running.
    m_world->env.clock.advance(3s);
    save(*m_window, u"bind_phone_countdown"_s);
    cleanup();

    QVERIFY(start(QJsonObject{{u"sms_bind_ready"_s, false}}));
    page = new BindPhonePage(m_world->container(), m_window.get());
    page->resize(m_window->size());
    page->show();
    save(*m_window, u"bind_phone_notice"_s);
}

void DevicesPhoneScreenshotsTest::notifications() {
    QVERIFY(start());
    auto* page = new NotificationSettingsPage(m_world->container(), false, m_window.get());
    page->resize(m_window->size());
    page->show();
    // The plain screen has to be saved before showSoundPicker(), because the sheet then lies over
    // the same window.
    save(*m_window, u"notification_settings"_s);
    page->showSoundPicker();
    m_world->env.clock.advance(600ms);
    QCoreApplication::processEvents();
    save(*m_window, u"notification_tone_sheet"_s);
}

ZUVARO_TEST_MAIN(DevicesPhoneScreenshotsTest)
#include "tst_devices_phone_screenshots.moc"
