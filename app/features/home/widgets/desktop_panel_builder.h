#pragma once

#include "app/core/i18n/app_language.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

struct DesktopProfileInfo;

// The view of one right-hand panel: its identity key (none for the empty state, which is
// built afresh each time) and how to build it; `update` passes a kept view what may change
// without a new key (the title's language).
struct DesktopPanelView {
    std::optional<QString> identityKey;
    std::function<QWidget*()> build;
    std::function<void(QWidget* view)> update;
};

// The panel for a descriptor. `dark` follows the theme's brightness; `language` picks the titles.
// A moment-detail descriptor without its post, and the none type, give the chats tab's empty
// state.
DesktopPanelView buildProfilePanel(ProviderContainer& container, const DesktopProfileInfo& descriptor,
                                   AppLanguage language, bool dark);

}  // namespace zuvaro::app
