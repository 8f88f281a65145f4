// (being written) - temporary bodies so that callers link until the real ones land.
#include "app/features/chat/providers/chat_list_provider.h"

namespace zuvaro::app {

QStringList ChatListNotifier::_subscriptionChatIds(const QList<ChatItem>&, std::optional<int>) const {
    return {};
}

void ChatListNotifier::_scheduleHotChatPrewarm(const QList<ChatItem>&, const QString&) {}

}  // namespace zuvaro::app
