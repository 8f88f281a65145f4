#pragma once

#include "app/shared/widgets/app_snack_bar.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <chrono>

class QWidget;

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

class SnackBarView;

// Where the bars drawn over `root` lie: inside the page area that a shell marked within `root`
// while that area is shown (the desktop shell's content beside its rail), else over the whole
// of `root`. It follows `root` and the marked areas as they move, resize, show and hide.
class SnackBarArea : public QObject {
    Q_OBJECT

public:
    explicit SnackBarArea(QWidget* root, QObject* parent = nullptr);

    // The area in `root`'s coordinates.
    QRect rect();

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchAreas();

    QPointer<QWidget> m_root;
    // The marked areas inside the root, and each with its ancestors up to the root.
    QList<QPointer<QWidget>> m_areas;
    QList<QPointer<QWidget>> m_watched;
    // The root's own children (the router's view inside the root's page layer), whose pages come
    // and go as the root's do.
    QList<QPointer<QWidget>> m_stacks;
    // A page came or went since the areas were looked for.
    bool m_stale = false;
    bool m_lookQueued = false;
};

// Shows one snack bar at a time over a widget's area, floating 16 pixels from the edges at the
// bottom, dismissed after 2 seconds on the app's clock. It is a child of that widget and lives as
// long as it. The root view installs the one host of the window over its page stack; the desktop
// shell marks its page area, so a bar never covers the rail.
class SnackBarHost : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDisplayDuration{2000};
    static constexpr int kMargin = 16;

    // The host drawing over `root`, made on first call.
    static SnackBarHost* install(QWidget* root);
    // The host for `context`: the one installed on it or the nearest of its ancestors; for a
    // widget outside every host (a sheet or dialog placed on the window itself) the host of the
    // pages shown in its window. nullptr when there is none.
    static SnackBarHost* of(const QWidget* context);
    // Marks `area` as the part of its host's root that bars lie in while `area` is shown.
    static void markPageArea(QWidget* area);
    static bool isPageArea(const QWidget* widget);

    ~SnackBarHost() override;

    // Takes away the bar on screen, if any, and shows the new one for its full time.
    void show(const QString& message, SnackBarType type);
    void dismiss();

    QWidget* root() const { return m_root; }
    // Where bars lie now, in the root's coordinates.
    QRect area() const;
    // The bar on screen, or nullptr.
    SnackBarView* currentBar() const;

private:
    explicit SnackBarHost(QWidget* root);
    void placeBar();

    QWidget* m_root;
    SnackBarArea* m_area;
    QPointer<SnackBarView> m_bar;
    ClockTimer* m_timer;
};

}  // namespace zuvaro::app
