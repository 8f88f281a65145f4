/*
 * Wraps full pages as right-hand panels, each in a plain frame whose layout gives the page all the
 * space that is left. The search, publish and notification frames hold just their page, while the
 * moment-detail and settings frames put a title bar with a back button above it. Frames own their
 * bar and page through Qt's parent relation, so deleting the frame deletes both. Only the two
 * frames with a bar have a title to renew when the language changes.
 */
#include "app/features/home/widgets/desktop_panels.h"

#include "app/core/i18n/app_localizations.h"
#include "app/features/contacts/pages/new_contact_page.h"
#include "app/features/home/widgets/desktop_panel_bar.h"
#include "app/features/moments/pages/moment_detail_page.h"
#include "app/features/moments/pages/moment_notifications_page.h"
#include "app/features/moments/pages/moment_publish_page.h"
#include "app/features/moments/pages/moment_search_page.h"
#include "app/features/search/pages/search_page.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// A column without margins holding `widgets` in order, the last one stretched.
void stack(QWidget* frame, std::initializer_list<QWidget*> widgets) {
    // Passing the frame to the constructor installs the layout on it, so it must not have a layout
    // yet.
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    int index = 0;
    for (QWidget* widget : widgets) {
        ++index;
        // The index is raised before the test, so it counts from 1. For a bar and a page the bar
        // gets stretch 0 and the page 1; a single widget is also the last and gets 1.
        column->addWidget(widget, index == int(widgets.size()) ? 1 : 0);
    }
}

}  // namespace

DesktopSearchPanel::DesktopSearchPanel(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_screen(new SearchPage(container, true, std::nullopt, this)) {
    setObjectName(u"DesktopSearchPanel"_s);
    stack(this, {m_screen});
}

DesktopSearchUsersPanel::DesktopSearchUsersPanel(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_screen(new NewContactPage(container, true, std::nullopt, this)) {
    setObjectName(u"DesktopSearchUsersPanel"_s);
    stack(this, {m_screen});
}

// The title is read from the current localization, not from a parameter, so the caller passes no
// language here or in retranslate().
DesktopMomentDetailPanel::DesktopMomentDetailPanel(ProviderContainer& container, const Moment& moment,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_bar(new DesktopPanelBar(container, AppLocalizations::current().moments(), this))
    , m_screen(new MomentDetailPage(container, moment, false, true, this)) {
    setObjectName(u"DesktopMomentDetailPanel"_s);
    stack(this, {m_bar, m_screen});
}

// Renews the bar's title alone; the page below is kept as it is. The panel builder calls this
// through the view's `update`.
void DesktopMomentDetailPanel::retranslate() {
    m_bar->setTitle(AppLocalizations::current().moments());
}

DesktopMomentPublishPanel::DesktopMomentPublishPanel(ProviderContainer& container, bool dark, QWidget* parent)
    : QWidget(parent), m_screen(new MomentPublishPage(container, dark, true, this)) {
    setObjectName(u"DesktopMomentPublishPanel"_s);
    stack(this, {m_screen});
}

DesktopMomentNotificationsPanel::DesktopMomentNotificationsPanel(ProviderContainer& container,
                                                                 QWidget* parent)
    : QWidget(parent), m_screen(new MomentNotificationsPage(container, true, this)) {
    setObjectName(u"DesktopMomentNotificationsPanel"_s);
    stack(this, {m_screen});
}

DesktopMomentSearchPanel::DesktopMomentSearchPanel(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_screen(new MomentSearchPage(container, true, this)) {
    setObjectName(u"DesktopMomentSearchPanel"_s);
    stack(this, {m_screen});
}

// `child` must not be null, as it is used at once. It may come without a parent, as it does from
// the panel builder.
DesktopSettingsPanel::DesktopSettingsPanel(ProviderContainer& container, const QString& title, QWidget* child,
                                           QWidget* parent)
    : QWidget(parent), m_bar(new DesktopPanelBar(container, title, this)), m_screen(child) {
    setObjectName(u"DesktopSettingsPanel"_s);
    // From here the frame owns the page and deletes it along with itself.
    m_screen->setParent(this);
    stack(this, {m_bar, m_screen});
}

QString DesktopSettingsPanel::title() const {
    return m_bar->title();
}

// Lets a kept frame follow a language change without its page being built again.
void DesktopSettingsPanel::setTitle(const QString& title) {
    m_bar->setTitle(title);
}

}  // namespace zuvaro::app

#include "moc_desktop_panels.cpp"
