#pragma once

#include "app/features/chat/providers/chat_list_provider.h"
#include "tests/support/chat_session_world.h"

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
    using ChatListNotifier::_previewForMessage;
    using ChatListNotifier::_previewText;
    using ChatListNotifier::ChatListNotifier;

    void fill(const QList<zuvaro::app::ChatItem>& pinned, const QList<zuvaro::app::ChatItem>& regular) {
        publish(state().copyWith({.pinnedChats = pinned, .regularChats = regular, .isInitialized = true}));
    }
};

// The chat list's notifier of a signed-in session (ChatSessionWorld). "ann" is the account
// under test, "bob" her peer.
class EventsWorld : public ChatSessionWorld {
public:
    bool start() { return startSession(true, {QStringLiteral("ann"), QStringLiteral("bob")}); }
    // Signs in and waits for the realtime connection.
    bool signIn(const QString& name) { return signInAs(name, true); }

    // A chat of `type` with ann and bob.
    qint64 addChat(int type, const QJsonObject& extra = {});
    // A row of that chat as the list shows it: a private row's peer is bob (id and uuid).
    zuvaro::app::ChatItem row(qint64 chatId, zuvaro::app::ChatItemType type) const;

    EventsProbe& notifier() { return probeNotifier<EventsProbe>(); }
    // Pushes through `push` and waits until the realtime connection has handed a frame of
    // `type` to every handler (the notifier's come first); false when none came.
    bool deliver(const QString& type, const std::function<void()>& push);
    // Lets requests already sent reach the double: one more request, answered, after them.
    void settle();

    // Ann's stored chat rows.
    QList<zuvaro::storage::ChatModel> storedChats() {
        return ChatSessionWorld::storedChats(uuidOf(QStringLiteral("ann")));
    }

    qint64 ann() const { return userId(QStringLiteral("ann")); }
    qint64 bob() const { return userId(QStringLiteral("bob")); }
};

QString apiPath(const QString& path);
