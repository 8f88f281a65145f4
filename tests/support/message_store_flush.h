#pragma once

#include "app/core/services/storage/message_store.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "framework/state/provider_container.h"

#include <QTest>

namespace zuvaro::testing {

// Waits (real time, the clock standing) until every message write the container's lists have
// queued is committed; false when it did not end in time or a write failed.
inline bool flushMessageStore(ProviderContainer& container, int timeoutMs = 10000) {
    if (!container.exists(app::messageStoreProvider))
        return true;
    QFuture<storage::StorageResult<void>> flushed = container.read(app::messageStoreProvider).flush();
    if (!QTest::qWaitFor([&] { return flushed.isFinished(); }, timeoutMs))
        return false;
    return flushed.result().ok();
}

}  // namespace zuvaro::testing
