#pragma once

#include <QHash>
#include <QList>
#include <QScrollArea>

#include <functional>

namespace zuvaro::app {

// A scrolling column of fixed-height rows that builds the widgets of only the rows in the
// viewport plus an extent above and below it, so a list of thousands of contacts costs a screen
// of widgets. Scrolling builds the rows coming into range and disposes those leaving it; a new
// set of entries disposes every built row.
class LazyRowList : public QScrollArea {
    Q_OBJECT

public:
    // Rows this far outside the viewport are still built, so a short scroll shows ready rows.
    static constexpr int kCacheExtent = 250;

    struct Entry {
        int height = 0;
        std::function<QWidget*(QWidget* parent)> build;
    };

    explicit LazyRowList(QWidget* parent = nullptr);
    ~LazyRowList() override;

    void setEntries(QList<Entry> entries);
    int entryCount() const { return int(m_entries.size()); }
    // The content's top of an entry, and its widget while it is built (else null).
    int entryTop(int index) const { return m_tops.value(index); }
    QWidget* builtWidget(int index) const;
    int builtCount() const { return int(m_built.size()); }
    int contentHeight() const { return m_total; }

Q_SIGNALS:
    // After the built range changed (rows were built or disposed).
    void rowsBuilt();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void placeContent();
    void updateBuilt();

    QWidget* m_content;
    QList<Entry> m_entries;
    QList<int> m_tops;
    int m_total = 0;
    QHash<int, QWidget*> m_built;
};

}  // namespace zuvaro::app
