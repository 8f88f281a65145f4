#pragma once

#include <QString>

#include <optional>

class QDebug;

namespace zuvaro::app {

enum class CallState { idle, outgoing, incoming, connecting, connected };
enum class CallType { voice, video };

QString callStateName(CallState state);
QDebug operator<<(QDebug debug, CallState state);

// The call the controller holds: who rings or is on the line, and how.
struct CallInfo {
    QString callId;
    QString peerId;
    QString peerName;  // the caller's display name for an incoming call
    std::optional<QString> peerAvatar;
    CallType type = CallType::voice;
    bool isCaller = false;

    bool isVideo() const { return type == CallType::video; }
    friend bool operator==(const CallInfo&, const CallInfo&) = default;
};

QDebug operator<<(QDebug debug, const CallInfo& info);

struct CallServiceState {
    CallState state = CallState::idle;
    std::optional<CallInfo> callInfo;

    // Connecting or connected.
    bool isActive() const { return state == CallState::connecting || state == CallState::connected; }
    friend bool operator==(const CallServiceState&, const CallServiceState&) = default;
};

QDebug operator<<(QDebug debug, const CallServiceState& state);

}  // namespace zuvaro::app
