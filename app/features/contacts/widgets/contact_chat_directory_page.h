#pragma once

#include "app/features/chat/models/chat_item.h"
#include "framework/state/provider_container.h"

#include <QWidget>

class QVBoxLayout;

namespace zuvaro::app {

class ChatListNotifier;

// The group chats or the channels of the chat list, pinned first, in the list's order; a row
// opens its chat through the route table.
class ContactChatDirectoryPage : public QWidget {
    Q_OBJECT

public:
    ContactChatDirectoryPage(ProviderContainer& container, ChatItemType kind, QWidget* parent = nullptr);

    ChatItemType kind() const { return m_kind; }
    QString title() const;
    // The location a row of `chat` opens.
    static QString chatLocation(const ChatItem& chat);

private:
    void rebuild();

    ProviderContainer& m_container;
    ChatItemType m_kind;
    Subscription<ChatListNotifier> m_chats;
    QVBoxLayout* m_rows = nullptr;
};

}  // namespace zuvaro::app
