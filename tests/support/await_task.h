#pragma once
// A coroutine's result, waited for by a test on the running event loop.

#include <QCoroTask>

#include <utility>

namespace zuvaro::testing {

template <typename T>
T await(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

inline void awaitVoid(QCoro::Task<void>&& task) {
    QCoro::waitFor(std::move(task));
}

}  // namespace zuvaro::testing
