// The assembled client ends, as a closed window ends it (the engine ends its runtime), while
// work is under way: a request the double holds, a large answer waiting for its decode on a
// worker, a write to the real keyring through the secure store's plug-in, and messages handed
// to the message store's thread. Nothing of it may run into what has gone, and what was queued
// for the store is kept. A device key pair made on a worker before the end leaves nothing of
// OpenSSL on that worker, which ends later, as the program does.
#include "tests/app_root/app_root_world.h"

#include "app/core/services/api/api_client.h"
#include "app/core/services/api/http_instance.h"
#include "app/core/services/api/token_storage.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/e2ee/e2ee_service.h"
#include "app/core/services/storage/message_store.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "engine/engine.h"
#include "framework/async.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "tests/support/fake_http.h"
#include "tests/support/fake_route_helpers.h"
#include "tests/support/fake_service.h"
#include "tests/support/openssl_thread_state.h"
#include "tests/support/pool_hold.h"
#include "tests/support/test_class_runner.h"
#include "tests/support/wait_until.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

namespace {

storage::MessageModel storedRow(int n) {
    storage::MessageModel row;
    row.accountId = u"teardown-account"_s;
    row.chatId = u"teardown-chat"_s;
    row.id = u"m%1"_s.arg(n);
    row.seq = n;
    row.createdAt = Timestamp::fromMicrosecondsSinceEpoch(1'700'000'000'000'000 + n);
    row.cachedAt = row.createdAt;
    row.senderId = u"s1"_s;
    row.content = u"row %1"_s.arg(n);
    return row;
}

}  // namespace

class RootTeardownTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void endsCleanlyWithWorkUnderWay_data();
    void endsCleanlyWithWorkUnderWay();
    void aKeyPairsWorkerEndsHoldingNothingOfOpenSsl();
};

void RootTeardownTest::endsCleanlyWithWorkUnderWay_data() {
    QTest::addColumn<int>("rows");
    // Fewer rows than a hand-over takes wait for the loop's next turn; more go to the thread
    // at once.
    QTest::newRow("writes queued") << 10;
    QTest::newRow("writes on the store's thread") << storage::MessageStore::kMaxQueuedWrites * 4;
}

void RootTeardownTest::endsCleanlyWithWorkUnderWay() {
    QFETCH(int, rows);
    auto world = std::make_unique<AppRootWorld>();
    QVERIFY(world->start());
    world->addAccount(u"ann"_s, u"secret-1"_s);
    QVERIFY(world->bootstrap({}, [](engine::Engine& engine) {
        // The real secure store, over the session's keyring, in place of the world's own.
        new plugins::SecureStoragePlugin(engine.registrarForPlugin(u"secure_storage"_s),
                                         u"zuvaro-teardown-test"_s, &engine);
    }));
    QVERIFY(world->signIn(u"ann"_s, u"secret-1"_s));
    ProviderContainer& container = world->container();
    api::ApiClient& client = container.read(app::apiClientProvider);

    // A large answer that is in, its decode queued on the held worker pool.
    const QJsonArray chats = testing::numberedChatRows(4000);
    world->service().registerRoute("GET", u"/api/v1/test/large"_s, [chats](const testing::FakeRequest&) {
        return testing::FakeReply::ok(chats);
    });
    testing::GlobalPoolHold pool;
    QVERIFY(pool.holding());
    auto large = startTask(client.get<QJsonArray>(u"/test/large"_s));
    QVERIFY(zuvaro::testing::waitUntil(
        [&] {
            return world->service().requestsTo(u"/api/v1/test/large"_s).size() == 1 &&
                   api::HttpInstance::requestsInFlight() == 0;
        },
        10000));

    // A request the double keeps unanswered.
    world->service().scriptHoldAnswer(u"/api/v1/test/held"_s);
    auto held = startTask(client.get<QJsonValue>(u"/test/held"_s));
    QVERIFY(zuvaro::testing::waitUntil([&] { return world->service().heldAnswerCount() == 1; }, 10000));
    // A keyring write, started the moment before the end.
    fireAndForget(container.read(app::tokenStorageProvider).saveUserId(u"teardown-user"_s));
    // Messages for the store, on its thread or about to go to it.
    storage::MessageStore& store = container.read(app::messageStoreProvider);
    QVERIFY(store.hasDatabase());
    const QString storeFile = store.filePath();
    QList<storage::MessageModel> written;
    for (int n = 1; n <= rows; ++n)
        written.append(storedRow(n));
    store.putMessages(u"teardown-account"_s, written);

    world->endEngine();
    // The decode ends on a worker and comes back to a loop that no longer has the client.
    QVERIFY(pool.release());
    // Whatever the end left running comes back to a loop that no longer has the client.
    QVERIFY(world->env.settleIo());
    QVERIFY(!large->done());
    // The held answer finds the client gone.
    world->service().releaseHeldAnswers();
    QVERIFY(world->env.settleIo());
    Q_UNUSED(held);

    // The store wrote what was queued before its connection closed.
    {
        storage::MessageStore reopened(storeFile);
        QFuture<storage::StorageResult<QList<storage::MessageModel>>> stored =
            reopened.recentMessages(u"teardown-account"_s, u"teardown-chat"_s, rows + 1);
        QVERIFY(zuvaro::testing::waitUntil([&] { return stored.isFinished(); }, 10000));
        QVERIFY(stored.result().ok());
        QCOMPARE(stored.result().value().size(), rows);
    }
    world.reset();
}

// The pool's workers end after the client, and after Qt's wait for them has returned: at the
// program's exit a worker still holding OpenSSL's state for its thread frees it alongside
// OpenSSL's own clean-up.
void RootTeardownTest::aKeyPairsWorkerEndsHoldingNothingOfOpenSsl() {
    QVERIFY(testing::countingOpenSslMemory());
    auto world = std::make_unique<AppRootWorld>();
    QVERIFY(world->start());
    world->addAccount(u"ann"_s, u"secret-1"_s);
    QVERIFY(world->bootstrap({}));
    QVERIFY(world->signIn(u"ann"_s, u"secret-1"_s));
    // From a pool without workers.
    QVERIFY(testing::openSslBlocksFreedByEndingPoolWorkers() >= 0);
    auto registered =
        startTask(world->container().read(app::e2eeServiceProvider).ensureDeviceKeyRegistered());
    QVERIFY(world->env.advanceUntil([&] { return registered->done(); }, 30s, 100ms));
    QCOMPARE(*registered->value, std::nullopt);

    world->endEngine();
    QVERIFY(world->env.settleIo());
    QCOMPARE(testing::openSslBlocksFreedByEndingPoolWorkers(), 0);
    world.reset();
}

ZUVARO_TEST_MAIN(RootTeardownTest)
#include "tst_root_teardown.moc"
