/*
 * Puts short-lived widgets over a page and tracks them through guarded pointers, so that an entry
 * may end by its own callback, by a lock or by clear(), in whatever order. Toasts and bursts take
 * one path: find the layer, make the end callback around an empty holder, build the widget with
 * it, fill the holder, register for the lock, then list the widget. The floating bar stands apart:
 * the page hosts it, and clear() does not touch it.
 */
#include "app/features/chat/pages/chat_page_overlays.h"

#include "app/core/theme/app_colors.h"
#include "app/features/chat/pages/chat_detail_feedback_widgets.h"
#include "app/shared/widgets/overlay_layer.h"

#include <QWidget>

#include <algorithm>
#include <chrono>
#include <memory>

namespace zuvaro::app {

ChatPageOverlays::ChatPageOverlays(QWidget* page, QObject* parent) : QObject(parent), m_page(page) {}

ChatPageOverlays::~ChatPageOverlays() {
    clear();
}

// The holder is shared because the widget's constructor takes the callback, so the callback must
// exist before the widget does. It may also outlive this object, hence the guarded self. Deletion
// is deferred, so a widget can call this from its own code without being destroyed under it.
std::function<void()> ChatPageOverlays::endEntry(std::shared_ptr<QPointer<QWidget>> holder) {
    return [self = QPointer<ChatPageOverlays>(this), holder = std::move(holder)] {
        if (self)
            self->_overlayEntries.removeAll(*holder);
        if (*holder) {
            (*holder)->hide();
            (*holder)->deleteLater();
        }
    };
}

void ChatPageOverlays::showTopToast(const QString& text) {
    // On the pages' layer, beneath the lock gate; a lock ends it.
    QWidget* layer = m_page ? overlayLayerFor(m_page) : nullptr;
    if (!layer)
        return;
    const bool dark = AppColors::brightnessOf(m_page) == Brightness::dark;
    auto holder = std::make_shared<QPointer<QWidget>>();
    const std::function<void()> end = endEntry(holder);
    auto* toast = new TopToastWidget(text, dark, end, layer);
    *holder = toast;
    dismissWhenLocked(toast, end);
    _overlayEntries.append(toast);
}

void ChatPageOverlays::playDeleteAnimation() {
    QWidget* layer = m_page ? overlayLayerFor(m_page) : nullptr;
    if (!layer)
        return;
    auto holder = std::make_shared<QPointer<QWidget>>();
    const std::function<void()> end = endEntry(holder);
    auto* burst = new MessageDeleteAnimation(QRectF(layer->rect()).center(), end, layer);
    *holder = burst;
    dismissWhenLocked(burst, end);
    _overlayEntries.append(burst);
}

void ChatPageOverlays::showFloatingSnackBar(const QString& text, bool isError, int durationMs) {
    if (!m_page)
        return;
    // On the page itself, in the page's own times; a new bar takes the place of the one shown
    // at once.
    if (_floatingSnackBar)
        delete _floatingSnackBar.data();
    PlainSnackBar::Options options;
    options.background = isError ? PlainSnackBar::failureBackground() : PlainSnackBar::defaultBackground();
    // A negative duration counts as zero.
    options.duration = std::chrono::milliseconds(std::max(0, durationMs));
    options.host = m_page;
    _floatingSnackBar = PlainSnackBar::show(m_page, text, options);
}

QList<QWidget*> ChatPageOverlays::entries() const {
    QList<QWidget*> shown;
    for (const QPointer<QWidget>& entry : _overlayEntries) {
        // A widget deleted elsewhere leaves a null pointer in the list.
        if (entry)
            shown.append(entry.data());
    }
    return shown;
}

void ChatPageOverlays::clear() {
    // One that is gone already is skipped.
    for (const QPointer<QWidget>& entry : std::as_const(_overlayEntries)) {
        if (entry) {
            // Hidden at once, because the deletion waits for the event loop.
            entry->hide();
            entry->deleteLater();
        }
    }
    _overlayEntries.clear();
}

}  // namespace zuvaro::app

#include "moc_chat_page_overlays.cpp"
