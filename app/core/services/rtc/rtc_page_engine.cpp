/*
 * Implements RtcEngine on top of an RtcPageSession: operations go out as named calls with JSON
 * arguments, and the session's named events come back through deliver() to the registered
 * handlers. initialize() has to succeed before the other media operations are accepted. Whether a
 * join is under way or done is tracked locally, so that a second one is refused without asking the
 * page; joinChannel() sets that flag, and leaving, a failed join, a lost session or a failed or
 * disconnected state clears it.
 */
#include "app/core/services/rtc/rtc_page_factory.h"

#include "app/core/services/rtc/rtc_engine.h"
#include "app/core/services/rtc/rtc_exception.h"
#include "app/core/services/rtc/rtc_page_session.h"
#include "app/core/services/rtc/rtc_state_names.h"
#include "app/core/services/rtc/rtc_video_view.h"
#include "framework/shared_flag.h"

#include <QPointer>

#include <vector>

using namespace Qt::StringLiterals;

namespace zuvaro::rtc {

namespace {

// An unknown or missing name counts as quit.
UserOfflineReason offlineReasonFromName(const QString& name) {
    if (name == u"dropped"_s)
        return UserOfflineReason::dropped;
    if (name == u"becameAudience"_s)
        return UserOfflineReason::becameAudience;
    return UserOfflineReason::quit;
}

// Null keeps an unset option apart from an explicit false.
QJsonValue optionalFlag(const std::optional<bool>& flag) {
    return flag ? QJsonValue(*flag) : QJsonValue(QJsonValue::Null);
}

class PageRtcEngine final : public RtcEngine {
public:
    explicit PageRtcEngine(const RtcPageOptions& options)
        : m_session(std::make_unique<RtcPageSession>(u"agora"_s, options)) {
        m_session->onEvent = [this](const QString& name, const QJsonObject& data) { deliver(name, data); };
        m_session->onLost = [this] {
            // A renderer that ends is a lost connection.
            m_joined = false;
            // The event is made up here and carries no channelId or localUid, so handlers get a
            // connection with an empty channel and uid 0.
            QJsonObject data{{u"state"_s, u"failed"_s}, {u"reason"_s, u"connection lost"_s}};
            deliver(u"onConnectionStateChanged"_s, data);
        };
    }

    // Calls still waiting fail while the engine is whole, before its members go.
    ~PageRtcEngine() override {
        *m_alive = false;
        // Handlers go first, so an event raised while the session closes reaches nobody. The flag
        // above tells a deliver() that is still on the stack to stop.
        m_handlers.clear();
        m_session->close();
    }

    QCoro::Task<void> initialize(RtcEngineContext context) override {
        // Registered before the check and before the call that carries it, so the session knows
        // the secret before it has to handle it.
        m_session->addSecret(context.appId);
        if (context.appId.trimmed().isEmpty())
            throw RtcException(u"invalid app id"_s, RtcErrorCode::invalidArgument);
        const QJsonObject ctx{{u"appId"_s, context.appId}, {u"channelProfile"_s, u"communication"_s}};
        const QJsonArray args{ctx};
        const QString operation = u"initialize"_s;
        co_await m_session->call(operation, args);
        // Reached only when the page answered without an error; after a failed attempt the other
        // operations still throw notInitialized.
        m_initialized = true;
    }

    void registerEventHandler(std::shared_ptr<RtcEngineEventHandler> handler) override {
        if (!handler)
            return;
        // Comparing shared pointers compares addresses. A handler stored twice would be told of
        // each event twice.
        for (const auto& known : m_handlers) {
            if (known == handler)
                return;
        }
        m_handlers.push_back(std::move(handler));
    }

    void unregisterEventHandler(const std::shared_ptr<RtcEngineEventHandler>& handler) override {
        // May run from inside a callback, because deliver() walks a copy of this list. An unknown
        // handler changes nothing.
        std::erase(m_handlers, handler);
    }

    QCoro::Task<void> enableAudio() override { co_await run("enableAudio"); }
    QCoro::Task<void> enableLocalAudio(bool enabled) override {
        const QJsonArray args{enabled};
        co_await run("enableLocalAudio", args);
    }
    // Both enums have a single value, so the arguments are ignored and fixed names are sent.
    QCoro::Task<void> setAudioProfile(AudioProfile, AudioScenario) override {
        const QJsonArray args{u"speech_standard"_s, u"meeting"_s};
        co_await run("setAudioProfile", args);
    }
    QCoro::Task<void> setClientRole(ClientRole role) override {
        const QJsonArray args{role == ClientRole::broadcaster ? u"broadcaster"_s : u"audience"_s};
        co_await run("setClientRole", args);
    }
    QCoro::Task<void> enableVideo() override { co_await run("enableVideo"); }
    QCoro::Task<void> disableVideo() override { co_await run("disableVideo"); }
    QCoro::Task<void> startPreview() override { co_await run("startPreview"); }
    QCoro::Task<void> stopPreview() override { co_await run("stopPreview"); }

    QCoro::Task<void> joinChannel(QString token, QString channelId, qint64 uid,
                                  ChannelMediaOptions options) override {
        m_session->addSecret(token);
        // The order of the checks decides the code: an empty token on an engine that is not
        // initialised gives -7, not -2.
        if (!m_initialized)
            throw RtcException(u"engine not initialized"_s, RtcErrorCode::notInitialized);
        if (token.trimmed().isEmpty() || channelId.trimmed().isEmpty())
            throw RtcException(u"invalid token or channel name"_s, RtcErrorCode::invalidArgument);
        if (m_joined)
            throw RtcException(u"already in a channel"_s, RtcErrorCode::joinRejected);
        QJsonObject media{
            {u"publishCameraTrack"_s, optionalFlag(options.publishCameraTrack)},
            {u"publishMicrophoneTrack"_s, optionalFlag(options.publishMicrophoneTrack)},
            {u"autoSubscribeAudio"_s, optionalFlag(options.autoSubscribeAudio)},
            {u"autoSubscribeVideo"_s, optionalFlag(options.autoSubscribeVideo)},
            {u"clientRole"_s,
             options.clientRole ? QJsonValue(*options.clientRole == ClientRole::broadcaster ? u"broadcaster"_s
                                                                                            : u"audience"_s)
                                : QJsonValue(QJsonValue::Null)},
        };
        // Set before the wait, so a second join started while this one is pending fails with -17
        // instead of reaching the page.
        m_joined = true;
        const QJsonArray args{token, channelId, uid, media};
        const QString operation = u"joinChannel"_s;
        try {
            co_await m_session->call(operation, args);
        } catch (...) {
            // The join did not start, so the flag goes back and a new attempt is allowed.
            m_joined = false;
            throw;
        }
    }

    QCoro::Task<void> leaveChannel() override {
        co_await run("leaveChannel");
        // Skipped when the call throws; the flag then stays set until an event clears it.
        m_joined = false;
    }

    QCoro::Task<void> renewToken(QString token) override {
        m_session->addSecret(token);
        const QJsonArray args{token};
        co_await run("renewToken", args);
    }

    QCoro::Task<void> muteLocalAudioStream(bool muted) override {
        const QJsonArray args{muted};
        co_await run("muteLocalAudioStream", args);
    }
    QCoro::Task<void> muteLocalVideoStream(bool muted) override {
        const QJsonArray args{muted};
        co_await run("muteLocalVideoStream", args);
    }
    QCoro::Task<void> switchCamera() override { co_await run("switchCamera"); }

    QCoro::Task<void> release() override {
        // Dropped before the page is called, so events raised during the release reach no handler.
        // A repeated release() finds the session closed and returns quietly.
        m_handlers.clear();
        if (m_session->isClosed())
            co_return;
        // A session that is not ready gets no release call and is only closed.
        if (m_session->isReady()) {
            const QString operation = u"release"_s;
            try {
                co_await m_session->call(operation);
            } catch (...) {
                // The session is closed on failure too; the caller still learns of the error, but
                // the engine is finished either way.
                m_session->close();
                throw;
            }
        }
        m_session->close();
    }

    RtcVideoView* createLocalView(QWidget* parent) override {
        auto* view = new RtcVideoView(u"local"_s, true, parent);
        m_session->attachView(view, QJsonObject{{u"kind"_s, u"local"_s}});
        return view;
    }

    RtcVideoView* createRemoteView(qint64 remoteUid, const QString& channelId, QWidget* parent) override {
        // The uid goes to the view as text and to the session as a number: "42" and 42.
        auto* view = new RtcVideoView(QString::number(remoteUid), false, parent);
        m_session->attachView(
            view, QJsonObject{{u"kind"_s, u"remote"_s}, {u"uid"_s, remoteUid}, {u"channelId"_s, channelId}});
        return view;
    }

    RtcPageSession& session() { return *m_session; }

private:
    QCoro::Task<void> run(const char* operation, QJsonArray args = {}) {
        // A closed session passes this check even when initialize() never succeeded, so the
        // outcome then comes from the session's call and not from this text.
        if (!m_initialized && !m_session->isClosed())
            throw RtcException(u"engine not initialized"_s, RtcErrorCode::notInitialized);
        const QString name = QString::fromLatin1(operation);
        co_await m_session->call(name, std::move(args));
    }

    void deliver(const QString& name, const QJsonObject& data) {
        // Fields that an event does not carry read as an empty string or 0, so every event can go
        // through the same lines.
        const RtcConnection connection{data.value(u"channelId"_s).toString(),
                                       data.value(u"localUid"_s).toInteger()};
        const qint64 remoteUid = data.value(u"remoteUid"_s).toInteger();
        // The flag is settled before any handler runs, so a handler told of a failed connection
        // can call joinChannel() at once without being refused as already joined.
        if (name == u"onConnectionStateChanged"_s) {
            const ConnectionState state = connectionStateFromName(data.value(u"state"_s).toString());
            if (state == ConnectionState::failed || state == ConnectionState::disconnected)
                m_joined = false;
        }
        if (name == u"onLeaveChannel"_s)
            m_joined = false;
        // A handler may unregister itself or another, or let the engine go, while being told.
        const std::vector<std::shared_ptr<RtcEngineEventHandler>> handlers = m_handlers;
        // A reference of its own keeps the flag readable after a handler has destroyed the engine.
        const std::shared_ptr<SharedFlag> alive = m_alive;
        for (const auto& handler : handlers) {
            // Has to come before the lookup below, which reads a member that is gone once the
            // engine is destroyed.
            if (!*alive)
                return;
            // A handler removed by an earlier one in this round is skipped. One added during the
            // round is not in the copy and first hears the next event.
            if (std::find(m_handlers.begin(), m_handlers.end(), handler) == m_handlers.end())
                continue;
            // The names differ, so at most one branch runs for each handler; an unknown name or an
            // empty callback runs none.
            if (name == u"onJoinChannelSuccess"_s && handler->onJoinChannelSuccess)
                handler->onJoinChannelSuccess(connection, data.value(u"elapsed"_s).toInt());
            else if (name == u"onError"_s && handler->onError)
                handler->onError(data.value(u"code"_s).toInt(), data.value(u"message"_s).toString());
            else if (name == u"onRemoteVideoStateChanged"_s && handler->onRemoteVideoStateChanged)
                handler->onRemoteVideoStateChanged(
                    connection, remoteUid, remoteVideoStateFromName(data.value(u"state"_s).toString()));
            else if (name == u"onUserJoined"_s && handler->onUserJoined)
                handler->onUserJoined(connection, remoteUid);
            else if (name == u"onUserOffline"_s && handler->onUserOffline)
                handler->onUserOffline(connection, remoteUid,
                                       offlineReasonFromName(data.value(u"reason"_s).toString()));
            else if (name == u"onConnectionStateChanged"_s && handler->onConnectionStateChanged)
                handler->onConnectionStateChanged(connection,
                                                  connectionStateFromName(data.value(u"state"_s).toString()),
                                                  data.value(u"reason"_s).toString());
            else if (name == u"onTokenPrivilegeWillExpire"_s && handler->onTokenPrivilegeWillExpire)
                handler->onTokenPrivilegeWillExpire(connection, data.value(u"token"_s).toString());
            else if (name == u"onRequestToken"_s && handler->onRequestToken)
                handler->onRequestToken(connection);
            else if (name == u"onLeaveChannel"_s && handler->onLeaveChannel)
                handler->onLeaveChannel(connection);
        }
    }

    std::shared_ptr<SharedFlag> m_alive = std::make_shared<SharedFlag>(true);
    std::unique_ptr<RtcPageSession> m_session;
    std::vector<std::shared_ptr<RtcEngineEventHandler>> m_handlers;
    // Not cleared by release(); from then on the closed session decides how an operation ends.
    bool m_initialized = false;
    // True from the start of a join, not from its success, which is reported later by an event.
    bool m_joined = false;
};

}  // namespace

std::shared_ptr<RtcEngine> createPageRtcEngine(const RtcPageOptions& options) {
    return std::make_shared<PageRtcEngine>(options);
}

// Null for an engine of another implementation. The session stays owned by the engine, so the
// pointer is valid only as long as the engine lives.
RtcPageSession* pageSessionOf(RtcEngine& engine) {
    auto* page = dynamic_cast<PageRtcEngine*>(&engine);
    return page ? &page->session() : nullptr;
}

}  // namespace zuvaro::rtc
