/*
 * Lays widgets out in a vertical column and turns a left-button drag on a row's handle into one
 * moved signal. addRow installs an event filter on the handle, and eventFilter follows the press,
 * the moves and the release from there. Between press and release m_dragging holds the source row
 * and m_dropAt the insertion point, which paintEvent reads to draw the tint and the drop line;
 * both are -1 at rest. The column leaves its own row order as it is and only reports the move.
 */
#include "app/features/chat/widgets/reorder_column.h"

#include "app/core/theme/app_colors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace zuvaro::app {

ReorderColumn::ReorderColumn(int spacing, QWidget* parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
}

void ReorderColumn::addRow(QWidget* row, QWidget* handle) {
    row->setParent(this);
    m_layout->addWidget(row);
    row->show();
    m_rows.append(row);
    // A null handle is appended too, so that m_handles and m_rows keep the same indexes.
    m_handles.append(handle);
    if (handle) {
        handle->setCursor(Qt::OpenHandCursor);
        handle->installEventFilter(this);
    }
}

int ReorderColumn::insertionPointAt(int y) const {
    // Returns the first row whose centre lies below y. With centres at 20, 60 and 100, y = 50
    // gives 1 and y = 130 gives 3, the end.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (y < m_rows[i]->geometry().center().y())
            return i;
    }
    return int(m_rows.size());
}

bool ReorderColumn::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    int index = -1;
    for (int i = 0; i < m_handles.size(); ++i) {
        if (m_handles[i] == watched)
            index = i;
    }
    if (index < 0)
        return QWidget::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The event's own position is relative to the handle, while the row geometries are in column
    // coordinates, so the point goes through global coordinates.
    const QPoint here = mapFromGlobal(mouse->globalPosition().toPoint());
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        m_dragging = index;
        m_dropAt = index;
        update();
        return true;
    }
    if (type == QEvent::MouseMove && m_dragging >= 0) {
        m_dropAt = insertionPointAt(here.y());
        update();
        return true;
    }
    if (type == QEvent::MouseButtonRelease && m_dragging >= 0) {
        const int from = m_dragging;
        const int to = insertionPointAt(here.y());
        // The drag ends before the signal goes out, so a slot that repaints or changes the rows
        // finds no drag in progress.
        m_dragging = -1;
        m_dropAt = -1;
        update();
        // Dropping a row next to itself changes nothing.
        if (to != from && to != from + 1)
            Q_EMIT moved(from, to);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ReorderColumn::paintEvent(QPaintEvent*) {
    if (m_dragging < 0 || m_dropAt < 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect dragged = m_rows[m_dragging]->geometry();
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::primaryWithOpacity(this, 0.12));
    // Child rows paint over their parent, so the tint reaches 2 px past the row to stay visible
    // around an opaque one.
    painter.drawRoundedRect(dragged.adjusted(-2, -2, 2, 2), 12, 12);
    // The line sits in the middle of the gap: with a spacing of 8 and the target row's top at 100,
    // y is 96.
    int y = 0;
    if (m_dropAt < m_rows.size())
        y = m_rows[m_dropAt]->geometry().top() - m_layout->spacing() / 2;
    else if (!m_rows.isEmpty())
        y = m_rows.constLast()->geometry().bottom() + m_layout->spacing() / 2;
    painter.setBrush(AppColors::primaryFor(this));
    painter.drawRoundedRect(QRectF(4, y - 1.5, width() - 8, 3), 1.5, 1.5);
}

}  // namespace zuvaro::app

#include "moc_reorder_column.cpp"
