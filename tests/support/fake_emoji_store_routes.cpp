// (being written)
#include "tests/support/fake_routes.h"

#include "tests/support/fake_service.h"

namespace zuvaro::testing {

void registerEmojiStoreRoutes(FakeService& /*service*/) {}

}  // namespace zuvaro::testing
