/*
 * Defines the provider whose factory builds a default-constructed AppLifecycle; the factory
 * ignores the container, so it reads no other provider.
 */
#include "app/core/services/realtime/app_lifecycle_provider.h"

#include "framework/app_lifecycle.h"

namespace zuvaro::app {

const Provider<AppLifecycle> appLifecycleProvider(QStringLiteral("appLifecycleProvider"),
                                                  [](ProviderContainer&) {
                                                      return std::make_unique<AppLifecycle>();
                                                  });

}  // namespace zuvaro::app
