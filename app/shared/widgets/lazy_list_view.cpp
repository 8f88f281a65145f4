// (being written) temporary bodies so that every caller links; helper L replaces this file.
#include "app/shared/widgets/lazy_list_view.h"

#include <QScrollBar>
#include <QVariantAnimation>

namespace zuvaro::app {

LazyListView::LazyListView(int cacheExtent, QWidget* parent)
    : QScrollArea(parent), m_cacheExtent(cacheExtent), m_content(new QWidget) {
    setWidget(m_content);
}
LazyListView::~LazyListView() = default;
void LazyListView::setReversed(bool reversed) { m_reversed = reversed; }
void LazyListView::setRows(QList<Row> rows) {
    m_rows = std::move(rows);
    m_indexByKey.clear();
    for (int i = 0; i < m_rows.size(); ++i)
        m_indexByKey.insert(m_rows[i].key, i);
}
int LazyListView::indexOfKey(const QString& key) const { return m_indexByKey.value(key, -1); }
QWidget* LazyListView::builtWidget(int index) const {
    return index >= 0 && index < m_rows.size() ? m_built.value(m_rows[index].key) : nullptr;
}
QWidget* LazyListView::builtWidget(const QString& key) const { return m_built.value(key); }
int LazyListView::offset() const { return 0; }
int LazyListView::maxOffset() const { return 0; }
void LazyListView::setOffset(int) {}
void LazyListView::animateToOffset(int, int, const QEasingCurve&) {}
void LazyListView::scrollToIndex(int, double, int, const QEasingCurve&) {}
QRect LazyListView::rowRect(int) const { return {}; }
void LazyListView::resizeEvent(QResizeEvent* event) { QScrollArea::resizeEvent(event); }
void LazyListView::scrollContentsBy(int dx, int dy) { QScrollArea::scrollContentsBy(dx, dy); }
void LazyListView::wheelEvent(QWheelEvent* event) { QScrollArea::wheelEvent(event); }
bool LazyListView::viewportEvent(QEvent* event) { return QScrollArea::viewportEvent(event); }
void LazyListView::relayout() {}
void LazyListView::updateBuilt() {}
int LazyListView::heightOf(int) const { return 0; }

}  // namespace zuvaro::app
