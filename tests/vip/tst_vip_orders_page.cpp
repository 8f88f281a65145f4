// The purchase history through the app router over the service double, signed in, with TZ
// pinned: paging by scrolling near the end, the status pills, the row texts, refused pages and
// a second visit.
#include "app/core/i18n/app_localizations.h"
#include "app/features/vip/pages/vip_center_page.h"
#include "app/features/vip/pages/vip_orders_page.h"
#include "app/features/vip/widgets/vip_badge.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/test_class_runner.h"
#include "tests/vip/vip_pages_tests.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// The double's request log is asked with this short path, while scripted answers are set under the
// same path with "/api/v1" in front. The two spellings are not interchangeable here.
const QString kOrdersPath = u"/vip/orders"_s;

// Reads the page number out of each logged GET, in log order, so comparing with {1, 2} checks both
// which pages were asked for and that nothing was asked twice. A missing or non-numeric page would
// show up as 0.
QList<int> orderPages(WalletWorld& world) {
    QList<int> pages;
    for (const auto& request : world.requests(kOrdersPath, "GET")) {
        pages.append(request.query.queryItemValue(u"page"_s).toInt());
    }
    return pages;
}

}  // namespace

// Qt Test calls init() and cleanup() around every test function and every data row, so each starts
// with a fresh world, a signed-in user and no window. A test fills the double's orders first, then
// opens the page, and checks three things side by side: the request log, the provider's state and
// what the page shows.
class TstVipOrdersPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void pagingNearTheEnd();
    void statusPill_data();
    void statusPill();
    void rowTexts();
    void refusedPages();
    void secondVisitShowsTheEarlierOrders();

private:
    VipOrdersPage* open();
    VipOrdersPage* page() const { return m_window ? m_window->top<VipOrdersPage>() : nullptr; }
    // A reference into the double's own data, so writing through it changes what later requests
    // are answered with. Orders have to be added before the page asks for them.
    testing::VipState::Membership& member() {
        return testing::fakeVip(m_world->service()).members[WalletWorld::kAnn];
    }
    const VipOrderListState& state() { return m_world->container().read(vipOrdersProvider).state(); }

    // The window is built on the world's container, so it must go first. Declaring it after the
    // world gives that order on destruction too, since members are destroyed in reverse.
    std::unique_ptr<WalletWorld> m_world;
    std::unique_ptr<wallet_screens::RoutedWindow> m_window;
};

void TstVipOrdersPage::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<WalletWorld>();
    QVERIFY(m_world->start());
    QVERIFY(m_world->signIn(WalletWorld::kAnn));
    vip_pages::useLanguage(*m_world, AppLanguage::en);
}

// The language is set through a static call and would outlast this test, so it is put back here
// for whatever runs next in the process.
void TstVipOrdersPage::cleanup() {
    m_window.reset();
    m_world.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// Reuses the window if the test already has one. Returns null when the orders page is not on top,
// which callers check before going on.
VipOrdersPage* TstVipOrdersPage::open() {
    if (!m_window) {
        m_window = std::make_unique<wallet_screens::RoutedWindow>(m_world->container());
    }
    m_window->open(u"/vip/orders"_s);
    VipOrdersPage* shown = page();
    if (shown) {
        // Both conditions are needed: isLoading alone can be false before the first request has
        // even been sent. The result of the wait is not checked here, so a timeout surfaces in the
        // caller's own checks.
        m_world->settle([&] { return !orderPages(*m_world).isEmpty() && !state().isLoading; });
    }
    return shown;
}

// Exactly 20 orders fill page 1, so hasMore stays true and page 2 comes back empty. That makes the
// end of paging something only the second request can discover.
void TstVipOrdersPage::pagingNearTheEnd() {
    testing::addFakeVipOrders(m_world->service(), WalletWorld::kAnn, 20);
    VipOrdersPage* orders = open();
    QVERIFY(orders);
    QCOMPARE(orders->bar()->title(), u"Purchase History"_s);
    QCOMPARE(state().orders.size(), 20);
    QVERIFY(state().hasMore);
    QCOMPARE(orders->body(), VipOrdersPage::Body::rows);
    m_world->passThrottle();

    LazyListView* list = orders->list();
    const int end = list->maxOffset();
    // Makes sure the list is long enough for the offsets below to lie well away from the top,
    // otherwise the edge of the loading zone would not be tested.
    QVERIFY(end > VipOrdersPage::kLoadMoreDistance + 10);
    // The zone's edge is inclusive: one pixel further from the end than kLoadMoreDistance asks for
    // nothing, and exactly that distance starts page 2.
    list->setOffset(end - VipOrdersPage::kLoadMoreDistance - 1);
    QCOMPARE(orderPages(*m_world), (QList<int>{1}));
    list->setOffset(end - VipOrdersPage::kLoadMoreDistance);
    QVERIFY(state().isLoading);
    QVERIFY(orders->showsLoadingRow());
    // Through the zone again and again while page 2 loads: still one request.
    for (int offset = end - VipOrdersPage::kLoadMoreDistance + 1; offset <= list->maxOffset(); offset += 20) {
        // The loop reads maxOffset() again on every pass, so it follows the end of the list if its
        // length changes while loading.
        list->setOffset(offset);
    }
    QVERIFY(m_world->settle([&] { return !state().isLoading; }));
    QCOMPARE(orderPages(*m_world), (QList<int>{1, 2}));
    QVERIFY(!state().hasMore);
    // The state holds the next page to ask for, not the last one received: after pages 1 and 2 it
    // is 3, even though page 2 had no rows.
    QCOMPARE(state().page, 3);
    QVERIFY(!orders->showsLoadingRow());

    // The empty page ended paging: scrolling asks nothing until a pull.
    m_world->passThrottle();
    // Going to the top first makes the next call a real move into the loading zone. The throttle
    // was passed beforehand, so it cannot be the reason that no request follows.
    list->setOffset(0);
    list->setOffset(list->maxOffset());
    // There is no event to wait for when nothing should happen, so time is simply run on before
    // the log is checked.
    vip_pages::runFor(*m_world, 300ms);
    QCOMPARE(orderPages(*m_world), (QList<int>{1, 2}));
    list->setOffset(0);
    // A pull starts over from page 1. That page is full again, so hasMore returns to true.
    vip_pages::pullDown(list, orders->listRefresh()->gesture(), m_world->env.clock);
    QVERIFY(m_world->settle([&] { return orderPages(*m_world).size() == 3 && !state().isLoading; }));
    QCOMPARE(orderPages(*m_world), (QList<int>{1, 2, 1}));
    QVERIFY(state().hasMore);
}

void TstVipOrdersPage::statusPill_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("simplified");
    QTest::addColumn<QString>("traditional");
    QTest::addColumn<QColor>("color");
    const QColor green(0x07, 0xC1, 0x60);
    const QColor orange(0xFF, 0xA9, 0x40);
    const QColor red(0xE5, 0x39, 0x35);
    const QColor grey(0x8E, 0x8E, 0x93);
    QTest::newRow("paid") << u"paid"_s << u"Paid"_s << u"已支付"_s << u"已付款"_s << green;
    QTest::newRow("pending") << u"pending"_s << u"Pending"_s << u"待支付"_s << u"待付款"_s << orange;
    QTest::newRow("canceled") << u"canceled"_s << u"Canceled"_s << u"已取消"_s << u"已取消"_s << red;
    QTest::newRow("failed") << u"failed"_s << u"Failed"_s << u"失败"_s << u"失敗"_s << red;
    QTest::newRow("refunded") << u"refunded"_s << u"Refunded"_s << u"已退款"_s << u"已退款"_s << grey;
    // Matching is case-sensitive: "PAID" is treated like any unknown status, shown as it came in
    // every language and in grey.
    QTest::newRow("PAID") << u"PAID"_s << u"PAID"_s << u"PAID"_s << u"PAID"_s << grey;
    QTest::newRow("weird") << u"weird"_s << u"weird"_s << u"weird"_s << u"weird"_s << grey;
}

// The built row is checked in English only. The two Chinese texts come from the static
// statusText(), so the page need not be rebuilt after a language change.
void TstVipOrdersPage::statusPill() {
    QFETCH(QString, status);
    QFETCH(QString, english);
    QFETCH(QString, simplified);
    QFETCH(QString, traditional);
    QFETCH(QColor, color);
    member().orders.append(QJsonObject{{u"id"_s, 1},
                                       {u"order_no"_s, u"VIP1"_s},
                                       {u"plan_name"_s, u"VIP 月卡"_s},
                                       {u"plan_level"_s, 1},
                                       {u"amount"_s, 30},
                                       {u"status"_s, status}});
    VipOrdersPage* orders = open();
    QVERIFY(orders);
    // open() waits for the provider, not for the widgets, so the row gets a wait of its own.
    QVERIFY(m_world->settle([&] { return orders->builtRows().size() == 1; }));
    const VipOrdersPage::OrderRow* row = orders->builtRows().first();
    QCOMPARE(row->statusText(), english);
    QCOMPARE(row->statusColor(), color);
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    QCOMPARE(VipOrdersPage::statusText(status), simplified);
    AppLocalizations::setCurrentLanguage(AppLanguage::zhTW);
    QCOMPARE(VipOrdersPage::statusText(status), traditional);
}

void TstVipOrdersPage::rowTexts() {
    // Fixes the zone for the expected time: 01:07 UTC is 09:07 in Shanghai, eight hours ahead.
    const testing::ScopedTimeZone zone("Asia/Shanghai");
    // Oldest first on the double: it serves them newest first.
    member().orders = {
        QJsonObject{{u"id"_s, 3},
                    {u"order_no"_s, u"VIP3"_s},
                    {u"plan_name"_s, u"Trial"_s},
                    {u"plan_level"_s, 0},
                    {u"amount"_s, 1},
                    {u"status"_s, u"paid"_s},
                    {u"created_at"_s, u"2026-03-05T01:07:00Z"_s}},
        QJsonObject{{u"id"_s, 2},
                    {u"order_no"_s, u"VIP2"_s},
                    {u"plan_name"_s, u" SVIP 月卡 "_s},
                    {u"plan_level"_s, 2},
                    {u"amount"_s, 9.5},
                    {u"status"_s, u"paid"_s},
                    {u"created_at"_s, u"2026-03-05T01:07:00Z"_s}},
        QJsonObject{{u"id"_s, 1},
                    {u"plan_name"_s, u""_s},
                    {u"plan_level"_s, 1},
                    {u"amount"_s, 30},
                    {u"status"_s, u"paid"_s}},
    };
    VipOrdersPage* orders = open();
    QVERIFY(orders);
    QVERIFY(m_world->settle([&] { return orders->builtRows().size() == 3; }));
    // The order is reversed from the list above: rows[0] is id 1, which has no order number, no
    // time and an empty plan name, and so shows the fallback texts. Its amount of 30 is padded to
    // two decimals.
    const QList<VipOrdersPage::OrderRow*> rows = orders->builtRows();
    QCOMPARE(rows[0]->planName(), u"VIP plan"_s);
    QCOMPARE(rows[0]->orderNoText(), u"Order -"_s);
    QCOMPARE(rows[0]->timeText(), u"Time -"_s);
    QCOMPARE(rows[0]->amountText(), u"¥30.00"_s);
    QCOMPARE(rows[0]->badge()->form(), VipBadge::Form::picture);
    QCOMPARE(rows[0]->badge()->label(), u"VIP"_s);
    QCOMPARE(rows[0]->badge()->layoutSize().height(), 18.0);
    // The spaces around the plan name in the data are trimmed.
    QCOMPARE(rows[1]->planName(), u"SVIP 月卡"_s);
    QCOMPARE(rows[1]->orderNoText(), u"Order VIP2"_s);
    QCOMPARE(rows[1]->timeText(), u"2026-03-05 09:07"_s);
    QCOMPARE(rows[1]->amountText(), u"¥9.50"_s);
    QCOMPARE(rows[1]->badge()->form(), VipBadge::Form::picture);
    QCOMPARE(rows[1]->badge()->label(), u"SVIP"_s);
    // Level 0 gets no badge, even on a paid order.
    QCOMPARE(rows[2]->badge()->form(), VipBadge::Form::none);

    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    // A number made only of spaces counts as missing, just like an absent one.
    QCOMPARE(VipOrdersPage::orderNoText(u"  "_s), u"订单号 -"_s);
    QCOMPARE(VipOrdersPage::formatTime(std::nullopt), u"时间 -"_s);
}

void TstVipOrdersPage::refusedPages() {
    testing::addFakeVipOrders(m_world->service(), WalletWorld::kAnn, 25);
    // Scripted before opening so that it meets the first request. It is used up by that one
    // request: the pull below succeeds without clearing it.
    m_world->service().scriptCode(u"/api/v1/vip/orders"_s, 500, u""_s);
    VipOrdersPage* orders = open();
    QVERIFY(orders);
    QCOMPARE(orders->body(), VipOrdersPage::Body::empty);
    QCOMPARE(orders->emptyText(), u"Failed to load VIP orders"_s);

    m_world->passThrottle();
    // With no rows the pull has to be made on the empty view, which has its own refresh indicator,
    // separate from the list's.
    auto* area = orders->emptyRefresh()->child();
    vip_pages::pullDown(area, orders->emptyRefresh()->gesture(), m_world->env.clock);
    QVERIFY(m_world->settle([&] { return orders->body() == VipOrdersPage::Body::rows; }));
    QCOMPARE(state().orders.size(), 20);

    // A refused later page keeps the rows, without a message.
    m_world->passThrottle();
    m_world->service().scriptCode(u"/api/v1/vip/orders"_s, 500, u""_s);
    orders->list()->setOffset(orders->list()->maxOffset());
    // The three requests are the refused page 1, page 1 again after the pull, and the refused page
    // 2. Waiting for the count keeps the check from passing before the last one is sent.
    QVERIFY(m_world->settle([&] { return orderPages(*m_world).size() == 3 && !state().isLoading; }));
    QVERIFY(state().error);
    QCOMPARE(orders->body(), VipOrdersPage::Body::rows);
    QCOMPARE(state().orders.size(), 20);
    QVERIFY(!orders->showsLoadingRow());
}

// Does not use open(), because the centre has to lie under the history for the back button to
// return to it.
void TstVipOrdersPage::secondVisitShowsTheEarlierOrders() {
    testing::addFakeVipOrders(m_world->service(), WalletWorld::kAnn, 3);
    m_window = std::make_unique<wallet_screens::RoutedWindow>(m_world->container());
    m_window->open(u"/vip"_s);
    m_window->router().push(u"/vip/orders"_s);
    QVERIFY(m_world->settle([&] { return page() && page()->builtRows().size() == 3; }));
    page()->bar()->backButton()->click();
    QVERIFY(m_world->settle([&] { return m_window->top<VipCenterPage>(); }));

    m_world->passThrottle();
    // Holding the answer freezes the second visit in mid-load, so the three rows seen then can
    // only come from the first visit's state, with the loading row shown beside them.
    m_world->service().scriptHoldAnswer(u"/api/v1/vip/orders"_s);
    m_window->router().push(u"/vip/orders"_s);
    QVERIFY(m_world->settle([&] { return page() && m_world->service().heldAnswerCount() == 1; }));
    VipOrdersPage* orders = page();
    QCOMPARE(orders->body(), VipOrdersPage::Body::rows);
    QCOMPARE(orders->builtRows().size(), 3);
    QVERIFY(orders->showsLoadingRow());
    m_world->service().releaseHeldAnswers();
    QVERIFY(m_world->settle([&] { return !orders->showsLoadingRow(); }));
    QCOMPARE(orders->builtRows().size(), 3);
}

ZUVARO_TEST_MAIN(TstVipOrdersPage)

#include "tst_vip_orders_page.moc"
