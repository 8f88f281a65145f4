// The incoming-call and call screens over the call controller of a signed-in client: what they
// show per phase, their buttons, ringing and vibration on the virtual clock, and how they close.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/router/app_router.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/desktop/desktop_service_providers.h"
#include "app/core/services/desktop/keep_awake.h"
#include "app/core/services/desktop/window_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/rtc/rtc_factory_provider.h"
#include "app/core/services/rtc/rtc_video_view.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/call/pages/call_page.h"
#include "app/features/call/pages/incoming_call_page.h"
#include "app/features/call/services/call_service.h"
#include "app/features/call/widgets/call_controls.h"
#include "app/features/call/widgets/call_overlay_wrapper.h"
#include "app/features/home/pages/home_desktop_page.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/utils/call_duration.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "engine/method_channel.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "tests/call/call_world.h"
#include "tests/support/accessibility_walk.h"
#include "tests/support/fake_service.h"
#include "tests/support/screenshots.h"
#include "tests/support/signed_in_client.h"
#include "tests/support/test_class_runner.h"

#include <QAccessibleActionInterface>
#include <QCborMap>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

namespace {

// A controller whose answer fails without a text of its own, or throws.
class ScriptedAnswerCalls : public app::CallService {
public:
    using app::CallService::CallService;
    // Picks the failure the next answer gives: false makes it return false, true makes it throw.
    // The test sets it after the container has built the controller and before the Answer button
    // is pressed.
    bool throws = false;
    // Counts the presses that reached the controller. It is raised before the throw, so both kinds
    // of failure leave it at 1 after one press.
    int answers = 0;

    // Neither path touches the call state, so the call stays incoming after the failure and the
    // screen has no reason to close. As this is a coroutine, the exception is kept in the task and
    // comes out where the task is awaited, not at the call itself.
    QCoro::Task<bool> acceptCall() override {
        ++answers;
        if (throws)
            throw std::runtime_error("answer blew up");
        co_return false;
    }
};

// The host's audio players as the screens drive them: every call in order, as "method {args}".
struct AudioChannelRecord {
    // Filled by the channel handler in order of arrival, so the first entry for a method is the
    // earliest one. Tests read it through of(), which leaves the order alone.
    QList<QPair<QString, QCborMap>> calls;

    // Returns the arguments of the calls to one method, oldest first, and an empty list if the
    // method was never called. A check on size() therefore also works for "not yet" and "not at
    // all".
    QList<QCborMap> of(const QString& method) const {
        QList<QCborMap> found;
        for (const auto& [name, args] : calls) {
            if (name == method)
                found.append(args);
        }
        return found;
    }
};

}  // namespace

// Each test function gets a fresh world, window and set of recorders from init(). Pages are made
// by the tests with plain new and deleted by the tests, usually before they return; a page left
// behind by a failed check still goes with its parent window in cleanup(), while the container it
// was built on is alive.
class CallViewsTest : public QObject {
    Q_OBJECT

private:
    // Holds the signed-in client, the service double and the virtual clock. Pages and wrappers are
    // built on its container, so it has to outlive the window that parents them.
    std::unique_ptr<CallWorld> m_world;
    // Records the impacts by kind. The installed instance is process-wide, so in the two-client
    // tests it collects the vibration of both clients' screens.
    std::unique_ptr<app::Haptics> m_haptics;
    std::unique_ptr<app::GlobalHaptics> m_globalHaptics;
    // Shared with the channel handler, which captures its own reference. The record stays valid
    // for whichever of the two lives longer.
    std::shared_ptr<AudioChannelRecord> m_audio;
    // Parent of the first client's pages and the place where snackBarText() looks for messages.
    // Its 1000 x 700 size is the base of the layout and drag numbers further down.
    std::unique_ptr<QWidget> m_window;

    // The router of the world's own client. A test with a second container must read that
    // container's router instead, as boRouter does, because each client has its own stack.
    router::Router& router() { return m_world->container().read(app::appRouterProvider); }
    app::CallService& calls() { return m_world->calls(); }

    // The screen pushed on the router as the root view does, and shown in the window.
    template <typename Page>
    Page* show(Page* page, const QString& name) {
        // The router entry's view builds nothing, since the page already exists and belongs to the
        // test. What a pop does is therefore seen in the router's top name and stack size, and the
        // test deletes the widget itself.
        router::Page entry;
        entry.view = [](const router::RouterState&) -> QWidget* { return nullptr; };
        router().pushPage(name, entry);
        // Changing a widget's parent hides it in Qt, so show() has to come after this line. The
        // size is copied once here; a later resize of the window would not reach the page.
        page->setParent(m_window.get());
        page->resize(m_window->size());
        page->show();
        return page;
    }

    // Matches the object name of the inner tool button, not of the CallActionButton around it. The
    // result is null when the page has no such button, which the tests use to check that a button
    // is absent.
    static app::CallActionButton* button(QWidget* page, const QString& name) {
        for (app::CallActionButton* candidate : page->findChildren<app::CallActionButton*>()) {
            if (candidate->button()->objectName() == name)
                return candidate;
        }
        return nullptr;
    }
    // Press and release are delivered before this returns, so two clicks in a row reach the page
    // with no event loop turn between them. The target must not be null.
    static void click(app::CallActionButton* target) { QTest::mouseClick(target->button(), Qt::LeftButton); }
    // A missing label and an empty one both give an empty string. Comparing with a non-empty text
    // therefore proves that the label exists as well.
    static QString labelText(QWidget* page, const QString& name) {
        const QLabel* label = page->findChild<QLabel*>(name);
        return label ? label->text() : QString();
    }
    // Takes the last bar found, and an empty string when there is none. Only bars inside m_window
    // count, so a page whose message is to be checked needs this window as its ancestor.
    QString snackBarText() const {
        const QList<app::PlainSnackBar*> bars = m_window->findChildren<app::PlainSnackBar*>();
        return bars.isEmpty() ? QString() : bars.constLast()->text();
    }

private Q_SLOTS:
    // The recorders and the audio handler are in place before the world starts and before any
    // screen exists, so nothing a screen does on opening is missed. English is set first because
    // most expected texts are English; the language is process-wide, and cleanup() sets it to
    // zhCN.
    void init() {
        app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);
        m_haptics = std::make_unique<app::Haptics>();
        app::Haptics::install(m_haptics.get());
        m_globalHaptics = std::make_unique<app::GlobalHaptics>();
        app::GlobalHaptics::install(m_globalHaptics.get());
        m_audio = std::make_shared<AudioChannelRecord>();
        engine::MethodChannel(u"audio_player"_s)
            .setMethodCallHandler(
                [audio = m_audio](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
                    // Appending happens when the handler runs, which may be later than the
                    // screen's call. This is why tests wait with QTRY_COMPARE for the first "play"
                    // before they read the list.
                    audio->calls.append({call.method, call.arguments.toMap()});
                    // Every method gets the same successful reply, whatever its name or arguments,
                    // so the screens meet no audio failure in these tests.
                    co_return engine::MethodResult::success(true);
                });
        m_world = std::make_unique<CallWorld>();
        // If the world does not start, init() fails here, and Qt Test then leaves out the test
        // function instead of running it on half a setup.
        QVERIFY(m_world->start());
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        m_window->show();
    }

    // Takes things down from the users to what they use: first the window with its pages, then the
    // world with its container, then the handler and recorders. Turning this round would leave
    // pages holding a container or a recorder that is gone.
    void cleanup() {
        m_window.reset();
        // Objects given to deleteLater() wait for an event loop that is not running here. Sending
        // the deferred deletes by hand destroys them while the world still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_world.reset();
        engine::MethodChannel(u"audio_player"_s).setMethodCallHandler({});
        // Both recorders are uninstalled before they are destroyed below, so the process-wide
        // pointers never refer to freed objects.
        app::GlobalHaptics::install(nullptr);
        app::Haptics::install(nullptr);
        m_globalHaptics.reset();
        m_haptics.reset();
        app::AppLocalizations::setCurrentLanguage(app::AppLanguage::zhCN);
    }

    // ---- incoming-call screen ---------------------------------------------------------------

    void incomingScreenRings_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("kindLine");
        // The icon goes through the table as a plain int, matching the "callIcon" property and
        // sparing the enum a meta-type registration.
        QTest::addColumn<int>("icon");
        QTest::newRow("video") << u"video"_s << u"Incoming video call..."_s
                               << int(app::CallIcon::videoCamera);
        QTest::newRow("voice") << u"voice"_s << u"Incoming voice call..."_s << int(app::CallIcon::phone);
    }
    void incomingScreenRings() {
        QFETCH(QString, type);
        QFETCH(QString, kindLine);
        QFETCH(int, icon);
        QVERIFY(m_world->ring(CallWorld::kBo, type));
        auto* page = show(new app::IncomingCallPage(m_world->container(), *calls().state().callInfo),
                          u"/incoming-call"_s);
        QCOMPARE(labelText(page, u"incoming_call_name"_s), u"Nick bo"_s);
        QCOMPARE(labelText(page, u"incoming_call_kind_text"_s), kindLine);
        // The label's "callIcon" property carries the icon as a number, so the test can compare
        // the choice of icon without looking at pixels.
        QCOMPARE(page->findChild<QLabel*>(u"incoming_call_kind_icon"_s)->property("callIcon").toInt(), icon);
        app::CallActionButton* answer = button(page, u"incoming_call_answer_button"_s);
        app::CallActionButton* decline = button(page, u"incoming_call_decline_button"_s);
        QCOMPARE(int(answer->icon()), icon);
        QCOMPARE(answer->label(), u"Answer"_s);
        QCOMPARE(answer->button()->toolTip(), u"Answer"_s);
        QCOMPARE(answer->button()->accessibleName(), u"Answer"_s);
        QCOMPARE(answer->button()->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(decline->label(), u"Decline"_s);
        QCOMPARE(decline->icon(), app::CallIcon::hangUp);
        QVERIFY(answer->button()->isEnabled() && decline->button()->isEnabled());

        // One looping ringtone on a player of its own.
        QTRY_COMPARE(m_audio->of(u"play"_s).size(), 1);
        const QCborMap play = m_audio->of(u"play"_s).constFirst();
        QCOMPARE(play.value(u"asset"_s).toString(), u"sounds/ringtone.mp3"_s);
        QCOMPARE(play.value(u"loop"_s).toBool(), true);
        // One "create" with the same id as the "play" shows that the ringtone got a player made
        // for it, rather than borrowing one that other sounds use.
        QCOMPARE(m_audio->of(u"create"_s).size(), 1);
        QCOMPARE(m_audio->of(u"create"_s).constFirst().value(u"id"_s), play.value(u"id"_s));

        // Heavy impacts at 0, 1.5 and 3 s of virtual time; the avatar at its largest at 1.5 s.
        QCOMPARE(m_haptics->count(app::Haptics::Kind::heavyImpact), 1);
        QCOMPARE(page->pulseScale(), 1.0);
        // Half of the 1.5 s growth from 1.0 to 1.15. An even growth would give 1.075 here, and the
        // bounds 1.05 and 1.1 leave room for an eased curve.
        m_world->advance(750ms);
        QVERIFY(page->pulseScale() > 1.05 && page->pulseScale() < 1.1);
        m_world->advance(750ms);
        QCOMPARE(m_haptics->count(app::Haptics::Kind::heavyImpact), 2);
        QVERIFY(qAbs(page->pulseScale() - 1.15) < 0.01);
        // Brings the clock to 3 s: the third impact falls due, and the avatar is back at about its
        // starting size. One full pulse thus spans two vibration intervals.
        m_world->advance(1500ms);
        QCOMPARE(m_haptics->count(app::Haptics::Kind::heavyImpact), 3);
        QVERIFY(page->pulseScale() < 1.01);
        delete page;
    }

    // A screen reader reads who calls and how, and answers through the named button's press.
    void incomingScreenReadsToAScreenReader() {
        app::installAccessibleInterfaces();
        m_world->useProvider(u"agora"_s);
        QVERIFY(m_world->ring(CallWorld::kBo, u"voice"_s));
        auto* page = show(new app::IncomingCallPage(m_world->container(), *calls().state().callInfo),
                          u"/incoming-call"_s);
        // The helper returns the texts it could not find, so an empty list is the pass, and a
        // failure prints exactly which text a screen reader would miss.
        QCOMPARE(testing::textsMissingFromAccessibility(page, {u"Nick bo"_s, u"Incoming voice call..."_s}),
                 QStringList());
        QVERIFY(testing::pressableWithoutName(page).isEmpty());
        QAccessibleInterface* answer = testing::accessibleNamed(page, u"Answer"_s);
        QVERIFY(answer);
        QVERIFY(testing::accessibleNamed(page, u"Decline"_s));
        // The guard turns null if the page is destroyed while the answer runs. The delete at the
        // end then does nothing; otherwise it removes the page.
        QPointer<app::IncomingCallPage> alive(page);
        // The press goes through the accessibility interface instead of a mouse event, which
        // proves that the named element really drives the answer and is not just a label beside
        // the button.
        answer->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(router().topName(), u"/call"_s);
        QCOMPARE(m_world->requests(u"/call/accept"_s).size(), 1);
        delete alive.data();
    }

    // Both clicks land before any event loop turn, so the first answer is still under way at the
    // second one. The handling flag, set at once by the first press, is what keeps the accept
    // request single.
    void answerPressedTwiceAnswersOnce() {
        m_world->useProvider(u"agora"_s);
        QVERIFY(m_world->ring());
        auto* page = show(new app::IncomingCallPage(m_world->container(), *calls().state().callInfo),
                          u"/incoming-call"_s);
        QPointer<app::IncomingCallPage> alive(page);
        click(button(page, u"incoming_call_answer_button"_s));
        click(button(page, u"incoming_call_answer_button"_s));
        QVERIFY(page->isHandling());
        QVERIFY(!page->isVibrating());
        // The second press gives no haptic feedback either: it is dropped before the feedback, not
        // merely before the request.
        QCOMPARE(m_globalHaptics->mediumCount(), 1);
        QTRY_COMPARE(router().topName(), u"/call"_s);
        QCOMPARE(m_world->requests(u"/call/accept"_s).size(), 1);
        QCOMPARE(calls().state().state, app::CallState::connected);
        QVERIFY(!m_audio->of(u"stop"_s).isEmpty());
        // The call screen took its place: one page less than two.
        QCOMPARE(router().stack().size(), 2);
        delete alive.data();
    }

    void declineDuringAnAnswerDoesNothing() {
        m_world->useProvider(u"agora"_s);
        QVERIFY(m_world->ring());
        // Has to be scripted before the click. The service double then keeps the accept reply
        // back, which holds the screen in its answering state for as long as the test needs.
        m_world->service().scriptHoldAnswer(u"/api/v1/call/accept"_s);
        auto* page = show(new app::IncomingCallPage(m_world->container(), *calls().state().callInfo),
                          u"/incoming-call"_s);
        click(button(page, u"incoming_call_answer_button"_s));
        // Waits until the request has really reached the service, so the Decline below falls
        // inside the answer and not before it.
        QVERIFY(m_world->settle([&] { return m_world->service().heldAnswerCount() == 1; }));
        click(button(page, u"incoming_call_decline_button"_s));
        // Gives a wrongly started reject the chance to be sent. Without this turn of the event
        // loop the empty list below would prove little.
        QCoreApplication::processEvents();
        QVERIFY(m_world->requests(u"/call/reject"_s).isEmpty());
        QCOMPARE(router().topName(), u"/incoming-call"_s);
        // Letting the reply go shows that the ignored Decline did no harm: the answer carries on
        // and the call screen opens.
        m_world->service().releaseHeldAnswers();
        QTRY_COMPARE(router().topName(), u"/call"_s);
        delete page;
    }

    // The controller gives up the call: the screen goes after the frame, the text stays on the
    // screen beneath for its standard 4 s.
    void failingAnswerClosesTheScreenWithItsText() {
        QVERIFY(m_world->ring());
        // The service's own text is "server busy", yet the snack bar below shows the general
        // failure text, so the server's wording does not reach the user.
        m_world->service().scriptCode(u"/api/v1/call/accept"_s, 500, u"server busy"_s);
        auto* page = show(new app::IncomingCallPage(m_world->container(), *calls().state().callInfo),
                          u"/incoming-call"_s);
        QPointer<app::IncomingCallPage> alive(page);
        click(button(page, u"incoming_call_answer_button"_s));
        QTRY_VERIFY(!page->isHandling());
        // The controller itself went back to idle. That is the difference from the scripted
        // failures in the next test, where the call is still incoming and the screen stays.
        QCOMPARE(calls().state().state, app::CallState::idle);
        QCOMPARE(snackBarText(), u"Call failed. Please try again."_s);
        QTRY_VERIFY(router().topName() != u"/incoming-call"_s);
        QVERIFY(!page->isVibrating());
        // Still one "play": the failure stops the ringtone and does not start it again.
        QCOMPARE(m_audio->of(u"play"_s).size(), 1);
        QVERIFY(!m_audio->of(u"stop"_s).isEmpty());
        // 3.9 s is just inside the 4 s the text stays, and the 200 ms after it bring the total to
        // 4.1 s, just beyond. The pair pins the duration from both sides.
        m_world->advance(3900ms);
        QCOMPARE(snackBarText(), u"Call failed. Please try again."_s);
        m_world->advance(200ms);
        QTRY_COMPARE(snackBarText(), QString());
        delete alive.data();
    }

    // Both rows end with the screen still open and ringing; they differ in the text. A false
    // without an error message asks for the first text, an exception for the second.
    void answerFailingWithoutATextOrThrowing_data() {
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QString>("text");
        QTest::newRow("false without a text") << false << u"Failed to answer. Please try again."_s;
        QTest::newRow("thrown") << true << u"An error occurred while answering. Please try again."_s;
    }
    void answerFailingWithoutATextOrThrowing() {
        QFETCH(bool, throws);
        QFETCH(QString, text);
        // A second container on the same service double, with a settings file of its own, because
        // the call controller has to be replaced before anything reads it. The world's container
        // has already been started with the normal one.
        std::unique_ptr<ProviderContainer> container =
            testing::clientContainer(m_world->service(), m_world->env.dir.filePath(u"scripted.ini"_s));
        // Media still goes to the world's fake hub, so this client does not open real audio or
        // video devices either.
        container->overrideProvider(app::rtcFactoryProvider, [this](ProviderContainer&) {
            return std::make_unique<testing::FakeRtcFactory>(m_world->rtc);
        });
        container->overrideProvider(
            app::callServiceProvider, [](ProviderContainer& c) -> std::unique_ptr<app::CallService> {
                return std::make_unique<ScriptedAnswerCalls>(
                    c.read(app::apiClientProvider), c.read(app::webSocketServiceProvider),
                    c.read(app::desktopNotificationServiceProvider), c.read(app::keepAwakeProvider),
                    c.read(app::rtcFactoryProvider));
            });
        // This read builds the controller, so both overrides must come before it. The cast holds
        // because the override above returns just this type.
        auto& scripted = static_cast<ScriptedAnswerCalls&>(container->read(app::callServiceProvider));
        scripted.throws = throws;
        // Handed straight to the controller as if it had come over the socket. The scripted accept
        // sends no request, so the service need not know call 5.
        const QJsonObject payload{{u"call_id"_s, 5},
                                  {u"caller_id"_s, u"30002"_s},
                                  {u"caller_name"_s, u"Bo"_s},
                                  {u"call_type"_s, u"voice"_s},
                                  {u"channel_name"_s, u"call_5"_s}};
        QVERIFY(startTask(scripted.handleIncomingCall(payload)));
        // Compared without waiting, so the controller must have reached the incoming state before
        // its handler first suspends.
        QCOMPARE(scripted.state().state, app::CallState::incoming);
        // Pushed by hand, since show() would use the router of the world's own client and this
        // page listens to the other container's.
        container->read(app::appRouterProvider).pushPage(u"/incoming-call"_s, router::Page{});
        // The page gets m_window as its parent although it belongs to another client, because
        // snackBarText() searches that window.
        auto* page = new app::IncomingCallPage(*container, *scripted.state().callInfo, m_window.get());
        page->show();
        QCoreApplication::processEvents();
        click(button(page, u"incoming_call_answer_button"_s));
        QTRY_VERIFY(!page->isHandling());
        QCOMPARE(scripted.answers, 1);
        QCOMPARE(snackBarText(), text);
        // The call is still incoming after the failure, so the vibration goes on and the screen
        // stays on top: the user can try again or decline.
        QVERIFY(page->isVibrating());
        QCOMPARE(container->read(app::appRouterProvider).topName(), u"/incoming-call"_s);
        // The page goes before the controller is disposed, and the controller before its container
        // leaves scope, so neither is used after its end.
        delete page;
        scripted.dispose();
    }

    void callCancelledWhileRinging() {
        QVERIFY(m_world->ring());
        auto* page = show(new app::IncomingCallPage(m_world->container(), *calls().state().callInfo),
                          u"/incoming-call"_s);
        // Waits for the ringtone to have started, so that the "stop" expected below ends something
        // that was really playing.
        QTRY_COMPARE(m_audio->of(u"play"_s).size(), 1);
        testing::pushCallFrame(m_world->service(), CallWorld::kAnn, u"call_cancelled"_s,
                               QJsonObject{{u"call_id"_s, 1}});
        QTRY_VERIFY(router().topName() != u"/incoming-call"_s);
        QVERIFY(!page->isVibrating());
        QTRY_VERIFY(!m_audio->of(u"stop"_s).isEmpty());
        // The count is taken after the screen has closed. The 3 s that follow would hold two more
        // impacts at the 1.5 s interval, so an unchanged number proves that the timer is off.
        const int impacts = m_haptics->count(app::Haptics::Kind::heavyImpact);
        m_world->advance(3s);
        QCOMPARE(m_haptics->count(app::Haptics::Kind::heavyImpact), impacts);
        delete page;
    }

    void screenForACallPastRingingCloses() {
        QVERIFY(m_world->ring());
        // Copied before the reject, because the info in the controller's state is optional and may
        // be gone once the call ends. The page is then built for a call that no longer rings.
        const app::CallInfo info = *calls().state().callInfo;
        QVERIFY(startTask(calls().rejectCall()));
        auto* page = show(new app::IncomingCallPage(m_world->container(), info), u"/incoming-call"_s);
        // The screen does not pop itself while it is being built and shown; it is still on top
        // here and goes once events are processed.
        QCOMPARE(router().topName(), u"/incoming-call"_s);
        QTRY_VERIFY(router().topName() != u"/incoming-call"_s);
        delete page;
    }

    // ---- call screen ------------------------------------------------------------------------

    void callDuration_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << u"00:00"_s;
        QTest::newRow("65") << qint64(65) << u"01:05"_s;
        QTest::newRow("an hour stays minutes") << qint64(3600) << u"60:00"_s;
        // Hours are not split off: 3725 s is 62 x 60 + 5, so the text is 62:05 and not 1:02:05.
        QTest::newRow("3725") << qint64(3725) << u"62:05"_s;
    }
    void callDuration() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(app::formatCallDuration(seconds), text);
    }

    // The expected labels are in the order mute, video, end. Voice rows have two because the video
    // button is absent, and the last one reads Cancel until the call is answered. Connected video
    // has no status line, as its duration stands in the label at the top.
    void buttonsPerKindAndPhase_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("phase");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<bool>("minimize");
        QTest::addColumn<QString>("status");
        QTest::newRow("outgoing video")
            << u"video"_s << int(app::CallState::outgoing)
            << QStringList{u"Mute"_s, u"Turn off video"_s, u"Cancel"_s} << false << u"Calling."_s;
        QTest::newRow("connecting voice") << u"voice"_s << int(app::CallState::connecting)
                                          << QStringList{u"Mute"_s, u"End"_s} << false << u"Connecting."_s;
        QTest::newRow("connected voice") << u"voice"_s << int(app::CallState::connected)
                                         << QStringList{u"Mute"_s, u"End"_s} << false << u"00:00"_s;
        QTest::newRow("connected video") << u"video"_s << int(app::CallState::connected)
                                         << QStringList{u"Mute"_s, u"Video"_s, u"End"_s} << true << QString();
    }
    void buttonsPerKindAndPhase() {
        QFETCH(QString, type);
        QFETCH(int, phase);
        QFETCH(QStringList, labels);
        QFETCH(bool, minimize);
        QFETCH(QString, status);
        // An outgoing call is really placed. The other phases start from a ringing call and are
        // stepped forward directly on the controller, which holds the page in exactly the phase
        // wanted, without waiting for an accept reply or a media join.
        if (phase == int(app::CallState::outgoing)) {
            QVERIFY(m_world->placeOutgoing(type));
        } else {
            QVERIFY(m_world->ring(CallWorld::kBo, type));
            calls().enterConnecting();
            if (phase == int(app::CallState::connected))
                calls().markCallConnected(u"accept_join_success"_s);
        }
        auto* page = show(new app::CallPage(m_world->container()), u"/call"_s);
        QStringList shown;
        for (const QString& name :
             {u"call_page_mute_button"_s, u"call_page_video_toggle_button"_s, u"call_page_end_button"_s}) {
            // Missing buttons are skipped rather than failed, so the comparison of the whole label
            // list shows both what is absent and what is too much.
            if (app::CallActionButton* found = button(page, name)) {
                shown.append(found->label());
                QCOMPARE(found->button()->toolTip(), found->label());
                QCOMPARE(found->button()->accessibleName(), found->label());
                QCOMPARE(found->button()->cursor().shape(), Qt::PointingHandCursor);
            }
        }
        QCOMPARE(shown, labels);
        QCOMPARE(button(page, u"call_page_desktop_video_minimize_button"_s) != nullptr, minimize);
        // Read before any event has been processed, so the animated texts still have their single
        // dot and a call just connected shows 00:00.
        QCOMPARE(page->statusText(), status);
        if (phase == int(app::CallState::outgoing)) {
            click(button(page, u"call_page_end_button"_s));
            // Cancelling an unanswered call withdraws it with a DELETE on the call itself; the
            // hang-up of a connected call in endPressedTwicePopsOnce posts to /call/end instead.
            QTRY_COMPARE(m_world->requests(u"/call/1"_s, "DELETE").size(), 1);
            QTRY_COMPARE(router().topName(), QString(router().stack().constFirst().state.name));
        }
        delete page;
    }

    // The user's own Cancel shows no text, not even one an earlier failure left in the snapshot.
    void ownCancelShowsNoText() {
        // Blocking Bo on Ann's side makes the service refuse the first call, which is a simple way
        // to leave an error text in the controller's state.
        m_world->serviceCalls().blocked[CallWorld::kAnn].insert(QString::number(CallWorld::kBo));
        const auto refused = startTask(calls().startCall(
            std::nullopt, u"Nick bo"_s, QString::number(CallWorld::kBo), app::CallType::voice));
        QVERIFY(m_world->settle([&] { return refused->done(); }));
        // Checks the premise: if the refusal left no text, the empty snack bar at the end would
        // prove nothing.
        QVERIFY(calls().state().errorMessage);
        QVERIFY(m_world->placeOutgoing(u"voice"_s));
        auto* page = show(new app::CallPage(m_world->container()), u"/call"_s);
        QCoreApplication::processEvents();
        click(button(page, u"call_page_end_button"_s));
        QTRY_VERIFY(router().topName() != u"/call"_s);
        QCOMPARE(snackBarText(), QString());
        delete page;
    }

    void statusDotsAndDuration() {
        QVERIFY(m_world->placeOutgoing(u"voice"_s));
        auto* page = show(new app::CallPage(m_world->container()), u"/call"_s);
        // One dot until the first frame has bound the screen.
        QCOMPARE(page->statusText(), u"Calling."_s);
        QCoreApplication::processEvents();
        QStringList seen;
        // Six samples at 0, 170, 340, 510, 680 and 850 ms. Dropping the repeats keeps the first
        // occurrence of each text, so the list also proves the order: one dot, two, three.
        for (int i = 0; i < 6; ++i) {
            seen.append(page->statusText());
            m_world->advance(170ms);
        }
        seen.removeDuplicates();
        QCOMPARE(seen, (QStringList{u"Calling."_s, u"Calling.."_s, u"Calling..."_s}));
        QVERIFY(page->avatarScale() > 1.0);
        // Connected: the duration from the call's connect time, counting on.
        calls().markCallConnected(u"call_accepted_ws"_s);
        QTRY_VERIFY(page->isTimerRunning());
        QCOMPARE(page->statusText(), u"00:00"_s);
        // The avatar, larger than 1.0 while calling, is back at its plain size once connected, so
        // the calling animation has stopped and not just been covered by the timer.
        QCOMPARE(page->avatarScale(), 1.0);
        m_world->advance(65s);
        QTRY_COMPARE(page->statusText(), u"01:05"_s);
        delete page;
        // A screen opened later goes on counting.
        auto* again = show(new app::CallPage(m_world->container()), u"/call"_s);
        QTRY_COMPARE(again->statusText(), u"01:05"_s);
        delete again;
    }

    void videoLayoutPlaceholders() {
        QVERIFY(m_world->ring(CallWorld::kBo, u"video"_s));
        calls().enterConnecting();
        calls().markCallConnected(u"accept_join_success"_s);
        auto* page = show(new app::CallPage(m_world->container()), u"/call"_s);
        // A connected video call gets the video layout at once, before either side has delivered a
        // picture; placeholders fill the places of the views.
        QCOMPARE(page->layoutKind(), app::CallPage::Layout::video);
        QCOMPARE(labelText(page, u"call_page_remote_placeholder_text"_s), u"Waiting for answer..."_s);
        QCOMPARE(
            page->findChild<QLabel*>(u"call_page_remote_placeholder_icon"_s)->property("callIcon").toInt(),
            int(app::CallIcon::hourglass));
        // Marking the call connected again, now with a remote uid, changes no phase. It tells the
        // page that the peer has joined, so the placeholder turns from waiting to a camera that is
        // off.
        calls().markCallConnected(u"agora_user_joined"_s, 30002);
        QCOMPARE(labelText(page, u"call_page_remote_placeholder_text"_s), u"Remote camera is off"_s);
        QWidget* own = page->findChild<QWidget*>(u"call_page_own_box"_s);
        QCOMPARE(own->size(), QSize(180, 135));
        // QRect::right() is left + width - 1, hence the extra 1 for a margin of 20 px. On the 1000
        // px wide page the box ends at 979 and starts at 800; downwards it covers 465 to 599,
        // leaving 100 px beneath it.
        QCOMPARE(own->geometry().right(), page->width() - 20 - 1);
        QCOMPARE(own->geometry().bottom(), page->height() - 100 - 1);
        QVERIFY(own->findChild<QWidget*>(u"call_page_local_view"_s));
        // Highlight marks the switched-off state: the button is plain while the camera is on, and
        // lit with the crossed camera after the click.
        QVERIFY(!button(page, u"call_page_video_toggle_button"_s)->isHighlighted());
        click(button(page, u"call_page_video_toggle_button"_s));
        QCOMPARE(labelText(page, u"call_page_camera_off_text"_s), u"Camera is off"_s);
        QVERIFY(button(page, u"call_page_video_toggle_button"_s)->isHighlighted());
        QCOMPARE(button(page, u"call_page_video_toggle_button"_s)->icon(), app::CallIcon::videoCameraOff);
        QCOMPARE(button(page, u"call_page_desktop_video_minimize_button"_s)->button()->toolTip(),
                 u"Minimize"_s);
        // Minimise: the chip's flag, and the screen goes.
        click(button(page, u"call_page_desktop_video_minimize_button"_s));
        QVERIFY(calls().state().isMinimized);
        // Minimising takes the call screen off the stack, back to the first entry. The call itself
        // goes on, with the flag in the controller's state as its trace.
        QCOMPARE(router().topName(), QString(router().stack().constFirst().state.name));
        delete page;
    }

    void endPressedTwicePopsOnce() {
        QVERIFY(m_world->connectCall());
        // A page under the call screen that must stay.
        router::Page below;
        // With this page in between, a second pop would uncover the root instead. Without it, a
        // double pop could be hidden by the router having nothing more to remove.
        router().pushPage(u"below"_s, below);
        auto* page = show(new app::CallPage(m_world->container()), u"/call"_s);
        QCoreApplication::processEvents();
        // The second press comes before the first one's screen went.
        const QPointer<QToolButton> end = button(page, u"call_page_end_button"_s)->button();
        // The guard is looked at again before the second press, because the first one may have
        // destroyed the button together with its screen.
        QTest::mouseClick(end, Qt::LeftButton);
        if (end)
            QTest::mouseClick(end, Qt::LeftButton);
        QTRY_COMPARE(router().topName(), u"below"_s);
        // One more turn of the event loop after the screen went, so that a late second pop would
        // show in the comparison below.
        QCoreApplication::processEvents();
        QCOMPARE(router().topName(), u"below"_s);
        QTRY_COMPARE(m_world->bodies(u"/call/end"_s).size(), 1);
        QCOMPARE(m_world->bodies(u"/call/end"_s).constFirst().value(u"reason"_s).toString(), u"hangup"_s);
        // The page also logs why the call ended; the reason is the same "hangup" that was sent to
        // the service.
        QVERIFY(m_world->log.lines().contains(u"[CallPage] onCallEnded: hangup"_s));
        delete page;
    }

    void timeOutIsReportedAsTheScreenCloses() {
        QVERIFY(m_world->placeOutgoing(u"voice"_s));
        // The time-out is started by hand for the current call's id. The clock then goes to 91 s,
        // one second beyond the 90 s an unanswered call is given.
        calls().startOutgoingTimeout(calls().state().callInfo->callId);
        auto* page = show(new app::CallPage(m_world->container()), u"/call"_s);
        QCoreApplication::processEvents();
        m_world->advance(91s);
        QTRY_VERIFY(router().topName() != u"/call"_s);
        QCOMPARE(snackBarText(), u"Call failed. Please try again."_s);
        delete page;
    }

    void textsInThreeLanguages_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("en") << int(app::AppLanguage::en)
                            << QStringList{u"Mute"_s, u"Turn off video"_s, u"Cancel"_s, u"Calling."_s};
        QTest::newRow("zh_CN") << int(app::AppLanguage::zhCN)
                               << QStringList{u"静音"_s, u"关闭视频"_s, u"取消"_s, u"正在呼叫."_s};
        QTest::newRow("zh_TW") << int(app::AppLanguage::zhTW)
                               << QStringList{u"靜音"_s, u"關閉視訊"_s, u"取消"_s, u"正在通話."_s};
    }
    void textsInThreeLanguages() {
        QFETCH(int, language);
        QFETCH(QStringList, texts);
        // Set before the call is placed and the page is built, so the texts are made in this
        // language from the start and no change of language while open is involved.
        app::AppLocalizations::setCurrentLanguage(app::AppLanguage(language));
        QVERIFY(m_world->placeOutgoing(u"video"_s));
        auto* page = show(new app::CallPage(m_world->container()), u"/call"_s);
        QCOMPARE((QStringList{button(page, u"call_page_mute_button"_s)->label(),
                              button(page, u"call_page_video_toggle_button"_s)->label(),
                              button(page, u"call_page_end_button"_s)->label(), page->statusText()}),
                 texts);
        delete page;
    }

    // ---- the floating chip ------------------------------------------------------------------

    void chipOfAMinimisedVideoCall() {
        // The wrapper is there before the call, as in a running client, and has to follow the
        // controller's state. It has the window's size, which later bounds how far the chip can be
        // dragged.
        auto* wrapper = new app::CallOverlayWrapper(m_world->container(), new QWidget, m_window.get());
        wrapper->resize(m_window->size());
        wrapper->show();
        QVERIFY(m_world->ring(CallWorld::kBo, u"video"_s));
        calls().enterConnecting();
        calls().markCallConnected(u"accept_join_success"_s, 30002);
        // A connected call alone brings no chip; it appears when the call is minimised.
        QVERIFY(!wrapper->overlay());
        // The time passes before the call screen is even opened, so the 01:05 on the chip must
        // come from the connect time and not from a timer of the page or the chip.
        m_world->advance(65s);
        auto* page = show(new app::CallPage(m_world->container()), u"/call"_s);
        QCoreApplication::processEvents();
        const qsizetype depth = router().stack().size();
        click(button(page, u"call_page_desktop_video_minimize_button"_s));
        // Compared without waiting: the page leaves the stack within the click, exactly one entry
        // and not more.
        QCOMPARE(router().stack().size(), depth - 1);
        delete page;

        app::CallOverlay* chip = wrapper->overlay();
        QVERIFY(chip);
        QCOMPARE(chip->pos(), QPoint(20, 100));
        QCOMPARE(chip->width(), 160);
        QCOMPARE(chip->durationText(), u"01:05"_s);
        QCOMPARE(chip->findChild<QLabel*>(u"call_overlay_kind_icon"_s)->property("callIcon").toInt(),
                 int(app::CallIcon::videoCamera));
        QVERIFY(button(chip, u"call_overlay_open_button"_s)->button()->toolTip().isEmpty());
        m_world->advance(1s);
        QCOMPARE(chip->durationText(), u"01:06"_s);

        // Dragged past each edge, it stays inside.
        chip->dragBy(QPoint(-500, -500));
        QCOMPARE(chip->pos(), QPoint(0, 0));
        chip->dragBy(QPoint(5000, 5000));
        // The chip is 160 px wide and 100 px high, so in the 1000 x 700 wrapper its top left
        // corner can go no further than (840, 600).
        QCOMPARE(chip->pos(), QPoint(1000 - 160, 700 - 100));
        // Grabbed at x = 80 inside the chip and moved to x = 20, which is 60 px to the left. From
        // 840 the chip lands at 780, and y stays at 600.
        QTest::mousePress(chip, Qt::LeftButton, {}, QPoint(80, 20));
        QTest::mouseMove(chip, QPoint(20, 20));
        QTest::mouseRelease(chip, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(chip->pos(), QPoint(1000 - 160 - 60, 700 - 100));
        // The press and release of a drag must not count as a request to open the call.
        QVERIFY(calls().state().isMinimized);

        // Mute from the chip: white with a crossed microphone; the reopened screen shows it.
        app::CallActionButton* mute = button(chip, u"call_overlay_mute_button"_s);
        QVERIFY(!mute->isHighlighted());
        // Muting goes through the controller's state, not through the chip alone. This is why the
        // reopened call screen further down shows its own mute button lit.
        click(mute);
        QVERIFY(calls().state().isMuted);
        QVERIFY(mute->isHighlighted());
        QCOMPARE(mute->icon(), app::CallIcon::micOff);

        // Open brings the call screen back, still counting.
        click(button(chip, u"call_overlay_open_button"_s));
        // Open does two things within one click: it clears the flag and pushes the call screen.
        // The chip itself may go a little later, hence the wait below.
        QVERIFY(!calls().state().isMinimized);
        QCOMPARE(router().topName(), u"/call"_s);
        QTRY_VERIFY(!wrapper->overlay());
        // Built directly and not with show(), because Open has already pushed "/call" and a second
        // push would put it on the stack twice.
        auto* reopened = new app::CallPage(m_world->container(), m_window.get());
        // 65 s before the page and 1 s under the chip make 01:06. No virtual time has passed
        // since, so the two screens agree to the second.
        QTRY_COMPARE(labelText(reopened, u"call_page_top_duration"_s), u"01:06"_s);
        QVERIFY(button(reopened, u"call_page_mute_button"_s)->isHighlighted());
        delete reopened;
        delete wrapper;
    }

    void chipWithoutAConnectTimeCountsFromItsStart() {
        auto* wrapper = new app::CallOverlayWrapper(m_world->container(), new QWidget, m_window.get());
        wrapper->resize(m_window->size());
        QVERIFY(m_world->placeOutgoing(u"voice"_s));
        // Ten seconds of ringing before the chip exists. An unanswered call has no connect time,
        // so these seconds must not appear: the chip begins at 00:00 and shows 00:02 two seconds
        // later.
        m_world->advance(10s);
        calls().toggleMinimize();
        app::CallOverlay* chip = wrapper->overlay();
        QVERIFY(chip);
        QCOMPARE(chip->durationText(), u"00:00"_s);
        QCOMPARE(chip->findChild<QLabel*>(u"call_overlay_kind_icon"_s)->property("callIcon").toInt(),
                 int(app::CallIcon::phone));
        m_world->advance(2s);
        QCOMPARE(chip->durationText(), u"00:02"_s);
        // A new chip starts afresh.
        calls().toggleMinimize();
        // The first toggle brings the call back and removes the chip, the second minimises it
        // again. The new chip is at the starting position once more.
        calls().toggleMinimize();
        QVERIFY(wrapper->overlay() && wrapper->overlay() != chip);
        QCOMPARE(wrapper->overlay()->pos(), QPoint(20, 100));
        delete wrapper;
    }

    void peerHangingUpRemovesTheChip() {
        auto* wrapper = new app::CallOverlayWrapper(m_world->container(), new QWidget, m_window.get());
        wrapper->resize(m_window->size());
        QVERIFY(m_world->connectCall());
        calls().toggleMinimize();
        QVERIFY(wrapper->overlay());
        // The names on the stack while the call is minimised. The call's end must leave them as
        // they are, since there is no call screen to pop and a pop would take away some other
        // page.
        const QStringList before = [this] {
            QStringList names;
            for (const router::Router::Entry& entry : router().stack())
                names.append(entry.state.name);
            return names;
        }();
        // Reaches the client as a frame from the service, the way a hang-up by the peer does; no
        // button of Ann's is involved.
        testing::pushCallFrame(m_world->service(), CallWorld::kAnn, u"call_ended"_s,
                               QJsonObject{{u"call_id"_s, 1}});
        QTRY_VERIFY(!wrapper->overlay());
        QCoreApplication::processEvents();
        QStringList after;
        for (const router::Router::Entry& entry : router().stack())
            after.append(entry.state.name);
        QCOMPARE(after, before);
        delete wrapper;
    }

    // ---- two clients ------------------------------------------------------------------------

    static QString viewLabel(QWidget* page, const QString& name) {
        // The page may have no such widget, or a placeholder that is not a video view. The cast
        // gives null in both cases, and the empty text lets QTRY_COMPARE go on waiting until a
        // track is attached.
        const QWidget* holder = page->findChild<QWidget*>(name);
        const auto* view = qobject_cast<const rtc::RtcVideoView*>(holder);
        return view ? view->trackLabel() : QString();
    }

    // Ann calls Bo, both clients in this process over the double and one fake media hub.
    void twoClientsCall_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("annSeesBo");
        QTest::addColumn<QString>("annOwn");
        QTest::addColumn<QString>("boSeesAnn");
        // The label names the source of the picture. For LiveKit it is the participant's identity
        // with the camera track, for Agora the uid with its channel, and Ann's own Agora picture
        // is simply "local".
        QTest::newRow("livekit") << u"livekit"_s << u"user-30002/camera"_s << u"user-30001/camera"_s
                                 << u"user-30001/camera"_s;
        QTest::newRow("agora") << u"agora"_s << u"30002@call_1"_s << u"local"_s << u"30001@call_1"_s;
    }
    void twoClientsCall() {
        QFETCH(QString, provider);
        QFETCH(QString, annSeesBo);
        QFETCH(QString, annOwn);
        QFETCH(QString, boSeesAnn);
        CallWorld& world = *m_world;
        world.useProvider(provider);
        // The fake hub must know both tokens before anyone joins. Each is bound to the same room,
        // call_1, but to its own identity, which is how the two clients meet there.
        world.rtc.grantToken(u"rtc-token-1-30001"_s, u"call_1"_s, u"user-30001"_s);
        world.rtc.grantToken(u"rtc-token-1-30002"_s, u"call_1"_s, u"user-30002"_s);
        std::unique_ptr<ProviderContainer> bo =
            testing::clientContainer(world.service(), world.env.dir.filePath(u"bo.ini"_s));
        // Both clients' factories lead to the same fake hub. With a hub of his own, Bo would join
        // an empty room and never see Ann's track.
        bo->overrideProvider(app::rtcFactoryProvider, [&world](ProviderContainer&) {
            return std::make_unique<testing::FakeRtcFactory>(world.rtc);
        });
        QVERIFY(testing::signInClient(world.env, *bo, CallWorld::kBo, u"bo"_s));
        app::CallService& boCalls = bo->read(app::callServiceProvider);
        world.env.clock.advance(1s);

        auto* wrapper = new app::CallOverlayWrapper(world.container(), new QWidget, m_window.get());
        wrapper->resize(m_window->size());
        wrapper->show();
        const auto placed = startTask(calls().startCall(
            std::nullopt, u"Nick bo"_s, QString::number(CallWorld::kBo), app::CallType::video));
        QVERIFY(world.settle([&] { return placed->done(); }));
        QVERIFY(*placed->value);
        // Nothing is called on Bo's side: his controller learns of the call from the service, over
        // his own connection.
        QVERIFY(world.settle([&] { return boCalls.state().state == app::CallState::incoming; }));
        auto* annPage = show(new app::CallPage(world.container()), u"/call"_s);

        // Bo's screen rings.
        QWidget boWindow;
        boWindow.resize(1000, 700);
        boWindow.show();
        router::Router& boRouter = bo->read(app::appRouterProvider);
        boRouter.pushPage(u"/incoming-call"_s, router::Page{});
        // The recorder is shared by both clients, so it is emptied before Bo's screen opens. The
        // counts 1, 2 and 3 below are then his ringing alone.
        m_haptics->clearRecord();
        auto* ringing = new app::IncomingCallPage(*bo, *boCalls.state().callInfo, &boWindow);
        ringing->resize(boWindow.size());
        ringing->show();
        QTRY_COMPARE(m_audio->of(u"play"_s).size(), 1);
        QCOMPARE(m_audio->of(u"play"_s).constFirst().value(u"loop"_s).toBool(), true);
        QCOMPARE(m_audio->of(u"play"_s).constFirst().value(u"asset"_s).toString(), u"sounds/ringtone.mp3"_s);
        QCOMPARE(m_haptics->count(app::Haptics::Kind::heavyImpact), 1);
        world.advance(1500ms);
        QCOMPARE(m_haptics->count(app::Haptics::Kind::heavyImpact), 2);
        world.advance(1500ms);
        QCOMPARE(m_haptics->count(app::Haptics::Kind::heavyImpact), 3);

        // One click answers; both are connected.
        click(button(ringing, u"incoming_call_answer_button"_s));
        QTRY_COMPARE(boRouter.topName(), u"/call"_s);
        // The media hub hands events between sessions on the app's clock.
        const auto bothConnected = [&] {
            return calls().state().state == app::CallState::connected &&
                   boCalls.state().state == app::CallState::connected &&
                   calls().state().isRemoteVideoEnabled && boCalls.state().isRemoteVideoEnabled;
        };
        // Moves the clock in steps of 10 ms, at most 100 of them, so the media events get 1 s of
        // virtual time. A plain wait on events would not do, since virtual time stands still
        // unless it is advanced.
        for (int i = 0; i < 100 && !bothConnected(); ++i)
            world.advance(10ms);
        // On failure both controllers' states are printed, which shows which side did not connect
        // or is missing the other's video.
        QVERIFY2(bothConnected(), qPrintable(QDebug::toString(calls().state()) + u" / "_s +
                                             QDebug::toString(boCalls.state())));
        delete ringing;
        auto* boPage = new app::CallPage(*bo, &boWindow);
        boPage->resize(boWindow.size());
        boPage->show();
        QTRY_COMPARE(annPage->layoutKind(), app::CallPage::Layout::video);
        QCOMPARE(boPage->layoutKind(), app::CallPage::Layout::video);
        QVERIFY(button(annPage, u"call_page_desktop_video_minimize_button"_s));
        QVERIFY(button(boPage, u"call_page_desktop_video_minimize_button"_s));
        QTRY_COMPARE(viewLabel(annPage, u"call_page_remote_view"_s), annSeesBo);
        QCOMPARE(viewLabel(annPage, u"call_page_local_view"_s), annOwn);
        QTRY_COMPARE(viewLabel(boPage, u"call_page_remote_view"_s), boSeesAnn);

        // Ann minimises 65 s after connecting; the chip counts on, and Open brings the call back.
        const Timestamp connectedAt = *calls().state().callInfo->connectTime;
        // Takes off the time already spent in the steps above. If 200 ms have passed since
        // connecting, the clock moves 64.8 s, so the chip reads 01:05 exactly.
        world.advance(
            std::chrono::duration_cast<std::chrono::milliseconds>(connectedAt + 65s - world.env.clock.now()));
        QCoreApplication::processEvents();
        const qsizetype depth = router().stack().size();
        click(button(annPage, u"call_page_desktop_video_minimize_button"_s));
        delete annPage;
        QVERIFY(wrapper->overlay());
        QCOMPARE(wrapper->overlay()->durationText(), u"01:05"_s);
        world.advance(1s);
        QCOMPARE(wrapper->overlay()->durationText(), u"01:06"_s);
        click(button(wrapper->overlay(), u"call_overlay_open_button"_s));
        // The depth is back to what it was before minimising: one entry off, one on again.
        QCOMPARE(router().stack().size(), depth);
        auto* reopened = new app::CallPage(world.container(), m_window.get());
        QTRY_COMPARE(labelText(reopened, u"call_page_top_duration"_s), u"01:06"_s);

        // Bo hangs up: Ann's screen closes once, and nothing else changes.
        QStringList before;
        for (const router::Router::Entry& entry : router().stack())
            before.append(entry.state.name);
        // The expected stack is the present one without the call screen, so the comparison catches
        // both a page too many and a page popped by mistake.
        before.removeAll(u"/call"_s);
        click(button(boPage, u"call_page_end_button"_s));
        QVERIFY(world.settle([&] { return calls().state().state == app::CallState::idle; }));
        QTRY_VERIFY(!router().stack().isEmpty() && router().topName() != u"/call"_s);
        QStringList after;
        for (const router::Router::Entry& entry : router().stack())
            after.append(entry.state.name);
        QCOMPARE(after, before);
        QVERIFY(!wrapper->overlay());
        delete reopened;
        delete boPage;
        delete wrapper;
        // Bo's container goes last, after his page. If a check fails earlier, boWindow is
        // destroyed before the container too, as it was declared later.
        bo.reset();
    }

    // The same two clients when Bo declines, lets it ring out (30 s), or Ann's call is never
    // answered (90 s: withdrawn, and Ann is told).
    void twoClientsCallNotAnswered_data() {
        // The rows differ in who ends the call. With 0 and 1 Bo's client sends a reject, whose
        // reason is compared; with 2 no client rejects, so the reason stays empty and is not
        // looked at.
        QTest::addColumn<int>("how");  // 0 decline, 1 ring out on Bo, 2 no answer for Ann
        QTest::addColumn<QString>("reason");
        QTest::newRow("decline") << 0 << u"decline"_s;
        QTest::newRow("rings out after 30 s") << 1 << u"timeout"_s;
        QTest::newRow("no answer for 90 s") << 2 << QString();
    }
    void twoClientsCallNotAnswered() {
        QFETCH(int, how);
        QFETCH(QString, reason);
        CallWorld& world = *m_world;
        world.rtc.grantToken(u"rtc-token-1-30001"_s, u"call_1"_s, u"user-30001"_s);
        // This branch needs no second client and returns before Bo's is built. Ann's own time-out
        // has to end the call, withdraw it from the service with a DELETE and leave a text.
        if (how == 2) {
            // Nobody's client rings: Cy is not signed in anywhere.
            const auto placed = startTask(calls().startCall(
                std::nullopt, u"Nick cy"_s, QString::number(CallWorld::kCy), app::CallType::video));
            QVERIFY(world.settle([&] { return placed->done(); }));
            QVERIFY(*placed->value);
            auto* annPage = show(new app::CallPage(world.container()), u"/call"_s);
            QCoreApplication::processEvents();
            world.advance(91s);
            QVERIFY(world.settle([&] { return calls().state().state == app::CallState::idle; }));
            QTRY_VERIFY(router().topName() != u"/call"_s);
            QTRY_COMPARE(world.requests(u"/call/1"_s, "DELETE").size(), 1);
            QCOMPARE(snackBarText(), u"Call failed. Please try again."_s);
            delete annPage;
            return;
        }
        std::unique_ptr<ProviderContainer> bo =
            testing::clientContainer(world.service(), world.env.dir.filePath(u"bo.ini"_s));
        bo->overrideProvider(app::rtcFactoryProvider, [&world](ProviderContainer&) {
            return std::make_unique<testing::FakeRtcFactory>(world.rtc);
        });
        QVERIFY(testing::signInClient(world.env, *bo, CallWorld::kBo, u"bo"_s));
        app::CallService& boCalls = bo->read(app::callServiceProvider);
        world.env.clock.advance(1s);

        const auto placed = startTask(calls().startCall(
            std::nullopt, u"Nick bo"_s, QString::number(CallWorld::kBo), app::CallType::video));
        QVERIFY(world.settle([&] { return placed->done(); }));
        QVERIFY(*placed->value);
        QVERIFY(world.settle([&] { return boCalls.state().state == app::CallState::incoming; }));
        auto* annPage = show(new app::CallPage(world.container()), u"/call"_s);
        QCoreApplication::processEvents();
        QWidget boWindow;
        boWindow.resize(1000, 700);
        router::Router& boRouter = bo->read(app::appRouterProvider);
        boRouter.pushPage(u"/incoming-call"_s, router::Page{});
        auto* ringing = new app::IncomingCallPage(*bo, *boCalls.state().callInfo, &boWindow);
        QCoreApplication::processEvents();

        // For the ring-out, 31 s is beyond Bo's 30 s but far from Ann's 90 s. Her call can
        // therefore not have ended through her own time-out, and the reject with "timeout"
        // confirms it came from Bo.
        if (how == 0)
            click(button(ringing, u"incoming_call_decline_button"_s));
        else
            world.advance(31s);
        QVERIFY(world.settle([&] { return calls().state().state == app::CallState::idle; }));
        QTRY_VERIFY(router().topName() != u"/call"_s);
        QTRY_VERIFY(boRouter.topName() != u"/incoming-call"_s);
        QTRY_VERIFY(!world.service().requestsTo(u"/api/v1/call/reject"_s).isEmpty());
        // The reason is what tells a user's refusal from a ring-out, since both use the same
        // reject request.
        QCOMPARE(
            world.service().requestsTo(u"/api/v1/call/reject"_s).constLast().jsonObject().value(u"reason"_s),
            QJsonValue(reason));
        delete ringing;
        delete annPage;
        bo.reset();
    }

    // ---- pictures for review ----------------------------------------------------------------

    void screenshots_data() { testing::addScreenshotRows(); }
    void screenshots() {
        QFETCH(app::AppLanguage, language);
        QFETCH(bool, dark);
        app::AppLocalizations::setCurrentLanguage(language);
        const testing::ClientAppearance appearance(dark);
        const QString folder = testing::screenshotFolder(u"call"_s);
        // The row's tag ends each file name, so the rows of the table do not overwrite each
        // other's pictures.
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        // The QVERIFY inside returns from this lambda, not from the test. A picture that cannot be
        // saved marks the test as failed while the remaining ones are still taken.
        const auto save = [&](QWidget& widget, const QString& name) {
            widget.resize(1000, 700);
            widget.show();
            QCoreApplication::processEvents();
            QVERIFY(!testing::saveScreenshot(widget, folder, name + u'_' + row).isEmpty());
        };
        CallWorld& world = *m_world;
        for (const QString& type : {u"voice"_s, u"video"_s}) {
            QVERIFY(world.ring(CallWorld::kBo, type));
            app::IncomingCallPage incoming(world.container(), *calls().state().callInfo);
            save(incoming, u"incoming_"_s + type);
            // Rejecting frees the controller, so the next round can ring again; the page of this
            // round lives on the stack and goes at the end of the loop body.
            QVERIFY(startTask(calls().rejectCall()));
        }
        {
            QVERIFY(world.placeOutgoing(u"video"_s));
            app::CallPage outgoing(world.container());
            save(outgoing, u"outgoing_standard"_s);
            // Withdraws the call so that the incoming one below finds no call in progress.
            QVERIFY(startTask(calls().cancelCall()));
        }
        QVERIFY(world.ring(CallWorld::kBo, u"video"_s));
        calls().enterConnecting();
        calls().markCallConnected(u"accept_join_success"_s, 30002);
        {
            app::CallPage connected(world.container());
            save(connected, u"connected_video"_s);
        }
        // Minimised before the wrapper exists. The check for the overlay right after its
        // construction shows that the wrapper reads the current state and does not depend on
        // seeing the change.
        calls().toggleMinimize();
        // The chip over the signed-in client's home shell, as the client's root view wraps it.
        world.container()
            .read(app::windowServiceProvider)
            .setPreferences(&world.container().read(app::preferencesProvider));
        world.container().read(app::languageProvider).setLanguage(language);
        auto* shell = new app::HomeDesktopPage(world.container());
        app::CallOverlayWrapper wrapper(world.container(), shell);
        QVERIFY(wrapper.overlay());
        wrapper.resize(1000, 700);
        wrapper.show();
        // The chat list's first load done.
        const auto loaded = [&] {
            // A missing spinner counts as not loaded, so the wait cannot end before the chat list
            // has been built. It ends when the spinner is there but hidden.
            const QWidget* spinner = shell->findChild<QWidget*>(u"RefreshingSpinner"_s);
            return spinner && !spinner->isVisible();
        };
        // At most 100 rounds of 100 ms, that is 10 s of virtual time; the check after the loop
        // turns a list that never loads into a failure.
        for (int round = 0; round < 100 && !loaded(); ++round)
            world.advance(100ms);
        QVERIFY(loaded());
        // Lets the chip's duration run past a minute, so the picture shows a counting call and not
        // one that has just begun.
        world.advance(65s);
        save(wrapper, u"chip"_s);
    }
};

ZUVARO_TEST_MAIN(CallViewsTest)
#include "tst_call_views.moc"
