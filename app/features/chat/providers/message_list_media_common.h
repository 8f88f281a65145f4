#pragma once

// Small steps the media sends share (message_list_media.cpp, message_list_media_av.cpp).
#include "app/core/services/api/api_response.h"

#include <QJsonValue>
#include <QString>

#include <exception>
#include <optional>

namespace zuvaro::app::media_send {

// One diagnostic line under its tag ("[Image] ", "[Video] ", ...).
void log(const QString& tag, const QString& line);
QString describe(const std::exception_ptr& error);
// The current time in milliseconds since the epoch, as text, for upload names.
QString nowMs();
// The text "url" of a successful upload answer; none for a refusal or an answer without one.
std::optional<QString> uploadedUrl(const api::ApiResponse<QJsonValue>& reply);
std::optional<QString> nonEmpty(const std::optional<QString>& text);

}  // namespace zuvaro::app::media_send
