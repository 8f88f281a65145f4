#pragma once

#include "app/core/services/chat/chat_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/storage/models/chat_model.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "tests/support/auth_fixture.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

// The signed-in session of the app's container over the service double (REST and realtime),
// with a real SQLite database held where the app holds it (or none). Users are made with the
// password "secret1" and the uuid "uuid-<name>". The chat-list test worlds build on it.
class ChatSessionWorld {
public:
    ChatSessionWorld();
    virtual ~ChatSessionWorld();

    // Starts the double, opens the database (unless `database` is false), boots the session
    // (nobody signed in) and makes the `accounts`.
    bool startSession(bool database = true, const QStringList& accounts = {});

    qint64 addAccount(const QString& name);
    qint64 userId(const QString& name) const { return m_accounts.value(name); }
    QString uuidOf(const QString& name) const { return QStringLiteral("uuid-") + name; }
    // Signs in as `name` (made when unknown); with `waitForRealtime`, also until the realtime
    // connection of that user is up. True when the session is that user's.
    bool signInAs(const QString& name, bool waitForRealtime);
    void signOut();

    // A chat of `type` (1, 2, 3) with these (user id, role) members; its numeric id.
    qint64 addChatWith(int type, const QList<QPair<qint64, int>>& members, const QJsonObject& extra,
                       const QString& createdAt);

    // The stored chat rows of an account, in key order.
    QList<zuvaro::storage::ChatModel> storedChats(const QString& accountId);
    // Runs the work queued for later on the UI thread (the database writes).
    void runQueued();
    // Past the REST client's sharing of repeated reads and the chat list's load guard.
    void passThrottle();
    // Requests of `method` to `path` made since `from`.
    int requestsTo(const QByteArray& method, const QString& path, qsizetype from = 0) const;
    qsizetype requestMark() const { return auth.env.service.requests().size(); }

    zuvaro::ProviderContainer& container() { return auth.container(); }
    zuvaro::testing::FakeService& service() { return auth.service(); }

    AuthWorld auth;

protected:
    // The chat list of the session made as `Probe`, a notifier with its protected steps opened.
    template <class Probe>
    Probe& probeNotifier() {
        zuvaro::ProviderContainer& c = container();
        if (!m_probeInstalled) {
            m_probeInstalled = true;
            c.overrideProvider(
                zuvaro::app::chatListProvider,
                [](zuvaro::ProviderContainer& inner) -> std::unique_ptr<zuvaro::app::ChatListNotifier> {
                    inner.read(zuvaro::app::signedInUuidProvider);
                    return std::make_unique<Probe>(inner.read(zuvaro::app::chatServiceProvider),
                                                   inner.read(zuvaro::app::webSocketServiceProvider), inner);
                });
        }
        return static_cast<Probe&>(c.read(zuvaro::app::chatListProvider));
    }
    // A later container starts without the override.
    void forgetProbe() { m_probeInstalled = false; }

private:
    QHash<QString, qint64> m_accounts;
    bool m_probeInstalled = false;
};

// The ids of rows, in order.
QStringList idsOf(const QList<zuvaro::app::ChatItem>& rows);

// One stored message "kept-<chat id>" of `account` in `chatId`, in the real database.
void storeHistory(zuvaro::ProviderContainer& container, const QString& account, const QString& chatId);
// How many messages of `account` in `chatId` the database holds.
qint64 storedMessages(zuvaro::ProviderContainer& container, const QString& account, const QString& chatId);
