/*
 * Wraps the desktop shell in a plain widget: the constructor creates the shell as its child, and a
 * layout without margins lets it fill the page.
 */
#include "app/features/home/pages/home_page.h"

#include "app/features/home/pages/home_desktop_page.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

HomePage::HomePage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_desktop(new HomeDesktopPage(container, this)) {
    setObjectName(u"HomePage"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_desktop);
}

}  // namespace zuvaro::app

#include "moc_home_page.cpp"
