#pragma once

#include "app/features/chat/models/chat_item.h"

#include <QString>

#include <optional>

namespace zuvaro::app {

// A chat row's preview of one message: its text and its kind.
struct ChatPreview {
    QString text;
    MessageContentType type = MessageContentType::text;
};

// The bracketed label of a preview key ("photo", "video", ...) in the current language; any
// other key is given back unchanged.
QString _chatPreviewLabel(const QString& key);
// The summary of a call record, or the call label when it has none.
QString _localizedCallPreview(const std::optional<QString>& text, const std::optional<QString>& callType = {},
                              const std::optional<QString>& status = {}, std::optional<qint64> duration = {},
                              bool isOutgoing = false);

}  // namespace zuvaro::app
