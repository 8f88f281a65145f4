#pragma once

#include "framework/state/async_value.h"

namespace zuvaro::app {

// The membership holders' values are the framework's asynchronous values.
template <typename T>
using VipAsyncValue = AsyncValue<T>;

}  // namespace zuvaro::app
