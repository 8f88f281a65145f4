#pragma once

#include <functional>

class QWidget;

namespace zuvaro::app {

// Where everything a page opens lies: sheets, dialogs, cards, menus drawn by the app, pushed
// full-window pages, toasts. The root view marks its page layer, which sits beneath the call
// chip, the meeting chip and the app-lock gate, so that what a page opens keeps that order and
// goes under the gate with the pages. A surface is made on `overlayLayerFor(context)`, never on
// the bare window: a child of the outer window lies above the gate. A widget outside a marked
// layer (a window of its own, a test's window) keeps them on its window.
void markOverlayLayer(QWidget* layer);
bool isOverlayLayer(const QWidget* widget);

// The marked layer that holds `context` or, when `context` lies outside it (a chip, the root
// itself), the one marked in its window; else `context`'s window. Null for a null context.
QWidget* overlayLayerFor(QWidget* context);

// A surface of a layer that does not outlive a lock (a menu, a toast): `dismiss` runs as the
// lock covers the layers, so that it is gone when the lock lifts. It goes with `surface`.
void dismissWhenLocked(QWidget* surface, std::function<void()> dismiss);
// Runs the dismissals of every such surface inside `area`; the root calls it as the lock engages.
void dismissSurfacesForLock(QWidget* area);

}  // namespace zuvaro::app
