// End-to-end payloads as they arrive under a message's "e2ee" key, decrypted with a fixed key
// pair (the e2ee tests' key) addressed to this device. The first byte picks what the rest is:
//   0: a payload object (E2EEPayload and its envelopes), decrypted as received;
//   1: a plaintext, sealed here into a payload whose MAC holds, so that the decryption reaches
//      the plaintext reader;
//   2: a JWK, read as a public key (the secret then wrapped to it) and as a private key;
//   3: the chat's device-key bundle (ChatDeviceKeyBundle).
// A forged payload must end with a failure text, never a crash or a read out of bounds.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/e2ee/e2ee_crypto.h"
#include "app/core/services/e2ee/e2ee_payload.h"
#include "app/core/services/e2ee/e2ee_service.h"
#include "fuzz/fuzz_support.h"
#include "tests/e2ee/e2ee_test_keys.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace zuvaro::app;
namespace crypto = zuvaro::app::e2ee;

namespace {

const QString kDeviceId = QStringLiteral("fuzz-device");

struct FixedKeys {
    crypto::PKey privateKey = crypto::privateKeyFromJwk(e2ee_test_keys::privateJwk());
    crypto::PKey publicKey = crypto::publicKeyFromJwk(e2ee_test_keys::publicJwk());
    QByteArray secret = QByteArray(64, '\x5a');
    QString wrappedSecret = crypto::b64(crypto::rsaEncrypt(publicKey.get(), secret));
};

FixedKeys& keys() {
    static FixedKeys fixed;
    return fixed;
}

void decrypt(const E2EEPayload& payload) {
    const E2EEDecryptOutcome outcome =
        E2EEService::decryptPayloadWithKey(payload, kDeviceId, keys().privateKey.get());
    if (outcome.error && outcome.error->isEmpty()) {
        __builtin_trap();  // a failure always has its text
    }
}

void readPayload(const QByteArray& text) {
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    QString error;
    if (const std::optional<E2EEPayload> payload = E2EEPayload::fromJson(object, &error)) {
        payload->toJson();
        decrypt(*payload);
    }
}

void sealAndDecrypt(const QByteArray& plaintext) {
    const FixedKeys& fixed = keys();
    const QByteArray iv(16, '\x11');
    const QByteArray ciphertext = crypto::encryptAesCbc(plaintext, fixed.secret.left(32), iv);
    E2EEPayload payload;
    payload.algo = QString::fromUtf16(kE2eePayloadAlgorithm);
    payload.iv = crypto::b64(iv);
    payload.ciphertext = crypto::b64(ciphertext);
    payload.mac = crypto::b64(crypto::hmacSha256(fixed.secret.mid(32, 32), iv + ciphertext));
    payload.envelopes = {E2EEKeyEnvelope{QStringLiteral("1"), kDeviceId,
                                         QString::fromUtf16(kE2eeKeyAlgorithm), fixed.wrappedSecret}};
    decrypt(payload);
}

void readJwk(const QByteArray& text) {
    const QString jwk = QString::fromUtf8(text);
    try {
        // A member's device key: fingerprinted for the pins, then the message secret wrapped to it.
        const crypto::PKey key = crypto::publicKeyFromJwk(jwk);
        crypto::publicKeyFingerprint(key.get());
        crypto::rsaEncrypt(key.get(), keys().secret);
    } catch (const crypto::CryptoError&) {
    }
    try {
        crypto::privateKeyFromJwk(jwk);
    } catch (const crypto::CryptoError&) {
    }
}

void readBundle(const QByteArray& text) {
    QString error;
    ChatDeviceKeyBundle::fromJson(QJsonDocument::fromJson(text).object(), &error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zuvaro::fuzz::startCoreApplication(argc, argv);
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    keys();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArray rest = zuvaro::fuzz::inputBytes(data + 1, size - 1);
    switch (data[0] % 4) {
        case 0:
            readPayload(rest);
            break;
        case 1:
            sealAndDecrypt(rest);
            break;
        case 2:
            readJwk(rest);
            break;
        default:
            readBundle(rest);
            break;
    }
    return 0;
}
