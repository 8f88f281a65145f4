#pragma once

#include "framework/state/provider.h"

namespace zuvaro::storage {
class IsarService;
}

namespace zuvaro::app {

// The container's holder of the local database. Start-up gives it the database it opened
// right after building the container; tests give it theirs. Empty until then.
extern const Provider<storage::IsarService> isarServiceProvider;

}  // namespace zuvaro::app
