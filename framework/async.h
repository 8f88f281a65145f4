#pragma once

#include "framework/framework_export.h"

#include <QCoroTask>

#include <exception>
#include <utility>

namespace zuvaro {

namespace detail {
// Prints "[Uncaught] <what>" through the diagnostic sink, redacted.
ZUVARO_FRAMEWORK_EXPORT void reportUncaught(std::exception_ptr error) noexcept;

template <typename T>
QCoro::Task<void> runDetached(QCoro::Task<T> task) {
    try {
        co_await task;
    } catch (...) {
        reportUncaught(std::current_exception());
    }
}
}  // namespace detail

// Lets `task` run to its end without anyone awaiting it; an exception it ends with is
// reported, never rethrown.
template <typename T>
void fireAndForget(QCoro::Task<T>&& task) {
    detail::runDetached(std::move(task));
}

}  // namespace zuvaro
