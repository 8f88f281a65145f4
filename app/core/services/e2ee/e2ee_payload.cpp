/*
 * Converts the message payload, its key envelopes and the chat's device list between JSON and
 * plain value types, and prints them for debugging. Reading is lenient about members and strict
 * about structure: texts are taken in whatever form they come, while a list or object of the wrong
 * kind stops the reading with a reason. A structurally sound payload can still lack its parts, so
 * isValid is a separate question to ask after fromJson. Base64url texts are carried as they are
 * and not decoded here.
 */
#include "app/core/services/e2ee/e2ee_payload.h"

#include "framework/json.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Any value in its text form; absent and null give "".
QString textOf(const QJsonObject& json, QStringView key) {
    // Absent and null are handled before json::asText, so that both give an empty text whatever
    // that function makes of them.
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        return {};
    }
    return json::asText(value);
}

// Writes the reason only if the caller asked for one. The readers below ignore the returned false
// and return nullopt themselves.
bool fail(QString* error, const QString& reason) {
    if (error) {
        *error = reason;
    }
    return false;
}

// Names the kind actually found, for messages such as "version: expected number, got string". The
// default branch covers undefined as well as null.
QString kindName(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Bool:
            return u"bool"_s;
        case QJsonValue::Double:
            return u"number"_s;
        case QJsonValue::String:
            return u"string"_s;
        case QJsonValue::Array:
            return u"array"_s;
        case QJsonValue::Object:
            return u"object"_s;
        default:
            return u"null"_s;
    }
}

}  // namespace

// Nothing is refused here: a missing member is an empty text, and the code that uses the envelope
// decides what that means.
E2EEKeyEnvelope E2EEKeyEnvelope::fromJson(const QJsonObject& json) {
    return E2EEKeyEnvelope{textOf(json, u"user_id"), textOf(json, u"device_id"), textOf(json, u"algo"),
                           textOf(json, u"encrypted_key")};
}

QJsonObject E2EEKeyEnvelope::toJson() const {
    return QJsonObject{{u"user_id"_s, userId},
                       {u"device_id"_s, deviceId},
                       {u"algo"_s, algo},
                       {u"encrypted_key"_s, encryptedKey}};
}

// Tests for presence only. Texts that are not base64url, or have the wrong length, pass here and
// fail later when they are decoded or used.
bool E2EEPayload::isValid() const {
    return !ciphertext.isEmpty() && !iv.isEmpty() && !mac.isEmpty() && !envelopes.isEmpty();
}

// On failure nothing of the half-read payload is returned. An absent or null "version" keeps the
// default 1, and absent "envelopes" leave an empty list, which isValid then rejects.
std::optional<E2EEPayload> E2EEPayload::fromJson(const QJsonObject& json, QString* error) {
    E2EEPayload payload;
    const QJsonValue version = json.value(u"version");
    if (!version.isUndefined() && !version.isNull()) {
        if (!version.isDouble()) {
            fail(error, u"version: expected number, got "_s + kindName(version));
            return std::nullopt;
        }
        // The fraction is dropped; values beyond int are held at its bounds.
        const double truncated = std::trunc(version.toDouble());
        // The bounds apply before the cast, because converting a double outside the range of int
        // is undefined in C++. So 2.9 becomes 2, -1.5 becomes -1 and 1e12 becomes 2147483647.
        constexpr double low = std::numeric_limits<int>::min();
        constexpr double high = std::numeric_limits<int>::max();
        payload.version = int(std::clamp(truncated, low, high));
    }
    payload.algo = textOf(json, u"algo");
    payload.ciphertext = textOf(json, u"ciphertext");
    payload.iv = textOf(json, u"iv");
    payload.mac = textOf(json, u"mac");
    const QJsonValue envelopes = json.value(u"envelopes");
    if (!envelopes.isUndefined() && !envelopes.isNull()) {
        if (!envelopes.isArray()) {
            fail(error, u"envelopes: expected array, got "_s + kindName(envelopes));
            return std::nullopt;
        }
        const QJsonArray items = envelopes.toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            // One bad item fails the whole payload, and its zero-based index goes into the reason.
            // Skipping it instead would quietly leave a device without its envelope.
            if (!items.at(i).isObject()) {
                fail(error, u"envelopes[%1]: expected object, got "_s.arg(i) + kindName(items.at(i)));
                return std::nullopt;
            }
            payload.envelopes.append(E2EEKeyEnvelope::fromJson(items.at(i).toObject()));
        }
    }
    return payload;
}

// QJsonObject sorts its members by key, so their order in the text is alphabetical and not the one
// written here. The order of the envelopes is kept.
QJsonObject E2EEPayload::toJson() const {
    QJsonArray items;
    for (const E2EEKeyEnvelope& envelope : envelopes) {
        items.append(envelope.toJson());
    }
    return QJsonObject{{u"version"_s, version}, {u"algo"_s, algo}, {u"ciphertext"_s, ciphertext},
                       {u"iv"_s, iv},           {u"mac"_s, mac},   {u"envelopes"_s, items}};
}

ChatDeviceKey ChatDeviceKey::fromJson(const QJsonObject& json) {
    return ChatDeviceKey{textOf(json, u"user_id"), textOf(json, u"device_id"), textOf(json, u"algo"),
                         textOf(json, u"public_key")};
}

// Members and devices are read independently: a member without a device is kept, as is a device
// whose user is no member. Either list may be absent and is then empty.
std::optional<ChatDeviceKeyBundle> ChatDeviceKeyBundle::fromJson(const QJsonObject& json, QString* error) {
    ChatDeviceKeyBundle bundle;
    const QJsonValue members = json.value(u"members");
    if (!members.isUndefined() && !members.isNull()) {
        if (!members.isArray()) {
            fail(error, u"members: expected array, got "_s + kindName(members));
            return std::nullopt;
        }
        for (const QJsonValue& item : members.toArray()) {
            // A null id counts as empty and is dropped. Repeated ids are kept in the order
            // received.
            const QString id = item.isNull() ? QString() : json::asText(item);
            if (!id.isEmpty()) {
                bundle.members.append(id);
            }
        }
    }
    const QJsonValue devices = json.value(u"devices");
    if (!devices.isUndefined() && !devices.isNull()) {
        if (!devices.isArray()) {
            fail(error, u"devices: expected array, got "_s + kindName(devices));
            return std::nullopt;
        }
        const QJsonArray items = devices.toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (!items.at(i).isObject()) {
                fail(error, u"devices[%1]: expected object, got "_s.arg(i) + kindName(items.at(i)));
                return std::nullopt;
            }
            bundle.devices.append(ChatDeviceKey::fromJson(items.at(i).toObject()));
        }
    }
    return bundle;
}

// Gives the wrapped key by length only. The state saver undoes nospace() for whatever the caller
// prints next.
QDebug operator<<(QDebug debug, const E2EEKeyEnvelope& envelope) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "E2EEKeyEnvelope(" << envelope.userId << ", " << envelope.deviceId << ", "
                    << envelope.algo << ", " << envelope.encryptedKey.size() << " chars)";
    return debug;
}

// The ciphertext appears by its length, while iv and mac are printed in full. The envelopes use
// the operator above.
QDebug operator<<(QDebug debug, const E2EEPayload& payload) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "E2EEPayload(v" << payload.version << ", " << payload.algo << ", ciphertext "
                    << payload.ciphertext.size() << " chars, iv " << payload.iv << ", mac " << payload.mac
                    << ", " << payload.envelopes << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const ChatDeviceKey& key) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "ChatDeviceKey(" << key.userId << ", " << key.deviceId << ", " << key.algo << ", "
                    << key.publicKey << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const ChatDeviceKeyBundle& bundle) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "ChatDeviceKeyBundle(" << bundle.members << ", " << bundle.devices << ')';
    return debug;
}

// The content is printed in full, the optional parts only when present; a present but empty list
// of mentions is therefore still shown.
QDebug operator<<(QDebug debug, const E2EEDecryptResult& result) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "E2EEDecryptResult(" << result.content;
    if (result.replyTo) {
        debug << ", replyTo " << *result.replyTo;
    }
    if (result.mentions) {
        debug << ", mentions " << *result.mentions;
    }
    debug << ')';
    return debug;
}

}  // namespace zuvaro::app
