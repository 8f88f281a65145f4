// The offline queue: its stored form, the passes and their verdicts, connectivity and the
// account each message belongs to.
#include "app/core/services/offline_queue/offline_message_queue.h"
#include "app/core/services/realtime/connectivity_monitor.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "tests/support/api_fixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTest>

#include <QCoroTask>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zuvaro::DiagnosticCapture;
using zuvaro::Preferences;
using zuvaro::Timestamp;
using zuvaro::app::ManualConnectivityMonitor;
using zuvaro::app::OfflineMessage;
using zuvaro::app::OfflineMessageQueue;
using zuvaro::app::OfflineMessageSendResult;
using zuvaro::app::OfflineMessageType;
using zuvaro::testing::FakeReply;
using zuvaro::testing::FakeRequest;

// Runs OfflineMessageQueue against a fake HTTP service, a hand-set connectivity monitor and a
// clock that the tests move on themselves. Each test builds its queue through newQueue(),
// initialises it and then causes passes by enqueueing, by changing the network or the account, or
// by calling processQueue(). Outcomes are read from three sides: the requests the service
// received, the queue's own list, and the preferences file opened afresh. A restart is played by
// dropping the queue and making another over the same file. Handlers live in the queue object, so
// a new queue sends nothing until a sender is bound to it.
Q_DECLARE_METATYPE(OfflineMessageType)

namespace {

const QString kAccount = u"acc-7f3e"_s;
const QString kOtherAccount = u"acc-91b2"_s;
// The full path as the service sees it. The client is given only "/message/send", so routes,
// request look-ups and scripted delays here must use this longer form.
const QString kSendPath = u"/api/v1/message/send"_s;
// Connectivity is a list of names. The queue takes "none" as offline, and "wifi" or "ethernet" as
// online.
const QStringList kOffline{u"none"_s};
const QStringList kWifi{u"wifi"_s};

// Builds a message that depends only on its id and account. The creation time is fixed, so two
// calls with the same arguments give equal messages and whole-message comparisons hold.
OfflineMessage text(const QString& id, const QString& account = kAccount) {
    OfflineMessage message;
    message.id = id;
    message.chatId = u"chat-1"_s;
    message.type = OfflineMessageType::text;
    message.content = u"text of "_s + id;
    message.createdAt = Timestamp::fromMillisecondsSinceEpoch(1'704'067'200'000);
    message.accountId = account;
    return message;
}

// What the app root's sender does with one queued text, minus the crypto policy: POST it
// and judge the answer.
QCoro::Task<OfflineMessageSendResult> sendOverHttp(zuvaro::api::ApiClient& client, OfflineMessage message) {
    // The message's own id travels as msg_id. The service double picks its answer by that field
    // and sentIds() reads it back, so both depend on this key.
    const QJsonObject body{{u"chat_id"_s, message.chatId},
                           {u"type"_s, 1},
                           {u"msg_id"_s, message.id},
                           {u"content"_s, QJsonObject{{u"text"_s, message.content.value_or(QString())}}}};
    const zuvaro::api::ApiResponse<QJsonValue> answer =
        co_await client.post(u"/message/send"_s, QJsonValue(body));
    // Code 0 alone is not enough: the data must also be a JSON object. A zero code with other data
    // falls through to the last return and is judged as retry.
    if (answer.code() == 0 && answer.data() && answer.data()->isObject()) {
        co_return OfflineMessageSendResult::success;
    }
    // A positive code is the service's own refusal, so sending again is pointless: 4003 gives
    // permanentFailure. Anything else that was not a success, such as an HTML page in place of the
    // envelope, gives retry.
    co_return answer.code() >= 1 ? OfflineMessageSendResult::permanentFailure
                                 : OfflineMessageSendResult::retry;
}

// A pass, as a task that startTask can watch.
QCoro::Task<bool> drained(OfflineMessageQueue* queue) {
    // The coroutine keeps only the pointer across this wait, so the queue has to outlive the task.
    co_await queue->processQueue();
    co_return true;
}

}  // namespace

class TstOfflineMessageQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init() and cleanup() around each test function and around each data row, so no
    // row sees the preferences or requests of another.
    void init();
    void cleanup();

    void storedFormKeepsItsKeyOrder();
    // QTest pairs this with readingStoredEntries() by the _data suffix; renaming one without the
    // other leaves the test without its rows.
    void readingStoredEntries_data();
    void readingStoredEntries();
    void enqueueReplacesTheSameId();
    void earlyMessagesKeepTheStoredOnes();

    void survivesARestartAndSendsInOrderWhenBackOnline();
    void retriedThreeTimesIsParkedAndTheRestGoOn();
    void refusedMessageIsMarkedFailedAndRemoved();
    void senderErrorGoesOnAtOnceRetryPauses();

    void offersOnlyTheSignedInAccountsMessages();
    void passAcrossSignOutSendsNothingOfTheOldAccount();

    void onlyComingOnlineStartsAPass();
    void goingOfflineStopsThePass();
    void nothingHappensWithoutASender();
    void failedConnectivityCheckCountsAsOnline();

private:
    // The caller owns the queue, while the queue is given bare pointers to m_preferences and
    // m_monitor. Tests hold it in a local variable, so it is gone before cleanup() frees those
    // two.
    std::unique_ptr<OfflineMessageQueue> newQueue();
    void bindHttpSender(OfflineMessageQueue& queue);
    QStringList sentIds() const;
    QStringList storedIds() const;
    void reopenPreferences();

    std::unique_ptr<ApiEnvironment> m_env;
    // The queue's own preferences file, so that a restart can read it anew while the REST
    // client keeps its own.
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<ManualConnectivityMonitor> m_monitor;
    QSet<QString> m_unreadable;  // the double answers these with a page that is no envelope
    QSet<QString> m_refused;     // ... and these with a refusal
    // Copies of the messages handed to the mark-failed handler, in the order reported. They show
    // the state at that moment, including the retry count.
    QList<OfflineMessage> m_markedFailed;
};

void TstOfflineMessageQueue::init() {
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
    // The send route is wrapped in requireAuth, so the client needs a token before any test sends.
    m_env->client().setToken(m_env->signedInToken());
    m_preferences = std::make_unique<Preferences>(m_env->dir.filePath(u"queue.ini"_s));
    m_monitor = std::make_unique<ManualConnectivityMonitor>(kWifi);
    m_unreadable.clear();
    m_refused.clear();
    m_markedFailed.clear();
    // The handler looks into the two id sets when a request arrives, not when the route is
    // registered. A test can therefore fill them after init() has run.
    m_env->service.registerRoute("POST", kSendPath,
                                 zuvaro::testing::requireAuth([this](const FakeRequest& request) {
                                     const QString id = request.jsonObject().value(u"msg_id"_s).toString();
                                     if (m_unreadable.contains(id)) {
                                         // Status 200 with a body that is not the JSON envelope:
                                         // the transport worked but the answer can't be read,
                                         // which sendOverHttp() judges as retry.
                                         return FakeReply::raw(200, "<html>gateway busy</html>", "text/html");
                                     }
                                     if (m_refused.contains(id)) {
                                         return FakeReply::failure(4003, u"not a member of this chat"_s);
                                     }
                                     // The data has to be an object here, or sendOverHttp() would
                                     // not count the answer as a success.
                                     return FakeReply::ok(QJsonObject{{u"msg_id"_s, id}, {u"seq"_s, 1}});
                                 }));
}

// Takes things down in the reverse of the order init() built them, with the environment last
// because its temporary directory holds the queue's preferences file.
void TstOfflineMessageQueue::cleanup() {
    m_monitor.reset();
    m_preferences.reset();
    m_env.reset();
}

// Gives a queue that is signed in as kAccount but not yet initialised and has no handlers. Those
// steps are left to the test because their order is often what is being tested.
std::unique_ptr<OfflineMessageQueue> TstOfflineMessageQueue::newQueue() {
    auto queue = std::make_unique<OfflineMessageQueue>(m_preferences.get(), m_monitor.get());
    queue->setAccountId(kAccount);
    return queue;
}

void TstOfflineMessageQueue::bindHttpSender(OfflineMessageQueue& queue) {
    zuvaro::api::ApiClient* client = &m_env->client();
    // The message is moved into sendOverHttp()'s by-value parameter, so the coroutine owns its
    // copy for as long as the request is under way. The client is captured as a pointer into
    // m_env.
    queue.setSendHandler(
        [client](OfflineMessage message) { return sendOverHttp(*client, std::move(message)); });
    queue.setMarkFailedHandler([this](OfflineMessage message) -> QCoro::Task<void> {
        m_markedFailed.append(message);
        co_return;
    });
}

// Lists attempts, not deliveries: a message that is refused or retried appears once for every
// request made for it, in order of arrival.
QStringList TstOfflineMessageQueue::sentIds() const {
    QStringList ids;
    for (const auto& request : m_env->service.requestsTo(kSendPath, "POST")) {
        ids.append(request.jsonObject().value(u"msg_id"_s).toString());
    }
    return ids;
}

// What the next run would read from the preferences file.
QStringList TstOfflineMessageQueue::storedIds() const {
    // A separate Preferences object reads the file itself, so a change the queue made only in
    // memory does not show up here.
    const Preferences fresh(m_preferences->filePath());
    QStringList ids;
    for (const QString& entry : fresh.getStringList(OfflineMessageQueue::kStorageKey)) {
        // An entry that can't be read gives the id of a default message instead of being left out,
        // so a damaged entry still changes the list and fails the comparison.
        ids.append(OfflineMessage::fromJson(entry.toUtf8()).value_or(OfflineMessage{}).id);
    }
    return ids;
}

// Replaces the preferences object by a new one over the same path, so a queue made afterwards gets
// what is in the file and not values the old object still held.
void TstOfflineMessageQueue::reopenPreferences() {
    const QString path = m_preferences->filePath();
    m_preferences = std::make_unique<Preferences>(path);
}

// Pins the stored text byte for byte: key order, enum as a number, and unset optional fields
// written as null, as with height and duration. Entries written by one run are read by the next,
// so a change of this text touches data already on disk.
void TstOfflineMessageQueue::storedFormKeepsItsKeyOrder() {
    OfflineMessage message = text(u"m-1"_s);
    message.type = OfflineMessageType::image;
    message.localPath = u"/home/me/cat.png"_s;
    message.width = 640;
    message.fileName = u"cat.png"_s;
    // Microseconds must survive: the last six digits, 123456, come back as the fraction in
    // "00:00:00.123456". A form that kept only milliseconds would end in .123 and break the round
    // trip below.
    message.createdAt = Timestamp::fromMicrosecondsSinceEpoch(1'704'067'200'123'456);
    message.retryCount = 2;
    message.burnAfterRead = true;
    message.burnAfterSeconds = 30;
    message.anonymous = true;
    QCOMPARE(
        QString::fromUtf8(message.toJson()),
        uR"({"id":"m-1","chatId":"chat-1","type":1,"content":"text of m-1","localPath":"/home/me/cat.png",)"
        uR"("width":640,"height":null,"duration":null,"fileName":"cat.png",)"
        uR"("createdAt":"2024-01-01T00:00:00.123456","retryCount":2,"accountId":"acc-7f3e",)"
        uR"("burnAfterRead":true,"burnAfterSeconds":30,"anonymous":true})"_s);
    // Comparing optionals checks two things at once: that the text could be parsed, and that the
    // parsed message equals the original in what its equality compares.
    QCOMPARE(OfflineMessage::fromJson(message.toJson()), std::optional<OfflineMessage>(message));
}

// Each row is one stored entry and whether it loads. For unreadable rows the type and retry count
// are only fillers, because the test compares them just for readable ones.
void TstOfflineMessageQueue::readingStoredEntries_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("readable");
    // QTest keeps column values in QVariant, which is why the enum is declared as a metatype at
    // the top.
    QTest::addColumn<OfflineMessageType>("type");
    QTest::addColumn<int>("retryCount");
    // The smallest set of fields that loads. The helper below appends its argument straight after
    // it, so extra fields must begin with a comma.
    const QByteArray head = R"("id":"x","chatId":"c","createdAt":"2024-03-01T10:00:00","accountId":"a")";
    auto entry = [&head](const char* rest) -> QByteArray { return "{" + head + rest + "}"; };
    QTest::newRow("minimal") << entry("") << true << OfflineMessageType::text << 0;
    // A number outside the known types still loads, as text, so the message is kept. A type of the
    // wrong JSON kind, as in the "type a text" row, loses the whole entry.
    QTest::newRow("type 7 is text") << entry(R"(,"type":7)") << true << OfflineMessageType::text << 0;
    QTest::newRow("type -1 is text") << entry(R"(,"type":-1)") << true << OfflineMessageType::text << 0;
    // The fraction is cut off, not rounded: 2.9 becomes 2, which is video.
    QTest::newRow("type fraction dropped")
        << entry(R"(,"type":2.9)") << true << OfflineMessageType::video << 0;
    QTest::newRow("voice") << entry(R"(,"type":4,"retryCount":1)") << true << OfflineMessageType::voice << 1;
    // An explicit null counts like a missing key and gives zero retries.
    QTest::newRow("retryCount null") << entry(R"(,"retryCount":null)") << true << OfflineMessageType::text
                                     << 0;
    QTest::newRow("zone in createdAt")
        << QByteArray(R"({"id":"x","chatId":"c","createdAt":"2024-03-01T10:00:00Z",)"
                      R"("accountId":"a"})")
        << true << OfflineMessageType::text << 0;
    QTest::newRow("createdAt missing")
        << QByteArray(R"({"id":"x","chatId":"c","accountId":"a"})") << false << OfflineMessageType::text << 0;
    QTest::newRow("createdAt unreadable")
        << QByteArray(R"({"id":"x","chatId":"c","createdAt":"yesterday","accountId":"a"})") << false
        << OfflineMessageType::text << 0;
    QTest::newRow("id missing") << QByteArray(
                                       R"({"chatId":"c","createdAt":"2024-03-01T10:00:00","accountId":"a"})")
                                << false << OfflineMessageType::text << 0;
    QTest::newRow("id a number") << QByteArray(
                                        R"({"id":5,"chatId":"c","createdAt":"2024-03-01","accountId":"a"})")
                                 << false << OfflineMessageType::text << 0;
    QTest::newRow("account missing") << QByteArray(
                                            R"({"id":"x","chatId":"c","createdAt":"2024-03-01T10:00:00"})")
                                     << false << OfflineMessageType::text << 0;
    QTest::newRow("type a text") << entry(R"(,"type":"image")") << false << OfflineMessageType::text << 0;
    QTest::newRow("content a number") << entry(R"(,"content":3)") << false << OfflineMessageType::text << 0;
    // Width is stricter than type: 3.5 is not cut down to 3 but makes the entry unreadable. A
    // wrong kind of value in an optional field is enough to drop the message.
    QTest::newRow("width a real") << entry(R"(,"width":3.5)") << false << OfflineMessageType::text << 0;
    QTest::newRow("not JSON") << QByteArray("{id: x}") << false << OfflineMessageType::text << 0;
    QTest::newRow("an array") << QByteArray("[1,2]") << false << OfflineMessageType::text << 0;
}

void TstOfflineMessageQueue::readingStoredEntries() {
    QFETCH(QByteArray, entry);
    QFETCH(bool, readable);
    QFETCH(OfflineMessageType, type);
    QFETCH(int, retryCount);
    // Between two good entries, which load whatever happens to this one.
    m_preferences->setStringList(OfflineMessageQueue::kStorageKey,
                                 {QString::fromUtf8(text(u"before"_s).toJson()), QString::fromUtf8(entry),
                                  QString::fromUtf8(text(u"after"_s).toJson())});
    // Must exist before initialize(), since the line it is asked for is logged during loading.
    DiagnosticCapture capture;
    std::unique_ptr<OfflineMessageQueue> queue = newQueue();
    QCoro::waitFor(queue->initialize());
    const QList<OfflineMessage> loaded = queue->messages();
    // The network is up, but no sender is bound, so nothing can leave the queue between loading
    // and this count.
    QCOMPARE(loaded.size(), readable ? 3 : 2);
    QCOMPARE(loaded.first().id, u"before"_s);
    QCOMPARE(loaded.last().id, u"after"_s);
    QVERIFY(capture.contains(readable ? u"[OfflineQueue] Loaded 3 messages from storage"
                                      : u"[OfflineQueue] Loaded 2 messages from storage"));
    if (readable) {
        QCOMPARE(loaded[1].type, type);
        QCOMPARE(loaded[1].retryCount, retryCount);
        // The row's account "a" is not the signed-in one, and the entry is loaded all the same.
        // Accounts are told apart when messages are offered, not when they are read.
        QCOMPARE(loaded[1].accountId, u"a"_s);
    }
}

// An id is held once, and enqueueing it again moves it to the end: [a, b] plus a new a gives [b,
// a], not [a, b] with a changed in place. Each step is checked in the file too, as enqueue,
// dequeue and clear all write through.
void TstOfflineMessageQueue::enqueueReplacesTheSameId() {
    m_monitor->setResults(kOffline);
    std::unique_ptr<OfflineMessageQueue> queue = newQueue();
    QCoro::waitFor(queue->initialize());
    queue->enqueue(text(u"a"_s));
    queue->enqueue(text(u"b"_s));
    OfflineMessage again = text(u"a"_s);
    again.content = u"edited"_s;
    // The queue has to take the count as given; the comparison with the last message fails if
    // enqueueing resets it.
    again.retryCount = 1;
    queue->enqueue(again);
    QCOMPARE(queue->messages().size(), 2);
    QCOMPARE(queue->messages().last(), again);
    QCOMPARE(storedIds(), (QStringList{u"b"_s, u"a"_s}));
    queue->dequeue(u"b"_s);
    QCOMPARE(storedIds(), QStringList{u"a"_s});
    queue->clear();
    QCOMPARE(storedIds(), QStringList());
}

// Enqueueing before initialize() must not let the short in-memory list replace what the last run
// stored. Loading puts the stored messages in front and the early one behind, so sending order
// stays oldest first, and the merged list is written back.
void TstOfflineMessageQueue::earlyMessagesKeepTheStoredOnes() {
    m_preferences->setStringList(
        OfflineMessageQueue::kStorageKey,
        {QString::fromUtf8(text(u"stored-1"_s).toJson()), QString::fromUtf8(text(u"stored-2"_s).toJson())});
    m_monitor->setResults(kOffline);
    std::unique_ptr<OfflineMessageQueue> queue = newQueue();
    // A send fails in the first seconds, before start-up has initialised the queue.
    queue->enqueue(text(u"early"_s));
    QCoro::waitFor(queue->initialize());
    const QStringList expected{u"stored-1"_s, u"stored-2"_s, u"early"_s};
    QStringList ids;
    for (const OfflineMessage& message : queue->messages()) {
        ids.append(message.id);
    }
    QCOMPARE(ids, expected);
    QCOMPARE(storedIds(), expected);
}

void TstOfflineMessageQueue::survivesARestartAndSendsInOrderWhenBackOnline() {
    // Set before the queue is initialised, so that its first connectivity check already finds no
    // network and nothing is sent on enqueue.
    m_monitor->setResults(kOffline);
    std::unique_ptr<OfflineMessageQueue> queue = newQueue();
    bindHttpSender(*queue);
    QCoro::waitFor(queue->initialize());
    QVERIFY(!queue->isOnline());
    for (const QString& id : {u"t-1"_s, u"t-2"_s, u"t-3"_s}) {
        queue->enqueue(text(id));
    }
    QVERIFY(sentIds().isEmpty());

    // The client quits and starts again, still offline.
    queue.reset();
    // Comes after the queue is dropped, because the queue works with the preferences object
    // through a bare pointer.
    reopenPreferences();
    queue = newQueue();
    // Handlers are not part of the stored state, so the second run binds its own before it can
    // send.
    bindHttpSender(*queue);
    DiagnosticCapture capture;
    QCoro::waitFor(queue->initialize());
    QVERIFY(capture.contains(u"[OfflineQueue] Loaded 3 messages from storage"));
    QVERIFY(capture.contains(u"[OfflineQueue] Initial network status: offline"));
    QCOMPARE(queue->messages().size(), 3);
    QVERIFY(sentIds().isEmpty());

    m_monitor->setResults(kWifi);
    // Both conditions are needed: "not processing" alone is also true before the pass has begun.
    // The macro runs the event loop while it waits, which lets the replies arrive.
    QTRY_VERIFY(!queue->isProcessing() && queue->messages().isEmpty());
    QCOMPARE(sentIds(), (QStringList{u"t-1"_s, u"t-2"_s, u"t-3"_s}));
    QCOMPARE(m_env->service.requestsTo(kSendPath).first().jsonObject().value(u"content"_s).toObject(),
             (QJsonObject{{u"text"_s, u"text of t-1"_s}}));
    QCOMPARE(storedIds(), QStringList());
    QVERIFY(m_markedFailed.isEmpty());
}

// Follows one message to its limit of three retries over separate passes, with a fresh message
// behind it each time. The service should see stuck, next-1, then stuck, next-2, then stuck,
// next-3, and at last only next-4: seven requests.
void TstOfflineMessageQueue::retriedThreeTimesIsParkedAndTheRestGoOn() {
    m_unreadable.insert(u"stuck"_s);
    std::unique_ptr<OfflineMessageQueue> queue = newQueue();
    QCoro::waitFor(queue->initialize());
    // Enqueued while online but before a sender is bound, so both wait and the first pass starts
    // with the two of them in a known order.
    queue->enqueue(text(u"stuck"_s));
    queue->enqueue(text(u"next-1"_s));
    bindHttpSender(*queue);
    DiagnosticCapture capture;

    // Passes one and two: the message ahead fails for a passing reason, pauses the pass for
    // two seconds and stays queued; the one behind goes on.
    auto first = startTask(drained(queue.get()));
    QTRY_VERIFY(capture.contains(u"[OfflineQueue] Retry 1/3: stuck"));
    // The count has already gone up while the pass is still in its pause, and next-1 has not been
    // offered yet.
    QCOMPARE(queue->messages().first().retryCount, 1);
    QCOMPARE(sentIds(), QStringList{u"stuck"_s});
    // The pause runs on the environment's clock, so the test steps over two seconds instead of
    // waiting for them.
    m_env->clock.advance(OfflineMessageQueue::kRetryPause);
    QTRY_VERIFY(first->done());
    queue->enqueue(text(u"next-2"_s));  // online: the enqueue itself starts the next pass
    QTRY_VERIFY(capture.contains(u"[OfflineQueue] Retry 2/3: stuck"));
    m_env->clock.advance(OfflineMessageQueue::kRetryPause);
    QTRY_VERIFY(!queue->isProcessing());
    QCOMPARE(sentIds(), (QStringList{u"stuck"_s, u"next-1"_s, u"stuck"_s, u"next-2"_s}));
    QVERIFY(m_markedFailed.isEmpty());

    // Pass three: at the limit the message is parked and reported, and the rest still go.
    queue->enqueue(text(u"next-3"_s));
    QTRY_VERIFY(capture.contains(u"[OfflineQueue] Transient retries exhausted, parked as failed: stuck"));
    QCOMPARE(m_markedFailed.size(), 1);
    QCOMPARE(m_markedFailed.first().id, u"stuck"_s);
    // The handler gets the message with the final count already in it: 1 and 2 from the earlier
    // passes, 3 from this one.
    QCOMPARE(m_markedFailed.first().retryCount, 3);
    m_env->clock.advance(OfflineMessageQueue::kRetryPause);
    QTRY_VERIFY(!queue->isProcessing());
    // Skips the four requests of the first two passes, leaving those of the third.
    QCOMPARE(sentIds().mid(4), (QStringList{u"stuck"_s, u"next-3"_s}));

    // Parked: kept with its count, never offered again, also after a restart.
    queue->enqueue(text(u"next-4"_s));
    // The clock is not moved here. A parked message is passed over without an attempt, so it
    // causes no pause, and the single message left is the parked one.
    QTRY_VERIFY(!queue->isProcessing() && queue->messages().size() == 1);
    QCOMPARE(sentIds().mid(6), QStringList{u"next-4"_s});
    QCOMPARE(storedIds(), QStringList{u"stuck"_s});
    queue.reset();
    queue = newQueue();
    bindHttpSender(*queue);
    QCoro::waitFor(queue->initialize());
    // Asks for a pass outright, so the missing eighth request shows that parking is judged from
    // the stored count and not from something the first queue remembered.
    QCoro::waitFor(queue->processQueue());
    QCOMPARE(queue->messages().first().retryCount, 3);
    QVERIFY(OfflineMessageQueue::isParked(queue->messages().first()));
    QCOMPARE(sentIds().size(), 7);
    // Still one report: loading a parked message again does not mark it failed a second time.
    QCOMPARE(m_markedFailed.size(), 1);
}

// A refusal takes the message out after one attempt, with a report to the mark-failed handler. The
// clock is not moved in this test, so "fine" can only follow because a refusal causes no retry
// pause.
void TstOfflineMessageQueue::refusedMessageIsMarkedFailedAndRemoved() {
    m_refused.insert(u"refused"_s);
    m_monitor->setResults(kOffline);
    std::unique_ptr<OfflineMessageQueue> queue = newQueue();
    bindHttpSender(*queue);
    QCoro::waitFor(queue->initialize());
    queue->enqueue(text(u"refused"_s));
    queue->enqueue(text(u"fine"_s));
    DiagnosticCapture capture;
    m_monitor->setResults(kWifi);
    QTRY_VERIFY(!queue->isProcessing() && queue->messages().isEmpty());
    QCOMPARE(sentIds(), (QStringList{u"refused"_s, u"fine"_s}));
    QCOMPARE(m_markedFailed.size(), 1);
    QCOMPARE(m_markedFailed.first().id, u"refused"_s);
    QVERIFY(capture.contains(u"[OfflineQueue] Permanent failure, marking failed: refused"));
    QVERIFY(capture.contains(u"[OfflineQueue] Sent successfully: fine"));
    QCOMPARE(storedIds(), QStringList());
}

void TstOfflineMessageQueue::senderErrorGoesOnAtOnceRetryPauses() {
    m_monitor->setResults(kOffline);
    std::unique_ptr<OfflineMessageQueue> queue = newQueue();
    QCoro::waitFor(queue->initialize());
    for (const QString& id : {u"throws"_s, u"retry"_s, u"ok"_s}) {
        queue->enqueue(text(id));
    }
    QStringList offered;
    // Stands in for the HTTP sender to give three outcomes in a row: an exception, a retry verdict
    // and a success. The exception leaves through the returned task and must be caught by the
    // pass, or the other two would not be offered.
    queue->setSendHandler([&offered](OfflineMessage message) -> QCoro::Task<OfflineMessageSendResult> {
        offered.append(message.id);
        if (message.id == u"throws") {
            throw std::runtime_error("socket closed");
        }
        co_return message.id == u"retry" ? OfflineMessageSendResult::retry
                                         : OfflineMessageSendResult::success;
    });
    DiagnosticCapture capture;
    m_monitor->setResults(kWifi);
    // The error counts as a passing failure and the next message follows at once.
    QTRY_COMPARE(offered, (QStringList{u"throws"_s, u"retry"_s}));
    QVERIFY(capture.contains(u"[OfflineQueue] Send error: socket closed"));
    // After a retry verdict the pass waits two seconds.
    m_env->clock.advance(OfflineMessageQueue::kRetryPause - 1ms);
    QCoreApplication::processEvents();
    QCOMPARE(offered.size(), 2);
    m_env->clock.advance(1ms);
    QTRY_COMPARE(offered.size(), 3);
    QTRY_VERIFY(!queue->isProcessing());
    // Only "ok" has left. The thrown error and the retry verdict each cost one try, so both
    // remaining messages stand at 1.
    QCOMPARE(queue->messages().size(), 2);
    QCOMPARE(queue->messages()[0].retryCount, 1);
    QCOMPARE(queue->messages()[1].retryCount, 1);
    // Counts are stored.
    reopenPreferences();
    std::unique_ptr<OfflineMessageQueue> next = newQueue();
    QCoro::waitFor(next->initialize());
    // Index 1 is the message with the retry verdict; its count comes from the file, through a
    // queue that has sent nothing itself.
    QCOMPARE(next->messages()[1].retryCount, 1);
}

// Messages of several accounts share one queue and one file, and a pass offers only those of the
// account now set. Here mine-1 and mine-2 go past theirs-1, which keeps its place until its own
// account is signed in.
void TstOfflineMessageQueue::offersOnlyTheSignedInAccountsMessages() {
    m_monitor->setResults(kOffline);
    std::unique_ptr<OfflineMessageQueue> queue = newQueue();
    bindHttpSender(*queue);
    QCoro::waitFor(queue->initialize());
    queue->enqueue(text(u"mine-1"_s));
    queue->enqueue(text(u"theirs-1"_s, kOtherAccount));
    queue->enqueue(text(u"mine-2"_s));

    // Nobody signed in: nothing goes.
    queue->setAccountId(QString());
    m_monitor->setResults(kWifi);
    QCoro::waitFor(queue->processQueue());
    QVERIFY(sentIds().isEmpty());

    // Setting the account starts a pass when the network is up; nothing else here would send the
    // two messages.
    queue->setAccountId(kAccount);
    QTRY_VERIFY(!queue->isProcessing() && queue->messages().size() == 1);
    QCOMPARE(sentIds(), (QStringList{u"mine-1"_s, u"mine-2"_s}));
    QCOMPARE(queue->messages().first().id, u"theirs-1"_s);

    // Signing out drops only that account's messages; the other account's wait for it.
    queue->enqueue(text(u"theirs-2"_s, kOtherAccount));
    // The network goes first, so that mine-3 is still queued when its account is cleared.
    m_monitor->setResults(kOffline);
    queue->enqueue(text(u"mine-3"_s));
    queue->clearAccount(kAccount);
    QCOMPARE(storedIds(), (QStringList{u"theirs-1"_s, u"theirs-2"_s}));
    m_monitor->setResults(kWifi);
    queue->setAccountId(kOtherAccount);
    QTRY_VERIFY(!queue->isProcessing() && queue->messages().isEmpty());
    QCOMPARE(sentIds().mid(2), (QStringList{u"theirs-1"_s, u"theirs-2"_s}));
}

// The account can change while a pass waits for an answer, so the one it began with can't be
// trusted for the next message. The first request has already reached the service by then, and the
// second must not follow it.
void TstOfflineMessageQueue::passAcrossSignOutSendsNothingOfTheOldAccount() {
    m_monitor->setResults(kOffline);
    std::unique_ptr<OfflineMessageQueue> queue = newQueue();
    bindHttpSender(*queue);
    QCoro::waitFor(queue->initialize());
    queue->enqueue(text(u"first"_s));
    queue->enqueue(text(u"second"_s));
    // The first send is slow; meanwhile the user signs out and another one signs in.
    m_env->service.scriptDelay(kSendPath, 200);
    m_monitor->setResults(kWifi);
    // Waits until the first request is at the service, so the sign-out falls in the middle of the
    // send and not before it.
    QTRY_COMPARE(sentIds().size(), 1);
    queue->clearAccount(kAccount);
    queue->setAccountId(QString());
    queue->setAccountId(kOtherAccount);
    QTRY_VERIFY(!queue->isProcessing());
    QCOMPARE(sentIds(), QStringList{u"first"_s});
    // clearAccount() dropped both messages, the one under way included, and the late answer to it
    // must not bring anything back.
    QVERIFY(queue->messages().isEmpty());
}

// A pass starts on the step from offline to online, not on each change of network. The sender
// answers retry so that the message stays queued: a needless second pass would offer it again and
// raise the count to 2.
void TstOfflineMessageQueue::onlyComingOnlineStartsAPass() {
    std::unique_ptr<OfflineMessageQueue> queue = newQueue();
    QCoro::waitFor(queue->initialize());
    QVERIFY(queue->isOnline());
    m_monitor->setResults(kOffline);
    queue->enqueue(text(u"a"_s));
    int offers = 0;
    queue->setSendHandler([&offers](OfflineMessage) -> QCoro::Task<OfflineMessageSendResult> {
        ++offers;
        co_return OfflineMessageSendResult::retry;
    });
    DiagnosticCapture capture;
    m_monitor->setResults({u"ethernet"_s});
    QTRY_COMPARE(offers, 1);
    QVERIFY(capture.contains(u"[OfflineQueue] Network changed: online"));
    // Lets the first pass end before the next change. While it was still running, a new start
    // would be turned away and the check below would prove nothing.
    m_env->clock.advance(OfflineMessageQueue::kRetryPause);
    QTRY_VERIFY(!queue->isProcessing());
    // Wi-Fi after wired: still online, no new pass.
    m_monitor->setResults(kWifi);
    QCoreApplication::processEvents();
    QCOMPARE(offers, 1);
    QVERIFY(!queue->isProcessing());
}

// The network is checked between messages. The one being sent when it drops still counts by its
// verdict, so "a" is removed as sent, while "b" is not offered and stays for a later pass.
void TstOfflineMessageQueue::goingOfflineStopsThePass() {
    m_monitor->setResults(kOffline);
    std::unique_ptr<OfflineMessageQueue> queue = newQueue();
    QCoro::waitFor(queue->initialize());
    queue->enqueue(text(u"a"_s));
    queue->enqueue(text(u"b"_s));
    QStringList offered;
    ManualConnectivityMonitor* monitor = m_monitor.get();
    queue->setSendHandler(
        [&offered, monitor](OfflineMessage message) -> QCoro::Task<OfflineMessageSendResult> {
            offered.append(message.id);
            monitor->setResults(kOffline);  // the network goes while this one is sent
            co_return OfflineMessageSendResult::success;
        });
    DiagnosticCapture capture;
    m_monitor->setResults(kWifi);
    QTRY_VERIFY(capture.contains(u"[OfflineQueue] Network lost, stopping"));
    QTRY_VERIFY(!queue->isProcessing());
    QCOMPARE(offered, QStringList{u"a"_s});
    QCOMPARE(queue->messages().size(), 1);
}

// Without a sender a pass ends at once and leaves messages and order alone. The second half checks
// that passes don't overlap.
void TstOfflineMessageQueue::nothingHappensWithoutASender() {
    std::unique_ptr<OfflineMessageQueue> queue = newQueue();
    QCoro::waitFor(queue->initialize());
    queue->enqueue(text(u"a"_s));
    queue->enqueue(text(u"b"_s));
    QCoro::waitFor(queue->processQueue());
    QVERIFY(!queue->isProcessing());
    QCOMPARE(queue->messages().size(), 2);
    QVERIFY(sentIds().isEmpty());

    // A second start while a pass runs returns at once.
    bindHttpSender(*queue);
    auto first = startTask(drained(queue.get()));
    // True straight after the start, with no event loop run in between: the pass marks itself as
    // running before it first waits. That mark is what turns the second call away.
    QVERIFY(queue->isProcessing());
    QCoro::waitFor(queue->processQueue());
    QTRY_VERIFY(first->done());
    // Each id appears once; two passes at the same time would have sent them twice.
    QCOMPARE(sentIds(), (QStringList{u"a"_s, u"b"_s}));
}

// If the first check fails, the queue logs the error and takes the network as present, so messages
// are tried instead of held back on a missing answer.
void TstOfflineMessageQueue::failedConnectivityCheckCountsAsOnline() {
    m_monitor->setCheckFailure(u"plug-in missing"_s);
    std::unique_ptr<OfflineMessageQueue> queue = newQueue();
    DiagnosticCapture capture;
    QCoro::waitFor(queue->initialize());
    QVERIFY(queue->isOnline());
    QVERIFY(capture.contains(u"[OfflineQueue] Connectivity check error: plug-in missing"));
    // Changes are still followed.
    m_monitor->setResults(kOffline);
    // Checked without waiting, so the queue has to take over the change while setResults() runs.
    QVERIFY(!queue->isOnline());
}

// Runs the tests under a QCoreApplication: there is an event loop for the network and the waiting
// macros, but no display is needed.
QTEST_GUILESS_MAIN(TstOfflineMessageQueue)
#include "tst_offline_message_queue.moc"
