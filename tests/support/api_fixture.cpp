#include "tests/support/api_fixture.h"

#include "app/core/services/api/http_instance.h"

#include "engine/method_channel.h"
#include "tests/support/wait_until.h"

#include <QJsonArray>
#include <QTcpServer>

using namespace zuvaro;
using engine::MethodCall;
using engine::MethodChannel;
using engine::MethodResult;

SecureStoreDouble::SecureStoreDouble() {
    MethodChannel(QStringLiteral("secure_storage"))
        .setMethodCallHandler([this](MethodCall call) -> QCoro::Task<MethodResult> {
            ++calls;
            if (failing) {
                co_return MethodResult::error(QStringLiteral("keychain-error"), QStringLiteral("locked"));
            }
            const QString key = call.arguments[QStringLiteral("key")].toString();
            if (call.method == u"read") {
                co_return values.contains(key) ? MethodResult::success(values.value(key))
                                               : MethodResult::success(QCborValue(nullptr));
            }
            if (call.method == u"write") {
                if (refusedWrites.contains(key)) {
                    co_return MethodResult::error(QStringLiteral("keychain-error"), QStringLiteral("locked"));
                }
                values.insert(key, call.arguments[QStringLiteral("value")].toString());
                co_return MethodResult::success();
            }
            if (call.method == u"delete") {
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
    tokenStorage = std::make_unique<api::TokenStorage>(*preferences);
}

ApiEnvironment::~ApiEnvironment() {
    resetClient();
    endpoints.reset();
}

bool ApiEnvironment::settleIo(int limitMs) {
    return zuvaro::testing::waitUntil(
        [this] {
            return zuvaro::api::HttpInstance::requestsInFlight() <= service.pendingRequestCount() &&
                   zuvaro::api::HttpInstance::requestsBeingSent() == 0;
        },
        limitMs);
}

bool ApiEnvironment::advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                                  std::chrono::milliseconds step) {
    for (std::chrono::milliseconds passed{0}; passed <= limit; passed += step) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done()) {
            return true;
        }
        settleIo();
        if (done()) {
            return true;
        }
        clock.advance(step);
    }
    return done();
}

bool ApiEnvironment::start() {
    if (!dir.isValid() || !service.start()) {
        return false;
    }
    rebuildEndpoints(settingsFor(service));
    return true;
}

void ApiEnvironment::rebuildEndpoints(const api::EndpointSettings& settings) {
    resetClient();
    endpoints = std::make_unique<api::EndpointManager>(settings, *preferences);
    endpoints->publish();
}

api::ApiClient& ApiEnvironment::client() {
    if (!m_client) {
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
        api.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("api-%1").arg(i + 1)},
                               {QStringLiteral("url"), apiUrls[i]},
                               {QStringLiteral("priority"), i + 1}});
    }
    QJsonObject document{{QStringLiteral("version"), 2},
                         {QStringLiteral("ttl_seconds"), 600},
                         {QStringLiteral("api_endpoints"), api}};
    if (!strategy.isEmpty()) {
        document.insert(QStringLiteral("strategy"), strategy);
    }
    return document;
}

quint16 closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}
