// WalletService against the service double over HTTP: every operation's request, the replies
// read into records, the localized fallbacks and the failures of unreadable data.
#include "app/core/i18n/app_localizations.h"
#include "app/features/wallet/services/wallet_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/fake_wallet_routes.h"
#include "tests/support/test_class_runner.h"
#include "tests/wallet/wallet_test_support.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::FakeReply;
using zuvaro::testing::RecordedRequest;
using zuvaro::testing::Script;

namespace {

// Runs an event loop until the task has finished and returns its result, which lets the plain test
// functions below use the service's coroutines as ordinary calls.
template <typename T>
T await(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

// Reduces a reply of any data type to its code, so that operations with different results fit one
// function type in the table. The task is taken by value and so lives in this coroutine's frame
// until it has finished.
template <typename T>
QCoro::Task<qint64> codeOf(QCoro::Task<api::ApiResponse<T>> task) {
    const api::ApiResponse<T> response = co_await std::move(task);
    co_return response.code();
}

// One operation, its expected request and the code the double answers it with.
struct Operation {
    // Used as the tag of the data row, which Qt Test takes as a plain C string.
    const char* name;
    // Starts the operation when called; nothing is sent while the table is being built.
    std::function<QCoro::Task<qint64>(WalletService&)> call;
    QByteArray method;
    QString encodedPath;  // under /api/v1
    // Compared in fully encoded form, with the parameters in this order; empty when the request
    // has no query.
    QString query;
    QStringList bodyKeys;  // sorted; empty: no body at all
    // The answer comes from the double's own routes, not from a script, so it depends on the state
    // that init() sets up: 404 for an order number it does not know, 400 for a new password given
    // without the old one.
    qint64 code;
};

// The table is built on the first call and then shared by the data function and the test, which
// refer to a row by its index. Ids with reserved characters show that a path segment is
// percent-encoded: a/b?c must arrive as a%2Fb%3Fc and "t 2" as t%202. Unencoded, the slash would
// split the segment and the question mark would begin a query.
const QList<Operation>& operations() {
    static const QList<Operation> table{
        {"getWallet", [](WalletService& s) { return codeOf(s.getWallet()); }, "GET", u"/wallet"_s, {}, {}, 0},
        {"getWalletSettings",
         [](WalletService& s) { return codeOf(s.getWalletSettings()); },
         "GET",
         u"/wallet/settings"_s,
         {},
         {},
         0},
        {"getRechargeMethods",
         [](WalletService& s) { return codeOf(s.getRechargeMethods()); },
         "GET",
         u"/wallet/recharge-methods"_s,
         {},
         {},
         0},
        {"getOnlinePayOptions",
         [](WalletService& s) { return codeOf(s.getOnlinePayOptions()); },
         "GET",
         u"/wallet/online-pay/options"_s,
         {},
         {},
         0},
        {"createRechargeOrder with proof and remark",
         [](WalletService& s) {
             // Both optional values are given, so the body has all four keys. The next row passes
             // no proof and an empty remark, and both keys must then be left out of the body.
             return codeOf(s.createRechargeOrder(1, 100.5, u"https://media.example/p.png"_s, u"note"_s));
         },
         "POST",
         u"/wallet/recharge-order"_s,
         {},
         {u"amount"_s, u"method_id"_s, u"proof_image"_s, u"remark"_s},
         0},
        {"createRechargeOrder with empty remark and no proof",
         [](WalletService& s) { return codeOf(s.createRechargeOrder(1, 100, std::nullopt, QString())); },
         "POST",
         u"/wallet/recharge-order"_s,
         {},
         {u"amount"_s, u"method_id"_s},
         0},
        {"getRechargeOrders",
         [](WalletService& s) { return codeOf(s.getRechargeOrders()); },
         "GET",
         u"/wallet/recharge-orders"_s,
         {},
         {},
         0},
        {"createOnlinePay",
         [](WalletService& s) { return codeOf(s.createOnlinePay(u"alipay"_s, 50)); },
         "POST",
         u"/wallet/online-pay/create"_s,
         {},
         {u"amount"_s, u"channel"_s, u"client_platform"_s},
         0},
        {"getOnlinePayOrder",
         [](WalletService& s) { return codeOf(s.getOnlinePayOrder(u"OP/1?x"_s)); },
         "GET",
         u"/wallet/online-pay/order/OP%2F1%3Fx"_s,
         {},
         {},
         404},
        {"getWithdrawMethods",
         [](WalletService& s) { return codeOf(s.getWithdrawMethods()); },
         "GET",
         u"/wallet/withdraw/methods"_s,
         {},
         {},
         0},
        {"createWithdrawRequest",
         [](WalletService& s) {
             // Succeeds because the password is the one set in init() and the balance of 1000
             // covers the amount.
             return codeOf(
                 s.createWithdrawRequest(1, 20, R"({"account_name":"A","card_no":"1"})"_L1, u"123456"_s));
         },
         "POST",
         u"/wallet/withdraw"_s,
         {},
         {u"amount"_s, u"form_data"_s, u"method_id"_s, u"pay_password"_s},
         0},
        {"setPayPassword changing",
         [](WalletService& s) { return codeOf(s.setPayPassword(u"654321"_s, u"123456"_s)); },
         "POST",
         u"/wallet/pay-password"_s,
         {},
         {u"old_password"_s, u"password"_s},
         0},
        {"setPayPassword without an old one",
         [](WalletService& s) { return codeOf(s.setPayPassword(u"654321"_s, std::nullopt)); },
         "POST",
         u"/wallet/pay-password"_s,
         {},
         {u"password"_s},
         400},
        {"verifyPayPassword",
         [](WalletService& s) { return codeOf(s.verifyPayPassword(u"123456"_s)); },
         "POST",
         u"/wallet/verify-password"_s,
         {},
         {u"password"_s},
         0},
        {"getTransactions",
         [](WalletService& s) { return codeOf(s.getTransactions(2)); },
         "GET",
         u"/wallet/transactions"_s,
         u"page=2&page_size=20"_s,
         {},
         0},
        {"getRedPacket",
         [](WalletService& s) { return codeOf(s.getRedPacket(u"a/b?c"_s)); },
         "GET",
         u"/wallet/red-packet/a%2Fb%3Fc"_s,
         {},
         {},
         0},
        {"claimRedPacket",
         [](WalletService& s) { return codeOf(s.claimRedPacket(u"a/b?c"_s)); },
         "POST",
         u"/wallet/red-packet/a%2Fb%3Fc/claim"_s,
         {},
         {},
         0},
        {"getTransfer",
         [](WalletService& s) { return codeOf(s.getTransfer(u"t/1"_s)); },
         "GET",
         u"/wallet/transfer/t%2F1"_s,
         {},
         {},
         0},
        {"acceptTransfer",
         [](WalletService& s) { return codeOf(s.acceptTransfer(u"t/1"_s)); },
         "POST",
         u"/wallet/transfer/t%2F1/accept"_s,
         {},
         {},
         0},
        {"rejectTransfer",
         [](WalletService& s) { return codeOf(s.rejectTransfer(u"t 2"_s)); },
         "POST",
         u"/wallet/transfer/t%202/reject"_s,
         {},
         {},
         0},
    };
    return table;
}

}  // namespace

class TstWalletService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around every test function and every data row, so money
    // moved or a script added in one case does not reach the next.
    void init();
    void cleanup();

    void everyOperationsRequest_data();
    void everyOperationsRequest();
    void bodyValues();
    void repliesBecomeRecords();
    void transactionPageShapes_data();
    void transactionPageShapes();
    void localizedFallbacksForAnEmptyRefusal_data();
    void localizedFallbacksForAnEmptyRefusal();
    void knownMessagesAreTranslatedOnlyWhereLocalized();
    void verificationResults();
    void unreadableDataFails_data();
    void unreadableDataFails();
    void unknownErrorTextInTheCurrentLanguage();
    void redPacketAndTransferActions();

private:
    // Declared before the service, which is built over this environment's client: members are
    // destroyed in reverse order, so the service goes first.
    std::unique_ptr<ApiEnvironment> m_env;
    std::unique_ptr<WalletService> m_service;
    // The ids of the signed-in user and of a second one, as text, the form in which the double's
    // helpers and the records take them.
    QString m_me;
    QString m_peer;
};

void TstWalletService::init() {
    // Some tests switch the language, which is shared by the process, so each case starts from
    // English again.
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
    qint64 me = 0;
    // Creates the signed-in user and writes its number through the pointer; the number is needed
    // to address this user's wallet in the double.
    const QString token = m_env->signedInToken(&me);
    m_me = QString::number(me);
    m_peer = QString::number(m_env->service.addUser(QJsonObject{{u"username"_s, u"peer"_s}}, u"pw"_s));
    m_env->client().setToken(token);
    m_service = std::make_unique<WalletService>(m_env->client());

    setFakeWalletBalance(m_env->service, m_me, 1000);
    setFakeWalletPayPassword(m_env->service, m_me, u"123456"_s);
    // A packet of 10 in two shares, so one claim is worth 5. The id holds a slash and a question
    // mark to test how it is encoded in a path.
    addFakeRedPacket(m_env->service, QJsonObject{{u"id"_s, u"a/b?c"_s},
                                                 {u"sender_id"_s, m_peer},
                                                 {u"total_amount"_s, 10},
                                                 {u"total_count"_s, 2},
                                                 {u"remaining_amount"_s, 10},
                                                 {u"remaining_count"_s, 2},
                                                 {u"status"_s, u"active"_s}});
    for (const QString& id : {u"t/1"_s, u"t 2"_s}) {
        // The receiver is written as "uuid-" and the user's number. Accepting the transfer as that
        // user has to work, so the double must recognise this form as the same person.
        addFakeTransfer(m_env->service, QJsonObject{{u"id"_s, id},
                                                    {u"sender_id"_s, m_peer},
                                                    {u"receiver_id"_s, QString(u"uuid-"_s + m_me)},
                                                    {u"amount"_s, 8},
                                                    {u"status"_s, u"pending"_s}});
    }
    // Comes last: the tests count the recorded requests, and any request made while setting up
    // would be counted with them.
    m_env->service.clearRequests();
}

void TstWalletService::cleanup() {
    // The service goes before the environment whose client it was built over.
    m_service.reset();
    m_env.reset();
}

void TstWalletService::everyOperationsRequest_data() {
    // Only the index travels through the data table, since Operation itself is not registered as a
    // type for Qt Test's columns.
    QTest::addColumn<int>("index");
    for (int i = 0; i < operations().size(); ++i) {
        QTest::newRow(operations().at(i).name) << i;
    }
}

void TstWalletService::everyOperationsRequest() {
    QFETCH(int, index);
    const Operation& operation = operations().at(index);
    // Waiting for the reply first makes sure that the request has been recorded before the list is
    // read.
    QCOMPARE(await(operation.call(*m_service)), operation.code);

    const QList<RecordedRequest> requests = m_env->service.requests();
    // Exactly one request: an operation that asked twice, or fetched something else first, would
    // fail here.
    QCOMPARE(requests.size(), 1);
    const RecordedRequest& request = requests.first();
    QCOMPARE(request.method, operation.method);
    QCOMPARE(request.encodedPath, u"/api/v1"_s + operation.encodedPath);
    QCOMPARE(request.query.toString(QUrl::FullyEncoded), operation.query);
    // An operation without keys must send an empty body, not an empty JSON object. This also
    // covers the POST requests that claim a packet or accept and reject a transfer.
    if (operation.bodyKeys.isEmpty()) {
        QVERIFY2(request.body.isEmpty(), request.body.constData());
    } else {
        QCOMPARE(wallet_test::sortedKeys(request.jsonObject()), operation.bodyKeys);
    }
}

void TstWalletService::bodyValues() {
    // Each call has to succeed before the bodies are compared. The three requests are then read
    // back by position, in the order of these calls.
    QCOMPARE(await(codeOf(m_service->createOnlinePay(u"wechat"_s, 12.5))), 0);
    QCOMPARE(await(codeOf(m_service->createRechargeOrder(2, 30, u""_s, u"r"_s))), 0);
    QCOMPARE(await(codeOf(m_service->createWithdrawRequest(1, 20, R"({"card_no":"9"})"_L1, u"123456"_s))), 0);
    const QList<RecordedRequest> requests = m_env->service.requests();
    QCOMPARE(requests.size(), 3);
    // The additional parentheses keep the commas inside the braces from being taken as separators
    // between the macro's arguments.
    QCOMPARE(requests[0].jsonObject(),
             (QJsonObject{
                 {u"amount"_s, 12.5}, {u"channel"_s, u"wechat"_s}, {u"client_platform"_s, u"windows"_s}}));
    // An empty proof address is still a given one.
    QCOMPARE(requests[1].jsonObject(),
             (QJsonObject{
                 {u"method_id"_s, 2}, {u"amount"_s, 30}, {u"proof_image"_s, u""_s}, {u"remark"_s, u"r"_s}}));
    // The form goes as JSON text, not as an object.
    QCOMPARE(requests[2].jsonObject().value(u"form_data"_s), QJsonValue(R"({"card_no":"9"})"_L1));
    // The withdrawal takes the amount and its fee: the method's fee of 1.0 is a percentage, so 20
    // costs 0.2 and 1000 becomes 979.8. The top-up order and the online payment are still unpaid
    // and add nothing.
    QCOMPARE(fakeWalletBalance(m_env->service, m_me), 1000 - 20 - 0.2);
}

void TstWalletService::repliesBecomeRecords() {
    // A locked wallet can still be read; the lock must show up in the record below.
    setFakeWalletLocked(m_env->service, m_me, true);
    const auto wallet = await(m_service->getWallet());
    QCOMPARE(wallet.code(), 0);
    QVERIFY(wallet.data());
    QCOMPARE(wallet.data()->balance, 1000.0);
    QVERIFY(wallet.data()->has_pay_password);
    QVERIFY(wallet.data()->is_locked);

    const auto methods = await(m_service->getRechargeMethods());
    QCOMPARE(methods.code(), 0);
    QCOMPARE(methods.data()->size(), 2);
    QCOMPARE(methods.data()->at(0).type, u"bank"_s);
    // The account details reach the record as text, and only parsing that text gives the object.
    QVERIFY(QJsonDocument::fromJson(methods.data()->at(0).account_info->toUtf8()).isObject());
    QCOMPARE(methods.data()->at(1).qrcode_url, u"/uploads/wallet/qrcode.png"_s);

    const auto withdraw = await(m_service->getWithdrawMethods());
    QCOMPARE(withdraw.data()->size(), 1);
    QCOMPARE(withdraw.data()->at(0).fee, 1.0);
    // Here the text holds an array, the list of form fields.
    QVERIFY(QJsonDocument::fromJson(withdraw.data()->at(0).fields.toUtf8()).isArray());

    const auto settings = await(m_service->getWalletSettings());
    QCOMPARE(settings.data()->wallet_currency, u"¥"_s);
    QVERIFY(settings.data()->recharge_review);

    const auto packet = await(m_service->getRedPacket(u"a/b?c"_s));
    QCOMPARE(packet.data()->id, u"a/b?c"_s);
    QCOMPARE(packet.data()->total_count, 2);
    QVERIFY(!packet.data()->is_claimed);

    // The reply stays a plain JSON object without a record type, so its values are read by key.
    const auto created = await(m_service->createOnlinePay(u"alipay"_s, 20));
    const QString outTradeNo = created.data()->value(u"out_trade_no"_s).toString();
    QVERIFY(!outTradeNo.isEmpty());
    // Marking the order as paid also credits the wallet in the double, which is why the balance
    // below is 1000 + 20, and adds a recharge to the history.
    setFakeOnlinePayOrderStatus(m_env->service, outTradeNo, u"paid"_s);
    const auto order = await(m_service->getOnlinePayOrder(outTradeNo));
    QCOMPARE(order.code(), 0);
    QCOMPARE(order.data()->value(u"status"_s).toString(), u"paid"_s);
    QCOMPARE(fakeWalletBalance(m_env->service, m_me), 1020.0);

    // Transactions come newest first, twenty a page.
    for (int i = 1; i <= 25; ++i) {
        // All 25 refunds have the same time, so their order comes from the order in which they
        // were added; the amount serves as a serial number.
        addFakeWalletTransaction(
            m_env->service, m_me,
            QJsonObject{
                {u"type"_s, u"refund"_s}, {u"amount"_s, i}, {u"created_at"_s, u"2024-05-01T08:00:00Z"_s}});
    }
    const auto first = await(m_service->getTransactions(1));
    // Page one holds the amounts 25 down to 6. Page two holds 5 down to 1 and then the recharge
    // from the payment above, which makes 26 rows in all.
    QCOMPARE(first.data()->size(), 20);
    QCOMPARE(first.data()->at(0).amount, 25.0);
    const auto second = await(m_service->getTransactions(2));
    QCOMPARE(second.data()->size(), 6);  // with the payment's recharge, the oldest
    QCOMPARE(second.data()->last().type, TransactionType::recharge);
    QVERIFY(second.data()->last().isIncome());

    // The list must contain this one order only: the online payment made earlier does not count as
    // a top-up order.
    QCOMPARE(await(m_service->createRechargeOrder(1, 100, std::nullopt, QString())).code(), 0);
    const auto orders = await(m_service->getRechargeOrders());
    QCOMPARE(orders.data()->size(), 1);
    QCOMPARE(orders.data()->at(0).value(u"status"_s).toString(), u"pending"_s);
}

void TstWalletService::transactionPageShapes_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("count");

    // Shared by the first two rows, which must give the same records whether the array stands
    // alone or under "list".
    const QByteArray two =
        R"([{"id":1,"type":"recharge","amount":5},{"id":2,"type":"withdraw","amount":2.5}])";
    QTest::newRow("bare array") << two << 2;
    QTest::newRow("object with list") << QByteArray(R"({"list":)" + two + R"(,"total":2})") << 2;
    // No list and a null list both mean no transactions and are not errors; a list of another kind
    // is refused, as unreadableDataFails() shows.
    QTest::newRow("object without list") << QByteArray("{}") << 0;
    QTest::newRow("list null") << QByteArray(R"({"list":null})") << 0;
}

void TstWalletService::transactionPageShapes() {
    QFETCH(QByteArray, data);
    QFETCH(int, count);
    // The data is pasted into the reply as it stands, so each row has to be valid JSON by itself.
    // scriptRaw() is needed because these shapes differ from the one the double would build.
    m_env->service.scriptRaw(u"/api/v1/wallet/transactions"_s, 200,
                             R"({"code":0,"message":"ok","data":)" + data + '}', "application/json");
    const auto page = await(m_service->getTransactions(1));
    QCOMPARE(page.code(), 0);
    // An empty page still has data: a list with no elements, not an absent one.
    QVERIFY(page.data());
    QCOMPARE(page.data()->size(), count);
    // The rows without transactions stop here, as there is no element to look at.
    if (count > 0) {
        QCOMPARE(page.data()->at(0).type, TransactionType::recharge);
        QCOMPARE(page.data()->at(1).amount, 2.5);
    }
}

void TstWalletService::localizedFallbacksForAnEmptyRefusal_data() {
    QTest::addColumn<int>("operation");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("message");

    struct Row {
        // Index into the paths and the switch of the test function, so the three must keep the
        // same order.
        int operation;
        const char* name;
        const char16_t* en;
        const char16_t* zhCN;
        const char16_t* zhTW;
    };
    const Row rows[] = {
        {0, "recharge order", u"Submit failed", u"提交失败", u"提交失敗"},
        {1, "online pay", u"Failed to start payment", u"支付发起失败", u"支付發起失敗"},
        {2, "online order", u"Failed to query order", u"订单查询失败", u"訂單查詢失敗"},
        {3, "verify password", u"Payment password verification failed", u"支付密码验证失败",
         u"支付密碼驗證失敗"},
    };
    // Each of the four operations gives three rows, one per language, twelve in all.
    for (const Row& row : rows) {
        QTest::addRow("%s en", row.name) << row.operation << AppLanguage::en << QString::fromUtf16(row.en);
        QTest::addRow("%s zhCN", row.name)
            << row.operation << AppLanguage::zhCN << QString::fromUtf16(row.zhCN);
        QTest::addRow("%s zhTW", row.name)
            << row.operation << AppLanguage::zhTW << QString::fromUtf16(row.zhTW);
    }
}

void TstWalletService::localizedFallbacksForAnEmptyRefusal() {
    QFETCH(int, operation);
    QFETCH(AppLanguage, language);
    QFETCH(QString, message);
    // Set before the call, because the fallback text depends on the language at the time the reply
    // is handled.
    AppLocalizations::setCurrentLanguage(language);
    // The order path is given as a route pattern with {no}, which has to match the request for OP1
    // made below.
    const QString paths[] = {u"/api/v1/wallet/recharge-order"_s, u"/api/v1/wallet/online-pay/create"_s,
                             u"/api/v1/wallet/online-pay/order/{no}"_s, u"/api/v1/wallet/verify-password"_s};
    // The message consists of blanks, not of nothing: text that is empty after trimming must count
    // as no message and give way to the fallback.
    m_env->service.scriptCode(paths[operation], 400, u"  "_s);
    qint64 code = 0;
    QString text;
    // The replies have different data types, so each case copies the code and the message out for
    // the common checks at the end.
    switch (operation) {
        case 0: {
            const auto r = await(m_service->createRechargeOrder(1, 10, std::nullopt, QString()));
            code = r.code();
            text = r.message();
            break;
        }
        case 1: {
            const auto r = await(m_service->createOnlinePay(u"wechat"_s, 10));
            code = r.code();
            text = r.message();
            break;
        }
        case 2: {
            const auto r = await(m_service->getOnlinePayOrder(u"OP1"_s));
            code = r.code();
            text = r.message();
            break;
        }
        default: {
            const auto r = await(m_service->verifyPayPassword(u"000000"_s));
            code = r.code();
            text = r.message();
            // Even a refused check carries data, namely false, so a caller that reads only the
            // data does not take the password for a valid one.
            QCOMPARE(r.data(), std::optional<bool>(false));
        }
    }
    QCOMPARE(code, 400);
    QCOMPARE(text, message);
}

void TstWalletService::knownMessagesAreTranslatedOnlyWhereLocalized() {
    // A Chinese refusal reaches an English reader as the operation's fallback where the reply
    // is localized, and as it came elsewhere.
    m_env->service.scriptCode(u"/api/v1/wallet/recharge-order"_s, 400, u"充值金额超出限制"_s);
    // The interface is English here, set by init().
    const auto order = await(m_service->createRechargeOrder(1, 10, std::nullopt, QString()));
    QCOMPARE(order.message(), u"Submit failed"_s);
    m_env->service.scriptCode(u"/api/v1/wallet/withdraw"_s, 400, u"余额不足"_s);
    const auto withdraw = await(m_service->createWithdrawRequest(1, 10, u"{}"_s, u"123456"_s));
    // The code passes through whether or not the text is translated.
    QCOMPARE(withdraw.code(), 400);
    QCOMPARE(withdraw.message(), u"余额不足"_s);
    // A message without Chinese passes through unchanged.
    m_env->service.scriptCode(u"/api/v1/wallet/online-pay/create"_s, 400, u"channel closed"_s);
    QCOMPARE(await(m_service->createOnlinePay(u"wechat"_s, 10)).message(), u"channel closed"_s);
    // In a Chinese interface the server's Chinese stays.
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    m_env->service.scriptCode(u"/api/v1/wallet/recharge-order"_s, 400, u"充值金额超出限制"_s);
    QCOMPARE(await(m_service->createRechargeOrder(1, 10, std::nullopt, QString())).message(),
             u"充值金额超出限制"_s);
}

// The record of a check has three outcomes: true only for an explicit yes, false for a refusal or
// a reply without the answer, and an error when the answer has the wrong type.
void TstWalletService::verificationResults() {
    const auto right = await(m_service->verifyPayPassword(u"123456"_s));
    QCOMPARE(right.code(), 0);
    QCOMPARE(right.data(), std::optional<bool>(true));
    const auto wrong = await(m_service->verifyPayPassword(u"111111"_s));
    QCOMPARE(wrong.data(), std::optional<bool>(false));

    // Code 0 without "valid", or without data, is not a valid password.
    Script empty;
    // One script object is used for all three replies; only its reply is changed before it is
    // added again.
    empty.path = u"/api/v1/wallet/verify-password"_s;
    empty.reply = FakeReply::ok(QJsonObject{});
    m_env->service.addScript(empty);
    QCOMPARE(await(m_service->verifyPayPassword(u"123456"_s)).data(), std::optional<bool>(false));
    empty.reply = FakeReply::ok();
    m_env->service.addScript(empty);
    const auto noData = await(m_service->verifyPayPassword(u"123456"_s));
    // The code says that the request went well, while the data still says no, so a caller has to
    // look at the data and not at the code alone.
    QCOMPARE(noData.code(), 0);
    QCOMPARE(noData.data(), std::optional<bool>(false));

    // "valid" of another kind cannot be trusted either way.
    empty.reply = FakeReply::ok(QJsonObject{{u"valid"_s, u"true"_s}});
    m_env->service.addScript(empty);
    const auto text = await(m_service->verifyPayPassword(u"123456"_s));
    // The text "true" is not converted. The whole reply is treated as unreadable and gets the
    // client's own code and message instead of the server's.
    QCOMPARE(text.code(), -1);
    QCOMPARE(text.message(), u"Unknown error occurred."_s);
}

void TstWalletService::unreadableDataFails_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("data");
    // Selects the call in the list of unreadableDataFails() that reads the given path.
    QTest::addColumn<int>("operation");

    QTest::newRow("wallet balance as text") << u"/api/v1/wallet"_s << QByteArray(R"({"balance":"1"})") << 0;
    QTest::newRow("settings notice as number")
        << u"/api/v1/wallet/settings"_s << QByteArray(R"({"wallet_notice":1})") << 1;
    // One bad element spoils the entire list; the good one before it is not returned alone.
    QTest::newRow("one recharge method not an object")
        << u"/api/v1/wallet/recharge-methods"_s << QByteArray(R"([{"id":1},2])") << 2;
    QTest::newRow("recharge methods as object")
        << u"/api/v1/wallet/recharge-methods"_s << QByteArray(R"({"list":[]})") << 2;
    // The field list must be text holding JSON, so a real array is refused here.
    QTest::newRow("withdraw method fields as array")
        << u"/api/v1/wallet/withdraw/methods"_s << QByteArray(R"([{"id":1,"fields":[]}])") << 3;
    QTest::newRow("transaction with bad time")
        << u"/api/v1/wallet/transactions"_s << QByteArray(R"([{"id":1,"created_at":"yesterday"}])") << 4;
    // Unlike a null or absent list, which counts as empty, a list given as text is an error.
    QTest::newRow("transactions list as text")
        << u"/api/v1/wallet/transactions"_s << QByteArray(R"({"list":"none"})") << 4;
    // Ids of packets are text, and a number is not converted.
    QTest::newRow("red packet numeric id")
        << u"/api/v1/wallet/red-packet/{id}"_s << QByteArray(R"({"id":7})") << 5;
    QTest::newRow("transfer amount as text")
        << u"/api/v1/wallet/transfer/{id}"_s << QByteArray(R"({"id":"t","amount":"8"})") << 6;
    QTest::newRow("recharge orders element not an object")
        << u"/api/v1/wallet/recharge-orders"_s << QByteArray(R"([{"id":1},[]])") << 7;
    // The tag of this row is compared in the test function, which then sends the code 403;
    // renaming it means changing it there too.
    QTest::newRow("refusal with unreadable data")
        << u"/api/v1/wallet"_s << QByteArray(R"({"is_locked":"yes"})") << 0;
}

void TstWalletService::unreadableDataFails() {
    QFETCH(QString, path);
    QFETCH(QByteArray, data);
    QFETCH(int, operation);
    // The comparison with a QByteArray compares the characters; two plain C strings would compare
    // their addresses. For the refusal row the server's own code must be lost as well: data that
    // cannot be read turns even a 403 into -1.
    const QByteArray code =
        QTest::currentDataTag() == QByteArray("refusal with unreadable data") ? "403" : "0";
    // Builds the whole reply around the row's data, for example
    // {"code":0,"message":"ok","data":{"balance":"1"}}. The HTTP status stays 200, so the failure
    // can come only from reading the data.
    m_env->service.scriptRaw(path, 200, R"({"code":)" + code + R"(,"message":"ok","data":)" + data + '}',
                             "application/json");
    // The position in this list is the operation number of the data rows. Each entry is a
    // function, so only the chosen call is started and the others send nothing.
    std::function<QCoro::Task<qint64>()> calls[] = {
        [this] { return codeOf(m_service->getWallet()); },
        [this] { return codeOf(m_service->getWalletSettings()); },
        [this] { return codeOf(m_service->getRechargeMethods()); },
        [this] { return codeOf(m_service->getWithdrawMethods()); },
        [this] { return codeOf(m_service->getTransactions(1)); },
        [this] { return codeOf(m_service->getRedPacket(u"x"_s)); },
        [this] { return codeOf(m_service->getTransfer(u"x"_s)); },
        [this] { return codeOf(m_service->getRechargeOrders()); },
    };
    QCOMPARE(await(calls[operation]()), -1);
}

void TstWalletService::unknownErrorTextInTheCurrentLanguage() {
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    // The id comes as text where the wallet record takes a number, and the reply has no message,
    // so the text below has to come from the client.
    m_env->service.scriptRaw(u"/api/v1/wallet"_s, 200, R"({"code":0,"data":{"id":"1"}})", "application/json");
    const auto wallet = await(m_service->getWallet());
    QCOMPARE(wallet.code(), -1);
    QCOMPARE(wallet.message(), u"发生未知错误"_s);
    // A reply that could not be read leaves no half-filled record behind.
    QVERIFY(!wallet.data());
}

void TstWalletService::redPacketAndTransferActions() {
    // Claiming answers {"amount"}, credits the wallet and marks the packet for this user only.
    const auto claim = await(m_service->claimRedPacket(u"a/b?c"_s));
    QCOMPARE(claim.code(), 0);
    // One of two equal shares of the packet's 10.
    QCOMPARE(claim.data()->value(u"amount"_s).toDouble(), 5.0);
    QCOMPARE(fakeWalletBalance(m_env->service, m_me), 1005.0);
    const auto packet = await(m_service->getRedPacket(u"a/b?c"_s));
    QVERIFY(packet.data()->is_claimed);
    QCOMPARE(packet.data()->claimed_amount, std::optional<double>(5.0));
    // One share is left, so the second claim below is refused because this user already has one
    // and not because the packet is empty.
    QCOMPARE(packet.data()->remaining_count, 1);
    const auto again = await(m_service->claimRedPacket(u"a/b?c"_s));
    QCOMPARE(again.code(), 400);
    // The interface is English, yet the Chinese text arrives as sent: this operation does not
    // replace the server's message with a fallback.
    QCOMPARE(again.message(), u"您已领取过该红包"_s);

    // Accepting credits the receiver; rejecting returns the amount to the sender.
    QCOMPARE(await(m_service->acceptTransfer(u"t/1"_s)).code(), 0);
    // 1000 from the start, 5 from the packet and 8 from the transfer.
    QCOMPARE(fakeWalletBalance(m_env->service, m_me), 1013.0);
    QCOMPARE(await(m_service->rejectTransfer(u"t 2"_s)).code(), 0);
    // The peer was given no balance in init(), so the returned 8 is all there is.
    QCOMPARE(fakeWalletBalance(m_env->service, m_peer), 8.0);
    m_env->clock.advance(std::chrono::seconds(1));
    const auto accepted = await(m_service->getTransfer(u"t/1"_s));
    QCOMPARE(accepted.data()->status, TransferStatus::accepted);
    // This transfer was rejected above, and a settled transfer cannot be settled again in the
    // other direction.
    QCOMPARE(await(m_service->acceptTransfer(u"t 2"_s)).message(), u"转账已处理"_s);

    // Only the receiver may act on a transfer.
    addFakeTransfer(
        m_env->service,
        QJsonObject{
            {u"id"_s, u"t3"_s}, {u"sender_id"_s, m_me}, {u"receiver_id"_s, m_peer}, {u"amount"_s, 1}});
    // The signed-in user is the sender of this one, so accepting it must be refused.
    QCOMPARE(await(m_service->acceptTransfer(u"t3"_s)).code(), 403);
    // The transfer was added without a status, so an absent value is read as pending; any status
    // written by the refused call would make the comparison fail.
    QCOMPARE(fakeTransfer(m_env->service, u"t3"_s).value(u"status"_s).toString(u"pending"_s), u"pending"_s);
}

// The moc output included below belongs to the Q_OBJECT class in this .cpp file and has to follow
// its definition.
ZUVARO_TEST_MAIN(TstWalletService)
#include "tst_wallet_service.moc"
