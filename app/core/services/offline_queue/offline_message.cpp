/*
 * Turns a queued message into the JSON text that the queue stores, reads it back, and prints
 * messages and their enums for debugging. Writing goes through OrderedObject, which builds the
 * text member by member. Reading collects the members from a JsonReader first and only then
 * decides whether the message is usable as a whole. The type is stored as a number, so the order
 * of the enum is part of the stored format.
 */
#include "app/core/services/offline_queue/offline_message.h"

#include "framework/json.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Writes one object with its keys in the order given; QJsonObject would sort them.
class OrderedObject {
public:
    // An empty m_text means that no member was written yet, so the first call opens the object and
    // later ones put a comma. After "id" and "type" the text is {"id":"a","type":1 and still lacks
    // its closing brace.
    void add(const char* key, const QJsonValue& value) {
        m_text += m_text.isEmpty() ? "{" : ",";
        m_text += encode(QString::fromLatin1(key)) + ':' + encode(value);
    }
    // An absent value is written as null instead of being dropped, so every stored message has the
    // same set of keys.
    template <typename T>
    void addOptional(const char* key, const std::optional<T>& value) {
        add(key, value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null));
    }
    // Without members there is no opening brace to close, hence the separate case.
    QByteArray finish() const { return m_text.isEmpty() ? QByteArray("{}") : m_text + '}'; }

private:
    // A single value's JSON text, which QJsonDocument cannot write on its own.
    static QByteArray encode(const QJsonValue& value) {
        // The value is wrapped in an array whose brackets are then cut off: "hi" becomes the six
        // bytes ["hi"], and mid(1, 4) leaves "hi" with its quotes. This relies on the compact
        // format, which puts no blanks or line breaks inside the brackets.
        const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return array.mid(1, array.size() - 2);
    }

    QByteArray m_text;
};

// Has to equal the number of OfflineMessageType values. A kind added without raising it would be
// stored properly but read back as text.
constexpr int kTypeCount = 5;

}  // namespace

QByteArray OfflineMessage::toJson() const {
    OrderedObject object;
    // The keys have to match those that fromJson asks for; a required one renamed on one side
    // alone would make stored messages unreadable.
    object.add("id", id);
    object.add("chatId", chatId);
    object.add("type", int(type));
    object.addOptional("content", content);
    object.addOptional("localPath", localPath);
    object.addOptional("width", width);
    object.addOptional("height", height);
    object.addOptional("duration", duration);
    object.addOptional("fileName", fileName);
    object.add("createdAt", createdAt.toLocalIso8601());
    object.add("retryCount", retryCount);
    object.add("accountId", accountId);
    object.add("burnAfterRead", burnAfterRead);
    object.add("burnAfterSeconds", burnAfterSeconds);
    object.add("anonymous", anonymous);
    return object.finish();
}

std::optional<OfflineMessage> OfflineMessage::fromJson(const QByteArray& text) {
    std::optional<json::JsonReader> reader = json::JsonReader::parse(text);
    if (!reader) {
        return std::nullopt;
    }
    return fromJson(*reader);
}

std::optional<OfflineMessage> OfflineMessage::fromJson(json::JsonReader& reader) {
    OfflineMessage message;
    const std::optional<QString> id = reader.optionalString(u"id");
    const std::optional<QString> chatId = reader.optionalString(u"chatId");
    const std::optional<QString> createdAt = reader.optionalString(u"createdAt");
    const std::optional<QString> accountId = reader.optionalString(u"accountId");
    const std::optional<double> type = reader.optionalReal(u"type");
    message.content = reader.optionalString(u"content");
    message.localPath = reader.optionalString(u"localPath");
    message.width = reader.optionalInteger(u"width");
    message.height = reader.optionalInteger(u"height");
    message.duration = reader.optionalInteger(u"duration");
    message.fileName = reader.optionalString(u"fileName");
    const std::optional<qint64> retryCount = reader.optionalInteger(u"retryCount");
    message.burnAfterRead = reader.boolean(u"burnAfterRead");
    message.burnAfterSeconds = reader.integer(u"burnAfterSeconds");
    message.anonymous = reader.boolean(u"anonymous");
    // Only presence is tested, so an empty id passes. The reader is asked once, after all members
    // have been read.
    if (!reader.ok() || !id || !chatId || !createdAt || !accountId) {
        return std::nullopt;
    }
    const std::optional<Timestamp> created = Timestamp::parseIso8601(*createdAt);
    if (!created) {
        return std::nullopt;
    }
    message.id = *id;
    message.chatId = *chatId;
    message.accountId = *accountId;
    message.createdAt = *created;
    // A fraction is dropped; an index the enum does not have is a text message.
    const double index = std::trunc(type.value_or(0));
    // The range is checked on the double, since converting one that does not fit into an int is
    // undefined. 2.7 becomes 2, a video; 5 and -1 become text.
    message.type =
        index >= 0 && index < kTypeCount ? OfflineMessageType(int(index)) : OfflineMessageType::text;
    // Clamped while still 64 bits wide: -3 becomes 0, and 5000000000 becomes 2147483647 instead of
    // being cut to an unrelated number.
    message.retryCount = int(std::clamp<qint64>(retryCount.value_or(0), 0, std::numeric_limits<int>::max()));
    return message;
}

QDebug operator<<(QDebug debug, OfflineMessageType type) {
    // Indexed by the enum's value, so the names must keep the enum's order and number.
    static const char* const names[] = {"text", "image", "video", "file", "voice"};
    // Puts the stream's spacing back on return, so nospace() does not affect what the caller
    // prints next.
    QDebugStateSaver saver(debug);
    debug.nospace() << names[int(type)];
    return debug;
}

QDebug operator<<(QDebug debug, OfflineMessageSendResult result) {
    QDebugStateSaver saver(debug);
    // Without a default branch, compilers that check enum switches can warn about a verdict that
    // has no name here.
    switch (result) {
        case OfflineMessageSendResult::success:
            debug.nospace() << "success";
            break;
        case OfflineMessageSendResult::retry:
            debug.nospace() << "retry";
            break;
        case OfflineMessageSendResult::permanentFailure:
            debug.nospace() << "permanentFailure";
            break;
    }
    return debug;
}

QDebug operator<<(QDebug debug, const OfflineMessage& message) {
    QDebugStateSaver saver(debug);
    // noquote() prints the JSON as it is; otherwise QDebug would quote the string and escape each
    // quote in it.
    debug.nospace().noquote() << "OfflineMessage(" << QString::fromUtf8(message.toJson()) << ')';
    return debug;
}

}  // namespace zuvaro::app
