#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <chrono>

namespace zuvaro::app {

class ClockAnimation;

// Paints its child through a light band that sweeps across it from left to right, again and
// again: the child is drawn once into a mask, and each tick only recolours what it painted
// with a base-highlight-base gradient (source-atop), so transparent space stays transparent.
// The sweep runs from the moment the view is shown until it goes.
class ShimmerLoading : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultDuration{1500};

    // Takes `child` (its content is drawn by the shimmer, never on its own).
    explicit ShimmerLoading(QWidget* child, std::chrono::milliseconds duration = kDefaultDuration,
                            QWidget* parent = nullptr);
    ~ShimmerLoading() override;

    QWidget* child() const { return m_child; }
    bool isAnimating() const;
    // The band position: -2.0 to 2.0, eased (in-out sine) over each sweep.
    qreal slide() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const QImage& mask();

    QPointer<QWidget> m_child;
    ClockAnimation* m_controller = nullptr;
    std::chrono::milliseconds m_duration;
    QImage m_mask;
    bool m_maskDirty = true;
};

}  // namespace zuvaro::app
