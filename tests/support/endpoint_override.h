#pragma once

#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api_providers.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/state/provider_container.h"

#include <memory>
#include <utility>

namespace zuvaro::testing {

// The container's endpoint manager on `settings` (the double's addresses, say); it publishes
// its endpoints once built, as the app's own does.
inline void overrideEndpoints(ProviderContainer& container, api::EndpointSettings settings) {
    container.overrideProvider(
        app::endpointManagerProvider, [settings = std::move(settings)](ProviderContainer& c) {
            auto manager = std::make_unique<api::EndpointManager>(settings, c.read(app::preferencesProvider));
            manager->publish();
            return manager;
        });
}

}  // namespace zuvaro::testing
