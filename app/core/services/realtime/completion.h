#pragma once

#include <coroutine>
#include <exception>
#include <utility>
#include <vector>

namespace zuvaro::app::realtime_detail {

// One pending result that any number of coroutines wait for: complete() resumes them in the
// order they came, each one seeing the same error (if any). Waiters keep the completion alive
// through a shared pointer of their own.
class Completion {
public:
    bool isDone() const { return m_done; }

    void complete(std::exception_ptr error = nullptr) {
        if (m_done) {
            return;
        }
        m_done = true;
        m_error = std::move(error);
        std::vector<std::coroutine_handle<>> waiters = std::move(m_waiters);
        m_waiters.clear();
        for (const std::coroutine_handle<> waiter : waiters) {
            waiter.resume();
        }
    }

    void rethrowError() const {
        if (m_error) {
            std::rethrow_exception(m_error);
        }
    }

    // Keep it in a named local (see DEVELOPERS.md on temporary awaiters); the error is read
    // with rethrowError() afterwards.
    struct Awaiter {
        Completion* completion;
        bool await_ready() const noexcept { return completion->m_done; }
        void await_suspend(std::coroutine_handle<> waiter) { completion->m_waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    Awaiter wait() { return Awaiter{this}; }

private:
    bool m_done = false;
    std::exception_ptr m_error;
    std::vector<std::coroutine_handle<>> m_waiters;
};

}  // namespace zuvaro::app::realtime_detail
