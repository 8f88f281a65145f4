// The discover family of the double, per signed-in user:
//   GET /api/v1/app/discovery/banners   data = DiscoverRoutesState::banners as it stands
//   GET /api/v1/app/discovery           data = DiscoverRoutesState::entries as it stands
#include "tests/support/fake_discover_routes.h"

#include "tests/support/fake_route_helpers.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

DiscoverRoutesState& fakeDiscover(FakeService& service) {
    return service.familyState<DiscoverRoutesState>();
}

void registerDiscoverRoutes(FakeService& service) {
    FakeService* s = &service;
    service.registerRoute("GET", u"/api/v1/app/discovery/banners"_s, requireAuth([s](const FakeRequest&) {
                              DiscoverRoutesState& state = fakeDiscover(*s);
                              ++state.bannerRequests;
                              return FakeReply::ok(state.banners);
                          }));
    service.registerRoute("GET", u"/api/v1/app/discovery"_s, requireAuth([s](const FakeRequest&) {
                              DiscoverRoutesState& state = fakeDiscover(*s);
                              ++state.entryRequests;
                              return FakeReply::ok(state.entries);
                          }));
}

}  // namespace zuvaro::testing
