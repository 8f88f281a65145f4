#pragma once

class QWidget;

namespace zuvaro::app {

// Where a page's sheets and dialogs lie. The root view marks its page layer, which sits beneath
// the call chip, the meeting chip and the app-lock gate, so that what a page opens keeps that
// order and goes under the gate with the pages. A widget outside a marked layer (a window of its
// own, a test's window) keeps them on its window.
void markOverlayLayer(QWidget* layer);
bool isOverlayLayer(const QWidget* widget);

// The marked layer that holds `context` or, when `context` lies outside it (a chip, the root
// itself), the one marked in its window; else `context`'s window. Null for a null context.
QWidget* overlayLayerFor(QWidget* context);

}  // namespace zuvaro::app
