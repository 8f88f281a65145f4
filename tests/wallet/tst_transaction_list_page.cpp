// The history screen off screen over the service double, signed in, with TZ pinned: the row of
// each type, the time texts, paging by scrolling, pulling, and a first page that did not arrive.
#include "app/core/i18n/app_localizations.h"
#include "app/features/wallet/pages/transaction_list_page.h"
#include "app/features/wallet/pages/wallet_page_parts.h"
#include "app/features/wallet/providers/wallet_providers.h"
#include "app/features/wallet/utils/transaction_display.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/views/pull_to_refresh.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "framework/clock.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_wallet_routes.h"
#include "tests/support/test_class_runner.h"
#include "tests/wallet/wallet_test_support.h"
#include "tests/wallet/wallet_world.h"

#include <QJsonObject>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QtMath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// The amount colour expected on rows that count as income. Other rows must draw the amount in the
// colour of their own label.
const QColor kIncomeGreen(0x07, 0xC1, 0x60);
// 2024-03-10 12:00 UTC: eight days back is 3/2 in New York.
constexpr Timestamp kTimeTextNow = Timestamp::fromMillisecondsSinceEpoch(1'710'072'000'000);

// The text carries no offset, so it means an instant only together with the process's current time
// zone. Call it while a ScopedTimeZone is alive, and parse the result under the same zone.
QString localWallText(Timestamp instant) {
    return instant.toLocalDateTime().toString(u"yyyy-MM-ddTHH:mm:ss"_s);
}

// A pull on `area`'s viewport far enough to refresh, then let go.
void pullDown(QAbstractScrollArea* area, PullToRefresh* gesture, VirtualClock& clock) {
    // A scroll area receives its mouse input on the viewport, so the events go there and the
    // positions are in viewport coordinates.
    QWidget* viewport = area->viewport();
    // Follows Qt's convention for mouse events: a move names no button as its cause and reports
    // the held ones in `buttons`, while press and release name the left button.
    const auto send = [viewport](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    // The distance comes from the gesture itself, rounded up, plus the drag slop and 4 px to
    // spare. If the arm distance were 60.2 and the slop 8, the pointer would travel 61 + 8 + 4 =
    // 73 px.
    const int arm = qCeil(gesture->armDistance()) + PullToRefresh::kDragSlop + 4;
    send(QEvent::MouseButtonPress, QPoint(100, 40), Qt::LeftButton);
    // Half the way first, then the whole, so the gesture sees a drag that grows instead of a
    // single jump.
    send(QEvent::MouseMove, QPoint(100, 40 + arm / 2), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(100, 40 + arm), Qt::LeftButton);
    // On release no button is held any more, hence the empty button set.
    send(QEvent::MouseButtonRelease, QPoint(100, 40 + arm), Qt::NoButton);
    // Moves virtual time 10 ms past the snap, so what is due by its end has come due before the
    // caller starts to wait for the reload.
    clock.advance(PullToRefresh::kSnapDuration + 10ms);
}

}  // namespace

// Every test function and every data row gets a fresh signed-in world from init() and loses it in
// cleanup(). Tests seed the service double first and then call open(), because showing the page is
// what leads to the first request.
class TstTransactionListPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void rowsShowEachType();
    void timeText_data();
    void timeText();
    void nextPageByScrollingNearTheEnd();
    void shortListPullsTheFirstPage();
    void failedFirstPageShowsItsReasonAndCanBePulled();

private:
    // Opens the page in a window of its own and waits for its first page.
    TransactionListPage* open();

    // Declared before the window, so that it is also destroyed after it: the page is built on this
    // world's container.
    std::unique_ptr<WalletWorld> m_world;
    std::unique_ptr<QWidget> m_window;
};

// Qt Test runs this before each test function and data row. If a QVERIFY fails here, the test
// function itself is not run.
void TstTransactionListPage::init() {
    // The expected labels and messages in the tests are the English ones.
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<WalletWorld>();
    QVERIFY(m_world->start());
    QVERIFY(m_world->signIn(WalletWorld::kAnn));
}

void TstTransactionListPage::cleanup() {
    // The window goes first, since its page still refers to the container of the world that the
    // next line destroys.
    m_window.reset();
    m_world.reset();
    // The language is shared by the whole process, so it does not go away with the world and has
    // to be set back by hand.
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// Returns straight after show() without waiting, so each caller settles on the state it needs. The
// page belongs to m_window, and the pointer is good until cleanup() or another open().
TransactionListPage* TstTransactionListPage::open() {
    m_window = std::make_unique<QWidget>();
    // The size matters to the tests: three rows must fit without scrolling, while a page of twenty
    // must overflow by more than the load-more distance.
    m_window->resize(400, 640);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new TransactionListPage(m_world->container(), m_window.get());
    layout->addWidget(page);
    m_window->show();
    return page;
}

void TstTransactionListPage::rowsShowEachType() {
    // Pinned before the page opens and kept to the end, because both the rows and the expected
    // hour are worked out in local time.
    wallet_test::ScopedTimeZone zone("Asia/Tokyo");
    const QString ann = WalletWorld::idText(WalletWorld::kAnn);
    const Timestamp now = m_world->env.clock.now();
    // In the order the rows should appear from top to bottom. The last word, "bonus", stands for a
    // type the client does not know and must still give a row.
    const QStringList words{
        u"recharge"_s,        u"withdraw"_s,           u"transfer_out"_s, u"transfer_in"_s,
        u"red_packet_send"_s, u"red_packet_receive"_s, u"refund"_s,       u"admin_recharge"_s,
        u"admin_deduct"_s,    u"recharge_rejected"_s,  u"vip_purchase"_s, u"bonus"_s};
    // Oldest first on the double, so the list shows them newest first: reverse the seeding.
    for (qsizetype i = words.size() - 1; i >= 0; --i) {
        testing::addFakeWalletTransaction(m_world->service(), ann,
                                          QJsonObject{{u"type"_s, words[i]},
                                                      {u"amount"_s, 50},
                                                      {u"remark"_s, i == 0 ? u"Top up by card"_s : QString()},
                                                      {u"created_at"_s, (now - 2h).toIso8601Utc()}});
    }
    TransactionListPage* page = open();
    // Waits for twelve built rows, so the checks below can go by index without missing one.
    QVERIFY(m_world->settle([&] { return page->builtRows().size() == words.size(); }));
    QCOMPARE(page->body(), TransactionListPage::Body::rows);
    QCOMPARE(page->bar()->title(), u"Transaction History"_s);

    struct Expected {
        QString label;
        bool income;
        QColor icon;
    };
    // Runs parallel to `words`: entry i describes the row seeded from word i, so the two lists
    // must be changed together.
    const QList<Expected> expected{
        {u"Recharge"_s, true, QColor(0x07, 0xC1, 0x60)},
        {u"Withdraw"_s, false, QColor(0x4A, 0x90, 0xD9)},
        {u"Transfer Out"_s, false, QColor(0xFF, 0xA9, 0x40)},
        {u"Transfer In"_s, true, QColor(0xFF, 0xA9, 0x40)},
        {u"Sent Red Packet"_s, false, QColor(0xE8, 0x4C, 0x3D)},
        {u"Received Red Packet"_s, true, QColor(0xE8, 0x4C, 0x3D)},
        {u"Refund"_s, true, QColor(0x8E, 0x8E, 0x93)},
        {u"System Recharge"_s, true, QColor(0x07, 0xC1, 0x60)},
        {u"System Deduction"_s, false, QColor(0x4A, 0x90, 0xD9)},
        {u"Recharge Rejected"_s, false, QColor(0xF4, 0x43, 0x36)},
        {u"VIP Purchase"_s, false, QColor(0x4A, 0x90, 0xD9)},
        {u"Unknown Type"_s, false, QColor(0x8E, 0x8E, 0x93)},
    };
    const QList<TransactionRow*> rows = page->builtRows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const TransactionRow* row = rows[i];
        QCOMPARE(row->label(), expected[i].label);
        QCOMPARE(row->iconColor(), expected[i].icon);
        // Income gets a plus sign, but an expense gets no minus: 50 shows as "+50.00" or "50.00".
        QCOMPARE(row->amountText(), expected[i].income ? u"+50.00"_s : u"50.00"_s);
        QCOMPARE(row->amountColor(), expected[i].income ? kIncomeGreen : row->labelColor());
        // A "Z" time two hours ago, in Tokyo's local hour.
        QCOMPARE(row->timeText(), (now - 2h).toLocalDateTime().toString(u"HH:mm"_s));
    }
    QCOMPARE(rows[0]->remark(), u"Top up by card"_s);
    QCOMPARE(rows[0]->labelColor(), QColor(0x1D, 0x1D, 0x1F));
}

void TstTransactionListPage::timeText_data() {
    QTest::addColumn<QString>("createdAt");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("chinese");
    // The expected texts are built from local time here, so the zone is pinned here too. It ends
    // with this function, which is why timeText() pins it again.
    const wallet_test::ScopedTimeZone zone("America/New_York");
    const Timestamp now = kTimeTextNow;
    const auto hhmm = [](Timestamp t) { return t.toLocalDateTime().toString(u"HH:mm"_s); };
    // 07:00 UTC, which is 03:00 in New York, the very moment its clocks go forward that day.
    const Timestamp fiveHours = now - 5h;
    QTest::newRow("5 h ago, no zone") << localWallText(fiveHours) << hhmm(fiveHours) << hhmm(fiveHours);
    const Timestamp twoHours = now - 2h;
    QTest::newRow("Z time 2 h ago, local hour")
        << twoHours.toIso8601Utc() << hhmm(twoHours) << hhmm(twoHours);
    // 10:00 UTC on 9 March, still winter time in New York: "Yesterday 05:00".
    const Timestamp yesterday = now - 26h;
    QTest::newRow("26 h ago") << localWallText(yesterday) << (u"Yesterday "_s + hhmm(yesterday))
                              << (u"昨天 "_s + hhmm(yesterday));
    // The extra minute puts the time clearly beyond three full days instead of right on the
    // boundary.
    QTest::newRow("3 days ago") << localWallText(now - 72h - 1min) << u"3 day(s) ago"_s << u"3天前"_s;
    const Timestamp week = now - 24h * 8;
    const QDateTime weekLocal = week.toLocalDateTime();
    // Month and day without leading zeros: 2 March gives "3/2", not "03/02".
    const QString monthDay = u"%1/%2"_s.arg(weekLocal.date().month()).arg(weekLocal.date().day());
    QTest::newRow("8 days ago") << localWallText(week) << monthDay << monthDay;
    // A time in the future, even on the next day, shows as a bare hour: 14:00 here.
    const Timestamp ahead = now + 30h;
    QTest::newRow("30 h ahead") << localWallText(ahead) << hhmm(ahead) << hhmm(ahead);
}

void TstTransactionListPage::timeText() {
    QFETCH(QString, createdAt);
    QFETCH(QString, english);
    QFETCH(QString, chinese);
    const wallet_test::ScopedTimeZone zone("America/New_York");
    const std::optional<WalletTime> time = WalletTime::parse(createdAt);
    QVERIFY(time);
    const Timestamp now = kTimeTextNow;
    QCOMPARE(transactionTimeText(*time, now), english);
    // The same instant again in Chinese, to show that the text follows the language at the time of
    // the call.
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    QCOMPARE(transactionTimeText(*time, now), chinese);
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    // The UTC text of a zoned time is not what shows (New York is hours behind).
    if (createdAt.endsWith(u'Z')) {
        // For the "Z" row the instant is 10:00 in UTC and 06:00 in New York, so showing the UTC
        // hour would be caught.
        QVERIFY(english != time->instant.toUtcDateTime().toString(u"HH:mm"_s));
    }
}

void TstTransactionListPage::nextPageByScrollingNearTheEnd() {
    const QString ann = WalletWorld::idText(WalletWorld::kAnn);
    // 45 entries make two full pages of 20 and a last one of 5.
    for (int i = 0; i < 45; ++i) {
        testing::addFakeWalletTransaction(m_world->service(), ann,
                                          QJsonObject{{u"type"_s, u"recharge"_s}, {u"amount"_s, i + 1}});
    }
    TransactionListPage* page = open();
    QVERIFY(m_world->settle([&] { return m_world->wallet().state().transactions.size() == 20; }));
    QVERIFY(m_world->settle([&] { return !page->builtRows().isEmpty(); }));
    m_world->passThrottle();
    LazyListView* list = page->list();
    const int end = list->maxOffset();
    // Leaves room above the trigger point, so that the first offset below is a real position in
    // the list.
    QVERIFY(end > TransactionListPage::kLoadMoreDistance + 10);

    // One pixel short of the trigger must not load; the exact distance must. With an end of 1000
    // and a distance of 200, 799 does nothing and 800 loads.
    list->setOffset(end - TransactionListPage::kLoadMoreDistance - 1);
    QVERIFY(!m_world->wallet().state().isTransactionsLoading);
    list->setOffset(end - TransactionListPage::kLoadMoreDistance);
    // Checked without settling in between: the loading flag has to be set within the setOffset()
    // call.
    QVERIFY(m_world->wallet().state().isTransactionsLoading);
    QVERIFY(page->showsLoadingRow());
    QVERIFY(m_world->settle([&] { return m_world->wallet().state().transactions.size() == 40; }));
    QVERIFY(!page->showsLoadingRow());
    m_world->passThrottle();
    // The end is read again, since the list has grown by twenty rows.
    list->setOffset(list->maxOffset());
    QVERIFY(m_world->settle([&] { return m_world->wallet().state().transactions.size() == 45; }));
    QVERIFY(!m_world->wallet().state().hasMoreTransactions);
    m_world->passThrottle();
    // Goes to the top and back so that the offset really changes. With nothing left to fetch,
    // reaching the end again must stay quiet, and the count stays at three requests.
    list->setOffset(0);
    list->setOffset(list->maxOffset());
    QVERIFY(!m_world->wallet().state().isTransactionsLoading);
    QCOMPARE(m_world->requests(u"/wallet/transactions"_s, "GET").size(), 3);
}

void TstTransactionListPage::shortListPullsTheFirstPage() {
    const QString ann = WalletWorld::idText(WalletWorld::kAnn);
    for (int i = 0; i < 3; ++i) {
        testing::addFakeWalletTransaction(m_world->service(), ann,
                                          QJsonObject{{u"type"_s, u"withdraw"_s}, {u"amount"_s, 50}});
    }
    TransactionListPage* page = open();
    QVERIFY(m_world->settle([&] { return page->builtRows().size() == 3; }));
    // The list has nothing to scroll, yet the pull below must still work on it.
    QCOMPARE(page->list()->maxOffset(), 0);
    QCOMPARE(page->builtRows().first()->amountText(), u"50.00"_s);
    m_world->passThrottle();
    // Added after the first load, so only a new request can bring it in. Being the newest, it must
    // come first, and its plus sign tells it from the withdrawals.
    testing::addFakeWalletTransaction(m_world->service(), ann,
                                      QJsonObject{{u"type"_s, u"refund"_s}, {u"amount"_s, 50}});
    pullDown(page->list(), page->listRefresh()->gesture(), m_world->env.clock);
    QVERIFY(m_world->settle([&] { return page->builtRows().size() == 4; }));
    QCOMPARE(page->builtRows().first()->amountText(), u"+50.00"_s);
    QList<int> pages;
    for (const auto& request : m_world->requests(u"/wallet/transactions"_s, "GET")) {
        pages.append(request.query.queryItemValue(u"page"_s).toInt());
    }
    // Both requests ask for page 1: the pull reloads from the start and does not ask for a next
    // page.
    QCOMPARE(pages, (QList<int>{1, 1}));
}

void TstTransactionListPage::failedFirstPageShowsItsReasonAndCanBePulled() {
    const QString ann = WalletWorld::idText(WalletWorld::kAnn);
    // Gives the second attempt a row to show, so success differs from an empty history.
    testing::addFakeWalletTransaction(m_world->service(), ann,
                                      QJsonObject{{u"type"_s, u"recharge"_s}, {u"amount"_s, 7}});
    // Scripted before open(), so that it meets the page's first request. The script is not touched
    // again, and the request made by the pull is expected to get through.
    m_world->service().scriptCode(u"/api/v1/wallet/transactions"_s, 500, u""_s);
    TransactionListPage* page = open();
    QVERIFY(m_world->settle([&] { return page->body() == TransactionListPage::Body::failed; }));
    QCOMPARE(page->failureText(), u"Failed to load transaction history"_s);
    QVERIFY(page->failureRefresh()->isVisible());

    m_world->passThrottle();
    // The pull is sent to the failure view's own scroll area, so the child of that refresh view
    // has to stay a QAbstractScrollArea.
    auto* area = qobject_cast<QAbstractScrollArea*>(page->failureRefresh()->child());
    pullDown(area, page->failureRefresh()->gesture(), m_world->env.clock);
    QVERIFY(m_world->settle([&] { return page->body() == TransactionListPage::Body::rows; }));
    QCOMPARE(page->builtRows().size(), 1);
    QCOMPARE(page->builtRows().first()->amountText(), u"+7.00"_s);
}

// The .moc include after this is needed because the Q_OBJECT class is defined in a .cpp file.
ZUVARO_TEST_MAIN(TstTransactionListPage)

#include "tst_transaction_list_page.moc"
