/*
 * Shows a long column of fixed-height rows while keeping widgets only for those near the viewport.
 * setEntries turns the heights into running tops and a total, placeContent sizes the content to
 * them, and updateBuilt compares the scroll position with the tops to create and delete widgets.
 * Resizing and scrolling lead back to updateBuilt, so the tops and the built map must describe the
 * same entries.
 */
#include "app/features/contacts/widgets/lazy_row_list.h"

#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace zuvaro::app {

LazyRowList::LazyRowList(QWidget* parent) : QScrollArea(parent), m_content(new QWidget) {
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The screen's own background shows through, in either theme.
    viewport()->setAutoFillBackground(false);
    setWidget(m_content);
    m_content->setAutoFillBackground(false);  // setWidget turns it on
}

LazyRowList::~LazyRowList() = default;

void LazyRowList::setEntries(QList<Entry> entries) {
    // Built rows are keyed by index, so an old widget left here would stand for whichever new
    // entry took its number.
    for (QWidget* widget : std::as_const(m_built))
        delete widget;
    m_built.clear();
    m_entries = std::move(entries);
    m_tops.clear();
    m_tops.reserve(m_entries.size());
    m_total = 0;
    for (const Entry& entry : std::as_const(m_entries)) {
        m_tops.append(m_total);
        m_total += entry.height;
    }
    // The tops must be complete by now: shrinking the content can move the scroll bar, which runs
    // updateBuilt from inside this call.
    placeContent();
    updateBuilt();
}

QWidget* LazyRowList::builtWidget(int index) const {
    return m_built.value(index);
}

void LazyRowList::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeContent();
    updateBuilt();
}

void LazyRowList::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    updateBuilt();
}

void LazyRowList::placeContent() {
    const int width = viewport()->width();
    if (m_content->width() != width || m_content->height() != m_total)
        m_content->resize(width, m_total);
    for (auto it = m_built.cbegin(); it != m_built.cend(); ++it) {
        if (it.value()->width() != width)
            it.value()->setGeometry(0, m_tops[it.key()], width, m_entries[it.key()].height);
    }
}

void LazyRowList::updateBuilt() {
    if (m_entries.isEmpty())
        return;
    const int top = verticalScrollBar()->value() - kCacheExtent;
    const int bottom = verticalScrollBar()->value() + viewport()->height() + kCacheExtent;
    // The first entry that ends below `top` and the first that starts at or below `bottom`.
    const auto firstIt = std::upper_bound(m_tops.cbegin(), m_tops.cend(), top);
    // With tops 0, 68 and 136 and `top` at 100, upper_bound stops at index 2, so first is 1, the
    // row spanning 68 to 136.
    const int first = qMax(0, int(firstIt - m_tops.cbegin()) - 1);
    const int last = int(std::lower_bound(m_tops.cbegin(), m_tops.cend(), bottom) - m_tops.cbegin());
    bool changed = false;
    for (auto it = m_built.begin(); it != m_built.end();) {
        if (it.key() < first || it.key() >= last) {
            delete it.value();
            it = m_built.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    const int width = viewport()->width();
    for (int i = first; i < last; ++i) {
        if (m_built.contains(i) || m_entries[i].height <= 0)
            continue;
        QWidget* widget = m_entries[i].build ? m_entries[i].build(m_content) : nullptr;
        // A null widget is not recorded, so the entry is asked again on the next pass that covers
        // it.
        if (!widget)
            continue;
        widget->setParent(m_content);
        widget->setGeometry(0, m_tops[i], width, m_entries[i].height);
        widget->show();
        m_built.insert(i, widget);
        changed = true;
    }
    if (changed)
        Q_EMIT rowsBuilt();
}

}  // namespace zuvaro::app
