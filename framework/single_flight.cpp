#include "framework/single_flight.h"

namespace zuvaro::detail {

FlightState::~FlightState() = default;

void FlightState::complete() {
    m_done = true;
    // The callers that await this flight keep it alive; one of them may start the next.
    if (owner && owner->m_current.get() == this) {
        owner->m_current.reset();
    }
    owner = nullptr;
    const auto waiters = std::move(m_waiters);
    for (const auto waiter : waiters) {
        waiter.resume();
    }
}

void FlightState::rethrowError() const {
    if (m_error) {
        std::rethrow_exception(m_error);
    }
}

SingleFlightBase::~SingleFlightBase() {
    if (m_current) {
        m_current->owner = nullptr;
    }
}

void SingleFlightBase::begin(std::shared_ptr<FlightState> flight) {
    flight->owner = this;
    m_current = std::move(flight);
}

}  // namespace zuvaro::detail
