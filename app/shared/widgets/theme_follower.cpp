/*
 * Turns the burst of palette and style events that a theme change sends into at most one call of
 * the callback, by queueing a single check that compares the widget's brightness with the last one
 * seen.
 */
#include "app/shared/widgets/theme_follower.h"

#include "app/core/theme/app_colors.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace zuvaro::app {

ThemeFollower::ThemeFollower(QWidget* widget, std::function<void()> apply)
    : QObject(widget)
    , m_widget(widget)
    , m_apply(std::move(apply))
    , m_brightness(AppColors::brightnessOf(widget)) {
    widget->installEventFilter(this);
}

bool ThemeFollower::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::ApplicationPaletteChange || type == QEvent::PaletteChange ||
         type == QEvent::StyleChange) &&
        watched == m_widget && !m_pending) {
        // Holds until check() runs, so further events of the burst queue nothing.
        m_pending = true;
        QMetaObject::invokeMethod(
            this, [this] { check(); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void ThemeFollower::check() {
    m_pending = false;
    const Brightness now = AppColors::brightnessOf(m_widget);
    if (now == m_brightness)
        return;
    // Stored before the callback, so events it causes compare against the new brightness.
    m_brightness = now;
    if (m_apply)
        m_apply();
}

}  // namespace zuvaro::app
