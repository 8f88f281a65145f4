// VipService against the service double over HTTP: each operation's request, the localized
// fallbacks of refusals, unreadable replies, and purchases settled from the double's wallet.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/api_client.h"
#include "app/features/vip/services/vip_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/fake_vip_routes.h"
#include "tests/support/fake_wallet_routes.h"
#include "tests/support/test_class_runner.h"

#include <QJsonDocument>
#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::FakeReply;
using zuvaro::testing::Script;

namespace {

// Drives VipService against a service double over HTTP and checks both what is sent and what comes
// back. A fresh environment with a signed-in user is built for every test row, so scripted
// replies, wallets and orders do not carry over. The table tests go through run, which turns an
// Operation into the service call and reduces the typed reply to an Answer; tests that need the
// records themselves call the service directly. Either way the clock is moved forward before a
// call, since repeated reads are throttled.
enum class Operation { status, plans, orders, purchase };

// Runs one operation and gives its code and message.
struct Answer {
    qint64 code = 0;
    QString message;
    bool hasData = false;
};

}  // namespace

// Lets the test tables carry the enum as a column. The macro specialises a Qt template and so has
// to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Operation)

class TstVipService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void requests_data();
    void requests();
    void emptyRefusalFallbacks_data();
    void emptyRefusalFallbacks();
    void unreadableRepliesAreUnknownErrors_data();
    void unreadableRepliesAreUnknownErrors();
    void successWithoutDataHasNoData();
    void purchaseIsSettledFromTheWallet();
    void purchaseRefusals_data();
    void purchaseRefusals();
    void readsFromTheDouble();

private:
    Answer run(Operation operation, int page = 1, qint64 planId = 1);
    // The double's wallets are addressed by the user id as text. It is meaningful only after init
    // has filled m_userId; before that it would give "0".
    QString wallet() const { return QString::number(m_userId); }

    std::unique_ptr<ApiEnvironment> m_env;
    std::unique_ptr<VipService> m_vip;
    qint64 m_userId = 0;
};

void TstVipService::init() {
    // Fixes the language that the fallback messages are expected in. Tests may switch it, and
    // cleanup puts zhCN back after each row.
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_env = std::make_unique<ApiEnvironment>();
    // When a check in init fails, Qt Test does not run the test slot for that row, so no test
    // meets a missing service.
    QVERIFY(m_env->start());
    // One call gives the token and fills m_userId on the way, so the wallet and order helpers
    // later address the same user that the client is signed in as.
    m_env->client().setToken(m_env->signedInToken(&m_userId));
    m_vip = std::make_unique<VipService>(m_env->client());
}

void TstVipService::cleanup() {
    // The service was built on the client that belongs to the environment, so it goes first.
    m_vip.reset();
    m_env.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// The page matters only to orders and the plan id only to purchase; the other operations ignore
// them.
Answer TstVipService::run(Operation operation, int page, qint64 planId) {
    // Past the REST client's throttle of repeated reads.
    m_env->clock.advance(1s);
    switch (operation) {
        case Operation::status: {
            // waitFor runs an event loop until the coroutine ends, so the HTTP exchange takes
            // place inside this line and the tests can be written as plain steps.
            const auto r = QCoro::waitFor(m_vip->getStatus());
            return {r.code(), r.message(), r.data().has_value()};
        }
        case Operation::plans: {
            const auto r = QCoro::waitFor(m_vip->getPlans());
            return {r.code(), r.message(), r.data().has_value()};
        }
        case Operation::orders: {
            const auto r = QCoro::waitFor(m_vip->getOrders(page));
            return {r.code(), r.message(), r.data().has_value()};
        }
        case Operation::purchase: {
            const auto r = QCoro::waitFor(m_vip->purchase(planId));
            return {r.code(), r.message(), r.data().has_value()};
        }
    }
    // Not reached while each enumerator has its case. It would give code 0 without data, which
    // looks like a success, so a new operation needs a case of its own.
    return {};
}

void TstVipService::requests_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("body");  // compact JSON; empty: no body

    QTest::newRow("getStatus") << Operation::status << QByteArray("GET") << u"/api/v1/vip/status"_s
                               << QString() << QByteArray();
    QTest::newRow("getPlans") << Operation::plans << QByteArray("GET") << u"/api/v1/vip/plans"_s << QString()
                              << QByteArray();
    // The test passes only the page; the size of 20 has to be added by the service.
    QTest::newRow("getOrders page 3") << Operation::orders << QByteArray("GET") << u"/api/v1/vip/orders"_s
                                      << u"page=3&page_size=20"_s << QByteArray();
    QTest::newRow("purchase sends only the plan id")
        << Operation::purchase << QByteArray("POST") << u"/api/v1/vip/purchase"_s << QString()
        << QByteArray(R"({"plan_id":7})");
}

void TstVipService::requests() {
    QFETCH(Operation, operation);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QByteArray, body);

    // Drops what was recorded up to here, so that the count of 1 below concerns this call alone.
    m_env->service.clearRequests();
    // The same arguments serve all rows: page 3 shows up in the orders query and plan 7 in the
    // purchase body. The answer is ignored, because only the request is examined.
    run(operation, 3, 7);
    const auto sent = m_env->service.requestsTo(path);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].method, method);
    QCOMPARE(sent[0].query.toString(), query);
    if (body.isEmpty()) {
        QVERIFY(sent[0].body.isEmpty());
    } else {
        // Parsing and writing the body again makes its layout irrelevant. It also hides how a
        // number was spelled, as 7.0 would come out as 7, which is why the raw bytes are searched
        // as well.
        QCOMPARE(QJsonDocument::fromJson(sent[0].body).toJson(QJsonDocument::Compact), body);
        // An integer on the wire, not a real.
        QVERIFY(!sent[0].body.contains("7.0"));
    }
}

void TstVipService::emptyRefusalFallbacks_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("expected");

    const struct {
        Operation op;
        const char* name;
        QString path;
        QString en;
        QString zhCN;
        QString zhTW;
    } rows[] = {
        // The reads have only an English fallback: Chinese readers get the generic text.
        {Operation::status, "status", u"/api/v1/vip/status"_s, u"Failed to load VIP status"_s,
         u"请求失败，请稍后重试"_s, u"請求失敗，請稍後重試"_s},
        {Operation::plans, "plans", u"/api/v1/vip/plans"_s, u"Failed to load VIP plans"_s,
         u"请求失败，请稍后重试"_s, u"請求失敗，請稍後重試"_s},
        {Operation::orders, "orders", u"/api/v1/vip/orders"_s, u"Failed to load VIP orders"_s,
         u"请求失败，请稍后重试"_s, u"請求失敗，請稍後重試"_s},
        {Operation::purchase, "purchase", u"/api/v1/vip/purchase"_s, u"Failed to activate VIP"_s,
         u"开通会员失败"_s, u"開通會員失敗"_s},
    };
    // Crosses the four operations with the three languages into twelve rows, with names such as
    // "status zh_TW".
    for (const auto& row : rows) {
        QTest::addRow("%s en", row.name) << row.op << row.path << AppLanguage::en << row.en;
        QTest::addRow("%s zh_CN", row.name) << row.op << row.path << AppLanguage::zhCN << row.zhCN;
        QTest::addRow("%s zh_TW", row.name) << row.op << row.path << AppLanguage::zhTW << row.zhTW;
    }
}

void TstVipService::emptyRefusalFallbacks() {
    QFETCH(Operation, operation);
    QFETCH(QString, path);
    QFETCH(AppLanguage, language);
    QFETCH(QString, expected);

    // Set before the call, because the fallback is chosen while the reply is being handled.
    AppLocalizations::setCurrentLanguage(language);
    // The message is two spaces rather than empty: blank text has to count as no message, or the
    // user would be shown an empty line in place of the fallback. The code 4001 must still come
    // through unchanged.
    m_env->service.scriptCode(path, 4001, u"  "_s);
    const Answer answer = run(operation);
    QCOMPARE(answer.code, 4001);
    QCOMPARE(answer.message, expected);
}

void TstVipService::unreadableRepliesAreUnknownErrors_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("data");

    // The rows use shapes that the record readers refuse, to show what a caller of the service
    // sees when that happens.
    QTest::newRow("status with text entitlements") << Operation::status << u"/api/v1/vip/status"_s
                                                   << QByteArray(R"({"level": 1, "entitlements": "all"})");
    QTest::newRow("status with a numeric plan")
        << Operation::status << u"/api/v1/vip/status"_s << QByteArray(R"({"plan": 3})");
    QTest::newRow("plans as a list object")
        << Operation::plans << u"/api/v1/vip/plans"_s << QByteArray(R"({"list": [{"id": 1}]})");
    QTest::newRow("plans with a text element")
        << Operation::plans << u"/api/v1/vip/plans"_s << QByteArray(R"([{"id": 1}, "two"])");
    QTest::newRow("orders with a text list")
        << Operation::orders << u"/api/v1/vip/orders"_s << QByteArray(R"({"list": "none"})");
    QTest::newRow("purchase with an array order")
        << Operation::purchase << u"/api/v1/vip/purchase"_s << QByteArray(R"({"order": [], "status": {}})");
}

void TstVipService::unreadableRepliesAreUnknownErrors() {
    QFETCH(Operation, operation);
    QFETCH(QString, path);
    QFETCH(QByteArray, data);

    // The envelope is in order, with HTTP status 200 and code 0, and only the data is of the wrong
    // shape. The expected -1 therefore comes from reading the data on this side and not from the
    // server.
    m_env->service.scriptRaw(path, 200, R"({"code": 0, "message": "ok", "data": )" + data + '}',
                             "application/json");
    const Answer answer = run(operation);
    QCOMPARE(answer.code, -1);
    QCOMPARE(answer.message, u"Unknown error occurred."_s);
    // A partly readable record is not handed out: the level 1 in the first row is given up
    // together with its entitlements.
    QVERIFY(!answer.hasData);
}

void TstVipService::successWithoutDataHasNoData() {
    // Here the data key is missing, which is not an error as data of the wrong shape is. Callers
    // have to look at the data even when the code is 0.
    m_env->service.scriptRaw(u"/api/v1/vip/purchase"_s, 200, R"({"code": 0, "message": "已开通"})",
                             "application/json");
    const Answer answer = run(Operation::purchase);
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.message, u"已开通"_s);  // code 0 is passed as it came
    QVERIFY(!answer.hasData);
}

void TstVipService::purchaseIsSettledFromTheWallet() {
    testing::setFakeWalletBalance(m_env->service, wallet(), 100);
    m_env->clock.advance(1s);
    const auto bought = QCoro::waitFor(m_vip->purchase(1));
    QCOMPARE(bought.code(), 0);
    QVERIFY(bought.data());
    QVERIFY(bought.data()->order);
    QCOMPARE(bought.data()->order->plan_level, 1);
    QCOMPARE(bought.data()->order->amount, 30.0);
    QCOMPARE(bought.data()->order->status, u"paid"_s);
    QCOMPARE(bought.data()->status.level, 1);
    // Plan 1 costs 30, the amount on the order, so the wallet goes from 100 to 70.
    QCOMPARE(testing::fakeWalletBalance(m_env->service, wallet()), 70.0);

    m_env->clock.advance(1s);
    // Asked anew instead of trusting the purchase reply, which shows that the membership was
    // stored and not just reported.
    const auto status = QCoro::waitFor(m_vip->getStatus());
    QCOMPARE(status.code(), 0);
    QCOMPARE(status.data()->level, 1);
    QVERIFY(status.data()->is_active);
    QVERIFY(status.data()->expired_at);
    QCOMPARE(status.data()->entitlements.can_set_public_username, true);

    m_env->clock.advance(1s);
    const auto orders = QCoro::waitFor(m_vip->getOrders(1));
    QCOMPARE(orders.code(), 0);
    QCOMPARE(orders.data()->size(), 1);
    // The order number ties the listed order to the one in the purchase reply, so a different
    // order in the list would not pass.
    QCOMPARE(orders.data()->first().order_no, bought.data()->order->order_no);
}

void TstVipService::purchaseRefusals_data() {
    QTest::addColumn<double>("balance");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("levelBefore");  // bought first (SVIP month) when 2
    QTest::addColumn<qint64>("planId");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("expected");

    // One hundredth below the price of 30, so the row sits right at the boundary.
    QTest::newRow("balance too low, English")
        << 29.99 << false << 0 << qint64(1) << AppLanguage::en << u"Insufficient wallet balance"_s;
    QTest::newRow("balance too low, traditional")
        << 0.0 << false << 0 << qint64(1) << AppLanguage::zhTW << u"錢包餘額不足"_s;
    // 500 is far more than the 30 that plan 1 costs, so the refusal is due to the lock and not to
    // the balance.
    QTest::newRow("wallet locked") << 500.0 << true << 0 << qint64(1) << AppLanguage::en
                                   << u"Your wallet is locked, so a membership cannot be purchased"_s;
    QTest::newRow("disabled plan") << 500.0 << false << 0 << qint64(4) << AppLanguage::zhCN
                                   << u"会员套餐不存在或已下架"_s;
    QTest::newRow("unknown plan") << 500.0 << false << 0 << qint64(99) << AppLanguage::en
                                  << u"The membership plan does not exist or is no longer available"_s;
    // The test first buys plan 3, which gives level 2, and then tries plan 1 of level 1, a step
    // down.
    QTest::newRow("below the current level")
        << 500.0 << false << 2 << qint64(1) << AppLanguage::en
        << u"You already have a higher membership level. Please choose a plan of the same or a higher level."_s;
}

void TstVipService::purchaseRefusals() {
    QFETCH(double, balance);
    QFETCH(bool, locked);
    QFETCH(int, levelBefore);
    QFETCH(qint64, planId);
    QFETCH(AppLanguage, language);
    QFETCH(QString, expected);

    testing::setFakeWalletBalance(m_env->service, wallet(), balance);
    // Comes before the lock and the change of language, because a locked wallet would refuse this
    // preparing purchase too.
    if (levelBefore == 2) {
        QCOMPARE(run(Operation::purchase, 1, 3).code, 0);
    }
    // Read after the preparing purchase, so that its price is not taken for a loss. The last check
    // then says that a refusal costs nothing.
    const double before = testing::fakeWalletBalance(m_env->service, wallet());
    testing::setFakeWalletLocked(m_env->service, wallet(), locked);
    AppLocalizations::setCurrentLanguage(language);

    const Answer answer = run(Operation::purchase, 1, planId);
    // A positive code is a refusal by the server; 0 would be a success and -1 an unreadable reply.
    QVERIFY(answer.code > 0);
    QCOMPARE(answer.message, expected);
    QCOMPARE(testing::fakeWalletBalance(m_env->service, wallet()), before);
}

void TstVipService::readsFromTheDouble() {
    testing::addFakeVipOrders(m_env->service, m_userId, 3, 3);
    // Makes the double wrap the orders in a list object, the second form that the orders reader
    // accepts.
    testing::fakeVip(m_env->service).ordersAsListObject = true;
    m_env->clock.advance(1s);
    const auto plans = QCoro::waitFor(m_vip->getPlans());
    QCOMPARE(plans.code(), 0);
    QCOMPARE(plans.data()->size(), 4);  // the disabled plan is listed too
    // Index 2 is the third plan in the order the server sends them, as the service does not sort.
    QCOMPARE(plans.data()->at(2).price, 68.0);
    QCOMPARE(plans.data()->at(2).benefits.can_create_channel, true);

    m_env->clock.advance(1s);
    const auto orders = QCoro::waitFor(m_vip->getOrders(1));
    QCOMPARE(orders.code(), 0);
    QCOMPARE(orders.data()->size(), 3);
    QCOMPARE(orders.data()->first().plan_level, 2);  // newest first, as the service sends them
    // Both times are optionals, and an empty one ranks below a filled one, so the check also fails
    // if the first order has no time.
    QVERIFY(orders.data()->first().created_at > orders.data()->last().created_at);

    m_env->clock.advance(1s);
    const auto status = QCoro::waitFor(m_vip->getStatus());
    QCOMPARE(status.code(), 0);
    QCOMPARE(status.data()->level, 0);  // seeded history grants nothing by itself
    QVERIFY(!status.data()->is_active);
}

ZUVARO_TEST_MAIN(TstVipService)
#include "tst_vip_service.moc"
