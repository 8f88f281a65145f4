#pragma once

// The encryption service against the service double over HTTP: installations of users, each
// with its own preferences, session and secure-store contents.
#include "tests/support/api_fixture.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/device_service.h"
#include "app/core/services/e2ee/e2ee_crypto.h"
#include "app/core/services/e2ee/e2ee_service.h"
#include "app/core/services/e2ee/e2ee_texts.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"
#include "tests/e2ee/e2ee_json.h"
#include "tests/e2ee/e2ee_test_keys.h"
#include "tests/support/fake_e2ee_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <list>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::E2eeState;
using zuvaro::testing::FakeReply;
using zuvaro::testing::Script;
namespace crypto = zuvaro::app::e2ee;
using e2ee_test::object;

inline const QString kDeviceKeysPath = QStringLiteral("/api/v1/message/e2ee/device-keys");

inline const QString kRegisterPath = QStringLiteral("/api/v1/user/e2ee/device-key");

inline QStringList refs(const QList<E2EEDeviceRef>& devices) {
    QStringList list;
    for (const E2EEDeviceRef& device : devices) {
        list.append(device.userId + u'/' + device.deviceId);
    }
    return list;
}

inline QStringList envelopeRefs(const E2EEPayload& payload) {
    QStringList list;
    for (const E2EEKeyEnvelope& envelope : payload.envelopes) {
        list.append(envelope.userId + u'/' + envelope.deviceId);
    }
    return list;
}

// One installation of the client: its own preferences (and so its own installation id), its
// session with the double, its REST client and its share of the secure store.
struct Installation {
    qint64 userId = 0;
    QString user;
    QString deviceId;
    QString token;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<api::TokenStorage> tokens;
    std::unique_ptr<DeviceService> devices;
    std::unique_ptr<api::ApiClient> client;
    std::unique_ptr<E2EEService> e2ee;
    QHash<QString, QString> secrets;
};

// What both halves of the service's cases share: the double, its installations and the steps
// on them. Each half is a class of its own, so that ctest runs them side by side: their key pairs
// take most of a core for a while.
class E2eeServiceFixture : public QObject {
protected:
    void startEnvironment();
    void stopEnvironment();
    void beforeCase();
    void afterCase();

    qint64 addUser();
    Installation& install(qint64 userId, bool saveUserId = true);
    QString chatOf(const QList<qint64>& members);
    QString userKey(const Installation& device) const {
        return device.user.isEmpty() ? u"anonymous"_s : device.user;
    }

    // Runs `start()` with `device`'s secure-store contents in place and waits for its result.
    template <typename F>
    auto on(Installation& device, F&& start) {
        std::swap(m_env->secureStore.values, device.secrets);
        const auto restore = qScopeGuard([&] { std::swap(m_env->secureStore.values, device.secrets); });
        return QCoro::waitFor(start());
    }
    std::optional<QString> registerDevice(Installation& device) {
        return on(device, [&] { return device.e2ee->ensureDeviceKeyRegistered(); });
    }
    // Each encryption reads the chat's keys with a GET: time moves on so that the client does
    // not hold it back as a repeat.
    E2EEEncryptOutcome encrypt(Installation& device, const QString& chatId, const QJsonObject& content,
                               int type = 1, std::optional<QJsonObject> replyTo = std::nullopt,
                               std::optional<QStringList> mentions = std::nullopt) {
        m_env->clock.advance(1s);
        return on(device,
                  [&] { return device.e2ee->encryptMessage(chatId, content, type, replyTo, mentions); });
    }
    E2EEDecryptOutcome decrypt(Installation& device, const E2EEPayload& payload) {
        return on(device, [&] { return device.e2ee->decryptPayload(payload); });
    }
    QString publicJwkOf(const Installation& device) const {
        return m_env->service.familyState<E2eeState>().deviceKey(device.userId, device.deviceId)->publicKey;
    }

    std::unique_ptr<ApiEnvironment> m_env;
    std::list<Installation> m_installations;
    int m_users = 0;
    int m_installs = 0;
};

class TstE2eeService : public E2eeServiceFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { startEnvironment(); }
    void cleanupTestCase() { stopEnvironment(); }
    void init() { beforeCase(); }
    void cleanup() { afterCase(); }

    void roundTripForSeveralDevices();
    void repliesAndMentionsOnlyWhenGiven();
    void typesThatAreNeverEncrypted_data();
    void typesThatAreNeverEncrypted();
    void decryptionFailures_data();
    void decryptionFailures();
    void keyMaterialLength_data();
    void keyMaterialLength();
    void payloadBuiltWithOpenSslDecrypts_data();
    void payloadBuiltWithOpenSslDecrypts();
};

// The keys: registration of this device's key, the secure store, the device-key bundles of a
// chat with their pinning, the logs and the provider.
class TstE2eeServiceKeys : public E2eeServiceFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { startEnvironment(); }
    void cleanupTestCase() { stopEnvironment(); }
    void init() { beforeCase(); }
    void cleanup() { afterCase(); }

    void registrationIsSingleFlight();
    void registrationRefusals_data();
    void registrationRefusals();
    void lostKeyPairIsRegisteredAgain();
    void keyPairWorkerKeepsNoOpenSslState();
    void anonymousUserHasItsOwnEntries();
    void secureStoreFailure();

    void deviceKeyBundles_data();
    void deviceKeyBundles();
    void changedPeerKeysArePinnedOut();
    void ownDeviceListedWithAnotherKey();
    void keyMaterialIsNeverLogged();
    void providerFollowsTheClient();
};
