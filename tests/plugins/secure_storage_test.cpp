/*
 * Drives the secure store through its method channel and checks the outcome twice: by the
 * channel's own answers and by reading the keyring directly through QtKeychain. The store keeps
 * its list of keys as one more keyring entry, and several cases check that this list and the real
 * entries stay in step. Each case gets a new host and store but shares one service name in the
 * keyring, so both init and cleanup wipe that service with deleteAll. A session bus with a running
 * Secret Service is required.
 */
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "tests/support/plugin_host.h"
#include "tests/support/test_class_runner.h"

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>

#include <QCborMap>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QTest>

using zuvaro::engine::MethodResult;
using zuvaro::plugins::SecureStoragePlugin;
using zuvaro::plugins::test::PluginHost;

namespace {

// Its own service, so the test never touches the client's real entries.
const QString kService = QStringLiteral("zuvaro-plugins-test");
// The store is registered under this name and called under it; the two must match for a call to
// reach the store.
const QString kSecureStorageChannel = QStringLiteral("secure_storage");

QCborMap keyArgs(const QString& key) {
    return QCborMap{{QStringLiteral("key"), key}};
}

QCborMap writeArgs(const QString& key, const QString& value) {
    return QCborMap{{QStringLiteral("key"), key}, {QStringLiteral("value"), value}};
}

struct KeyringEntry {
    QKeychain::Error error;
    QString value;
};

// Reads the keyring directly, past the plug-in.
QCoro::Task<KeyringEntry> readKeyringDirect(QString key) {
    QKeychain::ReadPasswordJob job(kService);
    // QtKeychain jobs delete themselves after finishing unless told otherwise. This one is a local
    // in the coroutine's frame, so self-deletion would free memory that was never allocated on its
    // own.
    job.setAutoDelete(false);
    job.setKey(key);
    job.start();
    // The error and the text are valid only once the job has finished, so both are read after this
    // wait.
    co_await qCoro(&job, &QKeychain::Job::finished);
    co_return KeyringEntry{job.error(), job.textData()};
}

// Runs an event loop until the coroutine is done, which lets the cases use a keyring read inside a
// plain QCOMPARE.
KeyringEntry readKeyring(const QString& key) {
    return QCoro::waitFor(readKeyringDirect(key));
}

// Global because a Qt message handler is a bare function pointer and cannot carry a capture.
QStringList capturedMessages;
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    capturedMessages.append(message);
}

}  // namespace

class SecureStorageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // The connection is checked first because the second check puts its question to the bus
        // itself. When either fails, Qt Test runs none of the cases, so a missing keyring shows up
        // once with its reason.
        QVERIFY2(QDBusConnection::sessionBus().isConnected(),
                 "needs a D-Bus session with a Secret Service (run under dbus-run-session with "
                 "gnome-keyring-daemon)");
        QVERIFY2(QDBusConnection::sessionBus().interface()->isServiceRegistered(
                     QStringLiteral("org.freedesktop.secrets")),
                 "no Secret Service on the session bus");
    }

    // The host comes first, as the store is built from its registrar. The deleteAll clears entries
    // that an interrupted earlier run may have left in the keyring, which outlives the process.
    void init() {
        m_host = std::make_unique<PluginHost>();
        m_plugin = std::make_unique<SecureStoragePlugin>(m_host->registrar(kSecureStorageChannel), kService,
                                                         nullptr);
        QCOMPARE(call(QStringLiteral("deleteAll")), MethodResult::success());
    }

    void cleanup() {
        // Without a store nothing would answer the call, so the wipe is skipped then.
        if (m_plugin)
            call(QStringLiteral("deleteAll"));
        // The store goes before the host whose registrar it was built from.
        m_plugin.reset();
        m_host.reset();
    }

    void aWrittenSecretIsInTheKeyringAndReadsBack() {
        capturedMessages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(&captureMessage);
        // The letters outside ASCII check that the text encoding survives the round trip. The time
        // in milliseconds makes the value differ from run to run, so a leftover from an earlier
        // run cannot pass for this one.
        const QString secret = QStringLiteral("tok-\u00e9\u4e2d-%1").arg(QDateTime::currentMSecsSinceEpoch());

        QCOMPARE(call(QStringLiteral("write"), writeArgs(QStringLiteral("access_token"), secret)),
                 MethodResult::success());
        // Read past the store, so a store that merely remembered the value in memory would fail
        // here.
        const KeyringEntry stored = readKeyring(QStringLiteral("access_token"));
        QCOMPARE(stored.error, QKeychain::NoError);
        QCOMPARE(stored.value, secret);

        QCOMPARE(call(QStringLiteral("read"), keyArgs(QStringLiteral("access_token"))),
                 MethodResult::success(secret));
        QCOMPARE(call(QStringLiteral("containsKey"), keyArgs(QStringLiteral("access_token"))),
                 MethodResult::success(true));

        // Overwriting replaces the value.
        QCOMPARE(call(QStringLiteral("write"),
                      writeArgs(QStringLiteral("access_token"), QStringLiteral("second"))),
                 MethodResult::success());
        QCOMPARE(call(QStringLiteral("read"), keyArgs(QStringLiteral("access_token"))),
                 MethodResult::success(QStringLiteral("second")));
        // An empty value is a value.
        QCOMPARE(call(QStringLiteral("write"), writeArgs(QStringLiteral("empty"), QString())),
                 MethodResult::success());
        QCOMPARE(call(QStringLiteral("containsKey"), keyArgs(QStringLiteral("empty"))),
                 MethodResult::success(true));

        // Messages go to the earlier handler again before the list is walked, so it no longer
        // grows during the loop.
        qInstallMessageHandler(previous);
        for (const QString& message : std::as_const(capturedMessages))
            QVERIFY2(!message.contains(secret), "a secret reached the log");
    }

    // Absence is not an error: read succeeds with a CBOR null, containsKey with false, and delete
    // succeeds without having removed anything.
    void anAbsentKeyReadsNull() {
        QCOMPARE(call(QStringLiteral("read"), keyArgs(QStringLiteral("never_written"))),
                 MethodResult::success(QCborValue(nullptr)));
        QCOMPARE(call(QStringLiteral("containsKey"), keyArgs(QStringLiteral("never_written"))),
                 MethodResult::success(false));
        QCOMPARE(call(QStringLiteral("delete"), keyArgs(QStringLiteral("never_written"))),
                 MethodResult::success());
    }

    // Two entries are written and one is deleted, which shows both that the right one goes and
    // that its neighbour stays.
    void deleteRemovesTheEntryFromTheKeyring() {
        QCOMPARE(
            call(QStringLiteral("write"), writeArgs(QStringLiteral("refresh_token"), QStringLiteral("r1"))),
            MethodResult::success());
        QCOMPARE(call(QStringLiteral("write"), writeArgs(QStringLiteral("user_id"), QStringLiteral("42"))),
                 MethodResult::success());
        QCOMPARE(call(QStringLiteral("delete"), keyArgs(QStringLiteral("refresh_token"))),
                 MethodResult::success());

        QCOMPARE(readKeyring(QStringLiteral("refresh_token")).error, QKeychain::EntryNotFound);
        QCOMPARE(call(QStringLiteral("containsKey"), keyArgs(QStringLiteral("refresh_token"))),
                 MethodResult::success(false));
        // The other entry stays, and the list of keys no longer has the deleted one.
        QCOMPARE(call(QStringLiteral("readAll")),
                 MethodResult::success(QCborMap{{QStringLiteral("user_id"), QStringLiteral("42")}}));
    }

    void readAllAndDeleteAllCoverEveryWrittenKey() {
        const QCborMap entries{{QStringLiteral("access_token"), QStringLiteral("a")},
                               {QStringLiteral("refresh_token"), QStringLiteral("b")},
                               {QStringLiteral("app_lock_hash"), QStringLiteral("c")}};
        for (auto it = entries.begin(); it != entries.end(); ++it)
            QCOMPARE(call(QStringLiteral("write"), writeArgs(it.key().toString(), it.value().toString())),
                     MethodResult::success());
        QCOMPARE(call(QStringLiteral("readAll")), MethodResult::success(entries));

        QCOMPARE(call(QStringLiteral("deleteAll")), MethodResult::success());
        for (auto it = entries.begin(); it != entries.end(); ++it)
            QCOMPARE(readKeyring(it.key().toString()).error, QKeychain::EntryNotFound);
        // The list of keys is itself an entry, so deleteAll has to remove it as well as the keys
        // it names.
        QCOMPARE(readKeyring(SecureStoragePlugin::kIndexKey.toString()).error, QKeychain::EntryNotFound);
        QCOMPARE(call(QStringLiteral("readAll")), MethodResult::success(QCborMap()));
    }

    void theListOfKeysSurvivesANewStore() {
        QCOMPARE(call(QStringLiteral("write"), writeArgs(QStringLiteral("device_id"), QStringLiteral("d"))),
                 MethodResult::success());
        // The next start of the client knows the key from the keyring alone.
        m_plugin.reset();
        // The old store was dropped in a separate step because a plain assignment would build the
        // new one on the same channel while the old one still existed.
        m_plugin = std::make_unique<SecureStoragePlugin>(m_host->registrar(kSecureStorageChannel), kService,
                                                         nullptr);
        // This store never wrote device_id, so it can delete the entry only by finding the key in
        // the list kept in the keyring.
        QCOMPARE(call(QStringLiteral("deleteAll")), MethodResult::success());
        QCOMPARE(readKeyring(QStringLiteral("device_id")).error, QKeychain::EntryNotFound);
    }

    void callsInFlightTogetherLoseNoKey() {
        // Every write reads and rewrites the list of keys; run side by side they must not
        // overwrite each other's additions.
        constexpr int kWrites = 6;
        int answered = 0;
        // A channel of its own on the host's messenger, because call() returns only with the
        // answer and the writes would then run one after another.
        zuvaro::engine::MethodChannel channel(kSecureStorageChannel, &m_host->messenger);
        QCborMap expected;
        for (int i = 0; i < kWrites; ++i) {
            const QString key = QStringLiteral("key_%1").arg(i);
            expected.insert(key, QString::number(i));
            QCoro::connect(channel.invokeMethod(QStringLiteral("write"), writeArgs(key, QString::number(i))),
                           this, [&answered](const MethodResult& result) {
                               // Only successes are counted, so a single failed write leaves the
                               // count at 5 and the wait for 6 times out.
                               if (result.isSuccess())
                                   ++answered;
                           });
        }
        // A read sent last sees every write before it.
        std::optional<MethodResult> lastRead;
        // key_5 is the last key written, with i = 5 and the value "5". Lowering kWrites below 6
        // would leave this read without an entry.
        QCoro::connect(channel.invokeMethod(QStringLiteral("read"), keyArgs(QStringLiteral("key_5"))), this,
                       [&lastRead](const MethodResult& result) { lastRead = result; });
        QTRY_COMPARE(answered, kWrites);
        QTRY_VERIFY(lastRead.has_value());
        QCOMPARE(*lastRead, MethodResult::success(QStringLiteral("5")));
        // The six answers alone prove little: a lost addition to the list of keys would show only
        // here, as a missing pair.
        QCOMPARE(call(QStringLiteral("readAll")), MethodResult::success(expected));
    }

    void badArgumentsAreRefused_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QCborValue>("arguments");
        QTest::newRow("write without key")
            << QStringLiteral("write") << QCborValue(QCborMap{{QStringLiteral("value"), 1}});
        QTest::newRow("write without value")
            << QStringLiteral("write") << QCborValue(keyArgs(QStringLiteral("k")));
        QTest::newRow("write with a number")
            << QStringLiteral("write")
            << QCborValue(
                   QCborMap{{QStringLiteral("key"), QStringLiteral("k")}, {QStringLiteral("value"), 7}});
        QTest::newRow("read with empty key") << QStringLiteral("read") << QCborValue(keyArgs(QString()));
        QTest::newRow("read without a map") << QStringLiteral("read") << QCborValue(QStringLiteral("k"));
        // The entry holding the list of keys is reserved. Deleting or writing it through the
        // channel would cut the store off from the entries it has to find later.
        QTest::newRow("delete of the list of keys")
            << QStringLiteral("delete") << QCborValue(keyArgs(SecureStoragePlugin::kIndexKey.toString()));
        QTest::newRow("write of the list of keys")
            << QStringLiteral("write")
            << QCborValue(writeArgs(SecureStoragePlugin::kIndexKey.toString(), QStringLiteral("[]")));
    }
    void badArgumentsAreRefused() {
        QFETCH(QString, method);
        QFETCH(QCborValue, arguments);
        const MethodResult result = call(method, arguments);
        QVERIFY2(result.isError(), qPrintable(QDebug::toString(result)));
        // The code is compared as well as the failure, so a keyring error cannot pass for a
        // refused argument.
        QCOMPARE(result.errorCode(), QStringLiteral("invalid-argument"));
    }

private:
    // Without arguments the call carries an undefined CBOR value, as deleteAll and readAll do
    // here.
    MethodResult call(const QString& method, const QCborValue& arguments = {}) {
        return m_host->call(kSecureStorageChannel, method, arguments);
    }

    std::unique_ptr<PluginHost> m_host;
    // Declared after the host so that it is destroyed before it, the same order as in cleanup.
    std::unique_ptr<SecureStoragePlugin> m_plugin;
};

ZUVARO_TEST_MAIN(SecureStorageTest)
#include "secure_storage_test.moc"
