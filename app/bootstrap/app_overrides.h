#pragma once

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Plugs the areas that keep per-account state into the sign-in session's hooks of
// `container`: the push token, the moments feed, the offline queue and the avatar cache.
// Before anything reads the sign-in service.
void installSessionHookOverrides(ProviderContainer& container);

}  // namespace zuvaro::app
