#pragma once

#include "framework/framework_export.h"

#include <QObject>

#include <utility>

namespace zuvaro {

// A holder of state that signals each replacement of its value.
class ZUVARO_FRAMEWORK_EXPORT NotifierBase : public QObject {
    Q_OBJECT

public:
    ~NotifierBase() override;

Q_SIGNALS:
    void stateChanged();

protected:
    explicit NotifierBase(QObject* parent = nullptr);
};

// Publishes an immutable `State`. The value is never changed in place: setState replaces it
// and signals, and only when the new value differs (by operator==).
template <typename State>
class Notifier : public NotifierBase {
public:
    using StateType = State;

    const State& state() const { return m_state; }

protected:
    explicit Notifier(State initial = State{}, QObject* parent = nullptr)
        : NotifierBase(parent), m_state(std::move(initial)) {}

    void setState(State state) {
        if (state == m_state) {
            return;
        }
        m_state = std::move(state);
        Q_EMIT stateChanged();
    }

    // Hands one member of the current value out, leaving it empty, for a replacement built
    // from it without a copy. The caller publishes that replacement next, before anyone reads
    // the state again.
    template <typename T, typename Value = State>
    T takeFromState(T Value::*member) {
        return std::exchange(m_state.*member, T{});
    }

private:
    State m_state;
};

}  // namespace zuvaro
