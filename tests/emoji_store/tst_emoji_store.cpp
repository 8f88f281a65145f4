// The emoji and sticker store against the service double over HTTP, on the virtual clock,
// with a real preferences file: the local and the cloud snapshot, the sync and its merge after
// a conflict, the lists of one account, and sign-out.

#include "app/core/services/api/http_instance.h"
#include "app/shared/views/emoji_store_service.h"
#include "framework/preferences.h"
#include "tests/support/emoji_store_world.h"
#include "tests/support/test_class_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::FakeReply;
using zuvaro::testing::Script;

namespace {

// The order counts, because the tests compare whole lists: the store appends the missing defaults
// in this order, so a stored "duck", "x" becomes "duck", "x", "cubigator", "premium_gifts".
const QStringList kDefaults{u"cubigator"_s, u"duck"_s, u"premium_gifts"_s};

// Builds the document that a test puts into the service double for an account, or into the data of
// a conflict answer. The stamp goes in as given, so a test can pass one with an offset and check
// that the store turns it into UTC.
QJsonObject cloudDocument(const QStringList& ids, const QStringList& codes, const QJsonArray& emojis,
                          const QString& stamp) {
    return QJsonObject{{u"installed_pack_ids"_s, QJsonArray::fromStringList(ids)},
                       {u"favorite_codes"_s, QJsonArray::fromStringList(codes)},
                       {u"custom_emojis"_s, emojis},
                       {u"updated_at"_s, stamp}};
}

// A missing key or a value that is not an array reads as an empty list, since toArray() then gives
// an empty array. An element that is not a string becomes an empty string instead of being
// skipped, so a wrong element still shows in the comparison.
QStringList strings(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& element : value.toArray()) {
        list.append(element.toString());
    }
    return list;
}

}  // namespace

// Each test runs in a StoreWorld of its own. The usual path is to sign in, seed prefs() or the
// double's cloud documents, run a store task to its end, and then compare up to three places: the
// data returned, the lists under the account's keys, and the PUT bodies the double recorded.
// Looking at more than one matters, because some operations change one place and leave another
// alone on purpose.
class EmojiStoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstLoadOfflineGivesTheDefaultsUnderTheAccountsKey();
    void storedPackIdsAreCleanedAndWrittenBack();
    void loadAllAdoptsTheCloudDocumentWithoutSyncing();
    void syncSendsTheStampItKnows();
    void conflictIsMergedOnceAndRetriedOnce();
    void secondConflictEndsTheSync();
    void draggedCustomOrderSurvivesACloudReadAndAConflict();
    void listOperations();
    void recentEmoji();
    void nobodySignedInWritesAndSyncsNothing();
    void twoAccountsKeepSeparateStores();
    void signOutRemovesTheAccountsRecentEmojiAndStamp();
    void requestInFlightEndsWithItsContainer();

private:
    Preferences& prefs() { return m_world->preferences(); }
    // Spells the key out instead of asking storageKey(), so a change of the key form fails the
    // tests: "recent_emojis" reads "recent_emojis_uuid-ana". It also works after sign-out, when
    // storageKey() has no account to go by.
    QStringList stored(const QString& base, const QString& account = u"uuid-ana"_s) {
        return prefs().getStringList(base + u'_' + account);
    }

    // Qt Test uses one object of this class for the whole run, so the world is held by pointer and
    // replaced around each test function.
    std::unique_ptr<StoreWorld> m_world;
};

void EmojiStoreTest::init() {
    m_world = std::make_unique<StoreWorld>();
    // If the world does not start, this fails init() and Qt Test skips the test function, so no
    // test goes on with a half-built world.
    QVERIFY(m_world->start());
}

void EmojiStoreTest::cleanup() {
    // Also reached after a failed check, since QCOMPARE and QVERIFY merely return from the test
    // function.
    m_world.reset();
}

void EmojiStoreTest::firstLoadOfflineGivesTheDefaultsUnderTheAccountsKey() {
    m_world->signIn(u"ana"_s);
    // Goes offline after the sign-in, so that it is the load that meets the failure.
    m_world->goOffline();
    const EmojiStoreData data = m_world->run(EmojiStoreService::loadAll());
    QCOMPARE(data, (EmojiStoreData{kDefaults, {}, {}, {}, std::nullopt}));
    // The defaults are written back although the cloud read failed, so the next start finds a
    // complete list.
    QCOMPARE(stored(u"installed_sticker_packs"_s), kDefaults);
    QCOMPARE(EmojiStoreService::storageKey(u"installed_sticker_packs"_s),
             u"installed_sticker_packs_uuid-ana"_s);
    // The key without an account must stay unused: a value there would be shared by everyone who
    // signs in on this device.
    QVERIFY(!prefs().contains(u"installed_sticker_packs"_s));
    QVERIFY(m_world->cloudPuts().isEmpty());
}

void EmojiStoreTest::storedPackIdsAreCleanedAndWrittenBack() {
    m_world->signIn(u"ana"_s);
    m_world->goOffline();
    // Trimming turns " duck " into a repeat of "duck", which is dropped along with the empty id.
    // The unknown "x" stays, and the two defaults still missing go to the end.
    prefs().setStringList(u"installed_sticker_packs_uuid-ana"_s, {u"duck"_s, u" duck "_s, QString(), u"x"_s});
    // A favourite code needs a prefix such as "emoji:" or "custom:"; "nope" has none and is left
    // out of the result.
    prefs().setStringList(u"favorite_emoji_codes_uuid-ana"_s, {u"emoji:a"_s, u"nope"_s});
    const EmojiStoreData data = m_world->run(EmojiStoreService::loadAll());
    const QStringList cleaned{u"duck"_s, u"x"_s, u"cubigator"_s, u"premium_gifts"_s};
    QCOMPARE(data.installedPackIds, cleaned);
    QCOMPARE(stored(u"installed_sticker_packs"_s), cleaned);
    QCOMPARE(data.favoriteCodes, QStringList{u"emoji:a"_s});
    // Favourite codes are cleaned on read only.
    QCOMPARE(stored(u"favorite_emoji_codes"_s), (QStringList{u"emoji:a"_s, u"nope"_s}));
}

// The lists are not treated alike. Packs and favourites come from the cloud document, so the local
// "emoji:local" is lost, while custom emoji are merged by id, so the local "mine" survives. The
// outcome is stored with the cloud's stamp, and no PUT follows even though the merged emoji list
// now holds more than the cloud's.
void EmojiStoreTest::loadAllAdoptsTheCloudDocumentWithoutSyncing() {
    const qint64 ana = m_world->signIn(u"ana"_s);
    const QJsonArray serverEmojis{QJsonObject{{u"id"_s, u"shared"_s},
                                              {u"path"_s, u"/home/other/Documents/custom_emojis/s.png"_s},
                                              {u"remote_url"_s, u"https://cdn.test/s.png"_s},
                                              {u"created_at"_s, u"2026-02-01T00:00:00Z"_s}}};
    // "junk" has no code prefix and must not get through from the cloud either.
    m_world->cloud().documents.insert(
        ana, cloudDocument({u"space"_s, u"duck"_s}, {u"custom:shared"_s, u"emoji:b"_s, u"junk"_s},
                           serverEmojis, u"2026-05-01T10:00:00+08:00"_s));
    prefs().setStringList(u"favorite_emoji_codes_uuid-ana"_s, {u"emoji:local"_s});
    // This item has no "remote_url" and the cloud does not list it, so it can reach the result
    // solely through the merge.
    prefs().setString(u"custom_emoji_items_uuid-ana"_s,
                      uR"([{"id":"mine","path":"/x/mine.png","created_at":"2026-03-01T00:00:00"}])"_s);

    const EmojiStoreData data = m_world->run(EmojiStoreService::loadAll());
    // The cloud's order comes first. "duck" is a default that is already there, so just the other
    // two are appended.
    QCOMPARE(data.installedPackIds, (QStringList{u"space"_s, u"duck"_s, u"cubigator"_s, u"premium_gifts"_s}));
    QCOMPARE(data.favoriteCodes, (QStringList{u"custom:shared"_s, u"emoji:b"_s}));
    QCOMPARE(data.customEmojis.size(), 2);
    QCOMPARE(data.customEmojis.at(0).id, u"mine"_s);  // only on this device: first
    QCOMPARE(data.customEmojis.at(1).id, u"shared"_s);
    // A path of another device is kept as it came, and the item shows through its address.
    QCOMPARE(data.customEmojis.at(1).path, u"/home/other/Documents/custom_emojis/s.png"_s);
    QCOMPARE(data.customEmojis.at(1).displayPath(), u"https://cdn.test/s.png"_s);
    // 10:00 at +08:00 is 02:00 in UTC. Milliseconds are written even when they are zero, so the
    // stamp has one form wherever it is compared or sent.
    QCOMPARE(data.cloudUpdatedAt, u"2026-05-01T02:00:00.000Z"_s);

    QCOMPARE(stored(u"installed_sticker_packs"_s), data.installedPackIds);
    QCOMPARE(stored(u"favorite_emoji_codes"_s), data.favoriteCodes);
    QCOMPARE(EmojiStoreService::loadCustomEmojis(), data.customEmojis);
    QCOMPARE(prefs().getString(u"emoji_store_cloud_updated_at_uuid-ana"_s), u"2026-05-01T02:00:00.000Z"_s);
    QVERIFY(m_world->cloudPuts().isEmpty());
}

// Follows the stamp round its circle: an accepted PUT gives the document a new "updated_at", the
// store keeps it in the preferences, and the next PUT sends it back as "base_updated_at".
void EmojiStoreTest::syncSendsTheStampItKnows() {
    const qint64 ana = m_world->signIn(u"ana"_s);
    // Nothing known yet: the first PUT carries no "base_updated_at".
    m_world->run(EmojiStoreService::setFavoriteCodes({u"emoji:a"_s}));
    QCOMPARE(m_world->cloudPuts().size(), 1);
    const QJsonObject first = m_world->cloudPuts().at(0).jsonObject();
    // QJsonObject::keys() is sorted, so the expected list is alphabetical. Comparing the whole
    // list also proves that no stamp and no other key was sent.
    QCOMPARE(first.keys(), (QStringList{u"custom_emojis"_s, u"favorite_codes"_s, u"installed_pack_ids"_s}));
    QCOMPARE(strings(first.value(u"favorite_codes"_s)), QStringList{u"emoji:a"_s});
    // The sync's local snapshot adds the default packs.
    QCOMPARE(strings(first.value(u"installed_pack_ids"_s)), kDefaults);
    // Read before addPack() runs, because that sync gives the cloud document a newer stamp.
    const QString stamp = m_world->cloudDocument(u"ana"_s).value(u"updated_at"_s).toString();
    QCOMPARE(prefs().getString(u"emoji_store_cloud_updated_at_uuid-ana"_s), stamp);

    m_world->run(EmojiStoreService::addPack(u"space"_s));
    // addPack reads the cloud first, then one PUT with the stamp it knows.
    QCOMPARE(m_world->cloudPuts().size(), 2);
    const QJsonObject second = m_world->cloudPuts().at(1).jsonObject();
    QCOMPARE(second.value(u"base_updated_at"_s).toString(), stamp);
    QCOMPARE(strings(second.value(u"installed_pack_ids"_s)),
             (QStringList{u"cubigator"_s, u"duck"_s, u"premium_gifts"_s, u"space"_s}));
    // The double keeps what it was sent, so the accepted document and the PUT body must agree.
    QCOMPARE(strings(m_world->cloud().documents.value(ana).value(u"installed_pack_ids"_s)),
             strings(second.value(u"installed_pack_ids"_s)));
}

// Runs the whole conflict path: a refused PUT, a merge with the document that the server holds,
// and one more PUT with that document's stamp. For the favourites, the server's "server", "both"
// and the local "both", "mine" give "server", "both", "mine".
void EmojiStoreTest::conflictIsMergedOnceAndRetriedOnce() {
    const qint64 ana = m_world->signIn(u"ana"_s);
    m_world->cloud().documents.insert(
        ana, cloudDocument({u"space"_s, u"duck"_s}, {u"emoji:server"_s, u"emoji:both"_s},
                           QJsonArray{QJsonObject{{u"id"_s, u"s"_s},
                                                  {u"remote_url"_s, u"https://cdn.test/s.png"_s},
                                                  {u"created_at"_s, u"2026-01-01T00:00:00Z"_s}}},
                           u"2026-05-01T10:00:00+08:00"_s));
    // This device never saw the document: its PUT has no stamp and meets a conflict.
    m_world->run(EmojiStoreService::setFavoriteCodes({u"emoji:both"_s, u"emoji:mine"_s}));
    const QList<testing::RecordedRequest> puts = m_world->cloudPuts();
    QCOMPARE(puts.size(), 2);
    QVERIFY(!puts.at(0).jsonObject().contains(u"base_updated_at"_s));
    const QJsonObject retry = puts.at(1).jsonObject();
    // The retry has to carry the stamp of the document it was merged with, in its UTC form;
    // without it the server could not tell that the newer document had been taken into account.
    QCOMPARE(retry.value(u"base_updated_at"_s).toString(), u"2026-05-01T02:00:00.000Z"_s);
    // The server's lists first, then what only this device had.
    QCOMPARE(strings(retry.value(u"installed_pack_ids"_s)),
             (QStringList{u"space"_s, u"duck"_s, u"cubigator"_s, u"premium_gifts"_s}));
    QCOMPARE(strings(retry.value(u"favorite_codes"_s)),
             (QStringList{u"emoji:server"_s, u"emoji:both"_s, u"emoji:mine"_s}));
    // This device has no custom emoji, so the merged list is the server's one item.
    QCOMPARE(retry.value(u"custom_emojis"_s).toArray().size(), 1);
    // The retry was accepted; the merged lists were sent, not stored.
    const QString stamp = m_world->cloudDocument(u"ana"_s).value(u"updated_at"_s).toString();
    // The stamp kept is the one given by the accepted retry, not the one from the conflict.
    QCOMPARE(prefs().getString(u"emoji_store_cloud_updated_at_uuid-ana"_s), stamp);
    QCOMPARE(stored(u"favorite_emoji_codes"_s), (QStringList{u"emoji:both"_s, u"emoji:mine"_s}));
}

void EmojiStoreTest::secondConflictEndsTheSync() {
    m_world->signIn(u"ana"_s);
    FakeReply conflict = FakeReply::failure(409, u"changed"_s);
    // A conflict answer carries the server's current document as its data, and the store takes
    // both the lists to merge and the stamp for the retry from it.
    conflict.data = cloudDocument({u"space"_s}, {}, {}, u"2026-06-01T00:00:00Z"_s);
    // The script has to last beyond one request: the retry must be refused as well, or this would
    // be the same case as a single conflict.
    m_world->service().addScript(
        Script{"PUT", u"/api/v1/user/emoji-store"_s, conflict, false, 0, Script::kPersistent});
    m_world->run(EmojiStoreService::setInstalledPackIds({u"duck"_s}));
    // One PUT and one retry, then the sync gives up. Without that bound, a document that keeps
    // changing would keep the sync going.
    QCOMPARE(m_world->cloudPuts().size(), 2);
    QCOMPARE(m_world->cloudPuts().at(1).jsonObject().value(u"base_updated_at"_s).toString(),
             u"2026-06-01T00:00:00.000Z"_s);
    // The stamp stays at the server's value.
    QCOMPARE(prefs().getString(u"emoji_store_cloud_updated_at_uuid-ana"_s), u"2026-06-01T00:00:00.000Z"_s);
}

// Custom emoji can be dragged into an order that no timestamp explains, so neither a load nor a
// merge may sort the list again. The test pushes such an order, reads it back, and then pushes
// another one into a conflict.
void EmojiStoreTest::draggedCustomOrderSurvivesACloudReadAndAConflict() {
    const qint64 ana = m_world->signIn(u"ana"_s);
    // Path and address are the same here, so these items need no file on the device. The QString
    // around each concatenation matters where string building is deferred: a QStringBuilder does
    // not turn into a QJsonValue in one step.
    const auto emoji = [](const QString& id, const QString& created) {
        return CustomEmojiItem::fromJson(
            QJsonObject{{u"id"_s, id},
                        {u"path"_s, QString(u"https://cdn.test/"_s + id + u".png"_s)},
                        {u"remote_url"_s, QString(u"https://cdn.test/"_s + id + u".png"_s)},
                        {u"created_at"_s, created}});
    };
    // By time, newest first, the order would be b, c, a. The test saves a, c, b, the exact
    // reverse, so sorting anywhere on the way would show.
    const CustomEmojiItem a = emoji(u"a"_s, u"2026-01-01T00:00:00Z"_s);
    const CustomEmojiItem b = emoji(u"b"_s, u"2026-03-01T00:00:00Z"_s);
    const CustomEmojiItem c = emoji(u"c"_s, u"2026-02-01T00:00:00Z"_s);
    // Dragged into an order that is not newest first, and pushed.
    m_world->run(EmojiStoreService::saveCustomEmojis({a, c, b}));
    const auto ids = [](const QList<CustomEmojiItem>& items) {
        QStringList list;
        for (const CustomEmojiItem& item : items)
            list.append(item.id);
        return list;
    };
    QCOMPARE(ids(m_world->run(EmojiStoreService::loadAll()).customEmojis),
             (QStringList{u"a"_s, u"c"_s, u"b"_s}));

    // Another device added "x" meanwhile: this push meets a conflict, and the retry keeps the
    // pushed order with the server's newcomer first.
    QJsonObject document = m_world->cloudDocument(u"ana"_s);
    QJsonArray serverEmojis = document.value(u"custom_emojis"_s).toArray();
    serverEmojis.prepend(QJsonObject{{u"id"_s, u"x"_s},
                                     {u"remote_url"_s, u"https://cdn.test/x.png"_s},
                                     {u"created_at"_s, u"2026-04-01T00:00:00Z"_s}});
    document.insert(u"custom_emojis"_s, serverEmojis);
    // The new stamp makes the one this device holds out of date, which is what turns the next PUT
    // into a conflict.
    document.insert(u"updated_at"_s, u"2026-07-01T00:00:00Z"_s);
    m_world->cloud().documents.insert(ana, document);
    m_world->run(EmojiStoreService::saveCustomEmojis({b, a, c}));
    // One PUT came from the first save and two from this one, the refused and the repeated. The
    // load in between adds none.
    QCOMPARE(m_world->cloudPuts().size(), 3);
    QStringList retried;
    for (const QJsonValue& value :
         m_world->cloudPuts().at(2).jsonObject().value(u"custom_emojis"_s).toArray())
        retried.append(value.toObject().value(u"id"_s).toString());
    QCOMPARE(retried, (QStringList{u"x"_s, u"b"_s, u"a"_s, u"c"_s}));
    // The retry sent the merged list without storing it, so "x" reaches this device with the load,
    // which follows the cloud's order.
    QCOMPARE(ids(m_world->run(EmojiStoreService::loadAll()).customEmojis),
             (QStringList{u"x"_s, u"b"_s, u"a"_s, u"c"_s}));
}

void EmojiStoreTest::listOperations() {
    m_world->signIn(u"ana"_s);
    // The second argument set to false saves the list without a sync, so the cloud has not heard
    // of these codes when the load below runs.
    m_world->run(EmojiStoreService::setFavoriteCodes({u"emoji:a"_s, u"emoji:b"_s}, false));
    m_world->run(EmojiStoreService::loadAll());  // the cloud now has nothing: its empty lists win
    QVERIFY(stored(u"favorite_emoji_codes"_s).isEmpty());

    // A toggle appends a code that is missing and removes one that is there. "x" is added first
    // and taken out again below, and the other codes keep their order.
    m_world->run(EmojiStoreService::toggleFavoriteEmoji(u"x"_s));
    m_world->run(EmojiStoreService::toggleFavoriteCustom(u"c1"_s));
    m_world->run(EmojiStoreService::toggleFavoriteEmoji(u"y"_s));
    QCOMPARE(stored(u"favorite_emoji_codes"_s), (QStringList{u"emoji:x"_s, u"custom:c1"_s, u"emoji:y"_s}));
    m_world->run(EmojiStoreService::toggleFavoriteEmoji(u"x"_s));
    QCOMPARE(stored(u"favorite_emoji_codes"_s), (QStringList{u"custom:c1"_s, u"emoji:y"_s}));
    QCOMPARE(strings(m_world->cloudDocument(u"ana"_s).value(u"favorite_codes"_s)),
             (QStringList{u"custom:c1"_s, u"emoji:y"_s}));

    // A default pack cannot be uninstalled: removing it moves it to the end.
    m_world->run(EmojiStoreService::removePack(u"duck"_s));
    // Taking "duck" out leaves "cubigator", "premium_gifts"; filling in the missing defaults then
    // appends "duck" again.
    QCOMPARE(stored(u"installed_sticker_packs"_s),
             (QStringList{u"cubigator"_s, u"premium_gifts"_s, u"duck"_s}));
    QCOMPARE(strings(m_world->cloudDocument(u"ana"_s).value(u"installed_pack_ids"_s)),
             (QStringList{u"cubigator"_s, u"premium_gifts"_s, u"duck"_s}));
    m_world->run(EmojiStoreService::addPack(u"space"_s));
    // Adding a pack that is already installed must neither repeat it nor move it.
    m_world->run(EmojiStoreService::addPack(u"space"_s));
    QCOMPARE(stored(u"installed_sticker_packs"_s),
             (QStringList{u"cubigator"_s, u"premium_gifts"_s, u"duck"_s, u"space"_s}));

    // With 500 codes a new one is dropped by the sanitiser: the toggle changes nothing.
    QStringList full;
    // "emoji:0" to "emoji:499" are distinct and valid, so the list stands exactly at its limit.
    for (int i = 0; i < 500; ++i) {
        full.append(u"emoji:%1"_s.arg(i));
    }
    m_world->run(EmojiStoreService::setFavoriteCodes(full));
    m_world->run(EmojiStoreService::toggleFavoriteEmoji(u"new"_s));
    QCOMPARE(stored(u"favorite_emoji_codes"_s), full);
}

void EmojiStoreTest::recentEmoji() {
    m_world->signIn(u"ana"_s);
    QStringList thirty;
    for (int i = 0; i < 30; ++i) {
        thirty.append(u"e%1"_s.arg(i));
    }
    // Written straight to the preferences, because adding one by one would put the newest first
    // and turn the order round.
    prefs().setStringList(u"recent_emojis_uuid-ana"_s, thirty);
    EmojiStoreService::addRecentEmoji(u"new"_s);
    // The list holds 30 entries: "new" takes the head, "e0" to "e28" move down, and "e29" falls
    // off the end.
    QStringList expected = thirty.mid(0, 29);
    expected.prepend(u"new"_s);
    QCOMPARE(stored(u"recent_emojis"_s), expected);
    // "e10" is already listed, so it moves to the front. The length stays at 30 and nothing falls
    // off.
    EmojiStoreService::addRecentEmoji(u"e10"_s);
    QCOMPARE(stored(u"recent_emojis"_s).size(), 30);
    QCOMPARE(stored(u"recent_emojis"_s).mid(0, 3), (QStringList{u"e10"_s, u"new"_s, u"e0"_s}));
    QCOMPARE(stored(u"recent_emojis"_s).count(u"e10"_s), 1);
    // Recent emoji stay on the device and start no sync.
    QVERIFY(m_world->cloudPuts().isEmpty());
}

void EmojiStoreTest::nobodySignedInWritesAndSyncsNothing() {
    // Comparing the full set of keys catches a write under any name, including a key with an empty
    // account part.
    const QStringList keysBefore = prefs().keys();
    // An empty key stands for "nobody signed in"; there is no fallback to a key shared by
    // accounts.
    QCOMPARE(EmojiStoreService::storageKey(u"recent_emojis"_s), QString());
    QCOMPARE(m_world->run(EmojiStoreService::loadAll()),
             (EmojiStoreData{kDefaults, {}, {}, {}, std::nullopt}));
    m_world->run(EmojiStoreService::toggleFavoriteEmoji(u"x"_s));
    m_world->run(EmojiStoreService::setInstalledPackIds({u"space"_s}));
    m_world->run(EmojiStoreService::addPack(u"space"_s));
    EmojiStoreService::addRecentEmoji(u"x"_s);
    QCOMPARE(prefs().keys(), keysBefore);
    // Asked without a method, so reads count as well as PUTs: without an account the store must
    // not contact the service here.
    QVERIFY(m_world->service().requestsTo(u"/api/v1/user/emoji-store"_s).isEmpty());
}

// Fills Ana's store, lets Bob load and change his own on the same device, and then returns to Ana.
// Both the preferences and the cloud documents must stay apart.
void EmojiStoreTest::twoAccountsKeepSeparateStores() {
    const qint64 ana = m_world->signIn(u"ana"_s);
    m_world->run(EmojiStoreService::toggleFavoriteEmoji(u"ana-only"_s));
    m_world->run(EmojiStoreService::addPack(u"ana-pack"_s));
    EmojiStoreService::addRecentEmoji(u"r-ana"_s);
    m_world->signOut();

    const qint64 bob = m_world->signIn(u"bob"_s);
    const EmojiStoreData bobs = m_world->run(EmojiStoreService::loadAll());
    // Ana's "ana-pack" must not appear here, although it is stored in the same preferences file.
    QCOMPARE(bobs.installedPackIds, kDefaults);
    QVERIFY(bobs.favoriteCodes.isEmpty());
    QVERIFY(bobs.recentEmojis.isEmpty());
    m_world->run(EmojiStoreService::toggleFavoriteEmoji(u"bob-only"_s));
    QCOMPARE(strings(m_world->cloud().documents.value(bob).value(u"favorite_codes"_s)),
             QStringList{u"emoji:bob-only"_s});
    QCOMPARE(strings(m_world->cloud().documents.value(bob).value(u"installed_pack_ids"_s)), kDefaults);
    // Bob's sync went to his own document and left Ana's as it was.
    QCOMPARE(strings(m_world->cloud().documents.value(ana).value(u"favorite_codes"_s)),
             QStringList{u"emoji:ana-only"_s});
    m_world->signOut();

    // Ana's lists serve her again.
    m_world->signIn(u"ana"_s);
    // Offline, the lists can come from the preferences alone, so this shows that they outlived
    // both her sign-out and Bob's session.
    m_world->goOffline();
    const EmojiStoreData anas = m_world->run(EmojiStoreService::loadAll());
    QCOMPARE(anas.favoriteCodes, QStringList{u"emoji:ana-only"_s});
    QCOMPARE(anas.installedPackIds.last(), u"ana-pack"_s);
}

// Sign-out removes the account's recent emoji and its stamp but keeps the favourites, which serve
// the account again at its next sign-in.
void EmojiStoreTest::signOutRemovesTheAccountsRecentEmojiAndStamp() {
    m_world->signIn(u"ana"_s);
    m_world->run(EmojiStoreService::setFavoriteCodes({u"emoji:a"_s}));
    EmojiStoreService::addRecentEmoji(u"r"_s);
    // Bob is not signed in; his key is seeded by hand to show that sign-out clears the keys of the
    // one account and not those that share the base name.
    prefs().setStringList(u"recent_emojis_uuid-bob"_s, {u"b"_s});
    // Makes sure there is a stamp to remove, since otherwise the check after sign-out would prove
    // nothing.
    QVERIFY(prefs().contains(u"emoji_store_cloud_updated_at_uuid-ana"_s));
    m_world->signOut();
    QVERIFY(!prefs().contains(u"recent_emojis_uuid-ana"_s));
    QVERIFY(!prefs().contains(u"emoji_store_cloud_updated_at_uuid-ana"_s));
    QCOMPARE(stored(u"favorite_emoji_codes"_s), QStringList{u"emoji:a"_s});
    QCOMPARE(prefs().getStringList(u"recent_emojis_uuid-bob"_s), QStringList{u"b"_s});
}

// A store request still on its way when the container goes ends with it: its client is made for
// the one request and would otherwise take the answer, or the failure, to an endpoint manager
// and preferences already gone.
void EmojiStoreTest::requestInFlightEndsWithItsContainer() {
    m_world->signIn(u"ana"_s);
    // Lets the work left over from the sign-in finish, so that the count taken next is a steady
    // base.
    m_world->drain();
    const int before = api::HttpInstance::requestsInFlight();
    const QString path = u"/api/v1/user/emoji-store"_s;
    m_world->service().scriptDelay(path, 60'000);
    const int seen = int(m_world->service().requestsTo(path).size());
    // The task is started rather than run to its end, as its answer is held back until the virtual
    // clock moves.
    const auto pending = startTask(EmojiStoreService::loadAll());
    // Waits until the double has received the request; ending the container sooner might stop the
    // task before anything was on its way.
    QTRY_COMPARE(int(m_world->service().requestsTo(path).size()), seen + 1);
    QCOMPARE(api::HttpInstance::requestsInFlight(), before + 1);

    m_world->endContainer();
    // The virtual clock has not moved yet, so it is the end of the container, not an answer, that
    // finishes the request.
    QTRY_COMPARE(api::HttpInstance::requestsInFlight(), before);
    // The double's answer comes after the container, and finds nobody to take it.
    m_world->env.clock.advance(std::chrono::seconds(61));
    m_world->drain();
    // The late answer must not count the request as finished a second time, which would take the
    // number below its base.
    QCOMPARE(api::HttpInstance::requestsInFlight(), before);
}

// The test class is declared in this .cpp, so its meta-object code comes from the .moc included
// below; without that include the Q_OBJECT class does not link.
ZUVARO_TEST_MAIN(EmojiStoreTest)
#include "tst_emoji_store.moc"
