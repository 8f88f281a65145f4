#pragma once

// The small line icons of the conversation header, its menus and its sheets, drawn in a
// colour at a size.

#include <QColor>
#include <QIcon>

class QWidget;

namespace zuvaro::app {

enum class HeaderIcon { back, search, more, manage, favorite, leave, videoCamera, phone, pin, chevron, join };

QIcon headerIcon(HeaderIcon kind, const QColor& color, int size);

// Gives a sheet's content the card look of the theme: the card colour, rounded top corners.
void styleSheetCard(QWidget* content);

}  // namespace zuvaro::app
