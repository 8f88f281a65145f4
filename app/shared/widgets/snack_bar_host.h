#pragma once

#include "app/shared/widgets/app_snack_bar.h"

#include <QObject>
#include <QPointer>

#include <chrono>

class QWidget;

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

class SnackBarView;

// Shows one snack bar at a time over a widget's area (the root view's, for all pages): floating
// 16 pixels from the edges at the bottom, dismissed after 2 seconds on the app's clock. It is a
// child of that widget and lives as long as it.
class SnackBarHost : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDisplayDuration{2000};
    static constexpr int kMargin = 16;

    // The host drawing over `root`, made on first call.
    static SnackBarHost* install(QWidget* root);
    // The host installed on `context` or the nearest of its ancestors, or nullptr.
    static SnackBarHost* of(const QWidget* context);

    ~SnackBarHost() override;

    // Takes away the bar on screen, if any, and shows the new one for its full time.
    void show(const QString& message, SnackBarType type);
    void dismiss();

    QWidget* root() const { return m_root; }
    // The bar on screen, or nullptr.
    SnackBarView* currentBar() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SnackBarHost(QWidget* root);
    void placeBar();

    QWidget* m_root;
    QPointer<SnackBarView> m_bar;
    ClockTimer* m_timer;
};

}  // namespace zuvaro::app
