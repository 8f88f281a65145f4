// The membership readers over raw JSON: the summary every view of a person reads, the status,
// plans, orders and purchase result, and the rules they share with the wire models' VIP mark.
#include "app/core/models/vip_mark.h"
#include "app/core/services/api/endpoint_config.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/features/vip/models/vip_profile_summary.h"
#include "app/features/vip/services/vip_records.h"
#include "framework/json.h"
#include "framework/preferences.h"
#include "tests/support/test_class_runner.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Feeds small JSON texts to the membership readers and compares the records that come out, without
// any network. In the table tests a _data slot adds the rows and the slot of the same name runs
// once for each, fetching its columns by name. The endpoint manager published in initTestCase
// stays in place for the whole class, because relative icon paths in the fixtures are expected to
// come out under this host. The helpers turn a text into a reader, a bare value or an expected
// summary, so that a row needs only its text and result.
const QString kMedia = u"https://api.zuvaro.test"_s;

// The summary under "vip" of a contact object written as `vipText`, read from the text (so a
// level written 2.0 is seen as such).
VipProfileSummary summaryFromText(const QByteArray& vipText) {
    // An empty text stands for a missing key and gives the contact {}, while the text null gives a
    // key that is present with a null value. Both are in the table, so they must stay apart here.
    const QByteArray contact = vipText.isEmpty() ? QByteArray("{}") : "{\"vip\": " + vipText + '}';
    std::optional<json::JsonReader> reader = json::JsonReader::parse(contact);
    if (!reader) {
        // A fixture that does not parse is a mistake in the table, so the run is aborted. QVERIFY
        // would not fit here, as its plain return has no value for this function to give back.
        qFatal("bad fixture %s", contact.constData());
    }
    return VipProfileSummary::read(*reader, u"vip");
}

// A JSON document holds an object or an array at the top, so the text is put in brackets and the
// first element taken: 3 becomes [3] and gives the number 3. A text that does not parse gives an
// empty array, whose first element is Undefined, so a typo looks like a missing value.
QJsonValue value(const QByteArray& text) {
    return QJsonDocument::fromJson("[" + text + "]").array().at(0);
}

// Sets all five fields by position. Badge and icon are neighbouring strings and easy to swap, and
// the icon is given as the reader should return it, with the host already in front.
VipProfileSummary summary(qint64 level, const QString& name, bool active, const QString& badge,
                          const QString& icon) {
    VipProfileSummary s;
    s.level = level;
    s.level_name = name;
    s.is_active = active;
    s.badge = badge;
    s.badge_icon = icon;
    return s;
}

}  // namespace

class TstVipRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void summaryReading_data();
    void summaryReading();
    void summaryEqualityAndHash_data();
    void summaryEqualityAndHash();
    void markAndSummaryShareTheRules_data();
    void markAndSummaryShareTheRules();

    void statusReading();
    void nestedRecordsMustBeObjects_data();
    void nestedRecordsMustBeObjects();
    void planMoneyAndNumbers_data();
    void planMoneyAndNumbers();
    void plansData_data();
    void plansData();
    void ordersData_data();
    void ordersData();
    void purchaseResult();

private:
    // Declared before the preferences that live in it, so that it is destroyed after them.
    QTemporaryDir m_dir;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<api::EndpointManager> m_endpoints;
};

void TstVipRecords::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_preferences = std::make_unique<Preferences>(m_dir.filePath(u"preferences.ini"_s));
    m_endpoints = std::make_unique<api::EndpointManager>(
        api::EndpointSettings::forDefaults(kMedia, u"wss://ws.zuvaro.test"_s), *m_preferences);
    // Has to happen before any row is read: the readers get only JSON and no endpoint, yet the
    // expected icons carry the host configured here.
    m_endpoints->publish();
}

void TstVipRecords::cleanupTestCase() {
    // The manager was built on the preferences, so it goes while they are still alive.
    m_endpoints.reset();
}

// ---- Summary ---------------------------------------------------------------------------------

void TstVipRecords::summaryReading_data() {
    QTest::addColumn<QByteArray>("vip");  // the value of "vip"; empty: the key is absent
    QTest::addColumn<VipProfileSummary>("expected");

    // Five rows share this value: a key that is absent, null, a number, a text or an array reads
    // as the free summary. An empty object is another case and reads as level 0 with an empty
    // name.
    const VipProfileSummary free = VipProfileSummary::freeSummary();
    QTest::newRow("absent: free") << QByteArray() << free;
    QTest::newRow("null: free") << QByteArray("null") << free;
    QTest::newRow("number 0: free") << QByteArray("0") << free;
    QTest::newRow("empty text: free") << QByteArray(R"("")") << free;
    QTest::newRow("array: free") << QByteArray(R"([{"level": 2}])") << free;
    QTest::newRow("empty object: no name") << QByteArray("{}") << summary(0, u""_s, false, u""_s, u""_s);
    QTest::newRow("level as text") << QByteArray(R"({"level": "2"})")
                                   << summary(2, u""_s, false, u""_s, u""_s);
    // The reader sees the number as it was written, so 2.0 counts as a real and the level falls to
    // 0, while the text "2" in the row before is taken as 2.
    QTest::newRow("level 2.0 is no whole number")
        << QByteArray(R"({"level": 2.0})") << summary(0, u""_s, false, u""_s, u""_s);
    QTest::newRow("level as a word") << QByteArray(R"({"level": "two"})")
                                     << summary(0, u""_s, false, u""_s, u""_s);
    // Neither the text "true" nor the number 1 in the next row switches the flag on, but they do
    // not spoil the record either: the level beside them is still read as 1.
    QTest::newRow("is_active text true is inactive")
        << QByteArray(R"({"level": 1, "is_active": "true"})") << summary(1, u""_s, false, u""_s, u""_s);
    QTest::newRow("is_active 1 is inactive")
        << QByteArray(R"({"level": 1, "is_active": 1})") << summary(1, u""_s, false, u""_s, u""_s);
    // Three conversions in one row: the number 7 becomes the text "7", the icon loses its spaces,
    // and the path gets the host in front.
    QTest::newRow("full mark, numeric badge, spaced relative icon")
        << QByteArray(R"({"level": 3, "level_name": "SVIP", "is_active": true, "badge": 7,
                          "badge_icon": "  /uploads/vip/gold.png  "})")
        << summary(3, u"SVIP"_s, true, u"7"_s, kMedia + u"/uploads/vip/gold.png"_s);
    // Three spaces must count as no icon. If the host were added before the text is found to be
    // blank, a bare host would come out.
    QTest::newRow("blank icon stays empty")
        << QByteArray(R"({"level": 1, "badge_icon": "   "})") << summary(1, u""_s, false, u""_s, u""_s);
    // Names keep their outer spaces, unlike icons.
    QTest::newRow("level name kept as written")
        << QByteArray(R"({"level_name": " VIP "})") << summary(0, u" VIP "_s, false, u""_s, u""_s);
}

void TstVipRecords::summaryReading() {
    QFETCH(QByteArray, vip);
    QFETCH(VipProfileSummary, expected);

    QCOMPARE(summaryFromText(vip), expected);
    // The free summary's name is the same Chinese text in every language.
    QCOMPARE(VipProfileSummary::freeSummary().level_name, u"普通用户"_s);
    // A bare value reads alike, except that it cannot see a level written 2.0.
    if (!vip.contains("2.0")) {
        QCOMPARE(VipProfileSummary::fromJson(vip.isEmpty() ? QJsonValue(QJsonValue::Undefined) : value(vip)),
                 expected);
    }
}

void TstVipRecords::summaryEqualityAndHash_data() {
    QTest::addColumn<VipProfileSummary>("other");
    QTest::addColumn<bool>("equal");

    // The test slot builds the same five values again as its left side, so the two copies have to
    // be changed together.
    const VipProfileSummary base = summary(2, u"SVIP"_s, true, u"gold"_s, u"https://m/x.png"_s);
    QTest::newRow("same five values") << base << true;
    // Each row below starts from the base again and changes one field, so a field forgotten in the
    // comparison or in the hash fails in the row that names it.
    VipProfileSummary s = base;
    s.level = 1;
    QTest::newRow("level differs") << s << false;
    s = base;
    s.level_name = u"VIP"_s;
    QTest::newRow("level name differs") << s << false;
    s = base;
    s.is_active = false;
    QTest::newRow("active flag differs") << s << false;
    s = base;
    s.badge = u"silver"_s;
    QTest::newRow("badge differs") << s << false;
    s = base;
    s.badge_icon = u"https://m/y.png"_s;
    QTest::newRow("icon differs") << s << false;
    // The same texts in other fields must not hash alike by accident of order.
    QTest::newRow("badge and name swapped")
        << summary(2, u"gold"_s, true, u"SVIP"_s, u"https://m/x.png"_s) << false;
}

void TstVipRecords::summaryEqualityAndHash() {
    QFETCH(VipProfileSummary, other);
    QFETCH(bool, equal);

    const VipProfileSummary base = summary(2, u"SVIP"_s, true, u"gold"_s, u"https://m/x.png"_s);
    QCOMPARE(base == other, equal);
    if (equal) {
        // Containers that hash rely on this: equal values must give equal hashes under the same
        // seed.
        QCOMPARE(qHash(base, 17), qHash(other, 17));
    } else {
        // Unequal values may collide in general. This check holds for these fixtures and this
        // seed, so a new hash formula could fail it by chance although equality is still right.
        QVERIFY(qHash(base, 17) != qHash(other, 17));
    }
    // Free summaries from different non-objects are one and the same value.
    QCOMPARE(VipProfileSummary::fromJson(QJsonValue(0)), VipProfileSummary::fromJson(QJsonValue(u""_s)));
    QCOMPARE(qHash(VipProfileSummary::fromJson(QJsonValue())), qHash(VipProfileSummary::freeSummary()));
}

// The wire models' mark and the summary read one "vip" object by the same rules.
void TstVipRecords::markAndSummaryShareTheRules_data() {
    // The rows carry no expected results, because the two readers are only compared with each
    // other. A rule changed in both alike passes here and is caught only where summaryReading has
    // a row for it.
    QTest::addColumn<QByteArray>("vip");

    QTest::newRow("text level") << QByteArray(R"({"level": " 4 ", "is_active": true})");
    QTest::newRow("real level") << QByteArray(R"({"level": 3.0})");
    QTest::newRow("fraction level") << QByteArray(R"({"level": 2.5})");
    QTest::newRow("negative level") << QByteArray(R"({"level": -1})");
    QTest::newRow("boolean level") << QByteArray(R"({"level": true})");
    QTest::newRow("relative icon") << QByteArray(R"({"badge_icon": " uploads/a b.png "})");
    // Sets the word null as a text beside a real JSON null. However a reader treats the two, the
    // mark and the summary have to agree.
    QTest::newRow("null-word icon") << QByteArray(R"({"badge_icon": "null", "badge": null})");
    QTest::newRow("data icon") << QByteArray(R"({"badge_icon": "data:image/png;base64,AAAA"})");
    QTest::newRow("active text") << QByteArray(R"({"is_active": "true"})");
}

void TstVipRecords::markAndSummaryShareTheRules() {
    QFETCH(QByteArray, vip);

    std::optional<json::JsonReader> reader = json::JsonReader::parse("{\"vip\": " + vip + '}');
    QVERIFY(reader);
    // Both read the same key from one reader, so the first reading must leave it usable for the
    // second. The level name is not compared.
    const VipMark mark = VipMark::read(*reader, u"vip");
    const VipProfileSummary read = VipProfileSummary::read(*reader, u"vip");
    QCOMPARE(read.level, mark.level);
    QCOMPARE(read.badge, mark.badge);
    QCOMPARE(read.badge_icon, mark.badgeIcon);
    QCOMPARE(read.is_active, mark.isActive);
    // Odd field values, such as a level of true or 2.5, must not leave the reader in an error
    // state.
    QVERIFY(reader->ok());
}

// ---- Status, plans, orders -------------------------------------------------------------------

void TstVipRecords::statusReading() {
    // Without entitlements: the default column.
    std::optional<VipStatus> status = VipStatus::fromJson(value(R"({"level": 1})"));
    QVERIFY(status);
    // Missing entitlements equal a default-built record, and the checks below pin its defaults to
    // numbers, so a changed default shows up here.
    QCOMPARE(status->entitlements, VipEntitlements{});
    QCOMPARE(status->entitlements.max_pinned_chats, 5);
    QCOMPARE(status->entitlements.upload_image_limit_mb, 10);
    QCOMPARE(status->entitlements.upload_video_limit_mb, 100);
    QCOMPARE(status->entitlements.upload_voice_limit_mb, 20);
    QCOMPARE(status->entitlements.upload_file_limit_mb, 100);
    QVERIFY(!status->entitlements.can_create_group && !status->entitlements.can_create_channel &&
            !status->entitlements.can_set_public_username &&
            !status->entitlements.can_enable_member_protection);
    QVERIFY(!status->expired_at);

    // An empty own icon takes the entitlements' one; a "Z" expiry is that instant.
    status = VipStatus::fromJson(value(R"({"level": "2", "level_name": "SVIP", "is_active": true,
        "badge_icon": "", "expired_at": " 2026-03-05T09:07:00.123456Z ",
        "entitlements": {"can_create_channel": true, "max_pinned_chats": "50", "upload_file_limit_mb": 2048.5,
                         "can_set_public_username": "true", "badge": "svip", "badge_icon": "/uploads/svip.png"},
        "plan": {"id": 3, "benefits": null}})"));
    QVERIFY(status);
    QCOMPARE(status->level, 2);
    QCOMPARE(status->badge_icon, kMedia + u"/uploads/svip.png"_s);
    QVERIFY(status->expired_at);
    // The spaces around the text are dropped and all six digits of the fraction survive, where a
    // millisecond type would end at .123.
    QCOMPARE(status->expired_at->toIso8601Utc(), u"2026-03-05T09:07:00.123456Z"_s);
    QCOMPARE(status->entitlements.can_create_channel, true);
    QCOMPARE(status->entitlements.max_pinned_chats, 50);
    // The fallback is the field's own default of 100, neither 0 nor a rounded 2048.
    QCOMPARE(status->entitlements.upload_file_limit_mb, 100);  // a fraction is no whole number
    QCOMPARE(status->entitlements.can_set_public_username, false);
    QCOMPARE(status->entitlements.badge, u"svip"_s);

    // Its own icon wins; an expiry that is no date is none; a time without zone is local.
    status = VipStatus::fromJson(value(R"({"badge_icon": "https://cdn.example/own.png", "expired_at": "soon",
        "entitlements": {"badge_icon": "/uploads/other.png"}})"));
    QVERIFY(status);
    QCOMPARE(status->badge_icon, u"https://cdn.example/own.png"_s);
    QVERIFY(!status->expired_at);
    status = VipStatus::fromJson(value(R"({"expired_at": "2026-03-05"})"));
    QVERIFY(status && status->expired_at);
    // The date has no zone and is read as local, so the day is 5 wherever the test runs. Read as
    // UTC it would be the 4th in zones west of Greenwich.
    QCOMPARE(status->expired_at->toLocalFields().day, 5);
}

void TstVipRecords::nestedRecordsMustBeObjects_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<bool>("readable");

    // Null counts as not given and leaves the status readable, while another kind of value fails
    // the whole status, even one level deeper as in the plan with text benefits.
    QTest::newRow("entitlements null") << QByteArray(R"({"entitlements": null})") << true;
    QTest::newRow("entitlements text") << QByteArray(R"({"entitlements": "all"})") << false;
    QTest::newRow("entitlements array") << QByteArray(R"({"entitlements": []})") << false;
    QTest::newRow("plan null") << QByteArray(R"({"plan": null})") << true;
    QTest::newRow("plan number") << QByteArray(R"({"plan": 3})") << false;
    QTest::newRow("plan with text benefits") << QByteArray(R"({"plan": {"benefits": "x"}})") << false;
    // The summary reader turns such an array into the free summary; the status reader refuses it.
    QTest::newRow("not an object at all") << QByteArray(R"([{"level": 1}])") << false;
}

void TstVipRecords::nestedRecordsMustBeObjects() {
    QFETCH(QByteArray, status);
    QFETCH(bool, readable);

    QString error;
    const std::optional<VipStatus> read = VipStatus::fromJson(value(status), &error);
    QCOMPARE(read.has_value(), readable);
    // Checks both directions: a failed reading has to leave some text and a successful one has to
    // leave none. The wording is not pinned.
    QCOMPARE(error.isEmpty(), readable);
}

void TstVipRecords::planMoneyAndNumbers_data() {
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("originalPrice");
    QTest::addColumn<qint64>("id");

    QTest::newRow("price as text 9.90")
        << QByteArray(R"({"id": 1, "price": "9.90"})") << 9.9 << 0.0 << qint64(1);
    QTest::newRow("price as number") << QByteArray(R"({"id": "2", "price": 9.9, "original_price": 19})")
                                     << 9.9 << 19.0 << qint64(2);
    QTest::newRow("no price") << QByteArray(R"({"id": 3})") << 0.0 << 0.0 << qint64(3);
    // Money that cannot be read becomes 0 and does not fail the plan, unlike benefits of the wrong
    // kind.
    QTest::newRow("price as a word") << QByteArray(R"({"price": "cheap", "original_price": true})") << 0.0
                                     << 0.0 << qint64(0);
    QTest::newRow("price as an object")
        << QByteArray(R"({"price": {"amount": 5}})") << 0.0 << 0.0 << qint64(0);
    // Fields fall back one by one: the id 4.5 is no whole number and becomes 0, while " 30 "
    // beside it still gives 30.
    QTest::newRow("spaced text and a real id")
        << QByteArray(R"({"id": 4.5, "price": " 30 "})") << 30.0 << 0.0 << qint64(0);
}

void TstVipRecords::planMoneyAndNumbers() {
    QFETCH(QByteArray, plan);
    QFETCH(double, price);
    QFETCH(double, originalPrice);
    QFETCH(qint64, id);

    const std::optional<VipPlan> read = VipPlan::fromJson(value(plan));
    QVERIFY(read);
    // QCOMPARE allows doubles a small relative tolerance, which is nothing at all at zero, so an
    // expected 0.0 is met only by 0.
    QCOMPARE(read->price, price);
    QCOMPARE(read->original_price, originalPrice);
    QCOMPARE(read->id, id);
    QCOMPARE(read->benefits, VipEntitlements{});
}

void TstVipRecords::plansData_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<qint64>>("ids");  // empty with readable false: fails
    QTest::addColumn<bool>("readable");

    QTest::newRow("array in server order, disabled kept")
        << QByteArray(R"([{"id": 3, "enabled": false}, {"id": 1, "code": "m"}, {"id": 2}])")
        << QList<qint64>{3, 1, 2} << true;
    QTest::newRow("empty array") << QByteArray("[]") << QList<qint64>{} << true;
    // Plans come only as a bare array. The list object that the orders reader accepts is refused
    // here.
    QTest::newRow("list object fails") << QByteArray(R"({"list": [{"id": 1}]})") << QList<qint64>{} << false;
    // One bad element fails the whole list; the good plan before it is not returned alone.
    QTest::newRow("element not an object") << QByteArray(R"([{"id": 1}, 2])") << QList<qint64>{} << false;
    QTest::newRow("element with text benefits")
        << QByteArray(R"([{"id": 1, "benefits": "x"}])") << QList<qint64>{} << false;
}

void TstVipRecords::plansData() {
    QFETCH(QByteArray, data);
    QFETCH(QList<qint64>, ids);
    QFETCH(bool, readable);

    const std::optional<QList<VipPlan>> plans = readVipPlans(value(data));
    // An empty array gives a list without plans and a refused text gives no list, so the two are
    // told apart before the ids are compared.
    QCOMPARE(plans.has_value(), readable);
    if (plans) {
        QList<qint64> read;
        for (const VipPlan& plan : *plans) {
            read.append(plan.id);
        }
        QCOMPARE(read, ids);
    }
}

void TstVipRecords::ordersData_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("orderNumbers");
    QTest::addColumn<bool>("readable");

    QTest::newRow("array in server order")
        << QByteArray(R"([{"order_no": "B"}, {"order_no": "A"}])") << QStringList{u"B"_s, u"A"_s} << true;
    QTest::newRow("list object") << QByteArray(R"({"list": [{"order_no": 12}], "total": 1})")
                                 << QStringList{u"12"_s} << true;
    // A wrapper with nothing in it means no orders, so this row and the next read as an empty
    // list. A list of the wrong kind is not excused in that way.
    QTest::newRow("null list is empty") << QByteArray(R"({"list": null})") << QStringList{} << true;
    QTest::newRow("object without list is empty") << QByteArray("{}") << QStringList{} << true;
    QTest::newRow("list of another kind fails")
        << QByteArray(R"({"list": "none"})") << QStringList{} << false;
    QTest::newRow("element not an object fails")
        << QByteArray(R"([{"order_no": "A"}, "B"])") << QStringList{} << false;
    QTest::newRow("text data fails") << QByteArray(R"("orders")") << QStringList{} << false;
}

void TstVipRecords::ordersData() {
    QFETCH(QByteArray, data);
    QFETCH(QStringList, orderNumbers);
    QFETCH(bool, readable);

    const std::optional<QList<VipOrder>> orders = readVipOrders(value(data));
    QCOMPARE(orders.has_value(), readable);
    if (orders) {
        QStringList read;
        for (const VipOrder& order : *orders) {
            read.append(order.order_no);
        }
        QCOMPARE(read, orderNumbers);
    }

    // Each order field by its rule; status words pass unchanged.
    const std::optional<VipOrder> order = VipOrder::fromJson(value(R"({"id": "41", "order_no": "VIP41",
        "plan_name": "月卡", "plan_level": 2, "amount": "30", "status": "refunded_partly",
        "created_at": "2026-03-05 09:07:00", "plan_id": 1, "pay_method": "wallet", "remark": null})"));
    QVERIFY(order);
    QCOMPARE(order->id, 41);
    QCOMPARE(order->plan_level, 2);
    QCOMPARE(order->amount, 30.0);
    QCOMPARE(order->status, u"refunded_partly"_s);
    QVERIFY(order->created_at);
    // The text has a space in place of the T and no zone, so it is read as local time and compared
    // by its local fields.
    QCOMPARE(order->created_at->toLocalFields(), (DateTimeFields{2026, 3, 5, 9, 7, 0, 0}));
}

void TstVipRecords::purchaseResult() {
    std::optional<VipPurchaseResult> result = VipPurchaseResult::fromJson(
        value(R"({"order": {"id": 9, "status": "paid"}, "status": {"level": 1}})"));
    QVERIFY(result);
    QVERIFY(result->order);
    QCOMPARE(result->order->id, 9);
    QCOMPARE(result->status.level, 1);

    // An empty object is a success with no order and a default status, so a caller has to test the
    // order before using it.
    result = VipPurchaseResult::fromJson(value("{}"));
    QVERIFY(result);
    QVERIFY(!result->order);
    QCOMPARE(result->status, VipStatus{});

    // A part of the wrong kind fails the whole result. In the last of these lines the fault lies
    // inside the status and still comes up to the top.
    QVERIFY(!VipPurchaseResult::fromJson(value(R"({"order": 1})")));
    QVERIFY(!VipPurchaseResult::fromJson(value(R"({"status": [1]})")));
    QVERIFY(!VipPurchaseResult::fromJson(value(R"({"status": {"entitlements": 5}})")));
}

ZUVARO_TEST_MAIN(TstVipRecords)
#include "tst_vip_records.moc"
