#pragma once

#include "framework/framework_export.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <chrono>
#include <compare>
#include <optional>

class QDateTime;
class QDebug;

namespace zuvaro {

// A date and time split into fields, for display.
struct ZUVARO_FRAMEWORK_EXPORT DateTimeFields {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;

    friend bool operator==(const DateTimeFields&, const DateTimeFields&) = default;
};

ZUVARO_FRAMEWORK_EXPORT QDebug operator<<(QDebug debug, const DateTimeFields& fields);

// A point in time: UTC microseconds since the Unix epoch. Default-constructed it is the epoch.
class ZUVARO_FRAMEWORK_EXPORT Timestamp {
public:
    using Duration = std::chrono::microseconds;
    using TimePoint = std::chrono::sys_time<std::chrono::microseconds>;

    constexpr Timestamp() = default;
    constexpr explicit Timestamp(TimePoint timePoint) : m_us(timePoint.time_since_epoch().count()) {}

    static constexpr Timestamp fromMicrosecondsSinceEpoch(qint64 us) { return Timestamp(us); }
    static constexpr Timestamp fromMillisecondsSinceEpoch(qint64 ms) { return Timestamp(ms * 1000); }
    // An invalid date-time gives the epoch.
    static Timestamp fromDateTime(const QDateTime& dateTime);

    // Reads "2024-01-02", "2024-01-02T03:04", "2024-01-02 03:04:05.123456789" and the like,
    // with "Z", "+08:00", "+0800", "+08" or no zone (local time of the TZ in force).
    // Fractions keep microseconds; further digits are cut off.
    static std::optional<Timestamp> parseIso8601(QStringView text);

    constexpr qint64 microsecondsSinceEpoch() const { return m_us; }
    // Rounded towards the past.
    qint64 millisecondsSinceEpoch() const;
    constexpr TimePoint timePoint() const { return TimePoint(Duration(m_us)); }

    // "2024-01-02T03:04:05.123456Z"
    QString toIso8601Utc() const;
    // "2024-01-02T11:04:05.123456", local time, no zone.
    QString toLocalIso8601() const;
    // Millisecond precision.
    QDateTime toUtcDateTime() const;
    QDateTime toLocalDateTime() const;
    DateTimeFields toUtcFields() const;
    DateTimeFields toLocalFields() const;

    friend constexpr auto operator<=>(Timestamp, Timestamp) = default;
    friend constexpr bool operator==(Timestamp, Timestamp) = default;

    friend constexpr Timestamp operator+(Timestamp t, Duration d) { return Timestamp(t.m_us + d.count()); }
    friend constexpr Timestamp operator+(Duration d, Timestamp t) { return t + d; }
    friend constexpr Timestamp operator-(Timestamp t, Duration d) { return Timestamp(t.m_us - d.count()); }
    friend constexpr Duration operator-(Timestamp a, Timestamp b) { return Duration(a.m_us - b.m_us); }
    constexpr Timestamp& operator+=(Duration d) {
        m_us += d.count();
        return *this;
    }
    constexpr Timestamp& operator-=(Duration d) {
        m_us -= d.count();
        return *this;
    }

private:
    constexpr explicit Timestamp(qint64 us) : m_us(us) {}

    qint64 m_us = 0;
};

// Prints the UTC ISO-8601 form.
ZUVARO_FRAMEWORK_EXPORT QDebug operator<<(QDebug debug, Timestamp timestamp);

}  // namespace zuvaro
