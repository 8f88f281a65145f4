#pragma once

#include <functional>

class QEvent;
class QWidget;

namespace zuvaro::app {

// Lets Escape close `page` the way its back or close button does. The page takes the keys when
// it first shows, unless something inside it already has them; shown again (a page pushed over it
// went) it leaves them where they are. An Escape that nothing inside used (a menu, a sheet or a
// field of its own comes first; a text field with a selection only lets go of the selection) runs
// `close`, reaches nothing beneath, and gives the keys back to where they were before the page
// opened.
void closeOnEscape(QWidget* page, std::function<void()> close);

// For an overlay's event(): a plain Escape's shortcut override is accepted, so that the key comes
// to the overlay before any shortcut of the screen beneath. True when `event` was one.
bool claimEscapeShortcut(QEvent* event);

}  // namespace zuvaro::app
