#pragma once

#include <QColor>
#include <QString>

class QDebug;
class QWidget;

namespace zuvaro::app {

// The kinds of feedback bar, in this order; each fixes the bar's colour and icon.
enum class SnackBarType { info, success, warning, error };

QDebug operator<<(QDebug debug, SnackBarType type);

// The floating feedback bar of the conversation and favourites screens: a short message at
// the bottom of the page, coloured by its kind, gone by itself after 2 seconds. A new bar takes
// the place of the one on screen at once. The bar is drawn by the SnackBarHost of the given
// widget (`SnackBarHost::of`: the one the root view installs over its pages, which a sheet or
// dialog on the window finds too); without one nothing is shown. These calls return nothing and
// raise nothing.
class AppSnackBar {
public:
    AppSnackBar() = delete;

    static void show(QWidget* context, const QString& message, SnackBarType type);
    static void info(QWidget* context, const QString& message);
    static void success(QWidget* context, const QString& message);
    static void warning(QWidget* context, const QString& message);
    static void error(QWidget* context, const QString& message);

    // The bar's background for a kind.
    static QColor backgroundFor(SnackBarType type);
};

}  // namespace zuvaro::app
