#pragma once

class QWidget;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ModalBottomSheet;

// Opens the sheet that creates a group (or a channel) over `screen` and returns at once; the
// sheet closes itself. Whatever closes it, the screen's snack bar is taken away. The returned
// sheet is for callers that watch it close.
ModalBottomSheet* showCreateGroupSheet(ProviderContainer& container, QWidget* screen);
ModalBottomSheet* showCreateChannelSheet(ProviderContainer& container, QWidget* screen);

}  // namespace zuvaro::app
