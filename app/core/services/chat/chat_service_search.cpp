/*
 * Turns each search, gallery, announcement and auto-message call into a request on the API client
 * and shapes the answer for the caller. A call builds its query or body and its path, then waits
 * for the raw reply. Replies with a map as data go through readResult, a created or updated rule
 * goes through readRule, getAutoMessages builds its list itself, and the remaining calls return
 * the client's response as it came. Failures reach the caller as the code and message of the
 * response. The calls share only m_api, so none of them depends here on another having run before.
 */
#include "app/core/services/chat/chat_service.h"

#include "app/core/services/api/api_client.h"
#include "app/core/services/api/api_texts.h"
#include "app/core/services/chat/chat_service_replies.h"
#include "framework/diagnostics.h"

#include <QJsonArray>
#include <QUrl>
#include <QUrlQuery>

// The message search, the media gallery, announcements, scheduled messages and the global
// search: one request each, nothing kept.

namespace zuvaro::app {

namespace {

using namespace chat_replies;

// On code 0 with data: the model read from the data map. Otherwise the reply's code and
// message without data.
template <typename T>
api::ApiResponse<T> readResult(const RawReply& reply, const QString& operation) {
    // A success without data also leaves here, with its own code and no model. Callers therefore
    // have to test for the data and not just for the code.
    if (!reply.isSuccess() || !hasData(reply)) {
        return api::ApiResponse<T>(reply.code(), reply.message());
    }
    // This has to come before toObject(), which in Qt yields an empty object for every other JSON
    // type. Without it an answer such as [] would reach fromJson as if it were {}.
    if (!reply.data()->isObject()) {
        return unreadable<T>(operation, QStringLiteral("data: expected object"));
    }
    QString error;
    std::optional<T> value = T::fromJson(reply.data()->toObject(), &error);
    if (!value) {
        // The parser's own error text goes on together with the operation name, so the failure can
        // be traced to the call that asked.
        return unreadable<T>(operation, error);
    }
    return api::ApiResponse<T>(0, reply.message(), std::move(value));
}

// The rule the service answered a create or an update with, whenever it sent one.
api::ApiResponse<ChatAutoMessage> readRule(const RawReply& reply) {
    // Unlike readResult this does not test the code: a rule sent along with a non-zero code is
    // parsed and returned beside that code. Callers tell success by the code, not by the presence
    // of a rule.
    if (!hasData(reply)) {
        return api::ApiResponse<ChatAutoMessage>(reply.code(), reply.message());
    }
    return api::ApiResponse<ChatAutoMessage>(reply.code(), reply.message(),
                                             ChatAutoMessage::fromJson(*reply.data()));
}

// Without an id the path names the chat's whole list, with one a single entry: id 12 adds "/12"
// behind "/announcements". An id of 0 still counts, because the optional is tested and not the
// number.
QString announcementPath(const QString& chatId, std::optional<qint64> announcementId = std::nullopt) {
    QString path = chatPath(chatId, QStringLiteral("/announcements"));
    if (announcementId) {
        path += u'/' + QString::number(*announcementId);
    }
    return path;
}

// A creation is not repeated after a time-out: the service may have stored it already, and a
// repeat would post the announcement to every member twice or schedule the messages twice.
const api::ApiClient::RequestOptions kCreateOnce{.repeatAfterTimeout = false};
// Fills the converter's place in post() so that kCreateOnce can follow it; the create calls take
// the answer as plain JSON.
const api::ApiClient::Converter<QJsonValue> kCreateRaw{};

// Built like announcementPath: rule 7 ends in "/auto-messages/7", and the path without an id
// serves both reading the list and creating a rule.
QString autoMessagePath(const QString& chatId, std::optional<qint64> ruleId = std::nullopt) {
    QString path = chatPath(chatId, QStringLiteral("/auto-messages"));
    if (ruleId) {
        path += u'/' + QString::number(*ruleId);
    }
    return path;
}

}  // namespace

// The strings are taken by value, as in the other coroutines here: the frame keeps its own copies,
// while a reference could outlive the caller's string during the wait.
QCoro::Task<api::ApiResponse<SearchMessageResult>> ChatService::searchMessages(QString chatId,
                                                                               QString keyword) {
    QUrlQuery query;
    addQueryValue(query, QStringLiteral("keyword"), keyword);
    const RawReply reply = co_await m_api.get(chatPath(chatId, QStringLiteral("/search")), query);
    co_return readResult<SearchMessageResult>(reply, QStringLiteral("searchMessages"));
}

QCoro::Task<api::ApiResponse<ChatMediaCounts>> ChatService::getChatMediaCounts(QString chatId) {
    QUrlQuery query;
    // The chat is named in the query here, since the media paths are the same for every chat.
    addQueryValue(query, QStringLiteral("chat_id"), chatId);
    const RawReply reply = co_await m_api.get(QStringLiteral("/message/media/count"), query);
    co_return readResult<ChatMediaCounts>(reply, QStringLiteral("getChatMediaCounts"));
}

QCoro::Task<api::ApiResponse<ChatMediaResult>> ChatService::getChatMedia(QString chatId, QString kind,
                                                                         int page) {
    QUrlQuery query;
    addQueryValue(query, QStringLiteral("chat_id"), chatId);
    addQueryValue(query, QStringLiteral("type"), kind);
    query.addQueryItem(QStringLiteral("page"), QString::number(page));
    // The limit is the same on each call, because a page number points to the same items only
    // while the page size stays put.
    query.addQueryItem(QStringLiteral("limit"), QString::number(kChatMediaPageSize));
    const RawReply reply = co_await m_api.get(QStringLiteral("/message/media"), query);
    co_return readResult<ChatMediaResult>(reply, QStringLiteral("getChatMedia"));
}

QCoro::Task<api::ApiResponse<AnnouncementListResult>> ChatService::getAnnouncements(QString chatId, int page,
                                                                                    int pageSize) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QString::number(page));
    // Here the page size is the caller's choice, so it has to stay the same while paging through
    // one list.
    query.addQueryItem(QStringLiteral("page_size"), QString::number(pageSize));
    const RawReply reply = co_await m_api.get(announcementPath(chatId), query);
    co_return readResult<AnnouncementListResult>(reply, QStringLiteral("getAnnouncements"));
}

QCoro::Task<api::ApiResponse<QJsonValue>> ChatService::createAnnouncement(QString chatId, QString content) {
    const QJsonObject body{{QStringLiteral("content"), content}};
    // No model is read from the answer; a caller that needs the new announcement has to take it
    // from the raw value or load the list again.
    co_return co_await m_api.post(announcementPath(chatId), QJsonValue(body), kCreateRaw, kCreateOnce);
}

QCoro::Task<api::ApiResponse<QJsonValue>> ChatService::updateAnnouncement(QString chatId,
                                                                          qint64 announcementId,
                                                                          QString content) {
    const QJsonObject body{{QStringLiteral("content"), content}};
    // The entry is named by its id, so repeating this request writes the same text to the same
    // place. That is why the create options are not needed.
    co_return co_await m_api.put(announcementPath(chatId, announcementId), QJsonValue(body));
}

QCoro::Task<api::ApiResponse<QJsonValue>> ChatService::deleteAnnouncement(QString chatId,
                                                                          qint64 announcementId) {
    co_return co_await m_api.del(announcementPath(chatId, announcementId));
}

QCoro::Task<api::ApiResponse<QList<ChatAutoMessage>>> ChatService::getAutoMessages(QString chatId) {
    const RawReply reply = co_await m_api.get(autoMessagePath(chatId));
    if (!reply.isSuccess() || !hasData(reply)) {
        co_return api::ApiResponse<QList<ChatAutoMessage>>(reply.code(), reply.message());
    }
    QList<ChatAutoMessage> rules;
    // Data of another shape gives an empty list under code 0, not the error that readResult would
    // report.
    if (reply.data()->isArray()) {
        const QJsonArray items = reply.data()->toArray();
        rules.reserve(items.size());
        for (const QJsonValue& item : items) {
            // This fromJson returns a rule and not an optional, so the list keeps the length and
            // the order of the array.
            rules.append(ChatAutoMessage::fromJson(item));
        }
    }
    co_return api::ApiResponse<QList<ChatAutoMessage>>(0, reply.message(), std::move(rules));
}

QCoro::Task<api::ApiResponse<ChatAutoMessage>> ChatService::createAutoMessage(
    QString chatId, ChatAutoMessagePayload payload) {
    const RawReply reply =
        co_await m_api.post(autoMessagePath(chatId), QJsonValue(payload.toJson()), kCreateRaw, kCreateOnce);
    co_return readRule(reply);
}

QCoro::Task<api::ApiResponse<ChatAutoMessage>> ChatService::updateAutoMessage(
    QString chatId, qint64 ruleId, ChatAutoMessagePayload payload) {
    const RawReply reply = co_await m_api.put(autoMessagePath(chatId, ruleId), QJsonValue(payload.toJson()));
    // The rule in the answer is what the caller should show, as it is the service's version and
    // not an echo of the payload built here.
    co_return readRule(reply);
}

QCoro::Task<api::ApiResponse<QJsonValue>> ChatService::deleteAutoMessage(QString chatId, qint64 ruleId) {
    co_return co_await m_api.del(autoMessagePath(chatId, ruleId));
}

QCoro::Task<api::ApiResponse<GlobalSearchResult>> ChatService::globalSearch(QString keyword, int page) {
    QUrlQuery query;
    addQueryValue(query, QStringLiteral("keyword"), keyword);
    // The scope is fixed; the caller narrows the search by keyword and page alone.
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("all"));
    query.addQueryItem(QStringLiteral("limit"), QString::number(kGlobalSearchLimit));
    query.addQueryItem(QStringLiteral("page"), QString::number(page));
    const RawReply reply = co_await m_api.get(QStringLiteral("/search/global"), query);
    co_return readResult<GlobalSearchResult>(reply, QStringLiteral("globalSearch"));
}

}  // namespace zuvaro::app
