// The payment result screen by its route over the service double, signed in, on the virtual
// clock: the missing number, polling without overlap, the paid countdown and redirect, answers
// that come late, failures, the detail rows and leaving the screen.
#include "app/core/i18n/app_localizations.h"
#include "app/features/wallet/pages/payment_result_page.h"
#include "app/features/wallet/pages/wallet_page.h"
#include "app/features/wallet/pages/wallet_page_parts.h"
#include "app/features/wallet/providers/wallet_providers.h"
#include "app/features/wallet/services/wallet_service.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_wallet_routes.h"
#include "tests/support/test_class_runner.h"
#include "tests/wallet/wallet_screens_support.h"
#include "tests/wallet/wallet_test_support.h"
#include "tests/wallet/wallet_world.h"

#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

// Each case talks to the page through one loop: the service double is told what to answer, the
// virtual clock is moved to the next poll, and the page's getters are compared with the requests
// the double recorded. settle() moves that clock until its condition holds or its limit runs out,
// while the QTRY macros wait in real time for routing and deferred deletion. init() builds a new
// world and window before each data row too, so no order, script or request count carries over.
class TstPaymentResultPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void labels_data();
    void labels();
    void missingNumber_data();
    void missingNumber();
    void processingPollsWithoutOverlap();
    void paidCountsDownThenShowsTheHistory();
    void lateProcessingAnswerChangesNothing();
    void failedKeepsPolling();
    void refusalAfterAnOrderKeepsItsDetails();
    void detailRowsOfTheAnswer();
    void leavingAndTheButtons();

private:
    // Places a WeChat order of 50 directly through the wallet service, without the recharge
    // screen, and takes its number from the answer. An answer without data gives a null string,
    // which the page would treat as a missing number.
    QString createOrder();
    PaymentResultPage* open(const QString& outTradeNo);
    // Counts what the double has recorded since the last clearRequests(), so the opening query is
    // included unless a case clears first. The path is given without the /api/v1 prefix here,
    // while the scripting calls need it.
    int queries(const QString& outTradeNo) const {
        return int(m_world->requests(u"/wallet/online-pay/order/"_s + outTradeNo, "GET").size());
    }
    QString ann() const { return WalletWorld::idText(WalletWorld::kAnn); }
    // The answers in flight arrive, then the clock reaches the next poll.
    void nextTick() {
        // If an answer were still in flight when the clock moved, the poll would find its
        // predecessor open and send nothing, as the overlap case shows. A failed check here
        // returns from this helper only, so callers confirm the effect by counting queries.
        QVERIFY(m_world->env.settleIo());
        QCoreApplication::processEvents();
        m_world->env.clock.advance(3s);
    }

    // The window is built on the world's container, so it must go first. Members are destroyed in
    // reverse order of declaration, which gives the same order as cleanup().
    std::unique_ptr<WalletWorld> m_world;
    std::unique_ptr<wallet_screens::RoutedWindow> m_window;
};

void TstPaymentResultPage::init() {
    // The expected texts are English, and the language is a global setting, so cleanup() sets it
    // to zhCN afterwards.
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<WalletWorld>();
    QVERIFY(m_world->start());
    QVERIFY(m_world->signIn(WalletWorld::kAnn));
    testing::setFakeOnlinePayOptions(
        m_world->service(),
        QJsonObject{{u"enabled"_s, true}, {u"wechat_enabled"_s, true}, {u"alipay_enabled"_s, true}});
    // The starting balance is part of a later sum: 10 here plus the order of 50 from createOrder()
    // gives the 60 that the paid case waits for.
    testing::setFakeWalletBalance(m_world->service(), ann(), 10);
    m_window = std::make_unique<wallet_screens::RoutedWindow>(m_world->container());
}

void TstPaymentResultPage::cleanup() {
    m_window.reset();
    m_world.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

QString TstPaymentResultPage::createOrder() {
    WalletService& service = m_world->container().read(walletServiceProvider);
    const api::ApiResponse<QJsonObject> created = m_world->finish(service.createOnlinePay(u"wechat"_s, 50));
    m_world->passThrottle();
    return created.data() ? created.data()->value(u"out_trade_no"_s).toString() : QString();
}

// Returns null when the route ends on a page of another type. The pointer belongs to the router's
// page and dangles once that page is left, so cases that leave it keep a QPointer or open a new
// one.
PaymentResultPage* TstPaymentResultPage::open(const QString& outTradeNo) {
    // The number becomes part of a query string, so characters such as & or a space must be
    // encoded or they would cut it short. The encoded form is plain ASCII, which fromLatin1()
    // converts without loss.
    auto* page = qobject_cast<PaymentResultPage*>(
        m_window->open(u"/wallet/payment-result?out_trade_no="_s +
                       QString::fromLatin1(QUrl::toPercentEncoding(outTradeNo))));
    return page;
}

void TstPaymentResultPage::labels_data() {
    QTest::addColumn<QJsonObject>("order");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("created");

    // The time is given in UTC and shown in local time: 01:07:02 plus the 8 hours of Shanghai is
    // 09:07:02. The whole number 50 still gets two decimals.
    QTest::newRow("alipay, a number, UTC time") << QJsonObject{{u"channel"_s, u"alipay"_s},
                                                               {u"amount"_s, 50},
                                                               {u"created_at"_s, u"2024-03-05T01:07:02Z"_s}}
                                                << u"Alipay"_s << u"¥50.00"_s << u"2024-03-05 09:07:02"_s;
    // This is the same instant as in the row above, written with its offset, so the label must
    // come out equal. Reading the offset as UTC would give 17:07:02.
    QTest::newRow("wechat, a real, offset time")
        << QJsonObject{{u"channel"_s, u"wechat"_s},
                       {u"amount"_s, 0.5},
                       {u"created_at"_s, u"2024-03-05T09:07:02+08:00"_s}}
        << u"WeChat Pay"_s << u"¥0.50"_s << u"2024-03-05 09:07:02"_s;
    // What cannot be interpreted falls back in two ways: an unknown channel and an unreadable time
    // are shown as they came, but an amount sent as text becomes a dash even though it reads like
    // a number.
    QTest::newRow("other channel, amount as text, unreadable time")
        << QJsonObject{{u"channel"_s, u"unionpay"_s},
                       {u"amount"_s, u"50.00"_s},
                       {u"created_at"_s, u"yesterday"_s}}
        << u"unionpay"_s << u"-"_s << u"yesterday"_s;
    QTest::newRow("nothing given") << QJsonObject{} << u"-"_s << u"-"_s << u"-"_s;
    QTest::newRow("empty texts") << QJsonObject{{u"channel"_s, u""_s}, {u"created_at"_s, u""_s}} << u"-"_s
                                 << u"-"_s << u"-"_s;
}

void TstPaymentResultPage::labels() {
    QFETCH(QJsonObject, order);
    QFETCH(QString, channel);
    QFETCH(QString, amount);
    QFETCH(QString, created);
    // Without a fixed zone the expected times would depend on the machine that runs the test. The
    // guard object must live until the last comparison.
    const wallet_test::ScopedTimeZone zone("Asia/Shanghai");
    QCOMPARE(PaymentResultPage::_channelLabel(order), channel);
    QCOMPARE(PaymentResultPage::_displayAmountLabel(order), amount);
    QCOMPARE(PaymentResultPage::_timeLabel(order, u"created_at"_s), created);
}

void TstPaymentResultPage::missingNumber_data() {
    QTest::addColumn<QString>("location");
    QTest::newRow("absent") << u"/wallet/payment-result"_s;
    // The value decodes to two spaces, so it is present and not empty; the page has to count it as
    // missing all the same.
    QTest::newRow("only spaces") << u"/wallet/payment-result?out_trade_no=%20%20"_s;
}

void TstPaymentResultPage::missingNumber() {
    QFETCH(QString, location);
    auto* page = qobject_cast<PaymentResultPage*>(m_window->open(location));
    QVERIFY(page);
    QTRY_VERIFY(!page->isLoading());
    QCOMPARE(page->descriptionText(),
             u"Missing order number. Please return to Wallet and check transaction history."_s);
    QCOMPARE(page->headlineText(), u"Unable to confirm payment result for now"_s);
    QVERIFY(page->detailRows().isEmpty());
    // The condition is never true, so the clock runs the full 7 s in steps of 500 ms. That spans
    // the polls that would fall due at 3 s and 6 s.
    m_world->env.advanceUntil([] { return false; }, 7s, 500ms);
    for (const testing::RecordedRequest& request : m_world->service().requests()) {
        QVERIFY2(!request.path.contains(u"/online-pay/order"_s), qPrintable(request.path));
    }
    QVERIFY(!page->isPolling());
}

void TstPaymentResultPage::processingPollsWithoutOverlap() {
    const QString no = createOrder();
    PaymentResultPage* page = open(no);
    QVERIFY(page);
    QCOMPARE(page->outTradeNo(), no);
    QVERIFY(m_world->settle([&] { return page->order().has_value(); }));
    QCOMPARE(page->headlineText(), u"Processing Payment"_s);
    QCOMPARE(page->statusColor(), QColor::fromRgba(0xFFF59E0B));
    // Opening the page asks at once, before any tick, so the counts below start from one.
    QCOMPARE(queries(no), 1);
    QVERIFY(page->isPolling());

    // Each tick asks once, without a progress indicator.
    nextTick();
    // The limit of 100 ms is far below the 3 s interval, so the second query can only come from
    // the tick just fired and not from a later one.
    QVERIFY(m_world->settle([&] { return queries(no) == 2; }, 100ms));
    QVERIFY(!page->isLoading());

    // A query held for 7 s never has a second beside it.
    m_world->service().scriptHoldAnswer(u"/api/v1/wallet/online-pay/order/"_s + no);
    nextTick();
    QVERIFY(m_world->settle([&] { return queries(no) == 3; }, 100ms));
    // The request has to reach the double and be held there before the clock moves on, otherwise
    // the held count would still be 0.
    QVERIFY(m_world->env.settleIo());
    QCOMPARE(m_world->service().heldAnswerCount(), 1);
    // The clock moves in single seconds with the traffic settled after each, so a poll falling due
    // at 3 s or 6 s would have gone out and been recorded. One jump of 7 s would give it fewer
    // chances to show.
    for (int i = 0; i < 7; ++i) {
        m_world->env.clock.advance(1s);
        QVERIFY(m_world->env.settleIo());
    }
    QCOMPARE(queries(no), 3);
    QVERIFY(!page->isLoading());
    QCOMPARE(m_world->service().releaseHeldAnswers(), 1);
    // Once the held answer is in, polling resumes by itself. The 4 s hold one interval of 3 s with
    // a second to spare.
    QVERIFY(m_world->settle([&] { return queries(no) == 4; }, 4s));
}

void TstPaymentResultPage::paidCountsDownThenShowsTheHistory() {
    const QString no = createOrder();
    PaymentResultPage* page = open(no);
    QVERIFY(m_world->settle([&] { return page->order().has_value(); }));
    testing::setFakeOnlinePayOrderStatus(m_world->service(), no, u"paid"_s);
    // The first query and the order's creation are dropped from the record, so the counts below
    // cover only the poll that brings "paid" and what follows from it.
    m_world->service().clearRequests();
    QVERIFY(m_world->settle([&] { return page->isRedirecting(); }, 4s));
    QCOMPARE(page->headlineText(), u"Payment Successful"_s);
    QCOMPARE(page->countdownText(), u"Redirecting to transaction history in 3 seconds"_s);
    QCOMPARE(page->historyButton()->text(), u"View Transaction History Now"_s);
    QCOMPARE(page->doneButton()->text(), u"Done"_s);
    QVERIFY(!page->isPolling());
    // The wallet reloads without a spinner.
    QVERIFY(m_world->env.settleIo());
    // The poll's own GET under /wallet/online-pay is not counted here; exactly one load of the
    // wallet itself must follow the paid answer.
    QCOMPARE(m_world->requests(u"/wallet"_s, "GET").size(), 1);
    QVERIFY(!m_world->wallet().state().isLoading);

    m_world->env.clock.advance(1s);
    QCOMPARE(page->countdownText(), u"Redirecting to transaction history in 2 seconds"_s);
    m_world->env.clock.advance(1s);
    QCOMPARE(page->countdownText(), u"Redirecting to transaction history in 1 seconds"_s);
    // This makes 1 s + 1 s + 900 ms = 2.9 s of the 3 s countdown, so the page must still be there;
    // the last 100 ms below trigger the redirect.
    m_world->env.clock.advance(900ms);
    // The location still carries the order number as a query, so only the part before the question
    // mark is compared.
    QCOMPARE(m_window->router().location().section(u'?', 0, 0), u"/wallet/payment-result"_s);
    m_world->env.clock.advance(100ms);
    QTRY_COMPARE(m_window->router().location(), u"/wallet/transactions"_s);
    QCOMPARE(queries(no), 1);
    QTRY_COMPARE(m_world->wallet().state().wallet->balance, 60.0);
}

void TstPaymentResultPage::lateProcessingAnswerChangesNothing() {
    const QString no = createOrder();
    PaymentResultPage* page = open(no);
    QVERIFY(m_world->settle([&] { return page->order().has_value(); }));
    // A tick's query held open: "pending".
    m_world->service().scriptHoldAnswer(u"/api/v1/wallet/online-pay/order/"_s + no);
    nextTick();
    QVERIFY(m_world->settle([&] { return queries(no) == 2; }, 100ms));
    QVERIFY(m_world->env.settleIo());
    QCOMPARE(m_world->service().heldAnswerCount(), 1);

    // "Refresh Status" meanwhile: the client shares the query on the wire, so its answer is the
    // held one and cannot overtake it.
    testing::setFakeOnlinePayOrderStatus(m_world->service(), no, u"paid"_s);
    m_world->passThrottle();
    // Unlike a poll, a refresh by hand turns the loading state on. It must be cleared by the
    // shared answer, although that request was started by the tick.
    page->refreshButton()->click();
    QVERIFY(page->isLoading());
    QVERIFY(m_world->env.settleIo());
    QCOMPARE(queries(no), 2);
    m_world->service().releaseHeldAnswers();
    // The limit of 200 ms ends before the next poll is due, so it is the released answer that ends
    // the loading and not a new query.
    QVERIFY(m_world->settle([&] { return !page->isLoading(); }, 200ms));
    QCOMPARE(page->headlineText(), u"Processing Payment"_s);
    QVERIFY(!page->isRedirecting());

    // The next answer is paid; what follows it changes nothing: polling has stopped.
    QVERIFY(m_world->settle([&] { return page->isRedirecting(); }, 4s));
    const int asked = queries(no);
    // Only 2 s of the 3 s countdown pass, so the page still exists and can be asked: 3 - 2 leaves
    // a countdown of 1. A poll restarted by the late answer would raise the count.
    m_world->env.clock.advance(2s);
    QVERIFY(m_world->env.settleIo());
    QCOMPARE(queries(no), asked);
    QCOMPARE(page->countdown(), 1);
    QCOMPARE(page->headlineText(), u"Payment Successful"_s);
}

void TstPaymentResultPage::failedKeepsPolling() {
    const QString no = createOrder();
    // The status is set before the page opens, so the very first answer is "failed". Unlike
    // "paid", it starts no countdown and leaves the timer running.
    testing::setFakeOnlinePayOrderStatus(m_world->service(), no, u"failed"_s);
    PaymentResultPage* page = open(no);
    QVERIFY(m_world->settle([&] { return page->order().has_value(); }));
    QCOMPARE(page->headlineText(), u"Payment Failed"_s);
    QCOMPARE(page->statusColor(), QColor::fromRgba(0xFFE5484D));
    QCOMPARE(page->historyButton()->text(), u"View Transaction History"_s);
    QCOMPARE(page->doneButton()->text(), u"Back to Wallet"_s);
    QCOMPARE(page->countdownText(), QString());
    nextTick();
    QVERIFY(m_world->settle([&] { return queries(no) == 2; }, 100ms));
    nextTick();
    QVERIFY(m_world->settle([&] { return queries(no) == 3; }, 100ms));
}

void TstPaymentResultPage::refusalAfterAnOrderKeepsItsDetails() {
    const QString no = createOrder();
    PaymentResultPage* page = open(no);
    QVERIFY(m_world->settle([&] { return page->order().has_value(); }));
    // The refusal serves one request only: the following poll reaches the double's normal answer
    // again, which the end of this case relies on.
    m_world->service().scriptCode(u"/api/v1/wallet/online-pay/order/"_s + no, 500, u"Order service down"_s);
    nextTick();
    QVERIFY(m_world->settle([&] { return page->error().has_value(); }, 200ms));
    QCOMPARE(page->headlineText(), u"Unable to confirm payment result for now"_s);
    QCOMPARE(page->descriptionText(), u"Order service down"_s);
    const QList<QPair<QString, QString>> rows = page->detailRows();
    QVERIFY(!rows.isEmpty());
    // The extra parentheses keep the comma inside the template arguments from splitting the
    // macro's arguments. The headline now speaks of the error, while the rows still come from the
    // last good order, its status included.
    QCOMPARE(rows.first(), (QPair<QString, QString>(u"Order No."_s, no)));
    QCOMPARE(rows.last(), (QPair<QString, QString>(u"Current Status"_s, u"Processing Payment"_s)));
    // The poll goes on and a good answer clears the error.
    QVERIFY(page->isPolling());
    nextTick();
    QVERIFY(m_world->settle([&] { return !page->error().has_value(); }, 200ms));
    QCOMPARE(page->headlineText(), u"Processing Payment"_s);
}

void TstPaymentResultPage::detailRowsOfTheAnswer() {
    const wallet_test::ScopedTimeZone zone("Asia/Shanghai");
    testing::Script script;
    script.method = "GET";
    script.path = u"/api/v1/wallet/online-pay/order/P77"_s;
    script.reply = testing::FakeReply::ok(QJsonObject{{u"status"_s, u"pending"_s},
                                                      {u"channel"_s, u"alipay"_s},
                                                      {u"amount"_s, u"50.00"_s},
                                                      {u"created_at"_s, u"2024-03-05T01:07:02Z"_s},
                                                      {u"paid_at"_s, u""_s}});
    // The double has no order P77 of its own, so the script must keep answering if polling asks
    // again before the rows are compared.
    script.times = testing::Script::kPersistent;
    m_world->service().addScript(script);
    PaymentResultPage* page = open(u"P77"_s);
    QVERIFY(m_world->settle([&] { return page->order().has_value(); }));
    const QList<QPair<QString, QString>> rows{
        {u"Order No."_s, u"P77"_s},
        {u"Payment Method"_s, u"Alipay"_s},
        {u"Recharge Amount"_s, u"-"_s},
        {u"Created At"_s, u"2024-03-05 09:07:02"_s},
        {u"Current Status"_s, u"Processing Payment"_s},
    };
    // The whole list is compared, so order matters too. The amount sent as text keeps its row with
    // a dash, while paid_at adds no row.
    QCOMPARE(page->detailRows(), rows);
}

void TstPaymentResultPage::leavingAndTheButtons() {
    const QString no = createOrder();
    testing::setFakeOnlinePayOrderStatus(m_world->service(), no, u"paid"_s);
    PaymentResultPage* page = open(no);
    QVERIFY(m_world->settle([&] { return page->isRedirecting(); }));
    // The page is deleted some time after the route is left, so the raw pointer must not be used
    // from then on. The guard turns null at that moment and shows that the page is really gone.
    const QPointer<PaymentResultPage> guard(page);
    // Leaving during the countdown: nothing navigates afterwards.
    page->bar()->backButton()->click();
    QTRY_VERIFY(!guard);
    QCOMPARE(m_window->router().location(), u"/wallet"_s);
    // 5 s is more than the 3 s countdown, so a timer that outlived the page would have moved the
    // location to the transactions by now.
    m_world->env.clock.advance(5s);
    QCoreApplication::processEvents();
    QCOMPARE(m_window->router().location(), u"/wallet"_s);

    // "Done" goes to the wallet, and so does "Back to Wallet".
    m_world->passThrottle();
    page = open(no);
    QVERIFY(m_world->settle([&] { return page->order().has_value(); }));
    page->doneButton()->click();
    QTRY_COMPARE(m_window->router().location(), u"/wallet"_s);
    m_world->passThrottle();
    // A new order is needed because the first one is paid, and a paid order labels this button
    // "Done". The new one is still pending, which gives "Back to Wallet".
    const QString other = createOrder();
    page = open(other);
    QVERIFY(m_world->settle([&] { return page->order().has_value(); }));
    QCOMPARE(page->doneButton()->text(), u"Back to Wallet"_s);
    page->doneButton()->click();
    QTRY_COMPARE(m_window->router().location(), u"/wallet"_s);
    m_world->passThrottle();
    page = open(other);
    QVERIFY(m_world->settle([&] { return page->order().has_value(); }));
    page->historyButton()->click();
    QTRY_COMPARE(m_window->router().location(), u"/wallet/transactions"_s);
}

// The class with Q_OBJECT is declared in a .cpp, so the generated .moc must be included after it;
// without that the test would not link.
ZUVARO_TEST_MAIN(TstPaymentResultPage)

#include "tst_payment_result_page.moc"
