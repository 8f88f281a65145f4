#pragma once

// The app's haptic feedback under its vibration setting lives in core (app/core/utils), below
// the services that give it; views include it from here as well.
#include "app/core/utils/global_haptics.h"
