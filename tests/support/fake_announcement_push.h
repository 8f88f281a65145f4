#pragma once
// The announcement frames of the double and what a test scripts about them, and the image
// upload's scripted address.
//
// Each announcement change pushes "chat_announcement", "chat_announcement_updated" or
// "chat_announcement_deleted" to the chat's members with "chat_id" at the frame's top level:
// as text by default, as a number after setAnnouncementChatIdAsNumber(service, true).

#include <QJsonValue>
#include <QString>

#include <optional>

namespace zuvaro::testing {

class FakeService;

void setAnnouncementChatIdAsNumber(FakeService& service, bool asNumber);
// The "chat_id" the double's own announcement frames carry for `chatId`.
QJsonValue announcementFrameChatId(FakeService& service, qint64 chatId);
// Pushes {"type": `type`, "chat_id": `chatIdValue` (else the double's own form)} to the members
// of `chatId`; how many users it reached.
int pushAnnouncementFrame(FakeService& service, qint64 chatId, const QString& type,
                          std::optional<QJsonValue> chatIdValue = std::nullopt);
// The next `times` POST "/api/v1/upload/image" answer with "url" `address` (a full address on
// an "/uploads/images/" path with a query, say) instead of the route's "/uploads/image/<name>";
// nothing is stored. The script's id.
int answerImageUploadWith(FakeService& service, const QString& address, int times = 1);

}  // namespace zuvaro::testing
