// (being written)
#include "tests/support/fake_routes.h"

namespace zuvaro::testing {

void registerChatListEventRoutes(FakeService&) {}

}  // namespace zuvaro::testing
