/*
 * Defines the factories that build the API layer inside a ProviderContainer. Reading
 * apiClientProvider reads the endpoint manager and the token storage through the same container,
 * and both of those read preferencesProvider, so the reads themselves fix the order of
 * construction. Each factory hands its object over as a unique_ptr, while the dependencies it
 * reads are only borrowed from the container.
 */
#include "app/core/services/api_providers.h"

#include "app/core/services/api/api_client.h"
#include "app/core/services/api/endpoint_config.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api/token_storage.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// preferencesProvider is used inside the lambda and not while this global is initialised, so the
// initialisation order between source files does not matter here.
const Provider<api::EndpointManager> endpointManagerProvider(u"endpointManagerProvider"_s,
                                                             [](ProviderContainer& container) {
                                                                 // Held by unique_ptr from the start, so a throw from
                                                                 // publish() still frees the manager.
                                                                 auto manager =
                                                                     std::make_unique<api::EndpointManager>(
                                                                         api::EndpointSettings::fromBuild(),
                                                                         container.read(preferencesProvider));
                                                                 // Media addresses resolved outside the
                                                                 // container (ApiConfig) follow its
                                                                 // endpoints.
                                                                 manager->publish();
                                                                 return manager;
                                                             });

const Provider<api::TokenStorage> tokenStorageProvider(u"tokenStorageProvider"_s,
                                                       [](ProviderContainer& container) {
                                                           return std::make_unique<api::TokenStorage>(
                                                               container.read(preferencesProvider));
                                                       });

const Provider<api::ApiClient> apiClientProvider(u"apiClientProvider"_s, [](ProviderContainer& container) {
    // The factory above publishes before it returns, so the endpoints are already published when
    // the client is constructed.
    return std::make_unique<api::ApiClient>(container.read(endpointManagerProvider),
                                            container.read(tokenStorageProvider));
});

}  // namespace zuvaro::app
