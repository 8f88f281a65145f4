#pragma once

#include <functional>

class QEvent;
class QWidget;

namespace zuvaro::app {

// Lets Escape close `page` the way its back or close button does. The page takes the keys when
// it shows, unless something inside it already has them; an Escape that nothing inside used (a
// menu, a sheet or a field of its own comes first) runs `close` and reaches nothing beneath.
void closeOnEscape(QWidget* page, std::function<void()> close);

// For an overlay's event(): a plain Escape's shortcut override is accepted, so that the key comes
// to the overlay before any shortcut of the screen beneath. True when `event` was one.
bool claimEscapeShortcut(QEvent* event);

}  // namespace zuvaro::app
