#pragma once

// What the conversation starts with the server for the chat as a whole: a call of the peer of a
// private chat, and leaving a group or unsubscribing from a channel.

#include "app/core/models/chat.h"
#include "app/features/call/services/call_models.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ChatDetailPage;

class ChatSessionActions : public QObject {
    Q_OBJECT

public:
    ChatSessionActions(ProviderContainer& container, ChatDetailPage& page, QObject* parent = nullptr);
    ~ChatSessionActions() override;

    // What runs still ends quietly.
    void dispose() { m_mounted = false; }

public Q_SLOTS:
    // Calls the chat's peer once its details are in; never the chat id.
    void startCall(CallType type);
    // Leaves the chat on the server, then goes home (the shell's panels closed when embedded).
    QCoro::Task<void> leaveChat();

Q_SIGNALS:
    // A notice for the page's floating bar.
    void noticeRequested(const QString& text, bool isError);

private:
    QCoro::Task<void> _runStartCall(CallType type);
    // The details once they are in (none when they failed or the page went meanwhile).
    QCoro::Task<std::optional<Chat>> _awaitChatDetails();

    ProviderContainer& m_container;
    ChatDetailPage& m_page;
    bool m_mounted = true;
};

}  // namespace zuvaro::app
