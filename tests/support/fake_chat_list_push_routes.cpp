// (being written)
#include "tests/support/fake_routes.h"

namespace zuvaro::testing {

void registerChatListPushRoutes(FakeService&) {}

}  // namespace zuvaro::testing
