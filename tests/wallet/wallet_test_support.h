#pragma once

#include "tests/support/scoped_time_zone.h"

namespace wallet_test {

// Runs a test in another time zone and puts the old one back.
using ScopedTimeZone = zuvaro::testing::ScopedTimeZone;

}  // namespace wallet_test
