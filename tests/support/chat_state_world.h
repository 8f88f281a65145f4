#pragma once

#include "app/core/services/storage/models/chat_model.h"
#include "tests/support/chat_session_world.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// The signed-in session of the app's container over the service double, with a real SQLite
// database held where the app holds it.
class ChatStateWorld : public ChatSessionWorld {
public:
    // Starts the double, opens the database and boots the session (nobody signed in).
    bool start() { return startSession(); }
    // Signs in as `name` (made when unknown); true when the session is authenticated.
    bool signIn(const QString& name) { return signInAs(name, false); }
    // A chat of `type` (1, 2, 3) with these (user, role) members; its numeric id as text.
    QString addChat(int type, const QList<QPair<qint64, int>>& members, const QJsonObject& extra = {}) {
        return QString::number(addChatWith(type, members, extra, QStringLiteral("2024-01-01T00:00:00Z")));
    }
    // Every stored chat row, of any account.
    qint64 storedChatCount();
};
