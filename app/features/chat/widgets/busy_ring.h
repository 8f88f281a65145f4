#pragma once

#include <QColor>
#include <QWidget>

namespace zuvaro::app {

class ClockAnimation;

// A small turning ring that says "loading", on the app's clock; it turns only while shown.
class BusyRing : public QWidget {
    Q_OBJECT

public:
    explicit BusyRing(int side, QWidget* parent = nullptr);
    void setColor(QColor color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ClockAnimation* m_turn;
    QColor m_color;
};

}  // namespace zuvaro::app
