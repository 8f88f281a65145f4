// The contact list state against the service double over HTTP and WebSocket, with the real
// sign-in session and a real SQLite file, on the virtual clock: paging, the throttle, the cache
// and its account, the realtime frames, the edits and the notifier's end.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/storage/models/user_model.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "tests/support/contact_world.h"
#include "tests/support/test_class_runner.h"

#include <QJsonArray>
#include <QPointer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::addFakeContact;
using zuvaro::testing::fakeContacts;
using zuvaro::testing::sampleContact;

namespace {

// Keeps order and duplicates, so one comparison checks which contacts are there, how often and in
// what order.
QStringList idsOf(const QList<ContactItem>& contacts) {
    QStringList ids;
    for (const ContactItem& contact : contacts) {
        ids.append(contact.id);
    }
    return ids;
}

// The first match wins. The pointer aims into the list it was given, so use it before that list
// changes; null when the id is missing.
const ContactItem* find(const QList<ContactItem>& contacts, const QString& id) {
    for (const ContactItem& contact : contacts) {
        if (contact.id == id) {
            return &contact;
        }
    }
    return nullptr;
}

}  // namespace

// Each test function, and each data row of paging(), gets its own ContactWorld from init(), so
// accounts, requests and stored contacts do not carry over. A test usually signs in, fills the
// service's list, loads, and then compares three views: the notifier's list, the cached records
// and the requests the service saw.
class TstContactList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void paging_data();
    void paging();
    void failedFirstPageFallsBackWithoutPaging();
    void blankUuidIsKeyedById();
    void failedLaterPageKeepsListAndCache();
    void wrongKindFailsTheWholeLoad();

    void throttleAndFreshness();
    void emptyAnswerKeepsTheList();
    void emptyAnswerWithEmptyCacheStaysUnloaded();
    void restartShowsTheCachedList();
    void avatarsArePrefetchedInListOrder();

    void userStatusFrames();
    void userProfileFrames();
    void framesOfTheWrongKindChangeNothing();
    void disposedNotifierIgnoresFrames();
    void newRestClientBuildsANewList();

    void updateRemarkToSpaces();
    void updateRemarkRefusedChangesNothing();
    void silentRefreshOfABioPublishesNothing();
    void addAndRemoveContacts();
    void removedContactStaysRemovedAfterRestart();

    void accountsKeepTheirOwnContacts();
    void lateAnswerOfASignedOutAccountIsDropped();

private:
    // Asked from the world on each call and not held, because restart() and a new REST client both
    // replace the notifier.
    ContactListNotifier& list() { return m_world->contacts(); }
    void seed(qint64 owner, int count, int from = 0);
    // Returns once the load has ended. Forced by default, so the 30 s freshness of a non-empty
    // list does not hold it back.
    void load(bool force = true) { m_world->await(list().loadFromServer(force)); }

    std::unique_ptr<ContactWorld> m_world;
};

void TstContactList::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<ContactWorld>();
    QVERIFY(m_world->start());
}

// The world goes first, while the language it ran with still stands; then the process-wide
// language is put back.
void TstContactList::cleanup() {
    m_world.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// Adds the contacts numbered from up to from + count - 1. The number shows in every field: contact
// 1 has the id 10001, the uuid "u-1", the user name "contact1" and the name "Contact 1".
void TstContactList::seed(qint64 owner, int count, int from) {
    for (int i = from; i < from + count; ++i) {
        addFakeContact(m_world->service(), owner, sampleContact(i));
    }
}

// ---- Paging ------------------------------------------------------------------------------------

void TstContactList::paging_data() {
    // The first three columns and the last set up the service; "requests" and "loaded" are what
    // paging() expects. With a page size of 500, paging ends on a short page, on a reached total,
    // or on a page that brings nothing new.
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("ignorePaging");
    QTest::addColumn<bool>("sendTotal");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("loaded");
    QTest::addColumn<double>("total");  // 0: the list's size

    // Page 2 brings the same 500 contacts again. None is new, so paging stops after two requests
    // instead of running on forever.
    QTest::newRow("server repeats the same 500") << 500 << true << false << 2 << 500 << 0.0;
    // The first page leaves 500 of 750, so a second is fetched; its 250 contacts reach the total.
    QTest::newRow("total 750 over 500 + 250") << 750 << false << true << 2 << 750 << 0.0;
    QTest::newRow("a page of 499 ends paging") << 499 << false << false << 1 << 499 << 0.0;
    // Two full pages of 500 leave open whether more follow, so a third request is needed, and its
    // empty answer ends the paging.
    QTest::newRow("1000 without total: the empty page ends it") << 1000 << false << false << 3 << 1000 << 0.0;
    // Without the total a full page would call for a second request; 500 of 500 makes that
    // needless.
    QTest::newRow("total reached after exactly one page") << 500 << false << true << 1 << 500 << 0.0;
    // A total that no integer holds counts as none: paging ends on a short page.
    QTest::newRow("total beyond 64 bits") << 750 << false << true << 2 << 750 << 1e300;
}

void TstContactList::paging() {
    QFETCH(int, count);
    QFETCH(bool, ignorePaging);
    QFETCH(bool, sendTotal);
    const qint64 me = m_world->signIn(u"ann"_s);
    QVERIFY(me);
    seed(me, count);
    fakeContacts(m_world->service()).ignorePaging = ignorePaging;
    fakeContacts(m_world->service()).sendTotal = sendTotal;
    QFETCH(double, total);
    // Zero leaves the override unset, so the service reports its own total where sendTotal asks
    // for one.
    if (total != 0)
        fakeContacts(m_world->service()).totalOverride = total;
    // Signing in may have made requests of its own; the count below must hold those of this load
    // alone.
    m_world->service().clearRequests();

    load();

    const auto requests = m_world->listRequests();
    QTEST(int(requests.size()), "requests");
    for (qsizetype i = 0; i < requests.size(); ++i) {
        // Pages count from 1 and are asked for in order, without gaps or repeats.
        QCOMPARE(requests[i].query.queryItemValue(u"page"_s), QString::number(i + 1));
        QCOMPARE(requests[i].query.queryItemValue(u"page_size"_s), u"500"_s);
    }
    QTEST(int(list().contacts().size()), "loaded");
    QCOMPARE(list().contacts().first().id, u"10000"_s);
    QVERIFY(list().isInitialized());
    // The cache must hold the contacts of all the pages, not just those of the last one.
    QCOMPARE(m_world->cachedContacts().size(), list().contacts().size());
}

// When page 1 fails, the load tries once more without any query and takes that answer as it
// stands. Contacts are not merged by key on this path, so the duplicate seeded here survives:
// three entries for two contacts.
void TstContactList::failedFirstPageFallsBackWithoutPaging() {
    const qint64 me = m_world->signIn(u"ann"_s);
    seed(me, 2);
    addFakeContact(m_world->service(), me, sampleContact(0));  // the service's own duplicate
    fakeContacts(m_world->service()).failingPage = 1;
    m_world->service().clearRequests();

    load();

    const auto requests = m_world->listRequests();
    QCOMPARE(requests.size(), 2);
    QVERIFY(requests[0].query.hasQueryItem(u"page"_s));
    QVERIFY(requests[1].query.isEmpty());
    QCOMPARE(idsOf(list().contacts()), (QStringList{u"10000"_s, u"10001"_s, u"10000"_s}));
}

// Paged contacts are merged by their trimmed uuid, or by id when the uuid is blank, and the first
// one wins. A and B both have a blank uuid and the id 5, so A stays. " x " and "x" trim to the
// same key, so 6 stays and 7 is dropped: four contacts in, two out.
void TstContactList::blankUuidIsKeyedById() {
    const qint64 me = m_world->signIn(u"ann"_s);
    addFakeContact(m_world->service(), me,
                   QJsonObject{{u"id"_s, u"5"_s}, {u"uuid"_s, u"   "_s}, {u"name"_s, u"A"_s}});
    addFakeContact(m_world->service(), me,
                   QJsonObject{{u"id"_s, u"5"_s}, {u"uuid"_s, u" "_s}, {u"name"_s, u"B"_s}});
    addFakeContact(m_world->service(), me,
                   QJsonObject{{u"id"_s, u"6"_s}, {u"uuid"_s, u" x "_s}, {u"name"_s, u"C"_s}});
    addFakeContact(m_world->service(), me,
                   QJsonObject{{u"id"_s, u"7"_s}, {u"uuid"_s, u"x"_s}, {u"name"_s, u"D"_s}});

    load();

    QCOMPARE(idsOf(list().contacts()), (QStringList{u"5"_s, u"6"_s}));
    QCOMPARE(list().contacts().first().name, u"A"_s);
}

// A load counts as a whole or not at all. The 600 contacts need pages of 500 and 100; when the
// second fails, the 500 renamed contacts of the first must reach neither the list nor the cache.
void TstContactList::failedLaterPageKeepsListAndCache() {
    const qint64 me = m_world->signIn(u"ann"_s);
    seed(me, 600);
    load();
    QCOMPARE(list().contacts().size(), 600);
    // Taken before the failing load, so the comparison below covers whole records and not just
    // their number.
    const QList<storage::UserModel> cachedBefore = m_world->cachedContacts();

    // The second load would bring other names, but its second page fails.
    QList<QJsonObject>& onServer = fakeContacts(m_world->service()).lists[me];
    for (QJsonObject& contact : onServer) {
        contact.insert(u"nickname"_s, u"Renamed"_s);
    }
    fakeContacts(m_world->service()).failingPage = 2;
    // Records the lists published from here on, so the first load does not count.
    PublishedLists published(list());
    DiagnosticCapture capture;
    m_world->passThrottle();
    load();

    QVERIFY(published.lists.isEmpty());
    QCOMPARE(list().contacts().first().name, u"Contact 0"_s);
    QCOMPARE(m_world->cachedContacts(), cachedBefore);
    QVERIFY(capture.contains(u"[Contact] Load from server failed: page 2: "));
}

// One field of the wrong kind, a number where is_online must be a boolean, rejects the three good
// contacts along with the bad one. The old list of 3 stays.
void TstContactList::wrongKindFailsTheWholeLoad() {
    const qint64 me = m_world->signIn(u"ann"_s);
    seed(me, 3);
    load();
    addFakeContact(m_world->service(), me, QJsonObject{{u"id"_s, u"9"_s}, {u"is_online"_s, 1}});
    DiagnosticCapture capture;
    m_world->passThrottle();
    load();
    QCOMPARE(list().contacts().size(), 3);
    // The message gives the path to the field; index 3 is the fourth contact, the one added last.
    QVERIFY(capture.contains(u"[Contact] Load from server failed: data.list[3].is_online"));
}

// ---- Throttle, freshness and the cache ----------------------------------------------------------

void TstContactList::throttleAndFreshness() {
    const qint64 me = m_world->signIn(u"ann"_s);
    seed(me, 3);
    m_world->service().clearRequests();
    // Counts list requests since the clearing above; a load that was held back leaves the number
    // unchanged.
    const auto pages = [this] { return int(m_world->listRequests().size()); };

    // Nothing is loaded yet, so even a load that is not forced goes out.
    load(false);
    QCOMPARE(pages(), 1);
    QVERIFY(!list().shouldRefresh());

    m_world->world.env.clock.advance(400ms);
    load(false);  // within 500 ms
    QCOMPARE(pages(), 1);

    // 25.4 s after the first load the 500 ms are long over, but the list still counts as fresh.
    m_world->world.env.clock.advance(25s);
    load(false);  // a non-empty list within 30 s
    QCOMPARE(pages(), 1);

    load(true);  // forced: always
    QCOMPARE(pages(), 2);

    // The forced load started the 30 s anew, so the list turns stale 1 ms past 30 s after that
    // load, not after the first one.
    m_world->world.env.clock.advance(30s + 1ms);
    QVERIFY(list().shouldRefresh());
    load(false);
    QCOMPARE(pages(), 3);
}

// An empty answer to a client that already has contacts is not taken as "all removed": the list
// stays and nothing is published.
void TstContactList::emptyAnswerKeepsTheList() {
    const qint64 me = m_world->signIn(u"ann"_s);
    seed(me, 2);
    load();
    fakeContacts(m_world->service()).lists[me].clear();
    PublishedLists published(list());
    m_world->passThrottle();
    load();
    QVERIFY(published.lists.isEmpty());
    QCOMPARE(list().contacts().size(), 2);
    QVERIFY(list().isInitialized());
}

// With no contacts from the server or the cache, the notifier does not count as initialized, so
// the second initialize() asks the server again instead of returning early.
void TstContactList::emptyAnswerWithEmptyCacheStaysUnloaded() {
    m_world->signIn(u"ann"_s);
    m_world->service().clearRequests();
    m_world->await(list().initialize());
    QVERIFY(!list().isInitialized());
    m_world->passThrottle();
    m_world->await(list().initialize());
    QCOMPARE(m_world->listRequests().size(), 2);

    // Nothing loaded, so only the 500 ms throttle holds a non-forced load back.
    m_world->world.env.clock.advance(1s);
    load(false);
    QCOMPARE(m_world->listRequests().size(), 3);
    // 499 ms after the last request the throttle still holds; the further 2 ms make 501 ms, and
    // the next request goes out.
    m_world->world.env.clock.advance(499ms);
    load(false);
    QCOMPARE(m_world->listRequests().size(), 3);
    m_world->world.env.clock.advance(2ms);
    load(false);
    QCOMPARE(m_world->listRequests().size(), 4);
}

// Checks two stages after a restart: first the cached records, which carry less than the server
// sent, then the full contacts once the answer has come.
void TstContactList::restartShowsTheCachedList() {
    const qint64 me = m_world->signIn(u"ann"_s);
    addFakeContact(m_world->service(), me,
                   QJsonObject{{u"id"_s, u"31"_s},
                               {u"uuid"_s, u"pub-31"_s},
                               {u"nickname"_s, u"Carl"_s},
                               {u"remark"_s, u"Uncle"_s},
                               {u"username"_s, u"carl"_s},
                               {u"bio"_s, u"bio"_s},
                               {u"vip"_s, QJsonObject{{u"level"_s, 2}, {u"is_active"_s, true}}}});
    addFakeContact(m_world->service(), me,
                   QJsonObject{{u"id"_s, u"32"_s}, {u"uuid"_s, u"pub-32"_s}, {u"username"_s, u"dora"_s}});
    load();
    QCOMPARE(list().contacts().size(), 2);

    QVERIFY(m_world->restart());
    ContactListNotifier& restarted = list();
    QVERIFY(restarted.contacts().isEmpty());
    // The cache is read before the first request goes out.
    const auto pending = startVoidTask(restarted.initialize());
    QCOMPARE(restarted.contacts().size(), 2);
    QVERIFY(restarted.isInitialized());
    const ContactItem* carl = find(restarted.contacts(), u"31"_s);
    QVERIFY(carl);
    // A cached record brings back no public uuid, so the id stands in for it. The remark is gone
    // as well, and the vip summary falls back to the free one.
    QCOMPARE(carl->uuid, std::optional<QString>(u"31"_s));
    QCOMPARE(carl->remark, std::nullopt);
    QCOMPARE(carl->name, u"Carl"_s);
    QCOMPARE(carl->bio, std::optional<QString>(u"bio"_s));
    QCOMPARE(carl->vip, VipProfileSummary::freeSummary());
    // Without a name the user name stood in when the record was written.
    QCOMPARE(find(restarted.contacts(), u"32"_s)->name, QString());

    // Lets the event loop run until the load has ended; only then can the uuid and the vip level
    // of the server be expected.
    QTRY_VERIFY(*pending);
    QCOMPARE(find(restarted.contacts(), u"31"_s)->uuid, std::optional<QString>(u"pub-31"_s));
    QCOMPARE(find(restarted.contacts(), u"31"_s)->vip.level, 2);
}

// Prefetching takes at most 40 avatars and skips contacts without one. The limit counts addresses,
// not contacts: with contact 1 left blank, the 40 come from contact 0 and contacts 2 to 40.
void TstContactList::avatarsArePrefetchedInListOrder() {
    const qint64 me = m_world->signIn(u"ann"_s);
    for (int i = 0; i < 45; ++i) {
        QJsonObject contact = sampleContact(i);
        // The remainder makes addresses repeat: contact 43 has the same one as contact 0. Contact
        // 1 alone gets an empty avatar.
        contact.insert(u"avatar"_s, i == 1 ? u""_s : u"https://cdn.example.com/%1.png"_s.arg(i % 43));
        addFakeContact(m_world->service(), me, contact);
    }
    // Drops what was prefetched before this load, so the size below is that of the load alone.
    m_world->world.prefetched.clear();
    load();
    const QStringList prefetched = m_world->world.prefetched;
    QCOMPARE(prefetched.size(), 40);
    QCOMPARE(prefetched.first(), u"https://cdn.example.com/0.png"_s);
    QCOMPARE(prefetched.at(1), u"https://cdn.example.com/2.png"_s);
}

// ---- Realtime frames -----------------------------------------------------------------------------

void TstContactList::userStatusFrames() {
    const qint64 me = m_world->signIn(u"ann"_s);
    QJsonObject bob = sampleContact(1);
    bob.insert(u"is_online"_s, true);
    bob.insert(u"last_seen"_s, u"2023-12-31T08:00:00Z"_s);
    addFakeContact(m_world->service(), me, bob);
    addFakeContact(m_world->service(), me, sampleContact(2));
    load();
    // Frames travel over the WebSocket, so the connection must stand before the first one is
    // delivered.
    QVERIFY(m_world->waitConnected(me));
    const std::optional<Timestamp> seenBefore = list().contacts().first().lastSeen;

    // Online again: the last-seen time stays.
    QVERIFY(m_world->deliver(
        me, {{u"type"_s, u"user_status"_s}, {u"user_id"_s, u"u-1"_s}, {u"is_online"_s, true}}));
    QCOMPARE(list().contacts().first().lastSeen, seenBefore);

    // Moves the clock so that the last-seen time expected below is that of the coming frame and
    // not of an earlier step.
    m_world->world.env.clock.advance(5s);
    const Timestamp now = m_world->world.env.clock.now();
    // Matched by id as well as by uuid; a missing flag means offline.
    QVERIFY(m_world->deliver(me, {{u"type"_s, u"user_status"_s}, {u"user_id"_s, 10001}}));
    QVERIFY(!list().contacts().first().isOnline);
    QCOMPARE(list().contacts().first().lastSeen, std::optional<Timestamp>(now));
    // The other contact must stay untouched; it still has no last-seen time.
    QCOMPARE(list().contacts().at(1).lastSeen, std::nullopt);

    // No user id: ignored. Nobody matched: still a new list.
    PublishedLists published(list());
    QVERIFY(m_world->deliver(me, {{u"type"_s, u"user_status"_s}, {u"is_online"_s, true}}));
    QVERIFY(published.lists.isEmpty());
    QVERIFY(m_world->deliver(me, {{u"type"_s, u"user_status"_s}, {u"user_id"_s, u"nobody"_s}}));
    // One list for two frames: the frame without a user id published none.
    QCOMPARE(published.lists.size(), 1);
}

void TstContactList::userProfileFrames() {
    const qint64 me = m_world->signIn(u"ann"_s);
    QJsonObject withRemark = sampleContact(1);
    withRemark.insert(u"remark"_s, u"Cousin"_s);
    withRemark.insert(u"name"_s, u"Cousin"_s);
    withRemark.insert(u"avatar"_s, u"https://cdn.example.com/1.png"_s);
    withRemark.insert(u"vip"_s, QJsonObject{{u"level"_s, 1}, {u"is_active"_s, true}, {u"badge"_s, u"V"_s}});
    addFakeContact(m_world->service(), me, withRemark);
    addFakeContact(m_world->service(), me, sampleContact(2));
    load();
    QVERIFY(m_world->waitConnected(me));

    // The contact has a remark, so the new nickname must not replace its name. The number 42
    // becomes the text "42", and an empty avatar is stored as an empty string, which is not the
    // same as no avatar.
    QVERIFY(m_world->deliver(me, {{u"type"_s, u"user_profile"_s},
                                  {u"user_id"_s, u"u-1"_s},
                                  {u"nickname"_s, u"New nick"_s},
                                  {u"bio"_s, 42},
                                  {u"avatar"_s, u""_s},
                                  {u"vip"_s, QJsonValue::Null}}));
    const ContactItem& cousin = list().contacts().first();
    QCOMPARE(cousin.name, u"Cousin"_s);
    QCOMPARE(cousin.bio, std::optional<QString>(u"42"_s));
    QCOMPARE(cousin.avatar, std::optional<QString>(QString()));
    // For vip a null does count: it takes the contact from level 1 back to the free summary. A
    // null user name, as in the next frame, changes nothing.
    QCOMPARE(cousin.vip, VipProfileSummary::freeSummary());
    QCOMPARE(cousin.remark, std::optional<QString>(u"Cousin"_s));

    // Without a remark the name follows; "name" stands in for a missing "nickname"; absent keys
    // and null values change nothing.
    QVERIFY(m_world->deliver(me, {{u"type"_s, u"user_profile"_s},
                                  {u"user_id"_s, u"u-2"_s},
                                  {u"name"_s, u"Second"_s},
                                  {u"username"_s, QJsonValue::Null},
                                  {u"emoji_avatar"_s, u"🔥"_s},
                                  {u"nickname_color"_s, u"bg:0,name:3"_s},
                                  {u"avatar"_s, u"https://cdn.example.com/2.png"_s}}));
    const ContactItem& second = list().contacts().at(1);
    QCOMPARE(second.name, u"Second"_s);
    QCOMPARE(second.username, std::optional<QString>(u"contact2"_s));
    QCOMPARE(second.emojiAvatar, std::optional<QString>(u"🔥"_s));
    QCOMPARE(second.nicknameColor, std::optional<QString>(u"bg:0,name:3"_s));
    QCOMPARE(second.avatar, std::optional<QString>(u"https://cdn.example.com/2.png"_s));
    QCOMPARE(second.vip, VipProfileSummary::freeSummary());

    // An empty nickname keeps the name.
    QVERIFY(m_world->deliver(
        me, {{u"type"_s, u"user_profile"_s}, {u"user_id"_s, u"u-2"_s}, {u"nickname"_s, u""_s}}));
    QCOMPARE(list().contacts().at(1).name, u"Second"_s);
}

// A text for is_online or a number for avatar rejects the frame, unlike the number for bio in
// userProfileFrames(), which is turned into text. Nothing is published, not even an unchanged
// list.
void TstContactList::framesOfTheWrongKindChangeNothing() {
    const qint64 me = m_world->signIn(u"ann"_s);
    seed(me, 1);
    load();
    QVERIFY(m_world->waitConnected(me));
    PublishedLists published(list());
    QVERIFY(m_world->deliver(
        me, {{u"type"_s, u"user_status"_s}, {u"user_id"_s, u"u-0"_s}, {u"is_online"_s, u"1"_s}}));
    QVERIFY(
        m_world->deliver(me, {{u"type"_s, u"user_profile"_s}, {u"user_id"_s, u"u-0"_s}, {u"avatar"_s, 7}}));
    QVERIFY(published.lists.isEmpty());
    QVERIFY(!list().contacts().first().isOnline);
}

void TstContactList::disposedNotifierIgnoresFrames() {
    const qint64 me = m_world->signIn(u"ann"_s);
    seed(me, 1);
    load();
    QVERIFY(m_world->waitConnected(me));
    // The object still exists after dispose(), so its last list can be read, but it no longer
    // takes in frames or loads.
    list().dispose();
    PublishedLists published(list());
    QVERIFY(m_world->deliver(
        me, {{u"type"_s, u"user_status"_s}, {u"user_id"_s, u"u-0"_s}, {u"is_online"_s, true}}));
    QVERIFY(published.lists.isEmpty());
    QVERIFY(!list().contacts().first().isOnline);
    // A load after the end publishes nothing either.
    m_world->passThrottle();
    load();
    QVERIFY(published.lists.isEmpty());
}

// The notifier depends on the REST client: invalidating that provider destroys it, and the next
// lookup builds an empty one. The load comes first, so that the empty list below proves the state
// is new.
void TstContactList::newRestClientBuildsANewList() {
    const qint64 me = m_world->signIn(u"ann"_s);
    seed(me, 2);
    load();
    // A QPointer turns null when its object is destroyed, which a plain pointer could not show.
    QPointer<ContactListNotifier> old(&list());
    m_world->container().invalidate(apiClientProvider);
    QVERIFY(old.isNull());
    ContactListNotifier& fresh = list();
    QVERIFY(fresh.contacts().isEmpty());
    QVERIFY(!fresh.isInitialized());
}

// ---- Edits ---------------------------------------------------------------------------------------

void TstContactList::updateRemarkToSpaces() {
    const qint64 me = m_world->signIn(u"ann"_s);
    QJsonObject carl = sampleContact(1);
    carl.insert(u"remark"_s, u"Boss"_s);
    addFakeContact(m_world->service(), me, carl);
    QJsonObject plain = sampleContact(2);
    // Without a user name nothing can stand in for the cleared remark; the second edit below needs
    // such a contact.
    plain.remove(u"username"_s);
    plain.insert(u"remark"_s, u"Pal"_s);
    addFakeContact(m_world->service(), me, plain);
    addFakeContact(m_world->service(), me, sampleContact(3));
    load();
    PublishedLists published(list());
    m_world->service().clearRequests();
    m_world->passThrottle();

    // A remark is trimmed before it is sent, so two spaces clear it. The PUT goes first, the
    // edited list is published, and a reload follows; that is why at least two requests and two
    // lists are expected.
    QVERIFY(m_world->await(list().updateRemark(u"u-1"_s, u"  "_s)));
    const auto requests = m_world->service().requests();
    QVERIFY(requests.size() >= 2);
    QCOMPARE(requests[0].method, QByteArray("PUT"));
    QCOMPARE(requests[0].path, u"/api/v1/contact/u-1/remark"_s);
    QCOMPARE(requests[0].jsonObject(), (QJsonObject{{u"remark"_s, u""_s}}));
    QCOMPARE(requests[1].method, QByteArray("GET"));
    QCOMPARE(requests[1].path, u"/api/v1/contact/list"_s);

    // Until the reload answered: the user name in place of the cleared remark.
    QVERIFY(published.lists.size() >= 2);
    // The first published list is the local edit, before the reload. Reading list() here would
    // show the server's answer instead.
    const QList<ContactItem>& edited = published.lists.first();
    QCOMPARE(edited.first().name, u"contact1"_s);
    QCOMPARE(edited.first().remark, std::optional<QString>(QString()));
    // The server's list then stands.
    QCOMPARE(list().contacts().first().name, u"Contact 1"_s);

    // Without a user name the current name stays; a contact without a remark keeps its name.
    published.lists.clear();
    m_world->passThrottle();
    // Found by id this time, where the first edit used the uuid; both name the same kind of
    // contact.
    QVERIFY(m_world->await(list().updateRemark(u"10002"_s, QString())));
    QCOMPARE(published.lists.first().at(1).name, u"Contact 2"_s);
    published.lists.clear();
    m_world->passThrottle();
    QVERIFY(m_world->await(list().updateRemark(u"u-3"_s, u" Trim me "_s)));
    QCOMPARE(published.lists.first().at(2).name, u"Trim me"_s);
    QCOMPARE(find(list().contacts(), u"10003"_s)->remark, std::optional<QString>(u"Trim me"_s));
}

// All three edits report false when the service refuses. As no list is published at all, the local
// change is made only after the service has agreed, not made early and taken back.
void TstContactList::updateRemarkRefusedChangesNothing() {
    const qint64 me = m_world->signIn(u"ann"_s);
    seed(me, 1);
    load();
    PublishedLists published(list());
    m_world->service().scriptCode(u"/api/v1/contact/{id}/remark"_s, 403, u"不允许"_s);
    QVERIFY(!m_world->await(list().updateRemark(u"u-0"_s, u"X"_s)));
    QVERIFY(!m_world->await(list().removeContact(u"nobody"_s)));
    QVERIFY(!m_world->await(list().addContact(u"nobody"_s)));
    QVERIFY(published.lists.isEmpty());
}

// A silent refresh always writes the cache but publishes a list only when something visible in it
// changed. A new bio alone does not count, so the list in memory and the record on disk differ
// until the next published change.
void TstContactList::silentRefreshOfABioPublishesNothing() {
    const qint64 me = m_world->signIn(u"ann"_s);
    seed(me, 2);
    load();
    fakeContacts(m_world->service()).lists[me][1].insert(u"bio"_s, u"fresh bio"_s);
    PublishedLists published(list());
    m_world->passThrottle();
    m_world->await(list().silentRefresh());
    QVERIFY(published.lists.isEmpty());
    // The list still has no bio although the answer brought one.
    QCOMPARE(list().contacts().at(1).bio, std::nullopt);
    bool stored = false;
    for (const storage::UserModel& record : m_world->cachedContacts()) {
        stored = stored || (record.id == u"10001"_s && record.bio == u"fresh bio"_s);
    }
    QVERIFY(stored);

    // A visible change is published.
    fakeContacts(m_world->service()).lists[me][1].insert(u"nickname"_s, u"Changed"_s);
    m_world->passThrottle();
    m_world->await(list().silentRefresh());
    QCOMPARE(published.lists.size(), 1);
    QCOMPARE(list().contacts().at(1).name, u"Changed"_s);
    // The published list is the server's whole answer, so the bio held back earlier arrives with
    // the new nickname.
    QCOMPARE(list().contacts().at(1).bio, std::optional<QString>(u"fresh bio"_s));
}

void TstContactList::addAndRemoveContacts() {
    const qint64 me = m_world->signIn(u"ann"_s);
    // The account must exist at the service, or adding it would be refused like "nobody" in
    // updateRemarkRefusedChangesNothing().
    const qint64 bob = m_world->world.addAccount(u"bob"_s, u"secret1"_s);
    seed(me, 1);
    load();
    m_world->passThrottle();
    QVERIFY(m_world->await(list().addContact(u"uuid-bob"_s)));
    QCOMPARE(m_world->service().requestsTo(u"/api/v1/contact/add"_s).first().jsonObject(),
             (QJsonObject{{u"user_id"_s, u"uuid-bob"_s}}));
    // The request names the contact by uuid, but the list that comes back carries the account's
    // number as the id.
    QCOMPARE(idsOf(list().contacts()), (QStringList{u"10000"_s, QString::number(bob)}));

    m_world->passThrottle();
    // Cleared so that a list request after the removal would show: removing edits the list
    // locally, while adding has to fetch the new contact.
    m_world->service().clearRequests();
    QVERIFY(m_world->await(list().removeContact(u"uuid-bob"_s)));
    QCOMPARE(idsOf(list().contacts()), QStringList{u"10000"_s});
    QVERIFY(m_world->listRequests().isEmpty());  // no reload
    QCOMPARE(m_world->service().requestsTo(u"/api/v1/contact/uuid-bob"_s, "DELETE").size(), 1);
}

// A removal must reach the cache too, or the contact would come back from there at the next start,
// before the server has answered.
void TstContactList::removedContactStaysRemovedAfterRestart() {
    const qint64 me = m_world->signIn(u"ann"_s);
    addFakeContact(m_world->service(), me,
                   QJsonObject{{u"id"_s, u"a/b"_s}, {u"uuid"_s, u"a/b"_s}, {u"name"_s, u"Slash"_s}});
    load();
    QVERIFY(m_world->await(list().removeContact(u"a/b"_s)));
    // The slash in the id is escaped as %2F. Sent bare, it would split the id into two path
    // segments and the address would name something else.
    QCOMPARE(m_world->service().requests().last().encodedPath, u"/api/v1/contact/a%2Fb"_s);
    QVERIFY(list().contacts().isEmpty());
    QVERIFY(m_world->cachedContacts().isEmpty());

    QVERIFY(m_world->restart());
    const auto pending = startVoidTask(list().initialize());
    // Checked twice: here with the cached state alone, and again once the server has answered.
    QVERIFY(list().contacts().isEmpty());
    QTRY_VERIFY(*pending);
    QVERIFY(list().contacts().isEmpty());
}

// ---- Accounts ------------------------------------------------------------------------------------

void TstContactList::accountsKeepTheirOwnContacts() {
    const qint64 a = m_world->signIn(u"ann"_s);
    seed(a, 3);
    load();
    QCOMPARE(list().contacts().size(), 3);
    // The cache is marked with the uuid of the account it belongs to.
    QCOMPARE(m_world->world.preferences().getString(ContactListNotifier::kCacheAccountKey.toString()),
             u"uuid-ann"_s);

    // Records across the sign-out and the next sign-in, so a list of the old account that shows
    // only for a moment is caught as well.
    PublishedLists published(list());
    m_world->signOut();
    QVERIFY(list().contacts().isEmpty());
    QVERIFY(!list().isInitialized());
    QVERIFY(m_world->cachedContacts().isEmpty());  // the flags are cleared, the records stay
    QVERIFY(!m_world->world.preferences().contains(ContactListNotifier::kCacheAccountKey.toString()));

    const qint64 b = m_world->signIn(u"bea"_s);
    QVERIFY(b);
    // Starting at 100 gives the ids 10100 and 10101, while the first account has 10000 to 10002.
    // An id below 10100 in a published list therefore gives away a contact of the wrong account.
    seed(b, 2, 100);
    m_world->await(list().initialize());
    QCOMPARE(idsOf(list().contacts()), (QStringList{u"10100"_s, u"10101"_s}));
    for (const QList<ContactItem>& shown : published.lists) {
        for (const ContactItem& contact : shown) {
            QVERIFY2(contact.id.toInt() >= 10100, qPrintable(contact.id));
        }
    }
    const QList<storage::UserModel> cached = m_world->cachedContacts();
    QCOMPARE(cached.size(), 2);
    for (const storage::UserModel& record : cached) {
        // Each record carries its account, so the contacts of the first one, still in the file, do
        // not show up here.
        QCOMPARE(record.accountId, u"uuid-bea"_s);
    }
}

// An answer that arrives after its account has signed out must reach neither the list nor the
// cache; otherwise the next account would start with foreign contacts.
void TstContactList::lateAnswerOfASignedOutAccountIsDropped() {
    const qint64 a = m_world->signIn(u"ann"_s);
    seed(a, 3);
    m_world->service().scriptDelay(u"/api/v1/contact/list"_s, 300);
    // The scripted delay keeps the answer back, and the load is not awaited, so the sign-out below
    // happens while the request is still under way.
    const auto pending = startVoidTask(list().loadFromServer(true));
    PublishedLists published(list());
    m_world->signOut();
    // Waits for the late load to end; without this the checks would pass simply because no answer
    // had come yet.
    QTRY_VERIFY(*pending);
    QVERIFY(published.lists.size() <= 1);  // only the sign-out's empty list
    QVERIFY(list().contacts().isEmpty());
    QVERIFY(m_world->cachedContacts().isEmpty());
}

// The .moc include must follow because a class with Q_OBJECT is declared in this source file; its
// generated code needs the full class and would otherwise be missing at link time.
ZUVARO_TEST_MAIN(TstContactList)
#include "tst_contact_list.moc"
