#pragma once

// What the conversation's parts know of the chat they show: its chat-list row, the contact
// behind a private chat, the display name, the peer and the forwarding right, each from the
// first source that knows it. The rules are free of the page; an instance reads them for one
// page from the shared state.

#include "app/core/models/chat.h"

#include <QList>
#include <QString>

#include <optional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ChatDetailPage;
struct ChatItem;
struct ChatListState;
struct ContactItem;

class ChatMetadata {
public:
    ChatMetadata(ProviderContainer& container, const ChatDetailPage& page)
        : m_container(container), m_page(page) {}

    // ---- the rules ----
    static std::optional<ChatItem> findChatItem(const ChatListState& chatList, const QString& chatId);
    static std::optional<ContactItem> findPrivateContact(ChatType chatType, const QString& chatId,
                                                         const QList<ContactItem>& contacts,
                                                         const std::optional<Chat>& details,
                                                         const std::optional<ChatItem>& chatItem);
    // The first non-blank of: the contact (private chats), the details, the chat row, the
    // opener's name; "Chat" in the user's language otherwise.
    static QString resolveChatDisplayName(ChatType chatType, const QString& pageName,
                                          const std::optional<Chat>& details,
                                          const std::optional<ChatItem>& chatItem,
                                          const std::optional<ContactItem>& contact);
    // Groups forward when their loaded details allow it or for admins; other chats always.
    static bool canForwardFrom(ChatType chatType, const std::optional<Chat>& details);
    // The peer of a private chat: the details' target user, the chat row's, the contact's id;
    // empty when none is known.
    static QString peerUserIdFor(const std::optional<Chat>& details, const std::optional<ChatItem>& chatItem,
                                 const std::optional<ContactItem>& contact);

    // ---- read for the page ----
    // The details as last fetched, or none while they are not loaded.
    std::optional<Chat> loadedDetails() const;
    std::optional<ChatItem> currentChatItem() const;
    std::optional<ContactItem> privateContact(const std::optional<Chat>& details,
                                              const std::optional<ChatItem>& chatItem) const;
    QString displayName(const std::optional<Chat>& details, const std::optional<ChatItem>& chatItem,
                        const std::optional<ContactItem>& contact) const;
    // From the loaded details, the chat's row and its contact.
    QString displayName() const;
    bool canForwardFromCurrentChat() const;

private:
    ProviderContainer& m_container;
    const ChatDetailPage& m_page;
};

}  // namespace zuvaro::app
