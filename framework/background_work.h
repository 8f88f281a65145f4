#pragma once

#include "framework/framework_export.h"

namespace zuvaro {

// Work of this process handed to a thread of its own whose result the UI thread waits for (a
// store's batch of writes, a read). A count for diagnostics and test pumps: a pump that moves a
// virtual clock waits until it is zero, as the result would otherwise come after time-outs that
// ran early. Safe from any thread.
class ZUVARO_FRAMEWORK_EXPORT BackgroundWork {
public:
    static void begin();
    static void end();
    static int running();
};

}  // namespace zuvaro
