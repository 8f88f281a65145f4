#pragma once

#include "app/features/chat/providers/chat_list_provider.h"
#include "tests/auth/auth_fixture.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

namespace zuvaro::storage {
struct ChatModel;
}

// The chat list's notifier with its protected steps opened, and a way to break its service.
class LoadProbe : public zuvaro::app::ChatListNotifier {
public:
    using ChatListNotifier::_subscriptionChatIds;
    using ChatListNotifier::ChatListNotifier;

    void fill(const QList<zuvaro::app::ChatItem>& pinned, const QList<zuvaro::app::ChatItem>& regular) {
        publish(state().copyWith({.pinnedChats = pinned, .regularChats = regular, .isInitialized = true}));
    }
    bool prewarmRunning() const { return _hotPrewarmRunning; }
    // The next load throws before it asks the server.
    void loseChatService();
};

// The signed-in session of the app's container over the service double, with a real SQLite
// database held where the app holds it (or none), and the chat list's notifier of that session.
// Users are made with the uuid "uuid-<name>"; "ann" is the account under test and "bob" writes.
class LoadWorld {
public:
    LoadWorld();
    ~LoadWorld();

    // Starts the double, opens the database (unless `database` is false) and boots the session.
    bool start(bool database = true);
    // A new container on the same preferences and database: a second start of the app.
    bool restart();

    qint64 addAccount(const QString& name);
    qint64 userId(const QString& name) const { return m_accounts.value(name); }
    QString uuidOf(const QString& name) const { return QStringLiteral("uuid-") + name; }
    // Signs in and waits for the realtime connection.
    bool signIn(const QString& name);

    // A chat of `type` with ann and bob (a private chat between them for type 1).
    qint64 addChat(int type = 2, const QJsonObject& extra = {});
    // A text from `sender` at `minute` minutes past 2024-01-01 08:00 UTC.
    void addText(qint64 chatId, const QString& sender, int minute,
                 const QString& text = QStringLiteral("hi"));
    // `count` group chats, chat i with one text from ann at minute i (so the last is newest).
    QList<qint64> addChats(int count);

    // The notifier of the running container (made on first use).
    LoadProbe& notifier();
    // Runs the task to its end.
    void run(QCoro::Task<void> task);
    // Later work on the UI thread (database writes).
    void runQueued();
    // Past the REST client's sharing of repeated reads and the load guard.
    void passThrottle();
    void advance(std::chrono::milliseconds step);

    QList<zuvaro::storage::ChatModel> storedChats(const QString& accountId) const;
    void storeChat(const QString& accountId, const QString& chatId, const QString& name);
    QStringList subscribedIds() const;  // of every "subscribe" frame, in order
    int subscribeFrames() const;
    QList<zuvaro::testing::RecordedRequest> requestsTo(const QString& path, qsizetype from = 0) const;
    qsizetype requestMark() const { return auth.env.service.requests().size(); }

    zuvaro::ProviderContainer& container() { return auth.container(); }
    zuvaro::testing::FakeService& service() { return auth.service(); }
    zuvaro::Preferences& preferences() { return auth.preferences(); }

    AuthWorld auth;

private:
    QHash<QString, qint64> m_accounts;
    bool m_overridden = false;
    bool m_database = true;
};

QStringList idsOf(const QList<zuvaro::app::ChatItem>& rows);
QString chatKey(qint64 chatId);
