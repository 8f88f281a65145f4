/*
 * Sets the stage the meeting tests play on: a service double with four users and one group chat, a
 * provider container holding Ann's client, a second one for Bo on demand, and a plain client that
 * sends requests as whichever user a test names. start() has to succeed before pages are opened or
 * users act, because it creates Ann's container and that plain client; startBo() has to come
 * before openAsBo() in the same way. The fake media factories share one hub, and the messages of
 * opened pages are collected in lists. Delays run on a virtual clock that advance() moves, while
 * settle() waits in real time for traffic.
 */
#include "tests/meeting/meeting_world.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/meeting/meeting_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/rtc/rtc_factory_provider.h"
#include "app/features/meeting/services/meeting_page_controller.h"
#include "app/features/meeting/services/meeting_session_service.h"
#include "engine/method_channel.h"
#include "framework/state/provider_container.h"
#include "tests/support/fake_realtime.h"
#include "tests/support/signed_in_client.h"

#include <QCborArray>
#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;

MeetingWorld::MeetingWorld() {
    // The language is global to the process, so it is pinned here and the tests can compare
    // English texts; a test that wants another one switches it afterwards.
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);
}

MeetingWorld::~MeetingWorld() {
    // Controllers from open() and openAsBo() are built on these containers, so a test has to drop
    // its controllers before the world goes.
    m_others.reset();
    m_boContainer.reset();
    m_container.reset();
    // The handler was registered through a temporary channel object and belongs to the channel
    // name, not to this world, so it has to be taken off by name or it would stay for the next
    // test.
    engine::MethodChannel(u"connectivity"_s).setMethodCallHandler({});
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::zhCN);
}

bool MeetingWorld::start() {
    if (!env.start())
        return false;
    // The answer is a list even though it has a single entry.
    engine::MethodChannel(u"connectivity"_s)
        .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
            co_return engine::MethodResult::success(QCborArray{u"wifi"_s});
        });
    QJsonArray members;
    // Each user is entered twice, in two shapes: the account carries a numeric id, the chat member
    // the same id as text. For Ann that is 47001 and "47001", both with the nickname "Nick ann".
    for (const auto& [id, name] : {std::pair{kAnn, u"ann"_s}, std::pair{kBo, u"bo"_s},
                                   std::pair{kCy, u"cy"_s}, std::pair{kDee, u"dee"_s}}) {
        env.service.addUser(QJsonObject{{u"id"_s, id},
                                        {u"uuid"_s, QString::number(id)},
                                        {u"username"_s, name},
                                        {u"nickname"_s, QString(u"Nick "_s + name)},
                                        {u"status"_s, 1},
                                        {u"created_at"_s, u"2023-05-06T07:08:09.123456Z"_s}},
                            u"pw"_s);
        members.append(QJsonObject{{u"user_id"_s, QString::number(id)},
                                   {u"role"_s, 1},
                                   {u"username"_s, name},
                                   {u"nickname"_s, QString(u"Nick "_s + name)}});
    }
    env.service.addChat(
        QJsonObject{{u"id"_s, kChat}, {u"type"_s, 2}, {u"name"_s, u"Team"_s}, {u"members"_s, members}});
    // Every media room the double hands out credentials for lets its holder in.
    env.service.familyState<testing::MeetingMediaKeys>().handedOut = [this](qint64, const QJsonObject& data) {
        // The token is granted at the moment it is handed out, so the hub already knows it when
        // the client comes to connect with it.
        tokens.append(data.value(u"token"_s).toString());
        rtc.grantToken(data.value(u"token"_s).toString(), data.value(u"room_name"_s).toString(),
                       data.value(u"identity"_s).toString());
    };
    // A service on a client apart from both containers: switching its user never touches the
    // sign-in of Ann's or Bo's pages.
    m_others = std::make_unique<app::MeetingService>(env.client());
    m_container = testing::clientContainer(env.service, env.dir.filePath(u"client.ini"_s));
    // Set before the sign-in, so that nothing running for the signed-in user can get hold of
    // another factory. `mediaFactory` is looked at only when the provider is built.
    m_container->overrideProvider(app::rtcFactoryProvider, [this](ProviderContainer&) {
        return mediaFactory
                   ? mediaFactory()
                   : std::unique_ptr<rtc::RtcFactory>(std::make_unique<testing::FakeRtcFactory>(rtc));
    });
    // With `signInAnn` off the sign-in is skipped and start() can still succeed, which leaves a
    // container with nobody signed in.
    if (signInAnn && !testing::signInClient(env, *m_container, kAnn, u"ann"_s))
        return false;
    // The requests of the sign-in are dropped, so that the tests count their own alone.
    env.service.clearRequests();
    // Past the REST client's throttle of repeated reads.
    return env.advance(std::chrono::seconds(1));
}

bool MeetingWorld::startBo() {
    // A settings file of his own keeps Bo's installation apart from Ann's, which uses client.ini.
    // The users come from start(), so that has to run first.
    m_boContainer = testing::clientContainer(env.service, env.dir.filePath(u"bo.ini"_s));
    m_boContainer->overrideProvider(app::rtcFactoryProvider, [this](ProviderContainer&) {
        return std::unique_ptr<rtc::RtcFactory>(std::make_unique<testing::FakeRtcFactory>(rtc));
    });
    if (!testing::signInClient(env, *m_boContainer, kBo, u"bo"_s))
        return false;
    env.service.clearRequests();
    // The clock is shared: this second passes for Ann's pages too.
    return env.advance(std::chrono::seconds(1));
}

std::unique_ptr<app::MeetingPageController> MeetingWorld::openAsBo(const QString& meetingId) {
    auto controller =
        std::make_unique<app::MeetingPageController>(*m_boContainer, meetingId, std::nullopt, std::nullopt);
    QObject::connect(controller.get(), &app::MeetingPageController::messageShown, controller.get(),
                     [this](const QString& text) { boMessages.append(text); });
    // Bo's close requests are granted and not counted; only those of Ann's pages can be refused
    // through `closeable`.
    controller->setCloseHandler([] { return true; });
    // Started last, so that a message shown during the first load already finds its listener.
    controller->start();
    return controller;
}

app::MeetingSessionService& MeetingWorld::session() {
    return m_container->read(app::meetingSessionProvider);
}

QString MeetingWorld::createMeeting(qint64 host, const QString& type, const QList<qint64>& invitees) {
    QStringList ids;
    for (const qint64 id : invitees)
        ids.append(QString::number(id));
    // The token set here stays on the client after the call, which is why each helper that acts as
    // a user issues one for that user first.
    env.client().setToken(env.service.issueToken(host));
    const api::ApiResponse<app::MeetingCreateResult> reply = QCoro::waitFor(
        m_others->createMeeting(QString::number(kChat), ids,
                                type == u"voice" ? app::MeetingType::Voice : app::MeetingType::Video, {}));
    // A refused creation gives an empty id and fails nothing by itself; it shows up only when the
    // test uses the id.
    return reply.data() ? reply.data()->meetingId : QString();
}

void MeetingWorld::useProvider(const QString& meetingId, const QString& provider) {
    // Only "agora" gets an app id next to the provider name. The entry is kept per meeting, so
    // other meetings are not affected.
    QJsonObject keys{{u"rtc_provider"_s, provider}};
    if (provider == u"agora"_s)
        keys.insert(u"app_id"_s, u"fake-agora-app"_s);
    env.service.familyState<testing::MeetingMediaKeys>().byMeeting.insert(meetingId, keys);
}

api::ApiResponse<app::MeetingJoinResult> MeetingWorld::joinAs(qint64 user, const QString& meetingId) {
    // The user may be Ann herself: she is then joined on the double without her page having done
    // anything, and a page opened later finds her so.
    env.client().setToken(env.service.issueToken(user));
    return QCoro::waitFor(m_others->joinMeeting(meetingId));
}

api::ApiResponse<QJsonObject> MeetingWorld::leaveAs(qint64 user, const QString& meetingId) {
    env.client().setToken(env.service.issueToken(user));
    return QCoro::waitFor(m_others->leaveMeeting(meetingId));
}

api::ApiResponse<QJsonObject> MeetingWorld::kickAs(qint64 host, const QString& meetingId, qint64 target) {
    env.client().setToken(env.service.issueToken(host));
    return QCoro::waitFor(m_others->kickMember(meetingId, QString::number(target)));
}

api::ApiResponse<QJsonObject> MeetingWorld::muteAs(qint64 host, const QString& meetingId, qint64 target,
                                                   std::optional<bool> audio, std::optional<bool> video) {
    env.client().setToken(env.service.issueToken(host));
    // An unset `audio` or `video` is passed on unset, which is not the same as false.
    return QCoro::waitFor(m_others->muteMember(meetingId, QString::number(target), audio, video));
}

api::ApiResponse<QJsonObject> MeetingWorld::reviewAs(qint64 host, const QString& meetingId, qint64 target,
                                                     bool approve, const QString& reason) {
    env.client().setToken(env.service.issueToken(host));
    return QCoro::waitFor(m_others->reviewJoinRequest(approve, meetingId, QString::number(target), reason));
}

api::ApiResponse<QJsonObject> MeetingWorld::transferAs(qint64 host, const QString& meetingId, qint64 target) {
    env.client().setToken(env.service.issueToken(host));
    return QCoro::waitFor(m_others->transferHost(meetingId, QString::number(target)));
}

std::unique_ptr<app::MeetingPageController> MeetingWorld::open(const QString& meetingId,
                                                               std::optional<QString> chatId,
                                                               std::optional<QString> name) {
    auto controller = std::make_unique<app::MeetingPageController>(*m_container, meetingId, std::move(chatId),
                                                                   std::move(name));
    QObject::connect(controller.get(), &app::MeetingPageController::messageShown, controller.get(),
                     [this](const QString& text) { messages.append(text); });
    controller->setCloseHandler([this] {
        // Counted before the answer, so refused requests count as well. `closeable` is read at
        // each request and can be changed while the page is open.
        ++closeRequests;
        return closeable;
    });
    controller->start();
    return controller;
}

std::unique_ptr<app::MeetingPageController> MeetingWorld::openLoaded(const QString& meetingId) {
    std::unique_ptr<app::MeetingPageController> controller = open(meetingId);
    app::MeetingPageController* page = controller.get();
    // The load and a media join it may have begun both have to be over. The clock stands
    // meanwhile, so a step waiting for a delay does not end here; after ten seconds the controller
    // is dropped and null returned.
    if (!settle([page] { return !page->isLoading() && !page->isRtcJoinInFlight(); }))
        return nullptr;
    return controller;
}

QList<testing::RecordedRequest> MeetingWorld::requests(const QString& path, const QByteArray& method) const {
    // The prefix is added here, whereas the scripting calls on `env.service` take the full path,
    // such as "/api/v1/meeting/leave".
    return env.service.requestsTo(u"/api/v1"_s + path, method);
}

QList<QJsonObject> MeetingWorld::bodies(const QString& path) const {
    QList<QJsonObject> found;
    for (const testing::RecordedRequest& request : requests(path, "POST"))
        found.append(request.jsonObject());
    return found;
}

void MeetingWorld::advance(std::chrono::milliseconds span) {
    env.advance(span);
    QCoreApplication::processEvents();
}

bool MeetingWorld::settle(const std::function<bool()>& done) {
    // Runs the event loop and returns as soon as `done` holds, or false after 10 seconds.
    return QTest::qWaitFor(done, 10000);
}

bool MeetingWorld::settleJoined(const app::MeetingPageController& page) {
    return settle([&] {
        // Moving by zero runs what is already due without letting time pass, so a join that waits
        // for a real delay would time out here.
        advance(std::chrono::milliseconds(0));
        return page.isRtcJoined();
    });
}

void MeetingWorld::push(const QString& type, const QJsonObject& payload, bool underData) {
    QJsonObject frame;
    if (underData)
        frame.insert(u"data"_s, payload);
    else
        frame = payload;
    // Put in last, so it wins over a "type" in the payload. A payload {"a": 1} goes out as {"a":
    // 1, "type": type}, or with `underData` as {"data": {"a": 1}, "type": type}.
    frame.insert(u"type"_s, type);
    env.service.realtime().pushFrameToUser(kAnn, frame);
}

bool MeetingWorld::barrier() {
    // The counter gives each barrier a type of its own, "meeting_world_barrier_1" first, so a late
    // frame of an earlier barrier cannot end this one.
    const QString type = u"meeting_world_barrier_"_s + QString::number(++m_barriers);
    bool seen = false;
    // Registered before the push, or the frame could arrive with nobody to note it.
    app::HandlerRegistration registration =
        m_container->read(app::webSocketServiceProvider).registerHandler(type, [&seen](const QJsonObject&) {
            seen = true;
        });
    env.service.realtime().pushFrameToUser(kAnn, QJsonObject{{u"type"_s, type}});
    const bool ok = settle([&] { return seen; });
    // Handlers of the earlier frames may have started requests. They get to run their course here,
    // so that a test can count requests right after the barrier, even to find none.
    env.settleIo();
    QCoreApplication::processEvents();
    return ok;
}
