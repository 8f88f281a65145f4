// End-to-end encryption costs: one text encrypted for the 100 devices of a chat (through the
// service, with the key read over loopback from the service double, and the cryptography
// alone), one payload decrypted through the service, and RSA key generation on a worker thread
// with the longest stall of the UI thread's event loop meanwhile.
// Targets: encrypt for 100 devices under 20 ms, decrypt under 2 ms.
#include "tests/support/api_fixture.h"

#include "app/core/services/device_service.h"
#include "app/core/services/e2ee/e2ee_crypto.h"
#include "app/core/services/e2ee/e2ee_service.h"
#include "tests/support/fake_e2ee_routes.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

#include <vector>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace std::chrono_literals;

namespace {

constexpr int kDevices = 100;
// Distinct peer keys spread over the devices: an RSA wrap costs the same whichever key it uses.
constexpr int kPeerKeys = 4;

// One signed-in installation and a chat whose members have 100 devices in all, ours included.
struct World {
    ApiEnvironment env;
    std::unique_ptr<DeviceService> devices;
    std::unique_ptr<E2EEService> e2ee;
    QString chatId;
    QList<QString> peerKeys;

    World() {
        if (!env.start()) {
            qFatal("the service double did not start");
        }
        qint64 me = 0;
        const QString token = env.signedInToken(&me);
        env.client().setToken(token);
        QCoro::waitFor(env.tokenStorage->saveUserId(QString::number(me)));
        devices = std::make_unique<DeviceService>(*env.preferences);
        const QString deviceId = QCoro::waitFor(devices->getDeviceId());
        testing::E2eeState& keys = env.service.familyState<testing::E2eeState>();
        keys.bindSession(token, deviceId);
        e2ee = std::make_unique<E2EEService>(env.client(), *env.tokenStorage, *devices);
        if (const std::optional<QString> failed = QCoro::waitFor(e2ee->ensureDeviceKeyRegistered())) {
            qFatal("registration failed: %s", qPrintable(*failed));
        }

        for (int i = 0; i < kPeerKeys; ++i) {
            peerKeys.append(e2ee::publicKeyToJwk(e2ee::generateRsaKeyPair().get()));
        }
        // 33 peers with three devices each, and ours.
        QJsonArray members{QJsonObject{{QStringLiteral("user_id"), QString::number(me)}}};
        int device = 1;
        for (int peer = 0; device < kDevices; ++peer) {
            const qint64 peerId = env.service.addUser(
                QJsonObject{{QStringLiteral("username"), QStringLiteral("peer%1").arg(peer)}},
                QStringLiteral("pw"));
            members.append(QJsonObject{{QStringLiteral("user_id"), QString::number(peerId)}});
            for (int d = 0; d < 3 && device < kDevices; ++d, ++device) {
                keys.setDeviceKey(peerId, QStringLiteral("device-%1").arg(d),
                                  testing::E2eeState::DeviceKey{peerKeys.at(device % kPeerKeys), {}});
            }
        }
        chatId = QString::number(env.service.addChat(QJsonObject{{QStringLiteral("members"), members}}));
    }

    E2EEEncryptOutcome encrypt(const QString& text) {
        return QCoro::waitFor(e2ee->encryptMessage(chatId, QJsonObject{{QStringLiteral("text"), text}}, 1));
    }
};

World& world() {
    static World instance;
    return instance;
}

const QString kText = QStringLiteral("See you at the station at nine, the one by the river 🚉");

void BM_EncryptFor100Devices(benchmark::State& state) {
    World& w = world();
    const E2EEEncryptOutcome first = w.encrypt(kText);  // pins the devices
    if (!first.result || first.result->e2ee.envelopes.size() != kDevices) {
        state.SkipWithError(qPrintable(first.error.value_or(QStringLiteral("wrong envelope count"))));
        return;
    }
    for (auto _ : state) {
        // Past the reuse window: every run reads the chat's keys again, as a later send does.
        w.env.clock.advance(1s);
        const E2EEEncryptOutcome outcome = w.encrypt(kText);
        if (!outcome.result) {
            state.SkipWithError(qPrintable(outcome.error.value_or(QStringLiteral("no result"))));
            break;
        }
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["devices"] = kDevices;
}

// The same with the chat's keys read moments ago (a quick second send): no request.
void BM_EncryptFor100DevicesKeysAtHand(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        w.env.clock.advance(1s);
        const E2EEEncryptOutcome fresh = w.encrypt(kText);
        state.ResumeTiming();
        const E2EEEncryptOutcome outcome = w.encrypt(kText);
        if (!fresh.result || !outcome.result) {
            state.SkipWithError("encryption failed");
            break;
        }
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["devices"] = kDevices;
}

// The share of the loopback request: the chat's key bundle read through the REST client.
void BM_ReadKeysOf100Devices(benchmark::State& state) {
    World& w = world();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("chat_id"), w.chatId);
    for (auto _ : state) {
        w.env.clock.advance(1s);
        const api::ApiResponse<QJsonValue> reply =
            QCoro::waitFor(w.env.client().get(QStringLiteral("/message/e2ee/device-keys"), query));
        if (!reply.isSuccess()) {
            state.SkipWithError(qPrintable(reply.message()));
            break;
        }
        benchmark::DoNotOptimize(reply);
    }
}

// The cryptography alone: the body once, the 64-byte secret wrapped for each device.
void BM_SealFor100DevicesCryptoOnly(benchmark::State& state) {
    World& w = world();
    std::vector<e2ee::PKey> keys;
    for (int i = 0; i < kDevices; ++i) {
        keys.push_back(e2ee::publicKeyFromJwk(w.peerKeys.at(i % kPeerKeys)));
    }
    const QByteArray plaintext = kText.toUtf8();
    for (auto _ : state) {
        const QByteArray secret = e2ee::randomBytes(64);
        const QByteArray iv = e2ee::randomBytes(16);
        const QByteArray ciphertext = e2ee::encryptAesCbc(plaintext, secret.left(32), iv);
        const QByteArray mac = e2ee::hmacSha256(secret.mid(32), iv + ciphertext);
        for (const e2ee::PKey& key : keys) {
            benchmark::DoNotOptimize(e2ee::b64(e2ee::rsaEncrypt(key.get(), secret)));
        }
        benchmark::DoNotOptimize(mac);
    }
    state.counters["devices"] = kDevices;
}

void BM_DecryptPayload(benchmark::State& state) {
    World& w = world();
    w.env.clock.advance(1s);
    const E2EEEncryptOutcome sealed = w.encrypt(kText);
    if (!sealed.result) {
        state.SkipWithError(qPrintable(sealed.error.value_or(QStringLiteral("no result"))));
        return;
    }
    // Through the wire form, as a received message carries it.
    const E2EEPayload payload = *E2EEPayload::fromJson(sealed.result->e2ee.toJson());
    for (auto _ : state) {
        const E2EEDecryptOutcome outcome = QCoro::waitFor(w.e2ee->decryptPayload(payload));
        if (!outcome.result) {
            state.SkipWithError(qPrintable(outcome.error.value_or(QStringLiteral("nothing decrypted"))));
            break;
        }
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["envelopes"] = double(payload.envelopes.size());
}

QCoro::Task<void> generateOffThread() {
    QFuture<QString> future =
        QtConcurrent::run([] { return e2ee::privateKeyToJwk(e2ee::generateRsaKeyPair().get()); });
    const QString jwk = co_await future;
    benchmark::DoNotOptimize(jwk);
}

// Wall time of one RSA-2048 key pair made on a worker, and how long the UI thread's event loop
// went without running a 1 ms timer meanwhile.
void BM_RsaKeyGenerationOffUiThread(benchmark::State& state) {
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestStall = std::max(longestStall, sinceTick.restart()); });
    for (auto _ : state) {
        sinceTick.start();
        ticker.start();
        QCoro::waitFor(generateOffThread());
        ticker.stop();
    }
    state.counters["ui_longest_stall_ms"] = double(longestStall);
}

}  // namespace

BENCHMARK(BM_EncryptFor100Devices)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncryptFor100DevicesKeysAtHand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadKeysOf100Devices)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SealFor100DevicesCryptoOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecryptPayload)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RsaKeyGenerationOffUiThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
