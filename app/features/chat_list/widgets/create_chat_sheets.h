#pragma once

class QWidget;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ModalBottomSheet;

// (being written) Opens the sheet that creates a group (or a channel) over `screen` and returns
// at once; the sheet closes itself. The returned sheet is for callers that watch it close.
ModalBottomSheet* showCreateGroupSheet(ProviderContainer& container, QWidget* screen);
ModalBottomSheet* showCreateChannelSheet(ProviderContainer& container, QWidget* screen);

}  // namespace zuvaro::app
