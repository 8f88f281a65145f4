/*
 * Reads the meeting service's replies into plain value structs and prints those structs for
 * debugging. A reply may come as a JSON reader, a JSON value or raw text; the last two are first
 * made into a reader, and all of them end in the struct's reader overload, which fills the fields
 * through the shared helpers. A single odd or missing field falls back to a default, so failures
 * concern the shape of the data. Where the service uses two names for one thing, both are tried in
 * a fixed order.
 */
#include "app/core/services/meeting/meeting_models.h"

#include "app/core/services/api/api_config.h"
#include "app/core/services/rtc/rtc_provider_name.h"
#include "framework/json.h"

#include <QDebug>
#include <QJsonObject>

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The shared reading rules. Every one takes any kind of value and falls back to its default,
// so none of them records an error on the reader.

// The value's text form; `fallback` when absent or null.
QString textOf(json::JsonReader& reader, QStringView key, const QString& fallback = {}) {
    return reader.text(key, fallback);
}

// The first of `keys` whose text form is not blank, trimmed; "" when none is.
QString firstString(json::JsonReader& reader, std::initializer_list<QStringView> keys) {
    // The order of the keys is their priority. With "channel_name" as two blanks and "room_name"
    // as " r1 ", the first trims to nothing and the result is "r1".
    for (const QStringView key : keys) {
        const QString value = reader.text(key).trimmed();
        if (!value.isEmpty()) {
            return value;
        }
    }
    return {};
}

// Makes "no text" a single state: an optional filled through here is either empty or holds real
// text, never an empty string.
std::optional<QString> nonEmpty(QString text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

// An integer as it is; anything else through its text form as a decimal integer. A real
// ("16.0", "1.5"), a truth value or text that is no integer gives the default.
qint64 integerOf(json::JsonReader& reader, QStringView key, qint64 fallback) {
    if (!reader.has(key)) {
        return fallback;
    }
    bool ok = false;
    // Parsing the text form lets the number 42 and the string "42" both give 42. Text beyond the
    // 64-bit range, such as "9223372036854775808", fails the conversion and gives the fallback,
    // not a clipped number.
    const qint64 value = reader.text(key).toLongLong(&ok, 10);
    return ok ? value : fallback;
}

// True for the boolean true and for a value whose text form is exactly "1".
bool looseFlag(json::JsonReader& reader, QStringView key) {
    // The raw value is looked at first because a boolean settles the matter by itself. Otherwise
    // only the text "1" counts, so the string "true" reads as false.
    const QJsonValue value = reader.json().value(key);
    if (value.isBool()) {
        return value.toBool();
    }
    return reader.text(key) == u"1";
}

// True only for the boolean true.
bool strictFlag(const json::JsonReader& reader, QStringView key) {
    // Stricter than looseFlag: "1" is false here. A missing member is undefined, not a boolean,
    // and so false as well.
    const QJsonValue value = reader.json().value(key);
    return value.isBool() && value.toBool();
}

std::optional<Timestamp> timeOf(json::JsonReader& reader, QStringView key) {
    const QString text = reader.text(key);
    // Absent, null and empty text all mean no time and never reach the parser.
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return Timestamp::parseIso8601(text);
}

QString providerOf(json::JsonReader& reader) {
    // "rtc_provider" wins over "provider". When both are blank the empty text still goes through
    // normalizeRtcProvider, so that function, and not the default in the struct, decides what a
    // missing provider becomes.
    return rtc::normalizeRtcProvider(firstString(reader, {u"rtc_provider", u"provider"}));
}

std::optional<QString> serverUrlOf(json::JsonReader& reader) {
    // The general name wins over the LiveKit one; when both are blank the field stays unset.
    return nonEmpty(firstString(reader, {u"server_url", u"livekit_server_url"}));
}

// A media reference made absolute; nothing when there is none.
std::optional<QString> mediaUrlOf(json::JsonReader& reader, QStringView key) {
    // Emptiness is tested on both sides of the conversion: without a reference no address is built
    // at all, and an address that comes out empty counts as none.
    const QString reference = reader.text(key);
    if (reference.isEmpty()) {
        return std::nullopt;
    }
    return nonEmpty(api::ApiConfig::getMediaUrl(reference));
}

// Names the kind of a value for error messages. Undefined, which is what a missing member gives,
// leaves the switch and reads "nothing". With no default label a compiler can warn about a kind
// that is not handled.
QString kindName(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Null:
            return u"null"_s;
        case QJsonValue::Bool:
            return u"boolean"_s;
        case QJsonValue::Double:
            return u"number"_s;
        case QJsonValue::String:
            return u"string"_s;
        case QJsonValue::Array:
            return u"array"_s;
        case QJsonValue::Object:
            return u"object"_s;
        case QJsonValue::Undefined:
            break;
    }
    return u"nothing"_s;
}

// Callers may leave out the error text, so the pointer can be null. On success nothing is written,
// and an earlier message in the caller's string stays; test the returned optional, not the text.
void setError(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
}

// The reply's data must be an object to be read at all.
std::optional<json::JsonReader> objectReader(const QJsonValue& data, QString* error) {
    if (!data.isObject()) {
        // An array, for example, gives "data: expected object, got array".
        setError(error, u"data: expected object, got "_s + kindName(data));
        return std::nullopt;
    }
    return json::JsonReader(data.toObject());
}

// The path from a JSON value. T must have a fromJson that takes a reader and an error pointer.
template <typename T>
std::optional<T> readValue(const QJsonValue& data, QString* error) {
    std::optional<json::JsonReader> reader = objectReader(data, error);
    if (!reader) {
        return std::nullopt;
    }
    // Passing a reader picks the reader overload. The value overload calls this function, so
    // passing the value on instead would recurse without end.
    return T::fromJson(std::move(*reader), error);
}

// The path from raw text. It builds the reader straight from the bytes, with no QJsonValue in
// between, so the way a number was written is not lost. When parsing fails, the parser's own
// message is what the caller gets.
template <typename T>
std::optional<T> readText(const QByteArray& text, QString* error) {
    std::optional<json::JsonReader> reader = json::JsonReader::parse(text, error);
    if (!reader) {
        return std::nullopt;
    }
    return T::fromJson(std::move(*reader), error);
}

}  // namespace

QString meetingTypeName(MeetingType type) {
    // Video shares the final return, so a value outside the enum also gives "video" and each path
    // returns a name.
    switch (type) {
        case MeetingType::Voice:
            return u"voice"_s;
        case MeetingType::Video:
            break;
    }
    return u"video"_s;
}

// ---- MeetingActiveInfo ----------------------------------------------------------------

std::optional<MeetingActiveInfo> MeetingActiveInfo::fromJson(json::JsonReader reader, QString* error) {
    // Once there is a reader nothing below can fail. The parameter stays so that readValue and
    // readText can call this type like the others.
    Q_UNUSED(error);
    MeetingActiveInfo info;
    info.hasActive = looseFlag(reader, u"has_active");
    info.meetingId = textOf(reader, u"meeting_id");
    info.title = textOf(reader, u"title");
    info.hostName = textOf(reader, u"host_name");
    return info;
}

std::optional<MeetingActiveInfo> MeetingActiveInfo::fromJson(const QJsonValue& data, QString* error) {
    return readValue<MeetingActiveInfo>(data, error);
}

std::optional<MeetingActiveInfo> MeetingActiveInfo::fromJsonText(const QByteArray& text, QString* error) {
    return readText<MeetingActiveInfo>(text, error);
}

// ---- MeetingJoinResult ----------------------------------------------------------------

std::optional<MeetingJoinResult> MeetingJoinResult::fromJson(json::JsonReader reader, QString* error) {
    Q_UNUSED(error);
    MeetingJoinResult result;
    result.meetingId = textOf(reader, u"meeting_id");
    // Each name prefers its own member and borrows the other's when its own is blank. A reply with
    // only "room_name" set to "r1" gives "r1" for both fields; with both members sent they stay
    // distinct; with neither both are empty.
    result.channelName = firstString(reader, {u"channel_name", u"room_name"});
    result.roomName = firstString(reader, {u"room_name", u"channel_name"});
    // Only an absent or null member takes "video"; other text is kept as sent, with no check that
    // it names a known type.
    result.meetingType = textOf(reader, u"meeting_type", u"video"_s);
    result.token = textOf(reader, u"token");
    result.appId = textOf(reader, u"app_id");
    result.agoraUid = integerOf(reader, u"agora_uid", 0);
    result.rtcProvider = providerOf(reader);
    result.serverUrl = serverUrlOf(reader);
    result.identity = nonEmpty(firstString(reader, {u"identity", u"livekit_identity"}));
    // Read loosely, so a service that sends 1 for true is still understood.
    result.approvalRequired = looseFlag(reader, u"approval_required");
    return result;
}

std::optional<MeetingJoinResult> MeetingJoinResult::fromJson(const QJsonValue& data, QString* error) {
    return readValue<MeetingJoinResult>(data, error);
}

std::optional<MeetingJoinResult> MeetingJoinResult::fromJsonText(const QByteArray& text, QString* error) {
    return readText<MeetingJoinResult>(text, error);
}

// ---- MeetingParticipant ---------------------------------------------------------------

MeetingParticipant MeetingParticipant::fromJson(json::JsonReader reader) {
    // Starts from the struct's defaults. The fallbacks for role and status repeat those in the
    // header, so a change to one has to be made in both places.
    MeetingParticipant participant;
    participant.userId = textOf(reader, u"user_id");
    participant.agoraUid = integerOf(reader, u"agora_uid", 0);
    participant.userName = textOf(reader, u"user_name");
    participant.userAvatar = mediaUrlOf(reader, u"user_avatar");
    participant.role = textOf(reader, u"role", u"member"_s);
    participant.status = textOf(reader, u"status", u"invited"_s);
    // Only a real boolean true marks a participant as muted; a 1 does not, unlike
    // approval_required in the join result.
    participant.mutedAudio = strictFlag(reader, u"muted_audio");
    participant.mutedVideo = strictFlag(reader, u"muted_video");
    return participant;
}

// ---- MeetingDetail --------------------------------------------------------------------

std::optional<MeetingDetail> MeetingDetail::fromJson(json::JsonReader reader, QString* error) {
    // Checked on the raw value before any field is read, because this is the one member whose kind
    // can fail the whole reply. Missing and null pass and give an empty list; a string fails with
    // "participants: expected array, got string".
    const QJsonValue participants = reader.json().value(u"participants");
    if (!participants.isUndefined() && !participants.isNull() && !participants.isArray()) {
        setError(error, u"participants: expected array, got "_s + kindName(participants));
        return std::nullopt;
    }

    MeetingDetail detail;
    detail.meetingId = textOf(reader, u"meeting_id");
    // Set only when the reader has the member, so a reply without a chat stays apart from one
    // whose chat id is empty text.
    if (reader.has(u"chat_id")) {
        detail.chatId = textOf(reader, u"chat_id");
    }
    detail.title = textOf(reader, u"title");
    detail.meetingType = textOf(reader, u"meeting_type", u"video"_s);
    detail.status = textOf(reader, u"status", u"active"_s);
    detail.channelName = firstString(reader, {u"channel_name", u"room_name"});
    detail.roomName = firstString(reader, {u"room_name", u"channel_name"});
    detail.rtcProvider = providerOf(reader);
    detail.serverUrl = serverUrlOf(reader);
    // A limit sent as 20 or "20" gives 20; "many" gives 16. The number is not range-checked, so
    // zero and negative values come through as sent.
    detail.maxParticipants = integerOf(reader, u"max_participants", 16);
    detail.startTime = timeOf(reader, u"start_time");
    detail.duration = integerOf(reader, u"duration", 0);
    detail.endReason = textOf(reader, u"end_reason");
    // Elements that are no objects are skipped. children() notes them as errors on the
    // reader; nothing here reads that error, since a stray element is no failure.
    for (json::JsonReader& element : reader.children(u"participants")) {
        // Each element is moved out, as fromJson takes its reader by value; the element must not
        // be read afterwards. Participants keep the order of the reply. For an object, the number
        // 5 and another object, two are appended.
        detail.participants.append(MeetingParticipant::fromJson(std::move(element)));
    }
    return detail;
}

std::optional<MeetingDetail> MeetingDetail::fromJson(const QJsonValue& data, QString* error) {
    return readValue<MeetingDetail>(data, error);
}

std::optional<MeetingDetail> MeetingDetail::fromJsonText(const QByteArray& text, QString* error) {
    return readText<MeetingDetail>(text, error);
}

// ---- MeetingCreateResult --------------------------------------------------------------

std::optional<MeetingCreateResult> MeetingCreateResult::fromJson(json::JsonReader reader, QString* error) {
    Q_UNUSED(error);
    MeetingCreateResult result;
    // Takes the same name fallbacks as the join result, but leaves the meeting type empty when the
    // reply has none.
    result.meetingId = textOf(reader, u"meeting_id");
    result.channelName = firstString(reader, {u"channel_name", u"room_name"});
    result.roomName = firstString(reader, {u"room_name", u"channel_name"});
    result.meetingType = textOf(reader, u"meeting_type");
    result.title = textOf(reader, u"title");
    result.rtcProvider = providerOf(reader);
    result.serverUrl = serverUrlOf(reader);
    return result;
}

std::optional<MeetingCreateResult> MeetingCreateResult::fromJson(const QJsonValue& data, QString* error) {
    return readValue<MeetingCreateResult>(data, error);
}

std::optional<MeetingCreateResult> MeetingCreateResult::fromJsonText(const QByteArray& text, QString* error) {
    return readText<MeetingCreateResult>(text, error);
}

// ---- debug prints ---------------------------------------------------------------------

namespace {

// Expects a stream already set to nospace, and writes its own leading comma, so it cannot print
// the first field. Names and "none" are plain C strings and print without quotes, while a QString
// is quoted by default: an unset field shows none, a field holding that word shows "none".
QDebug& printOptional(QDebug& debug, const char* name, const std::optional<QString>& value) {
    debug << ", " << name << '=';
    if (value) {
        debug << *value;
    } else {
        debug << "none";
    }
    return debug;
}

}  // namespace

QDebug operator<<(QDebug debug, const MeetingActiveInfo& info) {
    // The saver puts the caller's spacing and quoting back on return; without it nospace() would
    // leak into whatever the caller prints next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "MeetingActiveInfo(hasActive=" << info.hasActive << ", meetingId=" << info.meetingId
                    << ", title=" << info.title << ", hostName=" << info.hostName << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const MeetingJoinResult& result) {
    QDebugStateSaver saver(debug);
    // The media-room token is a credential: only whether there is one.
    debug.nospace() << "MeetingJoinResult(meetingId=" << result.meetingId
                    << ", channelName=" << result.channelName << ", roomName=" << result.roomName
                    << ", meetingType=" << result.meetingType
                    << ", token=" << (result.token.isEmpty() ? "<none>" : "<set>")
                    << ", appId=" << result.appId << ", agoraUid=" << result.agoraUid
                    << ", rtcProvider=" << result.rtcProvider;
    // nospace() changed the stream itself, so the setting still holds for these separate
    // statements.
    printOptional(debug, "serverUrl", result.serverUrl);
    printOptional(debug, "identity", result.identity);
    debug << ", approvalRequired=" << result.approvalRequired << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const MeetingParticipant& participant) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "MeetingParticipant(userId=" << participant.userId
                    << ", agoraUid=" << participant.agoraUid << ", userName=" << participant.userName;
    printOptional(debug, "userAvatar", participant.userAvatar);
    debug << ", role=" << participant.role << ", status=" << participant.status
          << ", mutedAudio=" << participant.mutedAudio << ", mutedVideo=" << participant.mutedVideo << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const MeetingDetail& detail) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "MeetingDetail(meetingId=" << detail.meetingId;
    printOptional(debug, "chatId", detail.chatId);
    debug << ", title=" << detail.title << ", meetingType=" << detail.meetingType
          << ", status=" << detail.status << ", channelName=" << detail.channelName
          << ", roomName=" << detail.roomName << ", rtcProvider=" << detail.rtcProvider;
    printOptional(debug, "serverUrl", detail.serverUrl);
    debug << ", maxParticipants=" << detail.maxParticipants << ", startTime=";
    // Written out here because printOptional takes only strings.
    if (detail.startTime) {
        debug << *detail.startTime;
    } else {
        debug << "none";
    }
    // Printing the list uses the participant operator above for each element, so the line grows
    // with the size of the meeting.
    debug << ", duration=" << detail.duration << ", endReason=" << detail.endReason
          << ", participants=" << detail.participants << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const MeetingCreateResult& result) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "MeetingCreateResult(meetingId=" << result.meetingId
                    << ", channelName=" << result.channelName << ", roomName=" << result.roomName
                    << ", meetingType=" << result.meetingType << ", title=" << result.title
                    << ", rtcProvider=" << result.rtcProvider;
    // The optional address comes last, so the closing bracket needs a statement of its own.
    printOptional(debug, "serverUrl", result.serverUrl);
    debug << ')';
    return debug;
}

}  // namespace zuvaro::app
