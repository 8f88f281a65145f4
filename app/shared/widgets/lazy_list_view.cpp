#include "app/shared/widgets/lazy_list_view.h"

#include "app/shared/widgets/key_focus.h"
#include "framework/clock.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zuvaro::app {

namespace {

constexpr std::chrono::milliseconds kFrame{16};
// Wheel events closer than this belong to one turn of the wheel.
constexpr qint64 kWheelGestureGapMs = 200;
// Measuring can move the range; a few rounds settle it.
constexpr int kSettleRounds = 8;

bool hasPress(QAccessibleInterface* element) {
    QAccessibleActionInterface* actions = element->actionInterface();
    return actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
}

// The widget behind an element of the tree that keys can act on: shown, with a widget of its own.
QWidget* widgetOf(QAccessibleInterface* element) {
    if (!element || !element->isValid() || element->state().invisible)
        return nullptr;
    auto* widget = qobject_cast<QWidget*>(element->object());
    return widget && widget->isVisible() ? widget : nullptr;
}

// What keys act on within a row, found as a reader finds it: the row when it is named or
// pressable, else its first pressable element breadth first, else its first named one.
QWidget* keyElementWithin(QWidget* row) {
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(row);
    if (!top)
        return nullptr;
    if (!top->text(QAccessible::Name).isEmpty() || hasPress(top))
        return row;
    QList<QAccessibleInterface*> queue{top};
    QWidget* named = nullptr;
    // A row is small; the bound keeps a pathological one from costing a key press much.
    for (int seen = 0; !queue.isEmpty() && seen < 200; ++seen) {
        QAccessibleInterface* element = queue.takeFirst();
        for (int i = 0, count = element->childCount(); i < count; ++i) {
            QAccessibleInterface* child = element->child(i);
            QWidget* widget = widgetOf(child);
            if (!widget)
                continue;
            if (hasPress(child))
                return widget;
            if (!named && !child->text(QAccessible::Name).isEmpty())
                named = widget;
            queue.append(child);
        }
    }
    return named;
}

}  // namespace

LazyListView::LazyListView(int cacheExtent, QWidget* parent)
    : QScrollArea(parent), m_cacheExtent(qMax(0, cacheExtent)), m_content(new QWidget) {
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The screen's own background shows through, in either theme.
    viewport()->setAutoFillBackground(false);
    setWidget(m_content);
    m_content->setAutoFillBackground(false);  // setWidget turns it on
    m_content->installEventFilter(this);
    m_animation = new ClockTimer(this);
    m_animation->setInterval(kFrame);
    connect(m_animation, &ClockTimer::timeout, this, &LazyListView::animationTick);
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { noteGesture(); });
    setFocusPolicy(Qt::StrongFocus);
    m_ring = new KeyFocusRing(this);
    // A rebuilt or re-placed row moves the ring along.
    connect(this, &LazyListView::rowsBuilt, this, [this] {
        if (hasFocus())
            updateKeyFocus(false);
    });
}

LazyListView::~LazyListView() {
    m_animation->stop();
}

void LazyListView::setReversed(bool reversed) {
    if (m_reversed == reversed)
        return;
    m_reversed = reversed;
    relayout();
    applyOffset(m_offset);
    updateBuilt();
}

void LazyListView::setRows(QList<Row> rows) {
    // A listening screen reader hears of the rows that came or changed since the list was last
    // given rows (a new message, a chat's new preview), once each is built; the first rows of
    // an empty list are its loading, not news.
    m_toAnnounce.clear();
    if (accessibilityListening() && !m_rows.isEmpty()) {
        for (const Row& row : rows) {
            const int before = m_indexByKey.value(row.key, -1);
            if (before < 0)
                m_toAnnounce.insert(row.key, true);
            else if (m_rows[before].revision != row.revision)
                m_toAnnounce.insert(row.key, false);
        }
    }
    m_rows = std::move(rows);
    m_indexByKey.clear();
    m_indexByKey.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        m_indexByKey.insert(m_rows[i].key, i);  // a repeated key: the last row wins
    m_heights.resize(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row& row = m_rows[i];
        const int height =
            row.fixedHeight ? row.estimatedHeight : m_measured.value(row.key, row.estimatedHeight);
        m_heights[i] = qMax(0, height);
    }
    // Keep the widgets whose row is still there unchanged; the rest go.
    bool disposed = false;
    for (auto it = m_built.begin(); it != m_built.end();) {
        const int index = m_indexByKey.value(it.key(), -1);
        if (index < 0 || m_rows[index].revision != m_builtRevision.value(it.key())) {
            disposeWidget(it.value());
            m_builtRevision.remove(it.key());
            it = m_built.erase(it);
            disposed = true;
        } else {
            ++it;
        }
    }
    relayout();
    applyOffset(m_offset);
    updateBuilt();
    // The keyboard's row stays by key; when it went, the row now in its place takes over.
    if (!m_currentKey.isEmpty() && !m_indexByKey.contains(m_currentKey)) {
        const int hint = qMin(m_currentHint, int(m_rows.size()) - 1);
        m_currentKey = hint >= 0 ? m_rows[hint].key : QString();
        m_currentElement = nullptr;
    }
    if (disposed)
        Q_EMIT rowsBuilt();
    else if (hasFocus())
        updateKeyFocus(false);
}

int LazyListView::indexOfKey(const QString& key) const {
    return m_indexByKey.value(key, -1);
}

QWidget* LazyListView::builtWidget(int index) const {
    return index >= 0 && index < m_rows.size() ? m_built.value(m_rows[index].key) : nullptr;
}

QWidget* LazyListView::builtWidget(const QString& key) const {
    return m_built.value(key);
}

QList<QWidget*> LazyListView::accessibleRows() const {
    QList<std::pair<int, QWidget*>> built;
    built.reserve(m_built.size());
    for (auto it = m_built.constBegin(); it != m_built.constEnd(); ++it) {
        const int index = m_indexByKey.value(it.key(), -1);
        if (index >= 0 && it.value())
            built.append({index, it.value()});
    }
    std::sort(built.begin(), built.end(), [reversed = m_reversed](const auto& a, const auto& b) {
        return reversed ? a.first > b.first : a.first < b.first;
    });
    QList<QWidget*> rows;
    rows.reserve(built.size());
    for (const auto& entry : built)
        rows.append(entry.second);
    return rows;
}

int LazyListView::offset() const {
    return m_offset;
}

int LazyListView::maxOffset() const {
    return qMax(0, m_total - viewportHeight());
}

void LazyListView::setOffset(int offset) {
    stopAnimation();
    applyOffset(offset);
    updateBuilt();
}

void LazyListView::animateToOffset(int offset, int durationMs, const QEasingCurve& curve) {
    if (durationMs <= 0) {
        setOffset(offset);
        return;
    }
    m_animationKey.clear();
    m_animationFrom = m_offset;
    m_animationTo = offset;
    m_animationDuration = durationMs;
    m_animationCurve = curve;
    m_animationStart = Clock::current().elapsedMs();
    m_animation->start(kFrame);
}

void LazyListView::scrollToIndex(int index, double alignment, int durationMs, const QEasingCurve& curve) {
    if (index < 0 || index >= m_rows.size())
        return;
    if (durationMs > 0) {
        m_animationKey = m_rows[index].key;
        m_animationAlignment = alignment;
        m_animationFrom = m_offset;
        m_animationDuration = durationMs;
        m_animationCurve = curve;
        m_animationStart = Clock::current().elapsedMs();
        m_animation->start(kFrame);
        return;
    }
    stopAnimation();
    // Building the row (and its neighbours) measures it; aim again until the target holds.
    for (int round = 0; round < kSettleRounds; ++round) {
        const int target = targetOffsetFor(index, alignment);
        if (round > 0 && target == m_offset)
            break;
        applyOffset(target);
        updateBuilt();
    }
}

QRect LazyListView::rowRect(int index) const {
    if (index < 0 || index >= m_rows.size())
        return {};
    return QRect(0, contentTop(index) + m_content->y(), viewport()->width(), heightOf(index));
}

void LazyListView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    const bool remeasured = event->size().width() != event->oldSize().width() && remeasureBuilt();
    relayout(remeasured);
    applyOffset(m_offset);
    updateBuilt();
}

void LazyListView::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    if (m_applying)
        return;
    // The user moved the bar (wheel, drag, keys): the offset follows it.
    const int value = verticalScrollBar()->value();
    const int offset = m_reversed ? verticalScrollBar()->maximum() - value : value;
    if (offset != m_offset) {
        m_offset = offset;
        Q_EMIT offsetChanged(m_offset);
    }
    updateBuilt();
}

void LazyListView::wheelEvent(QWheelEvent* event) {
    const qint64 now = Clock::current().elapsedMs();
    const bool begins = event->phase() == Qt::ScrollBegin ||
                        (event->phase() == Qt::NoScrollPhase &&
                         (m_lastWheelMs < 0 || now - m_lastWheelMs > kWheelGestureGapMs));
    m_lastWheelMs = now;
    if (begins)
        noteGesture();
    QScrollArea::wheelEvent(event);
}

bool LazyListView::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            eventFilter(viewport(), event);
            break;
        case QEvent::Paint:
            notePainted();
            break;
        default:
            break;
    }
    return QScrollArea::viewportEvent(event);
}

void LazyListView::notePainted() {
    m_viewportPainted = true;
    if (m_extentPending) {
        // Queued: it runs once this frame is done.
        m_extentPending = false;
        QMetaObject::invokeMethod(
            this, [this] { updateBuilt(); }, Qt::QueuedConnection);
    }
}

bool LazyListView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Paint:
            // The rows cover the viewport: a frame may paint them and not it.
            notePainted();
            break;
        case QEvent::LayoutRequest:
            // A row's size hint changed (its own layout, or a child's); measure again once.
            if (watched == m_content && !m_remeasurePending) {
                m_remeasurePending = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_remeasurePending = false;
                        if (remeasureBuilt()) {
                            relayout(true);
                            applyOffset(m_offset);
                            updateBuilt();
                        }
                    },
                    Qt::QueuedConnection);
            }
            break;
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_pressed = true;
                m_dragReported = false;
                m_pressPos = mouse->globalPosition().toPoint();
            }
            break;
        }
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (m_pressed && !m_dragReported && (mouse->buttons() & Qt::LeftButton) &&
                (mouse->globalPosition().toPoint() - m_pressPos).manhattanLength() >=
                    QApplication::startDragDistance()) {
                m_dragReported = true;
                noteGesture();
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            m_pressed = false;
            break;
        default:
            break;
    }
    return QScrollArea::eventFilter(watched, event);
}

int LazyListView::viewportHeight() const {
    return qMax(0, viewport()->height());
}

void LazyListView::setMeasured(int index, int height) {
    m_measured.insert(m_rows[index].key, height);
    m_heights[index] = qMax(0, height);
}

int LazyListView::contentTop(int index) const {
    if (!m_reversed)
        return m_tops[index];
    return m_content->height() - m_tops[index] - heightOf(index);
}

int LazyListView::indexAt(int pos) const {
    if (m_tops.isEmpty())
        return -1;
    const auto it = std::upper_bound(m_tops.cbegin(), m_tops.cend(), pos);
    return qMax(0, int(it - m_tops.cbegin()) - 1);
}

int LazyListView::measure(QWidget* widget, int width) const {
    if (widget->minimumHeight() == widget->maximumHeight())
        return widget->minimumHeight();
    if (widget->hasHeightForWidth()) {
        const int forWidth = widget->heightForWidth(width);
        if (forWidth >= 0)
            return qMax(forWidth, widget->minimumHeight());
    }
    return qMax(widget->sizeHint().height(), widget->minimumHeight());
}

bool LazyListView::remeasureBuilt() {
    const int width = viewport()->width();
    bool changed = false;
    for (auto it = m_built.cbegin(); it != m_built.cend(); ++it) {
        const int index = m_indexByKey.value(it.key(), -1);
        if (index < 0 || m_rows[index].fixedHeight)
            continue;
        const int height = measure(it.value(), width);
        if (m_measured.value(it.key(), -1) != height) {
            setMeasured(index, height);
            changed = true;
        }
    }
    return changed;
}

void LazyListView::relayout(bool keepStartRow) {
    // Rows before the one at the start edge that were measured anew would move what is on
    // screen: the offset moves with them, so the start-edge row stays put.
    int anchor = -1;
    int anchorShift = 0;
    if (keepStartRow && m_tops.size() == m_rows.size() && !m_rows.isEmpty()) {
        anchor = indexAt(m_offset);
        anchorShift = m_offset - m_tops[anchor];
    }
    const int oldAnchorTop = anchor >= 0 ? m_tops[anchor] : 0;
    m_tops.resize(m_rows.size());
    m_total = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        m_tops[i] = m_total;
        m_total += heightOf(i);
    }
    if (anchor >= 0 && m_tops[anchor] != oldAnchorTop && m_offset > 0)
        m_offset = m_tops[anchor] + anchorShift;

    const int width = viewport()->width();
    const int height = qMax(m_total, viewportHeight());
    m_applying = true;
    if (m_content->width() != width || m_content->height() != height)
        m_content->resize(width, height);
    // The area updates its bar only once the content's resize event arrives (not while hidden).
    verticalScrollBar()->setRange(0, height - viewportHeight());
    verticalScrollBar()->setPageStep(viewportHeight());
    m_applying = false;
    for (auto it = m_built.cbegin(); it != m_built.cend(); ++it) {
        const int index = m_indexByKey.value(it.key(), -1);
        if (index >= 0)
            it.value()->setGeometry(0, contentTop(index), width, heightOf(index));
    }
    // The area shows or hides its bar on a later turn, and the viewport's new width has every
    // built row measured again: lay the area out now, so that rows are built for the width they
    // keep (the viewport's resize comes back through resizeEvent).
    QScrollBar* bar = verticalScrollBar();
    const bool barNeeded =
        verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ||
        (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && bar->maximum() > bar->minimum());
    if (isVisible() && barNeeded != bar->isVisibleTo(this)) {
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(this, &request);
    }
}

void LazyListView::applyOffset(int offset) {
    const int clamped = std::clamp(offset, 0, maxOffset());
    m_applying = true;
    QScrollBar* bar = verticalScrollBar();
    const int value = m_reversed ? bar->maximum() - clamped : clamped;
    if (bar->value() != value)
        bar->setValue(value);
    m_applying = false;
    if (clamped != m_offset) {
        m_offset = clamped;
        Q_EMIT offsetChanged(m_offset);
    }
}

void LazyListView::disposeWidget(QWidget* widget) {
    // A row may be disposed from inside its own signal (a tap that changes the list): it leaves
    // the list now and is deleted once control is back in the event loop.
    widget->removeEventFilter(this);
    widget->hide();
    if (m_recycler && m_recycler(widget))
        return;
    widget->setParent(nullptr);
    widget->deleteLater();
}

void LazyListView::updateBuilt() {
    if (m_updating)
        return;
    m_updating = true;
    bool changed = false;
    // Before the first frame of a list that asks for it, the rows of the extent wait.
    const bool viewportOnly = m_extentAfterFirstPaint && !m_viewportPainted && isVisible();
    const int extent = viewportOnly ? 0 : m_cacheExtent;
    for (int round = 0; round < kSettleRounds; ++round) {
        if (m_rows.isEmpty()) {
            for (QWidget* widget : std::as_const(m_built))
                disposeWidget(widget);
            changed = changed || !m_built.isEmpty();
            m_built.clear();
            m_builtRevision.clear();
            break;
        }
        const int from = m_offset - extent;
        const int to = m_offset + viewportHeight() + extent;
        const int first = indexAt(from);
        // The last row that starts before the end of the range.
        const int last =
            qMax(first, int(std::lower_bound(m_tops.cbegin(), m_tops.cend(), to) - m_tops.cbegin()) - 1);
        for (auto it = m_built.begin(); it != m_built.end();) {
            const int index = m_indexByKey.value(it.key(), -1);
            if (index < first || index > last) {
                disposeWidget(it.value());
                m_builtRevision.remove(it.key());
                it = m_built.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
        const int width = viewport()->width();
        bool measuredChange = false;
        // Where row i starts once the rows measured so far in this round are laid out: a row
        // that would start past the range is not built, only to be let go in the next round.
        int start = m_tops[first];
        for (int i = first; i <= last; start += heightOf(i), ++i) {
            if (measuredChange && start >= to)
                break;
            const Row& row = m_rows[i];
            if (m_built.contains(row.key) || !row.build)
                continue;
            QWidget* widget = row.build(m_content);
            if (!widget)
                continue;
            // A recycled widget is a child already; parenting it again would move it in the
            // children's order and send the change events for nothing.
            if (widget->parentWidget() != m_content)
                widget->setParent(m_content);
            widget->installEventFilter(this);
            m_built.insert(row.key, widget);
            m_builtRevision.insert(row.key, row.revision);
            changed = true;
            if (!row.fixedHeight) {
                const int height = measure(widget, width);
                if (height != heightOf(i))
                    measuredChange = true;
                setMeasured(i, height);
            }
            widget->setGeometry(0, contentTop(i), width, heightOf(i));
            widget->show();
            if (!m_toAnnounce.isEmpty()) {
                const auto news = m_toAnnounce.constFind(row.key);
                if (news != m_toAnnounce.constEnd()) {
                    if (*news)
                        announceAccessibleCreated(widget);
                    else
                        announceAccessibleDescriptionChanged(widget);
                    m_toAnnounce.erase(news);
                }
            }
        }
        if (!measuredChange)
            break;
        relayout(true);
        applyOffset(m_offset);
    }
    if (viewportOnly && !m_rows.isEmpty())
        m_extentPending = true;
    m_updating = false;
    if (changed)
        Q_EMIT rowsBuilt();
}

int LazyListView::targetOffsetFor(int index, double alignment) const {
    const int height = heightOf(index);
    const double raw = m_tops[index] - alignment * (viewportHeight() - height);
    return std::clamp(int(std::lround(raw)), 0, maxOffset());
}

void LazyListView::animationTick() {
    const qint64 elapsed = Clock::current().elapsedMs() - m_animationStart;
    const double t = qMin(1.0, double(elapsed) / qMax(1, m_animationDuration));
    int target = m_animationTo;
    int index = -1;
    if (!m_animationKey.isEmpty()) {
        index = indexOfKey(m_animationKey);
        if (index < 0) {  // the row went away
            stopAnimation();
            return;
        }
        target = targetOffsetFor(index, m_animationAlignment);
    }
    if (t >= 1.0) {
        stopAnimation();
        if (index >= 0) {
            scrollToIndex(index, m_animationAlignment);
        } else {
            applyOffset(target);
            updateBuilt();
        }
        return;
    }
    const double eased = m_animationCurve.valueForProgress(t);
    applyOffset(int(std::lround(m_animationFrom + (target - m_animationFrom) * eased)));
    updateBuilt();
    // The last frame lands on the end of the run.
    const qint64 remaining = m_animationDuration - elapsed;
    if (remaining < kFrame.count())
        m_animation->start(std::chrono::milliseconds(qMax<qint64>(1, remaining)));
}

QWidget* LazyListView::currentElement() const {
    return m_currentElement;
}

QWidget* LazyListView::keyElementOf(int index) {
    if (index < 0 || index >= m_rows.size())
        return nullptr;
    QWidget* row = builtWidget(index);
    if (!row) {
        scrollIntoView(index);
        row = builtWidget(index);
    }
    return row ? keyElementWithin(row) : nullptr;
}

bool LazyListView::setCurrentIndex(int index) {
    QWidget* element = keyElementOf(index);
    if (!element)
        return false;
    m_currentKey = m_rows[index].key;
    m_currentHint = index;
    scrollIntoView(index);
    // Scrolling may have rebuilt the row.
    m_currentElement = keyElementOf(index);
    m_ringShown = true;
    updateKeyFocus(true);
    return true;
}

void LazyListView::moveCurrent(int fromShown, int step) {
    const int count = int(m_rows.size());
    const int direction = step > 0 ? 1 : -1;
    // Past a row with nothing to act on, one row at a time.
    for (int shown = fromShown + direction; shown >= 0 && shown < count; shown += direction) {
        if (setCurrentIndex(indexAtShown(shown)))
            return;
    }
    // Nothing further that way: the current row stays, ringed.
    m_ringShown = true;
    updateKeyFocus(false);
}

void LazyListView::scrollIntoView(int index) {
    const QRect box = rowRect(index);
    const int height = viewportHeight();
    if (box.top() >= 0 && box.bottom() < height)
        return;
    // To the nearer edge, so the row ends up just inside; a row taller than the view shows its top.
    const bool toBottom = box.top() >= 0 && box.height() <= height;
    // Alignment 0 is the start edge: the top, or the bottom of a reversed list.
    scrollToIndex(index, toBottom != m_reversed ? 1.0 : 0.0);
}

void LazyListView::updateKeyFocus(bool announce) {
    const int index = currentIndex();
    if (index >= 0 && (!m_currentElement || !m_currentElement->isVisible() || !builtWidget(index) ||
                       !builtWidget(index)->isAncestorOf(m_currentElement))) {
        QWidget* row = builtWidget(index);
        m_currentElement = row ? keyElementWithin(row) : nullptr;
    }
    QWidget* element = hasFocus() ? m_currentElement.data() : nullptr;
    m_ring->follow(m_ringShown ? element : nullptr);
    if (announce || element != m_markedElement)
        setAccessibleListFocus(this, element, announce);
    m_markedElement = element;
}

void LazyListView::focusInEvent(QFocusEvent* event) {
    QScrollArea::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    // A click gives the list the focus on its way to a row: no ring until a key moves.
    if (reason == Qt::MouseFocusReason)
        return;
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        m_ringShown = true;
    if (currentIndex() < 0 || !keyElementOf(currentIndex())) {
        // The row nearest the list's start end that is in view: the top row, or a chat's newest.
        const int count = int(m_rows.size());
        for (int index = 0; index < count; ++index) {
            const QRect box = rowRect(index);
            if (box.bottom() < 0 || box.top() >= viewportHeight())
                continue;
            if (QWidget* element = keyElementOf(index)) {
                m_currentKey = m_rows[index].key;
                m_currentHint = index;
                m_currentElement = element;
                break;
            }
        }
    } else {
        scrollIntoView(currentIndex());
    }
    updateKeyFocus(false);
    // The toolkit tells a reader of the list's own focus after this; the row is told after that,
    // so the row is what the reader says.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<LazyListView>(this)] {
            if (self && self->hasFocus())
                self->updateKeyFocus(true);
        },
        Qt::QueuedConnection);
}

void LazyListView::focusOutEvent(QFocusEvent* event) {
    QScrollArea::focusOutEvent(event);
    m_ring->follow(nullptr);
    setAccessibleListFocus(this, nullptr);
    m_markedElement = nullptr;
}

void LazyListView::keyPressEvent(QKeyEvent* event) {
    const int count = int(m_rows.size());
    const int current = currentIndex();
    const int shown = current >= 0 ? shownOf(current) : -1;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    // Rows per page: as many of the current row's height as the view holds.
    const auto pageRows = [&] {
        const int rowHeight = current >= 0 ? qMax(1, heightOf(current)) : 1;
        return qMax(1, viewportHeight() / rowHeight - 1);
    };
    switch (event->key()) {
        case Qt::Key_Down:
            if (!plain)
                break;
            moveCurrent(shown, 1);
            event->accept();
            return;
        case Qt::Key_Up:
            if (!plain)
                break;
            moveCurrent(shown < 0 ? count : shown, -1);
            event->accept();
            return;
        case Qt::Key_Home:
            if (!plain && modifiers != Qt::ControlModifier)
                break;
            moveCurrent(-1, 1);
            event->accept();
            return;
        case Qt::Key_End:
            if (!plain && modifiers != Qt::ControlModifier)
                break;
            moveCurrent(count, -1);
            event->accept();
            return;
        case Qt::Key_PageDown:
            if (!plain)
                break;
            moveCurrent(qMin(count - 1, shown + pageRows()) - 1, 1);
            event->accept();
            return;
        case Qt::Key_PageUp:
            if (!plain)
                break;
            moveCurrent(qMax(0, (shown < 0 ? count : shown) - pageRows()) + 1, -1);
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (!plain || event->isAutoRepeat() || !m_currentElement)
                break;
            pressCurrent();
            event->accept();
            return;
        case Qt::Key_Menu:
            if (!m_currentElement)
                break;
            openCurrentMenu();
            event->accept();
            return;
        case Qt::Key_F10:
            if (modifiers != Qt::ShiftModifier || !m_currentElement)
                break;
            openCurrentMenu();
            event->accept();
            return;
        default:
            break;
    }
    QScrollArea::keyPressEvent(event);
}

void LazyListView::pressCurrent() {
    QPointer<QWidget> element = m_currentElement;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(element);
    if (!face || !hasPress(face))
        return;
    // Last: the press may replace the row, or the page.
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

void LazyListView::openCurrentMenu() {
    QPointer<QWidget> element = m_currentElement;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(element);
    QAccessibleActionInterface* actions = face ? face->actionInterface() : nullptr;
    if (actions && actions->actionNames().contains(QAccessibleActionInterface::showMenuAction())) {
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        return;
    }
    // What a right click opens, asked for from the keyboard at the element's middle.
    const QPoint middle = element->rect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, middle, element->mapToGlobal(middle));
    QCoreApplication::sendEvent(element, &menu);
}

void LazyListView::stopAnimation() {
    m_animation->stop();
    m_animationKey.clear();
}

void LazyListView::noteGesture() {
    stopAnimation();
    Q_EMIT scrollGestureStarted();
}

}  // namespace zuvaro::app

#include "moc_lazy_list_view.cpp"
