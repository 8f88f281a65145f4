/*
 * Reads group members and mute states from JSON and derives the texts shown for a member. The two
 * records differ on a malformed mute end: ChatMember reports it as an error, while MuteStatus just
 * leaves the end absent. Role and mute texts are worked out on each call, because they depend on
 * the current language and, for a timed mute, on the clock.
 */
#include "app/core/models/chat_member.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/models/wire_reading.h"
#include "framework/clock.h"
#include "framework/json.h"

#include <QDebug>

#include <chrono>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// ---- ChatMember -----------------------------------------------------------------------

std::optional<ChatMember> ChatMember::fromJson(const QJsonObject& json, QString* error) {
    return wire::readRecord<ChatMember>(json, error);
}

ChatMember ChatMember::read(json::JsonReader& reader, wire::ReadErrors& errors) {
    ChatMember member;
    member.userId = reader.string(u"user_id");
    member.username = reader.string(u"username");
    member.nickname = reader.string(u"nickname");
    member.avatar = wire::optionalMediaUrl(reader.optionalString(u"avatar"));
    member.role = reader.integer(u"role", kRoleMember);
    member.isOnline = reader.boolean(u"is_online");
    member.isMuted = reader.boolean(u"is_muted");
    // The strict reader gets the error collector because a malformed end must not pass as an
    // absent one, which muteStatusText() would show as a permanent mute.
    member.muteEndTime = wire::strictDateTime(reader, u"mute_end_time", errors);
    member.nicknameColor = reader.optionalString(u"nickname_color");
    member.emojiAvatar = reader.optionalString(u"emoji_avatar");
    member.vip = VipMark::read(reader, u"vip");
    return member;
}

QString ChatMember::displayName() const {
    return nickname.isEmpty() ? username : nickname;
}

QString ChatMember::roleName() const {
    switch (role) {
        case kRoleOwner:
            return pickText(u"Owner"_s, u"群主"_s, u"群主"_s);
        case kRoleAdmin:
            return pickText(u"Admin"_s, u"管理员"_s, u"管理員"_s);
        // Covers role 1 and also unknown numbers, so a role of 0 or 9 reads as a plain member.
        default:
            return pickText(u"Member"_s, u"成员"_s, u"成員"_s);
    }
}

QString ChatMember::muteStatusText() const {
    if (!isMuted) {
        return {};
    }
    // This test has to precede the subtraction below, which dereferences the end time.
    if (!muteEndTime) {
        return pickText(u"Muted permanently"_s, u"永久禁言"_s, u"永久禁言"_s);
    }
    const Timestamp::Duration remaining = *muteEndTime - Clock::current().now();
    // An end exactly at the current moment is not yet over. It falls through to the minutes branch
    // and shows "Muted for 0 minutes", as does anything under a minute. isMuted itself is not
    // changed when the time has passed.
    if (remaining < Timestamp::Duration::zero()) {
        return {};
    }
    const QString prefix = pickText(u"Muted for "_s, u"禁言 "_s, u"禁言 "_s);
    // duration_cast drops the remainder, so 47 hours left shows as "1 day" and 23 hours 59 minutes
    // falls through to "23 hours".
    const qint64 days = std::chrono::duration_cast<std::chrono::days>(remaining).count();
    if (days >= 1) {
        return prefix + QString::number(days) +
               pickText(days == 1 ? u" day"_s : u" days"_s, u" 天"_s, u" 天"_s);
    }
    const qint64 hours = std::chrono::duration_cast<std::chrono::hours>(remaining).count();
    // Only reached below one day. With 59 minutes 30 seconds left, hours is 0 and the text says
    // "59 minutes".
    if (hours < 1) {
        const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(remaining).count();
        return prefix + QString::number(minutes) +
               pickText(minutes == 1 ? u" minute"_s : u" minutes"_s, u" 分钟"_s, u" 分鐘"_s);
    }
    return prefix + QString::number(hours) +
           pickText(hours == 1 ? u" hour"_s : u" hours"_s, u" 小时"_s, u" 小時"_s);
}

// ---- MuteStatus -----------------------------------------------------------------------

std::optional<MuteStatus> MuteStatus::fromJson(const QJsonObject& json, QString* error) {
    return wire::readRecord<MuteStatus>(json, error);
}

MuteStatus MuteStatus::read(json::JsonReader& reader, wire::ReadErrors&) {
    MuteStatus status;
    status.isMuted = reader.boolean(u"is_muted");
    const QString endText = reader.text(u"mute_end_time");
    // An unparsable text leaves the end absent but keeps isMuted as the server sent it.
    if (!endText.isEmpty()) {
        status.muteEndTime = Timestamp::parseIso8601(endText);
    }
    return status;
}

QDebug operator<<(QDebug debug, const ChatMember& member) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "ChatMember(" << member.userId << ", " << member.username << ", " << member.nickname
                    << ", role " << member.role << ", muted " << member.isMuted;
    // The stream is still in no-space mode, so the pieces carry their own blanks and commas.
    if (member.muteEndTime) {
        debug << " until " << *member.muteEndTime;
    }
    debug << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const MuteStatus& status) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "MuteStatus(" << status.isMuted;
    if (status.muteEndTime) {
        debug << ", until " << *status.muteEndTime;
    }
    debug << ')';
    return debug;
}

}  // namespace zuvaro::app
