#pragma once

#include "framework/timestamp.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QDebug;

namespace zuvaro::json {
class JsonReader;
}

namespace zuvaro::app {

// Kinds of queued message, stored by index.
enum class OfflineMessageType { text, image, video, file, voice };

// The sender's verdict on one queued message.
enum class OfflineMessageSendResult { success, retry, permanentFailure };

// One outgoing message that has not reached the server yet. Every field but retryCount is
// fixed when it is queued.
struct OfflineMessage {
    QString id;  // the client message id of the optimistic message
    QString chatId;
    OfflineMessageType type = OfflineMessageType::text;
    std::optional<QString> content;  // the text of a text message
    std::optional<QString> localPath;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> duration;
    std::optional<QString> fileName;
    Timestamp createdAt;
    // Failed transient attempts so far; at the retry limit the message is parked.
    int retryCount = 0;
    // The signed-in account ("uuid") that wrote it: only that account sends it.
    QString accountId;
    bool burnAfterRead = false;
    qint64 burnAfterSeconds = 0;
    bool anonymous = false;

    // The stored form: one compact JSON object, keys in field order.
    QByteArray toJson() const;
    // None when a required member ("id", "chatId", "createdAt", "accountId") is missing or
    // any member has the wrong kind. A "type" index outside 0..4 reads as text.
    static std::optional<OfflineMessage> fromJson(const QByteArray& text);
    static std::optional<OfflineMessage> fromJson(json::JsonReader& reader);

    friend bool operator==(const OfflineMessage&, const OfflineMessage&) = default;
};

QDebug operator<<(QDebug debug, const OfflineMessage& message);
QDebug operator<<(QDebug debug, OfflineMessageType type);
QDebug operator<<(QDebug debug, OfflineMessageSendResult result);

}  // namespace zuvaro::app
