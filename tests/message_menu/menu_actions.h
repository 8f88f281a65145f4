#pragma once

#include "app/features/chat/widgets/message_options.h"

namespace menu_test {

// Every action the menu knows, offered at once.
inline zuvaro::app::MessageMenuActions everyAction() {
    zuvaro::app::MessageMenuActions all;
    for (const zuvaro::app::MessageMenuAction action : zuvaro::app::allMessageMenuActions())
        all |= action;
    return all;
}

}  // namespace menu_test
