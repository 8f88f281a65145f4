#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace zuvaro::testing {

class FakeService;

// One call between two users of the double.
struct CallRecord {
    qint64 id = 0;
    qint64 callerId = 0;
    qint64 calleeId = 0;
    QString callType;  // "voice" or "video"
    QString status;    // "calling", "connected" or "ended"
    QDateTime startTime;
    QString endReason;

    bool isHeld() const {
        return status == QStringLiteral("calling") || status == QStringLiteral("connected");
    }
};

// The call family's state beside the store (FakeService::familyState<CallState>()).
struct CallState {
    // The calls, by id; POST /call/create adds them, the other routes end or connect them.
    QMap<qint64, CallRecord> records;
    qint64 nextCallId = 1;
    // What GET /call/active reports for a user, in place of what the records say
    // ("active", "status", "role", "call_id", "start_time"); a test sets it for a server-held
    // call of its own choosing.
    QHash<qint64, QJsonObject> activeCalls;
    // GET /call/config's data; unset: callConfigDefaults().
    std::optional<QJsonObject> config;
    // Put over the media values of the create and accept replies and the "incoming_call"
    // payload (see callMediaDefaults); a key given as null removes the default. Nothing here
    // reads them: they are opaque values of the test's choosing.
    QJsonObject mediaKeys;
    // The users each user blocked (their ids as text), for GET /user/blocked/check.
    QHash<qint64, QSet<QString>> blocked;
    // The start time of new records; empty: the real clock.
    std::function<QDateTime()> now;
    // Users that answer by themselves (setAutoAnswer), by id.
    struct AutoAnswer {
        std::chrono::milliseconds answerAfter{0};
        std::chrono::milliseconds hangUpAfter{0};
    };
    QHash<qint64, AutoAnswer> autoAnswer;
    bool watchingCallRequests = false;
};

// The double's own media server address, where nothing speaks any media protocol:
// "ws://127.0.0.1:<HTTP port>/rtc". The meeting routes hand out the same.
QString rtcServerUrl(const FakeService& service);
// {"enabled": true, "app_id": "fake-agora-app", "rtc_provider": "livekit",
//  "livekit_server_url": rtcServerUrl}.
QJsonObject callConfigDefaults(const FakeService& service);
// What the call `callId` hands `userId` (the caller in the create reply, the callee in the
// payload and the accept reply): "rtc_provider" "livekit", "app_id", "server_url" rtcServerUrl,
// "channel_name" and "room_name" "call_<id>", "agora_uid" the user id, "identity"
// "user-<user id>" and "token" "rtc-token-<call id>-<user id>".
QJsonObject callMediaDefaults(const FakeService& service, qint64 callId, qint64 userId);

// `data` with `keys` over it; a key given as null removes it.
QJsonObject withMediaKeys(QJsonObject data, const QJsonObject& keys);

// The meeting family's media values (FakeService::familyState<MeetingMediaKeys>()), put over
// what the create, join, token and detail replies hand out ("rtc_provider", "app_id",
// "server_url", "channel_name", "room_name", "agora_uid", "identity", "token") as
// withMediaKeys does. By default LiveKit at rtcServerUrl.
struct MeetingMediaKeys {
    QJsonObject keys;
    // Put over `keys` for one meeting, by meeting id: its provider, app id, server and so on.
    QHash<QString, QJsonObject> byMeeting;
    // Told of each set of credentials the join and token routes hand out, with the user they
    // went to (a test grants the fake media rooms their tokens from it).
    std::function<void(qint64 userId, const QJsonObject& credentials)> handedOut;
};

// How the "data" of a call frame goes out.
enum class CallFrameData { object, jsonText, absent };

// Pushes {"type", "data"} to the user's open connections; returns how many got it.
int pushCallFrame(FakeService& service, qint64 userId, const QString& type, const QJsonObject& data,
                  CallFrameData form = CallFrameData::object);

// Makes `userId` an account that answers by itself, on the service side and in real time: a
// call placed to it is accepted after `answerAfter` ("call_accepted" to the caller) and, still
// connected, ended after `hangUpAfter` more ("call_ended" "hangup"). When someone sends it
// "call me" or "video call me" as a plain text in a private chat, it calls them back
// (placeCall) with a voice or video call.
void setAutoAnswer(FakeService& service, qint64 userId, std::chrono::milliseconds answerAfter,
                   std::chrono::milliseconds hangUpAfter);

// `callerId` calls `calleeId` on the double as POST /call/create does: a new record and an
// "incoming_call" to the callee. Returns the call id.
qint64 placeCall(FakeService& service, qint64 callerId, qint64 calleeId, const QString& callType);

}  // namespace zuvaro::testing
