#pragma once

#include "app/core/models/message.h"
#include "app/core/services/realtime/connectivity_monitor.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"

#include <QJsonObject>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <list>
#include <memory>

namespace zuvaro::app {
class ChatService;
class OfflineMessageQueue;
}  // namespace zuvaro::app

// The machine's network as the tests say it is.
class ScriptedConnectivity final : public zuvaro::app::ConnectivityMonitor {
    Q_OBJECT

public:
    QCoro::Task<QStringList> checkConnectivity() override;
    void setOnline(bool online);

private:
    QStringList m_results{QStringLiteral("wifi")};
};

// One installation signed in as one user: its own preferences and provider container over the
// service double (REST, realtime, settings), watching the chat's message list.
struct LiveClient {
    qint64 userId = 0;
    QString uuid;  // the id's text, the form of the double's "sender_id"
    QString username;
    QString preferencesFile;
    std::unique_ptr<zuvaro::ProviderContainer> container;
    zuvaro::Subscription<zuvaro::app::MessageListNotifier> list;

    zuvaro::app::MessageListNotifier& notifier() { return *list; }
    zuvaro::app::ChatService& chat();
    const QList<zuvaro::app::MessageItem>& rows() { return list->messages(); }
    // What a list of this client is built with, as the provider builds it.
    zuvaro::app::MessageListServices listServices();
};

// Two clients of one private chat on the service double, with the real local database, the
// offline queue of the app bound to the first client, and the virtual clock.
class LiveWorld {
public:
    LiveWorld();
    ~LiveWorld();

    bool start();
    LiveClient& alice() { return *m_clients.front(); }
    LiveClient& bob() { return *m_clients.back(); }
    // Alice's installation built again on her preferences file, as after a restart of the app:
    // the memory window and the queue's memory are gone, the database and preferences stay.
    bool restartAlice();

    zuvaro::testing::FakeService& service() { return env.service; }
    // Alice's queue: it sends through her installation.
    zuvaro::app::OfflineMessageQueue& queue();
    void setOnline(bool online) { m_connectivity.setOnline(online); }
    const QString& chatId() const { return m_chatId; }

    // Moves the virtual clock in steps, letting real I/O run between them, until `done` holds.
    bool advanceUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(30),
                      std::chrono::milliseconds step = std::chrono::milliseconds(50));
    // Lets real I/O run with the clock standing, until `done` holds.
    bool settle(const std::function<bool()>& done, int timeoutMs = 10000);
    template <typename T>
    T await(QCoro::Task<T>&& task) {
        auto pending = startTask(std::move(task));
        advanceUntil([&] { return pending->done(); }, std::chrono::minutes(2));
        return pending->value.value_or(T());
    }
    // Runs the void task to its end, the clock moving meanwhile; one that does not end fails.
    bool await(QCoro::Task<void>&& task) {
        return startTask(std::move(task), 60000, [this] { env.advance(std::chrono::milliseconds(50)); });
    }
    // The same with the clock standing (real I/O only), where the time a step takes matters.
    bool awaitStanding(QCoro::Task<void>&& task) { return startTask(std::move(task), 20000); }

    // A wire message as the double would relay it.
    static zuvaro::app::Message message(const QJsonObject& json);
    // Stored rows of this chat for the client's account, newest first.
    QList<zuvaro::app::MessageItem> storedRows(LiveClient& client);

    ApiEnvironment env;

private:
    // Alice's container opens the local database (the process's one, which Bob's message
    // list shares) and starts the queue on this world's network, as the app's start does.
    bool startAliceInstallation();

    std::unique_ptr<LiveClient> install(qint64 userId, const QString& username, int index);
    bool signIn(LiveClient& client);

    ScriptedConnectivity m_connectivity;
    std::list<std::unique_ptr<LiveClient>> m_clients;
    QString m_chatId;
};
