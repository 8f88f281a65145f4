#pragma once

// The read side of ChatService over real HTTP against the service double: a signed-in client
// with its device, E2EE and settings services, and the chats, users and messages the cases read.
#include "tests/support/api_fixture.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/background_keep_alive_policy_store.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/device_service.h"
#include "app/core/services/e2ee/e2ee_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_rest.h"
#include "app/core/services/settings/system_settings_service.h"
#include "framework/state/provider_container.h"
#include "tests/support/fake_e2ee_routes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <QCoroTask>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace std::chrono_literals;
using zuvaro::testing::FakeReply;
using zuvaro::testing::FakeRequest;
using zuvaro::testing::RecordedRequest;
using zuvaro::testing::Script;

inline const QString kUnknownError = QStringLiteral("Unknown error occurred.");

template <typename T>
T await(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

class NoKeepAliveStore final : public KeepAliveModeStore {
public:
    QCoro::Task<void> saveKeepAliveMode(bool) override { co_return; }
};

inline QString isoMinutesAgo(int minutes) {
    return QDateTime::fromString(QStringLiteral("2024-01-01T00:00:00Z"), Qt::ISODate)
        .addSecs(-60 * minutes)
        .toString(Qt::ISODateWithMs);
}

inline QJsonObject parseJson(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object();
}

class TstChatServiceReads : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void requests_data();
    void requests();
    void idsAreOneSegment();
    void messagePagesAndSync();
    void messageListShapes();
    void messageListFailures();
    void readMarks();
    void chatDetails();
    void chatReadFailures();
    void members();
    void muteStatus();
    void chatListPaging();
    void chatListFailingThirdPage();
    void chatListFailingFirstPage();
    void chatListUnreadablePage();
    void chatListFollowsCursor();
    void chatListRequestCap();
    void undecryptableMessage_data();
    void undecryptableMessage();
    void decryptedMessage();
    void unreadableIncomingMessage();
    void providerFollowsItsDependencies();

private:
    // A user of the double, with a profile the member records copy.
    qint64 addUser(const QString& username, const QString& nickname);
    QJsonObject memberRecord(qint64 userId, int role) const;
    // A chat of `type` (1, 2, 3) whose members are the users with their roles.
    qint64 addChat(int type, const QString& name, const QList<QPair<qint64, int>>& members,
                   int minutesAgo = 60);
    qint64 addText(qint64 chatId, qint64 senderId, const QString& text, int minutesAgo);
    // Binds this installation to the session and publishes its key, as a sign-in would.
    void registerDeviceKey();

    std::unique_ptr<ApiEnvironment> m_env;
    std::unique_ptr<DeviceService> m_device;
    std::unique_ptr<E2EEService> m_e2ee;
    std::unique_ptr<ApiClientSettingsApi> m_settingsApi;
    NoKeepAliveStore m_keepAlive;
    std::unique_ptr<SystemSettingsService> m_settings;
    std::unique_ptr<ChatService> m_chat;
    qint64 m_me = 0;
    QString m_token;
};
