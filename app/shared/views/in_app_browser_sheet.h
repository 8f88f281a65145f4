#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace zuvaro::app {

// The in-app browser's "more" sheet: the page title and address when the title is known, then
// "Copy Link", "Refresh" and "Cancel", on a card at the bottom of the window.
class InAppBrowserSheet : public QDialog {
    Q_OBJECT

public:
    InAppBrowserSheet(const QString& title, const QString& address, QWidget* parent);

    // Null when no title was known.
    QLabel* titleLabel() const { return m_title; }
    QLabel* addressLabel() const { return m_address; }
    QPushButton* copyLinkButton() const { return m_copy; }
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Places the sheet along the bottom of `anchor`'s window and shows it (window-modal).
    void present(QWidget* anchor);

Q_SIGNALS:
    void copyLinkChosen();
    void refreshChosen();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title = nullptr;
    QLabel* m_address = nullptr;
    QPushButton* m_copy;
    QPushButton* m_refresh;
    QPushButton* m_cancel;
};

}  // namespace zuvaro::app
