#include "app/bootstrap/zuvaro_app.h"

namespace zuvaro::app {

ZuvaroApp::ZuvaroApp(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("zuvaroApp"));
    setAutoFillBackground(true);
}

}  // namespace zuvaro::app
