#pragma once

#include <QPointer>
#include <QWidget>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Wraps the pages; the minimised call chip is stacked over them by the call screens. Until
// those exist it only lays its child out over its whole area.
class CallOverlayWrapper : public QWidget {
    Q_OBJECT

public:
    CallOverlayWrapper(ProviderContainer& container, QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }

private:
    QPointer<QWidget> m_child;
};

}  // namespace zuvaro::app
