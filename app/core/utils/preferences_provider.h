#pragma once

#include "framework/state/provider.h"

namespace zuvaro {
class Preferences;
}

namespace zuvaro::app {

// The app's preferences store. It has no factory of its own: start-up gives the container the
// real store (overrideProvider), a test its own file, so nothing writes to a user's settings
// behind a test's back.
extern const Provider<Preferences> preferencesProvider;

}  // namespace zuvaro::app
