/*
 * Fetches chat data over the REST client and turns the JSON replies into typed records wrapped in
 * ApiResponse. Both message fetches end in parseMessageList, which hands each row to
 * parseIncomingMessage; there an encrypted message is decrypted through the E2EE service, or gets
 * a placeholder text, before the normal reader sees it. The chat list is gathered over several
 * requests and may come back marked partial. A reply that cannot be read becomes a generic
 * failure, with the reason only in the debug log. The provider at the end builds the service from
 * its dependencies.
 */
#include "app/core/services/chat/chat_service.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/models/wire_reading.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/api_texts.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/chat/chat_service_replies.h"
#include "app/core/services/e2ee/e2ee_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "framework/diagnostics.h"
#include "framework/json.h"
#include "framework/state/provider_container.h"

#include <QDebug>
#include <QJsonArray>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

using namespace chat_replies;

// What the REST client gives for data its reader cannot take: the generic failure.
template <typename T>
api::ApiResponse<T> unreadableRecord(QStringView what, const QString& error) {
    // The reason goes to the log only; the caller gets code -1 and a general text, so a reading
    // problem cannot be told from the response which field was wrong.
    debugPrint(u"[Chat] "_s + what + u" could not be read: "_s + error);
    return api::ApiResponse<T>::failure(-1, api::apiText(api::ApiText::UnexpectedError));
}

// The rows of a reply's list, each read by T::read; none with the reason on the first problem.
template <typename T>
std::optional<QList<T>> readRows(const QJsonArray& rows, QString* error) {
    QList<T> records;
    records.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonValue row = rows.at(i);
        // One bad row fails the whole list here, unlike parseMessageList, which drops the row and
        // goes on.
        if (!row.isObject()) {
            *error = u"[%1]: expected object"_s.arg(i);
            return std::nullopt;
        }
        // The reader's reason gets the row index in front: "name: expected string" in the third
        // row becomes "[2].name: expected string".
        std::optional<T> record = T::fromJson(row.toObject(), error);
        if (!record) {
            *error = u"[%1]."_s.arg(i) + *error;
            return std::nullopt;
        }
        records.append(std::move(*record));
    }
    return records;
}

// The wire type a message object was sent with: a number, truncated; 1 when absent. None when
// it is another kind, which no message reader accepts.
std::optional<qint64> receivedType(const QJsonValue& type) {
    if (type.isUndefined() || type.isNull()) {
        return MessageWireType::text;
    }
    if (!type.isDouble()) {
        return std::nullopt;
    }
    if (json::isInteger(type)) {
        return type.toInteger();
    }
    // A fraction is cut towards zero, so 2.9 reads as 2. The bound 9.2e18 lies just below the
    // largest qint64 (about 9.223e18), which keeps the cast defined; NaN, infinity and larger
    // values such as 1e300 read as text instead.
    const double truncated = std::trunc(type.toDouble());
    return std::isfinite(truncated) && std::fabs(truncated) < 9.2e18 ? qint64(truncated)
                                                                     : MessageWireType::text;
}

}  // namespace

// Gives the visible text for a message whose content could not be decrypted, worded by its wire
// type in the language pickText chooses. Text messages and types without a case of their own share
// the general wording, so an unknown type still gives something to show.
QString encryptedPlaceholder(qint64 type) {
    switch (type) {
        case MessageWireType::image:
            return pickText(u"[Encrypted photo]"_s, u"[加密图片]"_s, u"[加密圖片]"_s);
        case MessageWireType::video:
            return pickText(u"[Encrypted video]"_s, u"[加密视频]"_s, u"[加密影片]"_s);
        case MessageWireType::voice:
            return pickText(u"[Encrypted voice]"_s, u"[加密语音]"_s, u"[加密語音]"_s);
        case MessageWireType::file:
            return pickText(u"[Encrypted file]"_s, u"[加密文件]"_s, u"[加密文件]"_s);
        case MessageWireType::location:
            return pickText(u"[Encrypted location]"_s, u"[加密位置]"_s, u"[加密位置]"_s);
        case MessageWireType::contact:
            return pickText(u"[Encrypted contact]"_s, u"[加密名片]"_s, u"[加密名片]"_s);
        default:
            return pickText(u"[Encrypted message]"_s, u"[加密消息]"_s, u"[加密消息]"_s);
    }
}

QDebug operator<<(QDebug debug, const ChatListResult& result) {
    // Restores the stream's spacing settings on return, so nospace() does not leak into what the
    // caller prints next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "ChatListResult(" << result.chats.size() << " chats"
                    << (result.partial ? ", partial" : "") << ", " << result.chats << ')';
    return debug;
}

ChatService::ChatService(api::ApiClient& api, E2EEService& e2ee, SystemSettingsService& settings,
                         QObject* parent)
    : QObject(parent), m_api(api), m_e2ee(e2ee), m_settings(settings) {}

ChatService::~ChatService() = default;

// Reads one page of messages, limited to those before beforeSeq when it is given. Parameters are
// taken by value because the coroutine suspends at the request: the copies live in its frame,
// while references could outlast the caller's strings.
QCoro::Task<api::ApiResponse<QList<Message>>> ChatService::getMessages(QString chatId, int limit,
                                                                       std::optional<qint64> beforeSeq) {
    QUrlQuery query;
    addQueryValue(query, u"chat_id"_s, chatId);
    if (beforeSeq) {
        query.addQueryItem(u"before_seq"_s, QString::number(*beforeSeq));
    }
    query.addQueryItem(u"limit"_s, QString::number(limit));
    api::ApiResponse<QJsonValue> reply = co_await m_api.get(u"/message/list"_s, std::move(query));
    co_return co_await parseMessageList(std::move(reply), false);
}

// Without msgSeq the key is left out of the body rather than sent as null. The reply is passed on
// as it came, with no reading of its data.
QCoro::Task<api::ApiResponse<QJsonValue>> ChatService::markAsRead(QString chatId,
                                                                  std::optional<qint64> msgSeq) {
    QJsonObject body{{u"chat_id"_s, chatId}};
    if (msgSeq) {
        body.insert(u"msg_seq"_s, *msgSeq);
    }
    co_return co_await m_api.post(u"/message/read"_s, QJsonValue(body));
}

// Makes a single request of at most kSyncLimit messages and does not page on by itself, so a
// caller further behind has to ask again.
QCoro::Task<api::ApiResponse<QList<Message>>> ChatService::syncMessages(QString chatId, qint64 lastSeq) {
    const QJsonObject body{{u"chat_id"_s, chatId}, {u"last_seq"_s, lastSeq}, {u"limit"_s, kSyncLimit}};
    api::ApiResponse<QJsonValue> reply = co_await m_api.post(u"/message/sync"_s, QJsonValue(body));
    co_return co_await parseMessageList(std::move(reply), true);
}

QCoro::Task<api::ApiResponse<QList<Message>>> ChatService::parseMessageList(
    api::ApiResponse<QJsonValue> reply, bool syncShape) {
    // A failed reply and a successful one without data take the same way out: code and message are
    // kept and the list is empty. Callers must look at the code to tell "no messages" from
    // "failed".
    if (reply.code() != 0 || !hasData(reply)) {
        co_return api::ApiResponse<QList<Message>>(reply.code(), reply.message(), QList<Message>{});
    }
    QJsonValue list = *reply.data();
    // The sync reply may wrap its rows in an object under "messages", where a missing or null
    // value means nothing new. A bare array passes through unchanged, and without syncShape an
    // object is refused just below.
    if (syncShape && list.isObject()) {
        list = list.toObject().value(u"messages"_s);
        if (list.isUndefined() || list.isNull()) {
            list = QJsonArray();
        }
    }
    if (!list.isArray()) {
        co_return unreadableRecord<QList<Message>>(u"Message list", u"expected array"_s);
    }
    const QJsonArray items = list.toArray();
    QList<Message> messages;
    messages.reserve(items.size());
    // Messages are parsed one after another, each awaited before the next, which keeps the reply's
    // order. Rows that are no objects or cannot be read are left out, so the result can be shorter
    // than what the service sent and its length does not show whether the end was reached.
    for (const QJsonValue& item : items) {
        if (!item.isObject()) {
            continue;
        }
        std::optional<Message> message = co_await parseIncomingMessage(item.toObject());
        if (message) {
            messages.append(std::move(*message));
        }
    }
    co_return api::ApiResponse<QList<Message>>(0, reply.message(), std::move(messages));
}

// Reads one chat. The reply's own code and message are kept both with a record and without data;
// only an unreadable record replaces them with the generic failure.
QCoro::Task<api::ApiResponse<Chat>> ChatService::getChat(QString chatId) {
    const api::ApiResponse<QJsonValue> reply = co_await m_api.get(u"/chat/"_s + api::pathSegment(chatId));
    if (!hasData(reply)) {
        co_return api::ApiResponse<Chat>(reply.code(), reply.message());
    }
    if (!reply.data()->isObject()) {
        co_return unreadableRecord<Chat>(u"Chat", u"expected object"_s);
    }
    QString error;
    std::optional<Chat> chat = Chat::fromJson(reply.data()->toObject(), &error);
    if (!chat) {
        co_return unreadableRecord<Chat>(u"Chat", error);
    }
    co_return api::ApiResponse<Chat>(reply.code(), reply.message(), std::move(*chat));
}

QCoro::Task<api::ApiResponse<QList<ChatMember>>> ChatService::getMembers(QString chatId) {
    const api::ApiResponse<QJsonValue> reply =
        co_await m_api.get(u"/chat/"_s + api::pathSegment(chatId) + u"/members"_s);
    if (reply.code() != 0 || !hasData(reply)) {
        co_return api::ApiResponse<QList<ChatMember>>(reply.code(), reply.message(), QList<ChatMember>{});
    }
    // The rows come either as a bare array or under "list" in an object. A missing or null "list",
    // or data of another kind, leaves this empty and gives an empty member list; only a "list" of
    // the wrong kind is an error.
    QJsonArray rows;
    const QJsonValue data = *reply.data();
    if (data.isArray()) {
        rows = data.toArray();
    } else if (data.isObject()) {
        const QJsonValue list = data.toObject().value(u"list"_s);
        if (list.isArray()) {
            rows = list.toArray();
        } else if (!list.isUndefined() && !list.isNull()) {
            co_return unreadableRecord<QList<ChatMember>>(u"Member list", u"list: expected array"_s);
        }
    }
    QString error;
    std::optional<QList<ChatMember>> members = readRows<ChatMember>(rows, &error);
    if (!members) {
        co_return unreadableRecord<QList<ChatMember>>(u"Member list", error);
    }
    co_return api::ApiResponse<QList<ChatMember>>(0, reply.message(), std::move(*members));
}

QCoro::Task<api::ApiResponse<MuteStatus>> ChatService::getMuteStatus(QString chatId, QString userId) {
    QUrlQuery query;
    addQueryValue(query, u"user_id"_s, userId);
    const api::ApiResponse<QJsonValue> reply =
        co_await m_api.get(u"/chat/"_s + api::pathSegment(chatId) + u"/mute-status"_s, std::move(query));
    if (!hasData(reply)) {
        co_return api::ApiResponse<MuteStatus>(reply.code(), reply.message());
    }
    if (!reply.data()->isObject()) {
        co_return unreadableRecord<MuteStatus>(u"Mute status", u"expected object"_s);
    }
    QString error;
    std::optional<MuteStatus> status = MuteStatus::fromJson(reply.data()->toObject(), &error);
    if (!status) {
        co_return unreadableRecord<MuteStatus>(u"Mute status", error);
    }
    co_return api::ApiResponse<MuteStatus>(reply.code(), reply.message(), std::move(*status));
}

// Collects the whole chat list. It starts with page numbers and moves to cursors as soon as a
// reply gives one together with "has_more"; the request limit ends the loop even if the service
// never stops offering more.
QCoro::Task<api::ApiResponse<ChatListResult>> ChatService::getChatList() {
    ChatListResult result;
    QSet<QString> seen;
    qint64 page = 1;
    QString cursor;
    for (int request = 0; request < kChatListMaxRequests; ++request) {
        const bool byCursor = !cursor.isEmpty();
        QUrlQuery query;
        query.addQueryItem(u"page_size"_s, QString::number(kChatListPageSize));
        if (byCursor) {
            addQueryValue(query, u"cursor"_s, cursor);
        } else {
            query.addQueryItem(u"page"_s, QString::number(page));
        }
        const api::ApiResponse<QJsonValue> reply = co_await m_api.get(u"/chat/list"_s, std::move(query));
        if (reply.code() != 0 || !hasData(reply)) {
            // A failure after some chats were collected keeps them and marks the result partial,
            // still with code 0. With nothing collected yet the failure itself is returned.
            if (!result.chats.isEmpty()) {
                result.partial = true;
                break;
            }
            co_return api::ApiResponse<ChatListResult>(reply.code(), reply.message());
        }

        // A page that cannot be read counts as a failed page: what came before still stands.
        QString error;
        std::optional<QList<UserChat>> rows;
        QString nextCursor;
        bool hasMore = false;
        if (reply.data()->isObject()) {
            const QJsonObject data = reply.data()->toObject();
            const QJsonValue list = data.value(u"list"_s);
            if (list.isArray()) {
                rows = readRows<UserChat>(list.toArray(), &error);
            } else if (list.isUndefined() || list.isNull()) {
                // A page without a list is an empty page, not an unreadable one, so the loop can
                // end normally on it.
                rows = QList<UserChat>{};
            } else {
                error = u"list: expected array"_s;
            }
            nextCursor = json::asText(data.value(u"next_cursor"_s));
            hasMore = wire::isTrue(data.value(u"has_more"_s));
        } else {
            error = u"expected object"_s;
        }
        if (!rows) {
            if (!result.chats.isEmpty()) {
                debugPrint(u"[Chat] Chat list page could not be read: "_s + error);
                result.partial = true;
                break;
            }
            co_return unreadableRecord<ChatListResult>(u"Chat list", error);
        }

        // Counted before duplicates are dropped, since the end of the list is judged by what the
        // service sent. A full page with three repeated chats adds three fewer but still counts as
        // full; it must also be taken before the rows are moved out.
        const qsizetype received = rows->size();
        for (UserChat& row : *rows) {
            // The first row seen for a chat wins and fixes its place; a repeat on a later page is
            // ignored, as is a row without an id.
            if (row.chatId.isEmpty() || seen.contains(row.chatId)) {
                continue;
            }
            seen.insert(row.chatId);
            result.chats.append(std::move(row));
        }
        if (hasMore && !nextCursor.isEmpty()) {
            cursor = nextCursor;
            continue;
        }
        // A cursor run ends when no usable next cursor comes. In page mode a short page is the
        // end, while a full one leads to the next number, so a list that exactly fills its pages
        // costs one more request, which returns nothing.
        if (byCursor || received < kChatListPageSize) {
            break;
        }
        ++page;
        cursor.clear();
    }
    co_return api::ApiResponse<ChatListResult>(0, u"success"_s, std::move(result));
}

// Turns one received message object into a Message, decrypting it first when it has an "e2ee"
// object. None means the message is to be skipped; a failed decryption alone does not cause that,
// but gives a text message with a placeholder.
QCoro::Task<std::optional<Message>> ChatService::parseIncomingMessage(QJsonObject message) {
    // All changes go into this copy, so the received object stays whole for encryptedSource at the
    // end.
    QJsonObject work = message;
    bool undecrypted = false;
    const QJsonValue e2ee = work.value(u"e2ee"_s);
    if (e2ee.isObject()) {
        std::optional<E2EEDecryptResult> result;
        QString failure;
        std::optional<E2EEPayload> payload = E2EEPayload::fromJson(e2ee.toObject(), &failure);
        if (payload) {
            // Exceptions from decryption become a failure text here; otherwise one bad message
            // would abort the whole list being parsed in parseMessageList.
            try {
                E2EEDecryptOutcome outcome = co_await m_e2ee.decryptPayload(std::move(*payload));
                if (outcome.error) {
                    failure = *outcome.error;
                } else {
                    result = std::move(outcome.result);
                }
            } catch (const std::exception& error) {
                failure = QString::fromUtf8(error.what());
            } catch (...) {
                failure = u"unknown failure"_s;
            }
        }
        // The decrypted values replace the outer ones. Where the payload has no reply or mentions,
        // the outer keys are removed, so nothing that came outside the encryption shows as part of
        // the message.
        if (result) {
            work.insert(u"content"_s, result->content);
            if (result->replyTo) {
                work.insert(u"reply_to"_s, *result->replyTo);
            } else {
                work.remove(u"reply_to"_s);
            }
            if (result->mentions) {
                work.insert(u"mentions"_s, QJsonArray::fromStringList(*result->mentions));
            } else {
                work.remove(u"mentions"_s);
            }
            work.remove(u"e2ee"_s);
        } else {
            // The type must be read before it is overwritten below, because it chooses the
            // placeholder: an image becomes a text message saying "[Encrypted photo]".
            const std::optional<qint64> type = receivedType(work.value(u"type"_s));
            if (!type) {
                debugPrint(u"[Chat] Skipped a message that could not be read: type: expected integer"_s);
                co_return std::nullopt;
            }
            debugPrint(u"[Chat] Message "_s + json::asText(work.value(u"id"_s)) +
                       u" could not be decrypted"_s +
                       (failure.isEmpty() ? QString() : u": "_s + redactSecrets(failure)));
            // The content now holds nothing but a "text", so the type has to change with it;
            // leaving it as image would have the reader look at content that is not there.
            work.insert(u"type"_s, MessageWireType::text);
            work.insert(u"content"_s, QJsonObject{{u"text"_s, encryptedPlaceholder(*type)}});
            work.remove(u"reply_to"_s);
            work.remove(u"mentions"_s);
            work.remove(u"e2ee"_s);
            undecrypted = true;
        }
    }
    QString error;
    std::optional<Message> parsed = Message::fromJson(work, &error);
    if (!parsed) {
        debugPrint(u"[Chat] Skipped a message that could not be read: "_s + error);
        co_return std::nullopt;
    }
    // Keeps the received object, "e2ee" included, which the rewritten copy no longer holds. It is
    // set only when decryption failed, so it also tells a placeholder from a real text message.
    if (undecrypted) {
        parsed->encryptedSource = std::move(message);
    }
    co_return parsed;
}

// The WebSocket service is read for the dependency alone; its value is not handed to the
// ChatService.
const Provider<ChatService> chatServiceProvider(u"chatServiceProvider"_s, [](ProviderContainer& container) {
    // Read while building, each is a dependency: a new one of any of them recreates the service.
    container.read(webSocketServiceProvider);
    return std::make_unique<ChatService>(container.read(apiClientProvider),
                                         container.read(e2eeServiceProvider),
                                         container.read(systemSettingsServiceProvider));
});

}  // namespace zuvaro::app

#include "moc_chat_service.cpp"
