/*
 * Fixes the behaviour of a microsecond timestamp: reading ISO 8601 text, formatting, arithmetic,
 * and conversion to calendar fields and QDateTime. The parsing tables pair a text with a time zone
 * and compare the result as UTC text, so one string check covers date, time and fraction. Local
 * results depend on the zone of the whole process, so the tests that expect particular local
 * values hold a scoped override of TZ while they parse or format.
 */
#include "framework/timestamp.h"
#include "tests/support/test_class_runner.h"

#include <QDateTime>
#include <QDebug>
#include <QTest>

#include <ctime>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zuvaro::DateTimeFields;
using zuvaro::Timestamp;

namespace {

// Sets TZ for one scope. POSIX rules, so that no zone database is needed:
// "CST-8" is UTC+8 all year, "EST5EDT,M3.2.0,M11.1.0" is US Eastern with its summer time.
class TimeZoneOverride {
public:
    // Both members are filled before the body overwrites TZ. The flag is needed because qgetenv
    // returns an empty array for an unset variable as well as for an empty one.
    explicit TimeZoneOverride(const QByteArray& tz)
        : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ")) {
        // Has to precede tzset, which takes the zone from the environment.
        qputenv("TZ", tz);
        ::tzset();
    }
    ~TimeZoneOverride() {
        if (m_had) {
            qputenv("TZ", m_old);
        } else {
            // Removes TZ instead of leaving it empty, since the C library treats an empty value
            // differently from an unset one.
            qunsetenv("TZ");
        }
        ::tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

constexpr auto kUtc = "UTC";
// POSIX offsets are what is added to local time to get UTC, so the minus sign means east: 11:04
// local minus 8 hours is 03:04 UTC.
constexpr auto kChina = "CST-8";
// Summer time runs from the second Sunday in March to the first Sunday in November: UTC-5 in
// January, UTC-4 in July.
constexpr auto kUsEastern = "EST5EDT,M3.2.0,M11.1.0";

}  // namespace

class TimestampTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void rejects_data();
    void rejects();
    void keepsMicroseconds();
    void arithmeticAndOrder();
    void formatsUtcAndLocal();
    void convertsToDateTime();
    void beforeEpochRoundsTowardsPast();
    void debugPrint();
};

void TimestampTest::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<QString>("utc");

    QTest::newRow("date only is local midnight")
        << u"2024-01-02"_s << QByteArray(kUtc) << u"2024-01-02T00:00:00.000000Z"_s;
    // Midnight at UTC+8 is 16:00 UTC on the previous day, so the UTC date differs from the date in
    // the text.
    QTest::newRow("date only east of UTC")
        << u"2024-01-02"_s << QByteArray(kChina) << u"2024-01-01T16:00:00.000000Z"_s;
    // Run at UTC+8 on purpose: the Z must win over the local zone.
    QTest::newRow("T and Z") << u"2024-01-02T03:04:05Z"_s << QByteArray(kChina)
                             << u"2024-01-02T03:04:05.000000Z"_s;
    QTest::newRow("space separator") << u"2024-01-02 03:04:05Z"_s << QByteArray(kUtc)
                                     << u"2024-01-02T03:04:05.000000Z"_s;
    QTest::newRow("lower-case t and z")
        << u"2024-01-02t03:04:05z"_s << QByteArray(kUtc) << u"2024-01-02T03:04:05.000000Z"_s;
    QTest::newRow("minutes only") << u"2024-01-02T03:04Z"_s << QByteArray(kUtc)
                                  << u"2024-01-02T03:04:00.000000Z"_s;
    QTest::newRow("basic format") << u"20240102T030405Z"_s << QByteArray(kUtc)
                                  << u"2024-01-02T03:04:05.000000Z"_s;
    QTest::newRow("fraction of 1 digit")
        << u"2024-01-02T03:04:05.1Z"_s << QByteArray(kUtc) << u"2024-01-02T03:04:05.100000Z"_s;
    QTest::newRow("fraction of 3 digits")
        << u"2024-01-02T03:04:05.123Z"_s << QByteArray(kUtc) << u"2024-01-02T03:04:05.123000Z"_s;
    QTest::newRow("fraction of 6 digits")
        << u"2024-01-02T03:04:05.123456Z"_s << QByteArray(kUtc) << u"2024-01-02T03:04:05.123456Z"_s;
    // The last three digits are dropped; rounding would give .123457.
    QTest::newRow("fraction of 9 digits is cut")
        << u"2024-01-02T03:04:05.123456789Z"_s << QByteArray(kUtc) << u"2024-01-02T03:04:05.123456Z"_s;
    QTest::newRow("decimal comma") << u"2024-01-02T03:04:05,5Z"_s << QByteArray(kUtc)
                                   << u"2024-01-02T03:04:05.500000Z"_s;
    QTest::newRow("offset +08:00") << u"2024-01-02T11:04:05+08:00"_s << QByteArray(kUtc)
                                   << u"2024-01-02T03:04:05.000000Z"_s;
    QTest::newRow("offset +0800") << u"2024-01-02T11:04:05+0800"_s << QByteArray(kUtc)
                                  << u"2024-01-02T03:04:05.000000Z"_s;
    QTest::newRow("offset +08") << u"2024-01-02T11:04:05+08"_s << QByteArray(kUtc)
                                << u"2024-01-02T03:04:05.000000Z"_s;
    // The minutes take the sign of the hours: 22:34:05 plus 4 h 30 min is 03:04:05 on the next
    // day.
    QTest::newRow("negative offset with minutes")
        << u"2024-01-01T22:34:05-04:30"_s << QByteArray(kUtc) << u"2024-01-02T03:04:05.000000Z"_s;
    // 01:00 at +02:00 is 23:00 UTC the day before, which changes day, month and year; the fraction
    // is untouched.
    QTest::newRow("offset moves across a year")
        << u"2024-01-01T01:00:00.25+02:00"_s << QByteArray(kUtc) << u"2023-12-31T23:00:00.250000Z"_s;
    QTest::newRow("offset ignores TZ")
        << u"2024-01-02T03:04:05+00:00"_s << QByteArray(kUsEastern) << u"2024-01-02T03:04:05.000000Z"_s;
    QTest::newRow("space before the zone")
        << u"2024-01-02 11:04:05 +08:00"_s << QByteArray(kUtc) << u"2024-01-02T03:04:05.000000Z"_s;
    QTest::newRow("surrounding blanks")
        << u"  2024-01-02T03:04:05Z \n"_s << QByteArray(kUtc) << u"2024-01-02T03:04:05.000000Z"_s;
    QTest::newRow("no zone under UTC")
        << u"2024-01-02T03:04:05.654321"_s << QByteArray(kUtc) << u"2024-01-02T03:04:05.654321Z"_s;
    QTest::newRow("no zone at UTC+8")
        << u"2024-01-02T11:04:05"_s << QByteArray(kChina) << u"2024-01-02T03:04:05.000000Z"_s;
    // Winter offset of 5 hours: 12:00 becomes 17:00 UTC.
    QTest::newRow("no zone, US winter")
        << u"2024-01-15T12:00:00"_s << QByteArray(kUsEastern) << u"2024-01-15T17:00:00.000000Z"_s;
    // Summer offset of 4 hours: the same noon becomes 16:00 UTC, so the offset must follow the
    // date in the text.
    QTest::newRow("no zone, US summer")
        << u"2024-07-01T12:00:00.5"_s << QByteArray(kUsEastern) << u"2024-07-01T16:00:00.500000Z"_s;
    QTest::newRow("leap day") << u"2024-02-29T00:00:00Z"_s << QByteArray(kUtc)
                              << u"2024-02-29T00:00:00.000000Z"_s;
    // The instant is negative, 500,000 microseconds before the epoch, yet the fraction still
    // counts forward from second 59.
    QTest::newRow("before the epoch")
        << u"1969-12-31T23:59:59.5Z"_s << QByteArray(kUtc) << u"1969-12-31T23:59:59.500000Z"_s;
}

void TimestampTest::parse() {
    QFETCH(QString, text);
    QFETCH(QByteArray, tz);
    QFETCH(QString, utc);
    // Must exist before the parse, because a text without a zone is read in the local one.
    const TimeZoneOverride zone(tz);
    const auto parsed = Timestamp::parseIso8601(text);
    // On failure QVERIFY returns from the test, so the dereference below is reached only with a
    // value.
    QVERIFY(parsed);
    QCOMPARE(parsed->toIso8601Utc(), utc);
}

void TimestampTest::rejects_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("year only") << u"2024"_s;
    QTest::newRow("single-digit month") << u"2024-1-02"_s;
    QTest::newRow("month 13") << u"2024-13-01"_s;
    // 2023 is not divisible by four; the leap day of 2024 is accepted in the other table.
    QTest::newRow("29 February of a common year") << u"2023-02-29"_s;
    QTest::newRow("31 April") << u"2024-04-31"_s;
    QTest::newRow("mixed dashes") << u"2024-0102"_s;
    QTest::newRow("hour 24") << u"2024-01-02T24:00:00Z"_s;
    QTest::newRow("minute 60") << u"2024-01-02T03:60Z"_s;
    // Leap seconds are not accepted, so 59 is the highest second.
    QTest::newRow("second 60") << u"2024-01-02T03:04:60Z"_s;
    QTest::newRow("dot without digits") << u"2024-01-02T03:04:05.Z"_s;
    QTest::newRow("one-digit offset") << u"2024-01-02T03:04:05+8"_s;
    QTest::newRow("offset hour 24") << u"2024-01-02T03:04:05+24:00"_s;
    QTest::newRow("unknown separator") << u"2024-01-02X03:04:05"_s;
    // A valid beginning is not enough: text left over after the zone makes the whole input fail.
    QTest::newRow("text after the zone") << u"2024-01-02T03:04:05Zjunk"_s;
    QTest::newRow("separator without time") << u"2024-01-02T"_s;
    QTest::newRow("words") << u"yesterday"_s;
}

void TimestampTest::rejects() {
    QFETCH(QString, text);
    QCOMPARE(Timestamp::parseIso8601(text), std::nullopt);
}

void TimestampTest::keepsMicroseconds() {
    const auto parsed = Timestamp::parseIso8601(u"2024-01-02T03:04:05.000007Z");
    QVERIFY(parsed);
    QCOMPARE(parsed->microsecondsSinceEpoch() % 1'000'000, 7);
    QCOMPARE(parsed->toUtcFields().microsecond, 7);
    // 7.9 microseconds are cut to 7, so both texts give the same instant; rounding would give 8.
    QCOMPARE(Timestamp::parseIso8601(u"2024-01-02T03:04:05.0000079Z"), parsed);
}

void TimestampTest::arithmeticAndOrder() {
    const Timestamp a = *Timestamp::parseIso8601(u"2024-01-02T03:04:05.000001Z");
    // 1 + 1500 microseconds make 1501, shown as .001501 below.
    const Timestamp b = a + 1500us;
    QCOMPARE(b - a, 1500us);
    QCOMPARE(b.toIso8601Utc(), u"2024-01-02T03:04:05.001501Z"_s);
    QVERIFY(a < b);
    QVERIFY(b > a);
    QVERIFY(a != b);
    QCOMPARE(b - 1500us, a);
    // Works on a copy, so a keeps its value: 03:04:05 plus 1 h is 04:04:05, and minus 2 h is
    // 02:04:05.
    Timestamp c = a;
    c += 1h;
    QCOMPARE(c.toIso8601Utc(), u"2024-01-02T04:04:05.000001Z"_s);
    c -= 2h;
    QCOMPARE(c.toIso8601Utc(), u"2024-01-02T02:04:05.000001Z"_s);
    QCOMPARE(Timestamp(), Timestamp::fromMicrosecondsSinceEpoch(0));
    QCOMPARE(Timestamp::fromMillisecondsSinceEpoch(1500).microsecondsSinceEpoch(), 1'500'000);
}

void TimestampTest::formatsUtcAndLocal() {
    const Timestamp t = *Timestamp::parseIso8601(u"2024-01-02T03:04:05.123456Z");
    {
        // The braces end this override before the next one begins, so each restores the zone it
        // found.
        const TimeZoneOverride zone(kChina);
        QCOMPARE(t.toIso8601Utc(), u"2024-01-02T03:04:05.123456Z"_s);
        // The local text carries no offset, so it reads back as the same instant only while the
        // same zone is in force.
        QCOMPARE(t.toLocalIso8601(), u"2024-01-02T11:04:05.123456"_s);
        QCOMPARE(t.toLocalFields(), (DateTimeFields{2024, 1, 2, 11, 4, 5, 123456}));
        // The local text reads back as the same instant.
        QCOMPARE(Timestamp::parseIso8601(t.toLocalIso8601()), t);
    }
    {
        const TimeZoneOverride zone(kUsEastern);
        // 03:04 UTC minus 5 hours falls on the evening before, so the day changes too.
        QCOMPARE(t.toLocalFields(), (DateTimeFields{2024, 1, 1, 22, 4, 5, 123456}));
    }
    QCOMPARE(t.toUtcFields(), (DateTimeFields{2024, 1, 2, 3, 4, 5, 123456}));
}

void TimestampTest::convertsToDateTime() {
    // QDateTime holds milliseconds, so the 999 microseconds must be cut, not rounded up to .124.
    const Timestamp t = *Timestamp::parseIso8601(u"2024-01-02T03:04:05.123999Z");
    const QDateTime utc = t.toUtcDateTime();
    QCOMPARE(utc.timeSpec(), Qt::UTC);
    QCOMPARE(utc, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 123), Qt::UTC));
    // Compares instants, which are the same in any zone, so no override is needed.
    QCOMPARE(t.toLocalDateTime().toMSecsSinceEpoch(), utc.toMSecsSinceEpoch());
    // The way back cannot recover the cut digits: .123999 returns as .123000.
    QCOMPARE(Timestamp::fromDateTime(utc).toIso8601Utc(), u"2024-01-02T03:04:05.123000Z"_s);
    // An invalid QDateTime gives the epoch, which a caller cannot tell from a real
    // 1970-01-01T00:00:00Z.
    QCOMPARE(Timestamp::fromDateTime(QDateTime()), Timestamp());
}

void TimestampTest::beforeEpochRoundsTowardsPast() {
    const Timestamp t = Timestamp::fromMicrosecondsSinceEpoch(-1);
    // Rounds down: -1 / 1000 in C++ would give 0 and move the instant forward to the epoch.
    QCOMPARE(t.millisecondsSinceEpoch(), -1);
    QCOMPARE(t.toIso8601Utc(), u"1969-12-31T23:59:59.999999Z"_s);
    // The fields stay in their normal ranges instead of turning negative.
    QCOMPARE(t.toUtcFields(), (DateTimeFields{1969, 12, 31, 23, 59, 59, 999999}));
}

void TimestampTest::debugPrint() {
    QString text;
    // The temporary QDebug is destroyed at the end of this statement, so the text is complete when
    // it is compared.
    QDebug(&text).nospace() << Timestamp::fromMillisecondsSinceEpoch(0);
    QCOMPARE(text, u"Timestamp(1970-01-01T00:00:00.000000Z)"_s);
}

ZUVARO_TEST_MAIN(TimestampTest)
#include "tst_timestamp.moc"
