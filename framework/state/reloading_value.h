#pragma once

#include "framework/state/async_value.h"
#include "framework/state/notifier.h"

#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <utility>

namespace zuvaro {

// An asynchronous value that is computed again in place: while a new computation runs, the
// previous value (or error) stays, marked `isReloading`, and only the newest computation's
// answer is applied. Holders of a value fetched from the service derive from it.
template <typename T>
class ReloadingValue : public Notifier<AsyncValue<T>> {
public:
    using Compute = std::function<QCoro::Task<AsyncValue<T>>()>;

protected:
    explicit ReloadingValue(QObject* parent = nullptr)
        : Notifier<AsyncValue<T>>(AsyncValue<T>::loading(), parent) {}

    // Marks the value as reloading and computes it again; completes once this computation's
    // answer is applied, or dropped because a later one (or dropPending) came first.
    QCoro::Task<void> recompute(Compute compute) {
        const quint64 generation = ++m_generation;
        this->setState(this->state().reloading());
        const QPointer<QObject> self(this);
        QCoro::Task<AsyncValue<T>> task = compute();
        AsyncValue<T> next = co_await std::move(task);
        if (!self || generation != m_generation) {
            co_return;
        }
        this->setState(std::move(next));
    }

    // Whatever computation is under way will change nothing.
    void dropPending() { ++m_generation; }
    // Replaces the value at once, dropping what is under way.
    void reset(AsyncValue<T> value) {
        dropPending();
        this->setState(std::move(value));
    }

private:
    quint64 m_generation = 0;
};

}  // namespace zuvaro
