#pragma once

#include "app/shared/views/global_haptics.h"
#include "app/shared/views/haptics.h"

namespace zuvaro::testing {

// A test's haptics, installed while it lives as the runtime installs its own: the views'
// ticks are counted here.
struct HapticsRecorder {
    app::Haptics platform;
    app::GlobalHaptics global;

    HapticsRecorder() {
        app::Haptics::install(&platform);
        app::GlobalHaptics::install(&global);
    }
    ~HapticsRecorder() {
        app::GlobalHaptics::install(nullptr);
        app::Haptics::install(nullptr);
    }
    HapticsRecorder(const HapticsRecorder&) = delete;
    HapticsRecorder& operator=(const HapticsRecorder&) = delete;
};

}  // namespace zuvaro::testing
