#pragma once

#include "framework/framework_export.h"

#include <coroutine>
#include <exception>

namespace zuvaro {

// Something that ends once, and any number of coroutines waiting for it to end. complete()
// resumes the waiters at once, on the completing thread, in the order they came, each seeing
// the same error (if any); a coroutine that waits after that goes on without suspending.
//
// Resuming is safe where a hand-made list of handles is not: a waiter whose frame is destroyed
// while it waits leaves the queue, so it is never resumed; a resumed waiter may destroy the
// completion, or the frame of another waiter, and complete() goes on with those still queued.
// A completion destroyed before it completes lets go of its waiters without resuming them:
// whoever waits keeps it alive (a shared pointer of its own) when it must be resumed. One thread.
class ZUVARO_FRAMEWORK_EXPORT Completion {
    struct Link {
        Link* previous = nullptr;
        Link* next = nullptr;
    };

public:
    // Keep it in a named local (`Completion::Awaiter done = completion.wait(); co_await done;`):
    // g++ 12 destroys a temporary awaiter twice. g++ 12 also awaits a copy of it, so a copy
    // waits on the same completion but is queued on its own.
    class ZUVARO_FRAMEWORK_EXPORT Awaiter : Link {
    public:
        explicit Awaiter(Completion& completion) : m_completion(&completion) {}
        Awaiter(const Awaiter& other) : Link(), m_completion(other.m_completion) {}
        Awaiter& operator=(const Awaiter&) = delete;
        ~Awaiter();

        bool await_ready() const noexcept { return m_completion->m_done; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept;
        // The error is read with rethrowError() afterwards.
        void await_resume() const noexcept {}

    private:
        friend class Completion;
        Completion* m_completion;
        std::coroutine_handle<> m_waiter;
    };

    Completion();
    ~Completion();
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;

    bool isDone() const { return m_done; }
    // Does nothing when already done: the first outcome stands.
    void complete(std::exception_ptr error = nullptr);
    std::exception_ptr error() const { return m_error; }
    void rethrowError() const;

    Awaiter wait() { return Awaiter(*this); }
    // Coroutines suspended on it now.
    int waiterCount() const;

private:
    static void unlink(Link& link);
    static void append(Link& queue, Link& link);

    bool m_done = false;
    std::exception_ptr m_error;
    Link m_queue;  // a ring through the waiting awaiters; empty when it points at itself
};

}  // namespace zuvaro
