#pragma once

#include "framework/completion.h"
#include "framework/framework_export.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zuvaro {

namespace detail {

class SingleFlightBase;

// One pending operation and everyone waiting for it.
class ZUVARO_FRAMEWORK_EXPORT FlightState {
public:
    virtual ~FlightState();

    bool isDone() const { return m_completion.isDone(); }
    // Marks the flight finished, lets its owner start a new one and resumes the waiters in
    // the order they came.
    void complete();
    void setError(std::exception_ptr error) { m_error = std::move(error); }
    void rethrowError() const { m_completion.rethrowError(); }
    Completion::Awaiter wait() { return m_completion.wait(); }

    SingleFlightBase* owner = nullptr;

private:
    std::exception_ptr m_error;
    Completion m_completion;
};

class ZUVARO_FRAMEWORK_EXPORT SingleFlightBase {
public:
    bool isRunning() const { return m_current != nullptr; }

protected:
    SingleFlightBase() = default;
    ~SingleFlightBase();
    SingleFlightBase(const SingleFlightBase&) = delete;
    SingleFlightBase& operator=(const SingleFlightBase&) = delete;

    void begin(std::shared_ptr<FlightState> flight);

    std::shared_ptr<FlightState> m_current;

private:
    friend class FlightState;
};

}  // namespace detail

// Operations that share one pending result: while a run is pending every caller awaits that
// one; once it has finished, the next caller starts a new one. Every caller of a flight gets
// the same value (a copy each) or the same exception. The factory is kept until its task
// finishes, so a lambda coroutine may use its captures. One thread.
template <typename T>
class SingleFlight : public detail::SingleFlightBase {
public:
    using Factory = std::function<QCoro::Task<T>()>;

    SingleFlight() = default;

    QCoro::Task<T> run(Factory factory) {
        std::shared_ptr<Flight> flight = std::static_pointer_cast<Flight>(m_current);
        if (!flight) {
            flight = std::make_shared<Flight>();
            flight->factory = std::move(factory);
            begin(flight);
            drive(flight);
        }
        // The caller keeps the flight alive while it waits.
        Completion::Awaiter awaiter = flight->wait();
        co_await awaiter;
        flight->rethrowError();
        if constexpr (!std::is_void_v<T>) {
            // QCoro moves from what co_return names, even a shared lvalue: every waiter
            // gets its own copy.
            T result = *flight->value;
            co_return result;
        }
    }

private:
    struct Flight : detail::FlightState {
        Factory factory;
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    };

    static QCoro::Task<void> drive(std::shared_ptr<Flight> flight) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await flight->factory();
            } else {
                flight->value.emplace(co_await flight->factory());
            }
        } catch (...) {
            flight->setError(std::current_exception());
        }
        flight->complete();
    }
};

}  // namespace zuvaro
