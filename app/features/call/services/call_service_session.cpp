// The call controller's view of the server: reconciliation and heartbeat.
#include "app/core/services/api/api_client.h"
#include "app/core/services/desktop/keep_awake.h"
#include "app/features/call/services/call_service.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/json.h"
#include "framework/timestamp.h"
#include "framework/while_alive.h"

#include <QJsonObject>
#include <QPointer>

#include <chrono>
#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// How old an unanswered outgoing call must be before syncActiveCallStateWithServer cancels it on
// the server when this client holds no call. Younger ones are left alone, as they may only just
// have been placed.
constexpr std::chrono::seconds kOrphanOutgoingAge{15};

}  // namespace

// ---- reconciliation -----------------------------------------------------------------------

QCoro::Task<bool> CallService::restoreIncomingCallFromSystem() {
    co_return false;
}

// Compares the server's active call with the local one. If only the client holds a call, it is
// cleared here; if both or neither do, nothing happens. If only the server holds one, it is
// released at once on request, or otherwise only as an old unanswered outgoing call.
QCoro::Task<void> CallService::syncActiveCallStateWithServer(bool releaseServerWhenLocalIdle) {
    if (m_disposed)
        co_return;
    QPointer<CallService> self(this);
    try {
        const api::ApiResponse<QJsonValue> reply = co_await m_client.get(u"/call/active"_s);
        // The guarded pointer is tested first, because m_disposed may not be read once the service
        // is gone.
        if (!self || m_disposed || reply.code() != 0 || !reply.data() || !reply.data()->isObject())
            co_return;
        const QJsonObject data = reply.data()->toObject();
        const bool serverHolds = data.value(u"active"_s) == QJsonValue(true);
        // Read after the reply, not before the request, since a call can begin or end during the
        // wait.
        const bool localHolds = isCallActive(state().state);
        if (!serverHolds && localHolds) {
            zuvaro::debugPrint(u"[CallService] Server has no active call, clearing local state"_s);
            _finishCallLocally(u"server_inactive"_s);
            co_return;
        }
        if (!serverHolds || localHolds)
            co_return;

        const QString status = json::asText(data.value(u"status"_s));
        const QString role = json::asText(data.value(u"role"_s));
        const qint64 callId = replyIntValue(data.value(u"call_id"_s));
        // A missing or unreadable start time leaves the age at 0, so such a call is never taken
        // for an orphan below.
        Timestamp::Duration age{0};
        if (const std::optional<Timestamp> start =
                Timestamp::parseIso8601(json::asText(data.value(u"start_time"_s))))
            age = Clock::current().now() - *start;
        const bool ownUnanswered = status == u"calling"_s && role == u"caller"_s;
        const QString id = QString::number(callId);

        if (releaseServerWhenLocalIdle && callId > 0) {
            // A call of one's own that nobody has answered is cancelled with DELETE; any other is
            // ended with a reason. Age does not matter on this path.
            if (ownUnanswered) {
                zuvaro::debugPrint(u"[CallService] Cancelling stale outgoing call: "_s + id);
                co_await m_client.del(u"/call/"_s + id);
            } else {
                zuvaro::debugPrint(u"[CallService] Ending stale active call: "_s + id);
                // Built before the await: g++ 12 cannot keep an initializer list across it.
                QJsonObject body;
                body.insert(u"call_id"_s, callId);
                body.insert(u"reason"_s, u"client_reset"_s);
                co_await m_client.post(u"/call/end"_s, QJsonValue(body));
            }
            co_return;
        }
        // The comparison is strict: at exactly 15 seconds the call stays, at 16 it is cancelled.
        if (ownUnanswered && callId > 0 && age > kOrphanOutgoingAge) {
            zuvaro::debugPrint(u"[CallService] Cancelling orphan outgoing call: "_s + id);
            co_await m_client.del(u"/call/"_s + id);
        }
    } catch (...) {
        zuvaro::debugPrint(u"[CallService] Sync active call state error: "_s +
                           exceptionText(std::current_exception()));
    }
}

// ---- heartbeat ----------------------------------------------------------------------------

void CallService::_startCallHeartbeatTimer(std::optional<qint64> callId) {
    // Stopping first clears the old call id, so a call without a valid id leaves no heartbeat
    // running for the previous one.
    _stopCallHeartbeatTimer();
    if (!callId || *callId <= 0)
        return;
    m_heartbeatCallId = callId;
    // The first heartbeat goes out at once; the timer alone would send it only after a full
    // interval.
    fireAndForget(_sendCallHeartbeat(*callId));
    m_heartbeatTimer->start(kHeartbeatInterval);
}

void CallService::_stopCallHeartbeatTimer() {
    m_heartbeatTimer->stop();
    m_heartbeatCallId.reset();
}

void CallService::_onHeartbeatTick() {
    // The timer stops itself when the call is no longer connected or another call has taken its
    // place.
    if (m_disposed || state().state != CallState::connected || !m_heartbeatCallId ||
        _heldCallId() != m_heartbeatCallId) {
        _stopCallHeartbeatTimer();
        return;
    }
    fireAndForget(_sendCallHeartbeat(*m_heartbeatCallId));
}

QCoro::Task<void> CallService::_sendCallHeartbeat(qint64 callId) {
    QJsonObject body;
    body.insert(u"call_id"_s, callId);
    try {
        const api::ApiResponse<QJsonValue> reply =
            co_await whileAlive(this, m_client.post(u"/call/heartbeat"_s, QJsonValue(body)));
        if (reply.code() != 0 || !reply.data() || !reply.data()->isObject())
            co_return;
        // Only an explicit false ends the call; a missing "active" keeps it.
        if (reply.data()->toObject().value(u"active"_s) != QJsonValue(false) || _heldCallId() != callId)
            co_return;
        // Reached only if the held call is still the one asked about: a reply for call 7 that
        // arrives while call 8 is held is dropped above.
        zuvaro::debugPrint(u"[CallService] Server marked call inactive from heartbeat"_s);
        _finishCallLocally(u"server_inactive"_s);
    } catch (...) {
        // A failed heartbeat is only logged. The call and the timer go on, so the next tick tries
        // again.
        zuvaro::debugPrint(u"[CallService] Call heartbeat error: "_s +
                           exceptionText(std::current_exception()));
    }
}

}  // namespace zuvaro::app
