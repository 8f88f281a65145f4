#pragma once

#include <QCoroTask>

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

class QAbstractScrollArea;
class QDebug;
class QWidget;

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

// Phases of one pull: being pulled, far enough (letting go refreshes), let go and settling,
// refreshing, finished and settling back, let go too early.
enum class RefreshPhase { drag, armed, snap, refresh, done, canceled };

QDebug operator<<(QDebug debug, RefreshPhase phase);

// The pull-to-refresh gesture on a scroll area, which Qt lacks: with the list at its top, a
// mouse drag downwards on its viewport or a wheel turned upwards pulls it. The pull arms at a
// sixth of the viewport's height (and disarms when pushed back); letting go armed settles for
// 150 ms, runs the refresh and, once it completes, reports done and settles back for 200 ms;
// letting go unarmed cancels. A new pull may start once the refresh has completed. While a
// pull runs its pointer events do not reach the list (a pull started on a button never clicks
// it). All timing is on the app's clock.
class PullToRefresh : public QObject {
    Q_OBJECT

public:
    using OnRefresh = std::function<QCoro::Task<void>()>;

    static constexpr std::chrono::milliseconds kSnapDuration{150};
    static constexpr std::chrono::milliseconds kSettleDuration{200};
    // A wheel pull ends when no wheel event came for this long.
    static constexpr std::chrono::milliseconds kWheelIdle{150};
    // Movement before a press counts as a drag.
    static constexpr int kDragSlop = 2;
    // Wheel notches (120 units) turn into this many pixels of pull.
    static constexpr int kPixelsPerNotch = 40;

    PullToRefresh(QAbstractScrollArea* area, OnRefresh onRefresh, QObject* parent = nullptr);
    ~PullToRefresh() override;

    std::optional<RefreshPhase> phase() const { return m_phase; }
    qreal pullDistance() const { return m_distance; }
    qreal armDistance() const;

Q_SIGNALS:
    // Every change, including the return to no phase.
    void phaseChanged(std::optional<zuvaro::app::RefreshPhase> phase);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isInsideList(QObject* object) const;
    bool atTop() const;
    bool canStartPull() const;
    void beginPull();
    void updatePull(qreal distance);
    void release();
    void cancelPull();
    void setPhase(std::optional<RefreshPhase> phase);
    void settleToNone(RefreshPhase from);
    QCoro::Task<void> runRefresh();

    QPointer<QAbstractScrollArea> m_area;
    OnRefresh m_onRefresh;
    std::optional<RefreshPhase> m_phase;
    ClockTimer* m_stepTimer;   // snap and settle steps
    ClockTimer* m_wheelTimer;  // the end of a wheel pull
    qreal m_distance = 0;
    bool m_pulling = false;
    // A pressed mouse on the list: where, and whether it started at the top.
    bool m_pressTracking = false;
    QPointF m_pressGlobal;
    QPointer<QWidget> m_pressTarget;
    bool m_wheelPull = false;
    bool m_wheelGesture = false;
};

}  // namespace zuvaro::app
