// The membership state against the service double over HTTP, with the real sign-in session:
// shared status and plan values, their recomputation, the paged orders, purchases and what
// happens to all of it when the account changes.
#include "app/core/i18n/app_localizations.h"
#include "app/features/vip/providers/vip_providers.h"
#include "app/features/vip/services/vip_service.h"
#include "framework/diagnostics.h"
#include "tests/support/auth_fixture.h"
#include "tests/support/fake_vip_routes.h"
#include "tests/support/fake_wallet_routes.h"
#include "tests/support/test_class_runner.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::RecordedRequest;

namespace {

// Every value a notifier publishes, in order.
template <typename Notifier>
class Published {
public:
    // Appends the state as it stands at each change signal. What the notifier held before is not
    // recorded, so tests create this just before the change they want to follow.
    explicit Published(Notifier& notifier) : m_notifier(&notifier) {
        QObject::connect(&notifier, &NotifierBase::stateChanged, &notifier,
                         [this] { states.append(m_notifier->state()); });
    }
    QList<typename Notifier::StateType> states;

private:
    Notifier* m_notifier;
};

// The query is left out of the comparison, so every page of the orders counts under the same path.
bool isGet(const RecordedRequest& request, const QString& path) {
    return request.method == "GET" && request.path == path;
}

}  // namespace

class TstVipState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void watchersShareOneStatusRequest();
    void invalidationKeepsThePreviousValue();
    void failuresCarryTheLocalizedMessage();
    void nothingIsRequestedWhileSignedOut();

    void orderPaging_data();
    void orderPaging();
    void failedFirstPageKeepsPageOne();
    void loadsDuringALoadAreDropped();

    void purchaseRefetchesWhatItChanged();
    void purchaseWithoutDataStillSucceeds();
    void failedPurchaseChangesNothing();

    void accountChangeDropsTheOldAccountsState();
    void lateAnswerOfTheOldAccountIsNotPublished();

private:
    // Signs in a new account (booting the session the first time) and gives its id.
    qint64 signIn(const QString& username);
    void signOut();
    ProviderContainer& container() { return m_world->container(); }
    int countAfter(qsizetype from, const QString& path) const;
    // Past the REST client's throttle of repeated reads.
    void passThrottle() { m_world->env.clock.advance(1s); }
    void setLevel(qint64 userId, int level);

    std::unique_ptr<AuthWorld> m_world;
    // Lets signIn boot the session once for each test. It is cleared together with the new world
    // in init.
    bool m_booted = false;
};

void TstVipState::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    // A new world for each test means that accounts, recorded requests and provider values start
    // afresh.
    m_world = std::make_unique<AuthWorld>();
    QVERIFY(m_world->start());
    m_booted = false;
}

void TstVipState::cleanup() {
    m_world.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// Adds the account, boots the session if that has not been done yet, and logs in. It gives 0 when
// the restore or the login fails, which is why callers check the id first. Called again after
// signOut, it brings in the next account on the same running session.
qint64 TstVipState::signIn(const QString& username) {
    const qint64 id = m_world->addAccount(username, u"secret1"_s);
    if (!m_booted) {
        m_world->boot();
        m_booted = true;
        if (!m_world->waitRestored()) {
            return 0;
        }
    }
    // The clock is moved on both sides of the login, so neither the login itself nor the first
    // read after it falls within the throttle.
    passThrottle();
    const auto reply =
        m_world->await(m_world->auth().login(username, u"secret1"_s, u"device-1"_s, u"host-1"_s));
    passThrottle();
    // A successful reply alone is not enough: the session state has to be authenticated as well,
    // since the providers under test depend on it.
    return reply.isSuccess() && m_world->auth().state().status == AuthStatus::authenticated ? id : 0;
}

void TstVipState::signOut() {
    m_world->await(m_world->auth().logout());
    passThrottle();
}

// The argument is the number of requests recorded at an earlier moment, which is also the index of
// the next one: with 7 recorded then, counting begins at index 7, the eighth request.
int TstVipState::countAfter(qsizetype from, const QString& path) const {
    const QList<RecordedRequest> all = m_world->service().requests();
    int count = 0;
    for (qsizetype i = from; i < all.size(); ++i) {
        count += isGet(all[i], path) ? 1 : 0;
    }
    return count;
}

// Writes straight into the double and tells no notifier, so a status already loaded keeps its old
// level until it is asked for again.
void TstVipState::setLevel(qint64 userId, int level) {
    auto& member = testing::fakeVip(m_world->service()).members[userId];
    member.level = level;
    // Counted from the machine's clock and 30 days ahead, so the few seconds that the tests add to
    // their own clock do not bring the membership near its end.
    member.expiresAt = QDateTime::currentDateTimeUtc().addDays(30);
}

// ---- Status and plans --------------------------------------------------------------------------

void TstVipState::watchersShareOneStatusRequest() {
    const qint64 id = signIn(u"ann"_s);
    QVERIFY(id);
    setLevel(id, 2);
    // Taken after the sign-in, so that only requests caused by the watchers are counted.
    const qsizetype before = m_world->service().requests().size();

    Subscription<VipStatusNotifier> first = container().watch(vipStatusProvider);
    Subscription<VipStatusNotifier> second = container().watch(vipStatusProvider);
    // The answer comes in through the event loop, so right after the watch there can be no value
    // yet.
    QVERIFY(first->state().isLoading());
    QTRY_VERIFY(first->state().hasValue());
    // Both subscriptions lead to one notifier at the same address, which is why one request serves
    // them both.
    QCOMPARE(&first.get(), &second.get());
    QCOMPARE(first->state().value->level, 2);
    QCOMPARE(first->state().value->entitlements.can_enable_member_protection, true);
    QCOMPARE(countAfter(before, u"/api/v1/vip/status"_s), 1);

    // Kept for the container's life: a later reader asks nothing.
    first.reset();
    second.reset();
    // With the throttle passed, a missing second request shows that the value was kept and not
    // that a repeated read was held back.
    passThrottle();
    QCOMPARE(container().read(vipStatusProvider).state().value->level, 2);
    QCOMPARE(countAfter(before, u"/api/v1/vip/status"_s), 1);
}

void TstVipState::invalidationKeepsThePreviousValue() {
    const qint64 id = signIn(u"ann"_s);
    QVERIFY(id);
    Subscription<VipPlansNotifier> plans = container().watch(vipPlansProvider);
    Subscription<VipStatusNotifier> status = container().watch(vipStatusProvider);
    QTRY_VERIFY(status->state().hasValue() && plans->state().hasValue());
    QCOMPARE(status->state().value->level, 0);
    QCOMPARE(plans->state().value->size(), 4);

    // Only the server knows of this change; the notifier goes on showing level 0 until it is
    // invalidated.
    setLevel(id, 1);
    passThrottle();
    // Attached after the first value has arrived. The loading state of the first request is
    // therefore not recorded, and the loop at the end can demand that no published state is a
    // loading one.
    Published<VipStatusNotifier> published(status.get());
    const qsizetype before = m_world->service().requests().size();
    status->invalidate();
    // Still the old value while the new one is on its way.
    QVERIFY(status->state().hasValue());
    // Loading means that there is nothing to show yet; reloading means that a new value is being
    // fetched while the old value or error stays visible.
    QVERIFY(status->state().isReloading);
    QCOMPARE(status->state().value->level, 0);
    QTRY_VERIFY(!status->state().isReloading);
    QCOMPARE(status->state().value->level, 1);
    QCOMPARE(countAfter(before, u"/api/v1/vip/status"_s), 1);
    // Invalidating the status leaves the plans alone, although both are watched.
    QCOMPARE(countAfter(before, u"/api/v1/vip/plans"_s), 0);
    for (const auto& state : published.states) {
        QVERIFY2(!state.isLoading(), "watchers never saw the value go");
    }
}

void TstVipState::failuresCarryTheLocalizedMessage() {
    QVERIFY(signIn(u"ann"_s));
    m_world->service().scriptCode(u"/api/v1/vip/status"_s, 500, u""_s);
    m_world->service().scriptCode(u"/api/v1/vip/plans"_s, 500, u"获取会员套餐失败"_s);
    Subscription<VipStatusNotifier> status = container().watch(vipStatusProvider);
    Subscription<VipPlansNotifier> plans = container().watch(vipPlansProvider);
    QTRY_VERIFY(status->state().hasError() && plans->state().hasError());
    QCOMPARE(status->state().error, u"Failed to load VIP status"_s);
    // The server's Chinese text is translated for the English reader. The fallback for an empty
    // message would read "Failed to load VIP plans", so the two ways to a message can be told
    // apart by their wording.
    QCOMPARE(plans->state().error, u"Failed to load membership plans"_s);

    // Computed again, the error stays until the value replaces it.
    passThrottle();
    // The scripted refusal was used up by the first request, so this one gets a normal answer.
    status->invalidate();
    QVERIFY(status->state().hasError() && status->state().isReloading);
    QTRY_VERIFY(status->state().hasValue());
    QCOMPARE(status->state().value->level, 0);
}

void TstVipState::nothingIsRequestedWhileSignedOut() {
    QVERIFY(signIn(u"ann"_s));
    signOut();
    const qsizetype before = m_world->service().requests().size();
    Subscription<VipStatusNotifier> status = container().watch(vipStatusProvider);
    Subscription<VipOrdersNotifier> orders = container().watch(vipOrdersProvider);
    // Without an account even an explicit refresh ends without a request, and the list stays in
    // its initial state.
    m_world->await(orders->load(true));
    status->invalidate();
    // Being signed out is shown as loading and not as an error, so the watcher simply waits for
    // the next account.
    QVERIFY(status->state().isLoading());
    QCOMPARE(orders->state(), VipOrderListState{});

    // The first watcher after the sign-in gets the new account's value.
    const qint64 bea = signIn(u"bea"_s);
    QVERIFY(bea);
    // The status is being watched during the sign-in, so its request may already be on the way
    // when the level is set. That is why only the arrival of a value is checked below and not the
    // level.
    setLevel(bea, 1);
    QTRY_VERIFY(status->state().hasValue());
    // Signing in brings the status back by itself, but orders are fetched only when a load is
    // asked for.
    QCOMPARE(countAfter(before, u"/api/v1/vip/orders"_s), 0);
}

// ---- Orders ------------------------------------------------------------------------------------

void TstVipState::orderPaging_data() {
    QTest::addColumn<int>("seeded");
    QTest::addColumn<bool>("listObject");
    QTest::addColumn<int>("requests");  // until loading stops asking
    QTest::addColumn<int>("loaded");
    // The page that would be asked next, so it is one above the number of requests in each row.
    QTest::addColumn<int>("finalPage");

    // Page 1 comes full with 20 orders, so more may follow; page 2 comes empty and ends the
    // paging, which leaves the page at 3.
    QTest::newRow("exactly 20, then an empty page") << 20 << false << 2 << 20 << 3;
    // Page 1 brings 20 and page 2 brings 5. A page that is not full ends the paging, so no third
    // request is needed.
    QTest::newRow("25 as list objects") << 25 << true << 2 << 25 << 3;
    QTest::newRow("40, then an empty page") << 40 << false << 3 << 40 << 4;
    QTest::newRow("none") << 0 << false << 1 << 0 << 2;
}

void TstVipState::orderPaging() {
    QFETCH(int, seeded);
    QFETCH(bool, listObject);
    QFETCH(int, requests);
    QFETCH(int, loaded);
    QFETCH(int, finalPage);

    const qint64 id = signIn(u"ann"_s);
    QVERIFY(id);
    testing::addFakeVipOrders(m_world->service(), id, seeded);
    testing::fakeVip(m_world->service()).ordersAsListObject = listObject;
    Subscription<VipOrdersNotifier> orders = container().watch(vipOrdersProvider);
    // Watching alone loads nothing; the state stays at its defaults until load is called.
    QCOMPARE(orders->state(), VipOrderListState{});
    const qsizetype before = m_world->service().requests().size();

    // Runs two loads more than needed. They have to end without a request once there is no more to
    // fetch, or the count below is too high.
    for (int i = 0; i < requests + 2; ++i) {
        m_world->await(orders->load());
        passThrottle();
    }
    QCOMPARE(countAfter(before, u"/api/v1/vip/orders"_s), requests);
    QCOMPARE(orders->state().orders.size(), loaded);
    QCOMPARE(orders->state().page, finalPage);
    QVERIFY(!orders->state().hasMore);
    QVERIFY(!orders->state().isLoading);
    QVERIFY(!orders->state().error);
    // Pages follow each other with the page size of 20.
    const auto sent = m_world->service().requestsTo(u"/api/v1/vip/orders"_s);
    for (qsizetype i = 0; i < sent.size(); ++i) {
        QCOMPARE(sent[i].query.queryItemValue(u"page"_s), QString::number(i + 1));
        QCOMPARE(sent[i].query.queryItemValue(u"page_size"_s), u"20"_s);
    }
    if (seeded > 0) {
        // Server order: newest first, page after page.
        QVERIFY(orders->state().orders.first().created_at > orders->state().orders.last().created_at);
    }

    // A refresh starts again with page 1 and replaces the list.
    m_world->await(orders->load(true));
    // With 25 seeded the list shrinks from 25 to the 20 of page 1, which shows that a refresh
    // replaces the list and does not append to it.
    QCOMPARE(orders->state().orders.size(), qMin(seeded, 20));
    QCOMPARE(orders->state().page, 2);
    // A full page is taken as a sign of more. With exactly 20 this is true again after the
    // refresh, although the next page would be empty.
    QCOMPARE(orders->state().hasMore, seeded >= 20);
    QCOMPARE(m_world->service().requestsTo(u"/api/v1/vip/orders"_s).last().query.queryItemValue(u"page"_s),
             u"1"_s);
}

void TstVipState::failedFirstPageKeepsPageOne() {
    const qint64 id = signIn(u"ann"_s);
    QVERIFY(id);
    testing::addFakeVipOrders(m_world->service(), id, 3);
    m_world->service().scriptCode(u"/api/v1/vip/orders"_s, 500, u""_s);
    Subscription<VipOrdersNotifier> orders = container().watch(vipOrdersProvider);

    m_world->await(orders->load());
    QVERIFY(orders->state().orders.isEmpty());
    // A failure is not the end of the list: more is still expected and the page stays at 1, so the
    // next load repeats this page instead of skipping it.
    QVERIFY(orders->state().hasMore);
    QCOMPARE(orders->state().page, 1);
    QCOMPARE(orders->state().error, std::optional<QString>(u"Failed to load VIP orders"_s));
    QVERIFY(!orders->state().isLoading);

    // The next load clears the message and asks for the same page again.
    passThrottle();
    m_world->await(orders->load());
    QCOMPARE(orders->state().orders.size(), 3);
    QVERIFY(!orders->state().error);
    QCOMPARE(orders->state().page, 2);
    const auto sent = m_world->service().requestsTo(u"/api/v1/vip/orders"_s);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[1].query.queryItemValue(u"page"_s), u"1"_s);
}

void TstVipState::loadsDuringALoadAreDropped() {
    const qint64 id = signIn(u"ann"_s);
    QVERIFY(id);
    testing::addFakeVipOrders(m_world->service(), id, 20);
    Subscription<VipOrdersNotifier> orders = container().watch(vipOrdersProvider);
    // Keeps the first request open while the two further loads are tried.
    m_world->service().scriptDelay(u"/api/v1/vip/orders"_s, 300);

    // Starts the load without waiting for it. The result points to a flag that turns true when the
    // task has ended, so it can be checked at once or waited for.
    auto first = startVoidTask(orders->load());
    QVERIFY(orders->state().isLoading);
    // A refresh and a further page asked meanwhile end at once and send nothing.
    auto refresh = startVoidTask(orders->load(true));
    QVERIFY(*refresh);
    auto next = startVoidTask(orders->load());
    QVERIFY(*next);
    QTRY_VERIFY(*first);
    QCOMPARE(m_world->service().requestsTo(u"/api/v1/vip/orders"_s).size(), 1);
    QCOMPARE(orders->state().orders.size(), 20);
    // The dropped loads are not queued for later: a second page would have made this 3, and a
    // refresh would have been a second request.
    QCOMPARE(orders->state().page, 2);
}

// ---- Purchase ----------------------------------------------------------------------------------

void TstVipState::purchaseRefetchesWhatItChanged() {
    const qint64 id = signIn(u"ann"_s);
    QVERIFY(id);
    testing::setFakeWalletBalance(m_world->service(), QString::number(id), 100);
    Subscription<VipStatusNotifier> status = container().watch(vipStatusProvider);
    Subscription<VipPlansNotifier> plans = container().watch(vipPlansProvider);
    // Both first loads have to be finished before the purchase, so that the requests recorded
    // after it are repeats caused by the purchase.
    QTRY_VERIFY(status->state().hasValue() && plans->state().hasValue());
    QCOMPARE(status->state().value->level, 0);
    passThrottle();
    const qsizetype before = m_world->service().requests().size();

    const VipPurchaseOutcome outcome = m_world->await(purchaseVipPlan(container(), 3));
    QVERIFY(outcome.succeeded);
    QVERIFY(outcome.result && outcome.result->order);
    QCOMPARE(outcome.result->order->plan_level, 2);
    QTRY_VERIFY(!status->state().isReloading && !plans->state().isReloading);
    QCOMPARE(status->state().value->level, 2);

    QList<RecordedRequest> after = m_world->service().requests().mid(before);
    // The assignment is evaluated anew on each try, so the list is current once four requests are
    // there: the purchase and then the status, plans and orders.
    QTRY_VERIFY((after = m_world->service().requests().mid(before)).size() >= 4);
    QCOMPARE(after[0].method, QByteArray("POST"));
    QCOMPARE(after[0].path, u"/api/v1/vip/purchase"_s);
    QCOMPARE(after[0].jsonObject(), (QJsonObject{{u"plan_id"_s, 3}}));
    QStringList followed;
    for (qsizetype i = 1; i < after.size(); ++i) {
        followed.append(QString::fromLatin1(after[i].method) + u' ' + after[i].path + u'?' +
                        after[i].query.toString());
    }
    // The purchase is fixed at index 0, but the order in which the three reads reach the server
    // does not matter, so they are sorted before the comparison.
    followed.sort();
    QCOMPARE(followed, (QStringList{u"GET /api/v1/vip/orders?page=1&page_size=20"_s,
                                    u"GET /api/v1/vip/plans?"_s, u"GET /api/v1/vip/status?"_s}));
    // Nothing in this test watches the orders. The purchase itself asked for page 1, and the
    // provider holds the new order when it is read.
    QTRY_COMPARE(container().read(vipOrdersProvider).state().orders.size(), 1);
}

void TstVipState::purchaseWithoutDataStillSucceeds() {
    QVERIFY(signIn(u"ann"_s));
    Subscription<VipStatusNotifier> status = container().watch(vipStatusProvider);
    QTRY_VERIFY(status->state().hasValue());
    passThrottle();
    m_world->service().scriptRaw(u"/api/v1/vip/purchase"_s, 200,
                                 R"({"code": 0, "message": "ok", "data": null})", "application/json");
    const qsizetype before = m_world->service().requests().size();

    const VipPurchaseOutcome outcome = m_world->await(purchaseVipPlan(container(), 1));
    // Success follows from the code 0 and not from the data, so a caller may see a success without
    // a result.
    QCOMPARE(outcome, (VipPurchaseOutcome{true, std::nullopt, QString()}));
    // The new status request has already begun when the purchase returns, so the watcher is in the
    // reloading state with its old value.
    QVERIFY(status->state().isReloading);
    QTRY_VERIFY(!status->state().isReloading);
    QTRY_COMPARE(countAfter(before, u"/api/v1/vip/orders"_s), 1);
    QCOMPARE(countAfter(before, u"/api/v1/vip/status"_s), 1);
}

void TstVipState::failedPurchaseChangesNothing() {
    const qint64 id = signIn(u"ann"_s);
    QVERIFY(id);
    Subscription<VipStatusNotifier> status = container().watch(vipStatusProvider);
    Subscription<VipPlansNotifier> plans = container().watch(vipPlansProvider);
    QTRY_VERIFY(status->state().hasValue() && plans->state().hasValue());
    passThrottle();

    // No balance was given to this account, so the refusal comes from the double's own wallet
    // check and not from a script.
    const VipPurchaseOutcome outcome = m_world->await(purchaseVipPlan(container(), 1));
    QVERIFY(!outcome.succeeded);
    QCOMPARE(outcome.errorMessage, u"Insufficient wallet balance"_s);
    QVERIFY(!outcome.result);
    QVERIFY(!status->state().isReloading);
    QVERIFY(!plans->state().isReloading);
    // The orders provider has not even been created, so a refused purchase does not touch the
    // list.
    QVERIFY(!container().exists(vipOrdersProvider));
}

// ---- Account changes ---------------------------------------------------------------------------

void TstVipState::accountChangeDropsTheOldAccountsState() {
    const qint64 ann = signIn(u"ann"_s);
    QVERIFY(ann);
    setLevel(ann, 2);
    testing::addFakeVipOrders(m_world->service(), ann, 2);
    Subscription<VipStatusNotifier> status = container().watch(vipStatusProvider);
    Subscription<VipOrdersNotifier> orders = container().watch(vipOrdersProvider);
    QTRY_VERIFY(status->state().hasValue());
    m_world->await(orders->load(true));
    QCOMPARE(status->state().value->level, 2);
    QCOMPARE(orders->state().orders.size(), 2);

    // Recording begins while level 2 is shown, so everything published from the sign-out on is
    // captured.
    Published<VipStatusNotifier> published(status.get());
    signOut();
    // A sign-out takes the value away, unlike an invalidation, which keeps it: the old value
    // belongs to another account and must not be shown to the next.
    QVERIFY(status->state().isLoading());
    QCOMPARE(orders->state(), VipOrderListState{});

    const qint64 bea = signIn(u"bea"_s);
    QVERIFY(bea);
    QTRY_VERIFY(status->state().hasValue());
    // No level was set for the second account, so its 0 cannot be confused with the 2 of the
    // first.
    QCOMPARE(status->state().value->level, 0);
    m_world->await(orders->load(true));
    QVERIFY(orders->state().orders.isEmpty());
    // States without a value may appear between the accounts, but one that has a value must show
    // level 0.
    for (const auto& state : published.states) {
        QVERIFY2(!state.hasValue() || state.value->level == 0, "Ann's membership reached Bea's watchers");
    }
    // Bea's status was asked with Bea's session.
    const auto sent = m_world->service().requestsTo(u"/api/v1/vip/status"_s);
    QCOMPARE(sent.last().header("Authorization"), "Bearer " + m_world->auth().state().token->toUtf8());
}

void TstVipState::lateAnswerOfTheOldAccountIsNotPublished() {
    const qint64 ann = signIn(u"ann"_s);
    QVERIFY(ann);
    setLevel(ann, 2);
    // Ann's status is slow to come; Bea signs in before it does.
    DiagnosticCapture log;
    m_world->service().scriptDelay(u"/api/v1/vip/status"_s, 400);
    Subscription<VipStatusNotifier> status = container().watch(vipStatusProvider);
    Published<VipStatusNotifier> published(status.get());
    // Waits until the request has reached the double. Signing out earlier could keep it from being
    // sent, and then there would be no late answer to drop.
    QTRY_COMPARE(m_world->service().requestsTo(u"/api/v1/vip/status"_s).size(), 1);
    signOut();
    QVERIFY(signIn(u"bea"_s));

    QTRY_VERIFY(status->state().hasValue());
    QCOMPARE(status->state().value->level, 0);
    // Ann's answer comes in after Bea's own request was sent; neither it nor anything else of
    // Ann's is shown.
    QCOMPARE(m_world->service().requestsTo(u"/api/v1/vip/status"_s).size(), 2);
    // Both answers have been read once the client has logged both.
    QTRY_COMPARE(log.lines().filter(u"Response: 200 /vip/status"_s).size(), 2);
    for (const auto& state : published.states) {
        QVERIFY2(!state.hasValue() || state.value->level == 0, "Ann's membership reached Bea's watchers");
    }
}

ZUVARO_TEST_MAIN(TstVipState)
#include "tst_vip_state.moc"
