#pragma once

#include "app/shared/accessibility/accessible_text.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

namespace zuvaro {
class ClockTimer;
}

class QToolButton;

namespace zuvaro::app {

class SnackBarArea;

// The toolkit's plain snack bar: one line of plain text on a coloured bar at the bottom of a
// host, for a while on the app's clock. One bar per host: a new one replaces the one shown.
// The bar is a child of its host, not of the screen that asked for it, so a bar asked for by a
// screen that has just closed itself stays for its time. An optional white mark (a spinner, a
// check, an error sign) goes before the text. `AppSnackBar` stays the fixed two-second bar.
class PlainSnackBar : public QWidget, public AccessibleText {
    Q_OBJECT

public:
    enum class Behavior {
        floating,  // 16 pixels from the host's edges, rounded
        fixed,     // full width on the bottom edge
    };
    enum class Mark { none, spinner, check, error };

    static constexpr int kMargin = 16;
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};
    static QColor defaultBackground();  // dark grey
    static QColor failureBackground();  // red 0xFFE53935
    static QColor successBackground();  // green
    static QColor reviewBackground();   // orange: a post awaiting review

    struct Options {
        QColor background = defaultBackground();
        std::chrono::milliseconds duration = kDefaultDuration;
        Behavior behavior = Behavior::floating;
        // Null: the page area of the window (the root view's snack bar host, else the window).
        QWidget* host = nullptr;
        // The corners of a floating bar.
        int cornerRadius = 8;
        Mark mark = Mark::none;
        // Stays until closed (its action, its close icon or a newer bar); `duration` is unused.
        bool untilClosed = false;
        // A text button at the end: the bar goes, then `onAction` runs.
        QString actionText;
        std::function<void()> onAction;
        // A close icon at the end.
        bool closeIcon = false;
    };

    // Shows `text` over the host of `context` (or `options.host`); nullptr without either.
    static PlainSnackBar* show(QWidget* context, const QString& text);
    static PlainSnackBar* show(QWidget* context, const QString& text, const Options& options);
    // The bar shown on `host` now, or nullptr.
    static PlainSnackBar* current(const QWidget* host);
    // Takes away the bar shown on `host`, if any.
    static void hideCurrent(const QWidget* host);
    // The host a bar of `context` goes to by default: the root of its snack bar host, else its
    // window. Either way the bar lies in the page area marked inside it, off the shell's rail.
    static QWidget* defaultHost(QWidget* context);

    ~PlainSnackBar() override;

    const QString& text() const { return m_text; }
    QColor background() const { return m_options.background; }
    Behavior behavior() const { return m_options.behavior; }
    Mark mark() const { return m_options.mark; }
    std::chrono::milliseconds duration() const { return m_options.duration; }
    bool untilClosed() const { return m_options.untilClosed; }
    QToolButton* actionButton() const { return m_action; }
    QToolButton* closeButton() const { return m_close; }

    // A reader hears the bar as a notice as it shows, whatever has the focus.
    QString accessibleTextName() const override { return m_text; }
    Role accessibleTextRole() const override { return Role::alert; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PlainSnackBar(const QString& text, const Options& options, QWidget* host);
    void place();
    void placeButtons();
    // What the buttons at the end take of the bar's width.
    int buttonsWidth() const;
    void close();

    QString m_text;
    Options m_options;
    ClockTimer* m_timer;
    SnackBarArea* m_area;
    QToolButton* m_action = nullptr;
    QToolButton* m_close = nullptr;
};

}  // namespace zuvaro::app
