#pragma once

// The platform's haptic feedback lives in core (app/core/utils), below the services that give
// it; views include it from here as well.
#include "app/core/utils/haptics.h"
