#include "app/shared/widgets/overlay_layer.h"

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <utility>

namespace zuvaro::app {

namespace {
constexpr const char* kLayerProperty = "zuvaroOverlayLayer";
constexpr const char* kLockDismissalName = "zuvaroLockDismissal";

// Held by the surface it dismisses, so that it goes with it.
class LockDismissal : public QObject {
public:
    LockDismissal(std::function<void()> dismiss, QObject* surface)
        : QObject(surface), m_dismiss(std::move(dismiss)) {
        setObjectName(QString::fromLatin1(kLockDismissalName));
    }
    std::function<void()> dismiss() const { return m_dismiss; }

private:
    std::function<void()> m_dismiss;
};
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

void dismissWhenLocked(QWidget* surface, std::function<void()> dismiss) {
    if (surface)
        new LockDismissal(std::move(dismiss), surface);
}

void dismissSurfacesForLock(QWidget* area) {
    if (!area)
        return;
    // Collected first: a dismissal may delete other surfaces, or its own at once.
    QList<QPointer<QObject>> found;
    for (QObject* object : area->findChildren<QObject*>(QString::fromLatin1(kLockDismissalName)))
        found.append(object);
    for (const QPointer<QObject>& object : std::as_const(found)) {
        const auto* dismissal = dynamic_cast<const LockDismissal*>(object.data());
        // A copy: the dismissal may delete the surface, and this holder with it.
        if (const std::function<void()> dismiss = dismissal ? dismissal->dismiss() : nullptr)
            dismiss();
    }
}

}  // namespace zuvaro::app
