/*
 * Runs queued offline messages through the client's send and mark-failed functions, with the app
 * started against a service double. Each test begins signed in as one of two accounts that share a
 * chat, and builds its messages from one template with a fixed id. A table pairs message types,
 * texts and scripted server answers with the result the queue should get back. The other tests
 * attach a real database in a temporary folder and compare the request body, the stored rows and
 * the open message list. That database has to be handed to the storage service before the message
 * list is watched.
 */
#include "app/bootstrap/offline_queue_binding.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "framework/state/provider_container.h"
#include "tests/app_root/app_root_world.h"
#include "tests/support/message_store_flush.h"
#include "tests/support/test_class_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

// The data table stores the result in a typed column and QFETCH reads it back, both by way of Qt's
// meta-type system.
Q_DECLARE_METATYPE(app::OfflineMessageSendResult)

class RootOfflineQueueTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void senderMapsEachAnswer_data();
    void senderMapsEachAnswer();
    void sentTextCarriesItsIdAndFlags();
    void failureMarksTheRowOfTheMessagesOwnAccount();

private:
    app::OfflineMessage queued(const QString& text) const;
    // Waits on real I/O with the clock standing; `retries` moves the clock through the REST
    // client's back-off instead.
    app::OfflineMessageSendResult send(const app::OfflineMessage& message, bool retries = false);

    std::unique_ptr<AppRootWorld> m_world;
    // The shared chat's numeric id as text, the form that messages, rows and the list provider
    // take.
    QString m_chatId;
};

// Both accounts and their chat are added before the app boots and ann signs in. The recorded
// requests are cleared last, so a test sees only those made after sign-in.
void RootOfflineQueueTest::init() {
    m_world = std::make_unique<AppRootWorld>();
    QVERIFY(m_world->start());
    const qint64 ann = m_world->addAccount(u"ann"_s, u"secret-1"_s);
    const qint64 bo = m_world->addAccount(u"bo"_s, u"secret-2"_s);
    m_chatId = QString::number(m_world->service().addChat(QJsonObject{
        {u"type"_s, 1},
        {u"members"_s, QJsonArray{QJsonObject{{u"user_id"_s, QString::number(ann)}, {u"role"_s, 1}},
                                  QJsonObject{{u"user_id"_s, QString::number(bo)}, {u"role"_s, 1}}}},
    }));
    m_world->boot();
    QVERIFY(m_world->signIn(u"ann"_s, u"secret-1"_s));
    m_world->service().clearRequests();
}

void RootOfflineQueueTest::cleanup() {
    m_world.reset();
}

// The account id is ann's, the one signed in by init; a test for another account overwrites it.
// The id q-1 is what the tests later look for in the request and in the stored rows.
app::OfflineMessage RootOfflineQueueTest::queued(const QString& text) const {
    app::OfflineMessage message;
    message.id = u"q-1"_s;
    message.chatId = m_chatId;
    message.content = text;
    message.accountId = u"uuid-ann"_s;
    return message;
}

app::OfflineMessageSendResult RootOfflineQueueTest::send(const app::OfflineMessage& message, bool retries) {
    if (!retries)
        return m_world->await(app::sendQueuedOfflineMessage(m_world->container(), message));
    // The task is started without waiting for it, because its back-off only ends when the clock is
    // moved while it is pending.
    auto pending = startTask(app::sendQueuedOfflineMessage(m_world->container(), message));
    // QVERIFY leaves its function with a plain return, which a function with a result can't have,
    // so it sits in a lambda of its own. A timeout is therefore recorded as a failure but
    // execution goes on to the return below.
    [&] {
        QVERIFY(m_world->advanceUntil([&] { return pending->done(); }, std::chrono::minutes(5), 200ms));
    }();
    // The fallback only matters after a timeout. It differs from the retry expected by the one row
    // that passes retries, so that row's comparison fails too.
    return pending->value.value_or(app::OfflineMessageSendResult::success);
}

void RootOfflineQueueTest::senderMapsEachAnswer_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    // An empty script leaves the double to answer as usual. The last column tells whether a POST
    // should reach the service at all, which separates messages turned down locally from those the
    // server refused.
    QTest::addColumn<QString>("script");
    QTest::addColumn<app::OfflineMessageSendResult>("expected");
    QTest::addColumn<bool>("requested");

    const int text = int(app::OfflineMessageType::text);
    QTest::newRow("image is never sent") << int(app::OfflineMessageType::image) << u"x"_s << QString()
                                         << app::OfflineMessageSendResult::permanentFailure << false;
    // Text of nothing but white space is given up before any request, while " hi " in the last row
    // still counts as text and is sent.
    QTest::newRow("blank text") << text << u"  \n"_s << QString()
                                << app::OfflineMessageSendResult::permanentFailure << false;
    QTest::newRow("refused 1001") << text << u"hi"_s << u"refuse"_s
                                  << app::OfflineMessageSendResult::permanentFailure << true;
    QTest::newRow("no connection") << text << u"hi"_s << u"drop"_s << app::OfflineMessageSendResult::retry
                                   << true;
    // An answer of HTTP 200 with code 0 is not enough for success: without the message in data,
    // the queue is told to try again.
    QTest::newRow("code 0 without message")
        << text << u"hi"_s << u"empty"_s << app::OfflineMessageSendResult::retry << true;
    QTest::newRow("sent") << text << u" hi "_s << QString() << app::OfflineMessageSendResult::success << true;
}

void RootOfflineQueueTest::senderMapsEachAnswer() {
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QString, script);
    QFETCH(app::OfflineMessageSendResult, expected);
    QFETCH(bool, requested);
    testing::FakeService& service = m_world->service();
    const QString path = u"/api/v1/message/send"_s;
    if (script == u"refuse"_s)
        service.scriptCode(path, 1001, u"refused"_s);
    else if (script == u"drop"_s)
        service.scriptDrop(path, testing::Script::kPersistent);
    else if (script == u"empty"_s)
        service.scriptRaw(path, 200, R"({"code":0,"message":"ok","data":null})", "application/json");

    app::OfflineMessage message = queued(text);
    message.type = app::OfflineMessageType(type);
    QCOMPARE(send(message, script == u"drop"_s), expected);
    // Checks for at least one POST rather than exactly one, since the dropped connection can lead
    // to several attempts.
    QCOMPARE(!service.requestsTo(path, "POST").isEmpty(), requested);
}

void RootOfflineQueueTest::sentTextCarriesItsIdAndFlags() {
    QTemporaryDir dir;
    auto opened = storage::IsarDatabase::open(dir.filePath(u"default.isar"_s));
    QVERIFY(opened);
    // The opened database is moved into the service, so the test later asks the service for a
    // pointer to it.
    QVERIFY(m_world->container().read(app::isarServiceProvider).setIsar(std::move(opened).value()));
    auto list = m_world->container().watch(app::messageListProvider(m_chatId));

    // The spaces around the text are deliberate: the body must carry " hello " unchanged, not
    // trimmed.
    app::OfflineMessage message = queued(u" hello "_s);
    message.burnAfterRead = true;
    message.burnAfterSeconds = 30;
    message.anonymous = true;
    QCOMPARE(send(message), app::OfflineMessageSendResult::success);

    const QList<testing::RecordedRequest> sends =
        m_world->service().requestsTo(u"/api/v1/message/send"_s, "POST");
    QCOMPARE(sends.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(sends[0].body).object();
    // Going through QVariant lets the check pass whether the chat id is written as a JSON number
    // or as a string.
    QCOMPARE(body.value(u"chat_id"_s).toVariant().toString(), m_chatId);
    // The queue's own id travels as msg_id, and the stored row is found under that same id below.
    QCOMPARE(body.value(u"msg_id"_s).toString(), u"q-1"_s);
    QCOMPARE(body.value(u"type"_s).toInt(), 1);
    QCOMPARE(body.value(u"content"_s).toObject().value(u"text"_s).toString(), u" hello "_s);
    QCOMPARE(body.value(u"burn_after_read"_s).toBool(), true);
    QCOMPARE(body.value(u"burn_after_seconds"_s).toInt(), 30);
    QCOMPARE(body.value(u"anonymous"_s).toBool(), true);
    // The server's copy is stored under the signed-in account.
    QVERIFY(testing::flushMessageStore(m_world->container()));
    storage::IsarDatabase* database = m_world->container().read(app::isarServiceProvider).isarOrNull();
    const auto stored =
        database->messageModels().filter().accountIdEqualTo(u"uuid-ann"_s).idEqualTo(u"q-1"_s).findFirst();
    // Two checks in one: the query itself succeeded, and it found a row. Both must hold before the
    // status is read through the pointer.
    QVERIFY(stored && stored.value());
    QCOMPARE(stored.value()->status, storage::MsgStatus::sent);
}

void RootOfflineQueueTest::failureMarksTheRowOfTheMessagesOwnAccount() {
    QTemporaryDir dir;
    auto opened = storage::IsarDatabase::open(dir.filePath(u"default.isar"_s));
    QVERIFY(opened);
    QVERIFY(m_world->container().read(app::isarServiceProvider).setIsar(std::move(opened).value()));
    storage::IsarDatabase* database = m_world->container().read(app::isarServiceProvider).isarOrNull();
    // Writes a row still in sending for the given account. Both rows share the id q-1 and the
    // chat, so only the account tells them apart. A failed put ends just this lambda, with the
    // failure recorded.
    const auto seed = [&](const QString& accountId) {
        storage::MessageModel row;
        row.accountId = accountId;
        row.id = u"q-1"_s;
        row.chatId = m_chatId;
        row.status = storage::MsgStatus::sending;
        row.createdAt = m_world->env.clock.now();
        QVERIFY(database->messageModels().put(row));
    };
    seed(u"uuid-ann"_s);
    seed(u"uuid-bo"_s);
    // Reads the status straight from the database. It dereferences the result unchecked, so call
    // it only for an account that has been seeded.
    const auto statusOf = [&](const QString& accountId) {
        return database->messageModels()
            .filter()
            .accountIdEqualTo(accountId)
            .idEqualTo(u"q-1"_s)
            .findFirst()
            .value()
            ->status;
    };
    // The open list shows the queued row from the database.
    auto list = m_world->container().watch(app::messageListProvider(m_chatId));
    m_world->await(list->initialize());
    // Two rows match this chat, but the list holds one: bo's row stays out while ann is signed in.
    QCOMPARE(list->messages().size(), 1);
    QCOMPARE(list->messages().first().status, app::MessageStatus::sending);

    // The message names ann's account, so her row and the open list turn to failed while bo's row
    // with the same id keeps sending.
    m_world->await(app::markQueuedOfflineMessageFailed(m_world->container(), queued(u"hi"_s)));
    QCOMPARE(list->messages().first().status, app::MessageStatus::failed);
    QCOMPARE(statusOf(u"uuid-ann"_s), storage::MsgStatus::failed);
    QCOMPARE(statusOf(u"uuid-bo"_s), storage::MsgStatus::sending);

    // Nobody signed in: only the open list changes.
    m_world->await(m_world->container().read(app::authServiceProvider).logout());
    // This message matches bo's seeded row by account and id, yet the row must still read sending
    // afterwards.
    app::OfflineMessage bos = queued(u"hi"_s);
    bos.accountId = u"uuid-bo"_s;
    m_world->await(app::markQueuedOfflineMessageFailed(m_world->container(), bos));
    QCOMPARE(statusOf(u"uuid-bo"_s), storage::MsgStatus::sending);
}

ZUVARO_TEST_MAIN(RootOfflineQueueTest)
#include "tst_root_offline_queue.moc"
