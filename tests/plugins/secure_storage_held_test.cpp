// The secure store against a keyring that does not answer: a stand-in Secret Service on a
// session bus of the test's own holds the calls, as a keyring behind a prompt nobody sees does.

#include "plugins/secure_storage/secure_storage_plugin.h"
#include "tests/support/plugin_host.h"
#include "tests/support/secret_service_stand_in.h"

#include <QCoro/QCoroTask>

#include <QApplication>
#include <QCborMap>
#include <QTest>

#include <optional>

using zuvaro::engine::MethodChannel;
using zuvaro::engine::MethodResult;
using zuvaro::plugins::test::PluginHost;
using zuvaro::testing::SecretServiceStandIn;

namespace {

const QString kChannel = QStringLiteral("secure_storage");

QCborMap writeArgs(const QString& key, const QString& value) {
    return QCborMap{{QStringLiteral("key"), key}, {QStringLiteral("value"), value}};
}

QCoro::Task<> callInto(MethodChannel channel, QCborMap arguments, std::optional<MethodResult>* answer) {
    *answer = co_await channel.invokeMethod(QStringLiteral("write"), arguments);
}

}  // namespace

class SecureStorageHeldTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_keyring.start()); }
    void init() {
        m_keyring.release();
        m_keyring.clear();
    }

    // The host shuts down (the window closes) while the keyring still holds a write. The keyring
    // answering afterwards reaches neither the gone plug-in nor a deleted job, and a new store
    // on the same keyring works.
    void keyringAnsweringAfterThePluginWentIsHarmless() {
        std::optional<MethodResult> answer;
        {
            PluginHost host;
            m_keyring.answer(SecretServiceStandIn::Answer::Hold);
            callInto(MethodChannel(kChannel, &host.messenger),
                     writeArgs(QStringLiteral("token"), QStringLiteral("t1")), &answer);
            QTRY_VERIFY(m_keyring.heldCalls() > 0);
        }
        // Its answers come back on the bus connection ahead of the new store's calls.
        m_keyring.release();
        PluginHost host;
        QCOMPARE(host.call(kChannel, QStringLiteral("write"),
                           writeArgs(QStringLiteral("token"), QStringLiteral("t2"))),
                 MethodResult::success());
        QCOMPARE(host.call(kChannel, QStringLiteral("read"),
                           QCborMap{{QStringLiteral("key"), QStringLiteral("token")}}),
                 MethodResult::success(QStringLiteral("t2")));
        QVERIFY(!answer);
    }

private:
    SecretServiceStandIn m_keyring;
};

int main(int argc, char** argv) {
    // The stand-in needs a session bus where nobody else plays the Secret Service.
    zuvaro::testing::runOnOwnSessionBus(argc, argv);
    QApplication app(argc, argv);
    SecureStorageHeldTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "secure_storage_held_test.moc"
