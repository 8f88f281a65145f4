#pragma once

#include "framework/timestamp.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

class QDebug;

namespace zuvaro::json {
class JsonReader;
}

namespace zuvaro::app {

// The kind of a group meeting, sent by its name. The order of the values means nothing.
enum class MeetingType { Voice, Video };

// "voice" or "video".
QString meetingTypeName(MeetingType type);

// The meeting results below turn the service's loosely typed answers into fixed fields.
// Missing or mistyped members never fail: they take the stated default. Each reader fails
// only on a shape it cannot read at all (data that is no object; for MeetingDetail a
// "participants" that is no list), giving nothing with the reason in `error`. Readers never
// throw.
//
// Read from text (json::JsonReader::parse), an integer written as a real ("16.0") is no
// integer and takes the default; a QJsonValue cannot tell "16.0" from "16" (Qt keeps both as
// the integer 16), so from a value it reads as 16.

// Whether a chat has a running meeting (GET "/meeting/active").
struct MeetingActiveInfo {
    bool hasActive = false;
    QString meetingId;
    QString title;
    QString hostName;

    static std::optional<MeetingActiveInfo> fromJson(json::JsonReader reader, QString* error = nullptr);
    static std::optional<MeetingActiveInfo> fromJson(const QJsonValue& data, QString* error = nullptr);
    static std::optional<MeetingActiveInfo> fromJsonText(const QByteArray& text, QString* error = nullptr);

    friend bool operator==(const MeetingActiveInfo&, const MeetingActiveInfo&) = default;
};

// What a caller needs to enter a meeting's media room (joining, or a fresh token).
struct MeetingJoinResult {
    QString meetingId;
    QString channelName;
    QString roomName;
    QString meetingType = QStringLiteral("video");
    QString token;  // the media-room token
    QString appId;
    qint64 agoraUid = 0;
    QString rtcProvider = QStringLiteral("agora");
    std::optional<QString> serverUrl;
    std::optional<QString> identity;
    // The host must approve the join before the caller enters.
    bool approvalRequired = false;

    static std::optional<MeetingJoinResult> fromJson(json::JsonReader reader, QString* error = nullptr);
    static std::optional<MeetingJoinResult> fromJson(const QJsonValue& data, QString* error = nullptr);
    static std::optional<MeetingJoinResult> fromJsonText(const QByteArray& text, QString* error = nullptr);

    friend bool operator==(const MeetingJoinResult&, const MeetingJoinResult&) = default;
};

// One person of a meeting, as its details list them.
struct MeetingParticipant {
    QString userId;
    qint64 agoraUid = 0;
    QString userName;
    std::optional<QString> userAvatar;  // absolute media address
    QString role = QStringLiteral("member");
    QString status = QStringLiteral("invited");
    bool mutedAudio = false;
    bool mutedVideo = false;

    // Never fails: an object always gives a participant.
    static MeetingParticipant fromJson(json::JsonReader reader);

    friend bool operator==(const MeetingParticipant&, const MeetingParticipant&) = default;
};

// A meeting's details (GET "/meeting/detail").
struct MeetingDetail {
    QString meetingId;
    std::optional<QString> chatId;
    QString title;
    QString meetingType = QStringLiteral("video");
    QString status = QStringLiteral("active");
    QString channelName;
    QString roomName;
    QString rtcProvider = QStringLiteral("agora");
    std::optional<QString> serverUrl;
    qint64 maxParticipants = 16;
    std::optional<Timestamp> startTime;
    qint64 duration = 0;
    QString endReason;
    QList<MeetingParticipant> participants;

    static std::optional<MeetingDetail> fromJson(json::JsonReader reader, QString* error = nullptr);
    static std::optional<MeetingDetail> fromJson(const QJsonValue& data, QString* error = nullptr);
    static std::optional<MeetingDetail> fromJsonText(const QByteArray& text, QString* error = nullptr);

    friend bool operator==(const MeetingDetail&, const MeetingDetail&) = default;
};

// The meeting just created (POST "/meeting/create").
struct MeetingCreateResult {
    QString meetingId;
    QString channelName;
    QString roomName;
    QString meetingType;  // empty by default, unlike the other results
    QString title;
    QString rtcProvider = QStringLiteral("agora");
    std::optional<QString> serverUrl;

    static std::optional<MeetingCreateResult> fromJson(json::JsonReader reader, QString* error = nullptr);
    static std::optional<MeetingCreateResult> fromJson(const QJsonValue& data, QString* error = nullptr);
    static std::optional<MeetingCreateResult> fromJsonText(const QByteArray& text, QString* error = nullptr);

    friend bool operator==(const MeetingCreateResult&, const MeetingCreateResult&) = default;
};

QDebug operator<<(QDebug debug, const MeetingActiveInfo& info);
QDebug operator<<(QDebug debug, const MeetingJoinResult& result);
QDebug operator<<(QDebug debug, const MeetingParticipant& participant);
QDebug operator<<(QDebug debug, const MeetingDetail& detail);
QDebug operator<<(QDebug debug, const MeetingCreateResult& result);

}  // namespace zuvaro::app
