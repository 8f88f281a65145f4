#pragma once

#include "app/features/chat/providers/message_list_notifier.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_message_history.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// A void task started without waiting for it.
struct VoidPending {
    bool finished = false;
    bool done() const { return finished; }
};
std::shared_ptr<VoidPending> begin(QCoro::Task<void>&& task);

// One installation over the service double: its own preferences file and provider container,
// the real local database in the test's folder, the virtual clock, signed in as `me` in a
// private chat with `peer`. Users' uuids are their ids' text, as the double's "sender_id".
class MessageListWorld {
public:
    static constexpr qint64 kMe = 30001;
    static constexpr qint64 kPeer = 30002;
    static constexpr qint64 kOther = 30003;  // a second account on the same machine

    MessageListWorld();
    ~MessageListWorld();

    // Users, chats, database, container; signs in as kMe.
    bool start();
    // Signs the container in as `userId` (token sign-in); false when it did not end signed in.
    bool signIn(qint64 userId);
    // A further private chat of kMe and kPeer; its id as text.
    QString addChat();

    zuvaro::app::MessageListNotifier& notifier(const QString& chatId = {});
    zuvaro::Subscription<zuvaro::app::MessageListNotifier> watch(const QString& chatId = {});

    // Seeds the chat's history on the double (defaults: the main chat, both users in turn).
    QList<qint64> seed(zuvaro::testing::HistorySeed seed, const QString& chatId = {});
    // Stored rows of the account and chat, newest first.
    QList<zuvaro::app::MessageItem> storedRows(const QString& accountId = {}, const QString& chatId = {});
    void storeRows(const QList<zuvaro::app::MessageItem>& items, const QString& accountId = {});
    int requestCount(const QString& apiPath) const;
    QList<zuvaro::testing::RecordedRequest> requests(const QString& apiPath) const;

    // Moves the virtual clock in steps, letting real I/O run between them, until `done` holds.
    bool advanceUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20),
                      std::chrono::milliseconds step = std::chrono::milliseconds(10));
    // Lets real I/O run with the clock standing, until `done` holds.
    bool settle(const std::function<bool()>& done, int timeoutMs = 10000);
    // Runs the task to its end with the clock standing (real I/O only).
    template <typename T>
    T await(QCoro::Task<T>&& task) {
        auto pending = startTask(std::move(task));
        settle([&] { return pending->done(); }, 20000);
        return pending->value.value_or(T());
    }
    // Runs the void task to its end with the clock standing; a task that does not end fails.
    bool await(QCoro::Task<void>&& task);
    // Real I/O with the clock standing, for `ms` of real time: answers that should not come.
    void drain(int ms = 100);

    zuvaro::Preferences& preferences();
    zuvaro::testing::FakeService& service() { return env.service; }

    ApiEnvironment env;
    std::unique_ptr<zuvaro::ProviderContainer> container;
    QString chatId;
    qint64 chatNumber = 0;
    QString meUuid = QString::number(kMe);
    QString peerUuid = QString::number(kPeer);
};

// Items as the list would hold them, for fixtures of stored rows and memory windows.
zuvaro::app::MessageItem itemFor(const QString& chatId, const QString& id, qint64 seq,
                                 const QString& senderId, bool outgoing, zuvaro::Timestamp createdAt);
// The ids of items in order.
QStringList idsOf(const QList<zuvaro::app::MessageItem>& items);
// Paths of the double's message routes.
extern const QString kListPath;
extern const QString kSyncPath;
extern const QString kReadPath;
