// (being written) - temporary bodies so that callers link until the real ones land.
#include "app/core/models/message.h"
#include "app/features/chat/providers/chat_list_provider.h"

namespace zuvaro::app {

void ChatListNotifier::_registerChatEventHandlers() {}

QString ChatListNotifier::_previewText(const QString& text, bool) const {
    return text;
}

ChatPreview ChatListNotifier::_previewForMessage(const Message&) const {
    return {};
}

QString ChatListNotifier::_burnAfterReadPreviewText() {
    return {};
}

}  // namespace zuvaro::app
