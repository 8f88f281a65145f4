#pragma once

#include "app/core/services/e2ee/e2ee_payload.h"
#include "framework/single_flight.h"
#include "framework/state/provider.h"
#include "framework/timestamp.h"

#include <QDebug>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

struct evp_pkey_st;

namespace zuvaro::api {
class ApiClient;
class TokenStorage;
}  // namespace zuvaro::api

namespace zuvaro::app {

class DeviceKeyPins;
class DeviceService;

// One device of one user, as the device-key checks report it.
struct E2EEDeviceRef {
    QString userId;
    QString deviceId;

    friend bool operator==(const E2EEDeviceRef&, const E2EEDeviceRef&) = default;
};

// The answer of decryptPayload. `error` set: the decryption failed, with a text in the current
// language. Neither set: nothing to decrypt for this device (see decryptPayload).
struct E2EEDecryptOutcome {
    std::optional<E2EEDecryptResult> result;
    std::optional<QString> error;

    friend bool operator==(const E2EEDecryptOutcome&, const E2EEDecryptOutcome&) = default;
};

// The answer of encryptMessage. Neither `result` nor `error`: the type is never encrypted.
struct E2EEEncryptOutcome {
    std::optional<E2EEEncryptResult> result;
    std::optional<QString> error;
    // Devices seen for the first time by this account: pinned now and encrypted to.
    QList<E2EEDeviceRef> newDevices;
    // Pinned devices that now list another key: left out until acceptDeviceKeyChange.
    QList<E2EEDeviceRef> changedDevices;
    // The encryption failed only because of changed keys (the *not upgraded* text): accepting
    // them would have let it through.
    bool blockedByKeyChange = false;

    friend bool operator==(const E2EEEncryptOutcome&, const E2EEEncryptOutcome&) = default;
};

// End-to-end encryption of message bodies: an RSA key pair per user and installation in the
// secure store, its registration with the service, encryption for every device of a chat and
// decryption of payloads addressed to this device. Keys are read from the secure store for
// every operation and never kept in memory or logged. Peer device keys are pinned per signed-in
// account on first use; a changed key is never encrypted to until it is accepted. UI thread;
// key generation runs on a worker.
class E2EEService : public QObject {
    Q_OBJECT

public:
    // The three references must outlive the service.
    E2EEService(api::ApiClient& client, api::TokenStorage& tokenStorage, DeviceService& deviceService,
                QObject* parent = nullptr);
    ~E2EEService() override;

    // Wire types whose bodies are encrypted: text, image, video, voice, file, location, contact card.
    static bool isEncryptableType(int wireType);

    // Makes sure the service knows this device's public key for the current user (creating
    // the key pair when there is none). One registration at a time: callers during a running
    // one share its answer. Nothing on success, else the error text.
    QCoro::Task<std::optional<QString>> ensureDeviceKeyRegistered();

    // Encrypts a message body for every device of every member of the chat. See
    // E2EEEncryptOutcome for the answer.
    QCoro::Task<E2EEEncryptOutcome> encryptMessage(QString chatId, QJsonObject content, int wireType,
                                                   std::optional<QJsonObject> replyTo = std::nullopt,
                                                   std::optional<QStringList> mentions = std::nullopt);

    // Decrypts a payload addressed to this device. Nothing (no result, no error) when the
    // payload is not valid, has no envelope for this device, its key material is shorter than
    // 64 bytes or its plaintext is no JSON object; an error when the MAC does not match
    // (the *signature* text) or any other step fails.
    QCoro::Task<E2EEDecryptOutcome> decryptPayload(E2EEPayload payload);
    // The steps of decryptPayload after the key pair is loaded: `payload` read with the private
    // key of device `deviceId`, with the same outcomes.
    static E2EEDecryptOutcome decryptPayloadWithKey(const E2EEPayload& payload, const QString& deviceId,
                                                    const evp_pkey_st* privateKey);

    // Trusts the key that a pinned device of `userId` now lists, as the last encryption saw
    // it; later encryptions use it again. Nothing on success (also when no change was
    // pending), else the error text.
    QCoro::Task<std::optional<QString>> acceptDeviceKeyChange(QString userId, QString deviceId);

    // A chat's device keys answered this long ago are used again instead of asking once more:
    // the REST client holds back an identical GET within 300 ms, which would fail a quick
    // second send.
    static constexpr std::chrono::milliseconds kDeviceKeyReuseWindow{500};

private:
    struct KeyPair;
    struct RecentBundle {
        ChatDeviceKeyBundle bundle;
        Timestamp answeredAt;
    };
    using BundleFlight = SingleFlight<ChatDeviceKeyBundle>;

    static QString accountKey(const QString& userId);
    QCoro::Task<QString> currentUserId();
    QCoro::Task<KeyPair> loadOrCreateKeyPair(QString account);
    QCoro::Task<std::optional<QString>> ensureDeviceKeyRegisteredInternal();
    // The chat's device keys for `account`: one request per chat at a time, shared by every
    // caller, and a bundle answered within kDeviceKeyReuseWindow used again.
    QCoro::Task<ChatDeviceKeyBundle> fetchChatDeviceKeys(QString account, QString chatId);
    QCoro::Task<ChatDeviceKeyBundle> requestChatDeviceKeys(QString key, QString chatId);
    QCoro::Task<void> encryptInternal(E2EEEncryptOutcome& outcome, QString chatId, QJsonObject content,
                                      std::optional<QJsonObject> replyTo,
                                      std::optional<QStringList> mentions);
    static std::optional<E2EEDecryptResult> decryptWith(const QString& deviceId,
                                                        const evp_pkey_st* privateKey,
                                                        const E2EEPayload& payload);

    api::ApiClient& m_client;
    api::TokenStorage& m_tokenStorage;
    DeviceService& m_deviceService;
    std::unique_ptr<DeviceKeyPins> m_pins;
    SingleFlight<std::optional<QString>> m_registration;
    // Keyed by account and chat.
    QHash<QString, std::shared_ptr<BundleFlight>> m_bundleFetches;
    QHash<QString, RecentBundle> m_recentBundles;
};

// The container's E2EEService, over the watched apiClientProvider (a new client recreates
// it), the token store and the device service.
extern const Provider<E2EEService> e2eeServiceProvider;

QDebug operator<<(QDebug debug, const E2EEDeviceRef& device);
QDebug operator<<(QDebug debug, const E2EEDecryptOutcome& outcome);
QDebug operator<<(QDebug debug, const E2EEEncryptOutcome& outcome);

}  // namespace zuvaro::app
