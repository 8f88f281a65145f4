#pragma once

#include "app/features/call/services/call_models.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QCoroTask>

#include <functional>

namespace zuvaro::api {
class ApiClient;
}

namespace zuvaro::app {

// The call controller: the one call this client holds and its phase. The signalling, media
// and screens of a call build on it; the root view shows the incoming-call and call pages
// from its state and rings through its incoming-call callback. UI thread only.
class CallService : public Notifier<CallServiceState> {
    Q_OBJECT

public:
    using IncomingCallCallback = std::function<void(const CallInfo& info)>;

    explicit CallService(api::ApiClient& client, QObject* parent = nullptr);
    ~CallService() override;

    void setIncomingCallCallback(IncomingCallCallback callback) { m_onIncomingCall = std::move(callback); }

    // A call offered by the signalling: accepted for ringing only while no call is held; the
    // state becomes incoming and the incoming-call callback runs. False when refused.
    bool receiveIncomingCall(const CallInfo& info);
    // The phase the signalling reports for the held call; idle forgets the call.
    void updateCallState(CallState state);

    // The desktop has no system incoming-call display to restore from.
    QCoro::Task<bool> restoreIncomingCallFromSystem();

    // Reconciles the held call with GET "/call/active": a local call the server no longer
    // has is finished; a server call this client does not hold is released when asked to,
    // or withdrawn when it is this user's own unanswered call older than 15 s. Logged, never
    // thrown.
    QCoro::Task<void> syncActiveCallStateWithServer(bool releaseServerWhenLocalIdle = false);

    void dispose() { m_disposed = true; }

private:
    void finishLocally(const QString& reason);

    api::ApiClient& m_client;
    IncomingCallCallback m_onIncomingCall;
    bool m_disposed = false;
};

extern const Provider<CallService> callServiceProvider;

}  // namespace zuvaro::app
