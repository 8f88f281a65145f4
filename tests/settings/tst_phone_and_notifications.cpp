// The phone binding and the notification settings screens over the service double: the code
// and its countdown on the virtual clock, the redirect that leads to the page, and the switches,
// tones and reset through the notification service, the audio-player channel and the counting
// haptics.
#include "tests/settings/settings_screen_fixture.h"

#include "app/core/router/page_route.h"
#include "app/core/services/audio/audio_player.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/desktop/notification_sound_service.h"
#include "app/features/settings/pages/bind_phone_page.h"
#include "app/features/settings/pages/notification_settings_page.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "tests/support/haptics_recorder.h"
#include "tests/support/test_class_runner.h"

#include <QCborMap>
#include <QLabel>
#include <QLineEdit>

using namespace std::chrono_literals;
using zuvaro::testing::HapticsRecorder;

namespace {

// Passes validatePhone(), so tests that use it get as far as the request. The same number is the
// key under which the service double keeps the sent codes.
const QString kPhone = u"13800000000"_s;
const QString kPushSettings = u"/api/v1/user/push-settings"_s;

// Plays the audio-player plug-in: records the calls and answers true.
struct ToneRecorder {
    QList<engine::MethodCall> calls;

    // The handler captures "this", so the recorder must stay at one address while it is
    // registered. The test class holds it through a unique_ptr for that reason.
    ToneRecorder() {
        engine::MethodChannel(AudioPlayer::channelName())
            .setMethodCallHandler([this](engine::MethodCall call) { return answer(this, std::move(call)); });
    }
    // An empty handler takes the registration away, so that no later call on the channel reaches a
    // destroyed recorder.
    ~ToneRecorder() { engine::MethodChannel(AudioPlayer::channelName()).setMethodCallHandler({}); }

    // A static coroutine rather than a coroutine lambda: its parameters are copied into the
    // coroutine frame, whereas the captures of a lambda would have to outlive each suspension.
    static QCoro::Task<engine::MethodResult> answer(ToneRecorder* self, engine::MethodCall call) {
        self->calls.append(call);
        co_return engine::MethodResult::success(true);
    }
    // Picks out the "play" calls, in the order they came, so other calls on the channel do not
    // disturb the comparisons of asset lists.
    QStringList plays() const {
        QStringList assets;
        for (const engine::MethodCall& call : calls) {
            if (call.method == u"play")
                assets.append(call.arguments.toMap().value(u"asset"_s).toString());
        }
        return assets;
    }
    // The plug-in's end of the sound that last played.
    void finish() const {
        // Searches backwards for the latest "play" call and reports completion under the id that
        // call carried. It does nothing when there was none, so it must run before a test clears
        // "calls".
        for (auto it = calls.crbegin(); it != calls.crend(); ++it) {
            if (it->method == u"play") {
                QCborMap event;
                event.insert(u"id"_s, it->arguments.toMap().value(u"id"_s));
                // Waits until the Dart-style event has been handled, so the caller sees the
                // service's reaction started when finish() returns.
                QCoro::waitFor(engine::MethodChannel(AudioPlayer::eventsChannelName())
                                   .invokeMethod(u"onComplete"_s, event));
                return;
            }
        }
    }
};

// More than one child may carry the same name, for instance a hidden one beside the one in use, so
// the first that is visible relative to root is taken. The result is null if there is none, and
// the callers that use it directly count on the row being there.
template <typename T = QWidget>
T* shownNamed(QWidget* root, const QString& name) {
    for (T* child : root->findChildren<T*>(name)) {
        if (child->isVisibleTo(root))
            return child;
    }
    return nullptr;
}

// Sends real key events, because QLineEdit does not run its validator on text put in with
// setText(). The digit filter is exercised only this way.
void typeText(QLineEdit* field, const QString& text) {
    field->setFocus();
    QTest::keyClicks(field, text);
}

}  // namespace

// The phone tests open BindPhonePage either directly in the window or through the router, get a
// code from the service double and move the virtual clock by hand. The notification tests go
// through openNotifications(), which sets up the haptics and tone recorders before the page, and
// compare the switches with the state of the same NotificationSoundService that the page works on.
class PhoneAndNotificationsTest : public SettingsScreenFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { initFixture(); }
    void cleanup() {
        // The recorders go before the fixture: the vibration setting given to m_haptics holds a
        // pointer to the world's container, which must not be asked for after the world is gone.
        m_haptics.reset();
        m_tones.reset();
        cleanupFixture();
    }

    // Phone binding.
    void validation_data();
    void validation();
    void fieldsTakeDigitsUpToTheirLimit();
    void countdownAfterASentCode();
    void failedSendStartsNoCountdown();
    void smsNotReadyDisablesEverything();
    void redirectLeadsHereAndBindingGoesHome();
    void pushedPageClosesWithTrue();
    void recharge_styleOpenerHearsBound();
    void leavingDuringTheCountdownStopsTheTimer();

    // Notifications.
    void firstStartShowsTheDefaults();
    void onlyThePreviewSwitchReachesTheServer();
    void everyChangeStoresAllKeys();
    void resetStoresTheDefaults_data();
    void resetStoresTheDefaults();
    void resetMessageOnlyWhileThePageExists();
    void toneNoneSilencesNotifications();
    void soundAndVibrationSwitchesGateTheAlerts();
    void previewsPlayWhateverTheSwitchesSay();
    void inAppVibrationSilencesOnlyTheAppsHaptics();
    void panelFormHasNoBar();

private:
    BindPhonePage* openBindPage();
    NotificationSettingsPage* openNotifications(bool panel = false);
    // Read from the container at each call, so the tests see the very service the page uses and
    // not a copy of its state.
    NotificationSoundService& sound() { return m_world->container().read(notificationSoundServiceProvider); }
    // Lets saves and requests started by the page settle.
    void settle() {
        // One pass can queue work for the next, hence several passes, then the pending input and
        // output, then a last pass for what that delivered. Tests use this mainly before checking
        // that something did not happen, where there is no condition to wait for.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        m_world->env.settleIo();
        QCoreApplication::processEvents();
    }
    // Returns null when no visible tile has the name.
    SwitchTile* tile(QWidget* page, const QString& name) { return shownNamed<SwitchTile>(page, name); }

    // Both are created on demand by openNotifications(). The phone tests leave them null, which
    // makes the resets in cleanup() harmless there.
    std::unique_ptr<HapticsRecorder> m_haptics;
    std::unique_ptr<ToneRecorder> m_tones;
};

// ---- phone binding --------------------------------------------------------------------------

void PhoneAndNotificationsTest::validation_data() {
    // An empty "message" means that both values are valid. Rows about the phone carry a good code
    // and rows about the code a good phone, so that one rule at a time decides the result.
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    // Eleven digits are not enough: 12345678901 has the right length but is refused for its second
    // digit, while 13800000000 is accepted.
    QTest::newRow("second digit 2") << u"12345678901"_s << u"1234"_s
                                    << u"Enter a valid 11-digit phone number"_s;
    QTest::newRow("second digit 3") << u"13800000000"_s << u"1234"_s << QString();
    QTest::newRow("ten digits") << u"1380000000"_s << u"1234"_s << u"Enter a valid 11-digit phone number"_s;
    QTest::newRow("empty phone") << QString() << u"1234"_s << u"Please enter your phone number"_s;
    QTest::newRow("empty code") << kPhone << QString() << u"Please enter the SMS code"_s;
    // Three digits are too few. The four digits of the rows above and the eight of the next row
    // are accepted.
    QTest::newRow("3-digit code") << kPhone << u"123"_s << u"The verification code format is invalid"_s;
    QTest::newRow("8-digit code") << kPhone << u"12345678"_s << QString();
}

void PhoneAndNotificationsTest::validation() {
    QFETCH(QString, phone);
    QFETCH(QString, code);
    QFETCH(QString, message);
    // The validators are static and return finished texts, so the language they use has to be set
    // globally before they are called.
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    std::optional<QString> found = BindPhonePage::validatePhone(phone);
    // The code is checked only when the phone has passed, so a row reports the first message
    // found.
    if (!found)
        found = BindPhonePage::validateCode(code);
    QCOMPARE(found.value_or(QString()), message);
}

BindPhonePage* PhoneAndNotificationsTest::openBindPage() {
    // Built without a closer and outside the router, which is enough for tests that stay on the
    // page. The window is the parent and deletes the page unless a test does so earlier.
    auto* page = new BindPhonePage(m_world->container(), &window());
    page->resize(window().size());
    page->show();
    return page;
}

void PhoneAndNotificationsTest::fieldsTakeDigitsUpToTheirLimit() {
    QVERIFY(startSignedIn(QJsonObject{{u"sms_bind_ready"_s, true}}));
    BindPhonePage* page = openBindPage();
    // Letters and the dash are dropped as they are typed. What remains is 138, eight zeros and
    // 999, and the field stops after eleven digits, so the last three are lost.
    typeText(page->phoneField(), u"13a8-00000000999"_s);
    QCOMPARE(page->phoneField()->text(), u"13800000000"_s);
    // Nine digits are typed and the ninth is refused, which leaves 12345678.
    typeText(page->codeField(), u"123456789"_s);
    QCOMPARE(page->codeField()->text(), u"12345678"_s);
    // Enter in the phone field moves on to the code field.
    QApplication::setActiveWindow(&window());
    page->phoneField()->setFocus();
    QTest::keyClick(page->phoneField(), Qt::Key_Return);
    // A widget reports focus only in an active window, which is why the window was activated
    // before the key was sent.
    QTRY_VERIFY(page->codeField()->hasFocus());
}

void PhoneAndNotificationsTest::countdownAfterASentCode() {
    QVERIFY(startSignedIn(QJsonObject{{u"sms_bind_ready"_s, true}}));
    BindPhonePage* page = openBindPage();
    QCOMPARE(page->sendButton()->text(), u"Send Code"_s);
    QVERIFY(page->sendButton()->isEnabled());
    typeText(page->phoneField(), kPhone);
    // The spy is connected before the click, so the signal cannot be missed however soon it comes.
    QSignalSpy sent(page, &BindPhonePage::sendFinished);
    clickWidget(page->sendButton());
    QVERIFY(sent.wait(10000));
    QCOMPARE(sent.first().first().toBool(), true);
    // The service double has kept a code for this number and purpose, which shows that the request
    // arrived and not merely that the page reported success.
    QVERIFY(!m_world->env.service.familyState<AccountState>()
                 .lastCode(AccountState::Purpose::PhoneBind, kPhone)
                 .isEmpty());
    QCOMPARE(PlainSnackBar::current(PlainSnackBar::defaultHost(page))->text(), u"Verification code sent"_s);
    QCOMPARE(page->sendButton()->text(), u"60s"_s);
    QVERIFY(!page->sendButton()->isEnabled());
    // The countdown follows the virtual clock, so its labels can be compared exactly: 60s, after
    // one second 59s, after 58 more 1s, and after the last one the button is free again.
    QVERIFY(m_world->env.advance(1s));
    QCOMPARE(page->sendButton()->text(), u"59s"_s);
    QVERIFY(m_world->env.advance(58s));
    QCOMPARE(page->sendButton()->text(), u"1s"_s);
    // The button stays locked through the final second and opens when the count reaches zero, not
    // at one.
    QVERIFY(!page->sendButton()->isEnabled());
    QVERIFY(m_world->env.advance(1s));
    QCOMPARE(page->sendButton()->text(), u"Send Code"_s);
    QVERIFY(page->sendButton()->isEnabled());
    QVERIFY(!page->isTimerRunning());
}

void PhoneAndNotificationsTest::failedSendStartsNoCountdown() {
    QVERIFY(startSignedIn(QJsonObject{{u"sms_bind_ready"_s, true}}));
    BindPhonePage* page = openBindPage();
    typeText(page->phoneField(), kPhone);
    // The scripted failure carries an empty text, yet the user must still be told something. The
    // bar is therefore checked below for not being empty rather than for a certain wording.
    m_world->env.service.scriptCode(u"/api/v1/user/phone/send-bind-code"_s, 400, u""_s);
    QSignalSpy sent(page, &BindPhonePage::sendFinished);
    clickWidget(page->sendButton());
    QVERIFY(sent.wait(10000));
    QCOMPARE(sent.first().first().toBool(), false);
    QCOMPARE(page->countdown(), 0);
    QVERIFY(!page->isTimerRunning());
    QVERIFY(page->sendButton()->isEnabled());
    QCOMPARE(page->sendButton()->text(), u"Send Code"_s);
    QVERIFY(!PlainSnackBar::current(PlainSnackBar::defaultHost(page))->text().isEmpty());
    // An invalid phone sends nothing.
    const int before = m_world->env.service.requestsTo(u"/api/v1/user/phone/send-bind-code"_s).size();
    page->phoneField()->setText(u"12345678901"_s);
    clickWidget(page->sendButton());
    QCOMPARE(PlainSnackBar::current(PlainSnackBar::defaultHost(page))->text(),
             u"Enter a valid 11-digit phone number"_s);
    // Gives a request that was wrongly started the time to arrive before the count is compared
    // again.
    settle();
    QCOMPARE(m_world->env.service.requestsTo(u"/api/v1/user/phone/send-bind-code"_s).size(), before);
}

void PhoneAndNotificationsTest::smsNotReadyDisablesEverything() {
    QVERIFY(startSignedIn(QJsonObject{{u"sms_bind_ready"_s, false}}));
    BindPhonePage* page = openBindPage();
    QVERIFY(page->smsNotice()->isVisibleTo(page));
    QVERIFY(!page->sendButton()->isEnabled());
    QVERIFY(!page->confirmButton()->isEnabled());
    QVERIFY(page->phoneField()->isEnabled());
    // Both values are well formed, so nothing but the missing SMS readiness can hold the binding
    // back.
    typeText(page->phoneField(), kPhone);
    typeText(page->codeField(), u"123456"_s);
    QSignalSpy bound(page, &BindPhonePage::bindFinished);
    // Enter in the code field submits without going through the confirm button. Disabling the
    // button does not cover this path, so it needs a check of its own.
    QTest::keyClick(page->codeField(), Qt::Key_Return);
    settle();
    QCOMPARE(bound.size(), 0);
    QVERIFY(m_world->env.service.requestsTo(u"/api/v1/user/phone/bind"_s).isEmpty());
}

void PhoneAndNotificationsTest::redirectLeadsHereAndBindingGoesHome() {
    // The second setting is what forces the binding: while the account has no phone, each of the
    // three locations tried below ends at "/bind-phone".
    QVERIFY(startSignedIn(QJsonObject{{u"sms_bind_ready"_s, true}, {u"require_phone_bind"_s, true}}));
    router::Router& router = m_world->container().read(appRouterProvider);
    for (const QString& location : {u"/home"_s, u"/settings"_s, u"/scan"_s}) {
        router.go(location);
        QCOMPARE(router.location(), u"/bind-phone"_s);
    }
    // The test owns the widget the router built. Giving it the window as parent is still sound,
    // because the unique_ptr is destroyed first and a deleted QObject removes itself from its
    // parent.
    std::unique_ptr<QWidget> shown = topPageWidget(router);
    auto* page = qobject_cast<BindPhonePage*>(shown.get());
    QVERIFY(page);
    shown->setParent(&window());
    shown->show();
    QVERIFY(!router.canPop());
    // With nothing to go back to, the button may be either absent or hidden.
    QVERIFY(!page->findChild<SettingsScreenFrame*>()->backButton() ||
            !page->findChild<SettingsScreenFrame*>()->backButton()->isVisibleTo(page));
    typeText(page->phoneField(), kPhone);
    QSignalSpy sent(page, &BindPhonePage::sendFinished);
    clickWidget(page->sendButton());
    QVERIFY(sent.wait(10000));
    // Takes the place of reading the SMS: the code the double made up for this number is fetched
    // from its account state.
    const QString code =
        m_world->env.service.familyState<AccountState>().lastCode(AccountState::Purpose::PhoneBind, kPhone);
    typeText(page->codeField(), code);
    QPointer<BindPhonePage> alive(page);
    QTest::keyClick(page->codeField(), Qt::Key_Return);
    // Nobody calls go() here. Once the user has a phone, the router itself leaves the binding
    // page.
    QTRY_COMPARE_WITH_TIMEOUT(router.location(), u"/home"_s, 10000);
    const std::optional<User>& user = m_world->container().read(authServiceProvider).state().user;
    QVERIFY(user);
    QCOMPARE(user->phone.value_or(QString()), kPhone);
    // The requirement is met: "/bind-phone" itself leads home now.
    router.go(u"/bind-phone"_s);
    QCOMPARE(router.location(), u"/home"_s);
}

void PhoneAndNotificationsTest::pushedPageClosesWithTrue() {
    QVERIFY(startSignedIn(QJsonObject{{u"sms_bind_ready"_s, true}}));
    router::Router& router = m_world->container().read(appRouterProvider);
    router.go(u"/home"_s);
    // The outer optional tells whether the push has finished, the inner one whether the page
    // closed with a value. Without the outer one, a page closed empty could not be told from one
    // still open.
    std::optional<std::optional<QVariant>> result;
    ProviderContainer* container = &m_world->container();
    // The container is captured as a pointer by value, so the builder does not depend on a local
    // reference when the router runs it.
    auto builder = [container](PageCloser close) -> QWidget* {
        return new BindPhonePage(*container, std::move(close));
    };
    // The lambda captures nothing and takes what it needs as arguments, since those are copied
    // into the coroutine frame while the lambda object itself is a temporary. The router and
    // "result" are passed as pointers and must live until the push ends, which the wait further
    // down ensures.
    fireAndForget([](router::Router* router, auto builder,
                     std::optional<std::optional<QVariant>>* result) -> QCoro::Task<void> {
        *result = co_await pushPageForResult(*router, u"bindPhone"_s, builder);
    }(&router, builder, &result));
    std::unique_ptr<QWidget> shown = topPageWidget(router);
    auto* page = qobject_cast<BindPhonePage*>(shown.get());
    QVERIFY(page);
    shown->setParent(&window());
    shown->show();
    // Unlike the redirected page, a pushed one has "/home" beneath it and so shows a back button.
    QVERIFY(page->findChild<SettingsScreenFrame*>()->backButton()->isVisibleTo(page));
    QSignalSpy bound(page, &BindPhonePage::bound);
    typeText(page->phoneField(), kPhone);
    QSignalSpy sent(page, &BindPhonePage::sendFinished);
    clickWidget(page->sendButton());
    QVERIFY(sent.wait(10000));
    typeText(page->codeField(), m_world->env.service.familyState<AccountState>().lastCode(
                                    AccountState::Purpose::PhoneBind, kPhone));
    clickWidget(page->confirmButton());
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
    // A page closed without a value gives an invalid QVariant here, so the comparison fails
    // cleanly instead of reading an empty optional.
    QCOMPARE(result->value_or(QVariant()), QVariant(true));
    QCOMPARE(bound.size(), 1);
    QCOMPARE(router.location(), u"/home"_s);
}

void PhoneAndNotificationsTest::recharge_styleOpenerHearsBound() {
    QVERIFY(startSignedIn(QJsonObject{{u"sms_bind_ready"_s, true}}));
    router::Router& router = m_world->container().read(appRouterProvider);
    router.go(u"/home"_s);
    // As the recharge page opens it: the closer unused, `bound()` listened to.
    bool heard = false;
    // Only the end of the push matters in this test; the value it returns is not compared.
    std::optional<std::optional<QVariant>> result;
    ProviderContainer* container = &m_world->container();
    QPointer<BindPhonePage> page;
    // The builder ignores the closer and stores the page in the QPointer, which stays null until
    // the router has run the builder. The QVERIFY(page) below relies on that having happened.
    auto builder = [container, &heard, &page](PageCloser) -> QWidget* {
        page = new BindPhonePage(*container);
        // The page is also the context object, so the connection ends with it.
        QObject::connect(page, &BindPhonePage::bound, page, [&heard] { heard = true; });
        return page;
    };
    fireAndForget([](router::Router* router, auto builder,
                     std::optional<std::optional<QVariant>>* result) -> QCoro::Task<void> {
        *result = co_await pushPageForResult(*router, u"bindPhone"_s, builder);
    }(&router, builder, &result));
    std::unique_ptr<QWidget> shown = topPageWidget(router);
    QVERIFY(page);
    // Puts a code straight into the double's list, so the page can bind without having sent one
    // and without a countdown.
    m_world->env.service.familyState<AccountState>().sentCodes.append(
        {AccountState::Purpose::PhoneBind, kPhone, u"654321"_s, false});
    // A code requested before the page opened binds as well.
    page->phoneField()->setText(kPhone);
    page->codeField()->setText(u"654321"_s);
    // Called directly because the widget is neither placed in the window nor shown here, so there
    // is no button to click.
    page->bind();
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
    QVERIFY(heard);
    QCOMPARE(router.location(), u"/home"_s);
}

void PhoneAndNotificationsTest::leavingDuringTheCountdownStopsTheTimer() {
    QVERIFY(startSignedIn(QJsonObject{{u"sms_bind_ready"_s, true}}));
    BindPhonePage* page = openBindPage();
    typeText(page->phoneField(), kPhone);
    QSignalSpy sent(page, &BindPhonePage::sendFinished);
    clickWidget(page->sendButton());
    QVERIFY(sent.wait(10000));
    QVERIFY(m_world->env.advance(3s));
    // 60 minus the three seconds advanced. The page is now in the middle of its countdown, with
    // the timer still running.
    QCOMPARE(page->countdown(), 57);
    QVERIFY(page->isTimerRunning());
    // A QPointer turns null when its object is deleted, which makes it possible to ask about the
    // timers after the page is gone.
    QList<QPointer<ClockTimer>> timers;
    for (ClockTimer* timer : page->findChildren<ClockTimer*>())
        timers.append(timer);
    // Without this check the loop below would pass on an empty list and prove nothing.
    QVERIFY(!timers.isEmpty());
    delete page;
    for (const QPointer<ClockTimer>& timer : timers)
        QVERIFY(timer.isNull());
    // Goes beyond the 57 seconds that were left, so a timer that survived the page would fire now.
    QVERIFY(m_world->env.advance(60s));
}

// ---- notifications --------------------------------------------------------------------------

NotificationSettingsPage* PhoneAndNotificationsTest::openNotifications(bool panel) {
    // Created once per test and kept, since panelFormHasNoBar() calls this method twice and the
    // counts should run on.
    if (!m_haptics) {
        m_haptics = std::make_unique<HapticsRecorder>();
        ProviderContainer* container = &m_world->container();
        // Reads the setting each time it is asked instead of keeping a value, so flipping the
        // in-app vibration switch later takes effect without registering anything again.
        m_haptics->global.setVibrationSetting([container]() -> std::optional<bool> {
            return container->read(notificationSoundServiceProvider).state().inAppVibrate;
        });
    }
    // Registered before the page is shown, so no sound the page starts can slip past the record.
    if (!m_tones)
        m_tones = std::make_unique<ToneRecorder>();
    return show<NotificationSettingsPage>(panel);
}

void PhoneAndNotificationsTest::firstStartShowsTheDefaults() {
    QVERIFY(startSignedIn());
    NotificationSettingsPage* page = openNotifications();
    const QStringList switches{u"privateMessagesSwitch"_s, u"groupMessagesSwitch"_s,
                               u"channelMessagesSwitch"_s, u"momentNotificationsSwitch"_s,
                               u"showPreviewSwitch"_s,     u"notificationSoundSwitch"_s,
                               u"momentSoundSwitch"_s,     u"vibrationSwitch"_s,
                               u"inAppSoundSwitch"_s,      u"inAppVibrationSwitch"_s};
    for (const QString& name : switches) {
        SwitchTile* row = tile(page, name);
        // The name is passed as the message because the loop would otherwise not tell which of the
        // ten switches failed.
        QVERIFY2(row, qPrintable(name));
        QVERIFY2(row->value(), qPrintable(name));
    }
    QCOMPARE(shownNamed<TapTile>(page, u"alertToneRow"_s)->valueText(), u"Coin"_s);
    m_world->container().read(languageProvider).setLanguage(AppLanguage::zhCN);
    // QTRY_COMPARE evaluates the whole expression on each try, so the row is looked up again and
    // the check still works if the page replaces its rows for the new language.
    QTRY_COMPARE(shownNamed<TapTile>(page, u"alertToneRow"_s)->valueText(), u"金币"_s);
    m_world->container().read(languageProvider).setLanguage(AppLanguage::zhTW);
    QTRY_COMPARE(shownNamed<TapTile>(page, u"alertToneRow"_s)->valueText(), u"金幣"_s);
    SettingsScreenFrame* frame = page->findChild<SettingsScreenFrame*>();
    QCOMPARE(frame->titleLabel()->text(),
             AppLocalizations(AppLanguage::zhTW).get(u"notifications_and_sounds"));
}

void PhoneAndNotificationsTest::onlyThePreviewSwitchReachesTheServer() {
    QVERIFY(startSignedIn());
    NotificationSettingsPage* page = openNotifications();
    for (const QString& name : {u"privateMessagesSwitch"_s, u"vibrationSwitch"_s, u"inAppSoundSwitch"_s}) {
        clickWidget(tile(page, name)->switchButton());
        settle();
    }
    // These three switches change the service's state on this device; the check that follows shows
    // that no PUT left for the server.
    QVERIFY(!sound().state().messageNotification);
    QVERIFY(!sound().state().vibrateEnabled);
    QVERIFY(!sound().state().inAppSound);
    QVERIFY(m_world->env.service.requestsTo(kPushSettings, "PUT").isEmpty());
    // No haptic from a switch.
    QCOMPARE(m_haptics->platform.record().size(), 0);

    clickWidget(tile(page, u"showPreviewSwitch"_s)->switchButton());
    // Waits for the first request before clicking again, so the two changes arrive separately and
    // in a known order: false, then true.
    QTRY_COMPARE(m_world->env.service.requestsTo(kPushSettings, "PUT").size(), 1);
    QVERIFY(!tile(page, u"showPreviewSwitch"_s)->value());
    clickWidget(tile(page, u"showPreviewSwitch"_s)->switchButton());
    QTRY_COMPARE(m_world->env.service.requestsTo(kPushSettings, "PUT").size(), 2);
    const QList<AccountState::PushSettings>& pushed =
        m_world->env.service.familyState<AccountState>().pushSettings;
    QCOMPARE(pushed.size(), 2);
    QCOMPARE(pushed.at(0).showPreview, false);
    QCOMPARE(pushed.at(1).showPreview, true);
    // The other fields kept what the earlier switches set.
    QVERIFY(!sound().state().messageNotification);
}

void PhoneAndNotificationsTest::everyChangeStoresAllKeys() {
    QVERIFY(startSignedIn());
    Preferences& preferences = m_world->container().read(preferencesProvider);
    const QStringList keys{
        u"notification_message"_s,       u"notification_group"_s,        u"notification_channel"_s,
        u"notification_moment"_s,        u"notification_preview"_s,      u"notification_sound"_s,
        u"notification_vibrate"_s,       u"notification_moment_sound"_s, u"notification_inapp_sound"_s,
        u"notification_inapp_vibrate"_s, u"notification_sound_type"_s};
    // Nothing is stored until something changes. The defaults shown by a fresh page come from the
    // code and not from the preferences.
    for (const QString& key : keys)
        QVERIFY2(!preferences.contains(key), qPrintable(key));
    NotificationSettingsPage* page = openNotifications();
    clickWidget(tile(page, u"groupMessagesSwitch"_s)->switchButton());
    settle();
    // One switch was flipped, yet all eleven keys are now present, because a save writes the
    // settings as a whole.
    for (const QString& key : keys)
        QVERIFY2(preferences.contains(key), qPrintable(key));
    QCOMPARE(preferences.readBool(u"notification_group"_s), std::optional<bool>(false));
    QCOMPARE(preferences.readBool(u"notification_message"_s), std::optional<bool>(true));
    // The tone is stored as a number, and the default tone, coin, has the value 0.
    QCOMPARE(preferences.readInt(u"notification_sound_type"_s), std::optional<qint64>(0));
}

// The reset sends a request only if the preview setting really changes. It is already on in the
// second row, so restoring it there costs no request, although other fields differ from the
// defaults in both rows.
void PhoneAndNotificationsTest::resetStoresTheDefaults_data() {
    QTest::addColumn<bool>("previewOff");
    QTest::addColumn<int>("puts");
    QTest::newRow("preview off: one request") << true << 1;
    QTest::newRow("preview on: none") << false << 0;
}

void PhoneAndNotificationsTest::resetStoresTheDefaults() {
    QFETCH(bool, previewOff);
    QFETCH(int, puts);
    QVERIFY(startSignedIn());
    NotificationSoundSettings changed =
        NotificationSoundSettings{}.copyWith({.groupNotification = false,
                                              .showPreview = !previewOff,
                                              .inAppSound = false,
                                              .selectedSound = SoundOption::crisp});
    // The service and the settings are passed as arguments so that they live in the coroutine
    // frame. The save goes through the service, before the page exists, so the page opens on the
    // changed values.
    QVERIFY(startTask(
        [](NotificationSoundService* service, NotificationSoundSettings settings) -> QCoro::Task<void> {
            co_await service->saveSettings(settings);
        }(&sound(), changed)));
    settle();
    // The save above may itself have sent a preview change. Clearing the record leaves only the
    // requests of the reset to be counted.
    m_world->env.service.clearRequests();
    NotificationSettingsPage* page = openNotifications();
    QCOMPARE(shownNamed<TapTile>(page, u"alertToneRow"_s)->valueText(), u"Crisp"_s);
    clickWidget(shownNamed<TapTile>(page, u"resetNotificationsRow"_s));
    // The tap gives its haptic when the dialog opens, before anything has been reset.
    QCOMPARE(m_haptics->platform.count(Haptics::Kind::mediumImpact), 1);
    RootDialog* dialog = page->resetDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->titleText(), AppLocalizations(AppLanguage::en).get(u"reset_all_notification_settings"));
    dialog->button(u"reset"_s)->click();
    // Compares the complete settings with a default-constructed object, so a field the reset
    // forgot would show up even if it has no check of its own.
    QTRY_COMPARE(sound().state(), NotificationSoundSettings{});
    settle();
    const QList<testing::RecordedRequest> sent = m_world->env.service.requestsTo(kPushSettings, "PUT");
    QCOMPARE(sent.size(), puts);
    // The list may be read only when a request is expected. The extra parentheses keep the commas
    // inside the braces from splitting the macro's arguments.
    if (puts == 1)
        QCOMPARE(sent.first().jsonObject(), (QJsonObject{{u"show_preview"_s, true}}));
    QTRY_VERIFY(PlainSnackBar::current(PlainSnackBar::defaultHost(page)) != nullptr);
    QCOMPARE(PlainSnackBar::current(PlainSnackBar::defaultHost(page))->text(),
             AppLocalizations(AppLanguage::en).get(u"reset_to_default"));
    QCOMPARE(shownNamed<TapTile>(page, u"alertToneRow"_s)->valueText(), u"Coin"_s);
    QVERIFY(tile(page, u"inAppSoundSwitch"_s)->value());
}

void PhoneAndNotificationsTest::resetMessageOnlyWhileThePageExists() {
    QVERIFY(startSignedIn());
    NotificationSettingsPage* page = openNotifications();
    page->showResetConfirm();
    // Deleting the page must leave the dialog alive, as its button is used afterwards.
    QPointer<RootDialog> dialog = page->resetDialog();
    QVERIFY(dialog);
    // Fetched while the page still exists, since defaultHost() needs it; afterwards the host is
    // the only way to ask for a bar.
    QWidget* host = PlainSnackBar::defaultHost(page);
    delete page;
    // The handler behind this button now runs without its page. It must not touch the deleted page
    // or put a message on the host.
    dialog->button(u"reset"_s)->click();
    settle();
    QCOMPARE(sound().state(), NotificationSoundSettings{});
    QVERIFY(PlainSnackBar::current(host) == nullptr);
}

void PhoneAndNotificationsTest::toneNoneSilencesNotifications() {
    QVERIFY(startSignedIn());
    NotificationSettingsPage* page = openNotifications();
    clickWidget(shownNamed<TapTile>(page, u"alertToneRow"_s));
    ModalBottomSheet* sheet = page->soundSheet();
    QVERIFY(sheet);
    QList<SoundOptionTile*> tiles = sheet->findChildren<SoundOptionTile*>();
    QCOMPARE(tiles.size(), 3);
    QCOMPARE(tiles.at(0)->option(), SoundOption::coin);
    QVERIFY(tiles.at(0)->isSelected());
    QCOMPARE(tiles.at(1)->option(), SoundOption::crisp);
    // Taken after the sheet is open, because opening it gives a selection click as well.
    QCOMPARE(tiles.at(2)->option(), SoundOption::none);
    // None's square has no action of its own: a tap on it selects none and closes the sheet.
    const int selections = m_haptics->platform.count(Haptics::Kind::selectionClick);
    // The squares of the other two tones play a preview and leave the sheet open, as
    // previewsPlayWhateverTheSwitchesSay() shows. Here the same tap counts as choosing the row.
    clickWidget(tiles.at(2)->square());
    QCOMPARE(m_haptics->platform.count(Haptics::Kind::selectionClick), selections + 1);
    QTRY_VERIFY(page->soundSheet() == nullptr);
    QTRY_COMPARE(sound().state().selectedSound, SoundOption::none);
    QTRY_COMPARE(shownNamed<TapTile>(page, u"alertToneRow"_s)->valueText(), u"None"_s);
    QVERIFY(m_tones->plays().isEmpty());
    // The in-app sound is still on, so the silence checked below is due to the chosen tone and not
    // to a switch.
    QVERIFY(sound().state().inAppSound);
    QVERIFY(startTask(sound().playNotificationSound(NotificationType::privateMessage)));
    QVERIFY(m_tones->plays().isEmpty());
}

void PhoneAndNotificationsTest::soundAndVibrationSwitchesGateTheAlerts() {
    QVERIFY(startSignedIn());
    NotificationSettingsPage* page = openNotifications();
    // Shows first that a sound does play with the default settings, without which the silence
    // after the switch would prove nothing.
    QVERIFY(startTask(sound().playNotificationSound(NotificationType::groupMessage)));
    QCOMPARE(m_tones->plays(), QStringList{u"sounds/coin.mp3"_s});
    // Ends the sound before the record is cleared, as finish() looks up the play call in it. The
    // wait for isSoundPlaying() then rules out that a sound still running is what keeps the next
    // one silent.
    m_tones->finish();
    m_tones->calls.clear();
    QTRY_VERIFY(!sound().isSoundPlaying());

    clickWidget(tile(page, u"notificationSoundSwitch"_s)->switchButton());
    QTRY_VERIFY(!sound().state().soundEnabled);
    QVERIFY(startTask(sound().playNotificationSound(NotificationType::groupMessage)));
    QVERIFY(m_tones->plays().isEmpty());

    // Counts from here on are relative. The alert adds one medium impact; after the switch is off
    // a second alert adds none, and the number stays at pulses + 1.
    const int pulses = m_haptics->platform.count(Haptics::Kind::mediumImpact);
    sound().playVibration(NotificationType::privateMessage);
    QCOMPARE(m_haptics->platform.count(Haptics::Kind::mediumImpact), pulses + 1);
    clickWidget(tile(page, u"vibrationSwitch"_s)->switchButton());
    QTRY_VERIFY(!sound().state().vibrateEnabled);
    sound().playVibration(NotificationType::privateMessage);
    QCOMPARE(m_haptics->platform.count(Haptics::Kind::mediumImpact), pulses + 1);
}

void PhoneAndNotificationsTest::previewsPlayWhateverTheSwitchesSay() {
    QVERIFY(startSignedIn());
    NotificationSettingsPage* page = openNotifications();
    // Turned off so that the previews below can be seen to ignore it.
    clickWidget(tile(page, u"inAppSoundSwitch"_s)->switchButton());
    QTRY_VERIFY(!sound().state().inAppSound);
    clickWidget(shownNamed<TapTile>(page, u"alertToneRow"_s));
    ModalBottomSheet* sheet = page->soundSheet();
    QVERIFY(sheet);
    QList<SoundOptionTile*> tiles = sheet->findChildren<SoundOptionTile*>();
    clickWidget(tiles.at(1)->square());
    QTRY_COMPARE(m_tones->plays(), QStringList{u"sounds/crisp.mp3"_s});
    // Tapped although the crisp tone was never reported as finished, so a preview may follow
    // another that has not ended.
    clickWidget(tiles.at(0)->square());
    QTRY_COMPARE(m_tones->plays(), (QStringList{u"sounds/crisp.mp3"_s, u"sounds/coin.mp3"_s}));
    // A preview neither selects nor closes.
    QVERIFY(page->soundSheet());
    QCOMPARE(sound().state().selectedSound, SoundOption::coin);
    // The row of crisp selects it.
    QTest::mouseClick(tiles.at(1), Qt::LeftButton, {},
                      QPoint(tiles.at(1)->width() - 30, tiles.at(1)->height() / 2));
    QTRY_VERIFY(page->soundSheet() == nullptr);
    QTRY_COMPARE(sound().state().selectedSound, SoundOption::crisp);
    // Choosing the row stores the tone without playing it, so the two previews remain the only
    // sounds.
    QCOMPARE(m_tones->plays().size(), 2);
}

void PhoneAndNotificationsTest::inAppVibrationSilencesOnlyTheAppsHaptics() {
    QVERIFY(startSignedIn());
    NotificationSettingsPage* page = openNotifications();
    clickWidget(tile(page, u"inAppVibrationSwitch"_s)->switchButton());
    QTRY_VERIFY(!sound().state().inAppVibrate);
    // The flip of the switch is behind us, so neither of the two calls below may raise a count.
    const int given = m_haptics->global.selectionCount();
    GlobalHaptics::selection();
    GlobalHaptics::medium();
    QCOMPARE(m_haptics->global.selectionCount(), given);
    QCOMPARE(m_haptics->global.mediumCount(), 0);
    const int pulses = m_haptics->platform.count(Haptics::Kind::mediumImpact);
    // The vibration switch for alerts is still on at this point, yet playVibration() gives no
    // pulse either: the in-app setting has to be on as well.
    sound().playVibration(NotificationType::privateMessage);
    QCOMPARE(m_haptics->platform.count(Haptics::Kind::mediumImpact), pulses);
    // This screen's own haptics go to the platform directly.
    const int selections = m_haptics->platform.count(Haptics::Kind::selectionClick);
    page->showSoundPicker();
    // Asks for more than before rather than for an exact number, unlike the reset dialog below,
    // which must add exactly one medium impact.
    QVERIFY(m_haptics->platform.count(Haptics::Kind::selectionClick) > selections);
    // The sheet is closed before the dialog is opened, so the two are not up together.
    page->soundSheet()->dismiss();
    page->showResetConfirm();
    QCOMPARE(m_haptics->platform.count(Haptics::Kind::mediumImpact), pulses + 1);
    page->resetDialog()->close();
}

void PhoneAndNotificationsTest::panelFormHasNoBar() {
    QVERIFY(startSignedIn());
    NotificationSettingsPage* panel = openNotifications(true);
    SettingsScreenFrame* frame = panel->findChild<SettingsScreenFrame*>();
    // A panel may either have no bar at all or keep a hidden one; both count as having none.
    QVERIFY(frame->appBar() == nullptr || !frame->appBar()->isVisibleTo(panel));
    // The full page in the same test serves as the contrast: its frame does have a back button.
    NotificationSettingsPage* page = openNotifications(false);
    QVERIFY(page->findChild<SettingsScreenFrame*>()->backButton());
}

ZUVARO_TEST_MAIN(PhoneAndNotificationsTest)
#include "tst_phone_and_notifications.moc"
