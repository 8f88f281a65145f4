#pragma once

// Helpers the chat service's source files share for building requests and reading replies.

#include "app/core/services/api/api_client.h"
#include "app/core/services/api/api_texts.h"
#include "framework/diagnostics.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <QUrlQuery>

#include <optional>

namespace zuvaro::app::chat_replies {

using RawReply = api::ApiResponse<QJsonValue>;

inline QString chatPath(const QString& chatId, QStringView tail = {}) {
    return QStringLiteral("/chat/") + api::pathSegment(chatId) + tail;
}

// A value from outside percent-encoded whole, so that "+", "%" and "&" reach the server as
// they are (QUrlQuery alone would keep "+" and decode "%41").
inline void addQueryValue(QUrlQuery& query, const QString& key, const QString& value) {
    query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
}

inline bool hasData(const RawReply& reply) {
    return reply.data() && !reply.data()->isNull() && !reply.data()->isUndefined();
}

// A reply whose data its reader refused: the client's generic failure, as for a converter
// that fails inside the client.
template <typename T>
api::ApiResponse<T> unreadable(QStringView operation, const QString& error,
                               std::optional<T> data = std::nullopt) {
    debugPrint(QString(u"[Chat] " + operation + u": unreadable reply data: " + error));
    return api::ApiResponse<T>(-1, api::apiText(api::ApiText::UnexpectedError), std::move(data));
}

}  // namespace zuvaro::app::chat_replies
