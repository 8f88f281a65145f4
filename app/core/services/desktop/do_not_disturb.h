#pragma once

#include "framework/state/provider.h"

namespace zuvaro::app {

// The tray's "Do Not Disturb" for this run: while on, message toasts and alert tones are held
// back; incoming calls still toast and ring. Not stored. UI thread only.
class DoNotDisturb {
public:
    bool isOn() const { return m_on; }
    void setOn(bool on) { m_on = on; }

private:
    bool m_on = false;
};

extern const Provider<DoNotDisturb> doNotDisturbProvider;

}  // namespace zuvaro::app
