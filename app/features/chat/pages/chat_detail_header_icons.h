#pragma once

// The small line icons of the conversation header, its menus and its sheets, drawn in a
// colour at a size.

#include <QColor>
#include <QIcon>

namespace zuvaro::app {

enum class HeaderIcon { back, search, more, manage, favorite, leave, videoCamera, phone, pin, chevron, join };

QIcon headerIcon(HeaderIcon kind, const QColor& color, int size);

}  // namespace zuvaro::app
