/*
 * Encrypts outgoing chat messages for the devices of a chat and decrypts incoming ones with this
 * device's key. Both directions first go through ensureDeviceKeyRegistered, which loads or creates
 * the account's RSA pair and announces its public half, and then load that pair. Encryption also
 * fetches the chat's device keys, encrypts the message once under a random secret, wraps that
 * secret for each accepted device and checks device keys against the pins. Inside, failures are
 * exceptions; the outer calls turn them into text with errorText. Several steps suspend, so some
 * code checks through a QPointer that the service still exists before touching its members.
 */
#include "app/core/services/e2ee/e2ee_service.h"

#include "app/core/services/api/api_client.h"
#include "app/core/services/api/token_storage.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/device_service.h"
#include "app/core/services/e2ee/device_key_pins.h"
#include "app/core/services/e2ee/e2ee_crypto.h"
#include "app/core/services/e2ee/e2ee_texts.h"
#include "app/core/utils/openssl_worker.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/json.h"
#include "framework/state/provider_container.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>
#include <QSet>
#include <QStringDecoder>
#include <QUrlQuery>

#include <QCoroFuture>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// A failure with a text ready to be shown.
class E2eeFailure : public std::exception {
public:
    // m_what is built from m_text, not from `text`, which has been moved from by then. This relies
    // on m_text being declared first, since members are initialised in declaration order.
    explicit E2eeFailure(QString text) : m_text(std::move(text)), m_what(m_text.toStdString()) {}
    const QString& text() const { return m_text; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_text;
    // A UTF-8 copy kept for what(), whose pointer must stay valid as long as the exception does.
    std::string m_what;
};

// Rethrows the stored exception so that its type picks the text. The special types must come
// before std::exception, which would otherwise catch an E2eeFailure first.
QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const E2eeFailure& failure) {
        return failure.text();
    } catch (const api::SecureStoreError&) {
        // The keyring's own words are in the diagnostic log already.
        return api::secure_store::unavailableText();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return u"E2EE: unknown error"_s;
    }
}

QString publicKeyStorageKey(const QString& account) {
    return u"e2ee_public_key_"_s + account;
}

QString privateKeyStorageKey(const QString& account) {
    return u"e2ee_private_key_"_s + account;
}

QString registeredDeviceStorageKey(const QString& account) {
    return u"e2ee_registered_device_"_s + account;
}

// Half a key pair is no key pair: after a failed write of the pair both halves go. The
// removals reach the store after any write of the pair still waiting there.
QCoro::Task<void> forgetKeyPair(QString account) {
    // Both removals are started before either is awaited, so a failure of the first does not keep
    // the second from being requested. Nothing may escape, because the caller does not wait for
    // this task.
    try {
        QCoro::Task<void> publicKey = api::secure_store::remove(publicKeyStorageKey(account));
        QCoro::Task<void> privateKey = api::secure_store::remove(privateKeyStorageKey(account));
        co_await std::move(publicKey);
        co_await std::move(privateKey);
    } catch (...) {
        debugPrint(u"[E2EE] A half-stored key pair could not be removed"_s);
    }
}

// QJsonObject orders its members by key, which is why plaintextJson puts the outer object together
// by hand and uses this only for the inner parts.
QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The plaintext object with its members in their fixed order.
QByteArray plaintextJson(const QJsonObject& content, const std::optional<QJsonObject>& replyTo,
                         const std::optional<QStringList>& mentions) {
    // A plain text message becomes, for example, {"version":1,"content":{"text":"hi"}}. An empty
    // list of mentions is left out, so the receiver sees no mentions instead of an empty list.
    QString text = uR"({"version":1,"content":)"_s + compact(content);
    if (replyTo) {
        text += uR"(,"reply_to":)"_s + compact(*replyTo);
    }
    if (mentions && !mentions->isEmpty()) {
        const QJsonArray list = QJsonArray::fromStringList(*mentions);
        text += uR"(,"mentions":)"_s + QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    }
    text += u'}';
    return text.toUtf8();
}

// The decrypted text as JSON: the object, nothing for any other JSON value; text that is no
// JSON at all throws.
std::optional<QJsonObject> parsePlaintext(const QByteArray& bytes) {
    // Stateless makes a character cut off at the end count as an error, where a stateful decoder
    // would wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw E2eeFailure(u"E2EE: plaintext is not UTF-8"_s);
    }
    const QByteArray utf8 = text.toUtf8();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error == QJsonParseError::NoError) {
        return document.isObject() ? std::optional(document.object()) : std::nullopt;
    }
    // QJsonDocument reads only objects and arrays; a bare value is JSON as well.
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + utf8 + ']', &error);
    // The size test matters: "5" becomes [5] and counts as JSON, while "1,2" becomes [1,2] and
    // empty text becomes [], and neither of those was a JSON value by itself.
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1) {
        return std::nullopt;
    }
    throw E2eeFailure(u"E2EE: plaintext is not JSON"_s);
}

// Lenient by member: content of the wrong kind stays an empty object, and a wrong reply_to or
// mentions stays absent. The "version" written by plaintextJson is not looked at.
E2EEDecryptResult readPlaintext(const QJsonObject& object) {
    E2EEDecryptResult result;
    const QJsonValue content = object.value(u"content");
    if (content.isObject()) {
        result.content = content.toObject();
    }
    const QJsonValue replyTo = object.value(u"reply_to");
    if (replyTo.isObject()) {
        result.replyTo = replyTo.toObject();
    }
    const QJsonValue mentions = object.value(u"mentions");
    if (mentions.isArray()) {
        QStringList ids;
        for (const QJsonValue& item : mentions.toArray()) {
            ids.append(json::asText(item));
        }
        result.mentions = ids;
    }
    return result;
}

// What comes back from the worker thread: both keys as text, or a non-empty `error` with both keys
// empty. The OpenSSL key itself is freed on the worker.
struct GeneratedKeys {
    QString publicJwk;
    QString privateJwk;
    QString error;
};

// Exceptions become text here, so a failed generation arrives as an ordinary result for
// loadOrCreateKeyPair to test.
GeneratedKeys generateKeys() {
    try {
        const e2ee::PKey key = e2ee::generateRsaKeyPair();
        return GeneratedKeys{e2ee::publicKeyToJwk(key.get()), e2ee::privateKeyToJwk(key.get()), {}};
    } catch (const std::exception& error) {
        return GeneratedKeys{{}, {}, QString::fromUtf8(error.what())};
    }
}

}  // namespace

// This device's id together with its keys. The private key has a single owner, so the struct can
// be moved but not copied.
struct E2EEService::KeyPair {
    QString deviceId;
    QString publicJwk;  // as stored
    e2ee::PKey privateKey;
};

// The three services are held by reference and must outlive this object.
E2EEService::E2EEService(api::ApiClient& client, api::TokenStorage& tokenStorage,
                         DeviceService& deviceService, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_tokenStorage(tokenStorage)
    , m_deviceService(deviceService)
    , m_pins(std::make_unique<DeviceKeyPins>()) {}

E2EEService::~E2EEService() = default;

// Types 1 to 6 and 10 are encrypted; 7, 8, 9 and all others are not. For those encryptMessage
// returns an outcome with neither result nor error, which differs from a failure.
bool E2EEService::isEncryptableType(int wireType) {
    switch (wireType) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 10:
            return true;
        default:
            return false;
    }
}

// Gives an empty text when no user id is stored; accountKey then turns that into a usable account
// name.
QCoro::Task<QString> E2EEService::currentUserId() {
    const std::optional<QString> userId = co_await m_tokenStorage.getUserId();
    co_return userId.value_or(QString());
}

// Returns the stored pair if both halves are there, otherwise creates and stores a new one. A
// stored pair that cannot be parsed throws and is not replaced. A lone half is overwritten.
QCoro::Task<E2EEService::KeyPair> E2EEService::loadOrCreateKeyPair(QString account) {
    const QPointer<E2EEService> self(this);
    const QString deviceId = co_await m_deviceService.getDeviceId();
    const std::optional<QString> publicJwk = co_await api::secure_store::read(publicKeyStorageKey(account));
    const std::optional<QString> privateJwk = co_await api::secure_store::read(privateKeyStorageKey(account));
    if (publicJwk && !publicJwk->isEmpty() && privateJwk && !privateJwk->isEmpty()) {
        e2ee::publicKeyFromJwk(*publicJwk);  // a check only
        co_return KeyPair{deviceId, *publicJwk, e2ee::privateKeyFromJwk(*privateJwk)};
    }
    // Two thousand bits of prime search take a while: off the UI thread.
    // A named future: g++ 12 mishandles temporaries with destructors inside co_await.
    QFuture<GeneratedKeys> future = runWithOpenSsl(&generateKeys);
    const GeneratedKeys generated = co_await future;
    if (!generated.error.isEmpty()) {
        throw E2eeFailure(generated.error);
    }
    // The service may have been destroyed during the generation. Without this check a new pair
    // would be stored on behalf of an object that is gone.
    if (!self) {
        throw E2eeFailure(u"E2EE: service ended"_s);
    }
    // Parsing the new text before storing it means that a pair this code could not read again
    // never reaches the store.
    e2ee::PKey privateKey = e2ee::privateKeyFromJwk(generated.privateJwk);
    // A new key is not known to the service yet, whatever the marker says: forget the marker
    // first, so that no crash in between leaves it naming this device.
    co_await api::secure_store::remove(registeredDeviceStorageKey(account));
    // The failure is held so that the clean-up can be started before it is passed on. The clean-up
    // is not awaited, so the caller hears of the failed write without delay.
    std::exception_ptr storeFailure;
    try {
        co_await api::secure_store::write(publicKeyStorageKey(account), generated.publicJwk);
        co_await api::secure_store::write(privateKeyStorageKey(account), generated.privateJwk);
    } catch (...) {
        storeFailure = std::current_exception();
    }
    if (storeFailure) {
        fireAndForget(forgetKeyPair(account));
        std::rethrow_exception(storeFailure);
    }
    co_return KeyPair{deviceId, generated.publicJwk, std::move(privateKey)};
}

// The work starts through m_registration and not by a direct call. encryptInternal and
// decryptPayload both come here before loading the pair, so a missing pair is created on this
// path.
QCoro::Task<std::optional<QString>> E2EEService::ensureDeviceKeyRegistered() {
    co_return co_await m_registration.run([this]() { return ensureDeviceKeyRegisteredInternal(); });
}

// Returns nothing on success and a text on failure; exceptions are caught and returned as text
// too.
QCoro::Task<std::optional<QString>> E2EEService::ensureDeviceKeyRegisteredInternal() {
    try {
        const QString account = accountKey(co_await currentUserId());
        const KeyPair pair = co_await loadOrCreateKeyPair(account);
        const std::optional<QString> marker =
            co_await api::secure_store::read(registeredDeviceStorageKey(account));
        // The marker holds the device id that was registered. If the id has changed since, the
        // comparison fails and the key is sent again under the new one.
        if (marker && *marker == pair.deviceId) {
            co_return std::nullopt;
        }
        const QJsonObject body{{u"public_key"_s, pair.publicJwk},
                               {u"algo"_s, QString::fromUtf16(kE2eeKeyAlgorithm)}};
        const api::ApiResponse<QJsonValue> response = co_await m_client.put(u"/user/e2ee/device-key"_s, body);
        if (!response.isSuccess()) {
            // The server's message is preferred. If it yields no text, a general one takes its
            // place, because an empty string would otherwise count as a failure without words.
            const QString text = localizeE2eeServerMessage(response.message());
            co_return text.isEmpty() ? e2eeText(E2eeText::Register) : text;
        }
        // Written only after the server has accepted the key. If the program stops between the
        // two, the next call merely repeats the request; the reverse order could leave a key
        // unregistered for good.
        co_await api::secure_store::write(registeredDeviceStorageKey(account), pair.deviceId);
        co_return std::nullopt;
    } catch (...) {
        co_return errorText(std::current_exception());
    }
}

// Without a user id the keys live under "anonymous", so the storage names do not end in an empty
// account.
QString E2EEService::accountKey(const QString& userId) {
    return userId.isEmpty() ? u"anonymous"_s : userId;
}

// Looks for a recent answer first, then for a request already under way, and only then starts one.
// Keys contain the account, so one account does not get bundles fetched for another.
QCoro::Task<ChatDeviceKeyBundle> E2EEService::fetchChatDeviceKeys(QString account, QString chatId) {
    const QString key = account + u'\n' + chatId;
    if (const auto recent = m_recentBundles.constFind(key); recent != m_recentBundles.cend()) {
        const Timestamp::Duration age = Clock::current().now() - recent->answeredAt;
        // An answer is reused only while its age is at least zero and below the window. A negative
        // age, as after the clock was set back, counts as outdated; otherwise the entry could stay
        // in use far too long.
        if (age >= Timestamp::Duration::zero() && age < kDeviceKeyReuseWindow) {
            ChatDeviceKeyBundle reused = recent->bundle;  // a copy: QCoro moves what co_return names
            co_return reused;
        }
        m_recentBundles.erase(recent);
    }
    // The local shared_ptr keeps the flight alive while this coroutine is suspended, even if
    // another caller removes it from the map or the service goes away.
    std::shared_ptr<BundleFlight> flight = m_bundleFetches.value(key);
    if (!flight) {
        flight = std::make_shared<BundleFlight>();
        m_bundleFetches.insert(key, flight);
    }
    const QPointer<E2EEService> self(this);
    std::exception_ptr failure;
    ChatDeviceKeyBundle bundle;
    // A named factory: g++ 12 destroys temporaries with destructors inside co_await twice.
    BundleFlight::Factory request = [this, key, chatId]() { return requestChatDeviceKeys(key, chatId); };
    // A failure is kept aside so that the flight is removed from the map in that case as well;
    // otherwise later calls would find the finished flight.
    try {
        bundle = co_await flight->run(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    // The last caller of a finished fetch lets go of it.
    if (self && !flight->isRunning() && m_bundleFetches.value(key) == flight) {
        m_bundleFetches.remove(key);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return bundle;
}

QCoro::Task<ChatDeviceKeyBundle> E2EEService::requestChatDeviceKeys(QString key, QString chatId) {
    const QPointer<E2EEService> self(this);
    QUrlQuery query;
    query.addQueryItem(u"chat_id"_s, chatId);
    const api::ApiResponse<QJsonValue> response =
        co_await m_client.get(u"/message/e2ee/device-keys"_s, std::move(query));
    // A success without data, or with null, is treated as a failure. It must not pass for a chat
    // that has no devices.
    if (response.isSuccess() && response.data() && !response.data()->isNull() &&
        !response.data()->isUndefined()) {
        ChatDeviceKeyBundle bundle;
        // Data of another kind than an object leaves the bundle empty, which encryptInternal
        // reports as a chat without devices.
        if (response.data()->isObject()) {
            QString error;
            std::optional<ChatDeviceKeyBundle> read =
                ChatDeviceKeyBundle::fromJson(response.data()->toObject(), &error);
            if (!read) {
                throw E2eeFailure(u"E2EE: device keys unreadable: "_s + error);
            }
            bundle = std::move(*read);
        }
        // Only readable answers are remembered, with the time they arrived, so after a failure the
        // next call asks the server again. The map is a member, hence the check that the service
        // still exists.
        if (self) {
            m_recentBundles.insert(key, RecentBundle{bundle, Clock::current().now()});
        }
        co_return bundle;
    }
    const QString text = localizeE2eeServerMessage(response.message());
    throw E2eeFailure(text.isEmpty() ? e2eeText(E2eeText::ReadKey) : text);
}

// The outcome is filled by reference, so newDevices, changedDevices and blockedByKeyChange survive
// a failure and can explain it. Only the result is cleared.
QCoro::Task<E2EEEncryptOutcome> E2EEService::encryptMessage(QString chatId, QJsonObject content, int wireType,
                                                            std::optional<QJsonObject> replyTo,
                                                            std::optional<QStringList> mentions) {
    if (!isEncryptableType(wireType)) {
        co_return E2EEEncryptOutcome{};
    }
    E2EEEncryptOutcome outcome;
    try {
        co_await encryptInternal(outcome, std::move(chatId), std::move(content), std::move(replyTo),
                                 std::move(mentions));
    } catch (...) {
        outcome.result.reset();
        outcome.error = errorText(std::current_exception());
    }
    co_return outcome;
}

// Sets outcome.result as its very last step and throws on any failure before that. `outcome` must
// stay alive across the suspensions; encryptMessage ensures this by awaiting the call.
QCoro::Task<void> E2EEService::encryptInternal(E2EEEncryptOutcome& outcome, QString chatId,
                                               QJsonObject content, std::optional<QJsonObject> replyTo,
                                               std::optional<QStringList> mentions) {
    if (const std::optional<QString> failed = co_await ensureDeviceKeyRegistered()) {
        throw E2eeFailure(*failed);
    }
    const QString userId = co_await currentUserId();
    const QString account = accountKey(userId);
    const KeyPair pair = co_await loadOrCreateKeyPair(account);
    const ChatDeviceKeyBundle bundle = co_await fetchChatDeviceKeys(account, chatId);
    if (bundle.devices.isEmpty()) {
        throw E2eeFailure(e2eeText(E2eeText::NoDevices));
    }

    // One random secret per message: bytes 0 to 31 are the AES key, bytes 32 to 63 the HMAC key.
    // decryptWith splits it the same way.
    const QByteArray secret = e2ee::randomBytes(64);
    const QByteArray iv = e2ee::randomBytes(16);
    const QByteArray ciphertext =
        e2ee::encryptAesCbc(plaintextJson(content, replyTo, mentions), secret.left(32), iv);
    // The MAC covers the raw iv followed by the ciphertext, so a change to either is noticed. For
    // 20 bytes of plaintext that is 16 + 32 = 48 bytes.
    const QByteArray mac = e2ee::hmacSha256(secret.mid(32, 32), iv + ciphertext);

    // Our own device's key is known here: it is the pin, whatever the server lists.
    const QString ownFingerprint = e2ee::publicKeyFingerprint(e2ee::publicKeyFromJwk(pair.publicJwk).get());

    QList<E2EEKeyEnvelope> envelopes;
    QSet<QString> handled;
    QSet<QString> usersWithEnvelope;
    QSet<QString> usersWithChangedKey;
    // Each listed device ends in one of three ways: skipped as unusable, reported as changed, or
    // given an envelope. A single unusable device does not stop the message; the member check
    // after the loop decides whether someone was left without any.
    for (const ChatDeviceKey& device : bundle.devices) {
        if (device.userId.isEmpty() || device.deviceId.isEmpty() || device.publicKey.isEmpty()) {
            continue;
        }
        const QString pairKey = device.userId + u':' + device.deviceId;
        if (handled.contains(pairKey)) {
            continue;
        }
        // Marked before the key is examined, so the first entry for a device decides. A second
        // entry for it is ignored even if the first one proves unreadable.
        handled.insert(pairKey);
        QString encryptedKey;
        QString fingerprint;
        try {
            const e2ee::PKey publicKey = e2ee::publicKeyFromJwk(device.publicKey);
            fingerprint = e2ee::publicKeyFingerprint(publicKey.get());
            // The 64-byte secret fits into one RSA block; with a 2048-bit key that is 256 bytes,
            // or 342 base64url characters.
            encryptedKey = e2ee::b64(e2ee::rsaEncrypt(publicKey.get(), secret));
        } catch (const std::exception& error) {
            debugPrint(QString(u"[E2EE] Skip invalid public key for "_s + device.userId + u'/' +
                               device.deviceId + u": "_s + QString::fromUtf8(error.what())));
            continue;
        }
        const E2EEDeviceRef ref{device.userId, device.deviceId};
        // This device is compared with its own stored key and not with the pins. On a mismatch it
        // gets no envelope, so the message fails below, and this branch does not add the user to
        // usersWithChangedKey.
        if (device.userId == userId && device.deviceId == pair.deviceId) {
            if (fingerprint != ownFingerprint) {
                debugPrint(u"[E2EE] The service lists another key for this device; left out"_s);
                outcome.changedDevices.append(ref);
                continue;
            }
        } else {
            const DeviceKeyPins::Check check =
                co_await m_pins->check(account, device.userId, device.deviceId, fingerprint);
            // A device whose key differs from its pin gets no copy of the secret until
            // acceptDeviceKeyChange is called for it. A new device is reported as well but does
            // receive its envelope.
            if (check == DeviceKeyPins::Check::Changed) {
                debugPrint(QString(u"[E2EE] Device key changed for "_s + device.userId + u'/' +
                                   device.deviceId + u"; left out until accepted"_s));
                outcome.changedDevices.append(ref);
                usersWithChangedKey.insert(device.userId);
                continue;
            }
            if (check == DeviceKeyPins::Check::New) {
                outcome.newDevices.append(ref);
            }
        }
        envelopes.append(E2EEKeyEnvelope{
            device.userId, device.deviceId,
            device.algo.isEmpty() ? QString::fromUtf16(kE2eeKeyAlgorithm) : device.algo, encryptedKey});
        usersWithEnvelope.insert(device.userId);
    }
    // Saved once after the loop and before the checks that may throw, so the pins are saved even
    // when the message is then refused.
    co_await m_pins->save(account);

    // A member is unreachable only if none of their devices got an envelope. One changed phone
    // beside an unchanged laptop still lets the message go out.
    QStringList unreachable;
    for (const QString& member : bundle.members) {
        if (!usersWithEnvelope.contains(member)) {
            unreachable.append(member);
        }
    }
    if (!unreachable.isEmpty()) {
        // True only if a changed key explains every unreachable member. If one has a changed key
        // and another has no readable key at all, it is false, since accepting the change would
        // not be enough.
        outcome.blockedByKeyChange =
            std::all_of(unreachable.cbegin(), unreachable.cend(),
                        [&](const QString& id) { return usersWithChangedKey.contains(id); });
        throw E2eeFailure(e2eeText(E2eeText::NotUpgraded));
    }
    // Compares device ids alone, just as decryptWith does when it looks for its envelope. Without
    // one this device could not read its own message later.
    const bool ownEnvelope =
        std::any_of(envelopes.cbegin(), envelopes.cend(),
                    [&](const E2EEKeyEnvelope& envelope) { return envelope.deviceId == pair.deviceId; });
    if (envelopes.isEmpty() || !ownEnvelope) {
        throw E2eeFailure(e2eeText(E2eeText::PackageFailed));
    }
    E2EEPayload payload;
    payload.version = 1;
    payload.algo = QString::fromUtf16(kE2eePayloadAlgorithm);
    payload.ciphertext = e2ee::b64(ciphertext);
    payload.iv = e2ee::b64(iv);
    payload.mac = e2ee::b64(mac);
    payload.envelopes = std::move(envelopes);
    outcome.result = E2EEEncryptResult{std::move(payload)};
}

// An outcome with neither result nor error means there was nothing to decrypt: parts are missing,
// or there is no envelope for this device. Failures carry an error text.
QCoro::Task<E2EEDecryptOutcome> E2EEService::decryptPayload(E2EEPayload payload) {
    if (!payload.isValid()) {
        co_return E2EEDecryptOutcome{};
    }
    try {
        if (const std::optional<QString> failed = co_await ensureDeviceKeyRegistered()) {
            co_return E2EEDecryptOutcome{std::nullopt, *failed};
        }
        const KeyPair pair = co_await loadOrCreateKeyPair(accountKey(co_await currentUserId()));
        co_return E2EEDecryptOutcome{decryptWith(pair.deviceId, pair.privateKey.get(), payload),
                                     std::nullopt};
    } catch (...) {
        co_return E2EEDecryptOutcome{std::nullopt, errorText(std::current_exception())};
    }
}

// Decrypts like decryptPayload but with a key given by the caller, so it needs no storage,
// registration or suspension. The key is only borrowed.
E2EEDecryptOutcome E2EEService::decryptPayloadWithKey(const E2EEPayload& payload, const QString& deviceId,
                                                      const evp_pkey_st* privateKey) {
    if (!payload.isValid()) {
        return E2EEDecryptOutcome{};
    }
    try {
        return E2EEDecryptOutcome{decryptWith(deviceId, privateKey, payload), std::nullopt};
    } catch (...) {
        return E2EEDecryptOutcome{std::nullopt, errorText(std::current_exception())};
    }
}

// Returns nothing for a missing envelope, a secret that is too short or plaintext that is no JSON
// object. A failed check or decryption throws and becomes an error text in the callers.
std::optional<E2EEDecryptResult> E2EEService::decryptWith(const QString& deviceId,
                                                          const evp_pkey_st* privateKey,
                                                          const E2EEPayload& payload) {
    // The first envelope for this device, whoever it names as its user.
    const auto envelope =
        std::find_if(payload.envelopes.cbegin(), payload.envelopes.cend(),
                     [&](const E2EEKeyEnvelope& item) { return item.deviceId == deviceId; });
    if (envelope == payload.envelopes.cend()) {
        return std::nullopt;
    }
    const QByteArray secret = e2ee::rsaDecrypt(privateKey, e2ee::b64d(envelope->encryptedKey));
    // Both halves of the secret are needed. Bytes beyond the first 64 are accepted and ignored.
    if (secret.size() < 64) {
        return std::nullopt;
    }
    const QByteArray iv = e2ee::b64d(payload.iv);
    const QByteArray ciphertext = e2ee::b64d(payload.ciphertext);
    const QByteArray expected = e2ee::hmacSha256(secret.mid(32, 32), iv + ciphertext);
    // The MAC is checked before anything is decrypted. Altered data is thus reported as a bad
    // signature and does not reach the padding check of AES.
    if (!e2ee::constantTimeEquals(expected, e2ee::b64d(payload.mac))) {
        throw E2eeFailure(e2eeText(E2eeText::Signature));
    }
    const std::optional<QJsonObject> plaintext =
        parsePlaintext(e2ee::decryptAesCbc(ciphertext, secret.left(32), iv));
    if (!plaintext) {
        return std::nullopt;
    }
    return readPlaintext(*plaintext);
}

// Returns nothing on success and an error text otherwise. If the pins had nothing to accept,
// nothing is saved, and that is no error. The message that was held back is not sent again from
// here; its caller has to encrypt it anew.
QCoro::Task<std::optional<QString>> E2EEService::acceptDeviceKeyChange(QString userId, QString deviceId) {
    try {
        const QString account = accountKey(co_await currentUserId());
        if (co_await m_pins->accept(account, userId, deviceId)) {
            co_await m_pins->save(account);
        }
        co_return std::nullopt;
    } catch (...) {
        co_return errorText(std::current_exception());
    }
}

const Provider<E2EEService> e2eeServiceProvider(u"e2eeServiceProvider"_s, [](ProviderContainer& container) {
    // Read while building, the client is a dependency: a new client recreates the service.
    return std::make_unique<E2EEService>(container.read(apiClientProvider),
                                         container.read(tokenStorageProvider),
                                         container.read(deviceServiceProvider));
});

QDebug operator<<(QDebug debug, const E2EEDeviceRef& device) {
    QDebugStateSaver saver(debug);
    debug.nospace() << device.userId << '/' << device.deviceId;
    return debug;
}

// An error is shown in preference to a result, and "nothing" stands for the outcome that has
// neither.
QDebug operator<<(QDebug debug, const E2EEDecryptOutcome& outcome) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "E2EEDecryptOutcome(";
    if (outcome.error) {
        debug << "error " << *outcome.error;
    } else if (outcome.result) {
        debug << *outcome.result;
    } else {
        debug << "nothing";
    }
    debug << ')';
    return debug;
}

// The device lists and the blocking flag are printed in every case, because they are filled in for
// failed encryptions too.
QDebug operator<<(QDebug debug, const E2EEEncryptOutcome& outcome) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "E2EEEncryptOutcome(";
    if (outcome.error) {
        debug << "error " << *outcome.error;
    } else if (outcome.result) {
        debug << outcome.result->e2ee;
    } else {
        debug << "not encrypted";
    }
    debug << ", new " << outcome.newDevices << ", changed " << outcome.changedDevices
          << ", blockedByKeyChange " << outcome.blockedByKeyChange << ')';
    return debug;
}

}  // namespace zuvaro::app

#include "moc_e2ee_service.cpp"
