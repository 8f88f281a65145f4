#pragma once

namespace zuvaro::testing {

class FakeService;

// Each REST family of the double registers its routes in one function, kept in its own
// fake_<family>_routes.cpp and called from FakeService's constructor. Handlers reach the
// data through service.store() and push realtime frames through service.realtime().

// GET /api/v1/ping and GET /api/v1/client/bootstrap.
void registerCoreRoutes(FakeService& service);

}  // namespace zuvaro::testing
