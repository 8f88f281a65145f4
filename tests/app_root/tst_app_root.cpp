/*
 * Tests the app root against a service double, from sign-in and start-up timing to calls,
 * meetings, push registration, the tray, the lock gate and the end of the engine. init() gives
 * every test a fresh world that is already booted; a test then signs in, runs the bindings up to a
 * chosen moment, pushes realtime frames and looks at the router, the dialogs or the recorded
 * calls. Network traffic runs in real time, so its effects are polled, while delays inside the app
 * are stepped on a virtual clock and can be checked to the millisecond. Two tests replace the
 * booted root with the real start-up.
 */
#include "app/bootstrap/root_realtime_handlers.h"
#include "app/bootstrap/startup_bindings.h"
#include "app/bootstrap/zuvaro_app.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/desktop/desktop_notification_service.h"
#include "app/core/services/desktop/desktop_service_providers.h"
#include "app/core/services/desktop/notification_sound_service.h"
#include "app/core/services/desktop/push_notification_service.h"
#include "app/core/services/desktop/tray_service.h"
#include "app/core/services/device_service.h"
#include "app/core/services/media_cache/avatar_cache_provider.h"
#include "app/core/services/media_cache/avatar_file_cache.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/core/services/media_cache/chat_media_cache_provider.h"
#include "app/core/services/meeting/meeting_models.h"
#include "app/core/services/meeting/meeting_service.h"
#include "app/core/services/realtime/app_lifecycle_provider.h"
#include "app/core/theme/theme_mode_notifier.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/app_lock/pages/app_lock_gate_page.h"
#include "app/features/app_lock/services/app_lock_passcode_store.h"
#include "app/features/app_lock/services/app_lock_service.h"
#include "app/features/call/services/call_service.h"
#include "app/features/call/widgets/call_overlay_wrapper.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/discover/providers/discover_providers.h"
#include "app/features/meeting/services/meeting_session_service.h"
#include "app/features/meeting/widgets/meeting_overlay_wrapper.h"
#include "app/shared/views/emoji_store_session.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/views/haptics.h"
#include "app/shared/views/web_view_slot.h"
#include "app/shared/widgets/avatar/avatar_cache_manager.h"
#include "app/shared/widgets/avatar/avatar_image_loader.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "engine/method_channel.h"
#include "framework/app_lifecycle.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/router/router.h"
#include "framework/router/router_view.h"
#include "framework/state/provider_container.h"
#include "tests/app_root/app_root_world.h"
#include "tests/support/fake_call_routes.h"
#include "tests/support/fake_discover_routes.h"
#include "tests/support/fake_media_files.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include "app/core/services/offline_queue/offline_message_queue.h"
#include "app/core/services/offline_queue/offline_message_queue_provider.h"

#include <QApplication>
#include <QBuffer>
#include <QCborArray>
#include <QCborMap>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QLockFile>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

namespace {

// Encodes a small red picture in memory, so the avatar test has real image bytes to decode. The
// format is named because a buffer has no file suffix to derive it from.
QByteArray lateAvatarPng() {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Finds the visible dialogs of one object name. findChildren() walks child lists in order and Qt
// stacks siblings the same way, so the first entry is the lowest dialog and the last lies on top;
// tests rely on this when they choose which one to click. Hidden dialogs are left out, so a
// dismissed one that still awaits deletion is not counted.
QList<app::RootDialog*> dialogs(app::ZuvaroApp& root, const QString& name) {
    QList<app::RootDialog*> found;
    for (app::RootDialog* dialog : root.findChildren<app::RootDialog*>()) {
        if (dialog->objectName() == name && dialog->isVisible())
            found.append(dialog);
    }
    return found;
}

// The diagnostic lines with the moment on the virtual clock each was written at.
class PushLines {
public:
    // Installs itself as the diagnostic sink. The sink holds `this` and a reference to the clock,
    // so the clock has to outlive the object, and copying is deleted because the sink would go on
    // writing to the first instance.
    explicit PushLines(const VirtualClock& clock) {
        setDiagnosticSink([this, &clock](QStringView line) {
            m_lines.append({clock.elapsedMs(), line.toString()});
        });
    }
    // Clears the sink before the list goes. The world is torn down in cleanup(), after a test's
    // locals have gone, and a line written then would otherwise reach a destroyed object.
    ~PushLines() { setDiagnosticSink({}); }
    PushLines(const PushLines&) = delete;
    PushLines& operator=(const PushLines&) = delete;

    // The lines of the push registration and its settings request, for a failure message.
    QString pushTrace() const {
        QStringList trace;
        // A line written at 7000 ms comes out as "7000 [Push] register() called, platform:
        // windows".
        for (const auto& [at, text] : m_lines)
            if (text.contains(u"[Push]") || text.contains(u"push-settings"))
                trace.append(QString::number(at) + u' ' + text);
        return trace.join(u'\n');
    }
    QStringList texts() const {
        QStringList texts;
        for (const auto& [at, text] : m_lines)
            texts.append(text);
        return texts;
    }
    // When "register" ran.
    QList<qint64> registrations() const {
        // Compares the whole line, so a change to the wording of that message, or to the platform
        // in it, leaves this list empty and the registration tests waiting until they time out.
        QList<qint64> moments;
        for (const auto& [at, text] : m_lines)
            if (text == u"[Push] register() called, platform: windows")
                moments.append(at);
        return moments;
    }

private:
    QList<QPair<qint64, QString>> m_lines;
};

QString frameText(const QJsonObject& frame) {
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

// Matches by prefix. Callers add ": " to the task when they expect its line, and leave it off when
// they prove its absence, so that a line starting with the task's name in another form would be
// noticed too.
bool hasPerfLine(const DiagnosticCapture& capture, const QString& task) {
    const QString prefix = u"[Perf] app_startup."_s + task;
    const QStringList lines = capture.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString& line) { return line.startsWith(prefix); });
}

}  // namespace

// One object runs all the slots, so nothing may be carried over in its fields: init() replaces the
// world and the user id before each slot and each data row.
class AppRootTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void signInTakesTheUserFromLoginToHome();
    void forceLogoutSignsOutOnlyThisDevice_data();
    void forceLogoutSignsOutOnlyThisDevice();
    void announcementDialogSpeaksTheCurrentLanguage_data();
    void announcementDialogSpeaksTheCurrentLanguage();
    void startupTasksRunAtTheirTimesAndSurviveAThrowingOne();
    void incomingCallBecomingActiveShowsTheCallPageOncePerCall();
    void callAnsweredOnTheIncomingViewIsNotPushedAgain();
    void resumeWithARingingCallCutsTheStackToTheIncomingView();
    void meetingInvitationsAndJoinRequestsShowOncePerKey();
    void meetingSessionFollowsEndAndRenameFrames();
    void endingFromTheChipReportsItsOwnEnd();
    void discoverFrameRefreshesBothLists();
    void endingTheEngineDisposesEveryServiceInReverseOrderWhileQtRuns();
    void viewsReachTheRunningContainerOnlyWhileItRuns();
    void pushRegistersTwoSecondsAfterEachSignInOnce();
    void aSignInBeforeTheBindingRegistersAtSevenSeconds();
    void tappedToastOpensItsChatWithTheChatsType();
    void trayFollowsTheLanguageAndTheUnreadCount();
    void lockGateHidesTheWebViews();
    void lockGateCoversEverythingUntilUnlocked();
    void meetingChipLiesAboveTheCallChipAndBelowTheGate();
    void meetingAndCallChipsOverTheHomePictures_data();
    void meetingAndCallChipsOverTheHomePictures();

private:
    // Signs in "ann", connects the realtime connection and runs the start-up bindings up to
    // the moment given.
    void signInAndBind(std::chrono::milliseconds bindUntil);
    void push(const QJsonObject& frame);
    // Signs ann in, up to her open realtime connection.
    bool signInAnn();
    // The moments, on the virtual clock, at which PUT "/user/push-settings" arrived.
    void recordPushSettings(QList<qint64>* arrivals);
    // Bo's call `callId` rings on the double's "incoming_call" frame.
    void ring(qint64 callId, const QString& callType);

    // Owns the environment, the double and the root; references taken from it end with cleanup().
    std::unique_ptr<AppRootWorld> m_world;
    // The id of "ann" on the double, to which call frames are addressed and under which she
    // appears in member lists.
    qint64 m_userId = 0;
};

// Leaves a booted root with nobody signed in and the start-up bindings not yet begun by the test.
// The name "Tandem" set here is what the title, dialog and tray checks expect later. When a check
// in init() fails, Qt Test does not run the slot.
void AppRootTest::init() {
    m_world = std::make_unique<AppRootWorld>();
    QVERIFY(m_world->start({{u"system_name"_s, u"Tandem"_s}}));
    m_userId = m_world->addAccount(u"ann"_s, u"secret-1"_s);
    m_world->boot();
}

// Qt Test calls this after a failed slot as well, so the world and its channel handlers are gone
// before the next init() builds another.
void AppRootTest::cleanup() {
    m_world.reset();
}

// The connection is open before the bindings start, and onFirstFrame() is the zero point of their
// delays. signInAndBind(700ms) thus runs the immediate tasks and the group due at 700 ms, but not
// the one due at 3500 ms; signInAndBind(0ms) stays with the immediate ones.
void AppRootTest::signInAndBind(std::chrono::milliseconds bindUntil) {
    QVERIFY(m_world->signIn(u"ann"_s, u"secret-1"_s));
    QVERIFY(m_world->waitRealtimeConnected());
    m_world->root().onFirstFrame();
    m_world->env.clock.advance(bindUntil);
}

// Expects 1 back, for the single connection the world's client holds, so it needs
// waitRealtimeConnected() to have succeeded before.
void AppRootTest::push(const QJsonObject& frame) {
    QCOMPARE(m_world->service().realtime().pushText(frameText(frame)), 1);
}

// Unlike signInAndBind() it does not call onFirstFrame(), which lets a test choose whether the
// sign-in or the bindings come first. The connection is awaited only when the sign-in succeeded.
bool AppRootTest::signInAnn() {
    return m_world->signIn(u"ann"_s, u"secret-1"_s) && m_world->waitRealtimeConnected();
}

// The moment is read when the request arrives in real time, by which time the virtual clock may
// have moved on. Tests therefore compare it with "not before", and leave exact moments to
// PushLines.
void AppRootTest::recordPushSettings(QList<qint64>* arrivals) {
    connect(&m_world->service(), &testing::FakeService::requestReceived, this,
            [this, arrivals](const testing::RecordedRequest& request) {
                if (request.method == "PUT" && request.path == u"/api/v1/user/push-settings"_s)
                    arrivals->append(m_world->env.clock.elapsedMs());
            });
}

// Addressed to ann through m_userId. The channel name follows from the id, so call 41 rings on
// "call_41".
void AppRootTest::ring(qint64 callId, const QString& callType) {
    const QJsonObject payload{{u"call_id"_s, callId},
                              {u"caller_id"_s, u"7"_s},
                              {u"caller_name"_s, u"Bo"_s},
                              {u"call_type"_s, callType},
                              {u"channel_name"_s, QString(u"call_"_s + QString::number(callId))}};
    QCOMPARE(testing::pushCallFrame(m_world->service(), m_userId, u"incoming_call"_s, payload), 1);
}

// The test goes to the login page itself, and afterwards only signs in through the service: the
// step to "/home" has to come from the root reacting to the sign-in state.
void AppRootTest::signInTakesTheUserFromLoginToHome() {
    router::Router& router = m_world->root().router();
    QCOMPARE(router.location(), u"/"_s);
    router.go(u"/login"_s);
    QCOMPARE(router.location(), u"/login"_s);

    QVERIFY(m_world->signIn(u"ann"_s, u"secret-1"_s));
    QTRY_COMPARE(router.location(), u"/home"_s);
    // The title is the server's display name once the settings are there.
    QCOMPARE(m_world->root().title(), u"Tandem"_s);
}

// One row for a list that holds this device's id and one for a list that does not, so both
// ignoring the list and ignoring the frame would fail.
void AppRootTest::forceLogoutSignsOutOnlyThisDevice_data() {
    QTest::addColumn<bool>("thisDevice");
    QTest::newRow("this device among others") << true;
    QTest::newRow("other devices only") << false;
}

// The forced-logout handler is bound with the first frame. The 700 ms are for the announcement
// handler, which the second row uses to learn that its logout frame was handled.
void AppRootTest::forceLogoutSignsOutOnlyThisDevice() {
    QFETCH(bool, thisDevice);
    signInAndBind(700ms);
    router::Router& router = m_world->root().router();
    QTRY_COMPARE(router.location(), u"/home"_s);
    app::AuthService& auth = m_world->container().read(app::authServiceProvider);
    const QString deviceId =
        m_world->await(m_world->container().read(app::deviceServiceProvider).getDeviceId());

    DiagnosticCapture capture;
    // The foreign id comes first in both rows, so looking at the first entry alone would miss this
    // device.
    QJsonArray ids{u"another-device"_s};
    if (thisDevice)
        ids.append(deviceId);
    push({{u"type"_s, u"force_logout"_s}, {u"device_ids"_s, ids}});
    if (thisDevice) {
        // The sign-out finishes through the event loop, so the state and the route are polled. The
        // route is matched by its beginning, which leaves room for a query after the path.
        QTRY_COMPARE(auth.state().status, app::AuthStatus::unauthenticated);
        QTRY_VERIFY(router.location().startsWith(u"/login"_s));
        QVERIFY(capture.contains(u"[App] Force logout triggered for this device"));
        return;
    }
    // Frames arrive in order: once the announcement shows, the logout frame was handled.
    push({{u"type"_s, u"system_announcement"_s}, {u"title"_s, u"t"_s}});
    QTRY_COMPARE(dialogs(m_world->root(), u"announcementDialog"_s).size(), 1);
    QCOMPARE(auth.state().status, app::AuthStatus::authenticated);
    QCOMPARE(router.location(), u"/home"_s);
}

// Frames without a title must fall back to the display name and a translated word, here "Tandem
// Announcement" in English; the last row has its own title and no content, and expects an empty
// body.
void AppRootTest::announcementDialogSpeaksTheCurrentLanguage_data() {
    QTest::addColumn<app::AppLanguage>("language");
    QTest::addColumn<QJsonObject>("frame");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("button");

    const QJsonObject untitled{{u"type"_s, u"system_announcement"_s},
                               {u"content"_s, u"Maintenance at 2:00"_s}};
    QTest::newRow("en, no title: the display name")
        << app::AppLanguage::en << untitled << u"Tandem Announcement"_s << u"Maintenance at 2:00"_s
        << u"Got it"_s;
    QTest::newRow("zhCN, no title") << app::AppLanguage::zhCN << untitled << u"Tandem 系统公告"_s
                                    << u"Maintenance at 2:00"_s << u"我知道了"_s;
    QTest::newRow("zhTW, no title") << app::AppLanguage::zhTW << untitled << u"Tandem 系統公告"_s
                                    << u"Maintenance at 2:00"_s << u"我知道了"_s;
    QTest::newRow("own title, no content")
        << app::AppLanguage::en
        << QJsonObject{{u"type"_s, u"system_announcement"_s}, {u"title"_s, u"Hello"_s}} << u"Hello"_s
        << QString() << u"Got it"_s;
}

void AppRootTest::announcementDialogSpeaksTheCurrentLanguage() {
    QFETCH(app::AppLanguage, language);
    QFETCH(QJsonObject, frame);
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(QString, button);
    // Chosen before the frame is pushed, so the dialog is built in this language.
    m_world->container().read(app::languageProvider).setLanguage(language);
    signInAndBind(700ms);

    push(frame);
    QTRY_COMPARE(dialogs(m_world->root(), u"announcementDialog"_s).size(), 1);
    // Remains the lower dialog when the second one opens, which is why its button is watched
    // further down.
    app::RootDialog* dialog = dialogs(m_world->root(), u"announcementDialog"_s).first();
    QCOMPARE(dialog->titleText(), title);
    QCOMPARE(dialog->bodyText(), content);
    QVERIFY(dialog->button(u"gotItButton"_s));
    QCOMPARE(dialog->button(u"gotItButton"_s)->text(), button);

    // Not de-duplicated: the same frame again is a second dialog, over the first, which takes no
    // answer until the one over it goes.
    push(frame);
    QTRY_COMPARE(dialogs(m_world->root(), u"announcementDialog"_s).size(), 2);
    QVERIFY(!dialog->button(u"gotItButton"_s)->isEnabled());
    // The last entry is the dialog on top. A click on the lower one would do nothing, since
    // QAbstractButton::click() ignores a disabled button.
    dialogs(m_world->root(), u"announcementDialog"_s).constLast()->button(u"gotItButton"_s)->click();
    QTRY_COMPARE(dialogs(m_world->root(), u"announcementDialog"_s).size(), 1);
    QVERIFY(dialog->button(u"gotItButton"_s)->isEnabled());
}

// Covers two rules in one run: a task that throws is logged and those after it still run, and
// every delayed group fires at its own moment, not a millisecond earlier. Nobody signs in, so the
// tasks must also manage without a user.
void AppRootTest::startupTasksRunAtTheirTimesAndSurviveAThrowingOne() {
    DiagnosticCapture capture;
    app::ZuvaroApp& root = m_world->root();
    // The hook receives the name of a task and throws for one of them. The exception's text has to
    // turn up in that task's error line.
    root.bindings().setTaskHook([](const QString& name) {
        if (name == u"setup_unread_badge_sync"_s)
            throw std::runtime_error("badge broke");
    });
    root.onFirstFrame();

    QVERIFY(capture.contains(u"[App] setup_unread_badge_sync error: badge broke"));
    // These belong to the first frame itself, so their lines must be there before the clock has
    // moved at all.
    for (const QString& task : {u"setup_call_callbacks"_s, u"setup_missed_message_sync"_s,
                                u"setup_app_lock_sync"_s, u"setup_force_logout_handler"_s,
                                u"bind_api_token_refresh_to_websocket"_s, u"bind_phone_required_redirect"_s})
        QVERIFY2(hasPerfLine(capture, task + u": "_s), qPrintable(task));

    // Keep the moments ascending: the loop below advances by the difference to the previous one.
    const QList<QPair<std::chrono::milliseconds, QStringList>> groups{
        {700ms, {u"bind_offline_message_queue"_s, u"setup_announcement_handler"_s}},
        {3500ms, {u"setup_meeting_join_request_handler"_s, u"setup_meeting_state_handlers"_s}},
        {5000ms,
         {u"setup_discover_sync"_s, u"setup_push_notifications"_s, u"setup_meeting_invite_handler"_s,
          u"setup_tray_presentation_sync"_s}},
    };
    std::chrono::milliseconds now{0};
    for (const auto& [moment, tasks] : groups) {
        // Stops one millisecond short of the group. For 700 ms the clock moves 699 and then 1; for
        // 3500 ms it moves 3500 - 700 - 1 = 2799 and then 1; for 5000 ms it moves 1499 and then 1.
        m_world->env.clock.advance(moment - now - 1ms);
        for (const QString& task : tasks)
            QVERIFY2(!hasPerfLine(capture, task), qPrintable(task + u" too early"_s));
        m_world->env.clock.advance(1ms);
        for (const QString& task : tasks)
            QVERIFY2(hasPerfLine(capture, task + u": "_s), qPrintable(task));
        now = moment;
    }
}

// Follows one call from ringing to its end and then rings again. The call page has to be pushed
// when the call turns active behind another page, once for that call, and again for the next.
void AppRootTest::incomingCallBecomingActiveShowsTheCallPageOncePerCall() {
    // 0 ms is enough, because the call callbacks are among the tasks of the first frame.
    signInAndBind(0ms);
    router::Router& router = m_world->root().router();
    QTRY_COMPARE(router.location(), u"/home"_s);
    app::CallService& calls = m_world->container().read(app::callServiceProvider);
    // The service holds the call, so the heartbeat of the connected call keeps it.
    m_world->service().familyState<testing::CallState>().records.insert(
        41, testing::CallRecord{
                41, 7, m_userId, u"video"_s, u"connected"_s, QDateTime::currentDateTimeUtc(), {}});

    QVERIFY(m_world->await(m_world->container().read(app::desktopNotificationServiceProvider).initialize()));
    // Drops whatever the initialisation sent on the channel, so the toast of the call is the first
    // and only entry.
    m_world->notificationCalls.clear();

    ring(41, u"video"_s);
    QTRY_COMPARE(router.topName(), app::ZuvaroApp::kIncomingCallRoute);
    // The page under the incoming view is still to be drawn, so the view must not be marked
    // opaque.
    QVERIFY(!router.stack().last().page.opaque);
    // The ringing also goes to the desktop as a toast with the call's payload.
    QTRY_COMPARE(m_world->notificationCalls.size(), 1);
    const QCborMap toast = m_world->notificationCalls[0].second.toMap();
    QCOMPARE(m_world->notificationCalls[0].first, u"show"_s);
    QCOMPARE(toast.value(u"id"_s).toInteger(), 9999);
    // No language is chosen in this test, and the toast's texts are expected in Chinese.
    QCOMPARE(toast.value(u"title"_s).toString(), u"视频来电"_s);
    QCOMPARE(toast.value(u"body"_s).toString(), u"Bo 正在呼叫您"_s);
    QCOMPARE(toast.value(u"payload"_s).toString(), u"call:41"_s);
    // Taken with the incoming view on top, to tell a repeated notice that is ignored from one that
    // pushes a second view.
    const int depth = int(router.stack().size());
    // A second notice while the incoming view is on top pushes nothing.
    m_world->root().showIncomingCallPage(*calls.state().callInfo);
    QCOMPARE(int(router.stack().size()), depth);

    // Another page comes over the incoming view before the call is answered elsewhere.
    router.push(u"/search"_s);
    // Called on the service directly, as an answer given somewhere else would be. With "/search"
    // on top neither call view is in front, so the root has to push the call page itself.
    calls.enterConnecting();
    QTRY_COMPARE(router.topName(), app::ZuvaroApp::kCallRoute);
    // A second active state of the same call, for which no further page may be pushed.
    calls.markCallConnected(u"accept_join_success"_s);
    QCOMPARE(calls.state().state, app::CallState::connected);
    // Lets a page pushed late land before the stack is counted; without this the count could be
    // taken too early and pass by chance.
    QCoreApplication::processEvents();
    QCOMPARE(std::count_if(
                 router.stack().begin(), router.stack().end(),
                 [](const router::Router::Entry& e) { return e.state.name == app::ZuvaroApp::kCallRoute; }),
             1);

    // The call ends; the next one is navigated to again.
    testing::pushCallFrame(m_world->service(), m_userId, u"call_ended"_s, QJsonObject{{u"call_id"_s, 41}});
    // The next frame has to find the service idle, so the end of the call is awaited before
    // ringing again.
    QTRY_COMPARE(calls.state().state, app::CallState::idle);
    // Leaves the first call's page behind, so that a call page on top further down can only stem
    // from the second call.
    router.go(u"/home"_s);
    m_world->env.clock.advance(1s);
    // Deliberately the same id: what the root remembers about a call it has already shown must be
    // dropped when the call ends, or this one would never be navigated to.
    ring(41, u"video"_s);
    QTRY_COMPARE(calls.state().state, app::CallState::incoming);
    router.push(u"/search"_s);
    calls.enterConnecting();
    QTRY_COMPARE(router.topName(), app::ZuvaroApp::kCallRoute);
}

// The counterpart of the test above: no page covers the incoming view when the call is answered,
// so the view counts as the call's page and the root pushes nothing.
void AppRootTest::callAnsweredOnTheIncomingViewIsNotPushedAgain() {
    signInAndBind(0ms);
    router::Router& router = m_world->root().router();
    QTRY_COMPARE(router.location(), u"/home"_s);
    app::CallService& calls = m_world->container().read(app::callServiceProvider);
    ring(42, u"voice"_s);
    QTRY_COMPARE(router.topName(), app::ZuvaroApp::kIncomingCallRoute);

    DiagnosticCapture capture;
    calls.enterConnecting();
    QTRY_VERIFY(capture.contains(u"[App] Already on CallPage, skipping auto-navigation"));
    // Nothing is pushed; the incoming view, with no answer of its own under way, gives way.
    QTRY_VERIFY(router.topName() != app::ZuvaroApp::kIncomingCallRoute);
    // Searches the whole stack, since a call page pushed and then covered would not show in
    // topName().
    QVERIFY(std::none_of(router.stack().begin(), router.stack().end(), [](const router::Router::Entry& e) {
        return e.state.name == app::ZuvaroApp::kCallRoute;
    }));
}

// Resuming with a call still ringing has to bring the incoming view back and drop the pages that
// piled up meanwhile, without changing the state of the call.
void AppRootTest::resumeWithARingingCallCutsTheStackToTheIncomingView() {
    signInAndBind(0ms);
    router::Router& router = m_world->root().router();
    QTRY_COMPARE(router.location(), u"/home"_s);
    app::CallService& calls = m_world->container().read(app::callServiceProvider);
    // The service still rings for this call, so the reconciliation keeps it.
    m_world->service().familyState<testing::CallState>().activeCalls.insert(
        m_userId,
        QJsonObject{
            {u"active"_s, true}, {u"status"_s, u"ringing"_s}, {u"role"_s, u"callee"_s}, {u"call_id"_s, 43}});
    ring(43, u"voice"_s);
    QTRY_COMPARE(router.topName(), app::ZuvaroApp::kIncomingCallRoute);
    // Takes the incoming view off while the call goes on ringing, which is the situation a resume
    // has to mend.
    router.popWhile(
        [](const router::Router::Entry& e) { return e.state.name == app::ZuvaroApp::kIncomingCallRoute; });
    router.push(u"/search"_s);
    const int pagesBefore = int(router.stack().size());
    // With fewer than two pages there would be nothing to cut, and the final size would prove
    // nothing.
    QVERIFY(pagesBefore >= 2);

    AppLifecycle& lifecycle = m_world->container().read(app::appLifecycleProvider);
    // The pause comes first so that the resume is a real change of state.
    lifecycle.setStateForTesting(AppLifecycleState::paused);
    lifecycle.setStateForTesting(AppLifecycleState::resumed);
    QTRY_COMPARE(router.topName(), app::ZuvaroApp::kIncomingCallRoute);
    // The incoming view over one page. Had it merely been pushed on top of the pages already
    // there, the stack would hold at least three.
    QCOMPARE(router.stack().size(), 2);
    QCOMPARE(calls.state().state, app::CallState::incoming);
}

// An invitation is keyed by its meeting and inviter, a join request by its meeting and requester.
// Four frames of the first kind and three of the second end in two dialogs each.
void AppRootTest::meetingInvitationsAndJoinRequestsShowOncePerKey() {
    m_world->container().read(app::languageProvider).setLanguage(app::AppLanguage::en);
    // Join requests are handled from 3500 ms on, invitations not before 5000 ms, so the later
    // moment is needed.
    signInAndBind(5000ms);
    app::ZuvaroApp& root = m_world->root();
    // Makes "open-chat" the conversation being viewed, for the invitation from "u3" below.
    m_world->container().read(app::chatListProvider).setActiveChatId(u"open-chat"_s);
    // Fields in `extra` are added to the frame or replace its defaults, since
    // QJsonObject::insert() overwrites an existing key: a blank title passed here takes the place
    // of "Standup".
    const auto invite = [](const QString& inviter, const QJsonObject& extra = {}) {
        QJsonObject frame{{u"type"_s, u"meeting_invite"_s}, {u"meeting_id"_s, u"m/1"_s},
                          {u"chat_id"_s, u"c1"_s},          {u"inviter_id"_s, inviter},
                          {u"inviter_name"_s, u"Ann"_s},    {u"title"_s, u"Standup"_s}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            frame.insert(it.key(), it.value());
        return frame;
    };

    push(invite(u"u1"_s, {{u"meeting_type"_s, u"voice"_s}}));
    // The same meeting and inviter without a meeting type. It is dropped as a repeat, so the type
    // is no part of the key and the first frame's "Voice" text stays.
    push(invite(u"u1"_s));
    // Another inviter, hence a dialog of its own. A blank title counts as none, and "audio" is not
    // read as voice: the text expected is "Video Group Meeting" with nothing after it.
    push(invite(u"u2"_s, {{u"meeting_type"_s, u"audio"_s}, {u"title"_s, u"   "_s}}));
    // The open conversation handles its own invitations.
    push(invite(u"u3"_s, {{u"chat_id"_s, u"open-chat"_s}}));
    const auto request = [](const QJsonObject& extra) {
        QJsonObject frame{
            {u"type"_s, u"meeting_join_request"_s}, {u"meeting_id"_s, 9}, {u"chat_id"_s, u"c1"_s}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            frame.insert(it.key(), it.value());
        return frame;
    };
    push(request({{u"request_user_id"_s, 12}, {u"request_name"_s, u"Cy"_s}}));
    // An exact repeat, which must not open a second dialog.
    push(request({{u"request_user_id"_s, 12}, {u"request_name"_s, u"Cy"_s}}));
    // Has no requester at all. It still gets a dialog, with "Member" in place of the name.
    push(request({}));
    // A barrier: frames are handled in order.
    push({{u"type"_s, u"system_announcement"_s}, {u"title"_s, u"end"_s}});
    QTRY_COMPARE(dialogs(root, u"announcementDialog"_s).size(), 1);

    // Collected after the announcement showed, when all the frames before it have been handled;
    // earlier, a missing repeat could just mean that it had not arrived yet.
    const QList<app::RootDialog*> invites = dialogs(root, u"meetingInviteDialog"_s);
    QCOMPARE(invites.size(), 2);
    QCOMPARE(invites[0]->titleText(), u"Group Meeting Invitation"_s);
    QCOMPARE(invites[0]->bodyText(), u"Ann invited you to join Voice Group Meeting: Standup"_s);
    QCOMPARE(invites[1]->bodyText(), u"Ann invited you to join Video Group Meeting"_s);
    const QList<app::RootDialog*> requests = dialogs(root, u"joinRequestDialog"_s);
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0]->bodyText(), u"Cy requested to join the group meeting. Approve?"_s);
    QCOMPARE(requests[1]->bodyText(), u"Member requested to join the group meeting. Approve?"_s);

    // The cards are answered from the top down: the announcement came last.
    dialogs(root, u"announcementDialog"_s).first()->button(u"gotItButton"_s)->click();
    // Approve without a requester only closes; with one it reviews on the service.
    m_world->service().clearRequests();
    requests[1]->button(u"approveButton"_s)->click();
    requests[0]->button(u"declineButton"_s)->click();
    // Exactly one request, and it has to come from the decline: the approval before it had no
    // requester to send.
    QTRY_COMPARE(m_world->service().requestsTo(u"/api/v1/meeting/join-request/review"_s).size(), 1);
    const QJsonObject body =
        QJsonDocument::fromJson(
            m_world->service().requestsTo(u"/api/v1/meeting/join-request/review"_s)[0].body)
            .object();
    // The frame carried 9 and 12 as numbers, while the request sends both ids as strings.
    QCOMPARE(body.value(u"meeting_id"_s).toString(), u"9"_s);
    QCOMPARE(body.value(u"target_user_id"_s).toString(), u"12"_s);
    // The default of true matters: if the field were missing, it would read as an approval and
    // fail here.
    QCOMPARE(body.value(u"approve"_s).toBool(true), false);

    // Join opens the meeting page 200 ms later, its id as one path segment.
    invites[1]->button(u"laterButton"_s)->click();
    // The other invitation lay over this one and was dismissed first, as a covered dialog takes no
    // answer.
    invites[0]->button(u"joinButton"_s)->click();
    m_world->env.clock.advance(199ms);
    QVERIFY(!m_world->root().router().location().startsWith(u"/meeting/"_s));
    m_world->env.clock.advance(1ms);
    // The slash in the id "m/1" is written as %2F; left as it is, it would split the id into two
    // path segments.
    QCOMPARE(m_world->root().router().location(), u"/meeting/m%2F1"_s);
}

void AppRootTest::discoverFrameRefreshesBothLists() {
    // Past the late bindings, where the discover sync is set up.
    signInAndBind(app::StartupBindings::kLateBindingsDelay + 100ms);
    ProviderContainer& container = m_world->container();
    testing::DiscoverRoutesState& discover = testing::fakeDiscover(m_world->service());
    discover.entries =
        QJsonArray{QJsonObject{{u"id"_s, 1}, {u"title"_s, u"Old"_s}, {u"url"_s, u"https://a.example"_s}}};
    app::DiscoverEntriesNotifier& entries = container.read(app::discoverEntriesProvider);
    app::DiscoverBannersNotifier& banners = container.read(app::discoverBannersProvider);
    // Reading the two providers starts their first load. Waiting for both keeps those requests out
    // of the counts taken below.
    QTRY_VERIFY(entries.state().hasValue() && banners.state().hasValue());
    QCOMPARE(entries.state().value->first().title, u"Old"_s);
    // A baseline, because the number of reads made up to here is no part of what is tested.
    const int entryRequests = discover.entryRequests;
    const int bannerRequests = discover.bannerRequests;
    // The double's answers change before the frame is sent, so the new values can only come from
    // reading the lists again.
    discover.entries =
        QJsonArray{QJsonObject{{u"id"_s, 1}, {u"title"_s, u"New"_s}, {u"url"_s, u"https://a.example"_s}}};
    discover.banners =
        QJsonArray{QJsonObject{{u"id"_s, 9}, {u"image_url"_s, u"https://cdn.example/b.png"_s}}};
    m_world->env.clock.advance(1s);  // past the REST client's throttle of repeated reads
    // No discover page is shown: the frame alone refreshes both lists.
    push({{u"type"_s, u"discover_items_updated"_s}, {u"data"_s, QJsonObject{{u"anything"_s, 1}}}});
    QTRY_COMPARE(entries.state().value->first().title, u"New"_s);
    QTRY_COMPARE(banners.state().value->size(), 1);
    // One frame, one read of each list: a second refresh would show up here even though the values
    // looked right.
    QCOMPARE(discover.entryRequests, entryRequests + 1);
    QCOMPARE(discover.bannerRequests, bannerRequests + 1);
}

void AppRootTest::meetingSessionFollowsEndAndRenameFrames() {
    // The handlers of the meeting state are bound at 3500 ms; before that the frames below would
    // have no effect on the session.
    signInAndBind(3500ms);
    app::MeetingSessionService& session = m_world->container().read(app::meetingSessionProvider);
    app::MeetingDetail detail;
    detail.meetingId = u"77"_s;
    detail.title = u"Old"_s;
    detail.participants.resize(3);
    session.syncFromDetail(detail, u"c1"_s, u"Team"_s, true, true);
    QCOMPARE(session.state().title, u"Old"_s);

    // The title is stored trimmed, "  New  " as "New". The meeting id comes as a number here and
    // as a string in the next frame, and the session holds it as "77".
    push({{u"type"_s, u"meeting_title_updated"_s}, {u"meeting_id"_s, 77}, {u"title"_s, u"  New  "_s}});
    push({{u"type"_s, u"meeting_title_updated"_s}, {u"meeting_id"_s, u"77"_s}, {u"title"_s, u"   "_s}});
    // The end of another meeting, which must leave this session alone.
    push({{u"type"_s, u"meeting_ended"_s}, {u"meeting_id"_s, u"78"_s}});
    QTRY_COMPARE(session.state().title, u"New"_s);
    // The poll above can succeed after the first frame already. The announcement marks the point
    // where the end of meeting "78" has been handled too, and the session must then still hold
    // "77".
    push({{u"type"_s, u"system_announcement"_s}, {u"title"_s, u"end"_s}});
    QTRY_COMPARE(dialogs(m_world->root(), u"announcementDialog"_s).size(), 1);
    QCOMPARE(session.state().meetingId, u"77"_s);

    push({{u"type"_s, u"meeting_ended"_s}, {u"meeting_id"_s, 77}});
    QTRY_VERIFY(!session.state().hasMeeting());
    // Once the session is cleared its type reads "video" again.
    QCOMPARE(session.state().meetingType, u"video"_s);
}

// The host ends the meeting from the chip. The service's "meeting_ended" reaches the host too and
// may come before the end's answer: the root clears the session and the chip goes, and the end
// is still reported once its answer arrives.
void AppRootTest::endingFromTheChipReportsItsOwnEnd() {
    signInAndBind(3500ms);
    ProviderContainer& c = m_world->container();
    app::ZuvaroApp& root = m_world->root();
    root.resize(900, 700);
    root.show();
    QTRY_COMPARE(root.router().location(), u"/home"_s);
    const qint64 bo = m_world->addAccount(u"bo"_s, u"secret-2"_s);
    const qint64 chat = m_world->service().addChat(QJsonObject{
        {u"type"_s, 2},
        {u"name"_s, u"Team"_s},
        {u"members"_s, QJsonArray{QJsonObject{{u"user_id"_s, QString::number(m_userId)}, {u"role"_s, 3}},
                                  QJsonObject{{u"user_id"_s, QString::number(bo)}, {u"role"_s, 1}}}}});
    // Created through the service, so that the end request later names a meeting the double knows.
    const api::ApiResponse<app::MeetingCreateResult> created =
        m_world->await(c.read(app::meetingServiceProvider)
                           .createMeeting(QString::number(chat), {}, app::MeetingType::Voice, u"Standup"_s));
    QVERIFY(created.isSuccess() && created.data());
    const QString meetingId = created.data()->meetingId;
    app::MeetingSessionService& session = c.read(app::meetingSessionProvider);
    app::MeetingDetail detail;
    detail.meetingId = meetingId;
    detail.status = u"active"_s;
    detail.maxParticipants = 32;
    detail.participants.resize(1);
    session.syncFromDetail(detail, QString::number(chat), u"Team"_s, true, true);
    // The chip belongs to a minimised session, so it appears only after this.
    session.setMinimized(true);
    QTRY_VERIFY(root.findChild<app::MeetingOverlay*>());
    // A QPointer, because the chip is destroyed in the middle of its own request and the test has
    // to see that happen.
    QPointer<app::MeetingOverlay> chip = root.findChild<app::MeetingOverlay*>();

    // The service ends the meeting and tells its participants at once; its answer waits.
    m_world->service().scriptHoldAnswer(u"/api/v1/meeting/end"_s);
    // Not awaited: the task stops at the confirmation dialog, and the click that lets it go on
    // comes from this same function.
    fireAndForget(chip->_leaveOrEndMeeting());
    QVERIFY(chip->openDialog());
    chip->openDialog()->button(u"confirmButton"_s)->click();
    // One held answer means the request has reached the service. What follows up to the release
    // therefore happens while the chip's task is still waiting.
    QTRY_COMPARE(m_world->service().heldAnswerCount(), 1);
    QTRY_VERIFY(!session.state().hasMeeting());
    QTRY_VERIFY(chip.isNull());
    m_world->service().releaseHeldAnswers();
    QTRY_VERIFY(app::PlainSnackBar::current(app::PlainSnackBar::defaultHost(&root)));
    // The message is looked up on the root's host, as the chip that asked for the end no longer
    // exists.
    QCOMPARE(app::PlainSnackBar::current(app::PlainSnackBar::defaultHost(&root))->text(), u"会议已结束"_s);
    // Losing the chip must not lead to a second attempt: the service sees a single request.
    QCOMPARE(m_world->service().requestsTo(u"/api/v1/meeting/end"_s, "POST").size(), 1);
    QVERIFY(!session.state().hasMeeting());
}

// The real start-up against the double, signed in, with the desktop services and the offline
// queue started; then the engine ends. Every value the container still held is disposed, in
// the reverse order of its creation, inside the engine's end and while the application object
// still runs; the database lets go of its files.
void AppRootTest::endingTheEngineDisposesEveryServiceInReverseOrderWhileQtRuns() {
    QStringList alive;
    QStringList disposedAtEnd;
    bool ending = false;
    bool qtRan = true;
    // Runs before start-up builds anything in the container, so no creation is missed. Until
    // `ending` is set, a disposed value is taken out of `alive`, which thus lists what still
    // exists in the order of creation; afterwards the list stays as it is and the disposals are
    // recorded separately.
    const auto follow = [&](ProviderContainer& container) {
        connect(&container, &ProviderContainer::created, &container,
                [&](const ProviderBase* provider) { alive.append(provider->name()); });
        connect(&container, &ProviderContainer::disposed, &container, [&](const ProviderBase* provider) {
            if (!ending) {
                alive.removeOne(provider->name());
                return;
            }
            disposedAtEnd.append(provider->name());
            qtRan = qtRan && QCoreApplication::instance() != nullptr;
        });
    };
    QVERIFY(m_world->bootstrap(follow));
    QVERIFY(m_world->signIn(u"ann"_s, u"secret-1"_s));
    QVERIFY(m_world->waitRealtimeConnected());
    // The first frame's services, then the offline queue's start.
    QVERIFY(m_world->advanceUntil(
        [&] { return m_world->container().read(app::offlineMessageQueueProvider).isInitialized(); }, 10s));
    // Gives the comparison at the end its weight: two equal lists would say little if these
    // services had never been created.
    for (const QString& name : {u"isarServiceProvider"_s, u"windowServiceProvider"_s,
                                u"preferencesProvider"_s, u"authServiceProvider"_s,
                                u"webSocketServiceProvider"_s, u"backgroundKeepAlivePolicyStoreProvider"_s,
                                u"offlineMessageQueueProvider"_s, u"desktopNotificationServiceProvider"_s,
                                u"trayServiceProvider"_s, u"hotkeyServiceProvider"_s, u"chatListProvider"_s})
        QVERIFY2(alive.contains(name), qPrintable(name));
    // The database and the window service come first, handed over by start-up.
    QCOMPARE(alive.mid(0, 2), (QStringList{u"isarServiceProvider"_s, u"windowServiceProvider"_s}));
    // Taken before the end, as the order the disposals must follow: values created as A, B, C are
    // expected to go as C, B, A.
    const QStringList expected(alive.rbegin(), alive.rend());
    // Turns null when the container is destroyed, which shows that it went inside endEngine() and
    // was not merely let go by the world.
    const QPointer<ProviderContainer> container(&m_world->container());

    // Has to be set before endEngine(); otherwise the disposals would go on shrinking `alive` and
    // the recorded list would stay empty.
    ending = true;
    m_world->endEngine();
    QVERIFY(!container);
    QCOMPARE(disposedAtEnd, expected);
    QVERIFY(qtRan);
    // The lock is tried without waiting, so the database must have released it by the time
    // endEngine() returned.
    QLockFile lock(m_world->dataFolder() + u"/default.isar.lock"_s);
    QVERIFY(lock.tryLock(0));
}

// The views without a container (media pictures, haptics, the emoji store) reach the running
// app's container through what the runtime handed them; once the engine ended they reach
// nothing, and a tick no longer reads the vibration switch of the container that went.
void AppRootTest::viewsReachTheRunningContainerOnlyWhileItRuns() {
    QVERIFY(m_world->bootstrap([](ProviderContainer&) {}));
    QVERIFY(m_world->signIn(u"ann"_s, u"secret-1"_s));
    ProviderContainer& container = m_world->container();
    // The manager the views reach must be the very object the container holds, not another one of
    // the same kind.
    QCOMPARE(app::ChatMediaCacheManager::current(), &container.read(app::chatMediaCacheProvider));
    const QPointer<app::AvatarFileCache> runningAvatars(&container.read(app::avatarFileCacheProvider));
    QCOMPARE(app::AvatarCacheManager::current(), runningAvatars.data());
    QVERIFY(app::emoji_store_detail::StoreSession::current().isSignedIn());
    app::GlobalHaptics* haptics = app::GlobalHaptics::current();
    QVERIFY(haptics && app::Haptics::current());
    // The counter is compared with its earlier value. With the vibration switch on, one selection
    // adds 1, otherwise 0, so the test holds for either setting.
    const int ticks = haptics->selectionCount();
    const bool vibration = container.read(app::notificationSoundServiceProvider).state().inAppVibrate;
    app::GlobalHaptics::selection();
    QCOMPARE(haptics->selectionCount(), ticks + (vibration ? 1 : 0));

    const QPointer<app::GlobalHaptics> runningHaptics(haptics);
    m_world->endEngine();
    QVERIFY(!runningHaptics);
    QVERIFY(!app::GlobalHaptics::current());
    QVERIFY(!app::Haptics::current());
    QVERIFY(!app::ChatMediaCacheManager::current());
    QVERIFY(!runningAvatars);
    QVERIFY(!app::AvatarCacheManager::current());
    QVERIFY(!app::emoji_store_detail::StoreSession::current().isSignedIn());
    // With no runtime left, this call and the next have nothing to act on and simply have to
    // return.
    app::GlobalHaptics::selection();
    app::ChatMediaCacheManager::prefetchImage(u"https://media.zuvaro.test/uploads/a.png"_s);

    // An avatar still loads, straight from the network, on no manager of the runtime's.
    zuvaro::testing::seedFakeMediaFile(m_world->service(), u"avatar"_s, u"late.png"_s, lateAvatarPng());
    const QString address = m_world->service().mediaBaseUrl().toString() + u"/uploads/avatar/late.png"_s;
    std::optional<app::AvatarImage> loaded;
    // The task uses the lambda's captures after it has been suspended, and these live in the
    // lambda object. It is therefore a named local that stays until the wait below has ended.
    const auto load = [&loaded, address]() -> QCoro::Task<void> {
        loaded = co_await app::loadAvatarImage(address, 16);
    };
    fireAndForget(load());
    QTRY_VERIFY(loaded.has_value());
    // `loaded` is filled for a failed load as well, so a failure is reported with its own text and
    // not as a timeout.
    QVERIFY2(loaded->ok(), qPrintable(loaded->error));
}

void AppRootTest::pushRegistersTwoSecondsAfterEachSignInOnce() {
    // Created before anything reads the push service, so that the line the service writes on its
    // creation is caught.
    PushLines lines(m_world->env.clock);
    app::AuthService& auth = m_world->container().read(app::authServiceProvider);
    QList<qint64> authenticatedAt;
    // Records every change that leaves the state authenticated, not just sign-ins; a changed
    // profile adds an entry too, which the test uses further down.
    connect(&auth, &NotifierBase::stateChanged, this, [&] {
        if (auth.state().status == app::AuthStatus::authenticated)
            authenticatedAt.append(m_world->env.clock.elapsedMs());
    });
    QList<qint64> arrivals;
    recordPushSettings(&arrivals);
    {
        // A container of its own, apart from the world's: creating the service writes one line and
        // registers nothing.
        ProviderContainer fresh;
        fresh.read(app::pushNotificationServiceProvider);
        QCOMPARE(lines.texts(), QStringList{u"[Push] PushNotificationService created"_s});
    }

    m_world->root().onFirstFrame();
    // Carries the clock to the push binding, which is set up 5 s after the first frame. With
    // nobody signed in, it must not register.
    m_world->env.clock.advance(5s);
    app::PushNotificationService& pushService =
        m_world->container().read(app::pushNotificationServiceProvider);
    QVERIFY(pushService.hasRemoteTapHandler());
    QVERIFY(lines.registrations().isEmpty());

    // Two seconds after the sign-in became authenticated, once, and the settings follow it.
    QVERIFY(signInAnn());
    QVERIFY2(m_world->advanceUntil([&] { return !lines.registrations().isEmpty(); }, 10s),
             qPrintable(lines.pushTrace()));
    // Compares the moments noted when things happened, so the step width of the wait plays no
    // part: authenticated at t means registered at exactly t + 2000.
    QCOMPARE(lines.registrations(), QList<qint64>{authenticatedAt.constFirst() + 2000});
    // The request goes out with it; the double answers in real time.
    QTRY_COMPARE_WITH_TIMEOUT(arrivals.size(), 1, 15000);
    QVERIFY(arrivals.constFirst() >= authenticatedAt.constFirst() + 2000);

    // A second authenticated state of the same sign-in registers nothing.
    const int states = int(authenticatedAt.size());
    app::AuthService::ProfileUpdate update;
    // A changed nickname makes the service report its state again, still authenticated, with no
    // new sign-in behind it.
    update.nickname = u"Ann Again"_s;
    m_world->await(auth.updateProfile(update));
    QVERIFY(m_world->advanceUntil([&] { return authenticatedAt.size() > states; }, 5s));
    // The wait has to run out. Its 5 s are longer than the 2 s delay, so a second registration
    // would have fallen inside it.
    QVERIFY(!m_world->advanceUntil([&] { return arrivals.size() > 1; }, 5s));
    QCOMPARE(lines.registrations().size(), 1);

    // Signing out clears the token; the next sign-in registers again.
    QVERIFY(!lines.texts().contains(u"[Push] Token cleared"_s));
    m_world->await(auth.logout());
    QVERIFY(lines.texts().contains(u"[Push] Token cleared"_s));
    // Signing out forgets the token, what was registered and the number of attempts, so the next
    // user starts from nothing.
    QCOMPARE(pushService.token(), std::nullopt);
    QCOMPARE(pushService.registeredToken(), std::nullopt);
    QCOMPARE(pushService.registrationAttempts(), 0);
    // Emptied so that the first entry is the second sign-in's, from which its two seconds are
    // counted.
    authenticatedAt.clear();
    QVERIFY(signInAnn());
    QVERIFY2(m_world->advanceUntil([&] { return lines.registrations().size() == 2; }, 10s),
             qPrintable(lines.pushTrace()));
    QTRY_COMPARE_WITH_TIMEOUT(arrivals.size(), 2, 15000);
    QCOMPARE(lines.registrations().at(1), authenticatedAt.constFirst() + 2000);
}

// The sign-in comes long before the push binding exists. The binding has to pick up the state it
// finds: set up 5000 ms after the first frame, plus the 2000 ms delay, makes 7000.
void AppRootTest::aSignInBeforeTheBindingRegistersAtSevenSeconds() {
    PushLines lines(m_world->env.clock);
    QList<qint64> arrivals;
    recordPushSettings(&arrivals);
    QVERIFY(signInAnn());
    // Without a first frame no binding runs, so even 10 s after the sign-in nothing is sent.
    m_world->env.clock.advance(10s);
    QVERIFY(arrivals.isEmpty());

    // The clock already stands past 10 s, so the expected moment is counted from here and not from
    // zero.
    const qint64 firstFrame = m_world->env.clock.elapsedMs();
    m_world->root().onFirstFrame();
    QVERIFY2(m_world->advanceUntil([&] { return !lines.registrations().isEmpty(); }, 10s),
             qPrintable(lines.pushTrace()));
    QCOMPARE(lines.registrations(), QList<qint64>{firstFrame + 7000});
    QTRY_COMPARE_WITH_TIMEOUT(arrivals.size(), 1, 15000);
    QVERIFY(!m_world->advanceUntil([&] { return arrivals.size() > 1; }, 5s));
}

// A tapped message toast opens its chat 300 ms later, as the chat list holds it: a group as a
// group, a chat the list does not hold as private; a call's toast opens nothing.
void AppRootTest::tappedToastOpensItsChatWithTheChatsType() {
    const qint64 bob = m_world->addAccount(u"bob"_s, u"secret-1"_s);
    QJsonArray members;
    for (const qint64 id : {m_userId, bob})
        members.append(QJsonObject{{u"user_id"_s, QString::number(id)}, {u"role"_s, id == m_userId ? 3 : 1}});
    // Added before the sign-in, so the first load of the chat list already brings the group.
    const QString group = QString::number(
        m_world->service().store().addChat(QJsonObject{{u"type"_s, 2},
                                                       {u"name"_s, u"Team"_s},
                                                       {u"uuid"_s, u"team-uuid"_s},
                                                       {u"members"_s, members},
                                                       {u"created_at"_s, u"2024-01-01T00:00:00Z"_s}}));
    signInAndBind(5s);
    app::ChatListNotifier& chats = m_world->container().read(app::chatListProvider);
    // The type in the address comes from the chat list. A tap before the list holds the group
    // would open it as private.
    QVERIFY(m_world->advanceUntil([&] {
        const QList<app::ChatItem> all = chats.state().allChats();
        return std::any_of(all.cbegin(), all.cend(),
                           [&](const app::ChatItem& chat) { return chat.id == group; });
    }));
    QVERIFY(m_world->await(m_world->container().read(app::desktopNotificationServiceProvider).initialize()));
    router::Router& router = m_world->root().router();
    // Plays the host side of the channel: it reports a tap with the toast's payload and waits
    // until the app has answered.
    const auto tap = [](const QString& payload) {
        QCborMap event;
        event.insert(u"payload"_s, payload);
        QCoro::waitFor(engine::MethodChannel(u"notifications/events"_s).invokeMethod(u"onTap"_s, event));
    };

    tap(group);
    m_world->env.clock.advance(299ms);
    // Delivers pending events before the check, so that a page opened too early would be seen.
    QCoreApplication::processEvents();
    QVERIFY(!router.location().startsWith(u"/chat/"_s));
    m_world->env.clock.advance(1ms);
    QTRY_COMPARE(router.location(), u"/chat/"_s + group + u"?type=group"_s);

    tap(u"chat 404"_s);
    m_world->env.clock.advance(300ms);
    // The space in the id is written as %20, and a chat missing from the list is opened as
    // private.
    QTRY_COMPARE(router.location(), u"/chat/chat%20404?type=private"_s);

    const QString before = router.location();
    tap(u"call:7"_s);
    // A toast without a payload names no chat. Like the call's toast before it, it must leave the
    // route unchanged after the full 300 ms.
    tap(QString());
    m_world->env.clock.advance(300ms);
    QCoreApplication::processEvents();
    QCOMPARE(router.location(), before);
}

// The root's tray bindings: a language chosen through the language state relabels the menu and
// the tooltip; signing out sets the count back to none.
void AppRootTest::trayFollowsTheLanguageAndTheUnreadCount() {
    app::TrayService& tray = m_world->container().read(app::trayServiceProvider);
    // Done before the bindings run, so that the tray is there when its binding is set up at 5 s.
    QVERIFY(m_world->await(tray.initialize()));
    signInAndBind(5s);
    // Searches from the end, as the menu and the tooltip are sent anew with each change. If the
    // method was never called the map is empty, and the polling comparisons fail without reaching
    // into a missing entry.
    const auto lastCall = [this](const QString& method) {
        for (auto it = m_world->trayCalls.crbegin(); it != m_world->trayCalls.crend(); ++it) {
            if (it->first == method)
                return it->second.toMap();
        }
        return QCborMap();
    };
    // The count has to survive the change of language: the tooltip below is expected in Chinese
    // with the 3 still in it.
    QCoro::waitFor(tray.updateUnreadCount(3));
    m_world->container().read(app::languageProvider).setLanguage(app::AppLanguage::zhCN);
    QTRY_COMPARE(
        lastCall(u"setContextMenu"_s).value(u"items"_s).toArray().at(0).toMap().value(u"label"_s).toString(),
        u"打开Tandem"_s);
    QTRY_COMPARE(lastCall(u"setToolTip"_s).value(u"toolTip"_s).toString(), u"Tandem (3 条未读)"_s);
    m_world->container().read(app::languageProvider).setLanguage(app::AppLanguage::en);
    QTRY_COMPARE(
        lastCall(u"setContextMenu"_s).value(u"items"_s).toArray().at(4).toMap().value(u"label"_s).toString(),
        u"About Tandem"_s);

    // Signing out has to clear the count without another call to updateUnreadCount(), and the
    // tooltip drops its unread part.
    m_world->await(m_world->container().read(app::authServiceProvider).logout());
    QTRY_COMPARE(tray.unreadCount(), 0);
    QTRY_COMPARE(lastCall(u"setToolTip"_s).value(u"toolTip"_s).toString(), u"Tandem"_s);
}

// Web views are native children above every widget, so the gate hides them while it covers the
// window, and the unlock brings them back.
void AppRootTest::lockGateHidesTheWebViews() {
    QVERIFY(signInAnn());
    ProviderContainer& c = m_world->container();
    // The switch and the passcode are stored first, because initialize(true) works from both when
    // it locks.
    c.read(app::preferencesProvider).setBool(u"privacy_app_lock"_s, true);
    m_world->await(c.read(app::appLockPasscodeStoreProvider).set(u"2468"_s));
    app::AppLockService& lock = c.read(app::appLockServiceProvider);
    m_world->await(lock.initialize(true));
    QTRY_VERIFY(m_world->root().isLockGateShown());
    QVERIFY(app::WebViewSlot::webViewsSuppressed());
    // The suppression is a static state of the slot, not tied to this root, so the unlock has to
    // take it back.
    QVERIFY(m_world->await(lock.unlockWithPasscode(u"2468"_s)));
    QTRY_VERIFY(!m_world->root().isLockGateShown());
    QVERIFY(!app::WebViewSlot::webViewsSuppressed());
}

// While locked nothing beneath the gate takes input, back leaves the gate in place, and each
// lock brings a fresh gate with an empty field.
void AppRootTest::lockGateCoversEverythingUntilUnlocked() {
    QVERIFY(signInAnn());
    ProviderContainer& c = m_world->container();
    c.read(app::preferencesProvider).setBool(u"privacy_app_lock"_s, true);
    m_world->await(c.read(app::appLockPasscodeStoreProvider).set(u"246810"_s));
    app::AppLockService& lock = c.read(app::appLockServiceProvider);
    app::ZuvaroApp& root = m_world->root();
    root.resize(900, 700);
    root.show();
    m_world->await(lock.initialize(true));
    QTRY_VERIFY(root.isLockGateShown());
    // Held weakly, as the gate is destroyed on unlocking and the next lock builds another.
    QPointer<app::AppLockGatePage> gate = root.lockGate();
    QVERIFY(gate);
    // Disabling the router view keeps mouse, keyboard and focus away from the pages, which the
    // gate lying on top would not do by itself.
    QVERIFY(!root.routerView()->isEnabled());

    // Escape and the router's pop are two ways back. Neither may remove the gate, and the check
    // below asks for the same object, not a replacement.
    QTest::keyClick(gate, Qt::Key_Escape);
    root.router().pop();
    QVERIFY(root.isLockGateShown());
    QCOMPARE(root.lockGate(), gate.data());
    // Several Tabs in a row, since focus could leave the gate only after its last field. With no
    // focus widget the key goes to the gate itself, and having no focus at all is accepted.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : gate.data(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(!focused || focused == gate || gate->isAncestorOf(focused));
    }

    // Typed in two halves with no confirmation after them: the sixth digit completes the passcode
    // and has to unlock by itself.
    QTest::keyClicks(gate->passcodeField(), u"246"_s);
    QTest::keyClicks(gate->passcodeField(), u"810"_s);
    QTRY_VERIFY(!root.isLockGateShown());
    QVERIFY(!root.lockGate());
    QVERIFY(root.routerView()->isEnabled());
    // Polled, because the old gate may be deleted later than it is taken off the root.
    QTRY_VERIFY(!gate);

    m_world->await(lock.initialize(true));
    QTRY_VERIFY(root.isLockGateShown());
    QVERIFY(root.lockGate()->passcodeField()->text().isEmpty());
}

// With a call and a meeting both minimised, the two chips show; where they overlap the meeting
// chip is the one under the pointer, and the lock gate lies above both.
void AppRootTest::meetingChipLiesAboveTheCallChipAndBelowTheGate() {
    signInAndBind(0ms);
    ProviderContainer& c = m_world->container();
    app::ZuvaroApp& root = m_world->root();
    root.resize(900, 700);
    root.show();
    QTRY_COMPARE(root.router().location(), u"/home"_s);
    m_world->service().familyState<testing::CallState>().records.insert(
        44, testing::CallRecord{
                44, 7, m_userId, u"voice"_s, u"connected"_s, QDateTime::currentDateTimeUtc(), {}});
    app::CallService& calls = c.read(app::callServiceProvider);
    ring(44, u"voice"_s);
    QTRY_COMPARE(calls.state().state, app::CallState::incoming);
    calls.enterConnecting();
    // The chip belongs to a minimised call, so it is looked for only after this.
    calls.toggleMinimize();
    QTRY_VERIFY(root.findChild<app::CallOverlay*>());
    app::CallOverlay* callChip = root.findChild<app::CallOverlay*>();
    // No meeting is running yet, so its chip must not exist.
    QVERIFY(!root.findChild<app::MeetingOverlay*>());

    app::MeetingSessionService& session = c.read(app::meetingSessionProvider);
    app::MeetingDetail detail;
    detail.meetingId = u"77"_s;
    detail.status = u"active"_s;
    detail.maxParticipants = 16;
    detail.participants.resize(3);
    session.syncFromDetail(detail, u"c1"_s, u"Team"_s, true, true);
    session.setMinimized(true);
    QTRY_VERIFY(root.findChild<app::MeetingOverlay*>());
    app::MeetingOverlay* meetingChip = root.findChild<app::MeetingOverlay*>();
    QVERIFY(callChip->isVisible());
    QVERIFY(meetingChip->isVisible());
    // In the root's coordinates and computed once. The same point is asked again after the drag
    // and after the lock, to see which of the three lies on top there.
    const QPoint callCentre = callChip->mapTo(&root, callChip->rect().center());
    const auto under = [&root](const QPoint& point) { return root.childAt(point); };
    // childAt() returns the innermost widget, so either the chip or something inside it is a
    // match.
    QVERIFY(under(callCentre) == callChip || callChip->isAncestorOf(under(callCentre)));

    // Dragged over the call chip, the meeting chip covers it.
    meetingChip->dragBy(callChip->pos() - meetingChip->pos());
    // With equal top left corners the centre of the call chip lies under the meeting chip as well,
    // which makes the next question meaningful.
    QCOMPARE(meetingChip->mapTo(&root, QPoint()), callChip->mapTo(&root, QPoint()));
    QWidget* top = under(callCentre);
    QVERIFY2(top == meetingChip || meetingChip->isAncestorOf(top),
             top ? top->metaObject()->className() : "none");

    // The lock gate covers both.
    c.read(app::preferencesProvider).setBool(u"privacy_app_lock"_s, true);
    m_world->await(c.read(app::appLockPasscodeStoreProvider).set(u"246810"_s));
    m_world->await(c.read(app::appLockServiceProvider).initialize(true));
    QTRY_VERIFY(root.isLockGateShown());
    top = under(callCentre);
    QVERIFY(top == root.lockGate() || root.lockGate()->isAncestorOf(top));
}

// A picture for review: the meeting chip dragged partly over the call chip, over the home
// shell, in English and simplified Chinese, light and dark, under the theme the root installs.
void AppRootTest::meetingAndCallChipsOverTheHomePictures_data() {
    testing::addScreenshotRows();
}

void AppRootTest::meetingAndCallChipsOverTheHomePictures() {
    QFETCH(app::AppLanguage, language);
    QFETCH(bool, dark);
    ProviderContainer& c = m_world->container();
    // Puts back the look of before at the end; the root installs the chosen one.
    const testing::ClientAppearance before(false);
    // Theme and language go through the app's own providers, so the picture shows what the root
    // installs and not a look set by the test.
    c.read(app::themeModeProvider).setThemeMode(dark ? app::ThemeMode::dark : app::ThemeMode::light);
    c.read(app::languageProvider).setLanguage(language);
    signInAndBind(0ms);
    app::ZuvaroApp& root = m_world->root();
    root.resize(1280, 800);
    root.show();
    QTRY_COMPARE(root.router().location(), u"/home"_s);
    m_world->service().familyState<testing::CallState>().records.insert(
        45, testing::CallRecord{
                45, 7, m_userId, u"video"_s, u"connected"_s, QDateTime::currentDateTimeUtc(), {}});
    app::CallService& calls = c.read(app::callServiceProvider);
    ring(45, u"video"_s);
    QTRY_COMPARE(calls.state().state, app::CallState::incoming);
    calls.enterConnecting();
    calls.toggleMinimize();
    QTRY_VERIFY(root.findChild<app::CallOverlay*>());
    // The call screen's own minimise goes back to the page under it.
    while (root.router().location() != u"/home"_s && root.router().stack().size() > 1)
        root.router().pop();
    app::MeetingSessionService& session = c.read(app::meetingSessionProvider);
    app::MeetingDetail detail;
    detail.meetingId = u"77"_s;
    detail.title = u"Design review"_s;
    detail.meetingType = u"video"_s;
    detail.status = u"active"_s;
    detail.maxParticipants = 16;
    detail.participants.resize(3);
    session.syncFromDetail(detail, u"c1"_s, u"Team"_s, true, true);
    session.setMinimized(true);
    QTRY_VERIFY(root.findChild<app::MeetingOverlay*>());
    app::CallOverlay* callChip = root.findChild<app::CallOverlay*>();
    app::MeetingOverlay* meetingChip = root.findChild<app::MeetingOverlay*>();
    // Placed 60 to the right of the call chip's corner and 50 below it, so part of the lower chip
    // stays in sight and the overlap can be seen.
    meetingChip->dragBy(callChip->pos() + QPoint(60, 50) - meetingChip->pos());
    // Half a second of virtual time in five steps, with events handled in between, so that timed
    // changes and repaints are through before the picture is taken.
    for (int i = 0; i < 5; ++i) {
        m_world->env.clock.advance(100ms);
        QCoreApplication::processEvents();
    }
    const QString folder = testing::screenshotFolder(u"meeting"_s);
    // The row's name becomes part of the file name, so the rows do not overwrite each other's
    // pictures.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    QVERIFY(!testing::saveScreenshot(root, folder, u"chips_over_home_"_s + tag).isEmpty());
}

// The test class declares Q_OBJECT in a source file, so the code moc generates for it has to be
// included after the class, as below; otherwise its meta-object would be missing at link time.
ZUVARO_TEST_MAIN(AppRootTest)
#include "tst_app_root.moc"
