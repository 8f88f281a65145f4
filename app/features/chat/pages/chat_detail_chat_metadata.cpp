// The chat's names for the page's parts: its chat-list row, the contact behind a private chat,
// the display name, the peer and the forwarding right.
#include "app/features/chat/pages/chat_detail_chat_metadata.h"

#include "app/features/chat/models/chat_item.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_texts.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/contacts/models/contact_item.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "framework/state/provider_container.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// Searches the pinned chats before the regular ones, so a chat found in both gives its pinned row.
// The result is a copy, independent of the list's later changes.
std::optional<ChatItem> ChatMetadata::findChatItem(const ChatListState& chatList, const QString& chatId) {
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

// Gathers every id the peer may be known by, then returns the first contact whose uuid or id is
// among them. Chats that aren't private have no contact.
std::optional<ContactItem> ChatMetadata::findPrivateContact(ChatType chatType, const QString& chatId,
                                                            const QList<ContactItem>& contacts,
                                                            const std::optional<Chat>& details,
                                                            const std::optional<ChatItem>& chatItem) {
    if (chatType != ChatType::private_)
        return std::nullopt;
    QStringList candidates;
    // Leaves out missing and empty ids, so that an empty id never counts as a match; the contact's
    // own ids are tested for the same reason below.
    const auto add = [&candidates](const std::optional<QString>& id) {
        if (id && !id->isEmpty())
            candidates.append(*id);
    };
    add(details ? details->targetUserId : std::nullopt);
    add(chatItem ? chatItem->targetUserUuid : std::nullopt);
    add(chatItem ? chatItem->targetUserId : std::nullopt);
    // Lets a contact be found by the chat id itself, even while neither the details nor the chat
    // row is there.
    add(chatId);
    if (candidates.isEmpty())
        return std::nullopt;
    // The order of the contacts decides, not that of the candidates: with candidates u7, c1 and
    // contacts whose ids are c1, u7 in that order, c1 is returned although u7 was gathered first.
    for (const ContactItem& contact : contacts) {
        const bool uuidMatches =
            contact.uuid && !contact.uuid->isEmpty() && candidates.contains(*contact.uuid);
        if (uuidMatches || (!contact.id.isEmpty() && candidates.contains(contact.id)))
            return contact;
    }
    return std::nullopt;
}

QString ChatMetadata::resolveChatDisplayName(ChatType chatType, const QString& pageName,
                                             const std::optional<Chat>& details,
                                             const std::optional<ChatItem>& chatItem,
                                             const std::optional<ContactItem>& contact) {
    // Filled in order of precedence; the loop below takes the first name that is more than
    // whitespace and returns it trimmed. A contact named "  ", details without a name and a row
    // named "Team " give "Team".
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

bool ChatMetadata::canForwardFrom(ChatType chatType, const std::optional<Chat>& details) {
    if (chatType != ChatType::group) {
        return true;
    }
    // A group whose details aren't loaded can't be forwarded from. With forwarding off, role 1
    // gives false and role 2 gives true.
    return details && (details->allowForward || details->myRole >= 2);
}

// Doesn't look at the chat type, so a caller has to know that the chat is private. Blank ids are
// passed over, and the one returned is trimmed.
QString ChatMetadata::peerUserIdFor(const std::optional<Chat>& details,
                                    const std::optional<ChatItem>& chatItem,
                                    const std::optional<ContactItem>& contact) {
    for (const std::optional<QString>& candidate :
         {details ? details->targetUserId : std::nullopt, chatItem ? chatItem->targetUserId : std::nullopt,
          contact ? std::optional<QString>(contact->id) : std::nullopt}) {
        if (candidate && !candidate->trimmed().isEmpty())
            return candidate->trimmed();
    }
    return {};
}

std::optional<Chat> ChatMetadata::loadedDetails() const {
    // Two optionals are nested here: the outer one says whether a value has arrived, the inner one
    // whether it holds a chat. Callers get an empty result in both cases and can't tell them
    // apart.
    const AsyncValue<std::optional<Chat>>& value =
        m_container.read(chatDetailProvider(m_page.chatId())).state();
    if (!value.value) {
        return std::nullopt;
    }
    return *value.value;
}

std::optional<ChatItem> ChatMetadata::currentChatItem() const {
    return findChatItem(m_container.read(chatListProvider).state(), m_page.chatId());
}

// Takes the details and the row from the caller, so that one reading of both can serve this lookup
// and displayName alike.
std::optional<ContactItem> ChatMetadata::privateContact(const std::optional<Chat>& details,
                                                        const std::optional<ChatItem>& chatItem) const {
    return findPrivateContact(m_page.chatType(), m_page.chatId(),
                              m_container.read(contactListProvider).contacts(), details, chatItem);
}

QString ChatMetadata::displayName(const std::optional<Chat>& details, const std::optional<ChatItem>& chatItem,
                                  const std::optional<ContactItem>& contact) const {
    return resolveChatDisplayName(m_page.chatType(), m_page.chatName(), details, chatItem, contact);
}

QString ChatMetadata::displayName() const {
    // The details and the row come first because the contact lookup draws its candidate ids from
    // them.
    const std::optional<Chat> details = loadedDetails();
    const std::optional<ChatItem> chatItem = currentChatItem();
    return displayName(details, chatItem, privateContact(details, chatItem));
}

bool ChatMetadata::canForwardFromCurrentChat() const {
    // In a group this is false until the details have loaded, so the answer can change while the
    // page is open.
    return canForwardFrom(m_page.chatType(), loadedDetails());
}

}  // namespace zuvaro::app
