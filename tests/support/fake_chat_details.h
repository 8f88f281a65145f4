#pragma once

#include <QJsonObject>
#include <QtGlobal>

namespace zuvaro::testing {

class FakeService;

// Lays `details` over the chat object that `viewer` reads from GET /chat/{id}: any key
// ("my_role", "can_send_message", "can_send_media", "allow_anonymous", "allow_forward",
// "member_protection", "can_pin_messages", "pending_request", "target_user_id", "online_count",
// "member_count", ...) replaces the value the double works out. Later calls add to earlier
// ones; an empty object clears what was laid for that viewer.
void setChatDetailsFor(FakeService& service, qint64 chatId, qint64 viewer, const QJsonObject& details);

}  // namespace zuvaro::testing
