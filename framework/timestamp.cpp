/*
 * Splits and joins moments held as UTC microseconds since the epoch, and turns them to and from
 * ISO-8601 text. Going out, the count is floored to whole seconds, broken into fields in UTC or
 * local time, and then formatted. Coming in, a cursor walks the text once from left to right,
 * filling the same fields, and the zone found at the end decides whether they are read as UTC or
 * as local time. The UTC side is plain calendar arithmetic; the local side goes through the C
 * library and depends on the process's TZ.
 */
#include "framework/timestamp.h"

#include <QDateTime>
#include <QDebug>

#include <cerrno>
#include <ctime>

namespace zuvaro {

namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr qint64 kMicrosPerSecond = 1'000'000;
constexpr qint64 kSecondsPerDay = 86'400;

// Division rounded down rather than towards zero: floorDiv(-1, 1'000'000) starts with q = 0 and
// remainder -1, the signs differ, so the result is -1. This keeps the remainders taken by the
// callers from going negative before 1970.
constexpr qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if (a % b != 0 && (a < 0) != (b < 0)) {
        --q;
    }
    return q;
}

// For us = -1, seconds is -1, days is -1 and secondOfDay is 86399, which gives 1969-12-31T23:59:59
// with microsecond 999999.
DateTimeFields utcFields(qint64 us) {
    const qint64 seconds = floorDiv(us, kMicrosPerSecond);
    const qint64 days = floorDiv(seconds, kSecondsPerDay);
    const qint64 secondOfDay = seconds - days * kSecondsPerDay;
    const year_month_day ymd{sys_days{std::chrono::days{days}}};
    DateTimeFields f;
    f.year = int(ymd.year());
    f.month = int(unsigned(ymd.month()));
    f.day = int(unsigned(ymd.day()));
    f.hour = int(secondOfDay / 3600);
    f.minute = int(secondOfDay / 60 % 60);
    f.second = int(secondOfDay % 60);
    f.microsecond = int(us - seconds * kMicrosPerSecond);
    return f;
}

// Local time through the C library, so that a TZ set at run time is honoured.
DateTimeFields localFields(qint64 us) {
    const qint64 seconds = floorDiv(us, kMicrosPerSecond);
    ::tzset();
    const std::time_t t = std::time_t(seconds);
    std::tm tm{};
    // The call fails when the year does not fit tm_year; UTC fields are then returned instead of
    // an unfilled tm.
    if (!::localtime_r(&t, &tm)) {
        return utcFields(us);
    }
    DateTimeFields f;
    f.year = tm.tm_year + 1900;
    f.month = tm.tm_mon + 1;
    f.day = tm.tm_mday;
    f.hour = tm.tm_hour;
    f.minute = tm.tm_min;
    f.second = tm.tm_sec;
    f.microsecond = int(us - seconds * kMicrosPerSecond);
    return f;
}

std::optional<qint64> localToEpochSeconds(const DateTimeFields& f) {
    ::tzset();
    std::tm tm{};
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    // A negative value lets mktime work out whether daylight saving applies on that date; 0 would
    // claim standard time and put summer times off by the shift.
    tm.tm_isdst = -1;
    // Cleared first, since an errno left by an earlier call would make the valid result -1 look
    // like a failure.
    errno = 0;
    const std::time_t t = std::mktime(&tm);
    // -1 is also the valid second before the epoch; errno tells them apart.
    if (t == std::time_t(-1) && errno != 0) {
        return std::nullopt;
    }
    return qint64(t);
}

// The date must already be a real one, as parseIso8601 checks with ok(). Microseconds are left out
// here, as in localToEpochSeconds; the caller adds them.
qint64 utcToEpochSeconds(const DateTimeFields& f) {
    const year_month_day ymd{std::chrono::year{f.year}, std::chrono::month{unsigned(f.month)},
                             std::chrono::day{unsigned(f.day)}};
    const qint64 days = sys_days{ymd}.time_since_epoch().count();
    return days * kSecondsPerDay + f.hour * 3600 + f.minute * 60 + f.second;
}

// `utc` only appends the letter; the fields must already be in UTC.
QString format(const DateTimeFields& f, bool utc) {
    QString text = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%06d", f.year, f.month, f.day, f.hour,
                                     f.minute, f.second, f.microsecond);
    if (utc) {
        text += u'Z';
    }
    return text;
}

// A small cursor over the text being parsed.
class Cursor {
public:
    explicit Cursor(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    // The null character at the end equals none of the separators and is no digit, so callers can
    // test for either without checking atEnd() first.
    QChar peek() const { return atEnd() ? QChar() : m_text[m_pos]; }
    bool take(QChar c) {
        if (peek() == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // Exactly `count` ASCII digits.
    std::optional<int> digits(int count) {
        // The position moves only once all the digits have been read, so a failed call consumes
        // nothing.
        if (m_pos + count > m_text.size()) {
            return std::nullopt;
        }
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = m_text[m_pos + i].unicode();
            if (c < u'0' || c > u'9') {
                return std::nullopt;
            }
            value = value * 10 + (c - u'0');
        }
        m_pos += count;
        return value;
    }
    bool nextIsDigit() const {
        const char16_t c = peek().unicode();
        return c >= u'0' && c <= u'9';
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

}  // namespace

QDebug operator<<(QDebug debug, const DateTimeFields& f) {
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "DateTimeFields(" << format(f, false) << ')';
    return debug;
}

Timestamp Timestamp::fromDateTime(const QDateTime& dateTime) {
    if (!dateTime.isValid()) {
        return Timestamp();
    }
    return fromMillisecondsSinceEpoch(dateTime.toMSecsSinceEpoch());
}

std::optional<Timestamp> Timestamp::parseIso8601(QStringView text) {
    Cursor in(text.trimmed());
    DateTimeFields f;

    // Date: YYYY-MM-DD, or YYYYMMDD.
    const auto year = in.digits(4);
    if (!year) {
        return std::nullopt;
    }
    // The first dash makes the second one compulsory: "2024-0102" is refused, and so is
    // "202401-02", where the day would start with a dash.
    const bool dashes = in.take(u'-');
    const auto month = in.digits(2);
    if (!month || (dashes && !in.take(u'-'))) {
        return std::nullopt;
    }
    const auto day = in.digits(2);
    if (!day) {
        return std::nullopt;
    }
    f.year = *year;
    f.month = *month;
    f.day = *day;
    const year_month_day ymd{std::chrono::year{f.year}, std::chrono::month{unsigned(f.month)},
                             std::chrono::day{unsigned(f.day)}};
    // Refuses dates such as 2023-02-29 or month 13 before they reach the epoch conversions.
    if (!ymd.ok()) {
        return std::nullopt;
    }

    // Stays empty when no zone is given, which means local time; "Z" sets 0, so the two cases
    // remain distinct. A date alone is thus local midnight.
    std::optional<int> offsetSeconds;
    if (!in.atEnd()) {
        if (!in.take(u'T') && !in.take(u't') && !in.take(u' ')) {
            return std::nullopt;
        }
        // Time: HH[:MM[:SS[.fraction]]], colons optional.
        const auto hour = in.digits(2);
        if (!hour) {
            return std::nullopt;
        }
        f.hour = *hour;
        const bool colon = in.take(u':');
        // After a colon the digits are required, so "12:" fails, while "12" alone leaves the
        // minutes at 0.
        if (colon || in.nextIsDigit()) {
            const auto minute = in.digits(2);
            if (!minute) {
                return std::nullopt;
            }
            f.minute = *minute;
            const bool colon2 = in.take(u':');
            if (colon2 || in.nextIsDigit()) {
                const auto second = in.digits(2);
                if (!second) {
                    return std::nullopt;
                }
                f.second = *second;
                if (in.take(u'.') || in.take(u',')) {
                    if (!in.nextIsDigit()) {
                        return std::nullopt;
                    }
                    // The first digit counts 100'000 microseconds, so ".5" gives 500'000. From the
                    // seventh digit on the scale is 0: the digits are consumed but add nothing.
                    int scale = 100'000;
                    while (in.nextIsDigit()) {
                        const int digit = *in.digits(1);
                        f.microsecond += digit * scale;
                        scale /= 10;
                    }
                }
            }
        }
        if (f.hour > 23 || f.minute > 59 || f.second > 59) {
            return std::nullopt;
        }

        // Zone: Z, +HH:MM, +HHMM, +HH; one space may come before it.
        in.take(u' ');
        if (in.take(u'Z') || in.take(u'z')) {
            offsetSeconds = 0;
        } else if (in.peek() == u'+' || in.peek() == u'-') {
            // Either branch consumes the sign, leaving the cursor on the hour digits.
            const int sign = in.take(u'-') ? -1 : (in.take(u'+'), 1);
            const auto offsetHours = in.digits(2);
            if (!offsetHours) {
                return std::nullopt;
            }
            int offsetMinutes = 0;
            const bool offsetColon = in.take(u':');
            if (offsetColon || in.nextIsDigit()) {
                const auto minutes = in.digits(2);
                if (!minutes) {
                    return std::nullopt;
                }
                offsetMinutes = *minutes;
            }
            if (*offsetHours > 23 || offsetMinutes > 59) {
                return std::nullopt;
            }
            offsetSeconds = sign * (*offsetHours * 3600 + offsetMinutes * 60);
        }
        if (!in.atEnd()) {
            return std::nullopt;
        }
    }

    qint64 seconds = 0;
    if (offsetSeconds) {
        // Local time is ahead of UTC by the offset, hence the subtraction: 11:04:05+08:00 less
        // 28'800 seconds is 03:04:05 UTC.
        seconds = utcToEpochSeconds(f) - *offsetSeconds;
    } else {
        const auto local = localToEpochSeconds(f);
        if (!local) {
            return std::nullopt;
        }
        seconds = *local;
    }
    // The fraction counts forward even before the epoch: 1969-12-31T23:59:59.25Z is -1'000'000 +
    // 250'000 = -750'000, which utcFields splits back into the same fields.
    return fromMicrosecondsSinceEpoch(seconds * kMicrosPerSecond + f.microsecond);
}

qint64 Timestamp::millisecondsSinceEpoch() const {
    return floorDiv(m_us, 1000);
}

QString Timestamp::toIso8601Utc() const {
    return format(utcFields(m_us), true);
}

QString Timestamp::toLocalIso8601() const {
    return format(localFields(m_us), false);
}

QDateTime Timestamp::toUtcDateTime() const {
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), Qt::UTC);
}

QDateTime Timestamp::toLocalDateTime() const {
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), Qt::LocalTime);
}

DateTimeFields Timestamp::toUtcFields() const {
    return utcFields(m_us);
}

DateTimeFields Timestamp::toLocalFields() const {
    return localFields(m_us);
}

QDebug operator<<(QDebug debug, Timestamp timestamp) {
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "Timestamp(" << timestamp.toIso8601Utc() << ')';
    return debug;
}

}  // namespace zuvaro
