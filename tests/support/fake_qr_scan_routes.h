#pragma once

#include <QJsonObject>
#include <QString>

namespace zuvaro::testing {

class FakeService;

// An invitation code of a group or channel of the store. Its join answers {"requires_approval",
// "chat_id", "chat_name", "chat_avatar", "chat_type"} read from the chat (its "uuid" or id, its
// "name", "avatar" and "type"); `answer` replaces or adds keys as given (a test may put any JSON
// value under "chat_type"; `droppedKeys` leaves keys out).
struct FakeInvitation {
    qint64 chatId = 0;
    bool requiresApproval = false;
    QJsonObject answer;       // keys that replace the chat's own
    QStringList droppedKeys;  // keys left out of the answer
};
void addFakeInvitation(FakeService& service, const QString& code, const FakeInvitation& invitation);

}  // namespace zuvaro::testing
