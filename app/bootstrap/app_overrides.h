#pragma once

class QString;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Plugs the areas that keep per-account state into the sign-in session's hooks of
// `container`: the push token, the moments feed, the offline queue and the avatar cache.
// Before anything reads the sign-in service.
void installSessionHookOverrides(ProviderContainer& container);
// Only the moments feed's hook: the sign-out resets the moments holder when one is built.
void installMomentsResetHook(ProviderContainer& container);

// Everything start-up puts into the one container before the sign-in service is read: the
// preferences in `preferencesFile`, the keep-alive mode over the app's policy store, the
// system settings over the REST client, and the session hooks above.
void installStartupOverrides(ProviderContainer& container, const QString& preferencesFile);

}  // namespace zuvaro::app
