#pragma once

#include <QDateTime>

#include <optional>

namespace zuvaro::testing {

class FakeService;

// Mutes member `userId` of `chatId` until `end` (none: for good), as an admin's mute does: the
// member's "is_muted" and "mute_end_time" in the members and mute-status reads. The mute is over
// once the double's clock (setMessageClock, else real time) reaches `end`. False for an unknown
// chat or a user who is not a member.
bool setMemberMute(FakeService& service, qint64 chatId, qint64 userId, std::optional<QDateTime> end);
// Lifts the member's mute.
bool clearMemberMute(FakeService& service, qint64 chatId, qint64 userId);

}  // namespace zuvaro::testing
