/*
 * Defines the preferences provider with an empty factory, so the store must come from an override.
 */
#include "app/core/utils/preferences_provider.h"

#include "framework/preferences.h"

namespace zuvaro::app {

const Provider<Preferences> preferencesProvider(QStringLiteral("preferencesProvider"),
                                                Provider<Preferences>::Factory{});

}  // namespace zuvaro::app
