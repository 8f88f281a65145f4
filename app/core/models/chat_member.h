#pragma once

#include "app/core/models/vip_mark.h"
#include "framework/timestamp.h"

#include <QJsonObject>
#include <QString>

#include <optional>

class QDebug;

namespace zuvaro::json {
class JsonReader;
}

namespace zuvaro::app {

namespace wire {
struct ReadErrors;
}

// One member of a group or channel.
struct ChatMember {
    static constexpr qint64 kRoleOwner = 3;
    static constexpr qint64 kRoleAdmin = 2;
    static constexpr qint64 kRoleMember = 1;

    QString userId;
    QString username;
    QString nickname;
    std::optional<QString> avatar;  // a full media address; empty stays empty
    qint64 role = kRoleMember;      // 3 owner, 2 administrator, anything else member
    bool isOnline = false;
    bool isMuted = false;  // may not speak
    std::optional<Timestamp> muteEndTime;
    std::optional<QString> nicknameColor;
    std::optional<QString> emojiAvatar;
    VipMark vip;

    // Fails on a value of the wrong kind and on a "mute_end_time" that is no ISO-8601 text.
    static std::optional<ChatMember> fromJson(const QJsonObject& json, QString* error = nullptr);
    static ChatMember read(json::JsonReader& reader, wire::ReadErrors& errors);

    // The nickname, else the username.
    QString displayName() const;
    // "Owner", "Admin" or "Member" in the current language.
    QString roleName() const;
    // Empty when not muted or when the mute has run out; "Muted permanently" without an end;
    // else the time left in whole days, or minutes below an hour, or hours.
    QString muteStatusText() const;

    friend bool operator==(const ChatMember&, const ChatMember&) = default;
};

// Whether a member may speak (GET "/chat/{id}/mute-status").
struct MuteStatus {
    bool isMuted = false;
    // Absent unless the server's text is an ISO-8601 date-time.
    std::optional<Timestamp> muteEndTime;

    static std::optional<MuteStatus> fromJson(const QJsonObject& json, QString* error = nullptr);
    static MuteStatus read(json::JsonReader& reader, wire::ReadErrors& errors);

    friend bool operator==(const MuteStatus&, const MuteStatus&) = default;
};

QDebug operator<<(QDebug debug, const ChatMember& member);
QDebug operator<<(QDebug debug, const MuteStatus& status);

}  // namespace zuvaro::app
