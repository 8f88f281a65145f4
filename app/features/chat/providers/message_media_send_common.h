#pragma once

// Small steps the media sends share (message_media_sender*.cpp).
#include "app/core/models/message.h"
#include "app/core/services/api/api_response.h"
#include "app/core/services/api/http_types.h"
#include "app/features/chat/models/message_item.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>

namespace zuvaro::api {
class ApiClient;
}  // namespace zuvaro::api

namespace zuvaro::app::media_send {

// What a media send puts on the wire once its upload is done, and what its row takes when the
// server has the message.
struct PreparedSend {
    MessageContent content;
    qint64 wireType = 0;
    bool burnAfterRead = false;
    qint64 burnAfterSeconds = 0;
    bool anonymous = false;
    std::optional<QStringList> mentions;  // none: no mentions sent
    // Beside the server's id, seq and the status sent.
    std::function<void(MessageItem&)> complete;
};

// One diagnostic line under its tag ("[Image] ", "[Video] ", ...).
void log(const QString& tag, const QString& line);
// The current time in milliseconds since the epoch, as text, for upload names.
QString nowMs();
// The text "url" of a successful upload answer; none for a refusal or an answer without one.
std::optional<QString> uploadedUrl(const api::ApiResponse<QJsonValue>& reply);
std::optional<QString> nonEmpty(const std::optional<QString>& text);
// Uploads `form` to `endpoint` and gives the answer's "url"; none for a refusal, logged as
// `tag` + `failure` + the server's message.
QCoro::Task<std::optional<QString>> uploadForMessage(api::ApiClient& client, QString endpoint,
                                                     api::MultipartForm form, QString tag, QString failure,
                                                     api::ProgressCallback progress = {});

}  // namespace zuvaro::app::media_send
