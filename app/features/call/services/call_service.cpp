#include "app/features/call/services/call_service.h"

#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/json.h"
#include "framework/state/provider_container.h"
#include "framework/timestamp.h"

#include <QJsonObject>
#include <QPointer>

#include <chrono>
#include <exception>

using namespace Qt::StringLiterals;

namespace {
// The diagnostic sink takes a view; pieces joined in place become one text first.
}  // namespace

namespace zuvaro::app {

namespace {

constexpr std::chrono::seconds kOrphanOutgoingAge{15};


// "call_id" as an integer or numeric text; 0 when missing or unreadable.
qint64 callIdOf(const QJsonValue& value) {
    if (json::isInteger(value))
        return qint64(value.toDouble());
    bool ok = false;
    const qint64 id = value.toString().trimmed().toLongLong(&ok);
    return ok ? id : 0;
}

}  // namespace

const Provider<CallService> callServiceProvider(u"callServiceProvider"_s, [](ProviderContainer& container) {
    return std::make_unique<CallService>(container.read(apiClientProvider));
});

CallService::CallService(api::ApiClient& client, QObject* parent)
    : Notifier<CallServiceState>(CallServiceState{}, parent), m_client(client) {}

CallService::~CallService() = default;

bool CallService::receiveIncomingCall(const CallInfo& info) {
    if (m_disposed || state().state != CallState::idle)
        return false;
    setState(CallServiceState{CallState::incoming, info});
    if (m_onIncomingCall)
        m_onIncomingCall(info);
    return true;
}

void CallService::updateCallState(CallState next) {
    if (next == CallState::idle) {
        setState(CallServiceState{});
        return;
    }
    setState(CallServiceState{next, state().callInfo});
}

QCoro::Task<bool> CallService::restoreIncomingCallFromSystem() {
    co_return false;
}

void CallService::finishLocally(const QString& reason) {
    zuvaro::debugPrint(u"[CallService] Local call finished: "_s + reason);
    setState(CallServiceState{});
}

QCoro::Task<void> CallService::syncActiveCallStateWithServer(bool releaseServerWhenLocalIdle) {
    if (m_disposed)
        co_return;
    QPointer<CallService> self(this);
    try {
        const api::ApiResponse<QJsonValue> reply = co_await m_client.get(u"/call/active"_s);
        if (!self || m_disposed || reply.code() != 0 || !reply.data() || !reply.data()->isObject())
            co_return;
        const QJsonObject data = reply.data()->toObject();
        const bool serverHolds = data.value(u"active"_s) == QJsonValue(true);
        const bool localHolds = state().state != CallState::idle;
        if (!serverHolds && localHolds) {
            zuvaro::debugPrint(u"[CallService] Server has no active call, clearing local state"_s);
            finishLocally(u"server_inactive"_s);
            co_return;
        }
        if (!serverHolds || localHolds)
            co_return;

        const QString status = json::asText(data.value(u"status"_s));
        const QString role = json::asText(data.value(u"role"_s));
        const qint64 callId = callIdOf(data.value(u"call_id"_s));
        Timestamp::Duration age{0};
        if (const std::optional<Timestamp> start =
                Timestamp::parseIso8601(json::asText(data.value(u"start_time"_s))))
            age = Clock::current().now() - *start;
        const bool ownUnanswered = status == u"calling"_s && role == u"caller"_s;
        const QString id = QString::number(callId);

        if (releaseServerWhenLocalIdle && callId > 0) {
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
        if (ownUnanswered && callId > 0 && age > kOrphanOutgoingAge) {
            zuvaro::debugPrint(u"[CallService] Cancelling orphan outgoing call: "_s + id);
            co_await m_client.del(u"/call/"_s + id);
        }
    } catch (...) {
        zuvaro::debugPrint(u"[CallService] Sync active call state error: "_s +
                           exceptionText(std::current_exception()));
    }
}

}  // namespace zuvaro::app
