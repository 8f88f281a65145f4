// The realtime events of an open chat between two clients over the service double: own
// echoes, the sequence gap, receipts, edits, reactions, recalls, history clears, burned
// messages, wallet refreshes and the handler registrations' lifetime.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/chat/providers/message_list_realtime.h"
#include "app/features/chat/providers/message_memory_window_cache.h"
#include "app/features/chat/providers/wallet_bubble_refresh_notifier.h"
#include "app/shared/views/emoji_store_service.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"
#include "tests/support/fake_routes.h"
#include "tests/support/message_live_world.h"
#include "tests/support/test_class_runner.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using app::MessageItem;
using app::MessageItemType;
using app::MessageStatus;

namespace {

// Requests to this path are how the tests see that a catch-up or a refetch was started.
const QString kSyncPath = u"/api/v1/message/sync"_s;

// disposalRemovesEveryHandler checks handler counts for exactly these types, so a frame type the
// list newly handles has to be added here to be covered.
const QStringList kFrameTypes{
    u"new_message"_s, u"message_revoked"_s,      u"delivered"_s,     u"message_delivered"_s,
    u"read"_s,        u"read_receipt"_s,         u"reaction"_s,      u"message_edited"_s,
    u"reconnected"_s, u"chat_history_cleared"_s, u"message_burned"_s};

// Gives -1 for an unknown id. Several tests index the rows with the result directly, which is
// valid just where the row is known to be present.
qsizetype indexOf(const QList<MessageItem>& rows, const QString& id) {
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].id == id)
            return i;
    }
    return -1;
}

}  // namespace

// Each test gets a fresh LiveWorld with two clients, Alice and Bob, over one service double.
// Frames reach Alice's list in one of three ways: handed straight to handleRealtimeMessage, pushed
// over the realtime connection, or caused by a call of Bob's. Results are read from the list and,
// where they must last, from the database.
class TstMessageLiveEvents : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Recalled messages carry a translated text, so the language is fixed for the run. A test that
    // switches it has to set English again for those after it.
    void initTestCase() { app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en); }
    void init();
    // Tears the world down before the next init builds another; Qt Test pairs the two around each
    // data row as well.
    void cleanup() { m_world.reset(); }

    void ownEchoes_data();
    void ownEchoes();
    void sequenceGap_data();
    void sequenceGap();
    void listenersOfANewMessageSeeTheWholeList();
    void receipts();
    void editsAndReactions();
    void recallSurvivesReopening();
    void historyClearAndBurnedMessages();
    void walletStatusRefresh();
    void disposalRemovesEveryHandler();
    void readersNeverFindTheListTakenAway();
    void realtimePartReportsOnlyWhatConcernsTheChat();

private:
    // Rows written to the database, then loaded by the open list.
    void seed(LiveClient& client, const QList<MessageItem>& rows);
    MessageItem row(LiveClient& client, const QString& id, qint64 seq, bool own) const;
    QJsonObject wire(const QString& msgId, qint64 seq, const QString& senderId, int type,
                     const QJsonObject& content, Timestamp createdAt) const;
    void push(LiveClient& to, const QJsonObject& frame);

    std::unique_ptr<LiveWorld> m_world;
};

// A failed start ends the test here: Qt Test skips the test function when init fails, so the tests
// may rely on a running world.
void TstMessageLiveEvents::init() {
    m_world = std::make_unique<LiveWorld>();
    QVERIFY(m_world->start());
}

// Goes through the database instead of the service, so the rows appear without a message being
// sent. The write has to come before initialize, which reads it. Requests made by the loading are
// cleared, and tests count from zero.
void TstMessageLiveEvents::seed(LiveClient& client, const QList<MessageItem>& rows) {
    app::MessageListNotifier::persistMessageItemsToIsarCache(
        client.container->read(app::messageStoreProvider), rows, client.uuid);
    // The clock stands meanwhile: the rows' ages are the tests' own.
    QVERIFY(m_world->awaitStanding(client.notifier().initialize()));
    m_world->service().clearRequests();
}

// An incoming row is given the other client as sender: for Alice that is Bob, and the reverse.
// Times start an hour back and grow by a second per seq, so seq 5 lies 59 min 55 s in the past,
// and order by time agrees with order by seq.
MessageItem TstMessageLiveEvents::row(LiveClient& client, const QString& id, qint64 seq, bool own) const {
    MessageItem item;
    item.id = id;
    item.chatId = m_world->chatId();
    item.senderId =
        own ? client.uuid
            : (client.uuid == m_world->alice().uuid ? m_world->bob().uuid : m_world->alice().uuid);
    item.isOutgoing = own;
    item.content = u"text "_s + id;
    item.status = MessageStatus::sent;
    item.seq = seq;
    item.createdAt = m_world->env.clock.now() - std::chrono::minutes(60) + std::chrono::seconds(seq);
    return item;
}

// The shape a message has on the wire, with the time as ISO text in UTC. The type is the service's
// own number and not the value of MessageItemType, which is why ownEchoes takes both.
QJsonObject TstMessageLiveEvents::wire(const QString& msgId, qint64 seq, const QString& senderId, int type,
                                       const QJsonObject& content, Timestamp createdAt) const {
    return QJsonObject{{u"msg_id"_s, msgId},
                       {u"chat_id"_s, m_world->chatId()},
                       {u"seq"_s, seq},
                       {u"sender_id"_s, senderId},
                       {u"sender_name"_s, u"Nick"_s},
                       {u"type"_s, type},
                       {u"content"_s, content},
                       {u"created_at"_s, createdAt.toIso8601Utc()}};
}

// The recipient is addressed by userId, while the bodies of frames name people by uuid. The count
// must be positive: a frame that reached no connection would make the checks that nothing happened
// pass for the wrong reason.
void TstMessageLiveEvents::push(LiveClient& to, const QJsonObject& frame) {
    QVERIFY(m_world->service().realtime().pushFrameToUser(to.userId, frame) > 0);
}

// An echo is the server's copy of a message this client sent itself. The table sets the limits
// within which it replaces the pending row instead of appearing beside it. Age is the time since
// the row was made; skew is the distance between the two creation times.
void TstMessageLiveEvents::ownEchoes_data() {
    QTest::addColumn<int>("itemType");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("rowContent");
    QTest::addColumn<QString>("rowMedia");
    QTest::addColumn<int>("wireType");
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<int>("skewSeconds");
    QTest::addColumn<bool>("merged");

    // The enums travel through int columns and are cast back in ownEchoes, so they need no
    // registration as table types.
    const int text = int(MessageItemType::text);
    const int sending = int(MessageStatus::sending);
    const QJsonObject hi{{u"text"_s, u"hi"_s}};
    // The age limit is exclusive: 14 s still merges and 15 s, in the next row, does not.
    QTest::newRow("text age 14 s") << text << sending << u"hi"_s << QString() << 1 << hi << 14 << 0 << true;
    QTest::newRow("text age 15 s") << text << sending << u"hi"_s << QString() << 1 << hi << 15 << 0 << false;
    // The skew limit is inclusive: 5 s still merges, 6 s does not. Both rows have age 0, so the
    // skew alone decides.
    QTest::newRow("text skew 5 s") << text << sending << u"hi"_s << QString() << 1 << hi << 0 << 5 << true;
    QTest::newRow("text skew 6 s") << text << sending << u"hi"_s << QString() << 1 << hi << 0 << 6 << false;
    // A text that has failed is not matched by its words, even after 1 s; a failed image with the
    // same address, further down, is.
    QTest::newRow("failed text") << text << int(MessageStatus::failed) << u"hi"_s << QString() << 1 << hi << 1
                                 << 0 << false;
    QTest::newRow("other text") << text << sending << u"hello"_s << QString() << 1 << hi << 1 << 0 << false;

    const QString image = u"https://cdn.example.com/p/1.jpg"_s;
    const QJsonObject imageContent{{u"media"_s, QJsonObject{{u"url"_s, image}, {u"size"_s, 10}}}};
    QTest::newRow("image same address") << int(MessageItemType::image) << int(MessageStatus::failed)
                                        << QString() << image << 2 << imageContent << 3 << 1 << true;
    // An inline preview is no address of an uploaded file, so two equal data: strings do not count
    // as a match and both rows stay.
    QTest::newRow("image inline preview")
        << int(MessageItemType::image) << sending << QString() << u"data:image/png;base64,AAAA"_s << 2
        << QJsonObject{{u"media"_s, QJsonObject{{u"url"_s, u"data:image/png;base64,AAAA"_s}}}} << 1 << 0
        << false;
    const QString sticker = u"https://cdn.example.com/stickers/s1.webp"_s;
    // The row holds the display path and the frame the original address. Compared as they stand
    // they could differ, so the match has to resolve the frame's address in the same way first.
    QTest::newRow("sticker by display path")
        << int(MessageItemType::sticker) << sending << QString()
        << app::EmojiStoreService::resolveStickerDisplayPath(sticker) << 8
        << QJsonObject{{u"sticker"_s, QJsonObject{{u"url"_s, sticker}}}} << 2 << 0 << true;
    const QString packet = uR"({"id":"rp-9","total_amount":5})"_s;
    // A red packet is recognised by its record, rp-9, not by closeness in time. An hour of age and
    // an hour of skew, far over the limits for text, still merge.
    QTest::newRow("red packet whatever its age")
        << int(MessageItemType::redPacket) << int(MessageStatus::sent) << packet << QString() << 12
        << QJsonObject{{u"text"_s, packet}} << 3600 << 3600 << true;
    // Locations have no rule for matching an echo, so the frame is inserted beside the pending row
    // even with an equal title.
    QTest::newRow("location inserted")
        << int(MessageItemType::location) << sending << u"Home"_s << QString() << 6
        << QJsonObject{{u"location"_s,
                        QJsonObject{{u"latitude"_s, 1.5}, {u"longitude"_s, 2.5}, {u"title"_s, u"Home"_s}}}}
        << 1 << 0 << false;
}

void TstMessageLiveEvents::ownEchoes() {
    QFETCH(int, itemType);
    QFETCH(int, status);
    QFETCH(QString, rowContent);
    QFETCH(QString, rowMedia);
    QFETCH(int, wireType);
    QFETCH(QJsonObject, content);
    QFETCH(int, ageSeconds);
    QFETCH(int, skewSeconds);
    QFETCH(bool, merged);
    LiveWorld& world = *m_world;
    LiveClient& alice = world.alice();

    MessageItem pending = row(alice, u"local-1"_s, 0, true);
    pending.type = MessageItemType(itemType);
    pending.status = MessageStatus(status);
    pending.content = rowContent;
    // Leaves mediaUrl unset for rows without media; assigning the empty string would make it a
    // present but empty value.
    if (!rowMedia.isEmpty())
        pending.mediaUrl = rowMedia;
    // Replaces the time given by row(), an hour back, which would put each text case past the age
    // limit.
    pending.createdAt = world.env.clock.now();
    seed(alice, {pending});
    QCOMPARE(alice.rows().size(), 1);

    // Age and skew are set separately: moving the clock makes the row older, while the frame's own
    // time is the row's time plus the skew. For "text skew 6 s" the clock stands still and the
    // echo is created 6 s later.
    world.env.clock.advance(std::chrono::seconds(ageSeconds));
    const QJsonObject echo = wire(u"server-1"_s, 5, alice.uuid, wireType, content,
                                  pending.createdAt + std::chrono::seconds(skewSeconds));
    // Called directly rather than pushed, so the result can be read on the next line without
    // waiting for delivery.
    alice.notifier().handleRealtimeMessage(LiveWorld::message(echo), u"test"_s);

    const QList<MessageItem> rows = alice.rows();
    QCOMPARE(rows.first().id, u"server-1"_s);
    // The server's copy is first in both outcomes; what differs is whether local-1 is still there,
    // giving one row or two.
    QCOMPARE(rows.size(), merged ? 1 : 2);
    QCOMPARE(indexOf(rows, u"local-1"_s) < 0, merged);
    // The merged row replaced the pending one in the database too.
    QVERIFY(world.advanceUntil([&] {
        const QList<MessageItem> stored = world.storedRows(alice);
        // Both parts are needed. Before the write the local row is present and the server's is
        // not, so looking for one of them could end the wait too early.
        return (indexOf(stored, u"local-1"_s) < 0) == merged && indexOf(stored, u"server-1"_s) >= 0;
    }));
}

// A new message whose seq is more than one above the highest known means something was missed and
// starts a catch-up. After 10, seq 12 leaves out 11 and seq 11 leaves out nothing. An empty list
// has no seq to measure from, so 12 is no gap there.
void TstMessageLiveEvents::sequenceGap_data() {
    QTest::addColumn<int>("known");
    QTest::addColumn<QList<int>>("incoming");
    QTest::addColumn<bool>("holdSync");
    QTest::addColumn<int>("syncs");
    QTest::newRow("seq 12 after 10") << 10 << QList<int>{12} << false << 1;
    QTest::newRow("seq 11 after 10") << 10 << QList<int>{11} << false << 0;
    // The answer for 12 is held, so the catch-up is still running when 14 arrives; the second gap
    // must not start another.
    QTest::newRow("none while one runs") << 10 << QList<int>{12, 14} << true << 1;
    QTest::newRow("empty list") << 0 << QList<int>{12} << false << 0;
}

void TstMessageLiveEvents::sequenceGap() {
    QFETCH(int, known);
    QFETCH(QList<int>, incoming);
    QFETCH(bool, holdSync);
    QFETCH(int, syncs);
    LiveWorld& world = *m_world;
    LiveClient& alice = world.alice();
    QList<MessageItem> rows;
    // Built from the highest seq down, in the order the list shows. With known 0 the loop yields
    // nothing, and the seeding below is skipped.
    for (int seq = known; seq >= 1; --seq)
        rows.append(row(alice, u"m%1"_s.arg(seq), seq, false));
    if (!rows.isEmpty())
        seed(alice, rows);
    // Loading may start a catch-up of its own. It has to end before the requests are cleared, or
    // it would be counted as an answer to the gap.
    QVERIFY(world.advanceUntil([&] { return !alice.notifier().isDeltaSyncing(); }));
    world.service().clearRequests();
    if (holdSync)
        world.service().scriptHoldAnswer(kSyncPath);
    for (const int seq : incoming) {
        const QJsonObject message = wire(u"in-%1"_s.arg(seq), seq, world.bob().uuid, 1,
                                         QJsonObject{{u"text"_s, u"x"_s}}, world.env.clock.now());
        alice.notifier().handleRealtimeMessage(LiveWorld::message(message), u"test"_s);
        // A catch-up starts at once; a held one is seen by the double before the next frame.
        if (holdSync && alice.notifier().isDeltaSyncing())
            QTRY_COMPARE(world.service().heldAnswerCount(), 1);
    }
    // The held catch-up can't finish until its answer is let go, so the release must come before
    // the wait for isDeltaSyncing to fall.
    world.service().releaseHeldAnswers();
    QVERIFY(world.advanceUntil([&] { return !alice.notifier().isDeltaSyncing(); }, 10s));
    QCOMPARE(world.service().requestsTo(kSyncPath, "POST").size(), syncs);
}

// The new row goes in without copying the list: the rows are taken from the published state
// and from the memory window for the change. Whoever hears of the change must find both whole.
void TstMessageLiveEvents::listenersOfANewMessageSeeTheWholeList() {
    LiveWorld& world = *m_world;
    LiveClient& alice = world.alice();
    QList<MessageItem> rows;
    for (int seq = 3; seq >= 1; --seq)
        rows.append(row(alice, u"m%1"_s.arg(seq), seq, false));
    seed(alice, rows);
    QVERIFY(world.advanceUntil([&] { return !alice.notifier().isDeltaSyncing(); }));
    app::MessageListNotifier& notifier = alice.notifier();
    QCOMPARE(notifier.messages().size(), 3);

    QList<qsizetype> published;
    QList<qsizetype> remembered;
    // The sizes are taken inside the notification, the moment at which a list still missing its
    // rows would be visible. Checking after the call would see the finished state alone.
    const QMetaObject::Connection listener = connect(&notifier, &NotifierBase::stateChanged, this, [&] {
        published.append(notifier.messages().size());
        // What another list of this chat, opened now, would start from.
        remembered.append(app::MessageMemoryWindowCache::read(alice.uuid, world.chatId()).size());
    });
    const QJsonObject message =
        wire(u"in-4"_s, 4, world.bob().uuid, 1, QJsonObject{{u"text"_s, u"x"_s}}, world.env.clock.now());
    notifier.handleRealtimeMessage(LiveWorld::message(message), u"test"_s);
    // The lambda refers to local variables but is tied to the test object, which outlives this
    // function, so the connection has to end here.
    disconnect(listener);

    // Needed for the two comparisons below, which would hold for empty lists as well. The number
    // of notifications is left open; each one must have seen 4 rows, the three seeded and the new
    // one.
    QVERIFY(!published.isEmpty());
    QCOMPARE(published, QList<qsizetype>(published.size(), 4));
    QCOMPARE(remembered, QList<qsizetype>(published.size(), 4));
    QCOMPARE(notifier.messages().first().id, u"in-4"_s);
}

void TstMessageLiveEvents::receipts() {
    LiveWorld& world = *m_world;
    LiveClient& alice = world.alice();
    LiveClient& bob = world.bob();
    testing::FakeService& service = world.service();
    // Alice's own rows 1 to 8 on both sides; 3 and 5 burn after reading.
    QList<MessageItem> rows;
    const qint64 chat = world.chatId().toLongLong();
    for (int seq = 8; seq >= 1; --seq) {
        MessageItem item = row(alice, u"a%1"_s.arg(seq), seq, true);
        // Two burn rows lie within the receipt's range, so the countdown can be checked for them
        // while the plain rows around them get none.
        item.burnAfterRead = seq == 3 || seq == 5;
        rows.append(item);
    }
    for (int seq = 1; seq <= 8; ++seq) {
        // The rows list runs from newest to oldest, so seq 8 sits at index 0 and seq 3 at index 8
        // - 3 = 5. Times equal to the local ones keep a row from moving when the server's copy
        // replaces it.
        service.addMessage(chat, QJsonObject{{u"msg_id"_s, u"a%1"_s.arg(seq)},
                                             {u"seq"_s, seq},
                                             {u"sender_id"_s, alice.uuid},
                                             {u"type"_s, 1},
                                             {u"content"_s, QJsonObject{{u"text"_s, u"text a%1"_s.arg(seq)}}},
                                             // The server's copy carries the flag too: it replaces the row.
                                             {u"burn_after_read"_s, seq == 3 || seq == 5},
                                             {u"created_at"_s, rows[8 - seq].createdAt.toIso8601Utc()}});
    }
    seed(alice, rows);
    // Reads the list anew at each call, so it can serve as a condition to wait on while frames
    // come in.
    const auto statusOf = [&](int seq) {
        return alice.rows()[indexOf(alice.rows(), u"a%1"_s.arg(seq))].status;
    };

    // Bob reads up to 7: the double tells Alice.
    world.await(bob.chat().markAsRead(world.chatId(), 7));
    QVERIFY(world.advanceUntil([&] { return statusOf(7) == MessageStatus::read; }, 5s, 10ms));
    // A receipt names one seq and covers those up to it: 7 marks 1 to 7 as read and leaves 8 as
    // sent.
    for (int seq = 1; seq <= 7; ++seq)
        QCOMPARE(statusOf(seq), MessageStatus::read);
    QCOMPARE(statusOf(8), MessageStatus::sent);
    QVERIFY(world.advanceUntil(
        [&] {
            // Counts the stored rows, as the database follows the list with a delay. Seven read
            // rows are expected, the same seven as on screen.
            const QList<MessageItem> stored = world.storedRows(alice);
            return std::count_if(stored.cbegin(), stored.cend(),
                                 [](const MessageItem& r) { return r.status == MessageStatus::read; }) == 7;
        },
        5s, 10ms));
    QStringList burning = alice.notifier().burnTimerIds();
    // The order in which timers are listed is not part of the expectation, so it is sorted away.
    burning.sort();
    QCOMPARE(burning, (QStringList{u"a3"_s, u"a5"_s}));
    const std::optional<qint64> countdown = alice.rows()[indexOf(alice.rows(), u"a3"_s)].burnCountdownSeconds;
    QVERIFY(countdown.has_value());

    // A second receipt does not start the countdowns again.
    world.env.clock.advance(2s);
    // Taken after two seconds have passed on the test clock. A countdown started again by the
    // repeated receipt would jump back up from this value.
    const std::optional<qint64> ticked = alice.rows()[indexOf(alice.rows(), u"a3"_s)].burnCountdownSeconds;
    push(alice, QJsonObject{{u"type"_s, u"read"_s},
                            {u"chat_id"_s, world.chatId()},
                            {u"user_id"_s, bob.uuid},
                            {u"msg_seq"_s, 7}});
    // The condition never holds, so this simply waits for real time to pass, long enough for the
    // pushed frame to be handled. There is no event to wait for when the expected result is no
    // change.
    world.settle([] { return false; }, 300);
    QCOMPARE(alice.rows()[indexOf(alice.rows(), u"a3"_s)].burnCountdownSeconds, ticked);
    QVERIFY(ticked < countdown);

    // A delivery receipt never turns a read row back; it moves the sent one.
    testing::setReadReceiptFrame(service, u"delivered"_s, true);
    world.await(bob.chat().markAsRead(world.chatId(), 8));
    // Bob's call is the same as before; the double now announces it to Alice as a delivery, so row
    // 8 moves to delivered while row 7 keeps its higher status.
    QVERIFY(world.advanceUntil([&] { return statusOf(8) == MessageStatus::delivered; }, 5s, 10ms));
    QCOMPARE(statusOf(7), MessageStatus::read);

    // Another device of Alice reading is ignored; "x" changes nothing; "8" as text works.
    push(alice, QJsonObject{{u"type"_s, u"read"_s},
                            {u"chat_id"_s, world.chatId()},
                            {u"user_id"_s, alice.uuid},
                            {u"msg_seq"_s, 8}});
    push(alice, QJsonObject{{u"type"_s, u"read_receipt"_s},
                            {u"chat_id"_s, world.chatId()},
                            {u"user_id"_s, bob.uuid},
                            {u"msg_seq"_s, u"x"_s}});
    // A chat id that is no string breaks the frame's kinds: dropped.
    push(alice,
         QJsonObject{
             {u"type"_s, u"read"_s}, {u"chat_id"_s, chat}, {u"user_id"_s, bob.uuid}, {u"msg_seq"_s, 8}});
    // One wait serves the three frames above. Row 8 still being delivered shows that none of them
    // was applied, since each of the two naming 8 would have made it read.
    world.settle([] { return false; }, 300);
    QCOMPARE(statusOf(8), MessageStatus::delivered);
    push(alice, QJsonObject{{u"type"_s, u"read_receipt"_s},
                            {u"chat_id"_s, world.chatId()},
                            {u"user_id"_s, bob.uuid},
                            {u"msg_seq"_s, u"8"_s}});
    QVERIFY(world.settle([&] { return statusOf(8) == MessageStatus::read; }));
}

void TstMessageLiveEvents::editsAndReactions() {
    LiveWorld& world = *m_world;
    LiveClient& alice = world.alice();
    LiveClient& bob = world.bob();
    testing::FakeService& service = world.service();
    // sendTextMessage answers with an optional error, so nullopt means that it was sent.
    QCOMPARE(world.await(bob.notifier().sendTextMessage(u"first"_s, false, false)), std::nullopt);
    QVERIFY(world.advanceUntil([&] { return alice.rows().size() == 1; }));
    const QString id = alice.rows().first().id;
    const Timestamp createdAt = alice.rows().first().createdAt;
    // Gives an empty item while the row is not in the database yet, so the waits below can compare
    // its fields without indexing at -1.
    const auto stored = [&]() -> MessageItem {
        const QList<MessageItem> rows = world.storedRows(alice);
        const qsizetype at = indexOf(rows, id);
        return at < 0 ? MessageItem() : rows[at];
    };

    // Object form: the server's copy, its creation time kept, stored.
    world.env.clock.advance(5s);
    QVERIFY(world.await(bob.chat().editMessage(world.chatId(), id, u"second"_s)).code() == 0);
    QVERIFY(world.advanceUntil([&] { return alice.rows().first().content == u"second"_s; }));
    QVERIFY(alice.rows().first().isEdited);
    // An edit must not alter the creation time: the list is ordered by it where seqs do not
    // decide, and the clock has moved 5 s since the message was sent.
    QCOMPARE(alice.rows().first().createdAt, createdAt);
    QVERIFY(world.advanceUntil([&] { return stored().content == u"second"_s; }));

    // Flat form of a text: content, flag and time, stored.
    testing::setFlatEditFrames(service, true);
    world.env.clock.advance(5s);
    // The flat frame leads to an edit time taken on arrival. It can't be predicted exactly, so the
    // test notes the time before the edit and accepts a value between that and now.
    const Timestamp editing = world.env.clock.now();
    QVERIFY(world.await(bob.chat().editMessage(world.chatId(), id, u"third"_s)).code() == 0);
    QVERIFY(world.advanceUntil([&] { return alice.rows().first().content == u"third"_s; }));
    // The moment the frame came: the clock moves while the test waits for it.
    const std::optional<Timestamp> editedAt = alice.rows().first().editedAt;
    QVERIFY(editedAt && *editedAt >= editing && *editedAt <= world.env.clock.now());
    QVERIFY(*editedAt > createdAt);
    QVERIFY(world.advanceUntil([&] { return stored().content == u"third"_s && stored().isEdited; }));

    // Flat form for an image row: the server's copy is fetched instead.
    const QJsonObject image =
        wire(u"img-1"_s, 2, bob.uuid, 2,
             QJsonObject{{u"media"_s, QJsonObject{{u"url"_s, u"https://cdn.example.com/i.png"_s}}}},
             world.env.clock.now());
    alice.notifier().handleRealtimeMessage(LiveWorld::message(image), u"test"_s);
    // The image arrives as seq 2 and could itself set off a catch-up. That has to be over before
    // the requests are cleared, because the sync request awaited below must stem from the edit.
    QVERIFY(world.advanceUntil([&] { return !alice.notifier().isDeltaSyncing(); }));
    service.clearRequests();
    push(alice, QJsonObject{{u"type"_s, u"message_edited"_s},
                            {u"chat_id"_s, world.chatId()},
                            {u"msg_id"_s, u"img-1"_s},
                            {u"new_content"_s, u"https://cdn.example.com/j.png"_s}});
    QVERIFY(world.advanceUntil([&] { return !service.requestsTo(kSyncPath, "POST").isEmpty(); }));
    // The text in new_content must not end up as the address of the image: for rows that are not
    // text the flat frame is just a hint to fetch the server's copy.
    QCOMPARE(alice.rows()[indexOf(alice.rows(), u"img-1"_s)].mediaUrl,
             std::optional<QString>(u"https://cdn.example.com/i.png"_s));

    // Reactions: "add" twice leaves one, "remove" removes it; both stored.
    const auto reactions = [&] { return alice.rows()[indexOf(alice.rows(), id)].reactions; };
    QCOMPARE(world.await(bob.chat().addReaction(world.chatId(), id, u"👍"_s)).code(), 0);
    QCOMPARE(world.await(bob.chat().addReaction(world.chatId(), id, u"👍"_s)).code(), 0);
    QVERIFY(world.advanceUntil([&] { return reactions().size() == 1; }));
    // A second copy of the reaction might arrive after the first; the wait gives it time before
    // the size is checked again.
    world.settle([] { return false; }, 200);
    QCOMPARE(reactions().size(), 1);
    QCOMPARE(reactions().first().userId, bob.uuid);
    QCOMPARE(reactions().first().userName, u"Nick bob"_s);
    // The sender's name and id were checked on the list; the stored row must have gained the
    // reaction as well, or it would be lost on reopening.
    QVERIFY(world.advanceUntil([&] { return stored().reactions.size() == 1; }));
    QCOMPARE(world.await(bob.chat().removeReaction(world.chatId(), id, u"👍"_s)).code(), 0);
    QVERIFY(world.advanceUntil([&] { return reactions().isEmpty() && stored().reactions.isEmpty(); }));
}

void TstMessageLiveEvents::recallSurvivesReopening() {
    LiveWorld& world = *m_world;
    LiveClient& alice = world.alice();
    LiveClient& bob = world.bob();
    struct Language {
        app::AppLanguage language;
        QString text;
    };
    // One message is recalled under each language, so the stored rows end up with three different
    // texts.
    const QList<Language> languages{{app::AppLanguage::zhCN, u"此消息已撤回"_s},
                                    {app::AppLanguage::zhTW, u"此訊息已撤回"_s},
                                    {app::AppLanguage::en, u"This message was revoked"_s}};
    QStringList ids;
    for (const Language& language : languages) {
        QCOMPARE(world.await(bob.notifier().sendTextMessage(u"secret"_s, false, false)), std::nullopt);
        // The newest row comes first, so this is the message just sent.
        const QString id = bob.rows().first().id;
        ids.append(id);
        QVERIFY(world.advanceUntil([&] { return indexOf(alice.rows(), id) >= 0; }));
        // Set before the recall, because the replacement text is made in the language in force
        // when the frame is handled.
        app::AppLocalizations::setCurrentLanguage(language.language);
        QCOMPARE(world.await(bob.chat().revokeMessage(world.chatId(), id)).code(), 0);
        QVERIFY(world.advanceUntil([&] { return alice.rows()[indexOf(alice.rows(), id)].isDeleted; }));
        const MessageItem recalled = alice.rows()[indexOf(alice.rows(), id)];
        QCOMPARE(recalled.content, language.text);
        QCOMPARE(recalled.revokedBy, std::optional<QString>(bob.uuid));
    }
    // The list is reopened in English, yet the checks below expect the Chinese texts unchanged.
    // That shows the text was stored with the row and is not made again on loading.
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);

    // Reopened from the database alone: the server's page fails.
    alice.list = {};
    // The order matters. The watch is let go first and the provider invalidated, so that the next
    // watch builds a new list; the memory window is cleared and the list path made to fail before
    // that, which leaves the database as the single source.
    alice.container->invalidate(app::messageListProvider(world.chatId()));
    app::MessageMemoryWindowCache::clear();
    world.service().scriptCode(u"/api/v1/message/list"_s, 500, u"down"_s, testing::Script::kPersistent);
    alice.list = alice.container->watch(app::messageListProvider(world.chatId()));
    world.await(alice.notifier().initialize());
    for (int i = 0; i < ids.size(); ++i) {
        const qsizetype at = indexOf(alice.rows(), ids[i]);
        QVERIFY(at >= 0);
        // The ids and languages were collected in step, so index i pairs a message with the text
        // it was given at recall.
        QCOMPARE(alice.rows()[at].content, languages[i].text);
        QVERIFY(alice.rows()[at].isDeleted);
    }
}

void TstMessageLiveEvents::historyClearAndBurnedMessages() {
    LiveWorld& world = *m_world;
    LiveClient& alice = world.alice();
    LiveClient& bob = world.bob();
    // Incoming burn rows 38 to 42, and 39 only in the database.
    QList<MessageItem> rows;
    // Five burn rows from 42 down to 38 and the plain one below make six, all incoming, so it is
    // Alice's own reading that burns them.
    for (int seq = 42; seq >= 38; --seq) {
        MessageItem item = row(alice, u"b%1"_s.arg(seq), seq, false);
        item.burnAfterRead = true;
        rows.append(item);
    }
    rows.append(row(alice, u"plain-1"_s, 1, false));
    seed(alice, rows);
    QCOMPARE(alice.rows().size(), 6);
    // Alice's reading up to 40 burns 38, 39 and 40. Rows 41 and 42 lie above it, and plain-1 with
    // seq 1 lies below but carries no burn flag, so three rows stay.
    testing::announceMessageBurned(world.service(), world.chatId().toLongLong(), alice.userId, 40);
    // The burned ids are read from the database on the message store's worker: real time.
    QVERIFY(world.settle([&] { return alice.rows().size() == 3; }));
    for (const QString& gone : {u"b38"_s, u"b39"_s, u"b40"_s}) {
        QCOMPARE(indexOf(alice.rows(), gone), -1);
        QCOMPARE(indexOf(world.storedRows(alice), gone), -1);
    }
    QVERIFY(indexOf(alice.rows(), u"b41"_s) >= 0);
    QVERIFY(indexOf(alice.rows(), u"plain-1"_s) >= 0);
    // Another user's burn announcement is not Alice's.
    testing::announceMessageBurned(world.service(), world.chatId().toLongLong(), bob.userId, 42);

    // A delete keeps its id in the preferences; the clear empties list and database only.
    world.await(alice.notifier().deleteMessage(u"plain-1"_s));
    Preferences& preferences = alice.container->read(app::preferencesProvider);
    const QStringList keys = preferences.keys();
    QString deletedKey;
    for (const QString& key : keys) {
        // The full key is not spelled out here, so the entry is found by its prefix; it exists
        // once the delete has been recorded.
        if (key.startsWith(u"deleted_messages_"_s))
            deletedKey = key;
    }
    QVERIFY(!deletedKey.isEmpty());
    const QString deletedBefore = preferences.getStringList(deletedKey).join(u",");
    QVERIFY(deletedBefore.contains(u"plain-1"_s));
    QCOMPARE(world.await(bob.chat().clearChatHistoryForBoth(world.chatId())).code(), 0);
    // The clear was ordered by Bob, and Alice's list empties on the frame alone, including rows 41
    // and 42, which the burn had left.
    QVERIFY(world.advanceUntil([&] { return alice.rows().isEmpty(); }));
    QVERIFY(world.advanceUntil([&] { return world.storedRows(alice).isEmpty(); }));
    // The list of deleted ids has to outlive the clear, or a message Alice removed could come back
    // with a later load.
    QCOMPARE(preferences.getStringList(deletedKey).join(u","), deletedBefore);
    // A window left in memory would show the cleared rows again the next time the chat is opened.
    QVERIFY(app::MessageMemoryWindowCache::read(alice.uuid, world.chatId()).isEmpty());
}

void TstMessageLiveEvents::walletStatusRefresh() {
    LiveWorld& world = *m_world;
    LiveClient& alice = world.alice();
    int refreshes = 0;
    QObject listener;
    const QMetaObject::Connection connection =
        alice.container->read(app::walletBubbleRefreshNotifierProvider).addListener(&listener, [&refreshes] {
            ++refreshes;
        });
    // Type 99 is the wire number of the system messages here. The same text is tried as type 1
    // further down to show that the kind of message counts, not just its words.
    const auto system = [&](const QString& id, qint64 seq, const QString& text) {
        alice.notifier().handleRealtimeMessage(
            LiveWorld::message(
                wire(id, seq, world.bob().uuid, 99, QJsonObject{{u"text"_s, text}}, world.env.clock.now())),
            u"test"_s);
    };
    // The wallet event is recognised in two forms: by the type field inside a JSON text, as here,
    // and by the words of a plain sentence, as in the next message.
    system(u"s1"_s, 1, uR"({"type":"red_packet_claimed","text":"Bob opened your packet"})"_s);
    QCOMPARE(refreshes, 1);
    system(u"s2"_s, 2, u"Your red packet expired"_s);
    QCOMPARE(refreshes, 2);
    system(u"s3"_s, 3, u"Bob joined"_s);
    // A plain text message with the same words is no wallet event.
    alice.notifier().handleRealtimeMessage(
        LiveWorld::message(wire(u"t4"_s, 4, world.bob().uuid, 1, QJsonObject{{u"text"_s, u"expired"_s}},
                                world.env.clock.now())),
        u"test"_s);
    // Covers two messages at once: the system notice about Bob joining, and the ordinary text
    // saying "expired". Neither may raise the count from 2.
    QCOMPARE(refreshes, 2);
    app::WalletBubbleRefreshNotifier::removeListener(connection);
    // The same kind of text raised the count before, so an unchanged 2 proves that the listener is
    // gone.
    system(u"s5"_s, 5, u"expired"_s);
    QCOMPARE(refreshes, 2);
}

void TstMessageLiveEvents::disposalRemovesEveryHandler() {
    LiveWorld& world = *m_world;
    LiveClient& alice = world.alice();
    app::WebSocketService& ws = alice.container->read(app::webSocketServiceProvider);
    // The baseline includes the handlers of Alice's own open list, which is why the count is
    // expected to fall one below it once that list is disposed.
    QHash<QString, int> withList;
    for (const QString& type : kFrameTypes)
        withList.insert(type, ws.handlerCount(type));

    // A hundred notifiers of other chats come and go.
    for (int i = 0; i < 100; ++i) {
        // Constructing a notifier is enough to register its handlers; the count is one higher
        // before anything was loaded.
        app::MessageListNotifier other(u"other-%1"_s.arg(i), alice.uuid, alice.listServices());
        QCOMPARE(ws.handlerCount(u"message_burned"_s), withList.value(u"message_burned"_s) + 1);
        other.dispose();
    }
    for (const QString& type : kFrameTypes)
        QCOMPARE(ws.handlerCount(type), withList.value(type));

    // After dispose no frame reaches the list, and none of its handlers stays.
    alice.notifier().dispose();
    // Exactly one less per type: the list held one handler for each and gives each back, and
    // handlers that belong to others stay registered.
    for (const QString& type : kFrameTypes)
        QCOMPARE(ws.handlerCount(type), withList.value(type) - 1);
    const QString chat = world.chatId();
    for (const QString& type : kFrameTypes) {
        // One body carries the fields of the different frame types together, so the same loop can
        // send each type. push also confirms that Alice's connection is still open, so it is the
        // missing handlers that keep the list empty.
        push(alice,
             QJsonObject{{u"type"_s, type},
                         {u"chat_id"_s, chat},
                         {u"user_id"_s, world.bob().uuid},
                         {u"msg_seq"_s, 5},
                         {u"msg_id"_s, u"x"_s},
                         {u"message"_s, wire(u"late"_s, 5, world.bob().uuid, 1,
                                             QJsonObject{{u"text"_s, u"late"_s}}, world.env.clock.now())}});
    }
    world.settle([] { return false; }, 300);
    QVERIFY(alice.rows().isEmpty());
}

void TstMessageLiveEvents::readersNeverFindTheListTakenAway() {
    LiveWorld& world = *m_world;
    LiveClient& alice = world.alice();
    app::MessageListNotifier& list = alice.notifier();
    const auto text = [&](const QString& id, qint64 seq) {
        return LiveWorld::message(
            wire(id, seq, world.bob().uuid, 1, QJsonObject{{u"text"_s, id}}, world.env.clock.now()));
    };
    // Puts one row in place first, so that a list emptied during a change would show as a size
    // below start.
    list.handleRealtimeMessage(text(u"r1"_s, 1), u"test"_s);
    const qsizetype start = list.messages().size();
    QVERIFY(start >= 1);

    // A listener reads the list and the memory window at every change, and the first time
    // applies another message from inside its own notification.
    QList<qsizetype> listSizes;
    QList<qsizetype> windowSizes;
    bool reentered = false;
    const QMetaObject::Connection reader = connect(&list, &NotifierBase::stateChanged, this, [&] {
        listSizes.append(list.messages().size());
        windowSizes.append(app::MessageMemoryWindowCache::read(alice.uuid, world.chatId()).size());
        // exchange sets the flag before the nested call. The nested message triggers this listener
        // again, and with the flag set later it would go on adding messages to itself.
        if (!std::exchange(reentered, true))
            list.handleRealtimeMessage(text(u"r3"_s, 3), u"test"_s);
    });
    list.handleRealtimeMessage(text(u"r2"_s, 2), u"test"_s);
    disconnect(reader);

    QVERIFY(reentered);
    QVERIFY(!listSizes.isEmpty());
    for (qsizetype i = 0; i < listSizes.size(); ++i) {
        // Each recorded size must exceed the start: the change for r2 shows start + 1 and the
        // nested one for r3 start + 2. A size at or below start would mean that the rows were away
        // while listeners were told.
        QVERIFY2(listSizes[i] > start, qPrintable(u"change %1 saw %2 rows"_s.arg(i).arg(listSizes[i])));
        // Another list opened at that moment would begin from the memory window, so it has to
        // agree with the published list at each change.
        QCOMPARE(windowSizes[i], listSizes[i]);
    }
    // Both messages survive the nesting: the outer change must not write back a list it took
    // before r3 was added.
    QCOMPARE(list.messages().size(), start + 2);
    QCOMPARE(list.messages().at(0).id, u"r3"_s);
    QCOMPARE(list.messages().at(1).id, u"r2"_s);
}

// MessageListRealtime on its own: of the frames Alice receives, only those of this chat from the
// right user become events, in order; after dispose none does.
void TstMessageLiveEvents::realtimePartReportsOnlyWhatConcernsTheChat() {
    LiveWorld& world = *m_world;
    LiveClient& alice = world.alice();
    LiveClient& bob = world.bob();
    const QString chat = world.chatId();
    // Runs beside the handlers of Alice's open list on the same socket service. The signals are
    // recorded as text, so kind, value and order can be checked in a single comparison.
    app::MessageListRealtime realtime(chat, alice.uuid, alice.listServices().webSocketService, alice.chat());
    QStringList events;
    connect(&realtime, &app::MessageListRealtime::readUpTo, this,
            [&](qint64 seq) { events.append(u"read "_s + QString::number(seq)); });
    connect(&realtime, &app::MessageListRealtime::deliveredUpTo, this,
            [&](qint64 seq) { events.append(u"delivered "_s + QString::number(seq)); });
    connect(&realtime, &app::MessageListRealtime::burnedUpTo, this,
            [&](qint64 seq) { events.append(u"burned "_s + QString::number(seq)); });
    connect(&realtime, &app::MessageListRealtime::messageRevoked, this,
            [&](const QString& id, const std::optional<QString>& by) {
                events.append(u"revoked "_s + id + u" by "_s + by.value_or(u"-"_s));
            });
    connect(&realtime, &app::MessageListRealtime::historyCleared, this, [&] { events.append(u"cleared"_s); });
    // A longer id with the real one as its beginning, so a match by prefix would be caught as
    // well.
    const QString other = chat + u"0"_s;
    const auto frame = [](const QString& type, const QString& chatId, const QString& user, qint64 seq) {
        return QJsonObject{
            {u"type"_s, type}, {u"chat_id"_s, chatId}, {u"user_id"_s, user}, {u"msg_seq"_s, seq}};
    };
    push(alice, frame(u"read"_s, chat, alice.uuid, 9));  // another device of Alice
    push(alice, frame(u"read"_s, other, bob.uuid, 9));
    push(alice, frame(u"read_receipt"_s, chat, bob.uuid, 4));
    // Receipts count when they come from the other person. Alice's own uuid marks another device
    // of hers, so 9 must not appear.
    push(alice, frame(u"delivered"_s, chat, alice.uuid, 9));
    push(alice, frame(u"message_delivered"_s, chat, bob.uuid, 3));
    push(alice, frame(u"message_burned"_s, chat, bob.uuid, 9));  // Bob's own burn
    // Burning works the other way round from receipts: it is the reader's own announcement that
    // removes messages, so here Alice's uuid is the one accepted and Bob's, above, is not.
    push(alice, frame(u"message_burned"_s, chat, alice.uuid, 2));
    push(alice, QJsonObject{{u"type"_s, u"message_revoked"_s}, {u"chat_id"_s, other}, {u"msg_id"_s, u"x"_s}});
    // Without a revoker_id the event carries an empty optional, recorded as "-"; the next frame
    // names Bob and has him passed on.
    push(alice, QJsonObject{{u"type"_s, u"message_revoked"_s}, {u"chat_id"_s, chat}, {u"msg_id"_s, u"m1"_s}});
    push(alice, QJsonObject{{u"type"_s, u"message_revoked"_s},
                            {u"chat_id"_s, chat},
                            {u"msg_id"_s, u"m2"_s},
                            {u"revoker_id"_s, bob.uuid}});
    push(alice, QJsonObject{{u"type"_s, u"chat_history_cleared"_s}, {u"chat_id"_s, other}});
    push(alice, QJsonObject{{u"type"_s, u"chat_history_cleared"_s}, {u"chat_id"_s, chat}});
    const QStringList expected{
        u"read 4"_s, u"delivered 3"_s, u"burned 2"_s, u"revoked m1 by -"_s, u"revoked m2 by "_s + bob.uuid,
        u"cleared"_s};
    // The clearing of this chat is the last frame sent and the last event expected, so once six
    // events are there the earlier frames have had their turn.
    QVERIFY(world.settle([&] { return events.size() >= expected.size(); }));
    QCOMPARE(events, expected);

    realtime.dispose();
    // The same kind of frame from Bob gave "read 4" before. Sent after dispose it must add
    // nothing, and the wait allows for its delivery.
    push(alice, frame(u"read"_s, chat, bob.uuid, 10));
    world.settle([] { return false; }, 300);
    QCOMPARE(events, expected);
}

ZUVARO_TEST_MAIN(TstMessageLiveEvents)
#include "tst_message_live_events.moc"
