// The chat's names for the header: its chat-list row, the contact behind a private chat and the
// display name, each from the first source that knows it.
#include "app/features/chat/pages/chat_detail_page_state.h"

#include "app/features/chat/models/chat_item.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/contacts/models/contact_item.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "framework/state/provider_container.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

std::optional<ChatItem> ChatDetailPageState::findChatItem(const ChatListState& chatList,
                                                          const QString& chatId) {
    for (const ChatItem& item : chatList.pinnedChats) {
        if (item.id == chatId)
            return item;
    }
    for (const ChatItem& item : chatList.regularChats) {
        if (item.id == chatId)
            return item;
    }
    return std::nullopt;
}

std::optional<ContactItem> ChatDetailPageState::findPrivateContact(ChatType chatType, const QString& chatId,
                                                                   const QList<ContactItem>& contacts,
                                                                   const std::optional<Chat>& details,
                                                                   const std::optional<ChatItem>& chatItem) {
    if (chatType != ChatType::private_)
        return std::nullopt;
    QStringList candidates;
    const auto add = [&candidates](const std::optional<QString>& id) {
        if (id && !id->isEmpty())
            candidates.append(*id);
    };
    add(details ? details->targetUserId : std::nullopt);
    add(chatItem ? chatItem->targetUserUuid : std::nullopt);
    add(chatItem ? chatItem->targetUserId : std::nullopt);
    add(chatId);
    if (candidates.isEmpty())
        return std::nullopt;
    for (const ContactItem& contact : contacts) {
        const bool uuidMatches =
            contact.uuid && !contact.uuid->isEmpty() && candidates.contains(*contact.uuid);
        if (uuidMatches || (!contact.id.isEmpty() && candidates.contains(contact.id)))
            return contact;
    }
    return std::nullopt;
}

QString ChatDetailPageState::resolveChatDisplayName(ChatType chatType, const QString& pageName,
                                                    const std::optional<Chat>& details,
                                                    const std::optional<ChatItem>& chatItem,
                                                    const std::optional<ContactItem>& contact) {
    QStringList sources;
    if (chatType == ChatType::private_ && contact)
        sources.append(contact->name);
    if (details && details->name)
        sources.append(*details->name);
    if (chatItem)
        sources.append(chatItem->name);
    sources.append(pageName);
    for (const QString& source : sources) {
        const QString trimmed = source.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return chat_texts::localized(u"Chat"_s, u"聊天"_s, u"聊天"_s);
}

std::optional<ChatItem> ChatDetailPageState::_findCurrentChatItem(const ChatListState& chatList) const {
    return findChatItem(chatList, m_page.chatId());
}

std::optional<ContactItem> ChatDetailPageState::_findPrivateContact(
    const QList<ContactItem>& contacts, const std::optional<Chat>& details,
    const std::optional<ChatItem>& chatItem) const {
    return findPrivateContact(m_page.chatType(), m_page.chatId(), contacts, details, chatItem);
}

QString ChatDetailPageState::_resolveChatDisplayName(const std::optional<Chat>& details,
                                                     const std::optional<ChatItem>& chatItem,
                                                     const std::optional<ContactItem>& contact) const {
    return resolveChatDisplayName(m_page.chatType(), m_page.chatName(), details, chatItem, contact);
}

QString ChatDetailPageState::_resolveChatDisplayName() const {
    const auto& detailValue = m_container.read(chatDetailProvider(page().chatId())).state();
    const std::optional<Chat> details = detailValue.value ? *detailValue.value : std::nullopt;
    const std::optional<ChatItem> chatItem = _findCurrentChatItem(m_container.read(chatListProvider).state());
    const std::optional<ContactItem> contact =
        _findPrivateContact(m_container.read(contactListProvider).contacts(), details, chatItem);
    return _resolveChatDisplayName(details, chatItem, contact);
}

}  // namespace zuvaro::app
