#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>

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
    // GET /call/config's data.
    QJsonObject config{{QStringLiteral("enabled"), true},
                       {QStringLiteral("app_id"), QStringLiteral("fake-agora-app")},
                       {QStringLiteral("rtc_provider"), QStringLiteral("agora")},
                       {QStringLiteral("livekit_server_url"), QString()}};
    // Put into the create and accept replies and the "incoming_call" payload beside the call
    // id; nothing here reads them. Empty: "channel_name" "call_<id>" and a token.
    QJsonObject mediaKeys;
    // The users each user blocked (their ids as text), for GET /user/blocked/check.
    QHash<qint64, QSet<QString>> blocked;
    // The start time of new records; empty: the real clock.
    std::function<QDateTime()> now;
};

// How the "data" of a call frame goes out.
enum class CallFrameData { object, jsonText, absent };

// Pushes {"type", "data"} to the user's open connections; returns how many got it.
int pushCallFrame(FakeService& service, qint64 userId, const QString& type, const QJsonObject& data,
                  CallFrameData form = CallFrameData::object);

// `callerId` calls `calleeId` on the double as POST /call/create does: a new record and an
// "incoming_call" to the callee. Returns the call id.
qint64 placeCall(FakeService& service, qint64 callerId, qint64 calleeId, const QString& callType);

}  // namespace zuvaro::testing
