// The live red-packet and transfer cards of a conversation: the first look-up of the status
// cache, the staggered request, the refresh signal (raised directly and by a system message
// over the WebSocket), the sheet's closing, rows rebuilt for the same message, the cache per
// account and the message's content taken as a hint only; two classes, each a test of its own.
#include "app/core/services/auth/auth_service.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/chat/providers/wallet_bubble_refresh_notifier.h"
#include "framework/preferences.h"
#include "tests/support/fake_wallet_push_routes.h"
#include "tests/support/signed_in_client.h"
#include "tests/support/test_class_runner.h"
#include "tests/wallet_bubbles/wallet_bubbles_world.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace wallet_world;
using app::MessageItemType;
using app::RedPacketStatus;
using app::TransferStatus;

// A fresh live world per case.
class WalletBubblesCase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The cases compare English texts, such as the default greeting and the sheet's title.
    void initTestCase() { app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en); }
    // A new world for each case means an empty status cache and request counts that start from
    // zero. If start() fails here, Qt Test does not run the case itself.
    void init() {
        m_world = std::make_unique<WalletWorld>();
        QVERIFY(m_world->start());
    }
    // The world goes after each case, also after a failed one, so its cards and timers do not
    // reach into the next.
    void cleanup() { m_world.reset(); }

protected:
    std::unique_ptr<WalletWorld> m_world;
};

// When a card asks the server: after its stagger, on the refresh signal (raised directly and by
// a system message over the WebSocket), after its sheet closed; and the content as a hint only.
class TstWalletBubbles : public WalletBubblesCase {
    Q_OBJECT

private Q_SLOTS:
    void firstRequestAfterStaggerIsCached();
    void finalCachedEntryAsksOnlyWhenItsSheetCloses();
    void refreshSignalReachesOpenCardsOnly();
    void systemMessageOverTheSocketRefreshesOpenCards();
    void contentIsOnlyAHint();
};

// Cards and the cache: plain-text content, two cards of one record, a row rebuilt for its
// message, thirty cards at once and the cache per account.
class TstWalletBubbleCache : public WalletBubblesCase {
    Q_OBJECT

private Q_SLOTS:
    void plainTextContentFallsBackToTheMessage_data();
    void plainTextContentFallsBackToTheMessage();
    void twoCardsOfOneRecordShareTheEntry();
    void rowRebuiltForTheMessageKeepsItsState();
    void thirtyCardsSpreadTheirRequests();
    void nextAccountNeverSeesTheLastOnesClaim();
};

// Checks the stagger to the millisecond, then where the answer is kept: in memory, in the
// preferences under the account's key, and with no second request after it.
void TstWalletBubbles::firstRequestAfterStaggerIsCached() {
    WalletWorld& world = *m_world;
    const QString id = u"rp-first"_s;
    testing::addFakeRedPacket(world.service(), redPacketJson(id));
    // The wait is worked out from the record's id alone, so the test can calculate the same value
    // the card uses. It lies between 200 and 999 ms.
    const int stagger = app::wallet_bubble_rules::staggerMs(id);
    QVERIFY(stagger >= 200 && stagger <= 999);
    const QString path = u"/wallet/red-packet/"_s + id;

    app::MessageBubble* row =
        world.row(world.message(u"m1"_s, MessageItemType::redPacket, text(redPacketJson(id))));
    // Nothing before the stagger, one request when it has passed.
    world.live.env.clock.advance(std::chrono::milliseconds(stagger - 1));
    // I/O and posted events get their turn before the count is read. A request sent too early
    // would otherwise still be on its way and the zero would prove nothing.
    QVERIFY(world.live.env.settleIo());
    QCoreApplication::processEvents();
    QCOMPARE(world.requests(path), 0);
    // The last millisecond. With a stagger of 450, for example, the clock has moved by 449 so far
    // and this step reaches 450.
    world.live.env.clock.advance(1ms);
    QVERIFY(world.settle([&] { return WalletWorld::facts(row).state->hasLiveRecord(); }));
    QCOMPARE(world.requests(path), 1);

    // In memory at once, in the account's preference entry a turn later.
    QVERIFY(world.cache().getCachedRedPacket(id));
    // The key holds the account's uuid and then the record's id, so two accounts on one
    // installation do not share an entry.
    const QString key = app::WalletStatusCache::redPacketKey(world.alice().uuid, id);
    QCOMPARE(key, u"rp_status_20001_rp-first"_s);
    Preferences& preferences = world.container().read(app::preferencesProvider);
    QTRY_VERIFY(preferences.readString(key).has_value());
    // The key without the account must stay unused, since any account could read such an entry.
    QVERIFY(!preferences.contains(u"rp_status_"_s + id));
    // The stored text is read back through the record's own parser, which shows that a later start
    // could use it.
    const auto stored = app::RedPacketInfo::fromJsonText(preferences.readString(key)->toUtf8());
    QVERIFY(stored);
    QCOMPARE(stored->status, RedPacketStatus::active);
    // Nothing more without a trigger.
    QVERIFY(!world.until([&] { return world.requests(path) > 1; }, 2s, 50ms));
}

// A packet cached with a final status is shown from memory and asks neither after its stagger nor
// on the refresh signal. Opening and closing its sheet are what bring requests.
void TstWalletBubbles::finalCachedEntryAsksOnlyWhenItsSheetCloses() {
    WalletWorld& world = *m_world;
    const QString id = u"rp-final"_s;
    const QJsonObject finished = redPacketJson(id, {{u"status"_s, u"finished"_s}, {u"remaining_count"_s, 0}});
    testing::addFakeRedPacket(world.service(), finished);
    // The entry has to be there before the row is made, because the card looks into the cache as
    // it is built.
    world.cache().cacheRedPacket(redPacketOf(finished));
    const QString path = u"/wallet/red-packet/"_s + id;

    // The message's content still describes the packet as active, so a finished status on the card
    // can come just from the cache.
    app::MessageBubble* row =
        world.row(world.message(u"m1"_s, MessageItemType::redPacket, text(redPacketJson(id))));
    // Shown at once from memory, in its first frame.
    QVERIFY(WalletWorld::facts(row).state->hasLiveRecord());
    QCOMPARE(std::get<app::RedPacketInfo>(*WalletWorld::facts(row).shown).status, RedPacketStatus::finished);
    // 1500 ms is past the longest stagger of 999 ms, so a request planned for this card would have
    // shown up.
    QVERIFY(!world.until([&] { return world.requests(path) > 0; }, 1500ms, 50ms));
    world.container().read(app::walletBubbleRefreshNotifierProvider).notifyListeners();
    QVERIFY(!world.until([&] { return world.requests(path) > 0; }, 500ms, 50ms));

    // The count is compared with its value before the tap, so feedback given earlier does not
    // matter.
    const int lightBefore = world.haptics.platform.count(app::Haptics::Kind::lightImpact);
    WalletWorld::tap(row);
    QCOMPARE(world.haptics.platform.count(app::Haptics::Kind::lightImpact), lightBefore + 1);
    app::ModalBottomSheet* sheet = world.openSheet();
    QVERIFY(sheet);
    QVERIFY(qobject_cast<app::RedPacketDetailSheet*>(sheet->content()));
    // The sheet fetches for itself when it opens.
    QVERIFY(world.settle([&] { return world.requests(path) == 1; }));
    auto* close = sheet->content()->findChild<QWidget*>(u"wallet_sheet_close"_s);
    QVERIFY(close);
    // Closing makes the card ask for itself. The sheet's own request was the first, so the count
    // goes from one to two.
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(sheet->isDismissed());
    QVERIFY(world.settle([&] { return world.requests(path) == 2; }));
}

// Two transfers, one pending and one accepted, are both cached beforehand. Their status is then
// the one thing that decides which card asks, first after the stagger and again on the signal.
void TstWalletBubbles::refreshSignalReachesOpenCardsOnly() {
    WalletWorld& world = *m_world;
    const QJsonObject open = transferJson(u"tf-open"_s);
    const QJsonObject accepted = transferJson(u"tf-done"_s, {{u"status"_s, u"accepted"_s}});
    testing::addFakeTransfer(world.service(), open);
    testing::addFakeTransfer(world.service(), accepted);
    world.cache().cacheTransfer(transferOf(open));
    world.cache().cacheTransfer(transferOf(accepted));
    app::MessageBubble* row = world.row(world.message(u"m1"_s, MessageItemType::transfer, text(open)));
    world.row(world.message(u"m2"_s, MessageItemType::transfer, text(accepted)));
    // A cached open entry still asks after its stagger; a final one does not. The card takes
    // the next refresh once its first answer is in.
    QVERIFY(world.until(
        [&] {
            return world.requests(u"/wallet/transfer/tf-open"_s) == 1 &&
                   !WalletWorld::facts(row).state->isFetching();
        },
        2s));
    // The accepted transfer has had no request so far, although its card was made along with the
    // other.
    QCOMPARE(world.requests(u"/wallet/transfer/tf-done"_s), 0);

    // The signal names no record and goes out to both cards; each decides from its own status
    // whether to ask.
    world.container().read(app::walletBubbleRefreshNotifierProvider).notifyListeners();
    // At once: no pause on the clock.
    QVERIFY(world.settle([&] { return world.requests(u"/wallet/transfer/tf-open"_s) == 2; }));
    // The other card gets a further second, so a late request would be noticed as well.
    QVERIFY(!world.until([&] { return world.requests(u"/wallet/transfer/tf-done"_s) > 0; }, 1s, 50ms));
}

// The same rule as with the signal raised directly, but the trigger comes from the server as a
// system message in the chat. This covers the way from the socket to the notifier and on to the
// cards.
void TstWalletBubbles::systemMessageOverTheSocketRefreshesOpenCards() {
    WalletWorld& world = *m_world;
    const QJsonObject open = redPacketJson(u"rp-live"_s);
    const QJsonObject expired = redPacketJson(u"rp-old"_s, {{u"status"_s, u"expired"_s}});
    testing::addFakeRedPacket(world.service(), open);
    testing::addFakeRedPacket(world.service(), expired);
    // Just the expired packet is put in the cache. The live one starts without an entry and gets
    // its record from its first request.
    world.cache().cacheRedPacket(redPacketOf(expired));
    app::MessageBubble* row = world.row(world.message(u"m1"_s, MessageItemType::redPacket, text(open)));
    world.row(world.message(u"m2"_s, MessageItemType::redPacket, text(expired)));
    // The first answer has to be in before the push, because a card that is still fetching does
    // not take the refresh.
    QVERIFY(world.until(
        [&] {
            return world.requests(u"/wallet/red-packet/rp-live"_s) == 1 &&
                   !WalletWorld::facts(row).state->isFetching();
        },
        2s));

    // The message carries a type and a text but no packet id. The refresh can therefore not be
    // aimed at one card and has to reach the open ones in general.
    QVERIFY(testing::pushWalletSystemMessage(
                world.service(), world.live.chatId().toLongLong(), 20002,
                uR"({"type":"red_packet_claimed","text":"Bob opened a packet"})"_s) > 0);
    QVERIFY(world.settle([&] { return world.requests(u"/wallet/red-packet/rp-live"_s) == 2; }));
    QVERIFY(!world.until([&] { return world.requests(u"/wallet/red-packet/rp-old"_s) > 0; }, 1s, 50ms));
}

// Three kinds of content that give no record: text that is not JSON, JSON that is an array, and an
// object whose id is a number and not a text.
void TstWalletBubbleCache::plainTextContentFallsBackToTheMessage_data() {
    QTest::addColumn<QString>("content");
    QTest::newRow("plain text") << u"Best wishes"_s;
    QTest::newRow("not an object") << u"[1, 2]"_s;
    QTest::newRow("an object that does not read") << u"{\"id\": 7}"_s;
}

// Content that does not read as a record is replaced by one made from the message: the message's
// id and sender, a default greeting, a count of one and the active status.
void TstWalletBubbleCache::plainTextContentFallsBackToTheMessage() {
    QFETCH(QString, content);
    WalletWorld& world = *m_world;
    app::MessageBubble* row = world.row(world.message(u"msg-plain"_s, MessageItemType::redPacket, content));
    const app::WalletCardFacts shown = WalletWorld::facts(row);
    const auto& record = std::get<app::RedPacketInfo>(*shown.shown);
    QCOMPARE(record.id, u"msg-plain"_s);
    QCOMPARE(record.message, u"Best wishes and good luck"_s);
    QCOMPARE(record.status, RedPacketStatus::active);
    QCOMPARE(record.total_count, 1);
    QCOMPARE(record.sender_id, u"20002"_s);
    // The message's id also stands in for the record's id in the request, since the content offers
    // none.
    QVERIFY(world.until([&] { return world.requests(u"/wallet/red-packet/msg-plain"_s) == 1; }, 2s));
    // Not in the double: the answer changes nothing.
    QVERIFY(world.settle([&] { return !WalletWorld::facts(row).state->isFetching(); }));
    QVERIFY(!WalletWorld::facts(row).state->hasLiveRecord());
}

// Two messages carry the same packet. Each card fetches for itself, but both write to one cache
// entry, in memory and in the preferences.
void TstWalletBubbleCache::twoCardsOfOneRecordShareTheEntry() {
    WalletWorld& world = *m_world;
    const QString id = u"rp-shared"_s;
    testing::addFakeRedPacket(world.service(), redPacketJson(id));
    app::MessageBubble* first =
        world.row(world.message(u"m1"_s, MessageItemType::redPacket, text(redPacketJson(id))));
    app::MessageBubble* second =
        world.row(world.message(u"m2"_s, MessageItemType::redPacket, text(redPacketJson(id))));
    QVERIFY(world.until(
        [&] {
            return WalletWorld::facts(first).state->hasLiveRecord() &&
                   WalletWorld::facts(second).state->hasLiveRecord();
        },
        2s));
    // Both cards have the same id and so the same stagger. Two requests show that the first answer
    // does not spare the second card its own.
    QCOMPARE(world.requests(u"/wallet/red-packet/"_s + id), 2);

    // The packet runs out; the second card's answer is the later one.
    testing::addFakeRedPacket(world.service(),
                              redPacketJson(id, {{u"status"_s, u"finished"_s}, {u"remaining_count"_s, 0}}));
    // Both cards are still open and ask once more, which takes the count from two to four.
    world.container().read(app::walletBubbleRefreshNotifierProvider).notifyListeners();
    QVERIFY(world.settle([&] { return world.requests(u"/wallet/red-packet/"_s + id) == 4; }));
    // Four requests received does not mean four answers handled. Waiting until neither card is
    // fetching makes sure the cache has the new status before it is read.
    QVERIFY(world.settle([&] {
        return !WalletWorld::facts(first).state->isFetching() &&
               !WalletWorld::facts(second).state->isFetching();
    }));
    QCOMPARE(world.cache().getCachedRedPacket(id)->status, RedPacketStatus::finished);
    Preferences& preferences = world.container().read(app::preferencesProvider);
    const QString key = app::WalletStatusCache::redPacketKey(world.alice().uuid, id);
    // The key may already hold the earlier active record, so the wait is for the stored status and
    // not just for the key.
    QTRY_VERIFY(app::RedPacketInfo::fromJsonText(preferences.getString(key).toUtf8())->status ==
                RedPacketStatus::finished);
}

// A conversation replaces a row when its message changes. The card's state belongs to the message
// and not to the widget, so the new row goes on with the fetched record and does not ask again.
void TstWalletBubbleCache::rowRebuiltForTheMessageKeepsItsState() {
    WalletWorld& world = *m_world;
    const QString id = u"rp-rebuilt"_s;
    testing::addFakeRedPacket(world.service(), redPacketJson(id));
    app::MessageItem item = world.message(u"m1"_s, MessageItemType::redPacket, text(redPacketJson(id)));
    app::MessageBubble* first = world.row(item);
    QVERIFY(world.until([&] { return WalletWorld::facts(first).state->hasLiveRecord(); }, 2s));
    // A QPointer turns null if its object is deleted, so the comparison below also shows that the
    // state outlived the first row.
    const QPointer<app::LiveWalletState> state = WalletWorld::facts(first).state;

    // A reaction arrives: the conversation builds the row anew and lets the old one go.
    item.reactions.append(app::MessageReaction{u"👍"_s, u"20002"_s, u"Nick bob"_s, item.createdAt});
    // The new row is made while the old one still exists. Deleting the first row earlier would be
    // a different case, with a moment in which no row uses the state.
    app::MessageBubble* second = world.row(item);
    delete first;
    // The same object is expected, not an equal one; a copy would have a stagger and a fetch of
    // its own.
    QCOMPARE(WalletWorld::facts(second).state.data(), state.data());
    QVERIFY(WalletWorld::facts(second).state->hasLiveRecord());
    // Two seconds are past any stagger, so a request planned by the new row would have gone out by
    // then.
    QVERIFY(!world.until([&] { return world.requests(u"/wallet/red-packet/"_s + id) > 1; }, 2s, 50ms));
    QCOMPARE(world.requests(u"/wallet/red-packet/"_s + id), 1);
}

// Thirty cards made at the same moment must not ask at the same moment. The case records the
// virtual time of each request and checks the window, the spread and that each packet is asked for
// once.
void TstWalletBubbleCache::thirtyCardsSpreadTheirRequests() {
    WalletWorld& world = *m_world;
    QHash<QString, qint64> askedAt;  // path -> virtual ms after the cards were made
    const Timestamp made = world.live.env.clock.now();
    // The listener goes with this test, before the world's teardown sends anything.
    QObject listener;
    // The lambda refers to askedAt and made. The listener is declared after them and so destroyed
    // first, which ends the connection while both are still there.
    connect(&world.service(), &testing::FakeService::requestReceived, &listener,
            [&](const testing::RecordedRequest& request) {
                // Other requests of the client are left out. The difference is in microseconds,
                // and dividing by 1000 gives milliseconds.
                if (request.path.startsWith(u"/api/v1/wallet/red-packet/"_s))
                    askedAt.insert(request.path, (world.live.env.clock.now().microsecondsSinceEpoch() -
                                                  made.microsecondsSinceEpoch()) /
                                                     1000);
            });
    // Each id differs in its number, and the stagger follows the id, which is what spreads the
    // requests.
    for (int i = 0; i < 30; ++i) {
        const QString id = u"rp-many-%1"_s.arg(i);
        testing::addFakeRedPacket(world.service(), redPacketJson(id));
        world.row(world.message(u"m%1"_s.arg(i), MessageItemType::redPacket, text(redPacketJson(id))));
    }
    // The small step keeps the recorded times close to the real staggers; a step of 50 ms would
    // blur the window checked below.
    QVERIFY(world.until([&] { return askedAt.size() == 30; }, 2s, 5ms));
    // This counts the requests of every path, so an unrelated one would be noticed as well as a
    // repeated one.
    QVERIFY(!world.until([&] { return world.service().requests().size() > 30; }, 1s, 50ms));
    // The starting values lie on the wrong side of every possible time, so the first entry
    // replaces both.
    qint64 earliest = 10000;
    qint64 latest = 0;
    for (auto it = askedAt.cbegin(); it != askedAt.cend(); ++it) {
        // The map keeps one time per path, and a repeated request would just overwrite it, so the
        // count is checked separately. mid(7) cuts off the seven characters of /api/v1, which
        // requests() leaves out.
        QCOMPARE(world.requests(it.key().mid(7)), 1);
        earliest = qMin(earliest, it.value());
        latest = qMax(latest, it.value());
    }
    QVERIFY2(earliest >= 200, qPrintable(QString::number(earliest)));
    // The longest stagger is 999 ms; the rest up to 1050 is room for the steps of the clock.
    QVERIFY2(latest <= 1050, qPrintable(QString::number(latest)));
    // If the earliest came at 250 ms and the latest at 900, the spread would be 650 and pass.
    // Cards that asked together would give a value near zero.
    QVERIFY2(latest - earliest > 300, "the requests are spread over the window");
}

// Alice claims a packet and signs out, then Bob opens the same chat message on the same
// installation. Her claim must not show on his card, either at first sight or after the server's
// answer.
void TstWalletBubbleCache::nextAccountNeverSeesTheLastOnesClaim() {
    WalletWorld& world = *m_world;
    const QString id = u"rp-account"_s;
    testing::addFakeRedPacket(world.service(), redPacketJson(id));
    const app::MessageItem item = world.message(u"m1"_s, MessageItemType::redPacket, text(redPacketJson(id)));
    {
        // Alice opens the packet and closes the sheet: her card caches her claim.
        app::MessageBubble* row = world.row(item);
        WalletWorld::tap(row);
        app::ModalBottomSheet* sheet = world.openSheet();
        QVERIFY(sheet);
        auto* open = sheet->content()->findChild<QAbstractButton*>(u"red_packet_open"_s);
        QVERIFY(open);
        QTest::mouseClick(open, Qt::LeftButton);
        auto* redPacket = qobject_cast<app::RedPacketDetailSheet*>(sheet->content());
        QVERIFY(world.settle([&] { return redPacket->isClaimed(); }));
        // The sheet knows of the claim first. The card asks again when the sheet closes, and that
        // answer puts the claim on the card and in the cache.
        sheet->dismiss();
        QVERIFY(world.settle([&] {
            const app::WalletCardFacts facts = WalletWorld::facts(row);
            return std::get<app::RedPacketInfo>(*facts.shown).is_claimed;
        }));
        // Her row goes before she signs out, so the card checked for Bob further down is one made
        // in his session.
        delete row;
    }
    QVERIFY(world.cache().getCachedRedPacket(id)->is_claimed);
    Preferences& preferences = world.container().read(app::preferencesProvider);
    // The write comes a little later than the entry in memory. Waiting for it makes sure that her
    // claim really is stored on the installation when Bob signs in.
    QTRY_VERIFY(preferences.contains(app::WalletStatusCache::redPacketKey(u"20001"_s, id)));

    // Alice signs out; Bob signs in on the same installation.
    QVERIFY(world.live.await(world.container().read(app::authServiceProvider).logout()));
    // The same id finds nothing once she is signed out, although it was found a moment ago.
    QVERIFY(!world.cache().getCachedRedPacket(id));
    QVERIFY(testing::signInClient(world.live.env, world.container(), 20002, u"bob"_s));
    // Her requests for this packet are dropped, so the count of one below is Bob's alone.
    world.service().clearRequests();
    app::MessageBubble* row = world.row(item);
    // Before the answer, the card has just the message to go by: no live record and no claim.
    QVERIFY(!WalletWorld::facts(row).state->hasLiveRecord());
    QVERIFY(!std::get<app::RedPacketInfo>(*WalletWorld::facts(row).shown).is_claimed);
    QVERIFY(world.until([&] { return WalletWorld::facts(row).state->hasLiveRecord(); }, 2s));
    QCOMPARE(world.requests(u"/wallet/red-packet/"_s + id), 1);
    const auto record = std::get<app::RedPacketInfo>(*WalletWorld::facts(row).shown);
    QVERIFY(!record.is_claimed);
    QCOMPARE(record.remaining_count, 1);
    // His record goes under a key with his own uuid, 20002, and not under hers.
    QTRY_VERIFY(preferences.contains(app::WalletStatusCache::redPacketKey(u"20002"_s, id)));
}

// The content of a message comes from its sender and may claim anything. The card must not take
// the status, the claim or the sender's name from it, and the server's record has the last word.
void TstWalletBubbles::contentIsOnlyAHint() {
    WalletWorld& world = *m_world;
    const QString id = u"rp-forged"_s;
    testing::addFakeRedPacket(world.service(), redPacketJson(id));
    // Every field set here contradicts the record in the double, which is active, unclaimed, worth
    // 10.0 and sent by Nick bob.
    const QJsonObject forged = redPacketJson(id, {{u"status"_s, u"finished"_s},
                                                  {u"total_amount"_s, 999.0},
                                                  {u"is_claimed"_s, true},
                                                  {u"claimed_amount"_s, 999.0},
                                                  {u"sender_name"_s, u"X"_s}});
    // The answer is held back before the row exists. Otherwise it could arrive first and hide what
    // the card makes of the content alone.
    world.service().scriptHoldAnswer(u"/api/v1/wallet/red-packet/"_s + id);
    app::MessageBubble* row = world.row(world.message(u"m1"_s, MessageItemType::redPacket, text(forged)));
    {
        // The status and the claim fall back to an untouched packet, and the name is the one of
        // the message's sender, not the X of the content.
        const auto shown = std::get<app::RedPacketInfo>(*WalletWorld::facts(row).shown);
        QCOMPARE(shown.status, RedPacketStatus::active);
        QVERIFY(!shown.is_claimed);
        QVERIFY(!shown.claimed_amount);
        QCOMPARE(shown.sender_name, u"Nick bob"_s);
    }
    // The card asks although its content claims a final status; the answer is held meanwhile.
    QVERIFY(world.until([&] { return world.service().heldAnswerCount() == 1; }, 2s));
    // The sheet is opened while the card's answer is still held, so its title and its open area
    // show that the content's claims do not reach the sheet either.
    WalletWorld::tap(row);
    app::ModalBottomSheet* sheet = world.openSheet();
    QVERIFY(sheet);
    auto* redPacket = qobject_cast<app::RedPacketDetailSheet*>(sheet->content());
    QCOMPARE(redPacket->titleText(), u"Nick bob's red packet"_s);
    QCOMPARE(redPacket->mainArea(), app::RedPacketDetailSheet::MainArea::open);
    sheet->dismiss();
    world.service().releaseHeldAnswers();
    QVERIFY(world.settle([&] { return WalletWorld::facts(row).state->hasLiveRecord(); }));
    const auto confirmed = std::get<app::RedPacketInfo>(*WalletWorld::facts(row).shown);
    // The amount is the 10.0 of the double and not the 999.0 of the content.
    QCOMPARE(confirmed.total_amount, 10.0);
    QCOMPARE(confirmed.status, RedPacketStatus::active);
}

// Each class needs a line of its own here, or its cases would not be run.
ZUVARO_TEST_MAIN(TstWalletBubbles)
ZUVARO_TEST_MAIN(TstWalletBubbleCache)
#include "tst_wallet_bubbles.moc"
