/*
 * Searches a window's widgets for a text that is visible right now, whichever kind of widget
 * carries it. The exact and the prefix search both hand a condition to showsMatching, which tries
 * the floating bar, then the snack bars, then the labels, and stops at the first match. It looks
 * once and doesn't wait, so a text that comes or goes with time has to be polled for.
 */
#pragma once

#include "app/features/chat/pages/chat_detail_feedback_widgets.h"
#include "app/shared/widgets/snack_bar_view.h"

#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>

// Looks for a text the window shows: the page's floating bar, the app's snack bar, or any
// label (toasts).
namespace menu_test {

// Gives the first visible bar and passes over hidden ones; null when none is showing, so check
// before use.
inline const zuvaro::app::FloatingSnackBar* floatingBar(QWidget& root) {
    for (QWidget* child : root.findChildren<QWidget*>()) {
        if (const auto* bar = dynamic_cast<const zuvaro::app::FloatingSnackBar*>(child);
            bar && bar->isVisible())
            return bar;
    }
    return nullptr;
}

inline bool showsMatching(QWidget& root, const std::function<bool(const QString&)>& matches) {
    if (const zuvaro::app::FloatingSnackBar* bar = floatingBar(root); bar && matches(bar->text()))
        return true;
    for (const zuvaro::app::SnackBarView* bar : root.findChildren<zuvaro::app::SnackBarView*>()) {
        if (bar->isVisible() && matches(bar->message()))
            return true;
    }
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (label->isVisible() && matches(label->text()))
            return true;
    }
    return false;
}

inline bool showsText(QWidget& root, const QString& text) {
    return showsMatching(root, [&](const QString& shown) { return shown == text; });
}

inline bool showsTextStarting(QWidget& root, const QString& prefix) {
    return showsMatching(root, [&](const QString& shown) { return shown.startsWith(prefix); });
}

}  // namespace menu_test
