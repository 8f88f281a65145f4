// The wallet records read straight from raw JSON, and the money text.
#include "app/core/i18n/app_localizations.h"
#include "app/features/wallet/models/wallet_records.h"
#include "app/shared/utils/money_text.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/test_class_runner.h"
#include "tests/wallet/wallet_test_support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

// Reads wallet records from raw JSON and checks the fields, defaults and refusals that result,
// along with the rounding of money text. Most checks are tables: a function ending in _data fills
// the rows and its partner runs once for each, which is why TransactionType is registered as a
// metatype here, so that it can be a column. Nothing is shared but the current language, which
// init sets again before every row, and the time zone and clock, which the last test replaces
// through scoped objects.
Q_DECLARE_METATYPE(zuvaro::app::TransactionType)

class TstWalletRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each row too, so a row that switches to Chinese cannot change the default texts
    // of the next one.
    void init() { AppLocalizations::setCurrentLanguage(AppLanguage::en); }

    void moneyText_data();
    void moneyText();
    void walletInfo();
    void settings_data();
    void settings();
    void methods();
    void wrongKindsFail_data();
    void wrongKindsFail();
    void transactionTypes_data();
    void transactionTypes();
    void unknownTypeIsLogged();
    void transactionTimeZones();
};

void TstWalletRecords::moneyText_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");

    // Exact binary ties round away from zero; values stored just below a tie round down.
    QTest::newRow("0.125 is a tie") << 0.125 << u"0.13"_s;
    QTest::newRow("0.375 is a tie") << 0.375 << u"0.38"_s;
    QTest::newRow("-0.125 away from zero") << -0.125 << u"-0.13"_s;
    QTest::newRow("1.005 lies below") << 1.005 << u"1.00"_s;
    QTest::newRow("2.675 lies below") << 2.675 << u"2.67"_s;
    QTest::newRow("1.015 lies below") << 1.015 << u"1.01"_s;
    QTest::newRow("2.345 lies above") << 2.345 << u"2.35"_s;
    QTest::newRow("0.995 lies below") << 0.995 << u"0.99"_s;
    // The carry runs through all the digits and adds a new one in front.
    QTest::newRow("99.999 carries") << 99.999 << u"100.00"_s;
    QTest::newRow("whole") << 8.0 << u"8.00"_s;
    QTest::newRow("one decimal") << 1.5 << u"1.50"_s;
    QTest::newRow("zero") << 0.0 << u"0.00"_s;
    // A result of zero has no minus sign, neither for negative zero nor for -0.004, which only
    // becomes zero by rounding.
    QTest::newRow("negative zero") << -0.0 << u"0.00"_s;
    QTest::newRow("negative rounding to zero") << -0.004 << u"0.00"_s;
    QTest::newRow("tiny") << 1e-300 << u"0.00"_s;
    QTest::newRow("below a cent") << 0.0049999 << u"0.00"_s;
    QTest::newRow("half a cent") << 0.005 << u"0.01"_s;  // stored a little above 0.005
    QTest::newRow("large with cents") << 123456789.125 << u"123456789.13"_s;
    // 2^60 fits a 64-bit integer, but a hundred times as many cents do not, so this row fails if
    // the amount is scaled into one. 1e22 below does not fit even unscaled, and a double still
    // holds it exactly.
    QTest::newRow("2^60") << 1152921504606846976.0 << u"1152921504606846976.00"_s;
    QTest::newRow("1e22 exactly") << 1e22 << u"10000000000000000000000.00"_s;
    // Values that are not finite are spelled out as words, without decimals.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << u"NaN"_s;
    QTest::newRow("infinity") << -std::numeric_limits<double>::infinity() << u"-Infinity"_s;
}

void TstWalletRecords::moneyText() {
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(formatAmount(amount), text);
    // The sign is put before the finished text, so a negative amount has its minus after it:
    // -0.125 reads "¥-0.13". "¥" is the default when no sign is passed.
    QCOMPARE(formatMoney(amount), u"¥"_s + text);
    QCOMPARE(formatMoney(amount, u"$"), u"$"_s + text);
}

void TstWalletRecords::walletInfo() {
    // The reply's other keys are dropped; a wallet without "balance" is empty, open and unlocked.
    const auto bare = WalletInfo::fromJsonText(R"({"id":3,"frozen_balance":9,"created_at":"x"})");
    QVERIFY(bare);
    // The values stand for id, balance, pay password and lock, in this order.
    QCOMPARE(*bare, (WalletInfo{3, 0, false, false}));
    // A null lock counts as false, like a missing one, and a balance written as a whole number is
    // taken as a real.
    const auto full =
        WalletInfo::fromJsonText(R"({"id":3,"balance":5,"has_pay_password":true,"is_locked":null})");
    QCOMPARE(*full, (WalletInfo{3, 5.0, true, false}));
    // JSON that is not an object gives no record at all, and the reader may be called without a
    // place for the error.
    QCOMPARE(WalletInfo::fromJson(QJsonValue(QJsonArray{})), std::nullopt);
}

void TstWalletRecords::settings_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<bool>("review");
    QTest::addColumn<qint64>("redPacketHours");
    QTest::addColumn<qint64>("transferHours");
    QTest::addColumn<QString>("currencyName");

    const AppLanguage en = AppLanguage::en;
    // Only the number 1 and the text "1" switch the review on; the rows below show that even a
    // JSON true does not.
    QTest::newRow("review 1") << QByteArray(R"({"recharge_review":1})") << en << true << 24LL << 24LL
                              << u"CNY"_s;
    QTest::newRow("review \"1\"") << QByteArray(R"({"recharge_review":"1"})") << en << true << 24LL << 24LL
                                  << u"CNY"_s;
    QTest::newRow("review true") << QByteArray(R"({"recharge_review":true})") << en << false << 24LL << 24LL
                                 << u"CNY"_s;
    QTest::newRow("review \"true\"") << QByteArray(R"({"recharge_review":"true"})") << en << false << 24LL
                                     << 24LL << u"CNY"_s;
    QTest::newRow("review 0") << QByteArray(R"({"recharge_review":0})") << en << false << 24LL << 24LL
                              << u"CNY"_s;
    QTest::newRow("review 1.0") << QByteArray(R"({"recharge_review":1.0})") << en << false << 24LL << 24LL
                                << u"CNY"_s;
    // Hours may come as a whole number or as the text of one.
    QTest::newRow("hours 36") << QByteArray(R"({"red_packet_expire_hours":36,"transfer_expire_hours":"36"})")
                              << en << false << 36LL << 36LL << u"CNY"_s;
    // A fraction is not rounded or cut to 36: the field falls back to 24.
    QTest::newRow("hours 36.5 and \"1.5\"")
        << QByteArray(R"({"red_packet_expire_hours":36.5,"transfer_expire_hours":"1.5"})") << en << false
        << 24LL << 24LL << u"CNY"_s;
    QTest::newRow("hours words and flags")
        << QByteArray(R"({"red_packet_expire_hours":"soon","transfer_expire_hours":true})") << en << false
        << 24LL << 24LL << u"CNY"_s;
    // 48.0 is whole in value but written as a real, so it too gives 24.
    QTest::newRow("hours 48.0 as written")
        << QByteArray(R"({"red_packet_expire_hours":48.0})") << en << false << 24LL << 24LL << u"CNY"_s;
    // Without a name in the reply the currency's name follows the app's language; a name that is
    // given, as in the last row, wins over it.
    QTest::newRow("currency name simplified")
        << QByteArray("{}") << AppLanguage::zhCN << false << 24LL << 24LL << u"人民币"_s;
    QTest::newRow("currency name traditional")
        << QByteArray("{}") << AppLanguage::zhTW << false << 24LL << 24LL << u"人民幣"_s;
    QTest::newRow("currency name given") << QByteArray(R"({"wallet_currency_name":"Points"})")
                                         << AppLanguage::zhTW << false << 24LL << 24LL << u"Points"_s;
}

void TstWalletRecords::settings() {
    QFETCH(QByteArray, json);
    QFETCH(AppLanguage, language);
    QFETCH(bool, review);
    QFETCH(qint64, redPacketHours);
    QFETCH(qint64, transferHours);
    QFETCH(QString, currencyName);
    // Set before the reading, because the default currency name depends on it.
    AppLocalizations::setCurrentLanguage(language);
    QString error;
    const auto settings = WalletSettings::fromJsonText(json, &error);
    // A refused record shows its own error text in the test's output.
    QVERIFY2(settings, qPrintable(error));
    QCOMPARE(settings->recharge_review, review);
    QCOMPARE(settings->red_packet_expire_hours, redPacketHours);
    QCOMPARE(settings->transfer_expire_hours, transferHours);
    QCOMPARE(settings->wallet_currency_name, currencyName);
    // No row gives "wallet_currency", so the default sign is expected in all of them, whatever the
    // language.
    QCOMPARE(settings->wallet_currency, u"¥"_s);
}

void TstWalletRecords::methods() {
    // Only the id matters for the checks below: the type and the limits fall back to defaults, and
    // the optional texts are absent, not empty strings.
    const auto recharge = RechargeMethod::fromJsonText(R"({"id":2,"icon":"x","status":1})");
    QVERIFY(recharge);
    QCOMPARE(recharge->type, u"manual"_s);
    QCOMPARE(recharge->min_amount, 0.0);
    QCOMPARE(recharge->max_amount, 50000.0);
    QCOMPARE(recharge->account_info, std::nullopt);
    QCOMPARE(recharge->qrcode_url, std::nullopt);

    // A fee and a maximum that are given replace the defaults. The missing "fields" becomes the
    // text of an empty JSON list, so it can still be parsed as one, and a missing status counts as
    // 1.
    const auto withdraw = WithdrawMethod::fromJsonText(R"({"id":1,"fee":1.5,"max_amount":200,"sort":3})");
    QVERIFY(withdraw);
    QCOMPARE(withdraw->fields, u"[]"_s);
    QCOMPARE(withdraw->fee, 1.5);
    QCOMPARE(withdraw->max_amount, 200.0);
    QCOMPARE(withdraw->status, 1);
    QCOMPARE(withdraw->icon, std::nullopt);
}

// Each row has one field of the wrong kind, and that alone must refuse the whole record. This
// differs from the review flag and the hours in the settings, which fall back instead.
void TstWalletRecords::wrongKindsFail_data() {
    QTest::addColumn<int>(
        "record");  // 0 wallet, 1 settings, 2 recharge method, 3 withdraw method, 4 transaction
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("wallet id as text") << 0 << QByteArray(R"({"id":"1"})");
    // An integer field takes only a number written as an integer, so 1.0 is refused although its
    // value is whole.
    QTest::newRow("wallet id written 1.0") << 0 << QByteArray(R"({"id":1.0})");
    // A flag must be a JSON boolean or null; 1 is not read as true.
    QTest::newRow("wallet lock as 1") << 0 << QByteArray(R"({"is_locked":1})");
    QTest::newRow("currency as number") << 1 << QByteArray(R"({"wallet_currency":1})");
    QTest::newRow("recharge account info as object") << 2 << QByteArray(R"({"account_info":{"bank":"x"}})");
    QTest::newRow("recharge max as text") << 2 << QByteArray(R"({"max_amount":"10"})");
    QTest::newRow("withdraw status as real") << 3 << QByteArray(R"({"status":1.5})");
    QTest::newRow("transaction type as number") << 4 << QByteArray(R"({"type":1})");
    // Month 13 does not exist. A time that is present but unreadable is an error; only a missing
    // one is replaced by the current moment.
    QTest::newRow("transaction time unparsable") << 4 << QByteArray(R"({"created_at":"2024-13-40"})");
    QTest::newRow("transaction time as number") << 4 << QByteArray(R"({"created_at":1714550400})");
}

void TstWalletRecords::wrongKindsFail() {
    QFETCH(int, record);
    QFETCH(QByteArray, json);
    QString error;
    // Starts as true, so the check below can pass only if a reader has really reported a failure.
    bool read = true;
    switch (record) {
        case 0:
            read = WalletInfo::fromJsonText(json, &error).has_value();
            break;
        case 1:
            read = WalletSettings::fromJsonText(json, &error).has_value();
            break;
        case 2:
            read = RechargeMethod::fromJsonText(json, &error).has_value();
            break;
        case 3:
            read = WithdrawMethod::fromJsonText(json, &error).has_value();
            break;
        // Stands for record 4, the transaction.
        default:
            read = Transaction::fromJsonText(json, &error).has_value();
    }
    QVERIFY(!read);
    // A refusal has to say why, not just return nothing.
    QVERIFY(!error.isEmpty());
}

// The words are matched exactly: capitals give the unknown type. Unknown counts as no income, and
// so does a rejected top-up.
void TstWalletRecords::transactionTypes_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<TransactionType>("type");
    QTest::addColumn<bool>("income");

    QTest::newRow("recharge") << u"recharge"_s << TransactionType::recharge << true;
    QTest::newRow("withdraw") << u"withdraw"_s << TransactionType::withdraw << false;
    QTest::newRow("transfer_out") << u"transfer_out"_s << TransactionType::transferOut << false;
    QTest::newRow("transfer_in") << u"transfer_in"_s << TransactionType::transferIn << true;
    QTest::newRow("red_packet_send") << u"red_packet_send"_s << TransactionType::redPacketSend << false;
    QTest::newRow("red_packet_receive")
        << u"red_packet_receive"_s << TransactionType::redPacketReceive << true;
    QTest::newRow("refund") << u"refund"_s << TransactionType::refund << true;
    QTest::newRow("admin_recharge") << u"admin_recharge"_s << TransactionType::adminRecharge << true;
    QTest::newRow("admin_deduct") << u"admin_deduct"_s << TransactionType::adminDeduct << false;
    QTest::newRow("recharge_rejected")
        << u"recharge_rejected"_s << TransactionType::rechargeRejected << false;
    QTest::newRow("vip_purchase") << u"vip_purchase"_s << TransactionType::vipPurchase << false;
    QTest::newRow("RECHARGE in capitals") << u"RECHARGE"_s << TransactionType::unknown << false;
    QTest::newRow("empty") << QString() << TransactionType::unknown << false;
}

void TstWalletRecords::transactionTypes() {
    QFETCH(QString, word);
    QFETCH(TransactionType, type);
    QFETCH(bool, income);
    QJsonObject json{{u"id"_s, 1}, {u"amount"_s, 3}};
    // The empty row stands for a reply without the key, not for one with an empty text.
    if (!word.isEmpty()) {
        json.insert(u"type"_s, word);
    }
    const auto transaction = Transaction::fromJson(QJsonValue(json));
    QVERIFY(transaction);
    QCOMPARE(transaction->type, type);
    // The amount is 3 in every row, so the direction comes from the type and not from the sign of
    // the amount.
    QCOMPARE(transaction->isIncome(), income);
    QCOMPARE(transaction->amount, 3.0);
    // A known type must turn back into the word it was read from. Unknown is left out, since
    // several inputs end there and the word cannot be recovered.
    if (type != TransactionType::unknown) {
        QCOMPARE(transactionTypeWire(type), word);
    }
}

void TstWalletRecords::unknownTypeIsLogged() {
    // Has to exist before the readings, as it collects the lines written during its life.
    DiagnosticCapture capture;
    QVERIFY(Transaction::fromJsonText(R"({"type":"RECHARGE"})"));
    // The known type must log nothing, so exactly one line is expected from the two readings. The
    // unknown one is still read as a record.
    QVERIFY(Transaction::fromJsonText(R"({"type":"recharge"})"));
    QCOMPARE(capture.lines(), QStringList{u"[Wallet] Unknown transaction type: RECHARGE"_s});
}

void TstWalletRecords::transactionTimeZones() {
    // Fixes the local zone, so the result for a text without a zone does not depend on the machine
    // that runs the test.
    wallet_test::ScopedTimeZone zone("Asia/Shanghai");
    const auto utc = Transaction::fromJsonText(R"({"created_at":"2024-05-01T08:00:00.250Z"})");
    QVERIFY(utc);
    QVERIFY(utc->created_at.isUtc);
    // The 250 milliseconds survive and are printed with six digits.
    QCOMPARE(utc->created_at.instant.toIso8601Utc(), u"2024-05-01T08:00:00.250000Z"_s);
    // Without a zone the text is Shanghai's time, eight hours ahead of UTC.
    const auto local = Transaction::fromJsonText(R"({"created_at":"2024-05-01 08:00:00"})");
    QVERIFY(local);
    QVERIFY(!local->created_at.isUtc);
    // 08:00 in Shanghai less eight hours is midnight UTC. The flag stays false, though the instant
    // itself is comparable with the others.
    QCOMPARE(local->created_at.instant.toIso8601Utc(), u"2024-05-01T00:00:00.000000Z"_s);
    const auto offset = Transaction::fromJsonText(R"({"created_at":"2024-05-01T08:00:00+02:00"})");
    // A text with an offset is converted and counts as UTC: 08:00 at +02:00 is 06:00Z.
    QVERIFY(offset->created_at.isUtc);
    QCOMPARE(offset->created_at.instant.toIso8601Utc(), u"2024-05-01T06:00:00.000000Z"_s);

    // Without a time the record is stamped with the moment of reading.
    VirtualClock clock(Timestamp::parseIso8601(u"2030-01-02T03:04:05Z").value());
    // Puts the virtual clock in place of the real one for the rest of the test. Declared after the
    // clock, it is undone before the clock is destroyed.
    ScopedClock scoped(clock);
    const auto stamped = Transaction::fromJsonText(R"({"id":9})");
    // Exact equality is possible because virtual time stands still between the reading and this
    // line.
    QCOMPARE(stamped->created_at.instant, clock.now());
}

ZUVARO_TEST_MAIN(TstWalletRecords)

#include "tst_wallet_records.moc"
