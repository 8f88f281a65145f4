#pragma once

#include <QColor>
#include <QWidget>

namespace zuvaro::app {

class ClockAnimation;

// An indeterminate circular progress mark: an arc turning once a second on the app's clock,
// only while it is shown.
class ProgressRing : public QWidget {
    Q_OBJECT

public:
    explicit ProgressRing(int diameter, QColor color = Qt::white, QWidget* parent = nullptr);
    ~ProgressRing() override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    QColor m_color;
    ClockAnimation* m_turn;
};

}  // namespace zuvaro::app
