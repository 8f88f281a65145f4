#pragma once

#include <QString>

class QAccessibleEvent;
class QWidget;

namespace zuvaro::app {

// Speaks `text` to a listening screen reader as a notice, whatever has the focus: what came
// while the user looks elsewhere (a message in the open chat, a ringing call). `owner` is the
// page the notice belongs to; nothing is said while it is hidden (beneath the lock gate, say)
// or while no one listens.
void announceAccessibleAlert(QWidget* owner, const QString& text);

// Every accessibility event passes the application's own filter before the platform: what is
// typed into a masked field (a password, the passcode) reaches a listener as a caret movement,
// never as the characters Qt's line edit puts into its text events. Installed with the
// interfaces (installAccessibleInterfaces); installing again puts it back in place.
void installAccessibleEventFilter();

// Where the filtered events go instead of the platform: a test's listening reader. Null gives
// them back to the platform.
using AccessibleEventListener = void (*)(QAccessibleEvent* event);
void setAccessibleEventListener(AccessibleEventListener listener);

}  // namespace zuvaro::app
