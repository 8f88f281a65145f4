#pragma once

#include <QPoint>
#include <QWidget>

namespace zuvaro::app {

// The dark rounded card that floats over the app while a call or a meeting runs minimised. It
// can be dragged within its parent's bounds (past a slop of 4 px); a press and release without
// a drag is a tap, which `tapped()` handles.
class FloatingChip : public QWidget {
public:
    FloatingChip(QSize size, QWidget* parent);

    // Moves the card by `delta` within the parent's bounds, as a drag does.
    void dragBy(const QPoint& delta);

protected:
    virtual void tapped() = 0;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPoint m_pressAt;
    bool m_pressed = false;
    bool m_dragged = false;
};

}  // namespace zuvaro::app
