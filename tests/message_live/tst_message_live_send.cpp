// Optimistic text sending between two clients over the service double: the optimistic row,
// the request body, the answer, the other side's copy, the outcomes of every answer, the
// offline queue end to end, and the own echo arriving before the answer.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/offline_queue/offline_message_queue.h"
#include "app/core/services/offline_queue/offline_message_queue_provider.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/chat/providers/message_list_text_sender.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"
#include "tests/support/fake_routes.h"
#include "tests/support/message_live_world.h"
#include "tests/support/test_class_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using app::MessageStatus;

namespace {

// Scripts, recorded requests and the log check in sendOutcomes all match on this one path. The log
// check expects a line to end with it, so a query string added to the request would break that
// count.
const QString kSendPath = u"/api/v1/message/send"_s;

// What the client's own offline queue holds.
QList<app::OfflineMessage> queuedTexts(LiveClient& client) {
    // Reads through the client's container, so a test sees the same queue the client fills and
    // empties by itself.
    return client.container->read(app::offlineMessageQueueProvider).messages();
}

}  // namespace

// Runs text sends of one client, mostly through its message list notifier and twice through a bare
// MessageTextSender, against a scripted service. A test sets up the answer or the connection
// first, starts the send, then moves the world on until a condition holds. After that it compares
// the places a message can be: the row in the list, the row in the database, the offline queue and
// the service's store. The world is rebuilt around each test function and data row, so scripts and
// queued texts do not leak from one into the next.
class TstMessageLiveSend : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The language is fixed because sendOutcomes compares the error for an anonymous send while
    // offline with its literal English text.
    void initTestCase() { app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en); }
    void init();
    void cleanup() { m_world.reset(); }

    void textReachesBothSides_data();
    void textReachesBothSides();
    void answerRekeysRowAndDatabase();
    void sendOutcomes_data();
    void sendOutcomes();
    void echoBeforeAnswerLeavesNothingToDo();
    void offlineQueueEndToEnd();
    void textSenderOutcomes_data();
    void textSenderOutcomes();
    void textSenderQueuesWithItsFlags();

private:
    std::unique_ptr<LiveWorld> m_world;
};

void TstMessageLiveSend::init() {
    m_world = std::make_unique<LiveWorld>();
    // A failed check here makes Qt Test skip the test function, so the tests can use m_world
    // without looking at it first.
    QVERIFY(m_world->start());
}

void TstMessageLiveSend::textReachesBothSides_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("plain") << u"plain"_s;
    QTest::newRow("strict") << u"strict"_s;
}

void TstMessageLiveSend::textReachesBothSides() {
    QFETCH(QString, mode);
    LiveWorld& world = *m_world;
    testing::setMessageCryptoMode(world.service(), mode);
    LiveClient& alice = world.alice();
    LiveClient& bob = world.bob();
    // The cup is a character outside ASCII, so the text also has to survive encoding on its way to
    // the other side.
    const QString secret = u"meet at seven ☕"_s;

    // The answer waits until the test has looked at the optimistic row.
    world.service().scriptHoldAnswer(kSendPath);
    app::MessageListNotifier::TextSendOptions options;
    // The list is set but empty, and the request then has to leave the key out altogether, as
    // checked on the body below.
    options.mentions = QStringList();
    options.replyTo = app::MessageItem::ReplyInfo{u"m-old"_s, u"Nick bob"_s, u"the quote"_s};
    // The task runs up to its first wait inside this call. The world is not advanced before the
    // next checks, so the row has to be in the list and in the database before the send waits for
    // the network.
    auto pending = startTask(alice.notifier().sendTextMessage(secret, false, false, options));

    QCOMPARE(alice.rows().size(), 1);
    // A copy, because the list changes when the answer comes and the id is still needed for
    // comparison with the request, the final row and bob's copy.
    const app::MessageItem row = alice.rows().first();
    QCOMPARE(row.status, MessageStatus::sending);
    // 36 is the length of a UUID as text without braces: 32 hex digits and 4 hyphens. The id is
    // made on the client, before the service knows of the message.
    QCOMPARE(row.id.size(), 36);
    QCOMPARE(row.senderName, u"Me"_s);
    // Zero stands for a row the service has not numbered yet; after the answer the number must be
    // above zero.
    QCOMPARE(row.seq, 0);
    QCOMPARE(row.createdAt, world.env.clock.now());
    const QList<app::MessageItem> storedEarly = world.storedRows(alice);
    QCOMPARE(storedEarly.size(), 1);
    QCOMPARE(storedEarly.first().id, row.id);

    // A held answer means the request has arrived and been recorded, so the body can be read while
    // the client still waits.
    QVERIFY(world.advanceUntil([&] { return world.service().heldAnswerCount() == 1; }));
    const QJsonObject body = world.service().requestsTo(kSendPath, "POST").constLast().jsonObject();
    // Going through QVariant accepts the chat id as a JSON number or as a string; toString() on
    // the JSON value would give an empty string for a number.
    QCOMPARE(body.value(u"chat_id").toVariant().toString(), world.chatId());
    QCOMPARE(body.value(u"type").toInt(), 1);
    QCOMPARE(body.value(u"msg_id").toString(), row.id);
    QVERIFY(!body.contains(u"mentions"));
    if (mode == u"plain"_s) {
        QCOMPARE(body.value(u"content").toObject().value(u"text").toString(), secret);
        const QJsonObject reply = body.value(u"reply_to").toObject();
        // Passes for a key that is absent as well as for an empty string, since both read as an
        // empty QString. The reply was built from an id, a name and a quote, without a sender id.
        QCOMPARE(reply.value(u"sender_id").toString(), QString());
        QCOMPARE(reply.value(u"msg_id").toString(), u"m-old"_s);
    } else {
        // Strict: only the encrypted form travels and the double keeps it as it came.
        QVERIFY(!body.contains(u"content"));
        QVERIFY(body.value(u"e2ee").isObject());
        const QJsonObject kept = world.service().store().messages(world.chatId().toLongLong()).constLast();
        // toJson() writes UTF-8 and does not escape the cup, so searching for the UTF-8 bytes of
        // the text would find it anywhere in the stored message.
        QVERIFY(!QJsonDocument(kept).toJson().contains(secret.toUtf8()));
    }

    world.service().releaseHeldAnswers();
    QVERIFY(world.advanceUntil([&] { return pending->done(); }));
    // The outer value is the finished task's result, the inner optional is the error; an empty
    // inner one means the send succeeded.
    QCOMPARE(*pending->value, std::nullopt);
    QCOMPARE(alice.rows().size(), 1);
    QCOMPARE(alice.rows().first().id, row.id);
    QCOMPARE(alice.rows().first().status, MessageStatus::sent);
    QVERIFY(alice.rows().first().seq > 0);
    // The database is polled rather than read once, so the test does not depend on the write being
    // finished when the send returns.
    QVERIFY(world.advanceUntil([&] {
        const QList<app::MessageItem> stored = world.storedRows(alice);
        return stored.size() == 1 && stored.first().seq > 0 && stored.first().status == MessageStatus::sent;
    }));

    // Bob's open list gets it once, also when the chat list hands it over again.
    QVERIFY(world.advanceUntil([&] { return bob.rows().size() == 1; }));
    const app::MessageItem received = bob.rows().first();
    QCOMPARE(received.id, row.id);
    QCOMPARE(received.content, secret);
    QVERIFY(!received.isOutgoing);
    const QJsonObject relayed = world.service().store().messages(world.chatId().toLongLong()).constLast();
    QJsonObject asSent = relayed;
    // The chat id is put in as text, the form the client uses, before the stored message is parsed
    // a second time as an incoming one.
    asSent.insert(u"chat_id"_s, world.chatId());
    const std::optional<app::Message> again = world.await(bob.chat().parseIncomingMessage(asSent));
    QVERIFY(again);
    // Same message id, different source: the notifier has to recognise the id and add neither a
    // second row nor a second database entry.
    bob.notifier().handleRealtimeMessage(*again, u"chat_list_bridge"_s);
    QCOMPARE(bob.rows().size(), 1);
    QCOMPARE(world.storedRows(bob).size(), 1);
    QCOMPARE(world.storedRows(bob).first().content, secret);
}

// The client's own id must give way to the service's in both places. If the answer were added
// instead of replacing the optimistic row, the list or the database would hold two entries, which
// the size checks catch.
void TstMessageLiveSend::answerRekeysRowAndDatabase() {
    LiveWorld& world = *m_world;
    LiveClient& alice = world.alice();
    // A service that numbers the message under an id of its own.
    const QJsonObject server{{u"msg_id"_s, u"srv-77"_s},
                             {u"chat_id"_s, world.chatId()},
                             {u"seq"_s, 77},
                             {u"sender_id"_s, alice.uuid},
                             {u"sender_name"_s, u"Nick alice"_s},
                             {u"type"_s, 1},
                             {u"content"_s, QJsonObject{{u"text"_s, u"hi"_s}}},
                             {u"created_at"_s, world.env.clock.now().toIso8601Utc()}};
    // The scripted answer has the usual envelope, code 0 with the whole message under data, so the
    // client takes it as a normal success.
    world.service().scriptRaw(
        kSendPath, 200,
        QJsonDocument(QJsonObject{{u"code"_s, 0}, {u"message"_s, u"ok"_s}, {u"data"_s, server}}).toJson(),
        "application/json");
    const std::optional<QString> error = world.await(alice.notifier().sendTextMessage(u"hi"_s, false, false));
    QCOMPARE(error, std::nullopt);
    QCOMPARE(alice.rows().size(), 1);
    QCOMPARE(alice.rows().first().id, u"srv-77"_s);
    QCOMPARE(alice.rows().first().seq, 77);
    QCOMPARE(alice.rows().first().status, MessageStatus::sent);
    const QList<app::MessageItem> stored = world.storedRows(alice);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().id, u"srv-77"_s);
}

void TstMessageLiveSend::sendOutcomes_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("anonymous");
    QTest::addColumn<MessageStatus>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("queued");
    // Times the send itself puts the request on the wire: the REST client repeats a connection
    // error three times. (Below that, Qt's network stack may send a dropped request once more on
    // a fresh connection; the double sees those too.)
    QTest::addColumn<int>("attempts");

    // An empty error expects no error text; the test reads an absent result as an empty string, so
    // the two are not told apart.
    const QString none;
    QTest::newRow("code 0 with data") << u"ok"_s << true << MessageStatus::sent << none << false << 1;
    // Refusals with a code of their own are final: the service's text comes back as the error, the
    // row stays failed and nothing is queued. Answers the client cannot use, further down, give no
    // error and queue a copy instead.
    QTest::newRow("code 1001") << u"1001"_s << true << MessageStatus::failed << u"not allowed here"_s << false
                               << 1;
    QTest::newRow("code 460") << u"460"_s << false << MessageStatus::failed << u"not allowed here"_s << false
                              << 1;
    QTest::newRow("code 0 without data") << u"empty"_s << true << MessageStatus::failed << none << true << 1;
    QTest::newRow("code -1") << u"garbage"_s << true << MessageStatus::failed << none << true << 1;
    QTest::newRow("dropped before it was stored")
        << u"drop"_s << true << MessageStatus::failed << none << true << 4;
    // The service has it and its echo came: the lost answer changes nothing.
    QTest::newRow("answer dropped after it was stored")
        << u"dropAnswer"_s << true << MessageStatus::sent << none << false << 4;
    // Both offline rows leave sendOutcomes early. Their status, queued and attempts values are not
    // compared; the offline branch states its expectations itself.
    QTest::newRow("offline") << u"offline"_s << false << MessageStatus::sending << none << true << 0;
    QTest::newRow("anonymous offline")
        << u"offline"_s << true << MessageStatus::sending
        << u"Anonymous messages require a network connection. Please reconnect and try again."_s << false
        << 0;
}

// Sends one burn-after-read text under the scripted answer and follows it to its end. A row that
// fails with a queued copy is expected to go on to sent, so the test checks the whole sequence of
// statuses and not just the last one.
void TstMessageLiveSend::sendOutcomes() {
    QFETCH(QString, answer);
    QFETCH(bool, anonymous);
    QFETCH(MessageStatus, status);
    QFETCH(QString, error);
    QFETCH(bool, queued);
    QFETCH(int, attempts);
    LiveWorld& world = *m_world;
    LiveClient& alice = world.alice();
    testing::FakeService& service = world.service();
    // Exactly the bad answers the send meets; the queued copy, sent again at once while online,
    // is answered as usual.
    if (answer == u"1001"_s || answer == u"460"_s)
        service.scriptCode(kSendPath, answer.toInt(), u"not allowed here"_s);
    else if (answer == u"empty"_s)
        service.scriptRaw(kSendPath, 200, R"({"code":0,"message":"ok","data":null})", "application/json");
    else if (answer == u"garbage"_s)
        service.scriptRaw(kSendPath, 200, "<html>busy</html>", "text/html");
    // Every attempt of the send, and Qt's resend of each, meets the drop; it ends when the send
    // gives up (the row fails), before the queued copy goes out.
    int dropScript = 0;
    if (answer == u"drop"_s) {
        testing::Script drop;
        drop.path = kSendPath;
        drop.drop = true;
        drop.times = testing::Script::kPersistent;
        // The id is kept so the script can be taken away again; zero means there is none to
        // remove.
        dropScript = service.addScript(drop);
    } else if (answer == u"dropAnswer"_s) {
        testing::Script drop;
        drop.path = kSendPath;
        drop.dropAnswer = true;
        drop.times = testing::Script::kPersistent;
        dropScript = service.addScript(drop);
    } else if (answer == u"offline"_s) {
        world.setOnline(false);
    }
    // Every status the row shows, in order.
    QList<MessageStatus> seen;
    // Declared after the variables the lambda captures by reference, so it is destroyed first and
    // ends the connection before they go, also when a failing check returns early.
    QObject context;
    connect(&alice.notifier(), &app::MessageListNotifier::stateChanged, &context, [&] {
        if (alice.rows().isEmpty())
            return;
        const MessageStatus now = alice.rows().first().status;
        // The state can change while the status stays the same. Repeats are folded, so sending,
        // sending, failed is recorded as sending, failed.
        if (seen.isEmpty() || seen.constLast() != now)
            seen.append(now);
        if (now == MessageStatus::failed && dropScript != 0)
            service.removeScript(std::exchange(dropScript, 0));
    });

    // The capture has to start before the send, because the attempts are counted from the lines
    // logged from here on.
    const DiagnosticCapture log;
    const std::optional<QString> result =
        world.await(alice.notifier().sendTextMessage(u"hello"_s, anonymous, true));
    QCOMPARE(result.value_or(QString()), error);
    // Still needed for dropAnswer, where the row goes from sending to sent and the lambda never
    // sees a failure. For drop the id is already zero by now, so the script is not removed twice.
    if (dropScript != 0)
        service.removeScript(std::exchange(dropScript, 0));

    if (answer == u"offline"_s) {
        // Offline, the send must not even try the network. An anonymous text is turned down with
        // an error and leaves no trace, while an ordinary one stays as a sending row with a
        // matching copy in the queue.
        QVERIFY(service.requestsTo(kSendPath).isEmpty());
        if (anonymous) {
            QVERIFY(alice.rows().isEmpty());
            QVERIFY(world.storedRows(alice).isEmpty());
            QVERIFY(queuedTexts(alice).isEmpty());
            return;
        }
        QCOMPARE(alice.rows().first().status, MessageStatus::sending);
        const QList<app::OfflineMessage> inQueue = queuedTexts(alice);
        QCOMPARE(inQueue.size(), 1);
        const app::OfflineMessage& copy = inQueue.first();
        // The queued copy shares the row's id, which lets its later answer find the row.
        QCOMPARE(copy.id, alice.rows().first().id);
        QCOMPARE(copy.chatId, world.chatId());
        QCOMPARE(copy.content, std::optional<QString>(u"hello"_s));
        QCOMPARE(copy.accountId, alice.uuid);
        QCOMPARE(copy.burnAfterRead, true);
        QCOMPARE(copy.anonymous, anonymous);
        return;
    }

    QCOMPARE(alice.rows().size(), 1);
    const QString id = alice.rows().first().id;
    // A queued copy goes out and is answered: the row ends the server's message, once.
    const MessageStatus last = queued ? MessageStatus::sent : status;
    QVERIFY(world.advanceUntil([&] {
        const QList<app::MessageItem> stored = world.storedRows(alice);
        return queuedTexts(alice).isEmpty() && alice.rows().size() == 1 &&
               alice.rows().first().status == last && stored.size() == 1 && stored.first().status == last;
    }));
    QCOMPARE(alice.rows().first().id, id);
    // For garbage this is sending, failed, sent; for dropAnswer it is sending, sent, so four lost
    // answers must not show as a failure in between.
    const QList<MessageStatus> expected =
        queued ? QList<MessageStatus>{MessageStatus::sending, MessageStatus::failed, MessageStatus::sent}
               : QList<MessageStatus>{MessageStatus::sending, status};
    QCOMPARE(seen, expected);

    // The send's own attempts, then the queued copy's one, all under the row's id; nothing more.
    const QStringList lines = log.lines();
    // Counts what the REST client itself logged, which leaves out the resends Qt makes below it.
    // For drop that is 4 attempts plus 1 for the queued copy, 5 in all.
    const auto clientAttempts = std::count_if(lines.cbegin(), lines.cend(), [](const QString& line) {
        return line.startsWith(u"[API] POST "_s) && line.endsWith(kSendPath);
    });
    QCOMPARE(int(clientAttempts), attempts + (queued ? 1 : 0));
    const QList<testing::RecordedRequest> sends = service.requestsTo(kSendPath, "POST");
    // The service may see up to twice the logged attempts, one resend for each. With 5 logged,
    // anything from 5 to 10 requests passes; the message prints the actual number.
    QVERIFY2(sends.size() >= clientAttempts && sends.size() <= 2 * clientAttempts,
             qPrintable(QString::number(sends.size())));
    for (const testing::RecordedRequest& send : sends)
        QCOMPARE(send.jsonObject().value(u"msg_id").toString(), id);
    if (queued) {
        // The queued copy kept the flags (and went out for this account).
        const QJsonObject copy = sends.constLast().jsonObject();
        QCOMPARE(copy.value(u"anonymous").toBool(), anonymous);
        QCOMPARE(copy.value(u"burn_after_read").toBool(), true);
        QCOMPARE(copy.value(u"content").toObject().value(u"text").toString(), u"hello"_s);
        QVERIFY(!copy.contains(u"reply_to"));
    }
    // Repeats under one id must be stored once: dropAnswer makes at least four requests and still
    // leaves one message. A refused text leaves none.
    const qsizetype kept = service.store().messages(world.chatId().toLongLong()).size();
    QCOMPARE(kept, last == MessageStatus::sent ? 1 : 0);
}

void TstMessageLiveSend::echoBeforeAnswerLeavesNothingToDo() {
    LiveWorld& world = *m_world;
    LiveClient& alice = world.alice();
    // Holding the answer fixes the order: without it the answer could come first and the test
    // would not cover the echo at all.
    world.service().scriptHoldAnswer(kSendPath);
    auto pending = startTask(alice.notifier().sendTextMessage(u"echo first"_s, false, false));
    // The echo arrives while the answer is held and makes the row the server's copy.
    QVERIFY(world.advanceUntil([&] {
        return world.service().heldAnswerCount() == 1 && alice.rows().size() == 1 &&
               alice.rows().first().status == MessageStatus::sent;
    }));
    // The whole list is kept, so the comparison after the release notices a change in any field
    // that rows are compared by, not just in the status.
    const QList<app::MessageItem> afterEcho = alice.rows();
    QVERIFY(afterEcho.first().seq > 0);
    world.service().releaseHeldAnswers();
    QVERIFY(world.advanceUntil([&] { return pending->done(); }));
    QCOMPARE(*pending->value, std::nullopt);
    QCOMPARE(alice.rows(), afterEcho);
    QCOMPARE(world.service().store().messages(world.chatId().toLongLong()).size(), 1);
}

// Follows three texts written offline through a restart, the return of the connection and their
// delivery, then checks a message of a foreign chat and a queued text that the service refuses.
void TstMessageLiveSend::offlineQueueEndToEnd() {
    LiveWorld& world = *m_world;
    testing::FakeService& service = world.service();
    const qint64 chat = world.chatId().toLongLong();
    world.setOnline(false);
    QStringList ids;
    for (const QString& text : {u"one"_s, u"two"_s, u"three"_s}) {
        // Just the middle text has the flag, so a flag lost, or applied to the whole queue, shows
        // up in the delivered messages.
        const bool burn = text == u"two"_s;
        QCOMPARE(world.await(world.alice().notifier().sendTextMessage(text, false, burn)), std::nullopt);
        // The newest row stands first in the list, so after each send this is the id of the text
        // just written.
        ids.append(world.alice().rows().first().id);
        // Rows take their creation time from this clock; a second between them keeps the times
        // apart.
        world.env.clock.advance(1s);
    }
    QCOMPARE(queuedTexts(world.alice()).size(), 3);

    QVERIFY(world.restartAlice());
    // The reference is taken after the restart, so it names the client that is running now. The
    // loop above asks the world each time instead of keeping one.
    LiveClient& alice = world.alice();
    // The clock stands while the rows load: their age decides whether they still count as sending.
    QVERIFY(world.awaitStanding(alice.notifier().initialize()));
    QCOMPARE(alice.rows().size(), 3);
    for (const app::MessageItem& row : alice.rows())
        QCOMPARE(row.status, MessageStatus::sending);
    // The restarted client must know both the rows and the queue from what was saved, and being
    // offline it has delivered nothing yet.
    QCOMPARE(queuedTexts(alice).size(), 3);
    QVERIFY(service.store().messages(chat).isEmpty());

    // Going online is the only trigger; the test calls nothing on the queue to make it send.
    world.setOnline(true);
    QVERIFY(world.advanceUntil(
        [&] { return queuedTexts(alice).isEmpty() && service.store().messages(chat).size() == 3; }));
    const QList<QJsonObject> delivered = service.store().messages(chat);
    // Delivery follows the order of writing, one, two, three, although the list shows the newest
    // first.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(delivered[i].value(u"msg_id").toString(), ids[i]);
    QCOMPARE(delivered[1].value(u"burn_after_read").toBool(), true);
    QCOMPARE(delivered[0].value(u"burn_after_read").toBool(), false);
    QVERIFY(world.advanceUntil([&] {
        int sent = 0;
        // Counts rows that are sent, numbered and still under one of the original ids. Together
        // with the list size of 3 this rules out extra rows and changed ids.
        for (const app::MessageItem& row : alice.rows())
            sent += row.status == MessageStatus::sent && row.seq > 0 && ids.contains(row.id) ? 1 : 0;
        return alice.rows().size() == 3 && sent == 3;
    }));

    // A message of another chat changes nothing.
    const QList<app::MessageItem> before = alice.rows();
    // A delivered message with a different chat and id, so nothing but the notifier's own checks
    // keeps it out of this list.
    QJsonObject stranger = delivered[0];
    stranger.insert(u"chat_id"_s, u"999"_s);
    stranger.insert(u"msg_id"_s, u"elsewhere"_s);
    alice.notifier().markQueuedMessageSent(LiveWorld::message(stranger));
    QCOMPARE(alice.rows(), before);

    // A permanent refusal marks the row failed, in the list and in the database.
    world.setOnline(false);
    // Being queued while offline is not an error for the caller, so the result is empty here too;
    // the refusal shows up later, on the row.
    QCOMPARE(world.await(alice.notifier().sendTextMessage(u"four"_s, false, false)), std::nullopt);
    const QString refusedId = alice.rows().first().id;
    // Scripted before the connection returns, so the queue's request for this text meets the
    // refusal.
    service.scriptCode(kSendPath, 1001, u"refused"_s);
    world.setOnline(true);
    // An empty queue shows that the refused text was given up and is not waiting for another try.
    QVERIFY(world.advanceUntil([&] { return queuedTexts(alice).isEmpty(); }));
    QVERIFY(world.advanceUntil([&] {
        const QList<app::MessageItem> stored = world.storedRows(alice);
        // Looks for the row by id, because the three delivered rows are in the same list and stay
        // sent.
        const auto failed = [&](const QList<app::MessageItem>& rows) {
            return std::any_of(rows.cbegin(), rows.cend(), [&](const app::MessageItem& row) {
                return row.id == refusedId && row.status == MessageStatus::failed;
            });
        };
        return failed(alice.rows()) && failed(stored);
    }));
}

// MessageTextSender on its own, against the double: each send ends in exactly one signal.
void TstMessageLiveSend::textSenderOutcomes_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("signal");
    // Just the refusal returns a text. An undelivered message is reported by its signal alone,
    // with an empty result.
    QTest::addColumn<QString>("returned");
    QTest::newRow("sent") << u"ok"_s << u"sent"_s << QString();
    QTest::newRow("refused with the service's text") << u"1001"_s << u"refused"_s << u"not allowed here"_s;
    QTest::newRow("no usable answer") << u"garbage"_s << u"undelivered"_s << QString();
}

void TstMessageLiveSend::textSenderOutcomes() {
    QFETCH(QString, answer);
    QFETCH(QString, signal);
    QFETCH(QString, returned);
    LiveWorld& world = *m_world;
    LiveClient& alice = world.alice();
    if (answer == u"1001"_s)
        world.service().scriptCode(kSendPath, 1001, u"not allowed here"_s);
    else if (answer == u"garbage"_s)
        world.service().scriptRaw(kSendPath, 200, "<html>busy</html>", "text/html");
    // Built from alice's own chat service and queue but without her notifier, so nothing reacts to
    // the signals except the lambdas below.
    app::MessageTextSender sender(world.chatId(), alice.uuid, alice.chat(),
                                  alice.container->read(app::offlineMessageQueueProvider));
    const app::MessageItem row = sender.optimisticRow(u"hello"_s, true, std::nullopt);
    QCOMPARE(row.senderId, alice.uuid);
    QCOMPARE(row.chatId, world.chatId());
    QCOMPARE(row.status, MessageStatus::sending);
    QStringList seen;
    // The connections end with the local sender, so using the test object as context leaves none
    // behind for the next data row. A failing check inside a lambda returns from the lambda alone,
    // before the append, and the comparison of seen then fails as well.
    connect(&sender, &app::MessageTextSender::sent, this,
            [&](const QString& localId, const QString& serverId, qint64 seq) {
                QCOMPARE(localId, row.id);
                QVERIFY(!serverId.isEmpty());
                QVERIFY(seq > 0);
                seen.append(u"sent"_s);
            });
    connect(&sender, &app::MessageTextSender::refused, this,
            [&](const QString& localId, const QString& reason) {
                QCOMPARE(localId, row.id);
                QCOMPARE(reason, u"not allowed here"_s);
                seen.append(u"refused"_s);
            });
    // The signal hands back the whole row and the anonymous flag, which is what enqueue takes, so
    // a receiver can queue the message without looking anything up.
    connect(&sender, &app::MessageTextSender::undelivered, this,
            [&](const app::MessageItem& given, bool anonymous) {
                QCOMPARE(given, row);
                QVERIFY(anonymous);
                seen.append(u"undelivered"_s);
            });
    const std::optional<QString> result = world.await(sender.send(row, true, {}));
    QCOMPARE(result.value_or(QString()), returned);
    // Compares the full list, so a second signal or a different one fails the test.
    QCOMPARE(seen, QStringList{signal});
    const QList<testing::RecordedRequest> sends = world.service().requestsTo(kSendPath, "POST");
    // One request in all three cases: an unusable answer is not a connection error and is not
    // repeated.
    QCOMPARE(sends.size(), 1);
    const QJsonObject body = sends.first().jsonObject();
    QCOMPARE(body.value(u"msg_id"_s).toString(), row.id);
    QCOMPARE(body.value(u"anonymous"_s).toBool(), true);
    // The sender does not queue by itself, not even after an undelivered message; that takes a
    // separate call to enqueue.
    QVERIFY(queuedTexts(alice).isEmpty());
}

// Calls enqueue directly, without a send, to check what it writes into the queue: the row's id and
// text, the chat, the account and both flags.
void TstMessageLiveSend::textSenderQueuesWithItsFlags() {
    LiveWorld& world = *m_world;
    LiveClient& alice = world.alice();
    world.setOnline(false);
    app::MessageTextSender sender(world.chatId(), alice.uuid, alice.chat(),
                                  alice.container->read(app::offlineMessageQueueProvider));
    QVERIFY(!sender.isOnline());
    // Both flags are passed as true, and both have to come out of the queue as true.
    const app::MessageItem row = sender.optimisticRow(u"later"_s, true, std::nullopt);
    sender.enqueue(row, true);
    const QList<app::OfflineMessage> queued = queuedTexts(alice);
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.first().id, row.id);
    QCOMPARE(queued.first().chatId, world.chatId());
    QCOMPARE(queued.first().accountId, alice.uuid);
    QCOMPARE(queued.first().content, std::optional<QString>(u"later"_s));
    QVERIFY(queued.first().burnAfterRead);
    QVERIFY(queued.first().anonymous);
    // Queueing while offline must not touch the network.
    QVERIFY(world.service().requestsTo(kSendPath).isEmpty());
}

ZUVARO_TEST_MAIN(TstMessageLiveSend)
#include "tst_message_live_send.moc"
