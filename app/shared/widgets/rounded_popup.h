#pragma once

#include <QtGlobal>

class QWidget;

namespace zuvaro::app {

// Whether the window system blends translucent windows with what lies below (a compositing
// manager runs on `widget`'s screen). Without one a translucent window's transparent pixels show
// black.
bool windowSystemComposites(const QWidget* widget);

// Gives a popup drawn with rounded corners on a translucent window (a styled menu) the shape of
// its rounded rectangle where the window system does not composite, so that its corners show
// what lies below instead of black: there the popup is opaque and shaped (call it before the
// popup first shows); where it composites it stays translucent, its corners smooth and unmasked.
// The shape follows the popup's size and is checked again each time the popup shows.
void roundPopupCorners(QWidget* popup, qreal radius);

}  // namespace zuvaro::app
