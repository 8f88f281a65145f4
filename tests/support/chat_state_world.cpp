/*
 * Counts stored chats across accounts, returning -1 when no database is open or the count fails,
 * so that 0 means an empty table.
 */
#include "tests/support/chat_state_world.h"

#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/isar_service_provider.h"

using namespace zuvaro;

qint64 ChatStateWorld::storedChatCount() {
    storage::IsarDatabase* database = container().read(app::isarServiceProvider).isarOrNull();
    if (!database) {
        return -1;
    }
    const auto count = database->chatModels().count();
    return count ? count.value() : -1;
}
