#pragma once

#include <QObject>

namespace zuvaro {
class NotifierBase;
}

namespace zuvaro::app {

// What makes the router run its redirect rules again: notifies on every change of the state
// it is built over (the sign-in state), and whenever anyone else calls notifyListeners().
// Lives as long as its parent, the router.
class GoRouterRefreshStream : public QObject {
    Q_OBJECT

public:
    explicit GoRouterRefreshStream(NotifierBase& states, QObject* parent = nullptr);
    ~GoRouterRefreshStream() override;

public Q_SLOTS:
    void notifyListeners();

Q_SIGNALS:
    void notified();
};

}  // namespace zuvaro::app
