#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace zuvaro::app {

// The bar that replaces the composer while messages are selected: Cancel, the count of the
// selection and the forward and delete buttons, each enabled as the selection allows. It keeps
// what it was last given and says what the user asked for through its signals.
class SelectionActionBar : public QWidget {
    Q_OBJECT

public:
    explicit SelectionActionBar(QWidget* parent = nullptr);

    void setSelection(int count, bool canForward, bool canDelete);
    int count() const { return m_count; }
    bool canForward() const { return m_canForward; }
    bool canDelete() const { return m_canDelete; }

Q_SIGNALS:
    void cancelled();
    void forwardRequested();
    void deleteRequested();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QToolButton* m_cancel;
    QLabel* m_countLabel;
    QToolButton* m_forward;
    QToolButton* m_delete;
    int m_count = 0;
    bool m_canForward = false;
    bool m_canDelete = false;
    bool m_stale = true;  // changed while hidden
};

}  // namespace zuvaro::app
