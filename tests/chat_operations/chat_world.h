#pragma once

#include "app/core/services/chat/chat_service.h"
#include "tests/support/api_fixture.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <QCoroTask>

#include <memory>

namespace zuvaro::app {
class ApiClientSettingsApi;
class DeviceService;
class E2EEService;
class KeepAliveModeStore;
class SystemSettingsService;
}  // namespace zuvaro::app

template <typename T>
T await(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

#include <QTest>

// Fails the test (instead of crashing it) when a reply carries no data.
#define REQUIRE_DATA(reply)              \
    QVERIFY2((reply).data().has_value(), \
             qPrintable(QStringLiteral("no data: code %1, %2").arg((reply).code()).arg((reply).message())))

inline const QString kUnknownError = QStringLiteral("Unknown error occurred.");

// A ChatService on a REST client signed in to the service double as "me", with helpers that
// seed users, chats and messages in the double's store the way its chat routes keep them.
class ChatWorld {
public:
    ChatWorld();
    ~ChatWorld();

    // Starts the double and builds the services; false when something failed.
    bool start();

    zuvaro::app::ChatService& chat() { return *m_chat; }
    zuvaro::testing::FakeService& service() { return env->service; }
    zuvaro::testing::FakeStore& store() { return env->service.store(); }

    qint64 addUser(const QString& username, const QString& nickname);
    // The member entry of a chat record, from the user's profile.
    QJsonObject memberRecord(qint64 userId, int role) const;
    // A chat of `type` (1, 2, 3) with these (user, role) members; `extra` keys are merged in.
    qint64 addChat(int type, const QString& name, const QList<QPair<qint64, int>>& members,
                   const QJsonObject& extra = {});
    // A message of `type` sent `minutesAgo` before the virtual epoch; returns its "msg_id".
    QString addMessage(qint64 chatId, qint64 senderId, int type, const QJsonObject& content,
                       int minutesAgo = 10, const QJsonObject& extra = {});
    QString addText(qint64 chatId, qint64 senderId, const QString& text, int minutesAgo = 10);
    // The stored message with that "msg_id".
    QJsonObject storedMessage(qint64 chatId, const QString& msgId) const;
    // The member entry of `userId` in the stored chat, empty when not a member.
    QJsonObject storedMember(qint64 chatId, qint64 userId) const;

    // Further requests go out with that user's token.
    void actAs(qint64 userId);
    // Moves past the client's GET throttle, so that a repeated read goes out again.
    void nextRequest();

    std::unique_ptr<ApiEnvironment> env;
    qint64 me = 0;

private:
    QHash<qint64, QString> m_tokens;
    std::unique_ptr<zuvaro::app::DeviceService> m_device;
    std::unique_ptr<zuvaro::app::E2EEService> m_e2ee;
    std::unique_ptr<zuvaro::app::ApiClientSettingsApi> m_settingsApi;
    std::unique_ptr<zuvaro::app::KeepAliveModeStore> m_keepAlive;
    std::unique_ptr<zuvaro::app::SystemSettingsService> m_settings;
    std::unique_ptr<zuvaro::app::ChatService> m_chat;
    int m_messages = 0;
};

// "2024-01-01T00:00:00Z" minus `minutes`, as the service writes times.
QString isoMinutesAgo(int minutes);

// The request's query items as "key=value", decoded, in order.
QStringList queryOf(const zuvaro::testing::RecordedRequest& request);
