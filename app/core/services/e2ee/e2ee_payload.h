#pragma once

#include <QDebug>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuvaro::app {

// The payload algorithm this client writes.
inline constexpr char16_t kE2eePayloadAlgorithm[] = u"rsa-oaep-2048+aes-256-cbc+hmac-sha256";
// The key algorithm sent at registration and written for a device that names none.
inline constexpr char16_t kE2eeKeyAlgorithm[] = u"rsa-jwk-oaep-2048";

// One recipient device's copy of the message secret, RSA-OAEP wrapped, in base64url.
struct E2EEKeyEnvelope {
    QString userId;
    QString deviceId;
    QString algo;
    QString encryptedKey;

    // Every member read as text; absent or null gives "".
    static E2EEKeyEnvelope fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    friend bool operator==(const E2EEKeyEnvelope&, const E2EEKeyEnvelope&) = default;
};

// The encrypted body of a message, found under the message key "e2ee". Byte strings are
// base64url without padding.
struct E2EEPayload {
    int version = 1;
    QString algo;
    QString ciphertext;
    QString iv;
    QString mac;
    QList<E2EEKeyEnvelope> envelopes;

    // Ciphertext, iv, mac and envelopes all present; version and algo take no part.
    bool isValid() const;

    // Fails (nothing, with the reason in `error`) when "version" is not a number, "envelopes"
    // is not a list or one of its items is not an object.
    static std::optional<E2EEPayload> fromJson(const QJsonObject& json, QString* error = nullptr);
    QJsonObject toJson() const;

    friend bool operator==(const E2EEPayload&, const E2EEPayload&) = default;
};

// One device of a chat member as the server lists it.
struct ChatDeviceKey {
    QString userId;
    QString deviceId;
    QString algo;  // may be empty
    QString publicKey;

    // Every member read as text; absent or null gives "". "device_type" is not kept.
    static ChatDeviceKey fromJson(const QJsonObject& json);

    friend bool operator==(const ChatDeviceKey&, const ChatDeviceKey&) = default;
};

// The "data" of the chat's device-key request: who must be able to read, and their devices.
struct ChatDeviceKeyBundle {
    QStringList members;
    QList<ChatDeviceKey> devices;

    // Fails when "members" or "devices" is present and not a list, or a device is no object.
    // Member ids are read as text and empty ones dropped.
    static std::optional<ChatDeviceKeyBundle> fromJson(const QJsonObject& json, QString* error = nullptr);

    friend bool operator==(const ChatDeviceKeyBundle&, const ChatDeviceKeyBundle&) = default;
};

// What an encryption gives its caller: the payload whose toJson goes under "e2ee".
struct E2EEEncryptResult {
    E2EEPayload e2ee;

    friend bool operator==(const E2EEEncryptResult&, const E2EEEncryptResult&) = default;
};

// The decrypted plaintext's parts.
struct E2EEDecryptResult {
    QJsonObject content;
    std::optional<QJsonObject> replyTo;
    std::optional<QStringList> mentions;

    friend bool operator==(const E2EEDecryptResult&, const E2EEDecryptResult&) = default;
};

QDebug operator<<(QDebug debug, const E2EEKeyEnvelope& envelope);
QDebug operator<<(QDebug debug, const E2EEPayload& payload);
QDebug operator<<(QDebug debug, const ChatDeviceKey& key);
QDebug operator<<(QDebug debug, const ChatDeviceKeyBundle& bundle);
QDebug operator<<(QDebug debug, const E2EEDecryptResult& result);

}  // namespace zuvaro::app
