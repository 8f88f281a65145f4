#include "app/features/profile/common/auto_message_rules.h"

#include "app/core/i18n/pick_text.h"

#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app::auto_message_rules {

namespace {

std::optional<qint64> wholeNumber(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

}  // namespace

qint64 roundedMinutes(qint64 seconds) {
    return std::llround(double(seconds) / 60.0);
}

QString scheduleLabel(const ChatAutoMessage& rule) {
    if (rule.scheduleType == u"daily") {
        const QString time = rule.dailyTime.isEmpty() ? u"09:00"_s : rule.dailyTime;
        return pickText(u"Daily at "_s + time, u"每天 "_s + time, u"每天 "_s + time);
    }
    if (rule.scheduleType == u"interval") {
        const QString n = QString::number(
            std::clamp(roundedMinutes(rule.intervalSeconds), kLabelMinMinutes, kLabelMaxMinutes));
        return pickText(u"Every "_s + n + u" minutes"_s, u"每 "_s + n + u" 分钟"_s,
                        u"每 "_s + n + u" 分鐘"_s);
    }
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
    time.hour = int(wholeNumber(parts.value(0)).value_or(9));
    time.minute = parts.size() >= 2 ? int(wholeNumber(parts.at(1)).value_or(0)) : 0;
    if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59)
        return DailyTime{};
    return time;
}

QString dailyTimeText(DailyTime time) {
    return u"%1:%2"_s.arg(time.hour, 2, 10, QChar(u'0')).arg(time.minute, 2, 10, QChar(u'0'));
}

qint64 editorIntervalMinutes(const ChatAutoMessage& rule) {
    if (rule.intervalSeconds <= 0)
        return kDefaultIntervalMinutes;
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
    const QString path = url.isValid() ? url.path(QUrl::FullyEncoded) : trimmed;
    if (path.startsWith(u"/uploads/images/"))
        return path;
    if (trimmed.startsWith(u"uploads/images/"))
        return u"/"_s + trimmed;
    return trimmed;
}

}  // namespace zuvaro::app::auto_message_rules
