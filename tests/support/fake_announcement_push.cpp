/*
 * Builds the chat announcement frames and sends them to a chat's members. The form of "chat_id" is
 * one switch kept in the service's family state, so flipping it changes the frames built
 * afterwards, and a value passed by the test wins over it. It also queues a scripted answer for
 * image uploads.
 */
#include "tests/support/fake_announcement_push.h"

#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

#include <QJsonObject>

namespace zuvaro::testing {

namespace {

struct AnnouncementFrameKnob {
    bool chatIdAsNumber = false;
};

}  // namespace

void setAnnouncementChatIdAsNumber(FakeService& service, bool asNumber) {
    service.familyState<AnnouncementFrameKnob>().chatIdAsNumber = asNumber;
}

QJsonValue announcementFrameChatId(FakeService& service, qint64 chatId) {
    if (service.familyState<AnnouncementFrameKnob>().chatIdAsNumber)
        return QJsonValue(chatId);
    return QJsonValue(QString::number(chatId));
}

int pushAnnouncementFrame(FakeService& service, qint64 chatId, const QString& type,
                          std::optional<QJsonValue> chatIdValue) {
    // A JSON null passed as `chatIdValue` counts as a value and goes out as null.
    const QJsonObject frame{
        {QStringLiteral("type"), type},
        {QStringLiteral("chat_id"), chatIdValue.value_or(announcementFrameChatId(service, chatId))}};
    return pushToChatMembers(service, chatId, frame);
}

int answerImageUploadWith(FakeService& service, const QString& address, int times) {
    Script script;
    script.method = "POST";
    script.path = QStringLiteral("/api/v1/upload/image");
    script.reply = FakeReply::ok(QJsonObject{{QStringLiteral("url"), address}});
    script.times = times;
    return service.addScript(script);
}

}  // namespace zuvaro::testing
