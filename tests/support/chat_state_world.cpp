#include "tests/support/chat_state_world.h"

#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"

using namespace zuvaro;

qint64 ChatStateWorld::storedChatCount() {
    storage::IsarDatabase* database = storage::IsarService::instance().isarOrNull();
    if (!database) {
        return -1;
    }
    const auto count = database->chatModels().count();
    return count ? count.value() : -1;
}
