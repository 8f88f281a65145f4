// The shared wallet state against the service double over HTTP, signed in: loads and their
// guards, the history's paging, the guarded operations and their busy flag, the settings'
// defaults, late answers, and what an account change leaves of the previous account.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/features/wallet/providers/wallet_providers.h"
#include "framework/state/provider_container.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_wallet_routes.h"
#include "tests/support/test_class_runner.h"
#include "tests/wallet/wallet_world.h"

#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using testing::Script;

namespace {

// Adds count recharges for one user with amounts 1 to count in the order they are made. The
// history is read newest first, so the last one added comes out on top: with count 45 the first
// row has amount 45 and the last row 1, which is how paging() checks the order by amount alone.
void seedWalletTransactions(testing::FakeService& service, qint64 userId, int count) {
    for (int i = 0; i < count; ++i) {
        testing::addFakeWalletTransaction(service, WalletWorld::idText(userId),
                                          QJsonObject{{u"type"_s, u"recharge"_s},
                                                      {u"amount"_s, i + 1},
                                                      {u"remark"_s, QString(u"r"_s + QString::number(i))}});
    }
}

// Takes the page number from each recorded request for the history, in the order the double
// recorded them. Requests that were answered with an error count too, so a retried page shows up
// twice. A request without a page parameter would show as 0, because toInt() gives 0 for an empty
// text.
QList<int> pagesAsked(const WalletWorld& world) {
    QList<int> pages;
    for (const testing::RecordedRequest& request : world.requests(u"/wallet/transactions"_s, "GET")) {
        pages.append(request.query.queryItemValue(u"page"_s).toInt());
    }
    return pages;
}

}  // namespace

// Qt Test calls init() and cleanup() around each test function and around each data row, so the
// tests share no service, session or notifier and can run alone or in any order.
class TstWalletState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void visibleLoadsDoNotPileUp();
    void failedLoadKeepsTheWalletAndClearsOnTheNextLoad();
    // Qt Test pairs a slot with its rows by the _data suffix; renaming one without the other
    // leaves QFETCH without data.
    void paging_data();
    void paging();
    void refreshReloadsFromTheFirstPage();
    void lockedWalletRefusesGuardedOperations();
    void busyFlagRefusesAndClearsOnEveryWayOut_data();
    void busyFlagRefusesAndClearsOnEveryWayOut();
    void verificationTellsAVerdictFromNoAnswer();
    void failedSettingsGiveTheDefaults();
    void answerAfterTheNotifierWentChangesNothing();
    void nextAccountSeesNothingOfThePrevious();

private:
    // Made in init() and destroyed in cleanup(); the notifier references the tests take come from
    // this world and must not outlive it.
    std::unique_ptr<WalletWorld> m_world;
};

// English is set first because the tests compare against English error texts. A failed QVERIFY
// here makes Qt Test skip the test body, so a test can rely on Ann being signed in.
void TstWalletState::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<WalletWorld>();
    QVERIFY(m_world->start());
    QVERIFY(m_world->signIn(WalletWorld::kAnn));
}

// Runs even when a check has returned early from a test, so neither the world nor a language
// switched in the middle of a test carries over.
void TstWalletState::cleanup() {
    m_world.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

void TstWalletState::visibleLoadsDoNotPileUp() {
    testing::setFakeWalletBalance(m_world->service(), WalletWorld::idText(WalletWorld::kAnn), 12.5);
    WalletNotifier& wallet = m_world->wallet();
    QCOMPARE(wallet.state(), WalletState{});

    // Holding the answer keeps the first load pending, so the state during a load can be looked at
    // for as long as needed.
    m_world->service().scriptHoldAnswer(u"/api/v1/wallet"_s);
    auto first = startWalletTask(wallet.loadWallet());
    // The flag is up as soon as the task has started, before any event is processed; the second
    // load below is turned away on the strength of it.
    QVERIFY(wallet.state().isLoading);
    auto second = startWalletTask(wallet.loadWallet());
    QVERIFY2(second->done(), "a visible load during a visible load returns at once");
    // A silent load goes to the service all the same (the REST client hands it the answer of the
    // identical request under way).
    auto silent = startWalletTask(wallet.loadWallet(true));
    QVERIFY(!silent->done());
    QVERIFY(m_world->settle([&] { return m_world->requests(u"/wallet"_s, "GET").size() == 1; }));
    // The return value is the number of answers let go; 1 means the silent load did not leave a
    // second request waiting at the service.
    QCOMPARE(m_world->service().releaseHeldAnswers(), 1);
    QVERIFY(m_world->settle([&] { return first->done() && silent->done(); }));
    QCOMPARE(m_world->requests(u"/wallet"_s, "GET").size(), 1);
    QVERIFY(!wallet.state().isLoading);
    QCOMPARE(wallet.state().wallet->balance, 12.5);

    // A silent load alone shows nothing until its answer and then the new wallet.
    testing::setFakeWalletBalance(m_world->service(), WalletWorld::idText(WalletWorld::kAnn), 20);
    // Gets past the throttle so that the next load makes a request of its own: the count below
    // goes from 1 to 2.
    m_world->passThrottle();
    m_world->finish(wallet.loadWallet(true));
    QCOMPARE(m_world->requests(u"/wallet"_s, "GET").size(), 2);
    QCOMPARE(wallet.state().wallet->balance, 20.0);
}

void TstWalletState::failedLoadKeepsTheWalletAndClearsOnTheNextLoad() {
    WalletNotifier& wallet = m_world->wallet();
    m_world->finish(wallet.loadWallet());
    QVERIFY(wallet.state().wallet);

    m_world->passThrottle();
    m_world->service().scriptCode(u"/api/v1/wallet"_s, 500, u""_s);
    m_world->finish(wallet.loadWallet());
    QCOMPARE(wallet.state().error, u"Failed to load wallet"_s);
    QVERIFY2(wallet.state().wallet, "the previous wallet stays");
    QVERIFY(!wallet.state().isLoading);

    m_world->passThrottle();
    m_world->service().scriptHoldAnswer(u"/api/v1/wallet"_s);
    auto next = startWalletTask(wallet.loadWallet());
    QVERIFY(wallet.state().isLoading);
    // The old error is gone while the answer is still held, so it is the start of a load that
    // clears it and not its success.
    QCOMPARE(wallet.state().error, std::nullopt);
    // The request may not have reached the service yet, in which case nothing is released; the
    // release is therefore tried until it reports one answer.
    QVERIFY(m_world->settle([&] { return m_world->service().releaseHeldAnswers() == 1; }));
    QVERIFY(m_world->settle([&] { return next->done(); }));
    QCOMPARE(wallet.state().error, std::nullopt);
}

void TstWalletState::paging_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("refuseSecondPageOnce");
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("lastPage");
    QTest::addColumn<bool>("more");
    // Pages hold 20 rows, so 45 come as 20, 20 and 5, and the short third page ends the history.
    QTest::newRow("45 transactions") << 45 << false << QList<int>{1, 2, 3} << 45 << 3 << false;
    // A full page cannot tell whether more follows. After 20 rows the client still expects more,
    // asks for page 2, gets no rows and only then stops, so the last page is 2 although it added
    // nothing.
    QTest::newRow("exactly 20") << 20 << false << QList<int>{1, 2} << 20 << 2 << false;
    // Page 2 stands twice because a failed load does not advance the page, and the retry asks for
    // the same one.
    QTest::newRow("page 2 refused once") << 45 << true << QList<int>{1, 2, 2, 3} << 45 << 3 << false;
}

void TstWalletState::paging() {
    QFETCH(int, count);
    QFETCH(bool, refuseSecondPageOnce);
    QFETCH(QList<int>, pages);
    QFETCH(int, rows);
    QFETCH(int, lastPage);
    QFETCH(bool, more);
    seedWalletTransactions(m_world->service(), WalletWorld::kAnn, count);
    WalletNotifier& wallet = m_world->wallet();

    QVERIFY(m_world->finish(wallet.loadTransactions()));
    QCOMPARE(wallet.state().transactions.size(), qMin(count, 20));
    QCOMPARE(wallet.state().hasMoreTransactions, count >= 20);
    if (refuseSecondPageOnce) {
        // The scripted error serves one request only; the loop further down gets real answers from
        // the same path.
        m_world->service().scriptCode(u"/api/v1/wallet/transactions"_s, 500, u"服务器错误"_s);
        QVERIFY(!m_world->finish(wallet.loadTransactions(true)));
        QCOMPARE(wallet.state().transactions.size(), 20);
        // The page number moves only with a successful answer. Had it moved to 2 here, the next
        // load would ask for page 3 and rows 21 to 40 would be lost.
        QCOMPARE(wallet.state().transactionPage, 1);
        QCOMPARE(wallet.state().error.has_value(), true);
        m_world->passThrottle();
    }
    // Ends when a page comes back with fewer than 20 rows. A failed load leaves the test through
    // QVERIFY, so the loop cannot spin on an error.
    while (wallet.state().hasMoreTransactions) {
        QVERIFY(m_world->finish(wallet.loadTransactions(true)));
        m_world->passThrottle();
    }
    QCOMPARE(pagesAsked(*m_world), pages);
    QCOMPARE(wallet.state().transactions.size(), rows);
    QCOMPARE(wallet.state().transactionPage, lastPage);
    QCOMPARE(wallet.state().hasMoreTransactions, more);
    // Newest first, in the server's order, no row twice.
    QCOMPARE(wallet.state().transactions.first().amount, double(count));
    QCOMPARE(wallet.state().transactions.last().amount, 1.0);

    // Nothing more is asked, however often.
    QVERIFY(!m_world->finish(wallet.loadTransactions(true)));
    QCOMPARE(pagesAsked(*m_world), pages);
}

void TstWalletState::refreshReloadsFromTheFirstPage() {
    seedWalletTransactions(m_world->service(), WalletWorld::kAnn, 25);
    WalletNotifier& wallet = m_world->wallet();
    QVERIFY(m_world->finish(wallet.loadTransactions()));
    QVERIFY(m_world->finish(wallet.loadTransactions(true)));
    QCOMPARE(wallet.state().transactions.size(), 25);
    m_world->passThrottle();

    // Holds the wallet's answer so that the state between the reset of the history and its reload
    // can be seen.
    m_world->service().scriptHoldAnswer(u"/api/v1/wallet"_s);
    auto refreshed = startWalletTask(wallet.refresh());
    QVERIFY(wallet.state().transactions.isEmpty());
    QCOMPARE(wallet.state().transactionPage, 1);
    // The 25 rows had been read to the end, which turned this off; the refresh has to turn it on
    // again or the later pages could not be loaded.
    QVERIFY(wallet.state().hasMoreTransactions);
    QVERIFY2(!wallet.state().isLoading, "the wallet reloads silently");
    QVERIFY(m_world->settle([&] { return m_world->requests(u"/wallet"_s, "GET").size() == 1; }));
    QCOMPARE(m_world->requests(u"/wallet/transactions"_s, "GET").size(), 2);  // the first page waits
    m_world->service().releaseHeldAnswers();
    QVERIFY(m_world->settle([&] { return refreshed->done(); }));
    // The first two pages come from the loads before the refresh, the last 1 from the refresh
    // itself, which replaces the 25 rows with the first 20.
    QCOMPARE(pagesAsked(*m_world), (QList<int>{1, 2, 1}));
    QCOMPARE(wallet.state().transactions.size(), 20);
    QVERIFY(wallet.state().wallet);
}

void TstWalletState::lockedWalletRefusesGuardedOperations() {
    const QString ann = WalletWorld::idText(WalletWorld::kAnn);
    testing::setFakeWalletLocked(m_world->service(), ann, true);
    testing::setFakeWalletPayPassword(m_world->service(), ann, u"123456"_s);
    WalletNotifier& wallet = m_world->wallet();
    // Never loaded: not locked as far as the client knows.
    QCOMPARE(wallet._checkOperability(), std::nullopt);
    m_world->finish(wallet.loadWallet());
    QVERIFY(wallet.state().wallet->is_locked);

    // The refusal comes from the lock flag in the loaded wallet and is reported through the
    // state's error. It happens before anything is sent, as the request counts of 0 below show.
    QVERIFY(!m_world->finish(wallet.setPayPassword(u"654321"_s, u"123456"_s)));
    QCOMPARE(wallet.state().error, u"Wallet is locked"_s);
    QVERIFY(!m_world->finish(wallet.createWithdrawRequest(1, 10, u"{}"_s, u"123456"_s)));
    QCOMPARE(m_world->requests(u"/wallet/pay-password"_s).size(), 0);
    QCOMPARE(m_world->requests(u"/wallet/withdraw"_s).size(), 0);
    // A refused operation must not leave the busy flag up, or it would block the operations after
    // it.
    QVERIFY(!wallet.isBusy());

    // The check of the password is not guarded.
    const PayPasswordCheck check = m_world->finish(wallet.verifyPayPassword(u"123456"_s));
    QCOMPARE(check, (PayPasswordCheck{true, std::nullopt}));
    QCOMPARE(m_world->requests(u"/wallet/verify-password"_s, "POST").size(), 1);

    // The text is made when the check is called, so a change of language shows at once without
    // loading the wallet again.
    AppLocalizations::setCurrentLanguage(AppLanguage::zhTW);
    QCOMPARE(wallet._checkOperability(), u"錢包已鎖定"_s);
}

void TstWalletState::busyFlagRefusesAndClearsOnEveryWayOut_data() {
    QTest::addColumn<QString>("outcome");
    QTest::newRow("success") << u"success"_s;
    QTest::newRow("refusal") << u"refusal"_s;
    QTest::newRow("dropped connection") << u"drop"_s;
}

// Each row brings setPayPassword() to a different end, while a second guarded operation is tried
// in the middle. Success and refusal are held at the service to keep the operation open; the
// refusal is the service's own answer, given once it is released.
void TstWalletState::busyFlagRefusesAndClearsOnEveryWayOut() {
    QFETCH(QString, outcome);
    const QString ann = WalletWorld::idText(WalletWorld::kAnn);
    WalletNotifier& wallet = m_world->wallet();
    m_world->finish(wallet.loadWallet());
    // Without this the wallet load that follows a successful change might not reach the service as
    // a second request, which the success branch counts.
    m_world->passThrottle();

    const QString path = u"/api/v1/wallet/pay-password"_s;
    int script = 0;
    if (outcome == u"success"_s) {
        script = m_world->service().scriptHoldAnswer(path);
    } else if (outcome == u"refusal"_s) {
        // A password is set already and no old one is given: the service refuses.
        testing::setFakeWalletPayPassword(m_world->service(), ann, u"111111"_s);
        script = m_world->service().scriptHoldAnswer(path);
    } else {
        // The drop stays in force until it is removed, so any further attempt on this path is
        // dropped as well.
        script = m_world->service().scriptDrop(path, Script::kPersistent);
    }
    auto setting = startTask(wallet.setPayPassword(u"135790"_s, std::nullopt));
    // The flag is raised before the operation first waits, leaving no gap in which a second one
    // could slip in.
    QVERIFY(wallet.isBusy());
    QCOMPARE(wallet._checkOperability(), u"An operation is already in progress. Please wait."_s);
    QVERIFY(!m_world->finish(wallet.createWithdrawRequest(1, 10, u"{}"_s, u"135790"_s)));
    QCOMPARE(wallet.state().error, u"An operation is already in progress. Please wait."_s);
    QCOMPARE(m_world->requests(u"/wallet/withdraw"_s).size(), 0);

    if (outcome == u"drop"_s) {
        QVERIFY(m_world->settle([&] { return setting->done(); }, 2min));
        m_world->service().removeScript(script);
    } else {
        QVERIFY(m_world->settle([&] { return m_world->service().releaseHeldAnswers() == 1; }));
    }
    QVERIFY(m_world->settle([&] { return setting->done(); }, 2min));
    QCOMPARE(*setting->value, outcome == u"success"_s);
    QVERIFY(!wallet.isBusy());
    if (outcome == u"success"_s) {
        QCOMPARE(testing::fakeWalletPayPassword(m_world->service(), ann), u"135790"_s);
        QVERIFY2(wallet.state().wallet->has_pay_password, "the wallet was loaded again before the answer");
        // One load at the start of the test and one made by setPayPassword() itself after the
        // service accepted the password.
        QCOMPARE(m_world->requests(u"/wallet"_s, "GET").size(), 2);
    } else if (outcome == u"refusal"_s) {
        // The service's message is expected in the current language. The expected text goes
        // through the same localizer, so the test does not depend on its wording.
        QCOMPARE(wallet.state().error,
                 localizeServerMessage(u"原支付密码错误"_s,
                                       ServerMessageFallbacks{u"Failed to set payment password"_s,
                                                              u"设置支付密码失败"_s, u"設定支付密碼失敗"_s}));
    } else {
        QVERIFY(wallet.state().error.has_value());
    }
}

void TstWalletState::verificationTellsAVerdictFromNoAnswer() {
    const QString ann = WalletWorld::idText(WalletWorld::kAnn);
    testing::setFakeWalletPayPassword(m_world->service(), ann, u"123456"_s);
    WalletNotifier& wallet = m_world->wallet();
    // Compared at the end: a verification reports through its return value and leaves the wallet
    // state alone, error included.
    const WalletState before = wallet.state();

    QCOMPARE(m_world->finish(wallet.verifyPayPassword(u"000000"_s)), (PayPasswordCheck{false, std::nullopt}));
    // The password is right this time, yet a 403 still counts as a verdict: not valid, and no text
    // in noVerdict.
    m_world->service().scriptCode(u"/api/v1/wallet/verify-password"_s, 403, u"拒绝"_s);
    QCOMPARE(m_world->finish(wallet.verifyPayPassword(u"123456"_s)), (PayPasswordCheck{false, std::nullopt}));

    const int drop = m_world->service().scriptDrop(u"/api/v1/wallet/verify-password"_s, Script::kPersistent);
    const PayPasswordCheck dropped = m_world->finish(wallet.verifyPayPassword(u"123456"_s));
    m_world->service().removeScript(drop);
    QVERIFY(!dropped.valid);
    // With the connection dropped nobody judged the password, so the check carries a text that
    // lets a caller tell this from a wrong password.
    QVERIFY(dropped.noVerdict.has_value());
    QVERIFY(!dropped.noVerdict->isEmpty());
    QCOMPARE(wallet.state(), before);
}

void TstWalletState::failedSettingsGiveTheDefaults() {
    m_world->service().scriptCode(u"/api/v1/wallet/settings"_s, 500, u""_s);
    WalletSettingsNotifier& settings = m_world->container().read(walletSettingsProvider);
    // Already answered before the settings have arrived: the currency falls back to the same sign
    // as the defaults.
    QCOMPARE(walletCurrencyOf(settings.state()), u"\u00a5"_s);
    // A failed request ends in a value and not in an error state, so readers of the settings need
    // no error case of their own.
    QVERIFY(m_world->settle([&] { return settings.state().hasValue(); }));
    QCOMPARE(settings.state().value->wallet_currency, u"\u00a5"_s);
    QCOMPARE(settings.state().value->wallet_currency_name, QString());
    QCOMPARE(settings.state().value->red_packet_expire_hours, 24);
    QCOMPARE(settings.state().value->transfer_expire_hours, 24);
    QCOMPARE(settings.state().value->recharge_review, false);
    QCOMPARE(m_world->requests(u"/wallet/settings"_s, "GET").size(), 1);
}

void TstWalletState::answerAfterTheNotifierWentChangesNothing() {
    testing::setFakeWalletBalance(m_world->service(), WalletWorld::idText(WalletWorld::kAnn), 3);
    m_world->service().scriptHoldAnswer(u"/api/v1/wallet"_s);
    // No reference to the notifier is kept, since invalidate() below does away with it; the last
    // check fetches wallet() anew.
    auto load = startWalletTask(m_world->wallet().loadWallet());
    // The request must have reached the service before the notifier goes, otherwise there would be
    // no late answer to test.
    QVERIFY(m_world->settle([&] { return m_world->requests(u"/wallet"_s, "GET").size() == 1; }));
    m_world->container().invalidate(walletProvider);
    QCOMPARE(m_world->service().releaseHeldAnswers(), 1);
    // The load must still run to its end after its notifier is gone, without hanging.
    QVERIFY(m_world->settle([&] { return load->done(); }));
    // A new notifier starts from nothing.
    QCOMPARE(m_world->wallet().state(), WalletState{});
}

void TstWalletState::nextAccountSeesNothingOfThePrevious() {
    const QString ann = WalletWorld::idText(WalletWorld::kAnn);
    const QString bo = WalletWorld::idText(WalletWorld::kBo);
    testing::setFakeWalletBalance(m_world->service(), ann, 88);
    testing::setFakeWalletLocked(m_world->service(), ann, true);
    testing::setFakeWalletBalance(m_world->service(), bo, 5);
    seedWalletTransactions(m_world->service(), WalletWorld::kAnn, 3);
    WalletNotifier& wallet = m_world->wallet();
    // Collects the states as they are published, because a brief glimpse of the previous balance
    // would not show in the final state.
    QList<WalletState> published;
    connect(&wallet, &NotifierBase::stateChanged, this, [&] { published.append(wallet.state()); });
    m_world->finish(wallet.loadWallet());
    QVERIFY(m_world->finish(wallet.loadTransactions()));
    QCOMPARE(wallet.state().wallet->balance, 88.0);

    // A load of A's wallet is still on its way when A signs out.
    m_world->passThrottle();
    m_world->service().scriptHoldAnswer(u"/api/v1/wallet"_s);
    auto late = startWalletTask(wallet.loadWallet(true));
    QVERIFY(m_world->settle([&] { return m_world->requests(u"/wallet"_s, "GET").size() == 2; }));
    QVERIFY(m_world->signOut());
    QCOMPARE(wallet.state(), WalletState{});
    m_world->finish(wallet.loadWallet());
    QCOMPARE(m_world->requests(u"/wallet"_s, "GET").size(), 2);  // nobody signed in: nothing asked

    // Bo signs in before the held answer is released, so Ann's wallet arrives in the middle of his
    // session and has to be dropped.
    QVERIFY(m_world->signIn(WalletWorld::kBo));
    m_world->service().releaseHeldAnswers();
    QVERIFY(m_world->settle([&] { return late->done(); }));
    QCOMPARE(wallet.state(), WalletState{});

    // The states before this index belong to Ann's session and the signed-out time, where a
    // balance of 88 is legitimate.
    const qsizetype bStart = published.size();
    // Goes through although Ann's wallet was locked: the lock went with her state. The successful
    // change also loads Bo's wallet, which is where the balance of 5 comes from.
    QVERIFY(m_world->finish(wallet.setPayPassword(u"112233"_s, std::nullopt)));
    QCOMPARE(testing::fakeWalletPayPassword(m_world->service(), bo), u"112233"_s);
    QCOMPARE(wallet.state().wallet->balance, 5.0);
    for (qsizetype i = bStart; i < published.size(); ++i) {
        QVERIFY2(!published[i].wallet || published[i].wallet->balance != 88.0, "B never sees A's balance");
        // Bo's history is not loaded in this test, so any row here would be one of Ann's three.
        QVERIFY(published[i].transactions.isEmpty());
    }

    // The settings are computed again for the new account.
    WalletSettingsNotifier& settings = m_world->container().read(walletSettingsProvider);
    QVERIFY(m_world->settle([&] { return settings.state().hasValue(); }));
    QVERIFY(m_world->signOut());
    // Signing out throws the loaded settings away instead of leaving the previous account's values
    // readable.
    QVERIFY(settings.state().isLoading());
    QVERIFY(m_world->signIn(WalletWorld::kAnn));
    QVERIFY(m_world->settle([&] { return settings.state().hasValue(); }));
}

// The test class is declared in a .cpp file, so its moc output has to be included after it;
// without that the slots would have no meta-object code.
ZUVARO_TEST_MAIN(TstWalletState)
#include "tst_wallet_state.moc"
