/*
 * Checks a pushed incoming call and turns it into the settings of an Android call notification.
 * The payload is first normalized: alternative key spellings are merged, so the later steps read
 * one fixed set of keys. A payload that lacks an id, a caller or a channel is logged and dropped;
 * an accepted one is built into parameters and handed to the display interface. The functions
 * share no state and leave the payload they are given unchanged.
 */
#include "app/features/call/services/incoming_call_payload.h"

#include "app/features/call/services/call_models.h"
#include "framework/diagnostics.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// A value as text: reals keep their written form ("3.0"), everything else as json::asText.
QString payloadValueText(const json::OrderedJson& value) {
    if (value.type() == json::OrderedJson::Type::Real)
        return json::realText(value.toDouble());
    return json::asText(value.toJsonValue());
}

// The first of two values that is present and not null; null when neither is.
json::OrderedJson firstPresent(const json::OrderedJson& payload, QStringView first, QStringView second) {
    const json::OrderedJson a = payload.value(first);
    return a.isNull() ? payload.value(second) : a;
}

}  // namespace

IncomingCallDisplay::~IncomingCallDisplay() = default;

// Stands in where no notification can be shown: it finishes at once and drops the parameters.
QCoro::Task<void> NoIncomingCallDisplay::showCallkitIncoming(AndroidIncomingCallParams) {
    co_return;
}

// The order of the keys is their priority. Null, missing and blank values are passed over, so a
// caller_name of "  " with a title of "Guest" gives "Guest". The result is trimmed, and empty when
// no key has text.
QString _stringValue(const json::OrderedJson& payload, std::initializer_list<QStringView> keys) {
    for (QStringView key : keys) {
        const json::OrderedJson value = payload.value(key);
        if (value.isNull())
            continue;
        const QString text = payloadValueText(value).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

bool _boolValue(const json::OrderedJson& value) {
    if (value.type() == json::OrderedJson::Type::Boolean)
        return value.toBool();
    if (value.isNull())
        return false;
    // Text counts as true only when it reads "true" in either case; a number 1 or the text "yes"
    // gives false.
    return payloadValueText(value).toLower() == u"true";
}

json::OrderedJson normalizeIncomingCallPayload(const json::OrderedJson& payload) {
    json::OrderedJson normalized = json::OrderedJson::object();
    // Copied first, so keys not dealt with below stay in the result and travel on in the
    // notification's extra data.
    for (const json::OrderedJson::Member& member : payload.members())
        normalized.insert(member.key, member.value);

    // Either sign is enough: call_type "voice" with is_video true is still a video call. The
    // call_type comparison respects case, so "Video" alone gives a voice call.
    const bool video = (!payload.value(u"call_type").isNull() &&
                        payloadValueText(payload.value(u"call_type")) == u"video") ||
                       _boolValue(payload.value(u"is_video"));
    // This and the room name read the same two keys in opposite order. With both present each
    // keeps its own value; with one present both get it.
    const QString channelName = _stringValue(payload, {u"channel_name", u"room_name"});
    QString roomName = _stringValue(payload, {u"room_name", u"channel_name"});
    if (roomName.isEmpty())
        roomName = channelName;
    const QString provider = _stringValue(payload, {u"rtc_provider", u"provider"});
    const QString serverUrl = _stringValue(payload, {u"server_url", u"livekit_server_url"});

    normalized.insert(u"type"_s, u"incoming_call"_s);
    // The id keeps its JSON type, number or text, and is written under both spellings. If neither
    // is present it stays null, which the validity check refuses.
    normalized.insert(u"call_id"_s, firstPresent(payload, u"call_id", u"callId"));
    normalized.insert(u"callId"_s, firstPresent(payload, u"callId", u"call_id"));
    normalized.insert(u"caller_id"_s, _stringValue(payload, {u"caller_id"}));
    normalized.insert(u"caller_name"_s, _stringValue(payload, {u"caller_name", u"title", u"nameCaller"}));
    normalized.insert(u"caller_avatar"_s, _stringValue(payload, {u"caller_avatar", u"avatar"}));
    normalized.insert(u"call_type"_s, video ? u"video"_s : u"voice"_s);
    normalized.insert(u"is_video"_s, video);
    normalized.insert(u"channel_name"_s, channelName);
    normalized.insert(u"room_name"_s, roomName);
    normalized.insert(u"provider"_s, provider);
    normalized.insert(u"rtc_provider"_s, provider);
    normalized.insert(u"server_url"_s, serverUrl);
    normalized.insert(u"livekit_server_url"_s, serverUrl);
    return normalized;
}

bool isIncomingCallPayload(const json::OrderedJson& payload) {
    // Checking the normalized copy lets alternative keys count: callId, caller_id, title and
    // room_name together are enough. Avatar, provider and server URL may be missing.
    const json::OrderedJson normalized = normalizeIncomingCallPayload(payload);
    return normalized.value(u"type").toString() == u"incoming_call" &&
           !normalized.value(u"call_id").isNull() && !normalized.value(u"caller_id").toString().isEmpty() &&
           !normalized.value(u"caller_name").toString().isEmpty() &&
           !normalized.value(u"channel_name").toString().isEmpty();
}

QString _stableAndroidCallKitId(const json::OrderedJson& normalized) {
    // The same call id gives the same notification id, so 42 becomes "call-42" on each delivery. A
    // blank id passes the null check but yields no text here, and then a random UUID is used,
    // which differs each time.
    const QString callId = _stringValue(normalized, {u"call_id", u"callId"});
    if (!callId.isEmpty())
        return u"call-"_s + callId;
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

AndroidIncomingCallParams buildAndroidIncomingCallParams(const json::OrderedJson& payload) {
    // Normalizes for itself, so a caller may pass the payload as it was received.
    const json::OrderedJson normalized = normalizeIncomingCallPayload(payload);
    AndroidIncomingCallParams params;
    params.id = _stableAndroidCallKitId(normalized);
    params.callerName = normalized.value(u"caller_name").toString();
    params.appName = u"Zuvaro"_s;
    const QString avatar = normalized.value(u"caller_avatar").toString();
    // Without an avatar the field is left at its default and not set to an empty text.
    if (!avatar.isEmpty())
        params.avatar = avatar;
    params.handle = params.callerName;
    params.type = normalized.value(u"call_type").toString() == u"video"
                      ? AndroidIncomingCallParams::Kind::video
                      : AndroidIncomingCallParams::Kind::audio;
    // In milliseconds, so half a minute.
    params.durationMs = 30000;
    params.textAccept = u"接听"_s;
    params.textDecline = u"拒绝"_s;
    // Carries the whole normalized payload along with the notification, including keys that have
    // no field of their own here.
    params.extra = normalized;
    params.headers = json::OrderedJson::object();
    params.isCustomNotification = true;
    params.isShowLogo = false;
    params.isShowCallId = false;
    params.ringtonePath = u"system_ringtone_default"_s;
    params.backgroundColor = u"#5865F2"_s;
    params.backgroundUrl = QString();
    params.actionColor = u"#4CAF50"_s;
    params.textColor = u"#FFFFFF"_s;
    params.incomingCallNotificationChannelName = u"来电通知"_s;
    params.missedCallNotificationChannelName = u"未接来电"_s;
    params.isShowFullLockedScreen = true;
    params.isImportant = true;
    return params;
}

QCoro::Task<void> showAndroidIncomingCallFromPayload(json::OrderedJson payload,
                                                     IncomingCallDisplay& display) {
    // The payload is a copy in the coroutine frame, but the display is a reference and must
    // outlive the wait below. A refused payload is logged as a summary, since it holds personal
    // call data.
    if (!isIncomingCallPayload(payload)) {
        debugPrint(u"[CallKit] Invalid incoming call payload: "_s +
                   sensitiveMapSummary(payload.toJsonObject()));
        co_return;
    }
    co_await display.showCallkitIncoming(buildAndroidIncomingCallParams(payload));
}

}  // namespace zuvaro::app
