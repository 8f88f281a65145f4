/*
 * Sets up the surroundings for tests of the REST client: a service double, preferences in a
 * temporary directory, an in-memory secure store, and an endpoint manager with a client on top.
 * start() or rebuildEndpoints() must have created the manager before client() is called, since the
 * client is built from it. The client is made on first use and dropped whenever the manager is
 * replaced, so a reference from client() is valid only until the next resetClient() or
 * rebuildEndpoints(). The free functions supply addresses and documents to configure a manager
 * with, including a port that refuses connections.
 */
#include "tests/support/api_fixture.h"

#include "engine/method_channel.h"
#include "tests/support/wait_until.h"

#include <QJsonArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zuvaro;
using engine::MethodCall;
using engine::MethodChannel;
using engine::MethodResult;

SecureStoreDouble::SecureStoreDouble() {
    // The handler is registered under the channel's name, not on this temporary object, and it
    // captures `this`, so the destructor has to take it off again.
    MethodChannel(QStringLiteral("secure_storage"))
        .setMethodCallHandler([this](MethodCall call) -> QCoro::Task<MethodResult> {
            // Counted before the failure checks, so refused and unknown calls add to the total
            // too.
            ++calls;
            if (failing) {
                co_return MethodResult::error(QStringLiteral("keychain-error"), QStringLiteral("locked"));
            }
            const QString key = call.arguments[QStringLiteral("key")].toString();
            if (call.method == u"read") {
                // An absent key is a success carrying null, which keeps "nothing stored" apart
                // from a store that fails.
                co_return values.contains(key) ? MethodResult::success(values.value(key))
                                               : MethodResult::success(QCborValue(nullptr));
            }
            if (call.method == u"write") {
                // A refused write leaves the earlier value in place, and the key can still be read
                // and deleted.
                if (refusedWrites.contains(key)) {
                    co_return MethodResult::error(QStringLiteral("keychain-error"), QStringLiteral("locked"));
                }
                values.insert(key, call.arguments[QStringLiteral("value")].toString());
                co_return MethodResult::success();
            }
            if (call.method == u"delete") {
                // Deleting a key that is not there also succeeds.
                values.remove(key);
                co_return MethodResult::success();
            }
            co_return MethodResult::notImplemented();
        });
}

SecureStoreDouble::~SecureStoreDouble() {
    MethodChannel(QStringLiteral("secure_storage")).setMethodCallHandler({});
}

ApiEnvironment::ApiEnvironment() {
    preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.ini")));
    // Takes a reference to the preferences, so they have to exist first.
    tokenStorage = std::make_unique<api::TokenStorage>(*preferences);
}

ApiEnvironment::~ApiEnvironment() {
    // Taken down in reverse order of use: the client was built from the manager, and the manager
    // from the preferences, which are still alive here.
    resetClient();
    endpoints.reset();
}

bool ApiEnvironment::settleIo(int limitMs, std::source_location where) {
    return zuvaro::testing::settleServiceIo(&service, limitMs, where);
}

bool ApiEnvironment::advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                                  std::chrono::milliseconds step, std::source_location where) {
    return zuvaro::testing::advanceClockUntil(clock, &service, done, limit, step, where);
}

bool ApiEnvironment::advance(std::chrono::milliseconds span, std::source_location where) {
    return zuvaro::testing::advanceClock(clock, &service, span, where);
}

bool ApiEnvironment::start() {
    if (!dir.isValid() || !service.start()) {
        return false;
    }
    service.setArrivalProbe(&zuvaro::testing::answerArrivals);
    // Comes after service.start() because the settings are made from the running double's
    // addresses.
    rebuildEndpoints(settingsFor(service));
    return true;
}

void ApiEnvironment::rebuildEndpoints(const api::EndpointSettings& settings) {
    // The assignment below destroys the old manager, so the client that was built from it has to
    // go first.
    resetClient();
    endpoints = std::make_unique<api::EndpointManager>(settings, *preferences);
    endpoints->publish();
}

api::ApiClient& ApiEnvironment::client() {
    if (!m_client) {
        // Only the first call after a reset builds and waits; later calls return the same client
        // at once.
        m_client = std::make_unique<api::ApiClient>(*endpoints, *tokenStorage);
        // The bootstrap fetch goes to the double first; later requests then see its result.
        zuvaro::testing::waitUntil([this] { return endpoints->isInitialized(); }, 5000);
    }
    return *m_client;
}

void ApiEnvironment::resetClient() {
    m_client.reset();
}

QString ApiEnvironment::signedInToken(qint64* userId) {
    // The counter rises before use, so one environment hands out "user1", "user2" and so on, and
    // names never collide within a test.
    const qint64 id =
        service.addUser(QJsonObject{{QStringLiteral("username"), QStringLiteral("user%1").arg(++m_users)}},
                        QStringLiteral("pw"));
    if (userId) {
        *userId = id;
    }
    return service.issueToken(id);
}

api::EndpointSettings settingsFor(const testing::FakeService& service) {
    return api::EndpointSettings::forDefaults(service.baseUrl().toString(), service.wsUrl().toString());
}

QJsonObject bootstrapDocument(const QStringList& apiUrls, const QJsonObject& strategy) {
    QJsonArray api;
    for (int i = 0; i < apiUrls.size(); ++i) {
        // Ids and priorities count from 1 in list order: two URLs give "api-1" with priority 1 and
        // "api-2" with priority 2.
        api.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("api-%1").arg(i + 1)},
                               {QStringLiteral("url"), apiUrls[i]},
                               {QStringLiteral("priority"), i + 1}});
    }
    QJsonObject document{{QStringLiteral("version"), 2},
                         {QStringLiteral("ttl_seconds"), 600},
                         {QStringLiteral("api_endpoints"), api}};
    // With an empty strategy the key is left out altogether instead of holding an empty object.
    if (!strategy.isEmpty()) {
        document.insert(QStringLiteral("strategy"), strategy);
    }
    return document;
}

quint16 closedPort() {
    // Bound and never listening: a connection to it is refused. Closing it instead would free
    // the port for another test's server (tests run side by side) or for a client's own
    // connection to itself, and the attempt would then connect. The socket is opened once and
    // left to the process's end, with no destructor to run at exit.
    static const quint16 port = [] {
        // SOCK_CLOEXEC keeps a program started by the test from inheriting the socket.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return quint16(0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port; getsockname() below then overwrites `address`
        // with the one chosen.
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(fd);
            return quint16(0);
        }
        return quint16(ntohs(address.sin_port));
    }();
    // Zero marks a failed setup. The static keeps that result, so each later call fails its own
    // test as well, and since qFail() does not leave the function, the caller still receives 0.
    if (port == 0)
        QTest::qFail("no loopback port could be bound for a refused address", __FILE__, __LINE__);
    return port;
}
