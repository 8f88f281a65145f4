#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// The flat top bar of a framed panel: the title centred in 17 px semi-bold text and, at the
// left, a 20 px back arrow in the primary colour that closes the panel (writes the no-panel
// value).
class DesktopPanelBar : public QWidget {
    Q_OBJECT

public:
    DesktopPanelBar(ProviderContainer& container, const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    QToolButton* backButton() const { return m_back; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    ProviderContainer& m_container;
    QToolButton* m_back;
    QLabel* m_title;
};

// Closes the right-hand panel.
void closeDesktopPanel(ProviderContainer& container);

}  // namespace zuvaro::app
