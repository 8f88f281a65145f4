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

    // Changes one member of the current value where it is and signals when `change` says it
    // changed something: a value nobody else holds changes without a copy, whoever holds a copy
    // of the old value keeps it as it was (Qt's containers share their data until written),
    // and the published value is never empty or taken away while anyone can read it.
    template <typename T, typename Value = State, typename Change>
    void changeInState(T Value::*member, Change&& change) {
        if (std::forward<Change>(change)(m_state.*member)) {
            Q_EMIT stateChanged();
        }
    }

private:
    State m_state;
};

}  // namespace zuvaro
