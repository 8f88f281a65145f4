// (being written) - temporary bodies so that callers link until the real ones land.
#include "app/features/chat/providers/chat_list_provider.h"

namespace zuvaro::app {

QCoro::Task<void> ChatListNotifier::loadFromServer() {
    co_return;
}

QCoro::Task<void> ChatListNotifier::silentRefresh(bool) {
    co_return;
}

QCoro::Task<void> ChatListNotifier::initialize() {
    co_return;
}

QCoro::Task<void> ChatListNotifier::refresh() {
    co_return;
}

}  // namespace zuvaro::app
