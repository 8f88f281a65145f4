// (being written)
#include "tests/support/fake_routes.h"

namespace zuvaro::testing {

void registerMessageOperationRoutes(FakeService&) {}

}  // namespace zuvaro::testing
