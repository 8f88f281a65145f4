#pragma once

#include <QJsonObject>

#include <memory>

class ApiEnvironment;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::testing {

// Serves the double's system settings with `overrides` on top, and gives the client the same
// document as its cached copy, as if it had read it on an earlier start.
void publishSettings(ApiEnvironment& env, const QJsonObject& overrides);

// The client's one container over the double, with what start-up installs in it
// (installStartupOverrides) and the endpoint manager on the double's addresses. Returns once
// the sign-in restore and the endpoint bootstrap have settled.
std::unique_ptr<ProviderContainer> makeClientContainer(ApiEnvironment& env);

}  // namespace zuvaro::testing
