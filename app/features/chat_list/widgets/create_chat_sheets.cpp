// (being written) temporary bodies so that every caller links; helper S2 replaces this file.
#include "app/features/chat_list/widgets/create_chat_sheets.h"

#include "app/shared/widgets/modal_bottom_sheet.h"

namespace zuvaro::app {

ModalBottomSheet* showCreateGroupSheet(ProviderContainer&, QWidget* screen) {
    auto* sheet = new ModalBottomSheet(screen, new QWidget);
    sheet->open();
    return sheet;
}
ModalBottomSheet* showCreateChannelSheet(ProviderContainer&, QWidget* screen) {
    auto* sheet = new ModalBottomSheet(screen, new QWidget);
    sheet->open();
    return sheet;
}

}  // namespace zuvaro::app
