// The meeting family of the double: group meetings of a chat, in memory. Every route needs a
// signed-in member of the meeting's chat; refusals are envelopes on HTTP 200:
//   400 a missing or malformed argument, 403 not allowed (not a member, not in the meeting,
//   not the host, removed), 404 no such chat, meeting, participant or join request,
//   409 a meeting already runs in the chat or the meeting is full, 410 the meeting has ended.
//
//   GET  /api/v1/meeting/active?chat_id         {"has_active", and for a running meeting
//                                               "meeting_id", "title", "host_name", "meeting_type"}
//   POST /api/v1/meeting/create                 {"chat_id", "meeting_type", "title",
//        "invitee_user_ids", "max_participants"}; the caller hosts and has joined; invitees who
//        are members of the chat are invited and get "meeting_invite"; the chat's other members
//        get "meeting_started"
//   POST /api/v1/meeting/join {"meeting_id"}    the host, invited, approved and returning
//        participants join and get a media-room token; anybody else of the chat is queued as a
//        join request ("approval_required": true, no token) and the host gets
//        "meeting_join_request", again each time the user asks while the request waits
//   GET  /api/v1/meeting/token?meeting_id       a fresh token for a joined participant
//   GET  /api/v1/meeting/detail?meeting_id      the meeting with its participants
//   POST /api/v1/meeting/leave {"meeting_id", "reason"}   a host who leaves hands the role to
//        the next joined participant; the last one to leave ends the meeting
//   POST /api/v1/meeting/end {"meeting_id", "reason"}     host only; "meeting_ended" to the joined
//        participants and to the host who ended it (as to the last one to leave)
//   POST /api/v1/meeting/host/transfer, /member/kick {"meeting_id", "target_user_id"}  host only
//   POST /api/v1/meeting/member/mute {"meeting_id", "target_user_id", "muted_audio",
//        "muted_video"}   each flag only when given; the host's are orders (what the detail's
//        and the frame's "muted_audio" / "muted_video" show), a participant's for themself are
//        its own choice, kept apart, and refused (403) where they would clear an order
//   POST /api/v1/meeting/invite {"meeting_id", "invitee_user_ids"}   any joined participant
//   POST /api/v1/meeting/title {"meeting_id", "title"}   host only; "meeting_title_updated"
//   POST /api/v1/meeting/join-request/review {"meeting_id", "target_user_id", "approve",
//        "reason"}   host only; an approved user has joined (409 when the meeting is full), a
//        request already answered is 404
//
// The changes of a meeting reach its joined participants as frames (the payload at the top
// level, or under "data" with MeetingFrameOptions): "meeting_member_joined" {"meeting_id",
// "user_id", "user_name"}, "meeting_member_left" {"meeting_id", "user_id"},
// "meeting_member_kicked" {"meeting_id", "target_user_id"} (to the removed user too),
// "meeting_member_muted" {"meeting_id", "target_user_id", "muted_audio", "muted_video"},
// "meeting_host_changed" {"meeting_id", "target_user_id", "previous_host_id"} (a transfer, or
// the host leaving), and "meeting_join_request_reviewed" {"meeting_id", "target_user_id",
// "approved", "reason"} to the requester. Media values of the replies come from
// MeetingMediaKeys, for every meeting or for one.
//
// Users are named by their id as text, as the chat family names members ("user_id"); a stored
// "uuid" is accepted from the client too. Members of a chat are the chat record's "members"
// (objects with "user_id", the chat family's shape) or, in older seeds, "member_ids".
#include "tests/support/fake_call_routes.h"
#include "tests/support/fake_route_helpers.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

#include <optional>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

// One user's standing in one meeting. The record stays when the user leaves, is removed or is
// declined; only the status changes. Code that adds a record first looks for an existing one, so a
// user has at most one per meeting and keeps the same agoraUid on return.
struct Participant {
    qint64 userId = 0;
    // Drawn from the family's counter, so it differs between participants of all meetings; the
    // first one given is 1001.
    qint64 agoraUid = 0;
    QString role = u"member"_s;  // "host" or "member"
    // "invited", "pending" (asked to join), "joined", "left", "kicked", "declined"
    QString status = u"invited"_s;
    // The host's orders.
    bool mutedAudio = false;
    bool mutedVideo = false;
    // The participant's own choice, given for themself.
    bool ownMutedAudio = false;
    bool ownMutedVideo = false;
    // Cleared when the user is invited, asks to join or enters again.
    QString reason;  // why they left, or why their request was declined
};

// A meeting with everybody who has had a part in it. Ended meetings stay in the map, so that
// detail can still show them and the other routes can answer 410 instead of 404. The lookups
// return pointers into the participants list; appending to that list can move its elements, so a
// pointer must be fetched again after an append.
struct Meeting {
    QString id;
    qint64 chatId = 0;
    QString title;
    QString type;
    QString status = u"active"_s;  // "active" or "ended"
    QString roomName;
    // Used when the create request names no limit. It bounds joined participants, not invitations.
    qint64 maxParticipants = 16;
    QDateTime startTime;
    // Holds no valid time until endMeeting sets it, so read it after checking the status.
    QDateTime endTime;
    QString endReason;
    QList<Participant> participants;  // in the order they came

    // Finds the record whatever its status, including "left" and "kicked", so callers check the
    // status themselves. Null means the user has had no part in this meeting.
    Participant* participant(qint64 userId) {
        for (Participant& p : participants) {
            if (p.userId == userId) {
                return &p;
            }
        }
        return nullptr;
    }
    // Returns the first record with the role. The handlers keep a single host, who is joined while
    // the meeting is active: leaving hands the role on, a transfer needs a joined target and a
    // host cannot remove themself.
    Participant* host() {
        for (Participant& p : participants) {
            if (p.role == u"host") {
                return &p;
            }
        }
        return nullptr;
    }
    // Looks at the role alone, not at the status. That is enough in an active meeting, where the
    // host is joined.
    bool isHost(qint64 userId) {
        const Participant* p = host();
        return p && p->userId == userId;
    }
    bool hasJoined(qint64 userId) {
        const Participant* p = participant(userId);
        return p && p->status == u"joined";
    }
    // Invited and pending users take no seat: with a limit of 2, a host and one invited user count
    // as 1.
    int joinedCount() const {
        int n = 0;
        for (const Participant& p : participants) {
            n += p.status == u"joined" ? 1 : 0;
        }
        return n;
    }
};

// The family's state within one service. Both counters are raised before use, so the first meeting
// is "mtg_1". Iteration follows the text order of the ids, which puts "mtg_10" before "mtg_2"; do
// not read it as order of creation.
struct MeetingFamilyState {
    QMap<QString, Meeting> meetings;
    qint64 lastMeeting = 0;
    qint64 lastAgoraUid = 1000;
};

// A larger wish is lowered to this rather than refused: asking for 250 gives 100.
constexpr qint64 kMaxParticipantsCap = 100;

MeetingFamilyState& state(FakeService& service) {
    return service.familyState<MeetingFamilyState>();
}

// ---- users and chats ------------------------------------------------------------------

QString idText(const QJsonValue& value) {
    // Lets a client send an id as text or as a number: " 42 " and 42 both become "42". Any other
    // JSON type gives an empty text, which callers treat as missing or unknown.
    if (value.isString()) {
        return value.toString().trimmed();
    }
    if (value.isDouble()) {
        return QString::number(value.toInteger());
    }
    return {};
}

// The one form in which user ids go out, and the form isChatMember compares in.
QString publicId(qint64 userId) {
    return QString::number(userId);
}

// The numeric id is tried first. A number that is no known user still goes on to the uuid lookup,
// so a uuid made of digits is found too.
std::optional<qint64> userByIdOrUuid(const FakeStore& store, const QString& id) {
    if (id.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 numeric = id.toLongLong(&ok);
    if (ok && store.hasUser(numeric)) {
        return numeric;
    }
    return store.findUser(u"uuid"_s, id);
}

// Reads the chat record on each call, so a user taken out of the chat loses access to its meetings
// with the next request.
bool isChatMember(const FakeStore& store, qint64 chatId, qint64 userId) {
    const QJsonObject chat = store.chat(chatId);
    const QString wanted = publicId(userId);
    const auto matches = [&](const QJsonValue& entry) {
        // An entry is either an object with "user_id" or a bare id. Comparing as text makes 7 and
        // "7" the same member.
        return idText(entry.isObject() ? entry.toObject().value(u"user_id"_s) : entry) == wanted;
    };
    for (const QString& key : {u"members"_s, u"member_ids"_s}) {
        for (const QJsonValue& entry : chat.value(key).toArray()) {
            if (matches(entry)) {
                return true;
            }
        }
    }
    return false;
}

// ---- answers --------------------------------------------------------------------------

FakeReply badRequest(const QString& message) {
    return FakeReply::failure(400, message);
}

FakeReply forbidden(const QString& message) {
    return FakeReply::failure(403, message);
}

FakeReply meetingNotFound() {
    return FakeReply::failure(404, u"meeting not found"_s);
}

FakeReply meetingEnded() {
    return FakeReply::failure(410, u"meeting has ended"_s);
}

QString randomHex(int bytes) {
    // The buffer may start uninitialized because the loop sets each byte. Every byte becomes two
    // hex digits, so 16 bytes give 32 characters.
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& c : raw) {
        c = char(QRandomGenerator::global()->bounded(256));
    }
    return QString::fromLatin1(raw.toHex());
}

// Grows while the meeting runs and is frozen once it has ended: from 10:00:00 to 10:05:30 gives
// 330 however late it is asked. The status decides, as endTime is not valid before the end.
qint64 durationSeconds(const Meeting& meeting) {
    const QDateTime end = meeting.status == u"ended" ? meeting.endTime : QDateTime::currentDateTimeUtc();
    return meeting.startTime.secsTo(end);
}

// The two muted flags are the host's orders. The participant's own choice is not part of this
// object.
QJsonObject participantJson(const FakeStore& store, const Participant& p) {
    return QJsonObject{
        {u"user_id"_s, publicId(p.userId)},
        {u"agora_uid"_s, p.agoraUid},
        {u"user_name"_s, displayNameOf(store, p.userId)},
        {u"user_avatar"_s, store.user(p.userId).value(u"avatar"_s).toString()},
        {u"role"_s, p.role},
        {u"status"_s, p.status},
        {u"muted_audio"_s, p.mutedAudio},
        {u"muted_video"_s, p.mutedVideo},
    };
}

// Lists every record, also those who left, were removed or still wait, so a client has to filter
// by "status". The room name goes out under two keys with the same value.
QJsonObject detailJson(const FakeService& service, const Meeting& meeting) {
    QJsonArray participants;
    for (const Participant& p : meeting.participants) {
        participants.append(participantJson(service.store(), p));
    }
    return QJsonObject{
        {u"meeting_id"_s, meeting.id},
        {u"chat_id"_s, QString::number(meeting.chatId)},
        {u"title"_s, meeting.title},
        {u"meeting_type"_s, meeting.type},
        {u"status"_s, meeting.status},
        {u"channel_name"_s, meeting.roomName},
        {u"room_name"_s, meeting.roomName},
        {u"rtc_provider"_s, u"livekit"_s},
        {u"server_url"_s, rtcServerUrl(service)},
        {u"max_participants"_s, meeting.maxParticipants},
        {u"start_time"_s, isoUtc(meeting.startTime)},
        {u"duration"_s, durationSeconds(meeting)},
        {u"end_reason"_s, meeting.endReason},
        {u"participants"_s, participants},
    };
}

// What a joined participant needs to enter the media room, with a fresh token.
QJsonObject joinJson(const FakeService& service, const Meeting& meeting, const Participant& p) {
    // Makes a new random token on each call and stores it nowhere, so two calls for one
    // participant give different tokens. "approval_required" false is what tells this answer from
    // that of a queued join request.
    return QJsonObject{
        {u"meeting_id"_s, meeting.id},
        {u"channel_name"_s, meeting.roomName},
        {u"room_name"_s, meeting.roomName},
        {u"meeting_type"_s, meeting.type},
        {u"token"_s, QString(u"rtc-"_s + randomHex(16))},
        {u"app_id"_s, u""_s},
        {u"agora_uid"_s, p.agoraUid},
        {u"rtc_provider"_s, u"livekit"_s},
        {u"server_url"_s, rtcServerUrl(service)},
        {u"identity"_s, publicId(p.userId)},
        {u"approval_required"_s, false},
    };
}

// The media values of `meeting`'s replies: the family's keys, then the meeting's own.
QJsonObject meetingMediaKeys(FakeService& service, const QString& meetingId) {
    const MeetingMediaKeys& media = service.familyState<MeetingMediaKeys>();
    // Works on a copy, so the family's keys stay as the test set them. A meeting's own value
    // replaces the family's under the same name: {"a": 1, "b": 2} with {"b": 3} gives {"a": 1,
    // "b": 3}.
    QJsonObject keys = media.keys;
    const QJsonObject own = media.byMeeting.value(meetingId);
    for (auto it = own.begin(); it != own.end(); ++it) {
        keys.insert(it.key(), it.value());
    }
    return keys;
}

// Credentials for `userId`, told to the test's listener.
QJsonObject handOut(FakeService& service, qint64 userId, QJsonObject credentials) {
    const MeetingMediaKeys& media = service.familyState<MeetingMediaKeys>();
    // The listener is optional. It sees the same object the client gets, with the media keys
    // already merged in by the callers, and is told on a successful join and on a token request,
    // not on a refusal or a queued request.
    if (media.handedOut) {
        media.handedOut(userId, credentials);
    }
    return credentials;
}

// ---- realtime frames ------------------------------------------------------------------

void pushToUsers(FakeService& service, const QList<qint64>& users, const QJsonObject& frame) {
    // Sends one frame per list entry, so a user listed twice would be told twice; the callers
    // build their lists without repeats.
    for (const qint64 user : users) {
        service.realtime().pushFrameToUser(user, frame);
    }
}

// A snapshot of who is in the meeting at this moment, so it matters whether it is taken before or
// after a status change. The default of 0 leaves nobody out as long as no user has the id 0.
QList<qint64> joinedUsers(const Meeting& meeting, qint64 except = 0) {
    QList<qint64> users;
    for (const Participant& p : meeting.participants) {
        if (p.status == u"joined" && p.userId != except) {
            users.append(p.userId);
        }
    }
    return users;
}

// A frame of the meeting's changes, its payload where MeetingFrameOptions puts it.
QJsonObject meetingFrame(FakeService& service, const QString& type, const QJsonObject& payload) {
    QJsonObject frame;
    if (service.familyState<MeetingFrameOptions>().underData) {
        frame.insert(u"data"_s, payload);
    } else {
        frame = payload;
    }
    // Inserted last and at the top level in both layouts, so a client can dispatch on "type"
    // before it knows where the payload is: {"type", "data": {...}} or {"type", "meeting_id",
    // ...}.
    frame.insert(u"type"_s, type);
    return frame;
}

// For the changes that follow MeetingFrameOptions. The frames for an invitation, a join request, a
// new title, the start and the end bypass it and stay flat.
void pushMeetingChange(FakeService& service, const QList<qint64>& users, const QString& type,
                       const QJsonObject& payload) {
    pushToUsers(service, users, meetingFrame(service, type, payload));
}

// Takes the users that invite() returned, so those who were already invited or joined get no
// second frame. An empty list sends nothing.
void pushInvite(FakeService& service, const Meeting& meeting, qint64 inviter, const QList<qint64>& invitees) {
    pushToUsers(service, invitees,
                QJsonObject{
                    {u"type"_s, u"meeting_invite"_s},
                    {u"meeting_id"_s, meeting.id},
                    {u"chat_id"_s, QString::number(meeting.chatId)},
                    {u"inviter_id"_s, publicId(inviter)},
                    {u"inviter_name"_s, displayNameOf(service.store(), inviter)},
                    {u"title"_s, meeting.title},
                    {u"meeting_type"_s, meeting.type},
                });
}

// Closes the meeting for both the end route and the last participant leaving. It does not check
// the status itself; its callers come through openMeeting, which refuses a meeting that has
// already ended.
void endMeeting(FakeService& service, Meeting& meeting, const QString& reason, qint64 endedBy) {
    meeting.status = u"ended"_s;
    meeting.endTime = QDateTime::currentDateTimeUtc();
    meeting.endReason = reason;
    // The one who ended it hears it too: each of their pages and chats follows the frame.
    QList<qint64> told = joinedUsers(meeting, endedBy);
    // Left out above and added here, so the one who ended it is told exactly once, whether still
    // joined (end route) or already marked "left" (leave route). With 1, 2 and 3 joined and 1
    // ending it, the list is 2, 3, 1.
    told.append(endedBy);
    for (Participant& p : meeting.participants) {
        // Must come after the recipients are collected, or joinedUsers would find nobody. Invited,
        // pending and removed users keep their status.
        if (p.status == u"joined") {
            p.status = u"left"_s;
        }
    }
    pushToUsers(service, told,
                QJsonObject{
                    {u"type"_s, u"meeting_ended"_s},
                    {u"meeting_id"_s, meeting.id},
                    {u"chat_id"_s, QString::number(meeting.chatId)},
                    {u"reason"_s, reason},
                });
}

// ---- request context ------------------------------------------------------------------

// Resolves the meeting a request names ("meeting_id" in the query or the body) and checks
// that the caller belongs to its chat. `reply` is set when the request must be refused.
struct MeetingRequest {
    // Null exactly when `reply` is set, so handlers test `reply` before they touch it.
    Meeting* meeting = nullptr;
    qint64 caller = 0;
    std::optional<FakeReply> reply;
};

// The common entry of the handlers that act on an existing meeting. It checks in a fixed order: id
// given, meeting known, caller in the chat, meeting still active. Membership comes before the
// active check, so an outsider gets 403 rather than learning that the meeting has ended.
MeetingRequest openMeeting(FakeService& service, const FakeRequest& request, bool fromQuery,
                           bool mustBeActive = true) {
    MeetingRequest context;
    // Relies on requireAuth having run; without it the optional could be empty.
    context.caller = *request.userId;
    const QString id = fromQuery ? request.query.queryItemValue(u"meeting_id"_s, QUrl::FullyDecoded)
                                 : idText(request.jsonObject().value(u"meeting_id"_s));
    if (id.isEmpty()) {
        context.reply = badRequest(u"meeting_id is required"_s);
        return context;
    }
    auto it = state(service).meetings.find(id);
    if (it == state(service).meetings.end()) {
        context.reply = meetingNotFound();
        return context;
    }
    if (!isChatMember(service.store(), it->chatId, context.caller)) {
        context.reply = forbidden(u"not a member of this chat"_s);
        return context;
    }
    // Detail alone passes false, since an ended meeting can still be looked at.
    if (mustBeActive && it->status != u"active") {
        context.reply = meetingEnded();
        return context;
    }
    // Points into the family's map, so changes made through it are stored at once. It is meant for
    // the length of one request and no handler adds a meeting while holding it.
    context.meeting = &*it;
    return context;
}

// The participant a host control names in "target_user_id".
Participant* targetOf(FakeService& service, Meeting& meeting, const QJsonObject& body,
                      std::optional<FakeReply>& reply) {
    // Returns null exactly when `reply` has been set, so a caller may dereference its refusal
    // after a null. A record of any status is returned; whether a user who left or was removed
    // will do is for the caller to decide.
    const QString id = idText(body.value(u"target_user_id"_s));
    if (id.isEmpty()) {
        reply = badRequest(u"target_user_id is required"_s);
        return nullptr;
    }
    const std::optional<qint64> user = userByIdOrUuid(service.store(), id);
    Participant* p = user ? meeting.participant(*user) : nullptr;
    if (!p) {
        reply = FakeReply::failure(404, u"user is not in this meeting"_s);
    }
    return p;
}

std::optional<QStringList> idListOf(const QJsonObject& body, const QString& key) {
    const QJsonValue value = body.value(key);
    if (!value.isArray()) {
        // No value means the key is missing or not a list, which callers refuse; an empty list is
        // fine and invites nobody.
        return std::nullopt;
    }
    QStringList ids;
    for (const QJsonValue& entry : value.toArray()) {
        // An entry that is neither text nor number becomes an empty id, which invite() then
        // reports as skipped.
        ids.append(idText(entry));
    }
    return ids;
}

// Invites those of `ids` who belong to the chat and are not in the meeting now. Returns the
// users invited; ids that name nobody of the chat go to `skipped`.
QList<qint64> invite(FakeService& service, Meeting& meeting, const QStringList& ids, QJsonArray& invited,
                     QJsonArray& skipped) {
    QList<qint64> users;
    for (const QString& id : ids) {
        const std::optional<qint64> user = userByIdOrUuid(service.store(), id);
        if (!user || !isChatMember(service.store(), meeting.chatId, *user)) {
            skipped.append(id);
            continue;
        }
        Participant* p = meeting.participant(*user);
        // Users already in or already invited go to neither list and get no new frame. This also
        // absorbs repeats: for ["7", "7"] the first entry invites user 7 and the second finds them
        // invited.
        if (p && (p->status == u"joined" || p->status == u"invited")) {
            continue;
        }
        // The pointer is taken from the list after the append, because the status set below must
        // land in the stored record and not in the local one.
        if (!p) {
            Participant fresh;
            fresh.userId = *user;
            fresh.agoraUid = ++state(service).lastAgoraUid;
            meeting.participants.append(fresh);
            p = &meeting.participants.last();
        }
        // Applies to returning records too: a user who left, was declined, still waits or was
        // removed becomes "invited" and may then enter without approval. This is how a removed
        // user gets back in. Their agoraUid and the host's mute orders are kept.
        p->status = u"invited"_s;
        p->reason.clear();
        users.append(*user);
        invited.append(publicId(*user));
    }
    return users;
}

// ---- routes ---------------------------------------------------------------------------

FakeReply activeMeeting(FakeService& service, const FakeRequest& request) {
    const QString chatText = request.query.queryItemValue(u"chat_id"_s, QUrl::FullyDecoded).trimmed();
    bool ok = false;
    const qint64 chatId = chatText.toLongLong(&ok);
    if (!ok || !service.store().hasChat(chatId)) {
        return FakeReply::failure(404, u"chat not found"_s);
    }
    if (!isChatMember(service.store(), chatId, *request.userId)) {
        return forbidden(u"not a member of this chat"_s);
    }
    // createMeeting refuses a second active meeting in a chat, so the first hit is the one
    // running. Ended meetings of the same chat are passed over.
    for (Meeting& meeting : state(service).meetings) {
        if (meeting.chatId == chatId && meeting.status == u"active") {
            const Participant* host = meeting.host();
            return FakeReply::ok(QJsonObject{
                {u"has_active"_s, true},
                {u"meeting_id"_s, meeting.id},
                {u"title"_s, meeting.title},
                {u"host_name"_s, host ? displayNameOf(service.store(), host->userId) : QString()},
                {u"meeting_type"_s, meeting.type},
            });
        }
    }
    return FakeReply::ok(QJsonObject{{u"has_active"_s, false}});
}

// All checks come before the first write, so a refused request uses up no meeting number, adds no
// record and sends no frame. The caller becomes the host and counts as joined from the start.
FakeReply createMeeting(FakeService& service, const FakeRequest& request) {
    const QJsonObject body = request.jsonObject();
    bool ok = false;
    const qint64 chatId = idText(body.value(u"chat_id"_s)).toLongLong(&ok);
    if (!ok || !service.store().hasChat(chatId)) {
        return FakeReply::failure(404, u"chat not found"_s);
    }
    const qint64 caller = *request.userId;
    if (!isChatMember(service.store(), chatId, caller)) {
        return forbidden(u"not a member of this chat"_s);
    }
    const QString type = body.value(u"meeting_type"_s).toString();
    if (type != u"voice" && type != u"video") {
        return badRequest(u"meeting_type must be voice or video"_s);
    }
    const std::optional<QStringList> invitees = idListOf(body, u"invitee_user_ids"_s);
    // The list is required even when nobody is to be invited; the client then sends an empty one.
    if (!invitees) {
        return badRequest(u"invitee_user_ids must be a list"_s);
    }
    const QJsonValue max = body.value(u"max_participants"_s);
    // Absent or null keeps 16, 1 is refused and 250 becomes 100. A fraction such as 2.5 is refused
    // as well, since toInteger() gives 0 for it.
    qint64 maxParticipants = 16;
    if (!max.isUndefined() && !max.isNull()) {
        if (!max.isDouble() || max.toInteger() < 2) {
            return badRequest(u"max_participants must be an integer of at least 2"_s);
        }
        maxParticipants = qMin(max.toInteger(), kMaxParticipantsCap);
    }
    MeetingFamilyState& family = state(service);
    // Ended meetings do not block a new one. std::as_const keeps the loop from detaching the map.
    for (const Meeting& running : std::as_const(family.meetings)) {
        if (running.chatId == chatId && running.status == u"active") {
            return FakeReply::failure(409, u"a meeting is already in progress in this chat"_s);
        }
    }

    Meeting meeting;
    // The first meeting is "mtg_1" with the room "room_mtg_1".
    meeting.id = u"mtg_"_s + QString::number(++family.lastMeeting);
    meeting.chatId = chatId;
    meeting.title = body.value(u"title"_s).toString().trimmed();
    meeting.type = type;
    meeting.roomName = u"room_"_s + meeting.id;
    meeting.maxParticipants = maxParticipants;
    meeting.startTime = QDateTime::currentDateTimeUtc();
    Participant host;
    host.userId = caller;
    host.agoraUid = ++family.lastAgoraUid;
    host.role = u"host"_s;
    host.status = u"joined"_s;
    // Added before the invitations, so a host who lists themself is found as joined and is not
    // invited. It also puts the host first in the order of arrival.
    meeting.participants.append(host);
    QJsonArray invited;
    QJsonArray skipped;
    // Invites into the local object before it is stored, so the copy put into the map below
    // already holds the invited records.
    const QList<qint64> invitedUsers = invite(service, meeting, *invitees, invited, skipped);
    // From here on `stored` is the live meeting; a change to the local `meeting` would no longer
    // be kept.
    Meeting& stored = *family.meetings.insert(meeting.id, meeting);
    pushInvite(service, stored, caller, invitedUsers);
    pushToChatMembers(service, chatId,
                      QJsonObject{{u"type"_s, u"meeting_started"_s},
                                  {u"meeting_id"_s, stored.id},
                                  {u"chat_id"_s, QString::number(chatId)},
                                  {u"title"_s, stored.title},
                                  {u"meeting_type"_s, stored.type}},
                      caller);
    // No token is built here. The host is joined already and fetches credentials through
    // joinMeeting or meetingToken.
    return FakeReply::ok(withMediaKeys(
        QJsonObject{
            {u"meeting_id"_s, stored.id},
            {u"channel_name"_s, stored.roomName},
            {u"room_name"_s, stored.roomName},
            {u"meeting_type"_s, stored.type},
            {u"title"_s, stored.title},
            {u"rtc_provider"_s, u"livekit"_s},
            {u"server_url"_s, rtcServerUrl(service)},
            {u"max_participants"_s, stored.maxParticipants},
        },
        meetingMediaKeys(service, stored.id)));
}

// Ends in one of three ways: a refusal, a place in the queue with the host notified, or entry with
// credentials. An already joined user may call it again to get a new token.
FakeReply joinMeeting(FakeService& service, const FakeRequest& request) {
    MeetingRequest context = openMeeting(service, request, false);
    if (context.reply) {
        return *context.reply;
    }
    Meeting& meeting = *context.meeting;
    Participant* p = meeting.participant(context.caller);
    // Comes before the queueing below, so a removed user cannot ask their way back in; a new
    // invitation changes the status and lifts this.
    if (p && p->status == u"kicked") {
        return forbidden(u"you were removed from this meeting"_s);
    }
    // "left" is enough because that status is given only to users who had joined, so they were
    // admitted once. What remains for the queue is a user without a record, one still pending and
    // one declined.
    const bool mayEnter = p && (p->role == u"host" || p->status == u"joined" || p->status == u"invited" ||
                                p->status == u"left");
    if (!mayEnter) {
        // Not invited: the host decides, asked again each time (the host may have put it off).
        if (!p) {
            Participant fresh;
            fresh.userId = context.caller;
            fresh.agoraUid = ++state(service).lastAgoraUid;
            meeting.participants.append(fresh);
            // Fetched from the list after the append, since `fresh` is just the local copy.
            p = &meeting.participants.last();
        }
        // A repeated request reuses the record, so a user has one pending entry however often they
        // ask. A declined user becomes pending again and can be reviewed anew.
        p->status = u"pending"_s;
        p->reason.clear();
        if (const Participant* host = meeting.host()) {
            service.realtime().pushFrameToUser(
                host->userId, QJsonObject{
                                  {u"type"_s, u"meeting_join_request"_s},
                                  {u"meeting_id"_s, meeting.id},
                                  {u"chat_id"_s, QString::number(meeting.chatId)},
                                  {u"request_user_id"_s, publicId(context.caller)},
                                  {u"request_name"_s, displayNameOf(service.store(), context.caller)},
                              });
        }
        // Leaves out the token, the server address and the agora uid: until the host approves
        // there is nothing to connect with. Seats are checked further down, so a request can be
        // queued while the meeting is full.
        return FakeReply::ok(QJsonObject{
            {u"meeting_id"_s, meeting.id},
            {u"channel_name"_s, meeting.roomName},
            {u"room_name"_s, meeting.roomName},
            {u"meeting_type"_s, meeting.type},
            {u"rtc_provider"_s, u"livekit"_s},
            {u"approval_required"_s, true},
        });
    }
    // Somebody already joined holds a seat and skips the check. With a limit of 2 and users 1 and
    // 7 joined, 7 may join again, while the invited 8 gets 409.
    if (p->status != u"joined" && meeting.joinedCount() >= meeting.maxParticipants) {
        return FakeReply::failure(409, u"meeting is full"_s);
    }
    // Read before the status is overwritten. A repeated join hands out a new token but must not
    // announce the same arrival twice.
    const bool wasJoined = p->status == u"joined";
    p->status = u"joined"_s;
    p->reason.clear();
    const qint64 joiner = p->userId;
    const QJsonObject credentials =
        handOut(service, joiner,
                withMediaKeys(joinJson(service, meeting, *p), meetingMediaKeys(service, meeting.id)));
    if (!wasJoined) {
        // The joiner has the status "joined" by now and is left out by id; they learn of it from
        // the reply.
        pushMeetingChange(service, joinedUsers(meeting, joiner), u"meeting_member_joined"_s,
                          QJsonObject{{u"meeting_id"_s, meeting.id},
                                      {u"user_id"_s, publicId(joiner)},
                                      {u"user_name"_s, displayNameOf(service.store(), joiner)}});
    }
    return FakeReply::ok(credentials);
}

// Changes nothing in the meeting. An invited user is refused here and has to go through
// joinMeeting first, which is where the seat limit applies.
FakeReply meetingToken(FakeService& service, const FakeRequest& request) {
    MeetingRequest context = openMeeting(service, request, true);
    if (context.reply) {
        return *context.reply;
    }
    if (!context.meeting->hasJoined(context.caller)) {
        return forbidden(u"not in this meeting"_s);
    }
    // participant() cannot be null here, because hasJoined has just found the record.
    return FakeReply::ok(handOut(
        service, context.caller,
        withMediaKeys(joinJson(service, *context.meeting, *context.meeting->participant(context.caller)),
                      meetingMediaKeys(service, context.meeting->id))));
}

FakeReply meetingDetail(FakeService& service, const FakeRequest& request) {
    // The last argument lets an ended meeting through, so its end reason and final duration can be
    // read.
    MeetingRequest context = openMeeting(service, request, true, false);
    if (context.reply) {
        return *context.reply;
    }
    return FakeReply::ok(
        withMediaKeys(detailJson(service, *context.meeting), meetingMediaKeys(service, context.meeting->id)));
}

// Leaving has up to three effects: the caller's record changes, the meeting ends if nobody
// remains, and otherwise the host role moves on if the caller held it.
FakeReply leaveMeeting(FakeService& service, const FakeRequest& request) {
    MeetingRequest context = openMeeting(service, request, false);
    if (context.reply) {
        return *context.reply;
    }
    Meeting& meeting = *context.meeting;
    Participant* me = meeting.participant(context.caller);
    if (!me || me->status != u"joined") {
        return forbidden(u"not in this meeting"_s);
    }
    // Set before counting and before the frames go out, so joinedCount and joinedUsers below see
    // just those who remain.
    me->status = u"left"_s;
    me->reason = request.jsonObject().value(u"reason"_s).toString();
    bool ended = false;
    if (meeting.joinedCount() == 0) {
        // endMeeting adds the caller to its recipients itself, as joinedUsers no longer lists
        // them. The role is left as it is, since nobody could take it over.
        endMeeting(service, meeting, u"all_left"_s, context.caller);
        ended = true;
    } else {
        // Sent before any change of host, so clients first drop the one who left and then learn
        // who follows.
        pushMeetingChange(
            service, joinedUsers(meeting), u"meeting_member_left"_s,
            QJsonObject{{u"meeting_id"_s, meeting.id}, {u"user_id"_s, publicId(context.caller)}});
        if (me->role == u"host") {
            // Taken away before the role is given on, which keeps the meeting at one host.
            me->role = u"member"_s;
            // Goes by order in the list, not by time of joining: with 2 invited and 3 and 4
            // joined, a leaving host 1 is followed by 3. There is a match, because the count above
            // was not zero.
            for (Participant& next : meeting.participants) {
                if (next.status == u"joined") {
                    next.role = u"host"_s;
                    // Nobody is left out of this frame: the new host learns of the role through
                    // it.
                    pushMeetingChange(service, joinedUsers(meeting), u"meeting_host_changed"_s,
                                      QJsonObject{{u"meeting_id"_s, meeting.id},
                                                  {u"target_user_id"_s, publicId(next.userId)},
                                                  {u"previous_host_id"_s, publicId(context.caller)}});
                    // Without it each remaining joined participant would become host in turn.
                    break;
                }
            }
        }
    }
    return FakeReply::ok(QJsonObject{{u"meeting_id"_s, meeting.id}, {u"left"_s, true}, {u"ended"_s, ended}});
}

FakeReply endMeetingRoute(FakeService& service, const FakeRequest& request) {
    MeetingRequest context = openMeeting(service, request, false);
    if (context.reply) {
        return *context.reply;
    }
    Meeting& meeting = *context.meeting;
    if (!meeting.isHost(context.caller)) {
        return forbidden(u"only the host can end the meeting"_s);
    }
    const QString reason = request.jsonObject().value(u"reason"_s).toString();
    // An empty or missing reason becomes "host_ended"; a meeting that ends because the last one
    // left has "all_left" instead.
    endMeeting(service, meeting, reason.isEmpty() ? u"host_ended"_s : reason, context.caller);
    // Read after endMeeting, so the status is "ended" and the duration is final.
    return FakeReply::ok(QJsonObject{{u"meeting_id"_s, meeting.id},
                                     {u"status"_s, meeting.status},
                                     {u"duration"_s, durationSeconds(meeting)}});
}

FakeReply transferHost(FakeService& service, const FakeRequest& request) {
    MeetingRequest context = openMeeting(service, request, false);
    if (context.reply) {
        return *context.reply;
    }
    Meeting& meeting = *context.meeting;
    if (!meeting.isHost(context.caller)) {
        return forbidden(u"only the host can hand over the meeting"_s);
    }
    std::optional<FakeReply> refusal;
    Participant* target = targetOf(service, meeting, request.jsonObject(), refusal);
    if (!target) {
        // Holds a value here, as targetOf sets it whenever it returns null.
        return *refusal;
    }
    if (target->userId == context.caller) {
        return badRequest(u"you are the host already"_s);
    }
    // The role may go only to somebody in the meeting. An invited or departed host would break the
    // rule that the host of an active meeting is joined.
    if (target->status != u"joined") {
        return FakeReply::failure(404, u"user is not in this meeting"_s);
    }
    // The old host is demoted first. host() returns the first record with the role, so after
    // promoting a target who stands earlier in the list it would demote the target.
    meeting.host()->role = u"member"_s;
    target->role = u"host"_s;
    // The caller knows from the reply; the new host is among the recipients and is told by this
    // frame.
    pushMeetingChange(service, joinedUsers(meeting, context.caller), u"meeting_host_changed"_s,
                      QJsonObject{{u"meeting_id"_s, meeting.id},
                                  {u"target_user_id"_s, publicId(target->userId)},
                                  {u"previous_host_id"_s, publicId(context.caller)}});
    return FakeReply::ok(
        QJsonObject{{u"meeting_id"_s, meeting.id}, {u"host_user_id"_s, publicId(target->userId)}});
}

FakeReply kickMember(FakeService& service, const FakeRequest& request) {
    MeetingRequest context = openMeeting(service, request, false);
    if (context.reply) {
        return *context.reply;
    }
    Meeting& meeting = *context.meeting;
    if (!meeting.isHost(context.caller)) {
        return forbidden(u"only the host can remove members"_s);
    }
    std::optional<FakeReply> refusal;
    Participant* target = targetOf(service, meeting, request.jsonObject(), refusal);
    if (!target) {
        return *refusal;
    }
    // Keeps an active meeting from losing its host. A host who wants to go uses leaveMeeting,
    // which passes the role on.
    if (target->userId == context.caller) {
        return badRequest(u"the host cannot remove themself"_s);
    }
    // A second removal answers 404. Invited, pending and departed users can be removed, which bars
    // them from joining until they are invited again.
    if (target->status == u"kicked") {
        return FakeReply::failure(404, u"user is not in this meeting"_s);
    }
    // Read before the status changes; it decides whether the removed user is told.
    const bool wasJoined = target->status == u"joined";
    target->status = u"kicked"_s;
    // The removed user first, then the others still in the meeting.
    const QJsonObject kicked{{u"meeting_id"_s, meeting.id}, {u"target_user_id"_s, publicId(target->userId)}};
    // Needs its own push, because joinedUsers no longer contains the removed user. Somebody who
    // was not in the meeting hears nothing.
    if (wasJoined) {
        pushMeetingChange(service, {target->userId}, u"meeting_member_kicked"_s, kicked);
    }
    pushMeetingChange(service, joinedUsers(meeting, context.caller), u"meeting_member_kicked"_s, kicked);
    return FakeReply::ok(QJsonObject{{u"meeting_id"_s, meeting.id},
                                     {u"target_user_id"_s, publicId(target->userId)},
                                     {u"status"_s, target->status}});
}

// One route for two kinds of change: the host sets orders on any joined participant, themself
// included, and everybody else records a choice for themself.
FakeReply muteMember(FakeService& service, const FakeRequest& request) {
    MeetingRequest context = openMeeting(service, request, false);
    if (context.reply) {
        return *context.reply;
    }
    Meeting& meeting = *context.meeting;
    const QJsonObject body = request.jsonObject();
    std::optional<FakeReply> refusal;
    Participant* target = targetOf(service, meeting, body, refusal);
    if (!target) {
        return *refusal;
    }
    if (!meeting.isHost(context.caller) && target->userId != context.caller) {
        return forbidden(u"only the host can mute others"_s);
    }
    if (target->status != u"joined") {
        return FakeReply::failure(404, u"user is not in this meeting"_s);
    }
    const QJsonValue audio = body.value(u"muted_audio"_s);
    const QJsonValue video = body.value(u"muted_video"_s);
    // Both flags are checked before either is stored, so a bad "muted_video" cannot leave a
    // half-applied change. A flag left out is fine and keeps its value, but null is refused.
    if ((!audio.isUndefined() && !audio.isBool()) || (!video.isUndefined() && !video.isBool())) {
        return badRequest(u"muted_audio and muted_video must be booleans"_s);
    }
    if (meeting.isHost(context.caller)) {
        if (audio.isBool()) {
            target->mutedAudio = audio.toBool();
        }
        if (video.isBool()) {
            target->mutedVideo = video.toBool();
        }
    } else {
        // A member's own choice never lifts what the host ordered.
        if ((audio.isBool() && !audio.toBool() && target->mutedAudio) ||
            (video.isBool() && !video.toBool() && target->mutedVideo)) {
            // Refuses the whole request before anything is stored. With audio muted by the host, a
            // member sending "muted_audio" false gets 403, while sending true is accepted and
            // recorded as their own choice.
            return forbidden(u"muted by the host"_s);
        }
        if (audio.isBool()) {
            target->ownMutedAudio = audio.toBool();
        }
        if (video.isBool()) {
            target->ownMutedVideo = video.toBool();
        }
    }
    // Carries the orders as they stand after the request, both of them even if one was given. A
    // member's own choice does not alter these values.
    pushMeetingChange(service, joinedUsers(meeting, context.caller), u"meeting_member_muted"_s,
                      QJsonObject{{u"meeting_id"_s, meeting.id},
                                  {u"target_user_id"_s, publicId(target->userId)},
                                  {u"muted_audio"_s, target->mutedAudio},
                                  {u"muted_video"_s, target->mutedVideo}});
    return FakeReply::ok(QJsonObject{{u"meeting_id"_s, meeting.id},
                                     {u"target_user_id"_s, publicId(target->userId)},
                                     {u"muted_audio"_s, target->mutedAudio},
                                     {u"muted_video"_s, target->mutedVideo}});
}

FakeReply inviteMembers(FakeService& service, const FakeRequest& request) {
    MeetingRequest context = openMeeting(service, request, false);
    if (context.reply) {
        return *context.reply;
    }
    Meeting& meeting = *context.meeting;
    // Being joined is enough to invite; the host role is not needed. An invited user who has not
    // entered yet cannot pass invitations on.
    if (!meeting.hasJoined(context.caller)) {
        return forbidden(u"not in this meeting"_s);
    }
    const std::optional<QStringList> ids = idListOf(request.jsonObject(), u"invitee_user_ids"_s);
    if (!ids) {
        return badRequest(u"invitee_user_ids must be a list"_s);
    }
    QJsonArray invited;
    QJsonArray skipped;
    const QList<qint64> users = invite(service, meeting, *ids, invited, skipped);
    pushInvite(service, meeting, context.caller, users);
    // Users who were already invited or joined appear in neither list, so the two together can be
    // shorter than the request.
    return FakeReply::ok(
        QJsonObject{{u"meeting_id"_s, meeting.id}, {u"invited"_s, invited}, {u"skipped"_s, skipped}});
}

FakeReply updateTitle(FakeService& service, const FakeRequest& request) {
    MeetingRequest context = openMeeting(service, request, false);
    if (context.reply) {
        return *context.reply;
    }
    Meeting& meeting = *context.meeting;
    if (!meeting.isHost(context.caller)) {
        return forbidden(u"only the host can rename the meeting"_s);
    }
    const QString title = request.jsonObject().value(u"title"_s).toString().trimmed();
    // Tested after trimming, so a title of spaces is refused as well. createMeeting, by contrast,
    // accepts an empty title.
    if (title.isEmpty()) {
        return badRequest(u"title is required"_s);
    }
    meeting.title = title;
    // Uses pushToUsers directly, so this frame stays flat even when MeetingFrameOptions puts other
    // payloads under "data".
    pushToUsers(service, joinedUsers(meeting, context.caller),
                QJsonObject{{u"type"_s, u"meeting_title_updated"_s},
                            {u"meeting_id"_s, meeting.id},
                            {u"title"_s, meeting.title}});
    return FakeReply::ok(QJsonObject{{u"meeting_id"_s, meeting.id}, {u"title"_s, meeting.title}});
}

// Answers a request that joinMeeting queued. Each request can be answered once, because the status
// leaves "pending" here; a declined user has to ask again before another review.
FakeReply reviewJoinRequest(FakeService& service, const FakeRequest& request) {
    MeetingRequest context = openMeeting(service, request, false);
    if (context.reply) {
        return *context.reply;
    }
    Meeting& meeting = *context.meeting;
    if (!meeting.isHost(context.caller)) {
        return forbidden(u"only the host can answer join requests"_s);
    }
    const QJsonObject body = request.jsonObject();
    const QJsonValue approve = body.value(u"approve"_s);
    // A missing flag is refused rather than read as a no, which would decline somebody by
    // accident.
    if (!approve.isBool()) {
        return badRequest(u"approve must be a boolean"_s);
    }
    std::optional<FakeReply> refusal;
    Participant* target = targetOf(service, meeting, body, refusal);
    if (!target || target->status != u"pending") {
        return FakeReply::failure(404, u"no pending join request"_s);
    }
    // Applies to approval alone: in a full meeting the host can still decline, and a refused
    // approval leaves the request pending for a later try.
    if (approve.toBool() && meeting.joinedCount() >= meeting.maxParticipants) {
        return FakeReply::failure(409, u"meeting is full"_s);
    }
    // Approved, the user has joined: their page connects from the detail.
    target->status = approve.toBool() ? u"joined"_s : u"declined"_s;
    target->reason = body.value(u"reason"_s).toString();
    if (approve.toBool()) {
        // The newcomer counts as joined by now and is left out by id; they get the review frame
        // below instead.
        pushMeetingChange(service, joinedUsers(meeting, target->userId), u"meeting_member_joined"_s,
                          QJsonObject{{u"meeting_id"_s, meeting.id},
                                      {u"user_id"_s, publicId(target->userId)},
                                      {u"user_name"_s, displayNameOf(service.store(), target->userId)}});
    }
    // Sent for a yes and for a no. It carries no credentials; an approved user gets a token
    // through meetingToken or joinMeeting.
    pushMeetingChange(service, {target->userId}, u"meeting_join_request_reviewed"_s,
                      QJsonObject{{u"meeting_id"_s, meeting.id},
                                  {u"target_user_id"_s, publicId(target->userId)},
                                  {u"approved"_s, approve.toBool()},
                                  {u"reason"_s, target->reason}});
    return FakeReply::ok(QJsonObject{{u"meeting_id"_s, meeting.id},
                                     {u"target_user_id"_s, publicId(target->userId)},
                                     {u"approved"_s, approve.toBool()}});
}

}  // namespace

// Binds each handler to its path under /api/v1/meeting. Every one goes through requireAuth, on
// which the unchecked *request.userId in the handlers depends. The stored closures hold the
// service by reference and the handler pointer by value, so the service must outlive its routes.
void registerMeetingRoutes(FakeService& service) {
    const auto route = [&service](const QByteArray& method, const QString& path,
                                  FakeReply (*handler)(FakeService&, const FakeRequest&)) {
        service.registerRoute(method, u"/api/v1/meeting"_s + path,
                              requireAuth([&service, handler](const FakeRequest& request) {
                                  return handler(service, request);
                              }));
    };
    route("GET", u"/active"_s, &activeMeeting);
    route("GET", u"/token"_s, &meetingToken);
    route("GET", u"/detail"_s, &meetingDetail);
    route("POST", u"/create"_s, &createMeeting);
    route("POST", u"/join"_s, &joinMeeting);
    route("POST", u"/leave"_s, &leaveMeeting);
    route("POST", u"/end"_s, &endMeetingRoute);
    route("POST", u"/host/transfer"_s, &transferHost);
    route("POST", u"/member/kick"_s, &kickMember);
    route("POST", u"/member/mute"_s, &muteMember);
    route("POST", u"/invite"_s, &inviteMembers);
    route("POST", u"/title"_s, &updateTitle);
    route("POST", u"/join-request/review"_s, &reviewJoinRequest);
}

}  // namespace zuvaro::testing
