/*
 * Wraps the group or channel form in a modal bottom sheet over the given screen and opens it. Both
 * entry points share one helper, which differs for them only in the content and the starting
 * height, 0.9 or 0.8 of the range's scale.
 */
#include "app/features/chat_list/widgets/create_chat_sheets.h"

#include "app/features/chat_list/widgets/create_channel_sheet.h"
#include "app/features/chat_list/widgets/create_group_sheet.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/snack_bar_host.h"

#include <QPointer>

namespace zuvaro::app {

namespace {

// Dragged between half and nearly all of the window height.
constexpr double kMinFraction = 0.5;
constexpr double kMaxFraction = 0.95;

ModalBottomSheet* present(CreateChatSheet* content, QWidget* screen, double initialFraction) {
    ModalBottomSheet::Options options;
    options.initialFraction = initialFraction;
    options.minFraction = kMinFraction;
    options.maxFraction = kMaxFraction;
    auto* sheet = new ModalBottomSheet(screen, content, options);
    // The content learns of its sheet before open() runs, so it is already attached when the sheet
    // appears.
    content->attach(sheet);
    const QPointer<QWidget> watched = screen;
    // With the screen as context, the connection ends when the screen is destroyed.
    QObject::connect(sheet, &ModalBottomSheet::closed, screen, [watched] {
        if (SnackBarHost* host = SnackBarHost::of(watched))
            host->dismiss();
    });
    sheet->open();
    return sheet;
}

}  // namespace

ModalBottomSheet* showCreateGroupSheet(ProviderContainer& container, QWidget* screen) {
    return present(new CreateGroupSheet(container, screen), screen, 0.9);
}

ModalBottomSheet* showCreateChannelSheet(ProviderContainer& container, QWidget* screen) {
    return present(new CreateChannelSheet(container, screen), screen, 0.8);
}

}  // namespace zuvaro::app
