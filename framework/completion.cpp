#include "framework/completion.h"

#include <utility>

namespace zuvaro {

Completion::Awaiter::~Awaiter() {
    // A frame destroyed while it waits takes itself out of the queue. Twice is harmless.
    unlink(*this);
}

void Completion::Awaiter::await_suspend(std::coroutine_handle<> waiter) noexcept {
    m_waiter = waiter;
    append(m_completion->m_queue, *this);
}

Completion::Completion() {
    m_queue.previous = &m_queue;
    m_queue.next = &m_queue;
}

Completion::~Completion() {
    while (m_queue.next != &m_queue) {
        unlink(*m_queue.next);
    }
}

void Completion::complete(std::exception_ptr error) {
    if (m_done) {
        return;
    }
    m_done = true;
    m_error = std::move(error);
    // The waiters move to a queue on this stack: resuming one may destroy this completion,
    // and a waiter destroyed meanwhile leaves this queue as it left the other.
    Link resuming;
    resuming.previous = &resuming;
    resuming.next = &resuming;
    if (m_queue.next != &m_queue) {
        resuming.next = m_queue.next;
        resuming.previous = m_queue.previous;
        resuming.next->previous = &resuming;
        resuming.previous->next = &resuming;
        m_queue.next = &m_queue;
        m_queue.previous = &m_queue;
    }
    while (resuming.next != &resuming) {
        auto* awaiter = static_cast<Awaiter*>(resuming.next);
        unlink(*awaiter);
        awaiter->m_waiter.resume();
    }
}

void Completion::rethrowError() const {
    if (m_error) {
        std::rethrow_exception(m_error);
    }
}

int Completion::waiterCount() const {
    int count = 0;
    for (const Link* link = m_queue.next; link != &m_queue; link = link->next) {
        ++count;
    }
    return count;
}

void Completion::unlink(Link& link) {
    if (!link.next) {
        return;
    }
    link.previous->next = link.next;
    link.next->previous = link.previous;
    link.previous = nullptr;
    link.next = nullptr;
}

void Completion::append(Link& queue, Link& link) {
    link.previous = queue.previous;
    link.next = &queue;
    queue.previous->next = &link;
    queue.previous = &link;
}

}  // namespace zuvaro
