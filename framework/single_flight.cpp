#include "framework/single_flight.h"

#include <utility>

namespace zuvaro::detail {

FlightState::~FlightState() = default;

void FlightState::complete() {
    // The callers that await this flight keep it alive; one of them may start the next.
    if (owner && owner->m_current.get() == this) {
        owner->m_current.reset();
    }
    owner = nullptr;
    m_completion.complete(std::exchange(m_error, nullptr));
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
