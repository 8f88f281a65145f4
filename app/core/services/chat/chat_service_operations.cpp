/*
 * Turns chat, member and message actions into REST calls through m_api and shapes what comes back.
 * Operations without a typed result hand the client's reply straight through; the others take the
 * raw reply and pass it to convertMap, readToggle or readList, which build the value or fall to
 * unreadable(), where the detail goes to the debug log and the caller gets code -1 with a generic
 * text. Paths come from chatPath, so the chat id is encoded in one place. The methods share only
 * the client and some constants, and none depends on another having run first.
 */
#include "app/core/services/chat/chat_service.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/api_texts.h"
#include "app/core/services/chat/chat_service_replies.h"
#include "framework/diagnostics.h"
#include "framework/json.h"

#include <QJsonArray>
#include <QUrl>
#include <QUrlQuery>

// Chat, member and message operations: one request each, nothing kept.

namespace zuvaro::app {

namespace {

using namespace chat_replies;

// Creations, forwards and toggles are not repeated after a time-out: the service may have acted
// already, and a repeat would flip the toggle back or make a second chat.
const api::ApiClient::RequestOptions kOnce{.repeatAfterTimeout = false};
// Stands in the converter position of a post call so that kOnce can follow it; the data stays a
// QJsonValue for the helpers below to read.
const api::ApiClient::Converter<QJsonValue> kRaw{};
// An empty optional rather than a JSON null: the toggles send no body but must fill that position
// to reach the options argument.
const std::optional<QJsonValue> kNoBody{};

// Names a JSON kind for the "expected ..., got ..." texts. Null and undefined both fall to the
// default and read "null". The result ends up in the debug log only, since unreadable() gives the
// caller the generic text.
QString kindOf(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Bool:
            return QStringLiteral("boolean");
        case QJsonValue::Double:
            return QStringLiteral("number");
        case QJsonValue::String:
            return QStringLiteral("string");
        case QJsonValue::Array:
            return QStringLiteral("array");
        case QJsonValue::Object:
            return QStringLiteral("object");
        default:
            return QStringLiteral("null");
    }
}

// The reply with its data, whenever there is some, read by `read` from the data map; code and
// message stay the reply's.
template <typename T, typename Read>
api::ApiResponse<T> convertMap(const RawReply& reply, QStringView operation, Read read) {
    // The code is not tested here, so a failing reply that carries an object is read as well and
    // keeps its failing code next to the value. The other side of this: data that cannot be read
    // replaces the server's code and message with -1 and the generic text.
    if (!hasData(reply)) {
        return api::ApiResponse<T>(reply.code(), reply.message());
    }
    if (!reply.data()->isObject()) {
        return unreadable<T>(operation, u"data: expected object, got " + kindOf(*reply.data()));
    }
    // A reader signals refusal by returning no value; the error text only explains it and is not
    // itself tested.
    QString error;
    std::optional<T> value = read(reply.data()->toObject(), &error);
    if (!value) {
        return unreadable<T>(operation, error);
    }
    return api::ApiResponse<T>(reply.code(), reply.message(), std::move(value));
}

// One typed value of the data map of a successful toggle; nothing else carries a value.
template <typename T, typename Read>
api::ApiResponse<T> readToggle(const RawReply& reply, QStringView operation, Read read) {
    // Stricter than convertMap: a failing reply never yields a value, even when it has data, so a
    // caller that finds a value may take it as the state after a successful toggle.
    if (!reply.isSuccess() || !hasData(reply)) {
        return api::ApiResponse<T>(reply.code(), reply.message());
    }
    if (!reply.data()->isObject()) {
        return unreadable<T>(operation, u"data: expected object, got " + kindOf(*reply.data()));
    }
    // The reader notes a missing or mistyped field instead of throwing, so the value is fetched
    // first and may be used only once ok() has been checked.
    json::JsonReader reader(reply.data()->toObject());
    T value = read(reader);
    if (!reader.ok()) {
        return unreadable<T>(operation, reader.error());
    }
    return api::ApiResponse<T>(0, reply.message(), value);
}

// Each element of `items` read by `read`; false with `error` on the first that fails.
template <typename T, typename Read>
bool readList(const QJsonArray& items, QList<T>& out, QString& error, Read read) {
    // On a false return `out` still holds the elements read before the bad one; both callers drop
    // it and answer with the error instead of a partial list.
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The label carries the zero-based index into the log: a string as third element gives
        // "list[2]: expected object, got string".
        const QString label = QStringLiteral("list[%1]").arg(i);
        if (!items.at(i).isObject()) {
            error = label + u": expected object, got " + kindOf(items.at(i));
            return false;
        }
        QString itemError;
        std::optional<T> item = read(items.at(i).toObject(), &itemError);
        if (!item) {
            error = label + u"." + itemError;
            return false;
        }
        out.append(std::move(*item));
    }
    return true;
}

// The numbers are the server's values for the chat type and must not follow the order of the enum.
// There is no default label, so a compiler that warns about unhandled enumerators points here when
// a type is added; a value outside the three is sent as 1.
int wireChatType(ChatType type) {
    switch (type) {
        case ChatType::private_:
            return 1;
        case ChatType::group:
            return 2;
        case ChatType::channel:
            return 3;
    }
    return 1;
}

}  // namespace

// Parameters are taken by value, as in the other coroutines here: the copies live in the coroutine
// frame, while a reference could dangle once co_await suspends.
QCoro::Task<api::ApiResponse<Chat>> ChatService::createChat(ChatType type, NewChatOptions options) {
    QJsonObject body{{QStringLiteral("type"), wireChatType(type)}};
    // An option that is unset is left out of the body, but one that is set and empty is still
    // sent, for example "name": "" or "member_ids": []. Only type and is_public are always
    // present.
    if (options.name) {
        body.insert(QStringLiteral("name"), *options.name);
    }
    if (options.description) {
        body.insert(QStringLiteral("description"), *options.description);
    }
    if (options.memberIds) {
        body.insert(QStringLiteral("member_ids"), QJsonArray::fromStringList(*options.memberIds));
    }
    body.insert(QStringLiteral("is_public"), options.isPublic);
    if (options.avatar) {
        body.insert(QStringLiteral("avatar"), *options.avatar);
    }
    const RawReply reply = co_await m_api.post(QStringLiteral("/chat/create"), QJsonValue(body), kRaw, kOnce);
    co_return convertMap<Chat>(reply, u"createChat", [](const QJsonObject& data, QString* error) {
        return Chat::fromJson(data, error);
    });
}

QCoro::Task<api::ApiResponse<QJsonValue>> ChatService::joinChat(QString chatId) {
    // No options are passed, so the client's default repeat behaviour applies, unlike the toggles
    // with kOnce.
    co_return co_await m_api.post(chatPath(chatId, u"/join"));
}

QCoro::Task<api::ApiResponse<QJsonValue>> ChatService::leaveChat(QString chatId) {
    co_return co_await m_api.post(chatPath(chatId, u"/leave"));
}

QCoro::Task<api::ApiResponse<QJsonValue>> ChatService::hideChat(QString chatId) {
    co_return co_await m_api.post(chatPath(chatId, u"/hide"));
}

QCoro::Task<api::ApiResponse<qint64>> ChatService::toggleUnread(QString chatId) {
    // The request does not say which state is wanted, it only flips the present one. That is why
    // the count is read from the reply and not worked out here.
    const RawReply reply = co_await m_api.post(chatPath(chatId, u"/toggle-unread"), kNoBody, kRaw, kOnce);
    co_return readToggle<qint64>(reply, u"toggleUnread",
                                 [](json::JsonReader& data) { return data.integer(u"unread_count"); });
}

QCoro::Task<api::ApiResponse<bool>> ChatService::togglePin(QString chatId) {
    const RawReply reply = co_await m_api.post(chatPath(chatId, u"/pin"), kNoBody, kRaw, kOnce);
    // {"is_pinned": false} is a success with the value false, which differs from a reply with no
    // value at all; callers must test for the value before reading it.
    co_return readToggle<bool>(reply, u"togglePin",
                               [](json::JsonReader& data) { return data.boolean(u"is_pinned"); });
}

QCoro::Task<api::ApiResponse<bool>> ChatService::toggleMuteChat(QString chatId) {
    const RawReply reply = co_await m_api.post(chatPath(chatId, u"/mute-chat"), kNoBody, kRaw, kOnce);
    co_return readToggle<bool>(reply, u"toggleMuteChat",
                               [](json::JsonReader& data) { return data.boolean(u"is_muted"); });
}

QCoro::Task<api::ApiResponse<Chat>> ChatService::updateChat(QString chatId, ChatSettingsUpdate settings) {
    // Sends the settings themselves and not a flip, so it goes without kOnce.
    const RawReply reply = co_await m_api.put(chatPath(chatId), QJsonValue(settings.toJson()));
    co_return convertMap<Chat>(reply, u"updateChat", [](const QJsonObject& data, QString* error) {
        return Chat::fromJson(data, error);
    });
}

QCoro::Task<api::ApiResponse<Message>> ChatService::forwardMessage(QString sourceChatId, QString sourceMsgId,
                                                                   QString targetChatId) {
    const QJsonObject body{{QStringLiteral("source_chat_id"), sourceChatId},
                           {QStringLiteral("source_msg_id"), sourceMsgId},
                           {QStringLiteral("target_chat_id"), targetChatId}};
    // A repeat after a time-out could leave two copies in the target chat, hence kOnce.
    const RawReply reply =
        co_await m_api.post(QStringLiteral("/message/forward"), QJsonValue(body), kRaw, kOnce);
    // Uses Message::fromJson directly, not parseIncomingMessage, so a forwarded end-to-end message
    // reaches the caller still encrypted.
    co_return convertMap<Message>(reply, u"forwardMessage", [](const QJsonObject& data, QString* error) {
        return Message::fromJson(data, error);
    });
}

QCoro::Task<api::ApiResponse<QJsonValue>> ChatService::revokeMessage(QString chatId, QString msgId) {
    const QJsonObject body{{QStringLiteral("chat_id"), chatId}, {QStringLiteral("msg_id"), msgId}};
    co_return co_await m_api.post(QStringLiteral("/message/revoke"), QJsonValue(body));
}

QCoro::Task<api::ApiResponse<QJsonValue>> ChatService::addReaction(QString chatId, QString msgId,
                                                                   QString emoji) {
    // The same three keys as in removeReaction; only the path tells adding from removing, so a
    // change to one body belongs in both.
    const QJsonObject body{{QStringLiteral("chat_id"), chatId},
                           {QStringLiteral("msg_id"), msgId},
                           {QStringLiteral("emoji"), emoji}};
    co_return co_await m_api.post(QStringLiteral("/message/reaction/add"), QJsonValue(body));
}

QCoro::Task<api::ApiResponse<QJsonValue>> ChatService::removeReaction(QString chatId, QString msgId,
                                                                      QString emoji) {
    const QJsonObject body{{QStringLiteral("chat_id"), chatId},
                           {QStringLiteral("msg_id"), msgId},
                           {QStringLiteral("emoji"), emoji}};
    co_return co_await m_api.post(QStringLiteral("/message/reaction/remove"), QJsonValue(body));
}

QCoro::Task<api::ApiResponse<QJsonValue>> ChatService::pinMessage(QString chatId, QString msgId) {
    // The key is "message_id" here, while revoking, reactions and translation use "msg_id"; the
    // two are not interchangeable.
    const QJsonObject body{{QStringLiteral("message_id"), msgId}};
    co_return co_await m_api.post(chatPath(chatId, u"/pin-message"), QJsonValue(body));
}

QCoro::Task<api::ApiResponse<QJsonValue>> ChatService::getPinnedMessage(QString chatId) {
    co_return co_await m_api.get(chatPath(chatId, u"/pin-message"));
}

QCoro::Task<api::ApiResponse<MessageTranslationResult>> ChatService::translateMessage(
    QString chatId, QString msgId, QString targetLang, std::optional<QString> text) {
    QJsonObject body{{QStringLiteral("chat_id"), chatId}};
    const QString trimmedMsgId = msgId.trimmed();
    if (!trimmedMsgId.isEmpty()) {
        body.insert(QStringLiteral("msg_id"), trimmedMsgId);
    }
    // A missing text and one of blanks alone both become empty here and are left out, while "  hi
    // " is sent as "hi".
    const QString trimmedText = text.value_or(QString()).trimmed();
    if (!trimmedText.isEmpty()) {
        body.insert(QStringLiteral("text"), trimmedText);
    }
    const QString trimmedLang = targetLang.trimmed();
    if (!trimmedLang.isEmpty()) {
        body.insert(QStringLiteral("target_lang"), trimmedLang);
    }
    const RawReply reply = co_await m_api.post(QStringLiteral("/message/translate"), QJsonValue(body));
    co_return convertMap<MessageTranslationResult>(
        reply, u"translateMessage", [](const QJsonObject& data, QString*) {
            // This reader has no way to refuse, so wrapping its result in an optional merely fits
            // convertMap's contract. Code -1 can then come only from data that is not an object.
            return std::optional<MessageTranslationResult>(MessageTranslationResult::fromJson(data));
        });
}

QCoro::Task<api::ApiResponse<QJsonValue>> ChatService::clearChatHistory(QString chatId) {
    // The three clearing calls differ in nothing but the path tail, and the tail decides whose
    // messages go: one's own view, both sides, or the whole group's.
    co_return co_await m_api.post(chatPath(chatId, u"/clear"));
}

QCoro::Task<api::ApiResponse<QJsonValue>> ChatService::clearChatHistoryForBoth(QString chatId) {
    co_return co_await m_api.post(chatPath(chatId, u"/clear-both"));
}

QCoro::Task<api::ApiResponse<QJsonValue>> ChatService::clearGroupMessages(QString chatId) {
    co_return co_await m_api.post(chatPath(chatId, u"/clear-messages"));
}

QCoro::Task<api::ApiResponse<QJsonValue>> ChatService::transferOwner(QString chatId, QString userId) {
    const QJsonObject body{{QStringLiteral("user_id"), userId}};
    co_return co_await m_api.put(chatPath(chatId, u"/owner"), QJsonValue(body));
}

QCoro::Task<api::ApiResponse<QJsonValue>> ChatService::setMemberRole(QString chatId, QString userId,
                                                                     qint64 role) {
    const QJsonObject body{{QStringLiteral("role"), role}};
    // chatPath encodes the chat id but appends the tail as given, so the user id has to be encoded
    // here. The QString is a temporary seen through a QStringView; it lives until the whole
    // expression ends, and chatPath has copied it by then.
    co_return co_await m_api.put(
        chatPath(chatId, QString(u"/members/" + api::pathSegment(userId) + u"/role")), QJsonValue(body));
}

QCoro::Task<api::ApiResponse<QList<ChatMember>>> ChatService::searchMembers(QString chatId, QString keyword) {
    QUrlQuery query;
    // The keyword is free text and goes through addQueryValue: "a+b" travels as "a%2Bb", where a
    // bare "+" could be taken for a space. The fixed page values below need no encoding.
    addQueryValue(query, QStringLiteral("keyword"), keyword);
    query.addQueryItem(QStringLiteral("page"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("page_size"), QString::number(kMemberSearchPageSize));
    const RawReply reply = co_await m_api.get(chatPath(chatId, u"/members/search"), query);
    // Even a failure carries an empty list, so callers can walk the members without testing for
    // data; the code still tells a failed search from one without hits.
    if (!reply.isSuccess() || !hasData(reply)) {
        co_return api::ApiResponse<QList<ChatMember>>(reply.code(), reply.message(), QList<ChatMember>());
    }
    QJsonArray items;
    const QJsonValue& data = *reply.data();
    // Two shapes are accepted, a bare array or a map with the rows under "list". A map whose
    // "list" is absent or null means no hits, whereas {"list": 5} is refused with -1.
    if (data.isArray()) {
        items = data.toArray();
    } else if (data.isObject()) {
        const QJsonValue list = data.toObject().value(u"list");
        if (list.isArray()) {
            items = list.toArray();
        } else if (!list.isUndefined() && !list.isNull()) {
            co_return unreadable<QList<ChatMember>>(
                u"searchMembers", u"list: expected array, got " + kindOf(list), QList<ChatMember>());
        }
    }
    QList<ChatMember> members;
    QString error;
    // One unreadable member fails the whole search; the members read before it are not returned.
    if (!readList(items, members, error, [](const QJsonObject& item, QString* itemError) {
            return ChatMember::fromJson(item, itemError);
        })) {
        co_return unreadable<QList<ChatMember>>(u"searchMembers", error, QList<ChatMember>());
    }
    co_return api::ApiResponse<QList<ChatMember>>(0, reply.message(), std::move(members));
}

QCoro::Task<api::ApiResponse<QList<JoinRequest>>> ChatService::getJoinRequests(QString chatId) {
    const RawReply reply = co_await m_api.get(chatPath(chatId, u"/join-requests"));
    if (!reply.isSuccess() || !hasData(reply)) {
        // The server's own text wins; the fallback is picked when the reply arrives, in the
        // language current at that moment.
        const QString message = reply.message().isEmpty()
                                    ? pickText(QStringLiteral("Request failed."), QStringLiteral("请求失败"),
                                               QStringLiteral("請求失敗"))
                                    : reply.message();
        co_return api::ApiResponse<QList<JoinRequest>>(reply.code(), message);
    }
    const QJsonValue& data = *reply.data();
    // Only a map is accepted here, so a bare array, which searchMembers would read, gives -1. The
    // failures of this method carry no list either.
    if (!data.isObject()) {
        co_return unreadable<QList<JoinRequest>>(u"getJoinRequests",
                                                 u"data: expected object, got " + kindOf(data));
    }
    const QJsonValue list = data.toObject().value(u"list");
    QJsonArray items;
    // An absent or null "list" counts as no pending requests and ends as a success with an empty
    // list.
    if (list.isArray()) {
        items = list.toArray();
    } else if (!list.isUndefined() && !list.isNull()) {
        co_return unreadable<QList<JoinRequest>>(u"getJoinRequests",
                                                 u"list: expected array, got " + kindOf(list));
    }
    QList<JoinRequest> requests;
    QString error;
    if (!readList(items, requests, error, [](const QJsonObject& item, QString* itemError) {
            return JoinRequest::fromJson(item, itemError);
        })) {
        co_return unreadable<QList<JoinRequest>>(u"getJoinRequests", error);
    }
    // The text is fixed, so whatever message the server sent with a successful reply is dropped.
    co_return api::ApiResponse<QList<JoinRequest>>(0, QStringLiteral("success"), std::move(requests));
}

QCoro::Task<api::ApiResponse<QJsonValue>> ChatService::reviewJoinRequest(QString chatId, QString requestId,
                                                                         bool approve) {
    // Approval and refusal share this endpoint, and the flag is always sent, so a refusal is an
    // explicit false and not a missing key.
    const QJsonObject body{{QStringLiteral("approve"), approve}};
    // As in setMemberRole, the request id sits in the tail and must be encoded before chatPath
    // joins it on.
    co_return co_await m_api.post(
        chatPath(chatId, QString(u"/join-requests/" + api::pathSegment(requestId) + u"/review")),
        QJsonValue(body));
}

}  // namespace zuvaro::app
