/*
 * Defines the provider that creates the version notifier without arguments, so its default
 * argument supplies the current package information as ready data from the start.
 */
#include "app/features/settings/providers/app_version_provider.h"

#include <memory>

namespace zuvaro::app {

const Provider<AppVersionNotifier> appVersionProvider(QStringLiteral("appVersionProvider"),
                                                      [](ProviderContainer&) {
                                                          return std::make_unique<AppVersionNotifier>();
                                                      });

}  // namespace zuvaro::app

#include "moc_app_version_provider.cpp"
