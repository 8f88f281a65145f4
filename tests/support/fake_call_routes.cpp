// The call family of the double, over call records between two users (see CallState):
//   GET    /api/v1/call/config                       CallState::config, else the defaults
//   POST   /api/v1/call/create {"target_user_id", "call_type"}
//          a new "calling" record; "incoming_call" to the callee with the payload in "data";
//          data {"call_id", the caller's media keys}
//   POST   /api/v1/call/accept {"call_id"}           the callee, while calling: "connected";
//          "call_accepted" to the caller; data {"call_id", the callee's media keys}
//   POST   /api/v1/call/reject {"call_id", "reason"} the callee, while calling: "call_rejected"
//   POST   /api/v1/call/end {"call_id", "reason"}    either party, while held: "call_ended"
//   DELETE /api/v1/call/{id}                         the caller, while calling: "call_cancelled"
//   POST   /api/v1/call/heartbeat {"call_id"}        data {"active": whether the record holds}
//   GET    /api/v1/call/active                       the user's held call, or {"active": false}
//   GET    /api/v1/user/blocked/check?user_id=       data {"is_blocked"}
// Each ending pushes its frame {"type", "data": {"call_id", "reason"}} to the other party.
// A call id the user is no party of is 404; a call in another status 409. A test's own
// activeCalls entry stands in for the records in GET /call/active, and /call/end or DELETE of
// its call id clears it.
#include "tests/support/fake_call_routes.h"

#include "tests/support/fake_route_helpers.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

// Serves the start time of new records only. The automatic answer and hang-up run on real timers,
// so a test that fixes `now` does not hold them back.
QDateTime callNow(const CallState& calls) {
    return calls.now ? calls.now() : QDateTime::currentDateTimeUtc();
}

// The call's media values for the user, with the test's own keys over them.
QJsonObject mediaKeysOf(FakeService& service, qint64 callId, qint64 userId) {
    QJsonObject keys =
        withMediaKeys(callMediaDefaults(service, callId, userId), service.familyState<CallState>().mediaKeys);
    // Inserted last, so the test's keys can neither replace nor remove the call id.
    keys.insert(u"call_id"_s, callId);
    return keys;
}

// Declared ahead because createRecord starts it.
void scheduleAutoAnswer(FakeService& service, qint64 callId, const CallState::AutoAnswer& rule);

// The one way a record comes to be, shared by the create route, placeCall and the call back on a
// message. It stores the record, tells the callee and then starts the automatic answer if the
// callee has one.
qint64 createRecord(FakeService& service, qint64 callerId, qint64 calleeId, const QString& callType) {
    CallState& calls = service.familyState<CallState>();
    CallRecord record;
    record.id = calls.nextCallId++;
    record.callerId = callerId;
    record.calleeId = calleeId;
    // Anything but exactly "video" becomes a voice call, an empty or missing type included.
    record.callType = callType == u"video"_s ? u"video"_s : u"voice"_s;
    record.status = u"calling"_s;
    record.startTime = callNow(calls);
    // Stored before the frame goes out, so whoever reacts to "incoming_call" finds the record.
    calls.records.insert(record.id, record);

    // Built for the callee: identity and token are the callee's own, while the caller gets a
    // separate set in the create reply. The fields added below go over the test's media keys of
    // the same name.
    QJsonObject payload = mediaKeysOf(service, record.id, calleeId);
    const QJsonObject caller = service.store().user(callerId);
    // Goes out as text, unlike "call_id", which is a number.
    payload.insert(u"caller_id"_s, QString::number(callerId));
    payload.insert(u"caller_name"_s, displayNameOf(service.store(), callerId));
    if (caller.contains(u"avatar"_s))
        payload.insert(u"caller_avatar"_s, caller.value(u"avatar"_s));
    payload.insert(u"call_type"_s, record.callType);
    pushCallFrame(service, calleeId, u"incoming_call"_s, payload);
    // Even with a delay of 0 ms the answer waits for the event loop, so "call_accepted" comes
    // after "incoming_call" and after this function has returned the id.
    if (calls.autoAnswer.contains(calleeId))
        scheduleAutoAnswer(service, record.id, calls.autoAnswer.value(calleeId));
    return record.id;
}

// The answer and the hang-up of an account that answers by itself, on the double's own timers.
void scheduleAutoAnswer(FakeService& service, qint64 callId, const CallState::AutoAnswer& rule) {
    // The service is also the context object of both timers, so neither callback runs once it is
    // destroyed.
    const QPointer<FakeService> alive(&service);
    // The rule is captured by value: createRecord passes a temporary, and a later setAutoAnswer
    // does not alter a call already under way. With 200 ms and 1000 ms the call is accepted at
    // about 200 ms and ended at about 1200 ms.
    QTimer::singleShot(rule.answerAfter, &service, [alive, callId, rule] {
        if (!alive)
            return;
        CallState& calls = alive->familyState<CallState>();
        const auto it = calls.records.find(callId);
        // The call may have been cancelled, rejected or accepted through the routes during the
        // wait; then nothing is sent and no hang-up is scheduled.
        if (it == calls.records.end() || it->status != u"calling"_s)
            return;
        it->status = u"connected"_s;
        pushCallFrame(*alive, it->callerId, u"call_accepted"_s, QJsonObject{{u"call_id"_s, callId}});
        // The hang-up delay starts at the acceptance, not at the creation of the call.
        QTimer::singleShot(rule.hangUpAfter, alive.data(), [alive, callId] {
            if (!alive)
                return;
            // Looked up anew by id, since the iterator from the outer callback may not outlive
            // changes to the map in between.
            CallRecord& record = alive->familyState<CallState>().records[callId];
            // If either party has already ended the call, a second "call_ended" would be wrong, so
            // the record is left as it is.
            if (record.status != u"connected"_s)
                return;
            record.status = u"ended"_s;
            record.endReason = u"hangup"_s;
            // Only the caller is told, because the callee is the account that hung up by itself.
            pushCallFrame(*alive, record.callerId, u"call_ended"_s,
                          QJsonObject{{u"call_id"_s, callId}, {u"reason"_s, u"hangup"_s}});
        });
    });
}

// "call me" or "video call me" sent to an account that answers by itself in a private chat:
// it calls the sender back.
void callBackOnRequest(FakeService& service, const RecordedRequest& request) {
    // This runs for each request the service reports, so everything but a message send leaves at
    // once.
    if (request.method != "POST" || request.path != u"/api/v1/message/send"_s)
        return;
    QByteArray token = request.header("Authorization");
    if (!token.startsWith("Bearer "))
        return;
    // The recorded request is raw, so the sender is worked out here from the bearer token. An
    // unknown token leaves `sender` empty and ends the matter below.
    const std::optional<qint64> sender =
        service.store().userForToken(QString::fromUtf8(token.mid(int(qstrlen("Bearer ")))));
    const QJsonObject body = request.jsonObject();
    // A missing or wrongly typed field on the way gives an empty text, which matches nothing. The
    // whole text has to match: " Call Me " does, "call me now" does not.
    const QString text = body.value(u"content"_s).toObject().value(u"text"_s).toString().trimmed().toLower();
    if (!sender || (text != u"call me"_s && text != u"video call me"_s))
        return;
    const std::optional<qint64> chatId = idOf(body.value(u"chat_id"_s));
    if (!chatId)
        return;
    const QJsonObject chat = service.store().chat(*chatId);
    // Chats of type 1 are the private ones; in others the same words are ignored.
    if (chat.value(u"type"_s).toInt() != 1)
        return;
    const CallState& calls = service.familyState<CallState>();
    for (const QJsonValue& member : chat.value(u"members"_s).toArray()) {
        // A member may be listed as an object with "user_id" or as the bare id.
        const std::optional<qint64> id =
            idOf(member.isObject() ? member.toObject().value(u"user_id"_s) : member);
        // The sender is skipped, so an automatic account that writes these words does not call
        // itself.
        if (!id || *id == *sender || !calls.autoAnswer.contains(*id))
            continue;
        const QString type = text == u"video call me"_s ? u"video"_s : u"voice"_s;
        const QPointer<FakeService> alive(&service);
        // The roles turn round: whoever sent the message becomes the callee. Plain ids are copied
        // because the request and the loop variables are gone when the timer fires.
        const qint64 callee = *sender;
        const qint64 caller = *id;
        // After the send's answer, as a person would.
        QTimer::singleShot(500, &service, [alive, caller, callee, type] {
            if (alive)
                createRecord(*alive, caller, callee, type);
        });
        // The first matching member is enough, so one message leads to at most one call.
        return;
    }
}

// The user's record `callId`, or the refusal.
std::optional<FakeReply> refuseUnlessParty(const CallState& calls, qint64 userId,
                                           std::optional<qint64> callId) {
    // An unreadable id is treated like an unknown one. A record of two other users gives the same
    // 404, so the reply does not tell whether that call exists. An empty result means the user is
    // a party and `*callId` may be used.
    const auto it = callId ? calls.records.constFind(*callId) : calls.records.constEnd();
    if (it == calls.records.constEnd() || (it->callerId != userId && it->calleeId != userId))
        return FakeReply::failure(404, u"call not found"_s);
    return std::nullopt;
}

// Ends the record for the user and tells the other party with `frame`.
FakeReply endRecord(FakeService& service, qint64 userId, qint64 callId, const QString& frame,
                    const QString& reason) {
    // The caller must have checked the party and the status before: operator[] would add a blank
    // record for an unknown id, and nothing here stops a call from ending twice.
    CallRecord& record = service.familyState<CallState>().records[callId];
    record.status = u"ended"_s;
    record.endReason = reason;
    QJsonObject data{{u"call_id"_s, callId}};
    // An empty reason leaves the key out instead of sending an empty text.
    if (!reason.isEmpty())
        data.insert(u"reason"_s, reason);
    // The frame goes to whichever party did not act. If user 7 called user 9 and 9 ends the call,
    // 7 is told.
    pushCallFrame(service, record.callerId == userId ? record.calleeId : record.callerId, frame, data);
    return FakeReply::ok();
}

// A test's own active entry with that id, cleared; true when there was one.
bool clearActiveEntry(CallState& calls, qint64 userId, std::optional<qint64> callId) {
    const auto it = calls.activeCalls.constFind(userId);
    // The test for an empty `callId` has to stay: two empty optionals compare equal, so an
    // unreadable id would otherwise match an entry that has no "call_id".
    if (!callId || it == calls.activeCalls.constEnd() || idOf(it->value(u"call_id"_s)) != callId)
        return false;
    calls.activeCalls.remove(userId);
    return true;
}

// A test's entry is returned exactly as set and hides the records, even when it says the user has
// no call.
QJsonObject activeCallOf(const CallState& calls, qint64 userId) {
    if (calls.activeCalls.contains(userId))
        return calls.activeCalls.value(userId);
    // The newest held call of the user.
    for (auto it = calls.records.constEnd(); it != calls.records.constBegin();) {
        --it;
        if (!it->isHeld() || (it->callerId != userId && it->calleeId != userId))
            continue;
        return QJsonObject{{u"active"_s, true},
                           {u"status"_s, it->status},
                           {u"role"_s, it->callerId == userId ? u"caller"_s : u"callee"_s},
                           {u"call_id"_s, it->id},
                           {u"start_time"_s, isoUtc(it->startTime)}};
    }
    return QJsonObject{{u"active"_s, false}};
}

}  // namespace

QString rtcServerUrl(const FakeService& service) {
    QUrl url = service.baseUrl();
    // Only the scheme and path change, so host and port follow the service's HTTP address.
    url.setScheme(u"ws"_s);
    url.setPath(u"/rtc"_s);
    return url.toString();
}

QJsonObject callConfigDefaults(const FakeService& service) {
    return QJsonObject{{u"enabled"_s, true},
                       {u"app_id"_s, u"fake-agora-app"_s},
                       {u"rtc_provider"_s, u"livekit"_s},
                       {u"livekit_server_url"_s, rtcServerUrl(service)}};
}

QJsonObject callMediaDefaults(const FakeService& service, qint64 callId, qint64 userId) {
    // Both parties of a call get the same channel but their own identity and token. For call 3,
    // users 7 and 9 share "call_3", with "rtc-token-3-7" for one and "rtc-token-3-9" for the
    // other.
    const QString channel = u"call_"_s + QString::number(callId);
    return QJsonObject{
        {u"rtc_provider"_s, u"livekit"_s},
        {u"app_id"_s, u"fake-agora-app"_s},
        {u"server_url"_s, rtcServerUrl(service)},
        {u"channel_name"_s, channel},
        {u"room_name"_s, channel},
        {u"agora_uid"_s, userId},
        {u"identity"_s, QString(u"user-"_s + QString::number(userId))},
        {u"token"_s, QString(u"rtc-token-"_s + QString::number(callId) + u"-"_s + QString::number(userId))},
    };
}

// Works on its own copy of `data`. Only null removes a key; an empty text is put in as a value, so
// a test can send either a blank or a missing field.
QJsonObject withMediaKeys(QJsonObject data, const QJsonObject& keys) {
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        if (it.value().isNull())
            data.remove(it.key());
        else
            data.insert(it.key(), it.value());
    }
    return data;
}

int pushCallFrame(FakeService& service, qint64 userId, const QString& type, const QJsonObject& data,
                  CallFrameData form) {
    // With `absent` the frame keeps only its type. With `jsonText` the data is a string holding
    // compact JSON, which the client has to parse a second time.
    QJsonObject frame{{u"type"_s, type}};
    if (form == CallFrameData::object)
        frame.insert(u"data"_s, data);
    else if (form == CallFrameData::jsonText)
        frame.insert(u"data"_s, QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)));
    return service.realtime().pushFrameToUser(userId, frame);
}

void setAutoAnswer(FakeService& service, qint64 userId, std::chrono::milliseconds answerAfter,
                   std::chrono::milliseconds hangUpAfter) {
    CallState& calls = service.familyState<CallState>();
    // A second call for the same user replaces the earlier delays.
    calls.autoAnswer.insert(userId, CallState::AutoAnswer{answerAfter, hangUpAfter});
    // The signal is connected once per service. A connection for each account would run the
    // handler several times per message and place several calls. Accounts added later are still
    // covered, as the handler reads the rules on each request.
    if (calls.watchingCallRequests)
        return;
    calls.watchingCallRequests = true;
    QObject::connect(&service, &FakeService::requestReceived, &service,
                     [&service](const RecordedRequest& request) { callBackOnRequest(service, request); });
}

// Unlike the create route, this does not look the callee up in the store first.
qint64 placeCall(FakeService& service, qint64 callerId, qint64 calleeId, const QString& callType) {
    return createRecord(service, callerId, calleeId, callType);
}

void registerCallRoutes(FakeService& service) {
    // The handlers read `*request.userId` without a check, so those that do must stay wrapped in
    // requireAuth. The state is read on each request, so a test may change it after the routes are
    // registered.
    service.registerRoute("GET", u"/api/v1/call/config"_s, requireAuth([&service](const FakeRequest&) {
                              const std::optional<QJsonObject>& config =
                                  service.familyState<CallState>().config;
                              // A config set by the test replaces the defaults as a whole; nothing
                              // is merged.
                              return FakeReply::ok(config ? *config : callConfigDefaults(service));
                          }));
    service.registerRoute(
        "POST", u"/api/v1/call/create"_s, requireAuth([&service](const FakeRequest& request) {
            const QJsonObject body = request.json.toObject();
            const std::optional<qint64> target = idOf(body.value(u"target_user_id"_s));
            if (!target || service.store().user(*target).isEmpty())
                return FakeReply::failure(404, u"user not found"_s);
            // The callee's "incoming_call" is pushed in here, before the caller's reply is built.
            const qint64 id =
                createRecord(service, *request.userId, *target, body.value(u"call_type"_s).toString());
            return FakeReply::ok(mediaKeysOf(service, id, *request.userId));
        }));
    service.registerRoute(
        "POST", u"/api/v1/call/accept"_s, requireAuth([&service](const FakeRequest& request) {
            CallState& calls = service.familyState<CallState>();
            const std::optional<qint64> id = idOf(request.json.toObject().value(u"call_id"_s));
            // Has to come before `calls.records[*id]`: it ensures that the id is set and the
            // record exists, so operator[] adds nothing.
            if (std::optional<FakeReply> refused = refuseUnlessParty(calls, *request.userId, id))
                return *refused;
            CallRecord& record = calls.records[*id];
            // The role is checked before the status, so a caller who tries to accept gets 403 even
            // when the call is already over.
            if (record.calleeId != *request.userId)
                return FakeReply::failure(403, u"only the callee answers"_s);
            if (record.status != u"calling"_s)
                return FakeReply::failure(409, u"call is not ringing"_s);
            record.status = u"connected"_s;
            // Carries no media keys, since the caller had its own in the create reply.
            pushCallFrame(service, record.callerId, u"call_accepted"_s, QJsonObject{{u"call_id"_s, *id}});
            return FakeReply::ok(mediaKeysOf(service, *id, *request.userId));
        }));
    service.registerRoute(
        "POST", u"/api/v1/call/reject"_s, requireAuth([&service](const FakeRequest& request) {
            CallState& calls = service.familyState<CallState>();
            const QJsonObject body = request.json.toObject();
            const std::optional<qint64> id = idOf(body.value(u"call_id"_s));
            if (std::optional<FakeReply> refused = refuseUnlessParty(calls, *request.userId, id))
                return *refused;
            // A connected call can no longer be rejected; it has to go through /call/end.
            if (calls.records[*id].status != u"calling"_s)
                return FakeReply::failure(409, u"call is not ringing"_s);
            return endRecord(service, *request.userId, *id, u"call_rejected"_s,
                             body.value(u"reason"_s).toString());
        }));
    service.registerRoute(
        "POST", u"/api/v1/call/end"_s, requireAuth([&service](const FakeRequest& request) {
            CallState& calls = service.familyState<CallState>();
            const QJsonObject body = request.json.toObject();
            const std::optional<qint64> id = idOf(body.value(u"call_id"_s));
            // Tried before the records, because the test's entry may carry an id that has no
            // record and would get 404 below. No frame is pushed, and a record with the same id
            // stays as it is.
            if (clearActiveEntry(calls, *request.userId, id))
                return FakeReply::ok();
            if (std::optional<FakeReply> refused = refuseUnlessParty(calls, *request.userId, id))
                return *refused;
            // Ringing and connected calls both pass, so a second end of the same call gets 409.
            if (!calls.records[*id].isHeld())
                return FakeReply::failure(409, u"call has ended"_s);
            return endRecord(service, *request.userId, *id, u"call_ended"_s,
                             body.value(u"reason"_s).toString());
        }));
    service.registerRoute(
        "DELETE", u"/api/v1/call/{id}"_s, requireAuth([&service](const FakeRequest& request) {
            CallState& calls = service.familyState<CallState>();
            const std::optional<qint64> id = idOf(request.pathArg(u"id"_s));
            // As in /call/end, the test's own entry goes first.
            if (clearActiveEntry(calls, *request.userId, id))
                return FakeReply::ok();
            if (std::optional<FakeReply> refused = refuseUnlessParty(calls, *request.userId, id))
                return *refused;
            const CallRecord& record = calls.records[*id];
            if (record.callerId != *request.userId)
                return FakeReply::failure(403, u"only the caller withdraws"_s);
            if (record.status != u"calling"_s)
                return FakeReply::failure(409, u"call is not ringing"_s);
            // A withdrawal has no reason, so the frame's data holds just the call id.
            return endRecord(service, *request.userId, *id, u"call_cancelled"_s, QString());
        }));
    service.registerRoute(
        "POST", u"/api/v1/call/heartbeat"_s, requireAuth([&service](const FakeRequest& request) {
            const CallState& calls = service.familyState<CallState>();
            const std::optional<qint64> id = idOf(request.json.toObject().value(u"call_id"_s));
            // A refusal is turned into false here: a heartbeat for an unknown or foreign call
            // answers "active": false, not 404.
            const bool held =
                id && !refuseUnlessParty(calls, *request.userId, id) && calls.records.value(*id).isHeld();
            const QJsonObject entry = calls.activeCalls.value(*request.userId);
            // The entry counts only if it says "active": true and names this very call. The check
            // of `id` keeps two missing ids from comparing equal.
            const bool ownEntry =
                id && entry.value(u"active"_s).toBool() && idOf(entry.value(u"call_id"_s)) == id;
            return FakeReply::ok(QJsonObject{{u"active"_s, held || ownEntry}});
        }));
    service.registerRoute(
        "GET", u"/api/v1/call/active"_s, requireAuth([&service](const FakeRequest& request) {
            return FakeReply::ok(activeCallOf(service.familyState<CallState>(), *request.userId));
        }));
    service.registerRoute(
        "GET", u"/api/v1/user/blocked/check"_s, requireAuth([&service](const FakeRequest& request) {
            const QString userId = request.query.queryItemValue(u"user_id"_s, QUrl::FullyDecoded);
            // Ids are compared as text, so the query must spell the id as the test stored it. Only
            // the asking user's own blocks count, and a user without any gets false.
            const bool blocked =
                service.familyState<CallState>().blocked.value(*request.userId).contains(userId);
            return FakeReply::ok(QJsonObject{{u"is_blocked"_s, blocked}});
        }));
}

}  // namespace zuvaro::testing
