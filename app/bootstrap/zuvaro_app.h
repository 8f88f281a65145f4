#pragma once

#include <QWidget>

namespace zuvaro::app {

// The application's root view. For now it is an empty surface in the window's
// background colour; the screens are mounted into it as they are built.
class ZuvaroApp : public QWidget {
    Q_OBJECT

public:
    explicit ZuvaroApp(QWidget* parent = nullptr);
};

}  // namespace zuvaro::app
