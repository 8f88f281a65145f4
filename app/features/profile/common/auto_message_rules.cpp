/*
 * Turns scheduled message rules into the words and values that screens show, and turns typed or
 * stored text back into numbers. The functions keep no state: each works from its arguments, and
 * the labels also depend on the language that pickText picks. Unusable input ends in a default, an
 * empty result or a value pulled into range. Number reading goes through one helper that reports
 * failure as nullopt, so each caller chooses its own fallback. The label and the editor share one
 * rounding of seconds to minutes but bound the result differently.
 */
#include "app/features/profile/common/auto_message_rules.h"

#include "app/core/i18n/pick_text.h"

#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app::auto_message_rules {

namespace {

// Blanks around the number are dropped. Empty text, "1.5", "12a" and a number too large for 64
// bits all give nullopt, which keeps them apart from a real 0.
std::optional<qint64> wholeNumber(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

}  // namespace

// Dividing as double keeps the half that integer division would cut off: 90 seconds give 1.5 and
// so 2, 89 give 1. Anything from 0 to 29 seconds gives 0, so callers that need at least one minute
// raise the result themselves.
qint64 roundedMinutes(qint64 seconds) {
    return std::llround(double(seconds) / 60.0);
}

QString scheduleLabel(const ChatAutoMessage& rule) {
    if (rule.scheduleType == u"daily") {
        // A stored time is shown as it stands, without going through parseDailyTime; only an empty
        // one is replaced.
        const QString time = rule.dailyTime.isEmpty() ? u"09:00"_s : rule.dailyTime;
        return pickText(u"Daily at "_s + time, u"每天 "_s + time, u"每天 "_s + time);
    }
    if (rule.scheduleType == u"interval") {
        // An interval of 20 seconds rounds to 0 and is shown as 1 minute, which also picks the
        // singular in English.
        const qint64 minutes =
            std::clamp(roundedMinutes(rule.intervalSeconds), kLabelMinMinutes, kLabelMaxMinutes);
        const QString n = QString::number(minutes);
        return pickText(u"Every "_s + n + (minutes == 1 ? u" minute"_s : u" minutes"_s),
                        u"每 "_s + n + u" 分钟"_s, u"每 "_s + n + u" 分鐘"_s);
    }
    // Every schedule type other than "daily" and "interval" ends here, an unknown one included.
    if (!rule.sendAt)
        return pickText(u"Once"_s, u"一次发送"_s, u"一次發送"_s);
    const QString at = rule.sendAt->toLocalDateTime().toString(u"yyyy-MM-dd HH:mm"_s);
    return pickText(u"Once: "_s + at, u"一次："_s + at, u"一次："_s + at);
}

QString autoMessageDisplayText(const ChatAutoMessage& rule) {
    if (!rule.content.trimmed().isEmpty())
        return rule.content;
    if (rule.messageType == 2)
        return pickText(u"[Image]"_s, u"[图片]"_s, u"[圖片]"_s);
    return {};
}

DailyTime parseDailyTime(const QString& text) {
    const QStringList parts = text.split(u':');
    DailyTime time;
    // Each part falls back on its own: "x:15" gives 09:15 and "8" gives 08:00. The range check
    // then rejects the time as a whole, so "24:30" becomes 09:00 and not 09:30. Parts after the
    // second are ignored.
    time.hour = int(wholeNumber(parts.value(0)).value_or(9));
    time.minute = parts.size() >= 2 ? int(wholeNumber(parts.at(1)).value_or(0)) : 0;
    if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59)
        return DailyTime{};
    return time;
}

QString dailyTimeText(DailyTime time) {
    // Both numbers are padded with zeros to two digits, so 7 and 5 give "07:05".
    return u"%1:%2"_s.arg(time.hour, 2, 10, QChar(u'0')).arg(time.minute, 2, 10, QChar(u'0'));
}

qint64 editorIntervalMinutes(const ChatAutoMessage& rule) {
    if (rule.intervalSeconds <= 0)
        return kDefaultIntervalMinutes;
    // 20 seconds round to 0 and are raised to 1. Unlike the label there is no upper limit, so the
    // result can exceed kSliderMaxMinutes.
    return std::max<qint64>(1, roundedMinutes(rule.intervalSeconds));
}

std::optional<qint64> typedIntervalMinutes(const QString& text) {
    const std::optional<qint64> value = wholeNumber(text);
    if (!value || *value <= 0)
        return std::nullopt;
    return value;
}

QString uploadRelativeImageUrl(const QString& address) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QUrl url(trimmed, QUrl::StrictMode);
    // Taking the path drops scheme, host, query and fragment, and FullyEncoded keeps percent
    // escapes as escapes. Text that is no valid URL is tested as it stands.
    const QString path = url.isValid() ? url.path(QUrl::FullyEncoded) : trimmed;
    if (path.startsWith(u"/uploads/images/"))
        return path;
    // A relative address has a path without the leading slash, so the test above misses it; the
    // slash is added here to give both forms the same shape.
    if (trimmed.startsWith(u"uploads/images/"))
        return u"/"_s + trimmed;
    return trimmed;
}

QString ruleText(RuleText text, bool channel) {
    // Without a default branch, a compiler that checks enum switches can point out a RuleText
    // value that has no text here. The empty string after the switch serves only values outside
    // the enum.
    switch (text) {
        case RuleText::notice:
            return channel ? pickText(u"These rules send real channel messages, not announcements."_s,
                                      u"到点后会作为频道消息发送到频道，不会发布为公告。"_s,
                                      u"到點後會作為頻道訊息發送到頻道，不會發布為公告。"_s)
                           : pickText(u"These rules send real group chat messages, not announcements."_s,
                                      u"到点后会作为群聊消息发送到聊天窗口，不会发布为公告。"_s,
                                      u"到點後會作為群聊訊息發送到聊天視窗，不會發布為公告。"_s);
        case RuleText::empty:
            return channel ? pickText(u"No scheduled channel messages yet"_s, u"暂无定时频道消息"_s,
                                      u"暫無定時頻道訊息"_s)
                           : pickText(u"No scheduled group messages yet"_s, u"暂无定时群消息"_s,
                                      u"暫無定時群訊息"_s);
        case RuleText::deleteTitle:
            return channel
                       ? pickText(u"Delete Scheduled Message"_s, u"删除定时频道消息"_s, u"刪除定時頻道訊息"_s)
                       : pickText(u"Delete Scheduled Message"_s, u"删除定时群消息"_s, u"刪除定時群訊息"_s);
        case RuleText::deleteQuestion:
            return channel
                       ? pickText(u"Delete this scheduled channel message rule?"_s,
                                  u"确认删除这条定时频道消息规则吗？"_s,
                                  u"確認刪除這條定時頻道訊息規則嗎？"_s)
                       : pickText(u"Delete this scheduled group message rule?"_s,
                                  u"确认删除这条定时群消息规则吗？"_s, u"確認刪除這條定時群訊息規則嗎？"_s);
        case RuleText::newRule:
            return channel
                       ? pickText(u"New Scheduled Message"_s, u"新增定时频道消息"_s, u"新增定時頻道訊息"_s)
                       : pickText(u"New Scheduled Message"_s, u"新增定时群消息"_s, u"新增定時群訊息"_s);
        case RuleText::editRule:
            return channel
                       ? pickText(u"Edit Scheduled Message"_s, u"编辑定时频道消息"_s, u"編輯定時頻道訊息"_s)
                       : pickText(u"Edit Scheduled Message"_s, u"编辑定时群消息"_s, u"編輯定時群訊息"_s);
        case RuleText::noContent:
            return channel ? pickText(u"Enter scheduled message content"_s, u"请输入定时频道消息内容"_s,
                                      u"請輸入定時頻道訊息內容"_s)
                           : pickText(u"Enter scheduled message content"_s, u"请输入定时群消息内容"_s,
                                      u"請輸入定時群訊息內容"_s);
        case RuleText::loadFailed:
            return channel ? u"加载定时频道消息失败"_s : u"加载定时群消息失败"_s;
        case RuleText::saveFailed:
            return channel ? u"保存定时频道消息失败"_s : u"保存定时群消息失败"_s;
        case RuleText::updateFailed:
            return channel ? u"更新定时频道消息失败"_s : u"更新定时群消息失败"_s;
        case RuleText::deleteFailed:
            return channel ? u"删除定时频道消息失败"_s : u"删除定时群消息失败"_s;
    }
    return {};
}

}  // namespace zuvaro::app::auto_message_rules
