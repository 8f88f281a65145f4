#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QWidget>

#include <chrono>

class QPainter;

namespace zuvaro::app {

class ClockAnimation;

// The animated mark of official accounts: a blue twelve-cornered rosette with a slowly turning
// sheen, three twinkling sparkles and a white check mark. It runs on the app's clock, from
// t = 0 each time it is shown, one cycle every 3 seconds.
class OfficialBadge : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kCycle{3000};

    explicit OfficialBadge(qreal size = 16, QWidget* parent = nullptr);
    ~OfficialBadge() override;

    qreal badgeSize() const { return m_size; }
    // The animation value, 0 to 1.
    qreal t() const { return m_t; }
    bool isAnimating() const;

    // The drawing, for a canvas of `size`: the rosette path, the sparkle circles that are
    // drawn at t (centre and radius), and the whole badge without the check mark.
    struct Sparkle {
        QPointF centre;
        qreal radius = 0;
    };
    static QPainterPath starPath(QSizeF size);
    static QList<Sparkle> sparkles(QSizeF size, qreal t);
    static void paintBadge(QPainter& painter, QSizeF size, qreal t);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void onValue(qreal t);

    qreal m_size;
    qreal m_t = 0;
    ClockAnimation* m_animation;
};

}  // namespace zuvaro::app
