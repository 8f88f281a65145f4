#pragma once

#include "app/features/chat/providers/chat_list_provider.h"
#include "tests/auth/auth_fixture.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace zuvaro::storage {
struct ChatModel;
}

// The chat list's notifier with its protected steps opened.
class EventsProbe : public zuvaro::app::ChatListNotifier {
public:
    using ChatListNotifier::_burnAfterReadPreviewText;
    using ChatListNotifier::_handlerIds;
    using ChatListNotifier::_previewForMessage;
    using ChatListNotifier::_previewText;
    using ChatListNotifier::ChatListNotifier;

    void fill(const QList<zuvaro::app::ChatItem>& pinned, const QList<zuvaro::app::ChatItem>& regular) {
        publish(state().copyWith({.pinnedChats = pinned, .regularChats = regular, .isInitialized = true}));
    }
};

// The signed-in session of the app's container over the service double (REST and realtime),
// a real SQLite database where the app holds it, and the chat list's notifier of that session.
// Users are made with the uuid "uuid-<name>"; "ann" is the account under test, "bob" her peer.
class EventsWorld {
public:
    EventsWorld();
    ~EventsWorld();

    bool start();
    qint64 addAccount(const QString& name);
    qint64 userId(const QString& name) const { return m_accounts.value(name); }
    QString uuidOf(const QString& name) const { return QStringLiteral("uuid-") + name; }
    // Signs in and waits for the realtime connection.
    bool signIn(const QString& name);

    // A chat of `type` with ann and bob.
    qint64 addChat(int type, const QJsonObject& extra = {});
    // A row of that chat as the list shows it: a private row's peer is bob (id and uuid).
    zuvaro::app::ChatItem row(qint64 chatId, zuvaro::app::ChatItemType type) const;

    EventsProbe& notifier();
    // Pushes through `push` and waits until the realtime connection has handed a frame of
    // `type` to every handler (the notifier's come first); false when none came.
    bool deliver(const QString& type, const std::function<void()>& push);
    void runQueued();
    // Lets requests already sent reach the double: one more request, answered, after them.
    void settle();
    // Past the REST client's sharing of repeated reads and the chat list's load guard.
    void passThrottle();

    QList<zuvaro::storage::ChatModel> storedChats() const;
    int requestsTo(const QByteArray& method, const QString& path, qsizetype from = 0) const;
    qsizetype requestMark() const { return auth.env.service.requests().size(); }

    zuvaro::ProviderContainer& container() { return auth.container(); }
    zuvaro::testing::FakeService& service() { return auth.service(); }
    qint64 ann() const { return userId(QStringLiteral("ann")); }
    qint64 bob() const { return userId(QStringLiteral("bob")); }

    AuthWorld auth;

private:
    QHash<QString, qint64> m_accounts;
    bool m_overridden = false;
};

QStringList idsOf(const QList<zuvaro::app::ChatItem>& rows);
QString apiPath(const QString& path);
