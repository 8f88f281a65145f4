// The provider ties the connection to the sign-in state: a container with its own
// preferences file, endpoints on the service double and the sign-in service on its REST client.

#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"
#include "tests/support/endpoint_override.h"
#include "tests/support/test_class_runner.h"

#include <QTest>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace std::chrono_literals;

// Checks that the socket service obtained from a container connects and disconnects with the
// sign-in state. Each test calls boot(), waits until the auth state has left initial, signs in
// with m_token and then compares the client's state with the attempts and connections recorded by
// the double in m_env. The environment has to be started before boot() and must outlive
// m_container, whose services talk to it. Tasks and sockets progress only while the event loop
// runs, so their results are awaited with the QTRY macros, whereas m_env->clock moves virtual
// time.
class RealtimeProviderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void followsSignInAndSignOut();
    void connectsRightAfterCreationWhenSignedIn();
    void disposedWithTheProvider();

private:
    AuthService& boot();
    // Runs the event loop for up to 5 s of real time and gives false on a time-out. Tests call it
    // before judging the sign-in state, which is still undecided right after boot().
    bool waitSettled(AuthService& auth) {
        return QTest::qWaitFor([&auth] { return auth.state().status != AuthStatus::initial; }, 5000);
    }
    // Lets work handed off without waiting end while its owners live.
    void drain() {
        // One handled event can post the next, so a single pass could stop partway along such a
        // chain. The fixed number of rounds also keeps unfinished work from blocking the test.
        for (int i = 0; i < 50; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        // Objects released with deleteLater() are not reliably destroyed by processEvents()
        // outside a running loop, so their deletion is forced here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Declared before the container and therefore destroyed after it, even if cleanup() did not
    // reset them.
    std::unique_ptr<ApiEnvironment> m_env;
    std::unique_ptr<ProviderContainer> m_container;
    QString m_token;
    qint64 m_userId = 0;
};

void RealtimeProviderTest::init() {
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
    m_userId = m_env->service.addUser(QJsonObject{{QStringLiteral("uuid"), QStringLiteral("uuid-ana")},
                                                  {QStringLiteral("username"), QStringLiteral("ana")},
                                                  {QStringLiteral("nickname"), QStringLiteral("Ana")}},
                                      QStringLiteral("pw"));
    m_token = m_env->service.issueToken(m_userId);
}

void RealtimeProviderTest::cleanup() {
    // The order matters: pending work ends while its services exist, the container goes, and
    // whatever its destruction posted still finds the double alive.
    drain();
    m_container.reset();
    drain();
    m_env.reset();
}

AuthService& RealtimeProviderTest::boot() {
    m_container = std::make_unique<ProviderContainer>();
    const QString file = m_env->dir.filePath(QStringLiteral("app.ini"));
    // The overrides are in place before the final read creates the auth service. The path is
    // captured by copy because the factory outlives this function.
    m_container->overrideProvider(preferencesProvider,
                                  [file](ProviderContainer&) { return std::make_unique<Preferences>(file); });
    const api::EndpointSettings settings = settingsFor(m_env->service);
    zuvaro::testing::overrideEndpoints(*m_container, settings);
    m_container->overrideProvider(authServiceProvider, [](ProviderContainer& c) {
        return std::make_unique<AuthService>(c, c.read(apiClientProvider));
    });
    return m_container->read(authServiceProvider);
}

void RealtimeProviderTest::followsSignInAndSignOut() {
    AuthService& auth = boot();
    QVERIFY(waitSettled(auth));
    QCOMPARE(auth.state().status, AuthStatus::unauthenticated);
    // Taken while signed out, so the connection below has to come from a later change of the
    // sign-in state, not from the state at creation.
    auto ws = m_container->watch(webSocketServiceProvider);
    drain();
    QCOMPARE(ws->state(), WSConnectionState::disconnected);
    QVERIFY(m_env->service.realtime().attempts().isEmpty());

    const auto signedIn = startTask(auth.loginWithToken(m_token));
    QTRY_VERIFY(signedIn->done());
    QVERIFY(*signedIn->value);
    QTRY_COMPARE(ws->state(), WSConnectionState::connected);
    QCOMPARE(m_env->service.realtime().attempts().constLast().token, m_token);
    QCOMPARE(m_env->service.realtime().connections().at(0).userId, m_userId);

    // Gives sign-out something to clear; otherwise the check for an empty subscription list would
    // prove nothing.
    ws->subscribeChats({QStringLiteral("5")});
    // The auth service is a parameter, not a capture: the coroutine frame keeps its parameters,
    // while the captures would vanish with the temporary lambda.
    const auto signedOut = startTask([](AuthService& auth) -> QCoro::Task<bool> {
        co_await auth.logout();
        co_return true;
    }(auth));
    QTRY_VERIFY(signedOut->done());
    QCOMPARE(auth.state().status, AuthStatus::unauthenticated);
    QTRY_COMPARE(ws->state(), WSConnectionState::disconnected);
    QVERIFY(!ws->hasToken());
    QVERIFY(ws->subscribedChatIds().isEmpty());
    QTRY_VERIFY(m_env->service.realtime().connections().isEmpty());
    // Longer than the highest foreground delay of 64 s, so a retry left over from before the
    // sign-out would show up as a second attempt.
    m_env->clock.advance(120s);
    QCOMPARE(m_env->service.realtime().attempts().size(), 1);
}

void RealtimeProviderTest::connectsRightAfterCreationWhenSignedIn() {
    AuthService& auth = boot();
    QVERIFY(waitSettled(auth));
    const auto signedIn = startTask(auth.loginWithToken(m_token));
    QTRY_VERIFY(signedIn->done());
    QCOMPARE(auth.state().status, AuthStatus::authenticated);

    // The first read creates the service after the sign-in is complete. No further auth change
    // follows, so the state found at creation must be enough to connect.
    WebSocketService& ws = m_container->read(webSocketServiceProvider);
    // Not inside the creation: right after it.
    QCOMPARE(ws.state(), WSConnectionState::disconnected);
    QTRY_COMPARE(ws.state(), WSConnectionState::connected);
    QCOMPARE(m_env->service.realtime().attempts().size(), 1);
}

void RealtimeProviderTest::disposedWithTheProvider() {
    AuthService& auth = boot();
    QVERIFY(waitSettled(auth));
    const auto signedIn = startTask(auth.loginWithToken(m_token));
    QTRY_VERIFY(signedIn->done());
    QTRY_COMPARE(m_container->read(webSocketServiceProvider).state(), WSConnectionState::connected);
    // Without this wait the later check for an empty list could pass before the double had listed
    // the connection at all.
    QTRY_COMPARE(m_env->service.realtime().connections().size(), 1);
    m_container->invalidate(webSocketServiceProvider);
    QTRY_VERIFY(m_env->service.realtime().connections().isEmpty());
    // A retry timer that survived the invalidation would fire within this time and raise the
    // attempt count to 2.
    m_env->clock.advance(120s);
    QCOMPARE(m_env->service.realtime().attempts().size(), 1);
}

ZUVARO_TEST_MAIN(RealtimeProviderTest)
#include "tst_realtime_provider.moc"
