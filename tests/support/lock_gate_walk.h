#pragma once

#include <QStringList>

class QWidget;

namespace zuvaro::testing {

// What the client shows besides its lock gate, one readable line each: every visible window of
// the application other than `window` (a dialog, a menu, a tooltip), every widget of `window`
// that is visible or would take input (enabled, with no hidden ancestor) and is neither `gate`,
// one of its ancestors nor inside it, and every element that accessibility reports showing
// outside the gate. Empty while the gate alone covers the client.
QStringList shownBesidesLockGate(const QWidget* window, const QWidget* gate);

}  // namespace zuvaro::testing
