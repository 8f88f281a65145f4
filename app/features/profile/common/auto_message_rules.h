#pragma once
// The texts and readings of scheduled message rules that the rule list and the rule editor
// share: the schedule line, the preview, the daily time, the interval and the stored picture
// address.

#include "app/core/services/chat/chat_search_models.h"

#include <QString>

#include <optional>

namespace zuvaro::app::auto_message_rules {

// The interval line's bounds.
inline constexpr qint64 kLabelMinMinutes = 1;
inline constexpr qint64 kLabelMaxMinutes = 1'000'000;
// The editor's default interval and the slider's range.
inline constexpr qint64 kDefaultIntervalMinutes = 60;
inline constexpr int kSliderMaxMinutes = 1440;

// Seconds as whole minutes, halves away from zero.
qint64 roundedMinutes(qint64 seconds);

// "Daily at 09:00", "Every 2 minutes", "Once" or "Once: 2026-12-16 20:40" in the current
// language; the send time in local time.
QString scheduleLabel(const ChatAutoMessage& rule);
// The content when it is not blank (as it stands); "[Image]" for a picture rule without
// content; else empty.
QString autoMessageDisplayText(const ChatAutoMessage& rule);

struct DailyTime {
    int hour = 9;
    int minute = 0;
    friend bool operator==(const DailyTime&, const DailyTime&) = default;
};
// "H:M": the hour 9 and the minute 0 where a part is missing or no whole number; a time
// outside 00:00 to 23:59 reads as 09:00.
DailyTime parseDailyTime(const QString& text);
// Two-digit hour, ":" and two-digit minute.
QString dailyTimeText(DailyTime time);

// The editor's interval of a rule: its seconds as whole minutes (at least 1, no upper bound),
// or the default 60 for a rule without an interval.
qint64 editorIntervalMinutes(const ChatAutoMessage& rule);
// A typed interval: a whole number above 0, else none.
std::optional<qint64> typedIntervalMinutes(const QString& text);

// The address kept for an uploaded picture: the path alone for an address whose path lies
// under "/uploads/images/", a leading "/" for "uploads/images/...", any other address whole.
QString uploadRelativeImageUrl(const QString& address);

// The texts that say where the rules post: into a group, or, for a channel's page, into the
// channel. The failure texts are simplified Chinese in every language.
enum class RuleText {
    notice,          // the information box above the rules
    empty,           // no rules
    deleteTitle,     // the delete confirmation's title
    deleteQuestion,  // and its text
    newRule,         // the editor's title for a new rule
    editRule,        // and for an existing one
    noContent,       // the editor's refusal of a text rule without content
    loadFailed,
    saveFailed,
    updateFailed,
    deleteFailed,
};
QString ruleText(RuleText text, bool channel);

}  // namespace zuvaro::app::auto_message_rules
