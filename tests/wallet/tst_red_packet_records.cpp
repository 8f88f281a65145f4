// Red-packet and transfer records: the strict readers over raw JSON and the written form that
// the chat stores and reads back.
#include "app/core/i18n/app_localizations.h"
#include "app/features/wallet/models/red_packet_records.h"
#include "framework/clock.h"
#include "tests/support/test_class_runner.h"
#include "tests/wallet/wallet_metatypes.h"
#include "tests/wallet/wallet_test_support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

// Feeds raw JSON to the red packet and transfer readers, checks the fields they yield, then writes
// the records and reads the text again to see that nothing is lost or changed on the way. The
// table-driven tests take their rows from the matching "_data" slot, and the enums are declared as
// metatypes here so that they can travel in those columns. Language, clock and time zone are state
// outside the records that affects what a read gives, so a test sets the one it depends on before
// the first read.
Q_DECLARE_METATYPE(zuvaro::app::RedPacketType)
Q_DECLARE_METATYPE(zuvaro::app::RedPacketStatus)

namespace {

// Differs from the written form on purpose: a whole number as an amount, a space instead of "T"
// and one fraction digit in created_at, and a key the reader does not know. The expected text
// below shows what becomes of each.
const QByteArray kFullRedPacket =
    R"({)"
    R"("id": "rp-1", "sender_id": "42", "sender_name": "Ann",)"
    R"("sender_avatar": "https://cdn.example.com/a.png", "chat_id": "c-9", "type": "lucky",)"
    R"("total_amount": 8, "total_count": 3, "remaining_amount": 2.5, "remaining_count": 1,)"
    R"("message": "Happy", "status": "finished", "is_claimed": true, "claimed_amount": 5.5,)"
    R"("expired_at": "2024-05-02T08:00:00.123456Z", "created_at": "2024-05-01 08:00:00.5",)"
    R"("extra": "ignored"})";

// What kFullRedPacket turns into: 8 becomes 8.0, ".5" becomes ".500", the space becomes "T" and
// "extra" is gone. created_at has no "Z" because it was read as a local time, while expired_at
// keeps its "Z" and all six digits.
const QString kFullRedPacketText =
    R"({"id":"rp-1","sender_id":"42","sender_name":"Ann","sender_avatar":"https://cdn.example.com/a.png",)"
    R"("chat_id":"c-9","type":"lucky","total_amount":8.0,"total_count":3,"remaining_amount":2.5,)"
    R"("remaining_count":1,"message":"Happy","status":"finished","is_claimed":true,"claimed_amount":5.5,)"
    R"("expired_at":"2024-05-02T08:00:00.123456Z","created_at":"2024-05-01T08:00:00.500"})"_L1;

// Holds two spellings of a missing avatar, "" and "null", has no expired_at at all, and gives
// created_at with an offset and a single microsecond.
const QByteArray kFullTransfer =
    R"({)"
    R"("id": "t-1", "sender_id": "42", "sender_name": "Ann", "sender_avatar": "",)"
    R"("receiver_id": "43", "receiver_name": "Bo", "receiver_avatar": "null",)"
    R"("amount": 10, "remark": "rent", "status": "rejected",)"
    R"("created_at": "2024-05-01T08:00:00.000001+08:00"})";

// Both avatars and the missing expired_at are written as null, so the keys are there even without
// a value. 08:00:00.000001 at +08:00 is 00:00:00.000001 in UTC.
const QString kFullTransferText =
    R"({"id":"t-1","sender_id":"42","sender_name":"Ann","sender_avatar":null,"receiver_id":"43",)"
    R"("receiver_name":"Bo","receiver_avatar":null,"amount":10.0,"remark":"rent","status":"rejected",)"
    R"("expired_at":null,"created_at":"2024-05-01T00:00:00.000001Z"})"_L1;

// Returns the keys in the order in which they are written, so comparing the lists checks order as
// well as names. A QJsonObject could not serve here, as it sorts its keys.
QStringList keysInOrder(const json::OrderedJson& object) {
    QStringList keys;
    for (const auto& member : object.members()) {
        keys.append(member.key);
    }
    return keys;
}

}  // namespace

// QTest runs the private slots in the order of their declaration and pairs a slot with the "_data"
// slot of the same name. As the class has Q_OBJECT and lives in a .cpp file, the .moc include at
// the end of the file is needed for it to link.
class TstRedPacketRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and each data row. The default greeting depends on the language, and
    // defaultGreetingIsKept leaves a different one set, so without this reset the result of
    // defaults would depend on the order of the tests.
    void init() { AppLocalizations::setCurrentLanguage(AppLanguage::en); }

    void readsEveryField();
    void writtenFormRoundTrips();
    void defaults();
    void strictKinds_data();
    void strictKinds();
    void avatars_data();
    void avatars();
    void redPacketWords_data();
    void redPacketWords();
    void transferWords_data();
    void transferWords();
    void defaultGreetingIsKept();
    void timesKeepTheirZoneForm();
};

// Checks a selection of fields by value; the others are covered by the full text comparison in
// writtenFormRoundTrips. The zone is fixed because created_at has no zone of its own and would
// otherwise mean a different instant on each machine.
void TstRedPacketRecords::readsEveryField() {
    wallet_test::ScopedTimeZone zone("Asia/Shanghai");
    QString error;
    const auto packet = RedPacketInfo::fromJsonText(kFullRedPacket, &error);
    // A failed check leaves the test at once, so the dereferences below are reached only with a
    // record in hand.
    QVERIFY2(packet, qPrintable(error));
    QCOMPARE(packet->type, RedPacketType::lucky);
    QCOMPARE(packet->total_amount, 8.0);
    QCOMPARE(packet->total_count, 3);
    QCOMPARE(packet->remaining_amount, 2.5);
    QCOMPARE(packet->status, RedPacketStatus::finished);
    QVERIFY(packet->is_claimed);
    QCOMPARE(packet->claimed_amount, std::optional<double>(5.5));
    QCOMPARE(packet->sender_avatar, u"https://cdn.example.com/a.png"_s);
    QVERIFY(packet->expired_at->isUtc);
    // The remainder by one million leaves just the fraction of the second, which shows that the
    // digits after the milliseconds survive the read.
    QCOMPARE(packet->expired_at->instant.microsecondsSinceEpoch() % 1'000'000, 123456);
    // Shanghai is eight hours ahead of UTC, so the local 08:00:00.5 is the instant 00:00:00.5 in
    // UTC on the same day.
    QVERIFY(!packet->created_at.isUtc);
    QCOMPARE(packet->created_at.instant.toIso8601Utc(), u"2024-05-01T00:00:00.500000Z"_s);

    const auto transfer = TransferInfo::fromJsonText(kFullTransfer, &error);
    QVERIFY2(transfer, qPrintable(error));
    QCOMPARE(transfer->amount, 10.0);
    QCOMPARE(transfer->remark, u"rent"_s);
    QCOMPARE(transfer->status, TransferStatus::rejected);
    QCOMPARE(transfer->receiver_name, u"Bo"_s);
}

// Goes from text to record to text to record. The zone has to stay in force for the whole test:
// the local created_at is written without an offset, and reading it back under another zone would
// give another instant.
void TstRedPacketRecords::writtenFormRoundTrips() {
    wallet_test::ScopedTimeZone zone("Asia/Shanghai");
    const auto packet = RedPacketInfo::fromJsonText(kFullRedPacket);
    QVERIFY(packet);
    const json::OrderedJson written = packet->toJson();
    // The order of the keys is part of the written form. Checking it apart from the text makes a
    // moved or missing key easy to tell from a wrong value.
    QCOMPARE(keysInOrder(written),
             (QStringList{u"id"_s, u"sender_id"_s, u"sender_name"_s, u"sender_avatar"_s, u"chat_id"_s,
                          u"type"_s, u"total_amount"_s, u"total_count"_s, u"remaining_amount"_s,
                          u"remaining_count"_s, u"message"_s, u"status"_s, u"is_claimed"_s,
                          u"claimed_amount"_s, u"expired_at"_s, u"created_at"_s}));
    // A whole amount is written as a real, the microseconds are kept, a local time stays local.
    QCOMPARE(json::writeJson(written), kFullRedPacketText);
    const auto back = RedPacketInfo::fromJsonText(json::writeJsonUtf8(written));
    QVERIFY(back);
    QCOMPARE(*back, *packet);

    const auto transfer = TransferInfo::fromJsonText(kFullTransfer);
    QVERIFY(transfer);
    QCOMPARE(keysInOrder(transfer->toJson()),
             (QStringList{u"id"_s, u"sender_id"_s, u"sender_name"_s, u"sender_avatar"_s, u"receiver_id"_s,
                          u"receiver_name"_s, u"receiver_avatar"_s, u"amount"_s, u"remark"_s, u"status"_s,
                          u"expired_at"_s, u"created_at"_s}));
    // An offset is a UTC time: written with "Z".
    QCOMPARE(json::writeJson(transfer->toJson()), kFullTransferText);
    const auto transferBack = TransferInfo::fromJsonText(json::writeJsonUtf8(transfer->toJson()));
    QVERIFY(transferBack);
    QCOMPARE(*transferBack, *transfer);
    // Through Qt's form as well (integral reals become integers there, and read back the same).
    QCOMPARE(*TransferInfo::fromJson(QJsonValue(transfer->toJson().toJsonObject())), *transfer);
}

// The clock is put in place before the first read, since a missing created_at is filled from it.
// It is declared before the ScopedClock and so is destroyed after it.
void TstRedPacketRecords::defaults() {
    VirtualClock clock(Timestamp::parseIso8601(u"2024-06-01T10:00:00.000007Z").value());
    ScopedClock scoped(clock);
    // Mixes explicit nulls with absent keys: both lead to the default. total_count is null and
    // becomes 1, remaining_count is absent and becomes 0.
    const auto packet = RedPacketInfo::fromJsonText(R"({"id":"1","claimed_amount":null,"total_count":null})");
    QVERIFY(packet);
    QCOMPARE(packet->total_count, 1);
    QCOMPARE(packet->remaining_count, 0);
    QCOMPARE(packet->type, RedPacketType::normal);
    QCOMPARE(packet->status, RedPacketStatus::active);
    QVERIFY(!packet->is_claimed);
    QCOMPARE(packet->claimed_amount, std::nullopt);
    QCOMPARE(packet->expired_at, std::nullopt);
    QCOMPARE(packet->created_at.instant, clock.now());
    QCOMPARE(packet->message, u"Wishing you prosperity and good fortune"_s);
    const QString text = json::writeJson(packet->toJson());
    QVERIFY2(text.contains(R"("total_amount":0.0,"total_count":1,)"_L1), qPrintable(text));
    QVERIFY2(text.contains(R"("claimed_amount":null,"expired_at":null,)"_L1), qPrintable(text));
    // The moment of reading is written, so reading the text later gives the same record.
    clock.advance(std::chrono::hours(5));
    // The clock now stands at 15:00:00.000007. Had created_at been left out of the text, this read
    // would take that time and differ from the first record's 10:00:00.000007.
    QCOMPARE(*RedPacketInfo::fromJsonText(text.toUtf8()), *packet);

    const auto transfer = TransferInfo::fromJsonText("{}");
    QVERIFY(transfer);
    QCOMPARE(transfer->status, TransferStatus::pending);
    QCOMPARE(transfer->amount, 0.0);
    QCOMPARE(transfer->remark, std::nullopt);
    QVERIFY(json::writeJson(transfer->toJson()).contains(R"("amount":0.0,"remark":null,)"_L1));
}

// "transfer" picks the reader for the row, and "reads" says whether it must return a record. Most
// rows carry a single key, so a refusal can only come from that key.
void TstRedPacketRecords::strictKinds_data() {
    QTest::addColumn<bool>("transfer");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("reads");

    QTest::newRow("numeric id") << false << QByteArray(R"({"id":7})") << false;
    QTest::newRow("text id") << false << QByteArray(R"({"id":"7"})") << true;
    // Counts are judged by how the number is spelled: 2.0 is refused although its value is whole,
    // while 2 in the next row is accepted.
    QTest::newRow("total_count 2.0") << false << QByteArray(R"({"total_count":2.0})") << false;
    QTest::newRow("total_count 2") << false << QByteArray(R"({"total_count":2})") << true;
    QTest::newRow("remaining_count as text") << false << QByteArray(R"({"remaining_count":"1"})") << false;
    QTest::newRow("is_claimed as text") << false << QByteArray(R"({"is_claimed":"true"})") << false;
    QTest::newRow("amount as text") << false << QByteArray(R"({"total_amount":"8"})") << false;
    // Amounts are looser than counts: a whole number is accepted and becomes a real.
    QTest::newRow("amount integral") << false << QByteArray(R"({"total_amount":8,"claimed_amount":1})")
                                     << true;
    QTest::newRow("greeting as number") << false << QByteArray(R"({"message":8})") << false;
    QTest::newRow("chat id as number") << false << QByteArray(R"({"chat_id":8})") << false;
    // A time that is present but cannot be parsed fails the read; only a missing one falls back to
    // the clock.
    QTest::newRow("time unparsable") << false << QByteArray(R"({"created_at":"tomorrow"})") << false;
    QTest::newRow("expiry as number") << false << QByteArray(R"({"expired_at":1714550400})") << false;
    // The avatar is the exception to the strict kinds: a number there does not cost the whole
    // record.
    QTest::newRow("avatar as number") << false << QByteArray(R"({"sender_avatar":12})") << true;
    QTest::newRow("transfer remark as number") << true << QByteArray(R"({"remark":1})") << false;
    QTest::newRow("transfer receiver id as number") << true << QByteArray(R"({"receiver_id":43})") << false;
    QTest::newRow("transfer amount as bool") << true << QByteArray(R"({"amount":true})") << false;
    QTest::newRow("transfer status as number") << true << QByteArray(R"({"status":1})") << false;
    QTest::newRow("transfer remark null") << true << QByteArray(R"({"remark":null,"status":null})") << true;
}

// The error text must be filled exactly when no record is returned, so a caller may rely on either
// sign.
void TstRedPacketRecords::strictKinds() {
    QFETCH(bool, transfer);
    QFETCH(QByteArray, json);
    QFETCH(bool, reads);
    QString error;
    const bool read = transfer ? TransferInfo::fromJsonText(json, &error).has_value()
                               : RedPacketInfo::fromJsonText(json, &error).has_value();
    QCOMPARE(read, reads);
    QCOMPARE(error.isEmpty(), reads);
}

// "value" is a raw JSON literal, with its own quotes where it is a string, because avatars pastes
// it into an object.
void TstRedPacketRecords::avatars_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("avatar");  // empty: absent

    QTest::newRow("empty") << QByteArray(R"("")") << QString();
    QTest::newRow("text null") << QByteArray(R"("null")") << QString();
    // The capital letter shows that the placeholder words are recognised regardless of case here,
    // unlike the type and status words.
    QTest::newRow("text undefined") << QByteArray(R"("Undefined")") << QString();
    QTest::newRow("blank") << QByteArray(R"("   ")") << QString();
    QTest::newRow("json null") << QByteArray("null") << QString();
    // The blanks around the address are trimmed before it is stored.
    QTest::newRow("absolute") << QByteArray(R"(" https://cdn.example.com/x.png ")")
                              << u"https://cdn.example.com/x.png"_s;
}

void TstRedPacketRecords::avatars() {
    QFETCH(QByteArray, value);
    QFETCH(QString, avatar);
    // For the row "text null" this builds {"sender_avatar":"null"}, and for "json null"
    // {"sender_avatar":null}. The same literal goes to both records, which must agree on it.
    const auto packet = RedPacketInfo::fromJsonText(R"({"sender_avatar":)" + value + '}');
    const auto transfer = TransferInfo::fromJsonText(R"({"receiver_avatar":)" + value + '}');
    QVERIFY(packet && transfer);
    const std::optional<QString> expected = avatar.isEmpty() ? std::nullopt : std::optional<QString>(avatar);
    QCOMPARE(packet->sender_avatar, expected);
    QCOMPARE(transfer->receiver_avatar, expected);
    // An absent avatar must be written as JSON null, which is what a default OrderedJson compares
    // equal to.
    const json::OrderedJson written = packet->toJson().value(u"sender_avatar");
    QCOMPARE(written, avatar.isEmpty() ? json::OrderedJson() : json::OrderedJson(avatar));
}

// Words are matched with their case. A string that is not a known word gives normal or active and
// does not fail the read, whereas a value of the wrong kind does, as strictKinds shows for the
// transfer status.
void TstRedPacketRecords::redPacketWords_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<RedPacketType>("type");
    QTest::addColumn<RedPacketStatus>("status");

    QTest::newRow("lucky finished") << QByteArray(R"({"type":"lucky","status":"finished"})")
                                    << RedPacketType::lucky << RedPacketStatus::finished;
    QTest::newRow("normal expired") << QByteArray(R"({"type":"normal","status":"expired"})")
                                    << RedPacketType::normal << RedPacketStatus::expired;
    QTest::newRow("LUCKY and EXPIRED in capitals") << QByteArray(R"({"type":"LUCKY","status":"EXPIRED"})")
                                                   << RedPacketType::normal << RedPacketStatus::active;
    QTest::newRow("other words") << QByteArray(R"({"type":"group","status":"claimed"})")
                                 << RedPacketType::normal << RedPacketStatus::active;
    QTest::newRow("active") << QByteArray(R"({"status":"active"})") << RedPacketType::normal
                            << RedPacketStatus::active;
}

void TstRedPacketRecords::redPacketWords() {
    QFETCH(QByteArray, json);
    QFETCH(RedPacketType, type);
    QFETCH(RedPacketStatus, status);
    const auto packet = RedPacketInfo::fromJsonText(json);
    QVERIFY(packet);
    QCOMPARE(packet->type, type);
    QCOMPARE(packet->status, status);
    // Written back with the word of the value read.
    const auto again = RedPacketInfo::fromJsonText(json::writeJsonUtf8(packet->toJson()));
    // An unknown word is not carried along: "group" and "claimed" are held as normal and active
    // after the first read, and the second read must give those same values.
    QCOMPARE(again->type, type);
    QCOMPARE(again->status, status);
}

// Same rule as for red packets, with pending as the fallback, for a word in other capitals as well
// as for an unknown one.
void TstRedPacketRecords::transferWords_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<TransferStatus>("status");

    QTest::newRow("pending") << u"pending"_s << TransferStatus::pending;
    QTest::newRow("accepted") << u"accepted"_s << TransferStatus::accepted;
    QTest::newRow("rejected") << u"rejected"_s << TransferStatus::rejected;
    QTest::newRow("expired") << u"expired"_s << TransferStatus::expired;
    QTest::newRow("Accepted in capitals") << u"Accepted"_s << TransferStatus::pending;
    QTest::newRow("other word") << u"refunded"_s << TransferStatus::pending;
}

// Enters through fromJson with a Qt value instead of raw text, so this path is held to the same
// words. The written word is compared with that of the status read, not with the input, since
// "refunded" comes out as pending.
void TstRedPacketRecords::transferWords() {
    QFETCH(QString, word);
    QFETCH(TransferStatus, status);
    const auto transfer = TransferInfo::fromJson(QJsonValue(QJsonObject{{u"status"_s, word}}));
    QVERIFY(transfer);
    QCOMPARE(transfer->status, status);
    QCOMPARE(transfer->toJson().value(u"status"), json::OrderedJson(wireWord(status)));
}

// The default greeting is chosen by the language in force at the moment of reading and is then
// ordinary text in the record. If it were looked up when shown or written, a stored message would
// change with the language of the app.
void TstRedPacketRecords::defaultGreetingIsKept() {
    AppLocalizations::setCurrentLanguage(AppLanguage::zhTW);
    const auto packet = RedPacketInfo::fromJsonText(R"({"id":"1"})");
    QVERIFY(packet);
    QCOMPARE(packet->message, u"恭喜發財，大吉大利"_s);
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    QCOMPARE(packet->message, u"恭喜發財，大吉大利"_s);
    // Read while English is set, yet the Chinese text stays: the message is now present in the
    // JSON, so no default is applied.
    const auto stored = RedPacketInfo::fromJsonText(json::writeJsonUtf8(packet->toJson()));
    QCOMPARE(stored->message, u"恭喜發財，大吉大利"_s);
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    // A null message counts as missing and takes the greeting of the language set just before,
    // here in simplified characters.
    QCOMPARE(RedPacketInfo::fromJsonText(R"({"message":null})")->message, u"恭喜发财，大吉大利"_s);
    // A greeting that is given is never replaced, an empty one included.
    QCOMPARE(RedPacketInfo::fromJsonText(R"({"message":""})")->message, QString());
}

// New York is never at UTC, so a local time mistaken for a UTC one, or the reverse, gives a
// different instant and does not pass unnoticed.
void TstRedPacketRecords::timesKeepTheirZoneForm() {
    wallet_test::ScopedTimeZone zone("America/New_York");
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    // The fraction is written with three digits, or with six when there are microseconds below the
    // millisecond: .1 becomes .100, but .000100 stays whole. A seventh digit is cut, not rounded,
    // so .1234567 gives .123456. An offset is turned into UTC even when it equals the local one:
    // 10:20:30 at -05:00 becomes 15:20:30 with "Z".
    const Case cases[] = {
        {u"2024-01-15T10:20:30Z", u"2024-01-15T10:20:30.000Z"},
        {u"2024-01-15T10:20:30.1Z", u"2024-01-15T10:20:30.100Z"},
        {u"2024-01-15T10:20:30.123456Z", u"2024-01-15T10:20:30.123456Z"},
        {u"2024-01-15T10:20:30.000100Z", u"2024-01-15T10:20:30.000100Z"},
        {u"2024-01-15T10:20:30.1234567Z", u"2024-01-15T10:20:30.123456Z"},
        {u"2024-01-15 10:20:30", u"2024-01-15T10:20:30.000"},
        {u"2024-07-15T10:20:30.25", u"2024-07-15T10:20:30.250"},
        {u"2024-01-15T10:20:30-05:00", u"2024-01-15T15:20:30.000Z"},
    };
    for (const Case& c : cases) {
        const QString in = QString::fromUtf16(c.in);
        const auto transfer = TransferInfo::fromJson(QJsonValue(QJsonObject{{u"created_at"_s, in}}));
        QVERIFY2(transfer, qPrintable(in));
        QCOMPARE(transfer->created_at.toIso8601(), QString::fromUtf16(c.out));
        // Reading the written form must give an equal time, so further rounds of writing and
        // reading change nothing, even for the input that lost its seventh digit.
        const auto back = TransferInfo::fromJson(
            QJsonValue(QJsonObject{{u"created_at"_s, transfer->created_at.toIso8601()}}));
        QCOMPARE(back->created_at, transfer->created_at);
    }
}

ZUVARO_TEST_MAIN(TstRedPacketRecords)

#include "tst_red_packet_records.moc"
