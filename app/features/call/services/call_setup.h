#pragma once

#include "app/features/call/services/call_models.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace zuvaro::app {

class CallService;

// The media values of a create or accept reply that the join needs besides the record.
struct JoinKeys {
    QString token;
    qint64 agoraUid = 0;
};

// Placing and answering calls for the call controller, which owns it: the checks before the
// server is asked, the create and accept requests and their replies, the media join and the
// way back when any of it fails. It works on the controller's own state.
class CallSetup {
public:
    explicit CallSetup(CallService& service);

    QCoro::Task<bool> startCall(std::optional<QString> peerAvatar, QString peerName, QString peerUserId,
                                CallType callType);
    QCoro::Task<bool> acceptCall();

private:
    // The call being answered is gone: the phase fell back to idle, or it is connecting for
    // another call or for none.
    bool _isCallCancelledDuringAccept(const std::optional<qint64>& callId) const;
    // A call that could not be placed or answered: the controller reset, `errorMessage` kept
    // for the caller (its media leave is started first).
    void _failCall(const QString& errorMessage);
    // The answering side's media join: the room, or the engine and the channel.
    QCoro::Task<void> _joinAnswered(CallInfo held, CallInfo answered, JoinKeys keys);

    CallService& m_service;
};

}  // namespace zuvaro::app
