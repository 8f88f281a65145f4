/*
 * Turns the server's loosely typed JSON (create replies, accept replies and ringing payloads) into
 * CallInfo records, and makes the changed copies and log texts of call records and snapshots. The
 * three builders at the end of the reading half share the small readers above them, which treat a
 * missing, null or blank field as absent and move on to the next key or to a fallback. The
 * configured provider and LiveKit URL arrive as arguments, and nothing read is kept between calls.
 * A ringing payload can be refused as a whole, while the create and accept replies always give a
 * record, with empty or earlier values where a field was absent.
 */
#include "app/features/call/services/call_models.h"

#include "app/core/services/api/api_config.h"
#include "app/core/services/api/endpoint_config.h"
#include "app/core/services/rtc/rtc_provider_name.h"
#include "framework/json.h"

#include <QDebug>
#include <QJsonDocument>
#include <QSet>
#include <QStringList>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

QString callStateName(CallState state) {
    switch (state) {
        case CallState::idle:
            return u"idle"_s;
        case CallState::outgoing:
            return u"outgoing"_s;
        case CallState::incoming:
            return u"incoming"_s;
        case CallState::connecting:
            return u"connecting"_s;
        case CallState::connected:
            return u"connected"_s;
    }
    // Reached only for a value outside the enumerators. The switch has no default, so a compiler
    // that checks enum switches can point out a newly added phase.
    return QString();
}

QDebug operator<<(QDebug debug, CallState state) {
    QDebugStateSaver saver(debug);
    debug.noquote() << "CallState::" << callStateName(state);
    return debug;
}

// Plain fields take the value inside the optional, optional fields take the optional itself, and
// both are touched only when the change is present. A copy can therefore not clear serverUrl or
// remoteUid, but a present empty text does overwrite, for example an identity.
CallInfo CallInfo::copyWith(const CallInfoChanges& changes) const {
    CallInfo copy = *this;
    if (changes.channelName)
        copy.channelName = *changes.channelName;
    if (changes.roomName)
        copy.roomName = *changes.roomName;
    if (changes.rtcProvider)
        copy.rtcProvider = *changes.rtcProvider;
    if (changes.serverUrl)
        copy.serverUrl = changes.serverUrl;
    if (changes.identity)
        copy.identity = *changes.identity;
    if (changes.remoteIdentity)
        copy.remoteIdentity = changes.remoteIdentity;
    if (changes.remoteUid)
        copy.remoteUid = changes.remoteUid;
    if (changes.connectTime)
        copy.connectTime = changes.connectTime;
    return copy;
}

// Writes the id, peer, kind, provider and direction, and the remote uid when known. The channel,
// room, server URL and identity are left out of the log text.
QDebug operator<<(QDebug debug, const CallInfo& info) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "CallInfo(";
    if (info.callId)
        debug << *info.callId;
    else
        debug << "no id";
    debug << ", " << info.peerUserId << ", " << info.peerName << ", " << (info.isVideo() ? "video" : "voice")
          << ", " << info.rtcProvider << (info.isOutgoing ? ", outgoing" : ", incoming");
    if (info.remoteUid)
        debug << ", remoteUid " << *info.remoteUid;
    if (info.connectTime)
        debug << ", connected";
    debug << ')';
    return debug;
}

// A caller that must clear the error or the call works around the copy:
// CallService::_publishCallPhase resets errorMessage on the result, and _resetState starts from a
// default snapshot instead.
CallServiceState CallServiceState::copyWith(const CallServiceStateChanges& changes) const {
    CallServiceState copy = *this;
    if (changes.state)
        copy.state = *changes.state;
    if (changes.callInfo)
        copy.callInfo = changes.callInfo;
    if (changes.isMuted)
        copy.isMuted = *changes.isMuted;
    if (changes.isSpeakerOn)
        copy.isSpeakerOn = *changes.isSpeakerOn;
    if (changes.isVideoEnabled)
        copy.isVideoEnabled = *changes.isVideoEnabled;
    if (changes.isRemoteVideoEnabled)
        copy.isRemoteVideoEnabled = *changes.isRemoteVideoEnabled;
    if (changes.isMinimized)
        copy.isMinimized = *changes.isMinimized;
    if (changes.errorMessage)
        copy.errorMessage = changes.errorMessage;
    return copy;
}

QDebug operator<<(QDebug debug, const CallServiceState& state) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "CallServiceState(" << state.state;
    if (state.callInfo)
        debug << ", " << *state.callInfo;
    debug << ", muted " << state.isMuted << ", speaker " << state.isSpeakerOn << ", video "
          << state.isVideoEnabled << ", remote video " << state.isRemoteVideoEnabled << ", minimized "
          << state.isMinimized;
    if (state.errorMessage)
        debug << ", error " << *state.errorMessage;
    debug << ')';
    return debug;
}

// ---- reading ------------------------------------------------------------------------------

namespace {

// A present value as text; nothing for a missing or null one.
std::optional<QString> presentText(const QJsonValue& value) {
    // QJsonObject::value gives Undefined for a missing key and Null for an explicit null; both
    // count as absent here.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return json::asText(value);
}

std::optional<qint64> parseDecimal(const QString& text) {
    bool ok = false;
    // The whole trimmed text must be a base 10 integer that fits 64 bits: " 42 " gives 42, while
    // "12.5", "0x10" and "" give nothing.
    const qint64 parsed = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

// The channel and room of a reply or payload: the channel is the first of "channel_name",
// "room_name"; the room the first of "room_name", "channel_name", else the channel.
std::pair<QString, QString> channelAndRoom(const QJsonObject& data) {
    // The two lookups use the same keys in opposite order. With channel_name "c" and room_name "r"
    // the result is c and r; with room_name "r" alone it is r for both; with neither, both are
    // empty.
    const QString channel = firstStringValue(data, {u"channel_name"_s, u"room_name"_s});
    QString room = firstStringValue(data, {u"room_name"_s, u"channel_name"_s});
    if (room.isEmpty())
        room = channel;
    return {channel, room};
}

}  // namespace

QString firstStringValue(const QJsonObject& data, std::initializer_list<QString> keys) {
    for (const QString& key : keys) {
        const std::optional<QString> text = presentText(data.value(key));
        // A blank value does not end the search: with channel_name "  " and room_name " r1 " the
        // channel lookup returns "r1".
        if (text && !text->trimmed().isEmpty())
            return text->trimmed();
    }
    return QString();
}

QString providerFromData(const QJsonObject& data, const std::optional<QString>& fallback,
                         const QString& configuredProvider) {
    QString provider = firstStringValue(data, {u"rtc_provider"_s, u"provider"_s});
    // A fallback that is present wins over the configured provider even when its text is empty.
    // Whichever source is used, the result is normalised below.
    if (provider.isEmpty())
        provider = fallback.value_or(configuredProvider);
    return rtc::normalizeRtcProvider(provider);
}

bool isUsableLiveKitUrl(const QString& url) {
    return api::isSafeEndpointUrl(url.trimmed(), u"wss"_s, u"ws"_s);
}

std::optional<QString> serverUrlFromData(const QJsonObject& data,
                                         const std::optional<QString>& configuredLiveKitUrl) {
    // The keys are tried one at a time, not in one firstStringValue call, so that an unusable
    // server_url does not hide a usable livekit_server_url. The configured URL at the end is
    // returned without being checked here.
    for (const QString& key : {u"server_url"_s, u"livekit_server_url"_s}) {
        const QString url = firstStringValue(data, {key});
        if (!url.isEmpty() && isUsableLiveKitUrl(url))
            return url;
    }
    return configuredLiveKitUrl;
}

std::optional<qint64> intValue(const QJsonValue& value) {
    if (json::isInteger(value))
        return qint64(value.toDouble());
    // Only a JSON number is truncated: 12.9 gives 12, but the text "12.9" goes to parseDecimal and
    // gives nothing.
    if (value.isDouble())
        return json::truncatedInteger(value.toDouble());
    const std::optional<QString> text = presentText(value);
    return text ? parseDecimal(*text) : std::nullopt;
}

std::optional<qint64> callIdFromPayload(const QJsonObject& payload) {
    const QJsonValue id = payload.value(u"call_id"_s);
    // The second key is read only when call_id is missing or null. A call_id that is present but
    // unreadable, such as "abc", gives nothing even if callId holds a number.
    if (id.isUndefined() || id.isNull())
        return intValue(payload.value(u"callId"_s));
    return intValue(id);
}

qint64 replyIntValue(const QJsonValue& value) {
    // Unlike intValue, there is no truncating step: a number that is not an integer goes through
    // its text, which parseDecimal takes only as a whole integer.
    if (json::isInteger(value))
        return qint64(value.toDouble());
    const std::optional<QString> text = presentText(value);
    return text ? parseDecimal(*text).value_or(0) : 0;
}

CallInfo callInfoFromCreateReply(const QJsonObject& data, const OutgoingCallRequest& request,
                                 const QString& configuredProvider,
                                 const std::optional<QString>& configuredLiveKitUrl) {
    const auto [channel, room] = channelAndRoom(data);
    CallInfo info;
    // Set in each case, to 0 when unreadable. CallService sends its by-id requests only for ids
    // above 0, so such a call ends without telling the server.
    info.callId = replyIntValue(data.value(u"call_id"_s));
    info.channelName = channel;
    info.roomName = room;
    info.rtcProvider = providerFromData(data, std::nullopt, configuredProvider);
    info.serverUrl = serverUrlFromData(data, configuredLiveKitUrl);
    info.identity = firstStringValue(data, {u"identity"_s, u"livekit_identity"_s});
    // The peer and the kind come from what the caller asked for; the reply is not read for them.
    info.peerUserId = request.peerUserId;
    info.peerName = request.peerName;
    info.peerAvatar = request.peerAvatar;
    info.callType = request.callType;
    info.isOutgoing = true;
    return info;
}

std::optional<CallInfo> incomingCallInfoFromPayload(const QJsonObject& payload,
                                                    const QString& configuredProvider,
                                                    const std::optional<QString>& configuredLiveKitUrl) {
    const auto [channel, room] = channelAndRoom(payload);
    const std::optional<QString> callerId = presentText(payload.value(u"caller_id"_s));
    const std::optional<QString> callerName = presentText(payload.value(u"caller_name"_s));
    // An empty caller_name is accepted, a missing or null one is not. The channel is empty only
    // when channel_name and room_name are both absent or blank.
    if (channel.isEmpty() || !callerId || callerId->isEmpty() || !callerName)
        return std::nullopt;
    CallInfo info;
    // May stay absent. The call still rings, but it can then be neither recognised as a duplicate
    // nor rejected at the server.
    info.callId = callIdFromPayload(payload);
    info.channelName = channel;
    info.roomName = room;
    info.rtcProvider = providerFromData(payload, std::nullopt, configuredProvider);
    info.serverUrl = serverUrlFromData(payload, configuredLiveKitUrl);
    info.identity = firstStringValue(payload, {u"identity"_s, u"livekit_identity"_s});
    info.peerUserId = *callerId;
    info.peerName = *callerName;
    const std::optional<QString> avatar = presentText(payload.value(u"caller_avatar"_s));
    if (avatar && !avatar->isEmpty())
        info.peerAvatar = api::ApiConfig::getMediaUrl(*avatar);
    // Only the exact text "video" makes a video call; "Video", a number or a missing field gives a
    // voice call.
    info.callType =
        payload.value(u"call_type"_s).toString() == u"video"_s ? CallType::video : CallType::voice;
    info.isOutgoing = false;
    return info;
}

CallInfo callInfoFromAcceptReply(const CallInfo& held, const QJsonObject& data,
                                 const std::optional<QString>& configuredLiveKitUrl) {
    QString channel = firstStringValue(data, {u"channel_name"_s, u"room_name"_s});
    QString room = firstStringValue(data, {u"room_name"_s, u"channel_name"_s});
    // The order is the reply's URL, the configured one, then the held one, which counts only when
    // the first two give nothing.
    std::optional<QString> url = serverUrlFromData(data, configuredLiveKitUrl);
    if (!url)
        url = held.serverUrl;
    CallInfoChanges changes;
    changes.channelName = channel.isEmpty() ? held.channelName : channel;
    changes.roomName = room.isEmpty() ? held.roomName : room;
    changes.rtcProvider = providerFromData(data, held.rtcProvider, held.rtcProvider);
    changes.serverUrl = url;
    // Unlike the channel and room, the identity has no fallback to the held value: without one in
    // the reply it becomes empty.
    changes.identity = firstStringValue(data, {u"identity"_s, u"livekit_identity"_s});
    return held.copyWith(changes);
}

std::optional<QJsonObject> asStringKeyMap(const QJsonValue& value) {
    if (value.isObject())
        return value.toObject();
    // Data may also arrive as JSON text. Malformed text and other JSON, such as "[1]", give
    // nothing.
    if (value.isString() && !value.toString().trimmed().isEmpty()) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && document.isObject())
            return document.object();
    }
    return std::nullopt;
}

QString sensitiveMapSummary(const QJsonObject& frame) {
    if (frame.isEmpty())
        return u"keys=-"_s;
    // Data that is not an object reads as an empty one, so data sent as text adds no keys of its
    // own.
    const QJsonObject data = frame.value(u"data"_s).toObject();
    QString type = firstStringValue(frame, {u"type"_s});
    if (type.isEmpty())
        type = firstStringValue(data, {u"type"_s});
    if (type.isEmpty())
        type = u"-"_s;
    QSet<QString> keys;
    for (const QString& key : frame.keys())
        keys.insert(key);
    for (const QString& key : data.keys())
        keys.insert(key);
    // The set merges keys found at both levels but has no fixed order, hence the sort. A
    // call_ended frame whose data holds call_id and reason gives "type=call_ended
    // keys=call_id,data,reason,type".
    QStringList sorted(keys.begin(), keys.end());
    sorted.sort();
    return u"type="_s + type + u" keys="_s + sorted.join(u',');
}

}  // namespace zuvaro::app
