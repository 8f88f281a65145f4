#pragma once
// A chat list whose rows the test sets, for the shell's panels and shortcuts to show.

#include "app/features/chat/providers/chat_list_provider.h"

#include <QString>

namespace desktop_shell_test {

class PublishedChatList : public zuvaro::app::ChatListNotifier {
public:
    using ChatListNotifier::ChatListNotifier;
    void setRows(QList<zuvaro::app::ChatItem> pinned, QList<zuvaro::app::ChatItem> regular) {
        zuvaro::app::ChatListState next = state();
        next.pinnedChats = std::move(pinned);
        next.regularChats = std::move(regular);
        publish(next);
    }
};

// A row named "Chat <id>".
inline zuvaro::app::ChatItem row(const QString& id, int unread = 0,
                                 zuvaro::app::ChatItemType type = zuvaro::app::ChatItemType::private_) {
    zuvaro::app::ChatItem item;
    item.id = id;
    item.name = QStringLiteral("Chat ") + id;
    item.unreadCount = unread;
    item.type = type;
    return item;
}

}  // namespace desktop_shell_test
