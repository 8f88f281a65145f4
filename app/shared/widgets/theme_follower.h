#pragma once

#include "app/core/theme/brightness.h"

#include <QObject>

#include <functional>

class QWidget;

namespace zuvaro::app {

// Runs `apply` once the theme of `widget` has moved to the other brightness, for a screen that
// reads its colours while it builds its parts: the root installs a new theme as a new
// application palette and style sheet, and such a screen builds them again. `apply` runs in the
// next turn of the event loop, after the whole theme is in place, never while Qt is still
// polishing the widgets against the new style sheet. A child of `widget`.
class ThemeFollower : public QObject {
public:
    ThemeFollower(QWidget* widget, std::function<void()> apply);

    Brightness brightness() const { return m_brightness; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void check();

    QWidget* m_widget;
    std::function<void()> m_apply;
    Brightness m_brightness;
    bool m_pending = false;
};

}  // namespace zuvaro::app
