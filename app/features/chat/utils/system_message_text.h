#pragma once

#include <QString>

#include <optional>

namespace zuvaro::app {

// System messages carry either a JSON payload whose "type" names an event, or a plain text
// that the server or an older client wrote in simplified Chinese or English. These turn both
// into one display text in the current interface language. None of them throws.

// The display text of a system message; never empty. `currentUserId` is the signed-in user's
// uuid, which decides the "you" forms.
QString resolveSystemMessageText(const QString& text,
                                 const std::optional<QString>& currentUserId = std::nullopt);

// The display text of a chat's last-message preview from the server: a payload object is
// resolved as a system message, any other text by the plain rules. Empty for a blank text.
QString resolveServerPreviewText(const QString& text,
                                 const std::optional<QString>& currentUserId = std::nullopt);

// Whether a preview text is a system text of any known form.
bool looksLikeServerSystemPreviewText(const QString& text);

// Whether a text is a payload object of a system event this client words ("meeting_ended", ...).
bool isKnownSystemEventPayload(const QString& text);

}  // namespace zuvaro::app
