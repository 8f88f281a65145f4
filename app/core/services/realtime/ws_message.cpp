/*
 * Converts realtime frames between JSON text and structs, and names connection states for debug
 * output. Outgoing messages go through toJson() and then toJsonString(). Incoming text goes
 * through decodeServerFrame(), which checks the envelope and hands on the whole object, so other
 * fields reach the caller unchecked.
 */
#include "app/core/services/realtime/ws_message.h"

#include "framework/json.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

QJsonObject WSMessage::toJson() const {
    QJsonObject object{{u"type"_s, type}};
    if (seq) {
        object.insert(u"seq"_s, *seq);
    }
    if (data) {
        object.insert(u"data"_s, *data);
    }
    return object;
}

QString WSMessage::toJsonString() const {
    // QJsonObject keeps its keys sorted, so type "ping" with seq 7 and no data becomes
    // {"seq":7,"type":"ping"}.
    return QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

QDebug operator<<(QDebug debug, const WSMessage& message) {
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "WSMessage(" << message.toJsonString() << ')';
    return debug;
}

std::optional<DecodedFrame> decodeServerFrame(const QString& text, QString* error) {
    // Lets each check below report and return in one statement; on success `error` is left
    // untouched.
    const auto fail = [error](QString reason) -> std::optional<DecodedFrame> {
        if (error) {
            *error = std::move(reason);
        }
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    // Both tests are needed: the text [1] parses without error but is an array.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return fail(u"not a JSON object"_s);
    }
    DecodedFrame decoded;
    decoded.frame = document.object();
    const QJsonValue type = decoded.frame.value(u"type"_s);
    // A missing or null type leaves decoded.type empty, while a number such as 5 is refused.
    if (type.isString()) {
        decoded.type = type.toString();
    } else if (!type.isUndefined() && !type.isNull()) {
        return fail(u"type is not text"_s);
    }
    const QJsonValue seq = decoded.frame.value(u"seq"_s);
    if (!seq.isUndefined() && !seq.isNull() && !json::isInteger(seq)) {
        return fail(u"seq is not an integer"_s);
    }
    return decoded;
}

QString connectionStateName(WSConnectionState state) {
    switch (state) {
        case WSConnectionState::disconnected:
            return u"disconnected"_s;
        case WSConnectionState::connecting:
            return u"connecting"_s;
        case WSConnectionState::connected:
            return u"connected"_s;
        case WSConnectionState::reconnecting:
            return u"reconnecting"_s;
    }
    // Reached only for a value outside the enumerators.
    return QString();
}

QDebug operator<<(QDebug debug, WSConnectionState state) {
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "WSConnectionState::" << connectionStateName(state);
    return debug;
}

}  // namespace zuvaro::app
