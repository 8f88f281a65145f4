#pragma once

#include <QCoroTask>

#include <QObject>
#include <QPointer>

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace zuvaro {

namespace detail {
// Suspends for good: the coroutine that awaits it is never resumed.
struct SuspendForever {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};
}  // namespace detail

// `task`'s result for a coroutine of `owner`. When `owner` was destroyed while `task` ran, the
// awaiting coroutine is not resumed at all, so it never runs on in a destroyed object; its frame
// then stays suspended, with what it holds, for the rest of the process.
template <typename T>
QCoro::Task<T> whileAlive(const QObject* owner, QCoro::Task<T> task) {
    const QPointer<const QObject> alive(owner);
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        if (!alive)
            co_await detail::SuspendForever{};
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        if (!alive)
            co_await detail::SuspendForever{};
        if (error)
            std::rethrow_exception(error);
        co_return std::move(*result);
    }
}

}  // namespace zuvaro
