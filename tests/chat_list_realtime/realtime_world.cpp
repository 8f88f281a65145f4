/*
 * Builds a signed-in client against the service double and gives tests the means to act on it from
 * the server side. start() adds accounts and chats, puts recorders on two method channels, signs
 * Ann in, waits for her socket and then loads the chat list; the other methods rely on that having
 * succeeded. Frames go out through the double's realtime side and come back over the socket, while
 * postAs() speaks plain HTTP as any user. Two kinds of time are in play: settle() and the QTest
 * waits use real time, advanceUntil() goes through the world's virtual clock.
 */
#include "tests/chat_list_realtime/realtime_world.h"

#include "app/core/services/auth/auth_service.h"
#include "app/core/services/desktop/desktop_notification_service.h"
#include "app/core/services/desktop/desktop_service_providers.h"
#include "app/core/services/desktop/notification_sound_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "engine/method_channel.h"
#include "framework/async.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

namespace {

// Answers every call with success, whatever its method, so the caller carries on as if the
// platform had done the work. Calls with another method name are answered but leave no entry in
// the list.
QCoro::Task<engine::MethodResult> record(QList<QCborMap>* calls, QString method, engine::MethodCall call) {
    if (call.method == method) {
        calls->append(call.arguments.toMap());
    }
    co_return engine::MethodResult::success(true);
}

}  // namespace

RealtimeWorld::RealtimeWorld() = default;

RealtimeWorld::~RealtimeWorld() {
    // The notifier is let go while the recorders still stand; the handlers are then emptied
    // because they capture this.
    m_list = {};
    engine::MethodChannel(u"notifications"_s).setMethodCallHandler({});
    engine::MethodChannel(u"audio_player"_s).setMethodCallHandler({});
}

bool RealtimeWorld::start() {
    if (!state.start()) {
        return false;
    }
    bob = state.addAccount(u"bob"_s);
    cara = state.addAccount(u"cara"_s);
    ann = state.addAccount(u"ann"_s);
    privateChat = state.addChat(1, {{ann, 1}, {bob, 1}});
    groupChat = state.addChat(2, {{ann, 3}, {bob, 1}, {cara, 1}});
    channelChat = state.addChat(3, {{ann, 1}, {bob, 3}});

    engine::MethodChannel(u"notifications"_s).setMethodCallHandler([this](engine::MethodCall call) {
        return record(&toasts, u"show"_s, std::move(call));
    });
    engine::MethodChannel(u"audio_player"_s).setMethodCallHandler([this](engine::MethodCall call) {
        // The player id is read here because the call is moved away two lines below; finishSound()
        // needs it later.
        if (call.method == u"play")
            m_soundPlayerId = call.arguments.toMap().value(u"id"_s).toInteger();
        return record(&sounds, u"play"_s, std::move(call));
    });
    // This local name hides the toasts member from here on; the recorder above was written before
    // it and fills the member.
    app::DesktopNotificationService& toasts = container().read(app::desktopNotificationServiceProvider);
    if (!QCoro::waitFor(toasts.initialize())) {
        return false;
    }
    if (!state.signIn(u"ann"_s)) {
        return false;
    }
    app::WebSocketService& ws = container().read(app::webSocketServiceProvider);
    // Signing in may already open the socket. If it isn't connected within 5 s, it is opened here
    // with the session's token and gets another 10 s.
    if (!advanceUntil([&] { return ws.state() == app::WSConnectionState::connected; }, 5s)) {
        const std::optional<QString> token = state.auth.auth().state().token;
        if (!token) {
            return false;
        }
        fireAndForget(ws.open(*token));
        if (!advanceUntil([&] { return ws.state() == app::WSConnectionState::connected; }, 10s)) {
            return false;
        }
    }
    // An override must be in place before the watch below asks for the list.
    if (beforeList) {
        beforeList(container());
    }
    m_list = container().watch(app::chatListProvider);
    QCoro::waitFor(m_list->loadFromServer());
    settle();
    // push() asserts at least one connection, so the service's side of the socket is checked too.
    return m_list->state().allChats().size() == 3 && !service().realtime().connectionIdsOf(ann).isEmpty();
}

app::ChatListNotifier& RealtimeWorld::list() {
    return *m_list;
}

QJsonObject RealtimeWorld::message(const QString& chatId, const QString& id, const QString& senderId,
                                   const QJsonObject& fields) const {
    QJsonObject message{
        {u"id"_s, id},
        {u"msg_id"_s, id},
        {u"chat_id"_s, chatId},
        {u"seq"_s, 10},
        {u"sender_id"_s, senderId},
        {u"sender_name"_s, u"Bob"_s},
        {u"type"_s, 1},
        {u"content"_s, QJsonObject{{u"text"_s, u"hello"_s}}},
        {u"status"_s, 1},
        {u"created_at"_s, u"2024-05-01T08:00:00Z"_s},
    };
    // Inserting an existing key replaces its value: a seq of 42 takes the place of 10, and a given
    // content object replaces the default whole, without merging inside it.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        message.insert(it.key(), it.value());
    }
    return message;
}

void RealtimeWorld::push(const QJsonObject& frame) {
    const int connections = service().realtime().pushFrameToUser(ann, frame);
    Q_ASSERT(connections > 0);
    // The frame crosses a real socket; give it time to arrive and be handled.
    const quint64 before = m_list->state().revision;
    // The result is ignored on purpose: a frame that changes nothing uses up the 300 ms and is
    // still a valid case.
    QTest::qWaitFor([&] { return m_list->state().revision != before; }, 300);
    settle();
}

void RealtimeWorld::pushMessage(const QJsonObject& message) {
    push(QJsonObject{
        {u"type"_s, u"new_message"_s}, {u"chat_id"_s, message.value(u"chat_id")}, {u"message"_s, message}});
}

bool RealtimeWorld::sendAs(qint64 userId, const QString& chatId, const QString& text) {
    const QJsonObject body{
        {u"chat_id"_s, chatId}, {u"type"_s, 1}, {u"content"_s, QJsonObject{{u"text"_s, text}}}};
    return postAs(userId, u"/message/send"_s, body).has_value();
}

std::optional<QJsonValue> RealtimeWorld::postAs(qint64 userId, const QString& path, const QJsonObject& body) {
    QNetworkAccessManager network;
    QNetworkRequest request(service().url(path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    request.setRawHeader("Authorization", "Bearer " + service().issueToken(userId).toUtf8());
    QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000);
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    // A missing code reads as -1, so an empty or unparsable answer ends as nullopt just like a
    // refused request.
    if (answer.value(u"code").toInt(-1) != 0) {
        return std::nullopt;
    }
    return answer.value(u"data");
}

void RealtimeWorld::settle() {
    // Handling one event may queue the next, hence several short rounds.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

bool RealtimeWorld::advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return state.auth.advanceUntil(done, limit, 50ms);
}

void RealtimeWorld::clearAlerts() {
    toasts.clear();
    sounds.clear();
    // A tone still counted as playing would keep the next message silent.
    finishSound();
}

void RealtimeWorld::finishSound() {
    // The service's player is the one that asked for the plays.
    if (!m_soundPlayerId)
        return;
    QCborMap event;
    event.insert(u"id"_s, *m_soundPlayerId);
    QCoro::waitFor(engine::MethodChannel(app::NotificationSoundService::audioEventsChannelName())
                       .invokeMethod(u"onComplete"_s, event));
}
