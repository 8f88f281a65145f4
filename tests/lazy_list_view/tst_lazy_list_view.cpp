// The shared lazy list off screen: which rows are built for the viewport and its extent, which
// widgets survive a new row list, widgets kept for use again, the reversed form's offsets, jumps to rows not
// built yet, the remembered heights, the start of scroll gestures, and the keyboard's walk of the
// rows (the current row, its press and its menu, and what a reader finds focused).
#include "app/shared/widgets/lazy_list_view.h"

#include "app/shared/accessibility/accessible_text.h"
#include "framework/clock.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int kViewportHeight = 400;
constexpr int kExtent = 100;

// A row of the given real height whose estimate may differ; counts its builds.
struct RowShape {
    int realHeight = 50;
    int estimate = 50;
    quint64 revision = 0;
};

QList<LazyListView::Row> makeRows(const QList<RowShape>& shapes, QHash<QString, int>* builds = nullptr) {
    QList<LazyListView::Row> rows;
    for (int i = 0; i < shapes.size(); ++i) {
        const RowShape shape = shapes[i];
        const QString key = u"k"_s + QString::number(i);
        rows.append({key, shape.revision, shape.estimate, [key, shape, builds](QWidget* parent) -> QWidget* {
                         if (builds)
                             ++(*builds)[key];
                         auto* label = new QLabel(key, parent);
                         label->setObjectName(key);
                         label->setFixedHeight(shape.realHeight);
                         return label;
                     }});
    }
    return rows;
}

QList<RowShape> uniform(int count, int height = 50) {
    return QList<RowShape>(count, RowShape{height, height, 0});
}

// A row that presses as a tap does and opens a menu as a right click does, counting both.
class PressRow : public QWidget, public AccessibleText {
public:
    PressRow(QString name, QWidget* parent) : QWidget(parent), m_name(std::move(name)) { setFixedHeight(50); }
    QString accessibleTextName() const override { return m_name; }
    Role accessibleTextRole() const override { return Role::button; }
    bool accessibleTextPressable() const override { return true; }
    void accessibleTextPress() override { ++presses; }
    int presses = 0;
    int keyboardMenus = 0;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (event->reason() == QContextMenuEvent::Keyboard && rect().contains(event->pos()))
            ++keyboardMenus;
    }

private:
    QString m_name;
};

// `count` rows of 50 px: a pressable row named by its key, except the spacers (nothing to act
// on) and the wrapped rows (a plain row holding its pressable part, as a chat's bubble).
QList<LazyListView::Row> keyRows(int count, const QSet<int>& spacers = {}, const QSet<int>& wrapped = {}) {
    QList<LazyListView::Row> rows;
    for (int i = 0; i < count; ++i) {
        const QString key = u"k"_s + QString::number(i);
        rows.append(
            {key, 0, 50,
             [key, spacer = spacers.contains(i), wrap = wrapped.contains(i)](QWidget* parent) -> QWidget* {
                 if (spacer)
                     return new QWidget(parent);
                 if (!wrap)
                     return new PressRow(key, parent);
                 auto* row = new QWidget(parent);
                 auto* column = new QVBoxLayout(row);
                 column->setContentsMargins(0, 0, 0, 0);
                 column->addWidget(new PressRow(key, row));
                 return row;
             },
             true});
    }
    return rows;
}

// The list's window active and the list focused as Tab focuses it.
bool focusByTab(LazyListView& list) {
    list.activateWindow();
    if (!QTest::qWaitForWindowActive(&list))
        return false;
    list.setFocus(Qt::TabFocusReason);
    return list.hasFocus();
}

QString currentName(const LazyListView& list) {
    QAccessibleInterface* element =
        list.currentElement() ? QAccessible::queryAccessibleInterface(list.currentElement()) : nullptr;
    return element ? element->text(QAccessible::Name) : QString();
}

QSet<int> builtIndexes(const LazyListView& list) {
    QSet<int> built;
    for (int i = 0; i < list.rowCount(); ++i) {
        if (list.builtWidget(i))
            built.insert(i);
    }
    return built;
}

}  // namespace

class TstLazyListView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void buildsTheViewportPlusTheExtent_data();
    void buildsTheViewportPlusTheExtent();
    void extentAfterFirstPaint_data();
    void extentAfterFirstPaint();
    void keepsUnchangedRowsByKeyAndRevision();
    void recyclerTakesLeavingWidgetsForLaterRows();
    void reversedPutsOffsetZeroAtTheNewestEnd();
    void offsetIsClampedAtBothEnds_data();
    void offsetIsClampedAtBothEnds();
    void jumpsToARowNotBuiltYet_data();
    void jumpsToARowNotBuiltYet();
    void animatedScrollToIndexLandsOnTheMeasuredRow();
    void remembersMeasuredHeights();
    void rowGrowingLaterKeepsTheStartRowInPlace();
    void reportsTheStartOfScrollGestures();
    void keysWalkTheRowsInTheirShownOrder_data();
    void keysWalkTheRowsInTheirShownOrder();
    void keysPressARowAndOpenItsMenu();
    void aReaderFindsTheCurrentRowFocused();

private:
    std::unique_ptr<LazyListView> makeList(bool reversed, int extent = kExtent) {
        auto list = std::make_unique<LazyListView>(extent);
        list->setReversed(reversed);
        list->resize(300, kViewportHeight);
        list->show();
        return list;
    }

    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<ScopedClock> m_scoped;
};

void TstLazyListView::keysWalkTheRowsInTheirShownOrder_data() {
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("current");
    // 40 rows of 50 px in a 400-px view, row 3 a spacer.
    const int down = Qt::Key_Down, up = Qt::Key_Up, home = Qt::Key_Home, end = Qt::Key_End;
    const int pageDown = Qt::Key_PageDown, pageUp = Qt::Key_PageUp;
    QTest::newRow("focus lands on the top row") << false << QList<int>{} << u"k0"_s;
    QTest::newRow("down passes over a spacer") << false << QList<int>{down, down, down} << u"k4"_s;
    QTest::newRow("up at the top stays") << false << QList<int>{up} << u"k0"_s;
    QTest::newRow("end, then up") << false << QList<int>{end, up} << u"k38"_s;
    QTest::newRow("end, then home") << false << QList<int>{end, home} << u"k0"_s;
    QTest::newRow("page down") << false << QList<int>{pageDown} << u"k7"_s;
    QTest::newRow("page down, page up") << false << QList<int>{pageDown, pageDown, pageUp} << u"k7"_s;
    // Reversed, the first row is the newest, at the bottom: focus lands there and Up goes older.
    QTest::newRow("reversed: focus on the newest") << true << QList<int>{} << u"k0"_s;
    QTest::newRow("reversed: up goes older") << true << QList<int>{up, up} << u"k2"_s;
    QTest::newRow("reversed: up passes over a spacer") << true << QList<int>{up, up, up} << u"k4"_s;
    QTest::newRow("reversed: down at the newest stays") << true << QList<int>{down} << u"k0"_s;
    QTest::newRow("reversed: home is the oldest") << true << QList<int>{home} << u"k39"_s;
    QTest::newRow("reversed: home, then end") << true << QList<int>{home, end} << u"k0"_s;
}

void TstLazyListView::keysWalkTheRowsInTheirShownOrder() {
    QFETCH(bool, reversed);
    QFETCH(QList<int>, keys);
    QFETCH(QString, current);
    installAccessibleInterfaces();
    auto list = makeList(reversed);
    list->setRows(keyRows(40, {3}));
    QVERIFY(focusByTab(*list));
    for (const int key : std::as_const(keys))
        QTest::keyClick(list.get(), Qt::Key(key));
    QCOMPARE(currentName(*list), current);
    QCOMPARE(list->currentIndex(), list->indexOfKey(current));
    // The current row is in view, whole.
    const QRect box = list->rowRect(list->currentIndex());
    QVERIFY2(box.top() >= 0 && box.bottom() < list->viewport()->height(),
             qPrintable(u"row at %1..%2"_s.arg(box.top()).arg(box.bottom())));
}

void TstLazyListView::keysPressARowAndOpenItsMenu() {
    installAccessibleInterfaces();
    auto list = makeList(false);
    // Row 1 holds its pressable part inside a plain row.
    list->setRows(keyRows(10, {}, {1}));
    QVERIFY(focusByTab(*list));
    const auto rowAt = [&](int index) {
        QWidget* built = list->builtWidget(index);
        auto* row = dynamic_cast<PressRow*>(built);
        return row ? row : built->findChild<PressRow*>();
    };
    QTest::keyClick(list.get(), Qt::Key_Return);
    QTest::keyClick(list.get(), Qt::Key_Space);
    QCOMPARE(rowAt(0)->presses, 2);
    QTest::keyClick(list.get(), Qt::Key_Menu);
    QTest::keyClick(list.get(), Qt::Key_F10, Qt::ShiftModifier);
    QCOMPARE(rowAt(0)->keyboardMenus, 2);
    // Plain F10 opens nothing, and a held Space presses once, not once per repeat.
    QTest::keyClick(list.get(), Qt::Key_F10);
    QCOMPARE(rowAt(0)->keyboardMenus, 2);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_s, true);
    QCoreApplication::sendEvent(list.get(), &repeat);
    QCOMPARE(rowAt(0)->presses, 2);
    // The wrapped row: the keys act on its part.
    QTest::keyClick(list.get(), Qt::Key_Down);
    QCOMPARE(list->currentElement(), rowAt(1));
    QTest::keyClick(list.get(), Qt::Key_Return);
    QTest::keyClick(list.get(), Qt::Key_Menu);
    QCOMPARE(rowAt(1)->presses, 1);
    QCOMPARE(rowAt(1)->keyboardMenus, 1);
    QCOMPARE(rowAt(0)->presses, 2);
}

void TstLazyListView::aReaderFindsTheCurrentRowFocused() {
    installAccessibleInterfaces();
    auto list = makeList(false);
    list->setRows(keyRows(10));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list.get());
    const auto focusedRows = [&] {
        QStringList names;
        for (int i = 0; i < face->childCount(); ++i) {
            if (face->child(i)->state().focused)
                names.append(face->child(i)->text(QAccessible::Name));
        }
        return names;
    };
    QVERIFY(focusedRows().isEmpty());
    QVERIFY(focusByTab(*list));
    QCOMPARE(focusedRows(), QStringList{u"k0"_s});
    QTest::keyClick(list.get(), Qt::Key_Down);
    QCOMPARE(focusedRows(), QStringList{u"k1"_s});
    // A new row list keeps the row by its key; the rebuilt row is the one found focused.
    QList<LazyListView::Row> rows = keyRows(10);
    rows[1].revision = 7;
    rows.prepend(keyRows(11).last());
    rows.first().key = u"new"_s;
    list->setRows(rows);
    QCOMPARE(currentName(*list), u"k1"_s);
    QCOMPARE(focusedRows(), QStringList{u"k1"_s});
    // Without the focus, no row reads as focused.
    list->clearFocus();
    QVERIFY(focusedRows().isEmpty());
}

void TstLazyListView::init() {
    m_clock = std::make_unique<VirtualClock>();
    m_scoped = std::make_unique<ScopedClock>(*m_clock);
}

void TstLazyListView::cleanup() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_scoped.reset();
    m_clock.reset();
}

void TstLazyListView::buildsTheViewportPlusTheExtent_data() {
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // 50-px rows; the range is [offset - 100, offset + 400 + 100).
    QTest::newRow("top") << false << 0 << 0 << 9;
    QTest::newRow("middle") << false << 1000 << 18 << 29;
    QTest::newRow("between rows") << false << 1025 << 18 << 30;
    QTest::newRow("end") << false << 50000 - kViewportHeight << 990 << 999;
    QTest::newRow("reversed newest end") << true << 0 << 0 << 9;
    QTest::newRow("reversed middle") << true << 1000 << 18 << 29;
    QTest::newRow("reversed oldest end") << true << 50000 - kViewportHeight << 990 << 999;
}

void TstLazyListView::buildsTheViewportPlusTheExtent() {
    QFETCH(bool, reversed);
    QFETCH(int, offset);
    QFETCH(int, first);
    QFETCH(int, last);
    auto list = makeList(reversed);
    list->setRows(makeRows(uniform(1000)));
    list->setOffset(offset);
    QCOMPARE(list->offset(), offset);
    QSet<int> expected;
    for (int i = first; i <= last; ++i)
        expected.insert(i);
    QCOMPARE(builtIndexes(*list), expected);
    QCOMPARE(list->builtCount(), last - first + 1);
    // Disposed rows are no longer children of the list.
    QCOMPARE(list->findChildren<QLabel*>().size(), last - first + 1);
}

void TstLazyListView::extentAfterFirstPaint_data() {
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("firstShown");
    QTest::addColumn<int>("lastShown");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // 50-px rows: the viewport alone is [offset, offset + 400), with the extent
    // [offset - 100, offset + 500).
    QTest::newRow("top") << false << 0 << 0 << 7 << 0 << 9;
    QTest::newRow("middle") << false << 1000 << 20 << 27 << 18 << 29;
    QTest::newRow("reversed newest end") << true << 0 << 0 << 7 << 0 << 9;
    QTest::newRow("reversed middle") << true << 1000 << 20 << 27 << 18 << 29;
}

void TstLazyListView::extentAfterFirstPaint() {
    // A list that waits for its first frame builds the viewport's rows with its rows; the extent
    // comes in the event loop's turn after the first paint, and from then on at once.
    QFETCH(bool, reversed);
    QFETCH(int, offset);
    QFETCH(int, firstShown);
    QFETCH(int, lastShown);
    QFETCH(int, first);
    QFETCH(int, last);
    auto list = makeList(reversed);
    list->setExtentAfterFirstPaint(true);
    list->setRows(makeRows(uniform(1000)));
    list->setOffset(offset);
    QSet<int> shown;
    for (int i = firstShown; i <= lastShown; ++i)
        shown.insert(i);
    QCOMPARE(builtIndexes(*list), shown);

    QVERIFY(QTest::qWaitForWindowExposed(list.get()));
    QSet<int> expected;
    for (int i = first; i <= last; ++i)
        expected.insert(i);
    QTRY_COMPARE(builtIndexes(*list), expected);

    // Painted once, a scroll builds the extent with the rows it brings: 40 rows on, two above
    // and two below the viewport's eight.
    list->setOffset(offset + 2000);
    QSet<int> moved;
    for (int i = offset / 50 + 40 - 2; i <= offset / 50 + 40 + 9; ++i)
        moved.insert(i);
    QCOMPARE(builtIndexes(*list), moved);
}

void TstLazyListView::keepsUnchangedRowsByKeyAndRevision() {
    QHash<QString, int> builds;
    auto list = makeList(false);
    QList<RowShape> shapes = uniform(20);
    list->setRows(makeRows(shapes, &builds));
    QPointer<QWidget> row0 = list->builtWidget(u"k0"_s);
    QPointer<QWidget> row1 = list->builtWidget(u"k1"_s);
    QVERIFY(row0 && row1);

    // Row 1 changes, a row is inserted in front: row 0 keeps its widget and moves down.
    shapes[1].revision = 1;
    QList<LazyListView::Row> rows = makeRows(shapes, &builds);
    rows.prepend({u"new"_s, 0, 50, [](QWidget* parent) -> QWidget* {
                      auto* label = new QLabel(parent);
                      label->setFixedHeight(50);
                      return label;
                  }});
    list->setRows(rows);
    QCOMPARE(list->builtWidget(u"k0"_s), row0.data());
    QCOMPARE(builds.value(u"k0"_s), 1);
    QCOMPARE(builds.value(u"k1"_s), 2);
    QCOMPARE(builds.value(u"k2"_s), 1);
    QCOMPARE(list->indexOfKey(u"k0"_s), 1);
    QCOMPARE(list->rowRect(1).top(), 50);
    QCOMPARE(row0->y(), 50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!row1);  // the changed row's old widget is gone

    // A row that leaves the list takes its widget along; the others stay.
    rows.removeAt(1);
    list->setRows(rows);
    QCOMPARE(list->indexOfKey(u"k0"_s), -1);
    QVERIFY(!list->builtWidget(u"k0"_s));
    QCOMPARE(builds.value(u"k2"_s), 1);
}

void TstLazyListView::recyclerTakesLeavingWidgetsForLaterRows() {
    auto list = makeList(false);
    // Rows built from a pool of spares first, as a filtered list binds them again.
    QList<QPointer<QWidget>> spares;
    int made = 0;
    const auto rowsNamed = [&](const QString& prefix, int count) {
        QList<LazyListView::Row> rows;
        for (int i = 0; i < count; ++i) {
            const QString key = prefix + QString::number(i);
            rows.append({key, 0, 50,
                         [&spares, &made, key](QWidget* parent) -> QWidget* {
                             QWidget* widget = nullptr;
                             while (!widget && !spares.isEmpty())
                                 widget = spares.takeLast().data();
                             if (!widget) {
                                 widget = new QLabel(parent);
                                 ++made;
                             }
                             static_cast<QLabel*>(widget)->setText(key);
                             return widget;
                         },
                         true});
        }
        return rows;
    };
    int offered = 0;
    list->setRecycler([&](QWidget* widget) {
        ++offered;
        // Every other one is refused, and must then be deleted.
        if (offered % 2 == 0)
            return false;
        spares.append(widget);
        return true;
    });
    list->setRows(rowsNamed(u"a"_s, 100));
    QCOMPARE(made, 10);
    QList<QPointer<QWidget>> first;
    for (int i = 0; i < 10; ++i)
        first.append(list->builtWidget(i));

    // Another list of keys: the ten leaving widgets are offered, five are taken and bound to new
    // rows, five new ones made; each built row shows its own key.
    list->setRows(rowsNamed(u"b"_s, 100));
    QCOMPARE(offered, 10);
    QCOMPARE(made, 15);
    QCOMPARE(list->builtCount(), 10);
    for (int i = 0; i < 10; ++i) {
        auto* label = qobject_cast<QLabel*>(list->builtWidget(i));
        QVERIFY(label);
        QCOMPARE(label->text(), u"b"_s + QString::number(i));
        QVERIFY(label->isVisible());
        QCOMPARE(label->y(), i * 50);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int alive = 0;
    for (const QPointer<QWidget>& widget : std::as_const(first))
        alive += widget ? 1 : 0;
    QCOMPARE(alive, 5);  // the refused ones are gone
    QVERIFY(spares.isEmpty());

    // Scrolling away offers the rows that leave the range, and the rows coming in take them.
    list->setOffset(2000);
    QCOMPARE(offered, 20);
    // Five of the ten that left were taken, and bound first; the rest of the range is new.
    QCOMPARE(list->builtCount(), 12);
    QCOMPARE(made, 15 + 12 - 5);
    const int top = list->indexOfKey(u"b40"_s);
    QVERIFY(list->builtWidget(top));
    QCOMPARE(qobject_cast<QLabel*>(list->builtWidget(top))->text(), u"b40"_s);

    // With no rows, the taken ones stay hidden children of the list, not deleted.
    list->setRows({});
    QCOMPARE(spares.size(), 6);  // every other one of the twelve
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QWidget>& spare : std::as_const(spares)) {
        QVERIFY(spare);
        QVERIFY(!spare->isVisible());
        QVERIFY(list->isAncestorOf(spare));
    }
}

void TstLazyListView::reversedPutsOffsetZeroAtTheNewestEnd() {
    auto list = makeList(true);
    list->setRows(makeRows(uniform(100)));
    const int bottom = list->viewport()->height();
    QCOMPARE(list->offset(), 0);
    QCOMPARE(list->rowRect(0).bottom() + 1, bottom);
    QCOMPARE(list->rowRect(1).bottom() + 1, bottom - 50);
    QCOMPARE(list->builtWidget(0)->mapTo(list->viewport(), QPoint(0, 0)).y(), bottom - 50);
    list->setOffset(120);
    QCOMPARE(list->rowRect(0).bottom() + 1, bottom + 120);
    // The bar's top is the oldest end.
    QCOMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum() - 120);

    // A short reversed list sits at the bottom and does not scroll.
    list->setRows(makeRows(uniform(3)));
    QCOMPARE(list->offset(), 0);
    QCOMPARE(list->maxOffset(), 0);
    QCOMPARE(list->rowRect(0).bottom() + 1, bottom);
    QCOMPARE(list->rowRect(2).top(), bottom - 150);

    // A row arriving at the newest end keeps offset 0: it shows at the bottom.
    list->setRows(makeRows(uniform(100)));
    list->setOffset(0);
    QList<LazyListView::Row> rows = makeRows(uniform(100));
    QList<LazyListView::Row> newest = makeRows({RowShape{70, 70, 0}});
    newest[0].key = u"newest"_s;
    rows.prepend(newest[0]);
    list->setRows(rows);
    QCOMPARE(list->offset(), 0);
    QVERIFY(list->builtWidget(u"newest"_s));
    QCOMPARE(list->rowRect(0).height(), 70);
    QCOMPARE(list->rowRect(0).bottom() + 1, bottom);
}

void TstLazyListView::offsetIsClampedAtBothEnds_data() {
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("expected");
    const int max = 100 * 50 - kViewportHeight;
    QTest::newRow("below zero") << false << -80 << 0;
    QTest::newRow("past the end") << false << 99999 << max;
    QTest::newRow("reversed below zero") << true << -80 << 0;
    QTest::newRow("reversed past the end") << true << 99999 << max;
}

void TstLazyListView::offsetIsClampedAtBothEnds() {
    QFETCH(bool, reversed);
    QFETCH(int, requested);
    QFETCH(int, expected);
    auto list = makeList(reversed);
    list->setRows(makeRows(uniform(100)));
    list->setOffset(500);
    list->setOffset(requested);
    QCOMPARE(list->offset(), expected);
    QCOMPARE(list->maxOffset(), 100 * 50 - kViewportHeight);
    // Shrinking the list clamps the offset it held.
    list->setOffset(list->maxOffset());
    list->setRows(makeRows(uniform(20)));
    QCOMPARE(list->offset(), 20 * 50 - kViewportHeight);
}

void TstLazyListView::jumpsToARowNotBuiltYet_data() {
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<double>("alignment");
    QTest::newRow("start edge") << false << 0.0;
    QTest::newRow("centre") << false << 0.5;
    QTest::newRow("far edge") << false << 1.0;
    QTest::newRow("reversed start edge") << true << 0.0;
    QTest::newRow("reversed centre") << true << 0.5;
    QTest::newRow("reversed far edge") << true << 1.0;
}

void TstLazyListView::jumpsToARowNotBuiltYet() {
    QFETCH(bool, reversed);
    QFETCH(double, alignment);
    // Every row is estimated at 40 px; the odd ones are really 90 px high.
    QList<RowShape> shapes;
    for (int i = 0; i < 500; ++i)
        shapes.append(RowShape{i % 2 ? 90 : 30, 40, 0});
    auto list = makeList(reversed);
    list->setRows(makeRows(shapes));
    QVERIFY(!list->builtWidget(301));
    list->scrollToIndex(301, alignment);
    QVERIFY(list->builtWidget(301));
    const QRect rect = list->rowRect(301);
    QCOMPARE(rect.height(), 90);
    const int viewport = list->viewport()->height();
    // Where the row should sit, measured from the start edge of the viewport.
    const int nearEdge = reversed ? viewport - (rect.bottom() + 1) : rect.top();
    QCOMPARE(nearEdge, int(std::lround(alignment * (viewport - 90))));
    QCOMPARE(list->builtWidget(301)->geometry().height(), 90);
}

void TstLazyListView::animatedScrollToIndexLandsOnTheMeasuredRow() {
    QList<RowShape> shapes;
    for (int i = 0; i < 300; ++i)
        shapes.append(RowShape{i % 3 ? 60 : 20, 40, 0});
    auto list = makeList(true);
    list->setRows(makeRows(shapes));
    QSignalSpy offsets(list.get(), &LazyListView::offsetChanged);
    list->scrollToIndex(200, 0.0, 300, QEasingCurve::OutCubic);
    QCOMPARE(list->offset(), 0);  // nothing moves before the first frame
    m_clock->advance(100ms);
    QVERIFY(list->offset() > 0);
    QVERIFY(!offsets.isEmpty());
    m_clock->advance(250ms);
    QVERIFY(list->builtWidget(200));
    QCOMPARE(list->rowRect(200).bottom() + 1, list->viewport()->height());
    // A new gesture stops a running scroll.
    list->scrollToIndex(0, 0.0, 300);
    m_clock->advance(50ms);
    const int stoppedAt = list->offset();
    Q_EMIT list->verticalScrollBar()->sliderPressed();
    m_clock->advance(400ms);
    QCOMPARE(list->offset(), stoppedAt);
}

void TstLazyListView::remembersMeasuredHeights() {
    QList<RowShape> shapes = uniform(200);
    shapes[1] = RowShape{120, 50, 0};
    auto list = makeList(false);
    list->setRows(makeRows(shapes));
    QCOMPARE(list->measuredHeight(u"k1"_s), 120);
    QCOMPARE(list->measuredHeight(u"k150"_s), -1);  // never built
    QCOMPARE(list->rowRect(2).top(), 170);

    // Scrolled far away the row is gone but its height is not.
    list->setOffset(5000);
    QVERIFY(!list->builtWidget(u"k1"_s));
    QCOMPARE(list->measuredHeight(u"k1"_s), 120);
    QCOMPARE(list->rowRect(2).top() + list->offset(), 170);

    // A new list with the same key (another revision) starts from the remembered height.
    shapes[1].revision = 7;
    list->setRows(makeRows(shapes));
    QCOMPARE(list->rowRect(1).height(), 120);
    QCOMPARE(list->maxOffset(), 199 * 50 + 120 - kViewportHeight);

    // A newer row put before it moves the row to another index; its height goes along.
    list->setOffset(5000);
    QList<LazyListView::Row> moved = makeRows(shapes);
    LazyListView::Row fresh = moved.first();
    fresh.key = u"fresh"_s;
    moved.prepend(fresh);
    list->setRows(moved);
    QVERIFY(!list->builtWidget(u"k1"_s));
    QCOMPARE(list->rowRect(1).height(), 50);
    QCOMPARE(list->rowRect(2).height(), 120);
    QCOMPARE(list->maxOffset(), 200 * 50 + 120 - kViewportHeight);

    // A fixed-height row is never measured.
    QList<LazyListView::Row> rows = makeRows(uniform(5, 80));
    rows[0].estimatedHeight = 33;
    rows[0].fixedHeight = true;
    rows[0].build = [](QWidget* parent) -> QWidget* { return new QLabel(u"tall text"_s, parent); };
    list->setRows(rows);
    QCOMPARE(list->rowRect(0).height(), 33);
    QCOMPARE(list->builtWidget(0)->height(), 33);
}

void TstLazyListView::rowGrowingLaterKeepsTheStartRowInPlace() {
    auto list = makeList(false);
    QPointer<QLabel> grower;
    QList<LazyListView::Row> rows = makeRows(uniform(200));
    // Row 10 lays its text out with a layout, so its height follows its content.
    rows[10].build = [&grower](QWidget* parent) -> QWidget* {
        auto* row = new QWidget(parent);
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        grower = new QLabel(u"one"_s, row);
        grower->setFixedHeight(50);
        column->addWidget(grower);
        return row;
    };
    list->setRows(rows);
    list->setOffset(580);  // row 11 is at the top edge, row 10 just above it, still built
    QVERIFY(grower);
    const int before = list->rowRect(11).top();
    grower->setFixedHeight(150);
    QTRY_COMPARE(list->measuredHeight(u"k10"_s), 150);
    QCOMPARE(list->rowRect(11).top(), before);
    QCOMPARE(list->offset(), 680);
}

void TstLazyListView::reportsTheStartOfScrollGestures() {
    auto list = makeList(false);
    list->setRows(makeRows(uniform(100)));
    QSignalSpy starts(list.get(), &LazyListView::scrollGestureStarted);
    const auto wheel = [&list](Qt::ScrollPhase phase) {
        const QPointF at(50, 50);
        QWheelEvent event(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, phase, false);
        QCoreApplication::sendEvent(list->viewport(), &event);
    };
    wheel(Qt::NoScrollPhase);
    m_clock->advance(50ms);
    wheel(Qt::NoScrollPhase);  // the same turn of the wheel
    QCOMPARE(starts.size(), 1);
    QVERIFY(list->offset() > 0);
    m_clock->advance(500ms);
    wheel(Qt::NoScrollPhase);
    QCOMPARE(starts.size(), 2);
    wheel(Qt::ScrollBegin);  // a touchpad says so itself
    QCOMPARE(starts.size(), 3);

    Q_EMIT list->verticalScrollBar()->sliderPressed();
    QCOMPARE(starts.size(), 4);

    // A press and a drag on the list, once per press.
    QWidget* viewport = list->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(20, 20));
    for (int y : {22, 40, 60}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(20, y), viewport->mapToGlobal(QPointF(20, y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(20, 60));
    QCOMPARE(starts.size(), 5);
}

QTEST_MAIN(TstLazyListView)
#include "tst_lazy_list_view.moc"
