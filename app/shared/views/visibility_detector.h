#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace zuvaro::app {

// Reports which fraction of a widget's area shows: the part of its rectangle left after every
// ancestor's clip (a scroll area's viewport, the window), 0 while it or its window is hidden
// or minimised. It watches the widget and its ancestors for moves, resizes, showing and
// hiding and re-measures once per event-loop turn after a change.
class VisibilityDetector : public QObject {
    Q_OBJECT

public:
    explicit VisibilityDetector(QWidget* target);
    ~VisibilityDetector() override;

    qreal visibleFraction() const { return m_fraction; }
    // Measures now (and reports a change).
    void refresh();

    static qreal measure(const QWidget* widget);

Q_SIGNALS:
    void visibleFractionChanged(qreal fraction);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchAncestors();
    void scheduleRefresh();

    QWidget* m_target;
    QList<QPointer<QWidget>> m_watched;
    qreal m_fraction = 0.0;
    bool m_scheduled = false;
};

}  // namespace zuvaro::app
