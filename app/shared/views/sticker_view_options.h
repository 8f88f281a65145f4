#pragma once

#include "app/shared/views/box_fit.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace zuvaro::app {

// Builds what a sticker view shows when its source cannot be loaded or decoded: a widget for
// `parent`, or nullptr to show nothing.
using ErrorBuilder = std::function<QWidget*(QWidget* parent, const QString& error)>;

// The parameters the sticker and animated image views share.
struct StickerViewOptions {
    QString source;
    std::optional<qreal> width;
    std::optional<qreal> height;
    BoxFit fit = BoxFit::contain;
    bool repeat = true;
    bool animate = true;
    ErrorBuilder errorBuilder;
};

}  // namespace zuvaro::app
