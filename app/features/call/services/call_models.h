#pragma once

#include "framework/clock.h"
#include "framework/timestamp.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <initializer_list>
#include <optional>

class QDebug;

namespace zuvaro::app {

// The phase of the one current call, in this order.
enum class CallState { idle, outgoing, incoming, connecting, connected };
enum class CallType { voice, video };

QString callStateName(CallState state);
QDebug operator<<(QDebug debug, CallState state);
// A call exists in every phase but idle.
inline bool isCallActive(CallState state) {
    return state != CallState::idle;
}

// What CallInfo::copyWith may replace; an absent member keeps the current value.
struct CallInfoChanges {
    std::optional<QString> channelName;
    std::optional<QString> roomName;
    std::optional<QString> rtcProvider;
    std::optional<QString> serverUrl;
    std::optional<QString> identity;
    std::optional<QString> remoteIdentity;
    std::optional<qint64> remoteUid;
    std::optional<Timestamp> connectTime;
};

// The record of one call. The id, the peer, the kind, the direction and the start never
// change once it is built.
struct CallInfo {
    // The server's id: an outgoing call always has one (0 when unreadable); an incoming call
    // from a payload without a readable id has none.
    std::optional<qint64> callId;
    QString channelName;
    // Equals channelName when the server named no room.
    QString roomName;
    // "agora" or "livekit".
    QString rtcProvider;
    std::optional<QString> serverUrl;
    QString identity;
    std::optional<QString> remoteIdentity;
    // The called user for an outgoing call, the caller for an incoming one.
    QString peerUserId;
    QString peerName;
    std::optional<QString> peerAvatar;
    CallType callType = CallType::voice;
    bool isOutgoing = false;
    Timestamp startTime = Clock::current().now();
    std::optional<Timestamp> connectTime;
    std::optional<qint64> remoteUid;

    bool isVideo() const { return callType == CallType::video; }
    CallInfo copyWith(const CallInfoChanges& changes) const;

    friend bool operator==(const CallInfo&, const CallInfo&) = default;
};

QDebug operator<<(QDebug debug, const CallInfo& info);

// What CallServiceState::copyWith replaces; an absent member keeps the current value, so a
// copy never clears the call record or the error text.
struct CallServiceStateChanges {
    std::optional<CallState> state;
    std::optional<CallInfo> callInfo;
    std::optional<bool> isMuted;
    std::optional<bool> isSpeakerOn;
    std::optional<bool> isVideoEnabled;
    std::optional<bool> isRemoteVideoEnabled;
    std::optional<bool> isMinimized;
    std::optional<QString> errorMessage;
};

// The snapshot the call controller publishes; the default value is the initial one.
struct CallServiceState {
    CallState state = CallState::idle;
    std::optional<CallInfo> callInfo;
    bool isMuted = false;
    // The loudspeaker route chosen when the call started: on for video, off for voice.
    bool isSpeakerOn = false;
    bool isVideoEnabled = true;
    bool isRemoteVideoEnabled = true;
    // The call view is minimised to the floating chip.
    bool isMinimized = false;
    // The last user-facing failure text; only the reset clears it.
    std::optional<QString> errorMessage;

    // Connecting or connected: the call screen's phases.
    bool isActive() const { return state == CallState::connecting || state == CallState::connected; }
    CallServiceState copyWith(const CallServiceStateChanges& changes) const;

    friend bool operator==(const CallServiceState&, const CallServiceState&) = default;
};

QDebug operator<<(QDebug debug, const CallServiceState& state);

// ---- reading the server's call data -----------------------------------------------------

// The first of `keys` whose value, as trimmed text, is not empty; else the empty text.
QString firstStringValue(const QJsonObject& data, std::initializer_list<QString> keys);
// "rtc_provider", else "provider"; when both are empty the fallback, else the configured
// provider; normalised.
QString providerFromData(const QJsonObject& data, const std::optional<QString>& fallback,
                         const QString& configuredProvider);
// Whether a LiveKit server URL may carry the call's token: wss, or ws to a loopback host. Any
// other counts as absent.
bool isUsableLiveKitUrl(const QString& url);
// "server_url", else "livekit_server_url", each only when usable; else the configured LiveKit
// URL.
std::optional<QString> serverUrlFromData(const QJsonObject& data,
                                         const std::optional<QString>& configuredLiveKitUrl);
// A frame's number: an integer as it is, another number truncated toward zero, anything else
// as text parsed as a decimal integer; nothing when missing or not readable.
std::optional<qint64> intValue(const QJsonValue& value);
// "call_id", else "callId", read by intValue.
std::optional<qint64> callIdFromPayload(const QJsonObject& payload);
// A reply's number ("call_id", "agora_uid"): an integer as it is, anything else as text parsed
// as a decimal integer; 0 when missing or not readable.
qint64 replyIntValue(const QJsonValue& value);

// The outgoing call from the data of the "/call/create" reply and what the caller gave.
struct OutgoingCallRequest {
    std::optional<QString> peerAvatar;
    QString peerName;
    QString peerUserId;
    CallType callType = CallType::voice;
};
CallInfo callInfoFromCreateReply(const QJsonObject& data, const OutgoingCallRequest& request,
                                 const QString& configuredProvider,
                                 const std::optional<QString>& configuredLiveKitUrl);
// The ringing call of an "incoming_call" payload or a tapped call notification; nothing when
// the channel name is empty, "caller_id" is missing or empty, or "caller_name" is missing.
std::optional<CallInfo> incomingCallInfoFromPayload(const QJsonObject& payload,
                                                    const QString& configuredProvider,
                                                    const std::optional<QString>& configuredLiveKitUrl);
// The answered call: `held` with the media data of the "/call/accept" reply.
CallInfo callInfoFromAcceptReply(const CallInfo& held, const QJsonObject& data,
                                 const std::optional<QString>& configuredLiveKitUrl);

// A frame's data as a map: an object as it is, non-blank text holding a JSON object decoded;
// nothing otherwise.
std::optional<QJsonObject> asStringKeyMap(const QJsonValue& value);
// A frame for the log, without its values: "type=<type> keys=<sorted keys of the frame and its
// data>"; "keys=-" for an empty frame.
QString sensitiveMapSummary(const QJsonObject& frame);

}  // namespace zuvaro::app
