#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace zuvaro::testing {

class FakeService;

// What "/chat/create" received and how it answers (fake_chat_membership_routes.cpp), beside the
// request log: every body it was sent, in order, and a refusal that stands until cleared.
struct ChatCreateState {
    QList<QJsonObject> bodies;
    struct Refusal {
        int code = 403;
        QString message;
    };
    std::optional<Refusal> refusal;
};
ChatCreateState& fakeChatCreate(FakeService& service);
// Every create is refused with this code and text (for example a VIP text) until cleared.
void refuseChatCreate(FakeService& service, const QString& message, int code = 403);
void clearChatCreateRefusal(FakeService& service);

// "/upload/avatar" (fake_upload_routes.cpp) refuses with code 500 "upload failed" while set.
void setAvatarUploadFails(FakeService& service, bool fails);

}  // namespace zuvaro::testing
