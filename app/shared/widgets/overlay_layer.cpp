#include "app/shared/widgets/overlay_layer.h"

#include <QVariant>
#include <QWidget>

namespace zuvaro::app {

namespace {
constexpr const char* kLayerProperty = "zuvaroOverlayLayer";
}  // namespace

void markOverlayLayer(QWidget* layer) {
    if (layer)
        layer->setProperty(kLayerProperty, true);
}

bool isOverlayLayer(const QWidget* widget) {
    return widget && widget->property(kLayerProperty).toBool();
}

QWidget* overlayLayerFor(QWidget* context) {
    if (!context)
        return nullptr;
    for (QWidget* widget = context; widget; widget = widget->parentWidget()) {
        if (isOverlayLayer(widget))
            return widget;
        if (widget->isWindow())
            break;
    }
    QWidget* window = context->window();
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (isOverlayLayer(child))
            return child;
    }
    return window;
}

}  // namespace zuvaro::app
