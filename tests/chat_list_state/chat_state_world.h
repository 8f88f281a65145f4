#pragma once

#include "app/core/services/storage/models/chat_model.h"
#include "tests/auth/auth_fixture.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// The signed-in session of the app's container over the service double, with a real SQLite
// database held where the app holds it. Users are made with the uuid "uuid-<name>".
class ChatStateWorld {
public:
    ChatStateWorld();
    ~ChatStateWorld();

    // Starts the double, opens the database and boots the session (nobody signed in).
    bool start();

    qint64 addAccount(const QString& name);
    QString uuidOf(const QString& name) const { return QStringLiteral("uuid-") + name; }
    // Signs in as `name` (made when unknown); true when the session is authenticated.
    bool signIn(const QString& name);
    void signOut();
    // A chat of `type` (1, 2, 3) with these (user, role) members; its numeric id as text.
    QString addChat(int type, const QList<QPair<qint64, int>>& members, const QJsonObject& extra = {});

    // The stored chat rows of an account, in key order.
    QList<zuvaro::storage::ChatModel> storedChats(const QString& accountId);
    // Every stored chat row, of any account.
    qint64 storedChatCount();
    // Runs the work queued for later on the UI thread (the database writes).
    void runQueued();
    // GET and POST requests of `path` made since `from`.
    int requestsTo(const QByteArray& method, const QString& path, qsizetype from = 0) const;
    qsizetype requestMark() const { return auth.env.service.requests().size(); }
    // Past the REST client's throttle of repeated reads.
    void passThrottle();

    zuvaro::ProviderContainer& container() { return auth.container(); }
    zuvaro::testing::FakeService& service() { return auth.service(); }

    AuthWorld auth;

private:
    QHash<QString, qint64> m_accounts;
};
