#pragma once

#include "app/shared/views/pull_to_refresh.h"

#include <QWidget>

#include <optional>

class QAbstractScrollArea;

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

class ClockAnimation;
class PullRefreshIndicator;

// Wraps a list so that pulling it down refreshes it, with the app's own small round indicator
// at a fixed place near the top instead of a spinner: an arrow while pulling, a spinner while
// refreshing, gone 120 ms after the refresh. The first arming of each pull gives one selection
// haptic tick. The indicator lets every click through to the list beneath it.
class FancyRefreshIndicator : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kHideDelay{120};
    static constexpr std::chrono::milliseconds kOpacityDuration{120};
    static constexpr std::chrono::milliseconds kShiftDuration{140};
    // Share of the indicator's height it moves up while hidden.
    static constexpr qreal kHiddenShift = 0.16;

    // Takes `child`; `onRefresh` runs when a pull is let go far enough.
    FancyRefreshIndicator(QAbstractScrollArea* child, PullToRefresh::OnRefresh onRefresh, qreal indicatorTop,
                          QWidget* parent = nullptr);
    ~FancyRefreshIndicator() override;

    QAbstractScrollArea* child() const { return m_child; }
    PullToRefresh* gesture() const { return m_gesture; }
    PullRefreshIndicator* indicator() const { return m_indicator; }
    // The phase the view shows, or none.
    std::optional<RefreshPhase> phase() const { return m_phase; }
    // Whether the indicator is (becoming) visible.
    bool isIndicatorShown() const;
    bool armedTickGiven() const { return m_armedTickGiven; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void handleStatusChange(std::optional<RefreshPhase> phase);
    void applyPhase(std::optional<RefreshPhase> phase);
    void placeIndicator();

    QAbstractScrollArea* m_child;
    PullToRefresh* m_gesture;
    PullRefreshIndicator* m_indicator;
    qreal m_indicatorTop;
    std::optional<RefreshPhase> m_phase;
    ClockTimer* m_hideTimer;
    bool m_armedTickGiven = false;
};

// The round indicator for one phase: a 30-pixel disc, an arrow or a spinner in it; it fades
// and slides as it is shown and hidden.
class PullRefreshIndicator : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDiameter = 30;
    // Room for the shadow around the disc.
    static constexpr int kMargin = 14;
    static constexpr std::chrono::milliseconds kLookDuration{140};

    explicit PullRefreshIndicator(QWidget* parent = nullptr);

    void setPhase(std::optional<RefreshPhase> phase);
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    bool showsSpinner() const { return m_spinner; }
    qreal opacity() const;
    qreal shift() const;

    // Fill, shadow and content colours for the theme.
    static QColor fillColor(const QWidget* context);
    static QColor shadowColor(const QWidget* context);
    static QColor contentColor(const QWidget* context);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawArrow(QPainter& painter, const QPointF& centre, qreal alpha) const;
    void drawSpinner(QPainter& painter, const QPointF& centre, qreal alpha) const;

    ClockAnimation* m_opacity;
    ClockAnimation* m_shift;
    ClockAnimation* m_content;   // 0 arrow, 1 spinner
    ClockAnimation* m_rotation;  // spinner turns, once a second
    bool m_shown = false;
    bool m_spinner = false;
};

}  // namespace zuvaro::app
