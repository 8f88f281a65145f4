// The wallet screen by its route over the service double, signed in, off screen: the balance
// while loading, failing and hidden, the pull, the latest orders and swiping them away, the
// dismissed ids across containers, the currency, the notice and the pages it pushes.
#include "app/core/i18n/app_localizations.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/wallet/pages/recharge_page.h"
#include "app/features/wallet/pages/set_pay_password_page.h"
#include "app/features/wallet/pages/transaction_list_page.h"
#include "app/features/wallet/pages/wallet_order_card.h"
#include "app/features/wallet/pages/wallet_page.h"
#include "app/features/wallet/pages/withdraw_page.h"
#include "app/features/wallet/providers/wallet_providers.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/views/pull_to_refresh.h"
#include "framework/preferences.h"
#include "tests/support/client_container.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_wallet_routes.h"
#include "tests/support/signed_in_client.h"
#include "tests/support/test_class_runner.h"
#include "tests/wallet/wallet_screens_support.h"
#include "tests/wallet/wallet_world.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QtMath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Drives the wallet page by its "/wallet" route and checks what it shows and which requests it
// sends. Each test calls startWorld, which builds the service double, signs in and makes a window
// on that world's container; open then pushes the route, so it needs a startWorld that succeeded.
// Orders, scripts and passwords are set between the two calls, so that the first load already
// meets them. Gestures are made of mouse events sent straight to the widgets, and timed motions
// end because the test steps the virtual clock. World and window are members shared by the
// helpers, and the window goes first whenever both are dropped.
void pullWalletDown(QAbstractScrollArea* area, PullToRefresh* gesture, VirtualClock& clock) {
    QWidget* viewport = area->viewport();
    // A move names no button as its cause, while `buttons` tells which are held; for a release
    // that set is already empty, as Qt reports the state after the event. sendEvent delivers at
    // once, so the event may live on the stack.
    const auto send = [viewport](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    // Rounded up, because mouse positions are whole pixels and the drag must not end short of the
    // arm distance: 80.2 would count as 81. The slop and four more pixels come on top, so the pull
    // still arms if the first pixels are spent on recognising the drag.
    const int arm = qCeil(gesture->armDistance()) + PullToRefresh::kDragSlop + 4;
    send(QEvent::MouseButtonPress, QPoint(100, 40), Qt::LeftButton);
    // Two moves, to half the way and then to the end, so the gesture passes through a position in
    // between as a real drag does.
    send(QEvent::MouseMove, QPoint(100, 40 + arm / 2), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(100, 40 + arm), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(100, 40 + arm), Qt::NoButton);
    // Steps the clock 10 ms past the snap, so the timed part of the gesture is over when the
    // helper returns.
    clock.advance(PullToRefresh::kSnapDuration + 10ms);
}

// Drags a card to the left by `share` of its width and lets go.
void swipeCard(WalletOrderCard* card, qreal share) {
    const int y = card->height() / 2;
    // The press lands 10 px inside the right edge, which leaves nearly the whole width for the way
    // left.
    const int from = card->width() - 10;
    // The distance is cut to whole pixels. A card 300 wide with a share of 0.25 is pressed at 290
    // and let go at 215, with the middle move at 252.
    const int to = from - int(card->width() * share);
    const auto send = [card](QEvent::Type type, int x, int y, Qt::MouseButtons buttons) {
        const QPoint at(x, y);
        QMouseEvent event(type, QPointF(at), QPointF(card->mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(card, &event);
    };
    // No time passes in this helper: the caller steps the clock to see the card spring back or
    // close.
    send(QEvent::MouseButtonPress, from, y, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, y, Qt::LeftButton);
    send(QEvent::MouseMove, to, y, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, y, Qt::NoButton);
}

// An undefined id or a null status leaves the key out of the order altogether, which is how a test
// gets an order that lacks the field. An empty but non-null status would still be written.
QJsonObject rechargeOrder(const QJsonValue& id, const QString& status, double amount) {
    QJsonObject order{{u"method_name"_s, u"Bank"_s}, {u"amount"_s, amount}};
    if (!id.isUndefined()) {
        order.insert(u"id"_s, id);
    }
    if (!status.isNull()) {
        order.insert(u"status"_s, status);
    }
    return order;
}

// Keeps the sequence of orderCards(), so one comparison checks both which orders are shown and in
// what order. A name is "order_" and the id, and just "order_" for an order without one.
QStringList cardNames(const WalletPage* page) {
    QStringList names;
    for (const WalletOrderCard* card : page->orderCards()) {
        names.append(card->objectName());
    }
    return names;
}

}  // namespace

// QTest runs init and cleanup around every test function and around every row of a data table, so
// no world is carried from one test to the next.
class TstWalletPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void orderIds_data();
    void orderIds();
    void spinnerFirstThenTheOldBalanceDuringAPull();
    void refusedFirstLoadIsNoZeroBalance();
    void hiddenBalanceKeepsOrderAmounts();
    void threeOrdersAndSwiping();
    void dismissalsOutliveTheContainer();
    void tilesAndButtonsPushTheirPages();
    void currencyAndNotice();

private:
    // Can be called again within a test for a fresh world. It returns false when the start or the
    // sign-in fails, so calls belong in a QVERIFY.
    bool startWorld(const QJsonObject& settings = {});
    WalletPage* open();
    // The signed-in user's id in the text form that the fake wallet setters take.
    QString ann() const { return WalletWorld::idText(WalletWorld::kAnn); }

    // Declared before the window because members are destroyed in reverse order: the window uses
    // this world's container and has to go first.
    std::unique_ptr<WalletWorld> m_world;
    std::unique_ptr<wallet_screens::RoutedWindow> m_window;
};

// The tests compare visible texts such as "Completed" and "Not Set", so the language is fixed
// before each of them.
void TstWalletPage::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

// Takes the window down while its container still exists, then the world. The language is a static
// setting that would outlast the test, hence the last line.
void TstWalletPage::cleanup() {
    m_window.reset();
    m_world.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// On a failure it returns before a window is made, so m_window stays null and open must not be
// called.
bool TstWalletPage::startWorld(const QJsonObject& settings) {
    m_window.reset();
    m_world.reset();
    m_world = std::make_unique<WalletWorld>();
    if (!m_world->start()) {
        return false;
    }
    // The settings go in before the sign-in, so nothing read from then on can see the old ones. An
    // empty object keeps what the double has by itself.
    if (!settings.isEmpty()) {
        testing::setFakeWalletSettings(m_world->service(), settings);
    }
    if (!m_world->signIn(WalletWorld::kAnn)) {
        return false;
    }
    // The amount behind the "¥25.00" that the tests wait for; it is in place before any page
    // opens.
    testing::setFakeWalletBalance(m_world->service(), ann(), 25);
    m_window = std::make_unique<wallet_screens::RoutedWindow>(m_world->container());
    return true;
}

// The cast gives null when the route leads to some other widget, which the tests catch by checking
// the page.
WalletPage* TstWalletPage::open() {
    return qobject_cast<WalletPage*>(m_window->open(u"/wallet"_s));
}

// The rows fix that "id" wins over "order_id" and "uuid", that a number becomes its text, and that
// an order with none of the keys gives an empty id. In the first row 5 and 6 are both present and
// "5" is expected.
void TstWalletPage::orderIds_data() {
    QTest::addColumn<QJsonObject>("order");
    QTest::addColumn<QString>("id");
    QTest::newRow("id") << QJsonObject{{u"id"_s, 5}, {u"order_id"_s, 6}} << u"5"_s;
    QTest::newRow("numeric order_id") << QJsonObject{{u"order_id"_s, 42}} << u"42"_s;
    QTest::newRow("uuid") << QJsonObject{{u"uuid"_s, u"r-1"_s}} << u"r-1"_s;
    QTest::newRow("text id") << QJsonObject{{u"id"_s, u"A7"_s}, {u"uuid"_s, u"r-1"_s}} << u"A7"_s;
    QTest::newRow("none") << QJsonObject{{u"amount"_s, 3}} << QString();
}

// Calls the static lookup directly, so this test needs neither world nor window.
void TstWalletPage::orderIds() {
    QFETCH(QJsonObject, order);
    QFETCH(QString, id);
    QCOMPARE(WalletPage::_getOrderId(order), id);
}

void TstWalletPage::spinnerFirstThenTheOldBalanceDuringAPull() {
    QVERIFY(startWorld());
    // A held answer keeps the first load in flight for as long as the test wants to look at the
    // spinner. Waiting for the count of 1 below proves that the request has arrived before the
    // spinner is checked.
    m_world->service().scriptHoldAnswer(u"/api/v1/wallet"_s);
    WalletPage* page = open();
    QVERIFY(page);
    QVERIFY(m_world->settle([&] { return m_world->service().heldAnswerCount() == 1; }));
    QVERIFY(page->isBalanceSpinning());
    m_world->service().releaseHeldAnswers();
    QVERIFY(m_world->settle([&] { return page->balanceText() == u"¥25.00"; }));
    QVERIFY(!page->isBalanceSpinning());
    QVERIFY(page->topUpButton()->isEnabled());

    // A pull: the wallet and the first page of the history, nothing else; the old balance stays.
    QVERIFY(m_world->settle([&] { return m_world->env.settleIo(); }, 500ms));
    // The pull follows soon after the first load, so the throttle interval is stepped over first.
    m_world->passThrottle();
    // A balance other than the first 25 makes the two loads distinguishable: "¥30.00" can come
    // only from an answer given after this line.
    testing::setFakeWalletBalance(m_world->service(), ann(), 30);
    // Empties the request log right before the pull, so the counts at the end cover the pull and
    // not the first load.
    m_world->service().clearRequests();
    m_world->service().scriptHoldAnswer(u"/api/v1/wallet"_s);
    pullWalletDown(page->scrollArea(), page->refreshIndicator()->gesture(), m_world->env.clock);
    QVERIFY(m_world->settle([&] { return m_world->service().heldAnswerCount() == 1; }));
    // The answer is still held here, so this is the text during the refresh: the old amount and no
    // spinner.
    QCOMPARE(page->balanceText(), u"¥25.00"_s);
    QVERIFY(!page->isBalanceSpinning());
    m_world->service().releaseHeldAnswers();
    QVERIFY(m_world->settle([&] { return page->balanceText() == u"¥30.00"; }));
    // The history request is waited for separately, since the balance may change before it is
    // sent. Only then do the counts below mean anything.
    QVERIFY(m_world->settle([&] { return !m_world->requests(u"/wallet/transactions"_s, "GET").isEmpty(); }));
    QCOMPARE(m_world->requests(u"/wallet"_s, "GET").size(), 1);
    QCOMPARE(m_world->requests(u"/wallet/transactions"_s, "GET").first().query.queryItemValue(u"page"_s),
             u"1"_s);
    QCOMPARE(m_world->requests(u"/wallet/settings"_s).size(), 0);
    QCOMPARE(m_world->requests(u"/wallet/recharge-orders"_s).size(), 0);
}

void TstWalletPage::refusedFirstLoadIsNoZeroBalance() {
    QVERIFY(startWorld());
    // The persistent script refuses every load of the wallet until it is removed by the number
    // kept here, so a repeated request cannot slip through and show a balance.
    const int refusal = m_world->service().scriptCode(u"/api/v1/wallet"_s, 500, u"Wallet unavailable"_s,
                                                      testing::Script::kPersistent);
    WalletPage* page = open();
    // Waits on the provider's state and not on the text, so that the load is known to have ended
    // with an error before the page is read.
    QVERIFY(m_world->settle(
        [&] { return !m_world->wallet().state().isLoading && m_world->wallet().state().error; }));
    // The server's message takes the place of the amount; a zero would tell the user that the
    // wallet is empty.
    QCOMPARE(page->balanceText(), u"Wallet unavailable"_s);
    QVERIFY(!page->balanceText().contains(u"0.00"_s));
    // With the refusal lifted, a pull alone has to bring the page from the error to the balance
    // set in startWorld.
    m_world->service().removeScript(refusal);
    m_world->passThrottle();
    pullWalletDown(page->scrollArea(), page->refreshIndicator()->gesture(), m_world->env.clock);
    QVERIFY(m_world->settle([&] { return page->balanceText() == u"¥25.00"; }));
}

void TstWalletPage::hiddenBalanceKeepsOrderAmounts() {
    QVERIFY(startWorld());
    testing::addFakeRechargeOrder(m_world->service(), ann(), rechargeOrder(7, u"pending"_s, 50));
    WalletPage* page = open();
    // Balance and orders come by different requests, so both are awaited before the eye is
    // clicked.
    QVERIFY(
        m_world->settle([&] { return page->balanceText() == u"¥25.00" && page->orderCards().size() == 1; }));
    page->eyeButton()->click();
    QVERIFY(!page->isBalanceVisible());
    QCOMPARE(page->balanceText(), u"****"_s);
    // Hiding covers the balance only: the order's title goes on showing its amount.
    QCOMPARE(page->orderCards().first()->titleText(), u"Bank · ¥50.00"_s);
    page->eyeButton()->click();
    // No settling in between: the amount is back at once, without a new answer from the service.
    QCOMPARE(page->balanceText(), u"¥25.00"_s);
}

void TstWalletPage::threeOrdersAndSwiping() {
    QVERIFY(startWorld());
    // Newest first: the last added leads.
    testing::addFakeRechargeOrder(m_world->service(), ann(), rechargeOrder(1, u"pending"_s, 10));
    testing::addFakeRechargeOrder(m_world->service(), ann(), rechargeOrder(2, u"pending"_s, 20));
    testing::addFakeRechargeOrder(m_world->service(), ann(), rechargeOrder(3, u"pending"_s, 30));
    // A paid order must not take up one of the three places. The one without a status, 91 below,
    // is skipped in the same way.
    testing::addFakeRechargeOrder(m_world->service(), ann(), rechargeOrder(90, u"paid"_s, 1));
    testing::addFakeRechargeOrder(m_world->service(), ann(), rechargeOrder(4, u"rejected"_s, 40));
    testing::addFakeRechargeOrder(m_world->service(), ann(), rechargeOrder(91, QString(), 1));
    QJsonObject withRemark = rechargeOrder(5, u"approved"_s, 50);
    testing::addFakeRechargeOrder(m_world->service(), ann(), withRemark);
    WalletPage* page = open();
    // Newest first the service has 5, 91, 4, 90, 3, 2, 1. Without 91 and 90 the first three are 5,
    // 4 and 3, and 2 waits to move up.
    QVERIFY(m_world->settle([&] { return page->orderCards().size() == 3; }));
    QCOMPARE(cardNames(page), (QStringList{u"order_5"_s, u"order_4"_s, u"order_3"_s}));
    QCOMPARE(page->orderCards().at(0)->badgeText(), u"Completed"_s);
    QCOMPARE(page->orderCards().at(0)->badgeColor(), QColor(0x67, 0xC2, 0x3A));
    QCOMPARE(page->orderCards().at(1)->subtitleText(), u"Top-up rejected"_s);
    QCOMPARE(page->orderCards().at(2)->subtitleText(), u"Waiting for admin review"_s);

    // A drag of a quarter springs back.
    WalletOrderCard* first = page->orderCards().first();
    swipeCard(first, 0.25);
    // Runs 50 ms beyond the spring, so the offset can be compared with exactly zero.
    m_world->env.clock.advance(std::chrono::milliseconds(WalletOrderCard::kSpringMs + 50));
    QCOMPARE(first->dragOffset(), 0.0);
    QCOMPARE(page->orderCards().size(), 3);
    // Past 30 %: the gap closes in 250 ms and the fourth moves up.
    swipeCard(first, 0.4);
    QVERIFY(first->isDismissing());
    // At 200 of the 250 ms the card is still in the list and still leads. The next step brings the
    // sum to 300 ms, past the end of the animation.
    m_world->env.clock.advance(200ms);
    QCOMPARE(page->orderCards().size(), 3);
    QCOMPARE(page->orderCards().first()->objectName(), u"order_5"_s);
    m_world->env.clock.advance(100ms);
    // Retried with the event loop running, as the list may be rebuilt only after the animation's
    // end. `first` pointed to the dismissed card and is not used from here on.
    QTRY_COMPARE(cardNames(page), (QStringList{u"order_4"_s, u"order_3"_s, u"order_2"_s}));
    // The id is stored as text, and just this one: the quarter drag before has left nothing
    // behind.
    QCOMPARE(m_world->container().read(preferencesProvider).getStringList(WalletPage::dismissedOrdersKey()),
             QStringList{u"5"_s});
    // Nothing went to the server.
    QCOMPARE(m_world->requests(u"/wallet/recharge-orders"_s, "DELETE").size(), 0);
}

void TstWalletPage::dismissalsOutliveTheContainer() {
    QVERIFY(startWorld());
    // This order has "order_id" but no "id", so the stored dismissal has to go through the same
    // lookup that orderIds checks.
    QJsonObject byOrderId{{u"order_id"_s, 42}, {u"status"_s, u"pending"_s}, {u"amount"_s, 5}};
    testing::addFakeRechargeOrder(m_world->service(), ann(), byOrderId);
    testing::addFakeRechargeOrder(m_world->service(), ann(),
                                  QJsonObject{{u"status"_s, u"pending"_s}, {u"amount"_s, 6}});
    testing::addFakeRechargeOrder(m_world->service(), ann(),
                                  QJsonObject{{u"status"_s, u"pending"_s}, {u"amount"_s, 7}});
    WalletPage* page = open();
    QVERIFY(m_world->settle([&] { return page->orderCards().size() == 3; }));
    // The last added leads, so the indexes are 0 for the 7.00 order, 1 for 6.00 and 2 for order
    // 42.
    QCOMPARE(cardNames(page), (QStringList{u"order_"_s, u"order_"_s, u"order_42"_s}));
    // An id-less order: that card only, and nothing stored.
    page->_dismissOrder(0);
    // Both orders without an id share the name "order_", so the title has to tell which one is
    // left: 6.00 means that 7.00 went. "Top Up" stands where an order names no method.
    QCOMPARE(page->orderCards().size(), 2);
    QCOMPARE(page->orderCards().first()->titleText(), u"Top Up · ¥6.00"_s);
    QVERIFY(m_world->container()
                .read(preferencesProvider)
                .getStringList(WalletPage::dismissedOrdersKey())
                .isEmpty());
    // The positions have moved up by one, so index 1 is now order 42.
    page->_dismissOrder(1);
    QCOMPARE(cardNames(page), QStringList{u"order_"_s});
    QCOMPARE(m_world->container().read(preferencesProvider).getStringList(WalletPage::dismissedOrdersKey()),
             QStringList{u"42"_s});

    // A new container on the same preferences file keeps the dismissal.
    m_window.reset();
    const QString file = m_world->env.dir.filePath(u"client.ini"_s);
    // The second container talks to the same service double, which still has all three orders;
    // what it knows of dismissals can come only from the file.
    std::unique_ptr<ProviderContainer> second = testing::clientContainer(m_world->service(), file);
    m_world->passThrottle();
    QVERIFY(testing::signInClient(m_world->env, *second, WalletWorld::kAnn, u"ann"_s));
    m_world->passThrottle();
    // Declared after its container and so destroyed before it, the same order that the members
    // keep.
    wallet_screens::RoutedWindow again(*second);
    auto* reopened = qobject_cast<WalletPage*>(again.open(u"/wallet"_s));
    QVERIFY(reopened);
    // Order 42 stays away because its id was stored. The 7.00 order is back, as its dismissal
    // lived only in the first page, and with 6.00 that makes two cards.
    QVERIFY(m_world->settle([&] { return reopened->orderCards().size() == 2; }));
    QCOMPARE(cardNames(reopened), (QStringList{u"order_"_s, u"order_"_s}));
}

void TstWalletPage::tilesAndButtonsPushTheirPages() {
    QVERIFY(startWorld());
    // Set before the page opens, so the first wallet answer already reports a password and the
    // tile reads "Set".
    testing::setFakeWalletPayPassword(m_world->service(), ann(), u"123456"_s);
    WalletPage* page = open();
    QVERIFY(m_world->settle([&] { return m_world->wallet().state().wallet.has_value(); }));
    QCOMPARE(page->passwordStatusText(), u"Set"_s);
    page->passwordTile()->click();
    SetPayPasswordPage* password = nullptr;
    // The inner parentheses mark the assignment as meant. The macro repeats it until the page on
    // top has this type, since pushing may take some turns of the event loop.
    QTRY_VERIFY((password = m_window->top<SetPayPasswordPage>()));
    QVERIFY(password->hasPassword());
    m_window->router().pop();
    // Compares the pointer and not just the type: the pop must return to the same page, not to a
    // new one.
    QTRY_VERIFY(m_window->top<WalletPage>() == page);

    page->topUpButton()->click();
    QTRY_VERIFY(m_window->top<RechargePage>());
    m_window->router().pop();
    QTRY_VERIFY(m_window->top<WalletPage>() == page);
    page->withdrawButton()->click();
    QTRY_VERIFY(m_window->top<WithdrawPage>());
    m_window->router().pop();
    QTRY_VERIFY(m_window->top<WalletPage>() == page);
    page->transactionsButton()->click();
    QTRY_VERIFY(m_window->top<TransactionListPage>());
    m_window->router().pop();
    QTRY_VERIFY(m_window->top<WalletPage>() == page);

    // The About dialog closes on "Got It".
    page->aboutTile()->click();
    RootDialog* about = nullptr;
    QTRY_VERIFY((about = wallet_screens::shownDialog(u"walletAboutDialog"_s)));
    QVERIFY(about->isBarrierDismissible());
    QCOMPARE(about->findChild<QLabel*>(u"walletAboutTitle"_s)->text(), u"Zuvaro Wallet"_s);
    // The guard becomes null when the dialog is deleted, so the last check holds whether closing
    // hides or deletes it, and never reads a dangling pointer.
    const QPointer<RootDialog> guard(about);
    about->button(u"walletAboutOk"_s)->click();
    QTRY_VERIFY(!guard || !guard->isVisible());
}

void TstWalletPage::currencyAndNotice() {
    // An empty notice must count as no notice, and the currency sign must reach both the balance
    // and the order titles: 12.5 becomes "P12.50".
    QJsonObject settings{{u"wallet_currency"_s, u"P"_s}, {u"wallet_notice"_s, u""_s}};
    QVERIFY(startWorld(settings));
    testing::addFakeRechargeOrder(m_world->service(), ann(), rechargeOrder(8, u"pending"_s, 12.5));
    WalletPage* page = open();
    QVERIFY(
        m_world->settle([&] { return page->balanceText() == u"P25.00" && page->orderCards().size() == 1; }));
    QCOMPARE(page->orderCards().first()->titleText(), u"Bank · P12.50"_s);
    QVERIFY(!page->isNoticeShown());
    QCOMPARE(page->passwordStatusText(), u"Not Set"_s);

    // Builds a second world within the test. The page from the first one belongs to the old
    // window, so `page` is assigned anew before it is used.
    QVERIFY(startWorld(QJsonObject{{u"wallet_notice"_s, u"Top-ups are reviewed within a day."_s}}));
    page = open();
    QVERIFY(m_world->settle([&] { return page->isNoticeShown(); }));
    QCOMPARE(page->noticeText(), u"Top-ups are reviewed within a day."_s);
}

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included at the end
// for the slots to be found.
ZUVARO_TEST_MAIN(TstWalletPage)

#include "tst_wallet_page.moc"
