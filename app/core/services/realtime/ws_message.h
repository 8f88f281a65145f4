#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

class QDebug;

namespace zuvaro::app {

// One realtime frame. Client frames go out as {"type", "seq", "data"}; "seq" and "data" are
// left out when unset.
struct WSMessage {
    QString type;
    std::optional<qint64> seq{};
    std::optional<QJsonObject> data{};

    QJsonObject toJson() const;
    // Compact JSON text of toJson().
    QString toJsonString() const;

    friend bool operator==(const WSMessage&, const WSMessage&) = default;
};

QDebug operator<<(QDebug debug, const WSMessage& message);

// A server frame as decoded: the whole object and its type ("" when absent).
struct DecodedFrame {
    QString type;
    QJsonObject frame;
};

// Reads one server text frame: a JSON object whose "type" is text or absent and whose "seq"
// is an integer or absent (null counts as absent). Anything else gives nothing, with the
// reason in `error` when given.
std::optional<DecodedFrame> decodeServerFrame(const QString& text, QString* error = nullptr);

// The published state of the realtime connection. Compared by value only.
enum class WSConnectionState { disconnected, connecting, connected, reconnecting };

QString connectionStateName(WSConnectionState state);
QDebug operator<<(QDebug debug, WSConnectionState state);

}  // namespace zuvaro::app
