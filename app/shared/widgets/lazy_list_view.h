#pragma once

#include "app/shared/accessibility/accessible_text.h"

#include <QEasingCurve>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>

#include <functional>

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

class KeyFocusRing;

// A keyed scrolling column that builds the widgets of only the rows within the viewport plus an
// extent above and below it, so a list of thousands of rows costs a screen of widgets. Rows
// leaving that range are disposed; rows coming into it are built. A new row list is applied by
// key: a row whose key and revision are unchanged keeps its widget, a changed one is rebuilt,
// and the offset stays what it was (clamped).
//
// A disposed row leaves the list at once (hidden and unparented) and is deleted once control is
// back in the event loop, so a row may be disposed from inside its own handler.
//
// Rows may differ in height. A built row's height is measured (heightForWidth, else sizeHint)
// and remembered by its key, so it is known again after the row was disposed; a row never built
// uses its estimate.
//
// Reversed, the first row is drawn at the bottom and offset 0 is the bottom end: a chat's newest
// message sits at offset 0 and older rows are above it. Not reversed, offset 0 is the top and the
// first row is the top row. In both forms the offset is clamped to [0, maxOffset()].
//
// A screen reader finds the built rows as the list's children, top to bottom.
//
// The keyboard walks it as one Tab stop: Up and Down (Home, End, PageUp, PageDown) move a current
// row in the order the rows are shown, ringed while the list has the focus and scrolled into
// view, and a reader hears it as the focused element. Return and Space press the row (what a tap
// does), the menu key and Shift+F10 open its menu (what a long press or a right click does). Rows
// are walked through what they give a reader: the row itself when it is named or pressable, else
// its first pressable element (a chat row's bubble), else its first named one; a row with
// neither (a spacer) is passed over.
class LazyListView : public QScrollArea, public AccessibleRows {
    Q_OBJECT

public:
    struct Row {
        QString key;
        // Changes whenever the row's content changes; equal key and revision keep the widget.
        quint64 revision = 0;
        int estimatedHeight = 0;
        std::function<QWidget*(QWidget* parent)> build;
        // The estimate is the row's height for good: it is never measured.
        bool fixedHeight = false;
    };

    explicit LazyListView(int cacheExtent, QWidget* parent = nullptr);
    ~LazyListView() override;

    int cacheExtent() const { return m_cacheExtent; }
    void setReversed(bool reversed);
    bool isReversed() const { return m_reversed; }
    // Until the viewport is first painted, only the rows within it are built; the extent is
    // built in the event loop's next turn after that paint. A list that is shown with its rows
    // at once (a page opening) so pays in its first frame only for what the frame shows; until
    // then nobody can scroll into the extent.
    void setExtentAfterFirstPaint(bool deferred) { m_extentAfterFirstPaint = deferred; }

    void setRows(QList<Row> rows);
    // Offers each widget that leaves the list (its row went, changed or scrolled away) for use
    // again: a recycler that takes it (answers true) keeps it as a hidden child of the list,
    // where a later row's build may hand it back rebound. A widget not taken is deleted. Only
    // for rows whose handlers never run on when the list changes (their taps queued).
    void setRecycler(std::function<bool(QWidget*)> recycler) { m_recycler = std::move(recycler); }
    int rowCount() const { return int(m_rows.size()); }
    const Row& row(int index) const { return m_rows.at(index); }
    int indexOfKey(const QString& key) const;  // -1 when no row has that key

    // The built widget of a row, else null.
    QWidget* builtWidget(int index) const;
    QWidget* builtWidget(const QString& key) const;
    int builtCount() const { return int(m_built.size()); }
    // The remembered height of a key, or -1 when it was never measured.
    int measuredHeight(const QString& key) const { return m_measured.value(key, -1); }

    // Distance from the list's start end (bottom when reversed, top otherwise), clamped.
    int offset() const;
    int maxOffset() const;
    void setOffset(int offset);
    // Moves to an offset over `durationMs` with `curve`; 0 jumps at once.
    void animateToOffset(int offset, int durationMs = 0, const QEasingCurve& curve = QEasingCurve::OutCubic);

    // Brings a row into view whether or not it is built: `alignment` 0 puts the row at the
    // list's start edge (bottom when reversed), 1 at the far edge, 0.5 centres it. When the
    // row's real height differs from the estimate the target is corrected once it is built.
    void scrollToIndex(int index, double alignment = 0.5, int durationMs = 0,
                       const QEasingCurve& curve = QEasingCurve::OutCubic);

    // The row's rectangle in viewport coordinates (possibly outside the viewport).
    QRect rowRect(int index) const;

    // The built rows as they are shown, top to bottom.
    QList<QWidget*> accessibleRows() const override;

    // The row the keyboard is on (-1 for none yet) and the element of it that keys act on.
    int currentIndex() const { return indexOfKey(m_currentKey); }
    QWidget* currentElement() const;
    // Moves the keyboard's row, scrolled into view; false when `index` has nothing to act on.
    bool setCurrentIndex(int index);

Q_SIGNALS:
    void offsetChanged(int offset);
    // A user scroll gesture began: a wheel turn, a drag of the bar, or a press-and-drag.
    void scrollGestureStarted();
    // After the built range changed (rows were built or disposed).
    void rowsBuilt();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The element of row `index` that keys act on, building the row if needed; null for none.
    QWidget* keyElementOf(int index);
    // Moves from shown position `fromShown` one way (`step` negative: up) to the nearest row that
    // has an element; -1 or the row count start past either end.
    void moveCurrent(int fromShown, int step);
    // The index of the row shown at position `shown` (0: the top row).
    int indexAtShown(int shown) const { return m_reversed ? int(m_rows.size()) - 1 - shown : shown; }
    int shownOf(int index) const { return m_reversed ? int(m_rows.size()) - 1 - index : index; }
    void scrollIntoView(int index);
    // The ring over the current element and the reader's focus on it, as the focus stands.
    void updateKeyFocus(bool announce);
    void pressCurrent();
    void openCurrentMenu();
    // Places every row again; with `keepStartRow` new heights of rows before the start-edge row
    // move the offset along, so that row stays where it is.
    void relayout(bool keepStartRow = false);
    void updateBuilt();
    int heightOf(int index) const { return m_heights[index]; }
    // Remembers a measured height by key and for the row that has the key now.
    void setMeasured(int index, int height);
    // Content y of a row's top edge in the content widget.
    int contentTop(int index) const;
    // The index of the row covering start-space position `pos` (the last row at the end).
    int indexAt(int pos) const;
    int viewportHeight() const;
    int measure(QWidget* widget, int width) const;
    // Measures the built rows again; true when a height changed.
    bool remeasureBuilt();
    void applyOffset(int offset);
    void disposeWidget(QWidget* widget);
    int targetOffsetFor(int index, double alignment) const;
    void animationTick();
    void stopAnimation();
    void noteGesture();
    void notePainted();

    int m_cacheExtent;
    bool m_reversed = false;
    QWidget* m_content;
    QList<Row> m_rows;
    QHash<QString, int> m_indexByKey;
    QList<int> m_tops;  // distance of each row's near edge from the start end
    int m_total = 0;
    int m_offset = 0;
    bool m_applying = false;  // the view moves the bar itself; not the user's offset
    bool m_updating = false;  // inside updateBuilt
    bool m_remeasurePending = false;
    bool m_extentAfterFirstPaint = false;
    bool m_viewportPainted = false;
    bool m_extentPending = false;  // rows of the extent were left for after the first paint
    std::function<bool(QWidget*)> m_recycler;
    QHash<QString, QWidget*> m_built;
    QHash<QString, quint64> m_builtRevision;
    QHash<QString, int> m_measured;
    // Rows to announce once built: true for a new row, false for a changed one.
    QHash<QString, bool> m_toAnnounce;
    // Each row's height as heightOf gives it, by index: placing the rows reads no map.
    QList<int> m_heights;
    // A running scroll: to a fixed offset, or to a row whose target follows its measured height.
    ClockTimer* m_animation = nullptr;
    qint64 m_animationStart = 0;
    int m_animationFrom = 0;
    int m_animationTo = 0;
    int m_animationDuration = 0;
    QEasingCurve m_animationCurve;
    QString m_animationKey;  // empty when the target is an offset
    double m_animationAlignment = 0.5;
    // Drag detection for the gesture signal.
    QPoint m_pressPos;
    bool m_pressed = false;
    bool m_dragReported = false;
    qint64 m_lastWheelMs = -1;
    // The keyboard's row by key, the element keys act on, and whether the ring shows (the focus
    // came or moved by keys).
    QString m_currentKey;
    int m_currentHint = -1;  // where the row was, for when its key goes
    QPointer<QWidget> m_currentElement;
    QPointer<QWidget> m_markedElement;  // the one a reader was last told is focused
    KeyFocusRing* m_ring = nullptr;
    bool m_ringShown = false;
};

}  // namespace zuvaro::app
