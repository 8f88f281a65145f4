/*
 * Sets up the surroundings of the call tests and drives the call controller through them. start()
 * brings up the environment with three users, signs Ann in and ties the controller's callbacks to
 * the public lists and counter; it has to succeed first, because the other steps go through
 * m_calls or m_container. ring(), answer() and connectCall() carry a call from the service into
 * the controller's state, and placeOutgoing() enters one that Ann creates. Steps that wait for
 * real network traffic poll through settle(), while advance() moves the virtual clock.
 */
#include "tests/call/call_world.h"

#include "app/core/services/api/api_client.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/rtc/rtc_factory_provider.h"
#include "app/features/call/services/call_service.h"
#include "engine/method_channel.h"
#include "framework/state/provider_container.h"
#include "tests/support/signed_in_client.h"
#include "tests/support/wait_until.h"

#include <QCborArray>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;

CallWorld::CallWorld() = default;

CallWorld::~CallWorld() {
    // Cleared first because the pointer refers to an object that was read from the container,
    // which the next line destroys.
    m_calls = nullptr;
    m_container.reset();
    // The handler was set through a temporary MethodChannel and outlives it, so it has to be taken
    // out again by the channel's name.
    engine::MethodChannel(u"connectivity"_s).setMethodCallHandler({});
}

bool CallWorld::start() {
    if (!env.start())
        return false;
    // The handler looks at neither the method nor its arguments: whatever is asked on this channel
    // gets the one-element list.
    engine::MethodChannel(u"connectivity"_s)
        .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
            co_return engine::MethodResult::success(QCborArray{u"wifi"_s});
        });
    for (const auto& [id, name] :
         {std::pair{kAnn, u"ann"_s}, std::pair{kBo, u"bo"_s}, std::pair{kCy, u"cy"_s}}) {
        env.service.addUser(QJsonObject{{u"id"_s, id},
                                        {u"uuid"_s, QString::number(id)},
                                        {u"username"_s, name},
                                        {u"nickname"_s, QString(u"Nick "_s + name)},
                                        {u"status"_s, 1},
                                        {u"created_at"_s, u"2023-05-06T07:08:09.123456Z"_s}},
                            u"pw"_s);
    }
    serviceCalls().now = [this] { return env.clock.now().toUtcDateTime(); };
    m_container = testing::clientContainer(env.service, env.dir.filePath(u"client.ini"_s));
    // Put in place before callServiceProvider is read below, so that a controller asking for its
    // media factory gets this one. mediaFactory is looked up when the provider runs, not here.
    m_container->overrideProvider(app::rtcFactoryProvider, [this](ProviderContainer&) {
        return mediaFactory
                   ? mediaFactory()
                   : std::unique_ptr<rtc::RtcFactory>(std::make_unique<testing::FakeRtcFactory>(rtc));
    });
    if (!testing::signInClient(env, *m_container, kAnn, u"ann"_s))
        return false;
    m_calls = &m_container->read(app::callServiceProvider);
    m_calls->setIncomingCallCallback([this](const app::CallInfo& info) { rung.append(info); });
    m_calls->setConnectedCallback([this] { ++connected; });
    m_calls->setEndedCallback([this](const QString& reason) { ended.append(reason); });
    // Drops the requests of the sign-in, so that they do not enter a test's counts.
    env.service.clearRequests();
    // Past the REST client's throttle of repeated reads.
    return env.advance(std::chrono::seconds(1));
}

QList<testing::RecordedRequest> CallWorld::requests(const QString& path, const QByteArray& method) const {
    return env.service.requestsTo(u"/api/v1"_s + path, method);
}

QList<QJsonObject> CallWorld::bodies(const QString& path) const {
    QList<QJsonObject> found;
    for (const testing::RecordedRequest& request : requests(path, "POST"))
        found.append(request.jsonObject());
    return found;
}

bool CallWorld::ring(qint64 callerId, const QString& callType) {
    const qint64 id = testing::placeCall(env.service, callerId, kAnn, callType);
    // Both conditions are needed: the incoming state alone could still belong to an earlier call.
    return settle([&] { return m_calls->state().state == app::CallState::incoming && heldCallId() == id; });
}

bool CallWorld::placeOutgoing(const QString& callType) {
    QJsonObject body;
    body.insert(u"target_user_id"_s, kBo);
    body.insert(u"call_type"_s, callType);
    // Blocks until the reply is in. A non-zero code or a reply without data ends the attempt
    // before lastReply and the controller are touched.
    const api::ApiResponse<QJsonValue> reply =
        QCoro::waitFor(m_container->read(app::apiClientProvider).post(u"/call/create"_s, QJsonValue(body)));
    if (reply.code() != 0 || !reply.data())
        return false;
    lastReply = reply.data()->toObject();
    app::OutgoingCallRequest request;
    request.peerName = u"Nick bo"_s;
    request.peerUserId = QString::number(kBo);
    // Any text but exactly "video" is entered as a voice call, while the service gets the text
    // unchanged.
    request.callType = callType == u"video"_s ? app::CallType::video : app::CallType::voice;
    const app::CallMediaConfig& config = m_calls->mediaConfig();
    m_calls->enterOutgoing(
        app::callInfoFromCreateReply(lastReply, request, config.provider, config.liveKitUrl));
    return m_calls->state().state == app::CallState::outgoing;
}

bool CallWorld::connectCall() {
    if (!ring())
        return false;
    // The answer is not posted here, so the service's record is moved to connected by hand. The
    // dereference relies on ring() having just matched the held id.
    serviceCalls().records[*heldCallId()].status = u"connected"_s;
    // Taken before connecting, so that the wait below is for the one heartbeat this call adds:
    // with none before, it ends at 1.
    const qsizetype heartbeats = requests(u"/call/heartbeat"_s).size();
    m_calls->enterConnecting();
    m_calls->markCallConnected(u"accept_join_success"_s);
    return settle([&] { return requests(u"/call/heartbeat"_s).size() == heartbeats + 1; });
}

bool CallWorld::answer(const QString& callType, qint64 callerId) {
    if (!ring(callerId, callType))
        return false;
    QJsonObject body;
    body.insert(u"call_id"_s, *heldCallId());
    const api::ApiResponse<QJsonValue> reply =
        QCoro::waitFor(m_container->read(app::apiClientProvider).post(u"/call/accept"_s, QJsonValue(body)));
    if (reply.code() != 0 || !reply.data())
        return false;
    lastReply = reply.data()->toObject();
    m_calls->enterConnecting();
    return m_calls->state().state == app::CallState::connecting;
}

void CallWorld::useProvider(const QString& provider) {
    // Starts from the defaults and not from the present configuration, so one set earlier is
    // replaced. The controller learns of the provider with its next configuration load.
    QJsonObject config = testing::callConfigDefaults(env.service);
    config.insert(u"rtc_provider"_s, provider);
    serviceCalls().config = config;
    serviceCalls().mediaKeys.insert(u"rtc_provider"_s, provider);
}

bool CallWorld::loadConfig() {
    // Past the REST client's throttle of repeated reads.
    return env.advance(std::chrono::seconds(1)) && startTask(m_calls->loadConfig());
}

void CallWorld::grantRoom(const QJsonObject& reply) {
    rtc.grantToken(reply.value(u"token"_s).toString(), reply.value(u"room_name"_s).toString(),
                   reply.value(u"identity"_s).toString());
}

bool CallWorld::barrier() {
    // Counts the line instead of looking for it, because an earlier barrier leaves the same text
    // in the log.
    const auto count = [this] {
        const QStringList lines = log.lines();
        return std::count(lines.begin(), lines.end(), u"[CallService] ERROR: callData is null!"_s);
    };
    const auto before = count();
    // Exactly one connection of Ann's has to take the frame; with none there would be no line to
    // wait for.
    if (env.service.realtime().pushFrameToUser(kAnn, QJsonObject{{u"type"_s, u"incoming_call"_s}}) != 1)
        return false;
    return settle([&] { return count() > before; });
}

void CallWorld::advance(std::chrono::milliseconds span) {
    env.advance(span);
    QCoreApplication::processEvents();
}

bool CallWorld::settle(const std::function<bool()>& done) {
    return testing::waitUntil(done, 10000);
}

std::optional<qint64> CallWorld::heldCallId() const {
    // Empty both when no call is held and when the held call has no id.
    return m_calls->state().callInfo ? m_calls->state().callInfo->callId : std::nullopt;
}
