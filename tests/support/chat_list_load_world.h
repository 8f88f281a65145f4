#pragma once

#include "app/features/chat/providers/chat_list_provider.h"
#include "tests/support/chat_session_world.h"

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

// The chat list's notifier of a signed-in session (ChatSessionWorld), with or without a database.
// "ann" is the account under test and "bob" writes.
class LoadWorld : public ChatSessionWorld {
public:
    // Starts the double, opens the database (unless `database` is false) and boots the session.
    bool start(bool database = true);
    // A new container on the same preferences and database: a second start of the app.
    bool restart();

    // Signs in and waits for the realtime connection.
    bool signIn(const QString& name) { return signInAs(name, true); }

    // A chat of `type` with ann and bob (a private chat between them for type 1).
    qint64 addChat(int type = 2, const QJsonObject& extra = {});
    // A text from `sender` at `minute` minutes past 2024-01-01 08:00 UTC.
    void addText(qint64 chatId, const QString& sender, int minute,
                 const QString& text = QStringLiteral("hi"));
    // `count` group chats, chat i with one text from ann at minute i (so the last is newest).
    QList<qint64> addChats(int count);

    // The notifier of the running container (made on first use).
    LoadProbe& notifier() { return probeNotifier<LoadProbe>(); }
    // Runs the task to its end.
    void run(QCoro::Task<void> task);
    void advance(std::chrono::milliseconds step);

    void storeChat(const QString& accountId, const QString& chatId, const QString& name);
    QStringList subscribedIds() const;  // of every "subscribe" frame, in order
    int subscribeFrames() const;
    QList<zuvaro::testing::RecordedRequest> requestsTo(const QString& path, qsizetype from = 0) const;

    zuvaro::Preferences& preferences() { return auth.preferences(); }
};

QString chatKey(qint64 chatId);

// One load from the server past the GET throttle, with the work it queued run.
void load(LoadWorld& world);
