#pragma once

#include "framework/state/provider.h"

namespace zuvaro::api {
class ApiClient;
class EndpointManager;
class TokenStorage;
}  // namespace zuvaro::api

namespace zuvaro::app {

// The one endpoint manager, token store and REST client of the container, over the
// container's preferences and the build's endpoint settings.
extern const Provider<api::EndpointManager> endpointManagerProvider;
extern const Provider<api::TokenStorage> tokenStorageProvider;
extern const Provider<api::ApiClient> apiClientProvider;

}  // namespace zuvaro::app
