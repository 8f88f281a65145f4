// The chat list page's start-up over HTTP in virtual time: what it asks the double after its
// first frame, at 3 s and at 6.5 s, for whom, and what a page that is gone by then still does;
// and the two silent refreshes on a return to the foreground.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/realtime/app_lifecycle_provider.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/features/chat_list/pages/chat_page.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "framework/app_lifecycle.h"
#include "tests/support/chat_page_world.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/test_class_runner.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

const QString kChatList = u"/api/v1/chat/list"_s;
const QString kContacts = u"/api/v1/contact/list"_s;
const QString kSettings = u"/api/v1/app/settings"_s;
const QString kSync = u"/api/v1/user-settings/sync-official-contacts"_s;

}  // namespace

class TstChatPageStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void startUpWireTable_data();
    void startUpWireTable();
    void everyReturnToTheChatsFetchesTheSettingsAgain();
    void resumedStartsBothSilentRefreshes();

private:
    // The settings the app reads at boot, already there before the page is made.
    void bootSettings() {
        // Reading the provider is what starts its fetch, and the 500 ms of virtual time let the
        // answer arrive. Settings requests counted later are then the page's own.
        m_world->container().read(officialUsersProvider);
        m_world->advance(500ms);
    }

    // Made anew for each test and data row, so request counts, accounts and the virtual clock
    // start from nothing.
    std::unique_ptr<ChatPageWorld> m_world;
};

void TstChatPageStartup::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<ChatPageWorld>();
    QVERIFY(m_world->start());
}

void TstChatPageStartup::cleanup() {
    m_world.reset();
}

void TstChatPageStartup::startUpWireTable_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("leaveAtMs");  // -1: the page stays
    QTest::addColumn<bool>("followOfficial");
    QTest::addColumn<QStringList>("officialUsers");
    QTest::addColumn<bool>("loadsChats");
    QTest::addColumn<bool>("contactsAt3s");
    QTest::addColumn<bool>("settingsAt6500");
    QTest::addColumn<bool>("syncs");
    QTest::addColumn<bool>("reloadsContactsAfterSync");

    // With the follow flag off and no official users, the settings are still fetched at 6.5 s, but
    // no sync follows.
    QTest::newRow("authenticated") << true << -1 << false << QStringList() << true << true << true << false
                                   << false;
    // The flag is on and there is an official user, so only the lack of a sign-in can explain that
    // nothing is sent.
    QTest::newRow("not authenticated: nothing")
        << false << -1 << true << QStringList{u"uuid-o"_s} << false << false << false << false << false;
    // The chat list is asked for within the first 100 ms, so it is still expected of a page that
    // leaves at 2 s.
    QTest::newRow("left before 3 s: nothing after")
        << true << 2000 << true << QStringList{u"uuid-o"_s} << true << false << false << false << false;
    // 4 s lies between the two timed steps: the contacts have been fetched, the settings have not.
    QTest::newRow("left before 6.5 s: no settings")
        << true << 4000 << true << QStringList{u"uuid-o"_s} << true << true << false << false << false;
    // Differs from the last row only in the flag, which shows that the flag alone holds back the
    // sync.
    QTest::newRow("follow official false: no sync")
        << true << -1 << false << QStringList{u"uuid-o"_s} << true << true << true << false << false;
    // The sync is posted even with an empty list of official users. It then adds no contact, so
    // the contacts are not read a second time.
    QTest::newRow("sync added 0: no reload")
        << true << -1 << true << QStringList() << true << true << true << true << false;
    QTest::newRow("sync added 1: contacts reload")
        << true << -1 << true << QStringList{u"uuid-o"_s} << true << true << true << true << true;
}

void TstChatPageStartup::startUpWireTable() {
    QFETCH(bool, signedIn);
    QFETCH(int, leaveAtMs);
    QFETCH(bool, followOfficial);
    QFETCH(QStringList, officialUsers);
    QFETCH(bool, loadsChats);
    QFETCH(bool, contactsAt3s);
    QFETCH(bool, settingsAt6500);
    QFETCH(bool, syncs);
    QFETCH(bool, reloadsContactsAfterSync);

    // The document is changed before bootSettings(), or the app would hold the old flag and users.
    // Starting from the double's own document keeps its other keys.
    QJsonObject document = testing::settingsDocument(m_world->service());
    document.insert(u"new_user_follow_official"_s, followOfficial);
    document.insert(u"official_users"_s, QJsonArray::fromStringList(officialUsers));
    testing::setSettingsDocument(m_world->service(), document);
    if (signedIn)
        QVERIFY(m_world->signIn(u"ann"_s));
    bootSettings();
    // Drops the settings read made at boot. Without this the check for no settings request before
    // 6.5 s would fail.
    m_world->service().clearRequests();

    m_world->makePage();
    m_world->advance(100ms);
    QCOMPARE(m_world->count("GET", kChatList) > 0, loadsChats);
    // Leaves at the first 100 ms step that reaches leaveAtMs: for 2000 that is the step from 1900
    // to 2000. A value of -1 does not pass the first test, and the check of page() prevents a
    // second leave on later steps.
    const auto leaveWhenDue = [&](int nowMs) {
        if (leaveAtMs >= 0 && nowMs >= leaveAtMs && m_world->page())
            m_world->leavePage();
    };
    // Up to just before 3 s: no contacts yet.
    for (int at = 100; at < 2900; at += 100) {
        m_world->advance(100ms);
        leaveWhenDue(at + 100);
    }
    // The loop's last step ends at 2.9 s, so no data row may have asked for contacts yet.
    QCOMPARE(m_world->count("GET", kContacts), 0);
    m_world->advance(200ms);  // 3.1 s
    QCOMPARE(m_world->count("GET", kContacts) > 0, contactsAt3s);
    // The contacts fetched at 3 s are the base here. Only a higher count after the sync is a
    // reload.
    const int contactLoads = m_world->count("GET", kContacts);
    for (int at = 3100; at < 6400; at += 100) {
        m_world->advance(100ms);
        leaveWhenDue(at + 100);
    }
    QCOMPARE(m_world->count("GET", kSettings), 0);
    m_world->advance(200ms);  // 6.6 s
    QCOMPARE(m_world->count("GET", kSettings) > 0, settingsAt6500);
    // Time for the whole chain: the settings answer, the sync it leads to, and the contact reload
    // after that.
    m_world->advance(1000ms);
    QCOMPARE(m_world->count("POST", kSync) > 0, syncs);
    QCOMPARE(m_world->count("GET", kContacts) > contactLoads, reloadsContactsAfterSync);
    // Stricter than the counts above: since the requests were cleared, a signed-out page has sent
    // nothing to any path.
    if (!signedIn)
        QCOMPARE(m_world->service().requests().size(), 0);
}

void TstChatPageStartup::everyReturnToTheChatsFetchesTheSettingsAgain() {
    QVERIFY(m_world->signIn(u"ann"_s));
    bootSettings();
    m_world->makePage();
    // 7 s passes the 6.5 s step, so the base count holds both the read at boot and the one of the
    // first page.
    m_world->advance(7000ms);
    const int settingsReads = m_world->count("GET", kSettings);
    QVERIFY(settingsReads > 0);
    const int chatLoads = m_world->count("GET", kChatList);
    // The rail goes to the contacts and back: a new page.
    m_world->leavePage();
    m_world->advance(1000ms);
    m_world->makePage();
    // The new page counts its 6.5 s from its own start: nothing more at 6.4 s, exactly one more
    // read at 6.6 s.
    m_world->advance(6400ms);
    QCOMPARE(m_world->count("GET", kSettings), settingsReads);
    m_world->advance(200ms);
    QCOMPARE(m_world->count("GET", kSettings), settingsReads + 1);
    // The list was loaded once: initialize does not load it again.
    QCOMPARE(m_world->count("GET", kChatList), chatLoads);
}

void TstChatPageStartup::resumedStartsBothSilentRefreshes() {
    QVERIFY(m_world->signIn(u"ann"_s));
    bootSettings();
    AppLifecycle& lifecycle = m_world->container().read(appLifecycleProvider);
    // Set before the page exists, so the later pause and return are real changes from a known
    // state.
    lifecycle.setStateForTesting(AppLifecycleState::resumed);
    m_world->makePage();
    // The timed start-up requests are over by 7 s. Higher counts after the return then come from
    // the return and not from a late start-up step.
    m_world->advance(7000ms);
    const int chatLoads = m_world->count("GET", kChatList);
    const int contactLoads = m_world->count("GET", kContacts);
    lifecycle.setStateForTesting(AppLifecycleState::paused);
    m_world->advance(1000ms);
    QCOMPARE(m_world->count("GET", kChatList), chatLoads);  // other changes do nothing
    lifecycle.setStateForTesting(AppLifecycleState::resumed);
    m_world->advance(1000ms);
    QVERIFY(m_world->count("GET", kChatList) > chatLoads);
    QVERIFY(m_world->count("GET", kContacts) > contactLoads);

    // Signed out, a return to the foreground starts nothing.
    m_world->signOut();
    // Lets requests still under way at sign-out finish before the record is cleared, so they are
    // not taken for refreshes.
    m_world->advance(1000ms);
    m_world->service().clearRequests();
    lifecycle.setStateForTesting(AppLifecycleState::paused);
    lifecycle.setStateForTesting(AppLifecycleState::resumed);
    m_world->advance(1000ms);
    QCOMPARE(m_world->count("GET", kChatList), 0);
    QCOMPARE(m_world->count("GET", kContacts), 0);
}

ZUVARO_TEST_MAIN(TstChatPageStartup)

#include "tst_chat_page_startup.moc"
