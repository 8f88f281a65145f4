/*
 * Passes short feedback messages to the SnackBarHost found for a widget and maps each kind to its
 * name and background colour. The four named calls go through show, so the lookup of the host and
 * the quiet return without one are in a single place.
 */
#include "app/shared/widgets/app_snack_bar.h"

#include "app/shared/widgets/snack_bar_host.h"

#include <QDebug>

namespace zuvaro::app {

QDebug operator<<(QDebug debug, SnackBarType type) {
    // Restores the stream's settings on return, so the noquote used below does not change how the
    // caller's next values are printed.
    QDebugStateSaver saver(debug);
    switch (type) {
        case SnackBarType::info:
            return debug.noquote() << "info";
        case SnackBarType::success:
            return debug.noquote() << "success";
        case SnackBarType::warning:
            return debug.noquote() << "warning";
        case SnackBarType::error:
            return debug.noquote() << "error";
    }
    return debug;
}

void AppSnackBar::show(QWidget* context, const QString& message, SnackBarType type) {
    // A widget that is gone or no longer inside a page has no host: nothing to do.
    if (SnackBarHost* host = SnackBarHost::of(context)) {
        host->show(message, type);
    }
}

void AppSnackBar::info(QWidget* context, const QString& message) {
    show(context, message, SnackBarType::info);
}

void AppSnackBar::success(QWidget* context, const QString& message) {
    show(context, message, SnackBarType::success);
}

void AppSnackBar::warning(QWidget* context, const QString& message) {
    show(context, message, SnackBarType::warning);
}

void AppSnackBar::error(QWidget* context, const QString& message) {
    show(context, message, SnackBarType::error);
}

QColor AppSnackBar::backgroundFor(SnackBarType type) {
    switch (type) {
        case SnackBarType::info:
            return QColor::fromRgba(0xFF2196F3);
        case SnackBarType::success:
            return QColor::fromRgba(0xFF4CAF50);
        case SnackBarType::warning:
            return QColor::fromRgba(0xFFFFA726);
        case SnackBarType::error:
            return QColor::fromRgba(0xFFE53935);
    }
    // Reached only by a value outside the enumerators, which gets the info colour. Without a
    // default label in the switch, compilers can warn when a new kind is not handled.
    return QColor::fromRgba(0xFF2196F3);
}

}  // namespace zuvaro::app
