#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace zuvaro::app {

// A column of rows that the user orders by dragging a row's handle. Dropping reports the row's
// old index and the insertion point among the rows as they stood before the move (so moving
// the first of three rows to the end reports 0 and 3).
class ReorderColumn : public QWidget {
    Q_OBJECT

public:
    explicit ReorderColumn(int spacing, QWidget* parent = nullptr);

    // Takes `row`; a press on `handle` (a child of `row`) starts dragging it.
    void addRow(QWidget* row, QWidget* handle);
    int rowCount() const { return int(m_rows.size()); }
    QWidget* row(int index) const { return m_rows.value(index); }
    // Where a drop at `y` (in this widget) inserts: 0 to rowCount().
    int insertionPointAt(int y) const;

Q_SIGNALS:
    void moved(int oldIndex, int newIndex);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
    QList<QWidget*> m_rows;
    QList<QPointer<QWidget>> m_handles;
    int m_dragging = -1;
    int m_dropAt = -1;
};

}  // namespace zuvaro::app
