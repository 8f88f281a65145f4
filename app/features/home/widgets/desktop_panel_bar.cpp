/*
 * Draws the title bar shared by the framed panels and closes the right-hand panel from its back
 * button. The button does not touch the frame it sits in: it writes the no-panel value to the
 * profile provider, and the shell's state changes from there. Title and arrow take their colours
 * from the theme and are redone on palette and style changes.
 */
#include "app/features/home/widgets/desktop_panel_bar.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/home/widgets/home_icons.h"
#include "app/shared/accessibility/accessible_text.h"
#include "framework/state/provider_container.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// Writes the one shared no-panel pointer. The cell compares pointers by identity, so closing a
// panel that is already closed notifies nobody; a newly made empty descriptor would count as a
// change.
void closeDesktopPanel(ProviderContainer& container) {
    container.read(desktopProfileProvider).set(noDesktopPanel());
}

DesktopPanelBar::DesktopPanelBar(ProviderContainer& container, const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_back(new QToolButton(this))
    , m_title(new QLabel(title, this)) {
    setObjectName(u"desktop_panel_bar"_s);
    setFixedHeight(56);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 0, 8, 0);
    m_title->setObjectName(u"desktop_panel_title"_s);
    m_title->setAlignment(Qt::AlignCenter);
    QFont font = m_title->font();
    font.setPixelSize(17);
    font.setWeight(QFont::DemiBold);
    m_title->setFont(font);
    m_back->setObjectName(u"desktop_panel_back"_s);
    setAccessibleNameTexts(m_back, u"Back"_s, u"返回"_s, u"返回"_s);
    m_back->setAutoRaise(true);
    m_back->setIconSize(QSize(20, 20));
    m_back->setFixedSize(40, 40);
    m_back->setCursor(Qt::PointingHandCursor);
    // The title spans all three columns and the button shares the first cell with it. The title is
    // thus centred on the whole bar, not on the space to the right of the button.
    grid->addWidget(m_title, 0, 0, 1, 3, Qt::AlignCenter);
    grid->addWidget(m_back, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->setColumnStretch(1, 1);
    connect(m_back, &QToolButton::clicked, this, [this] { closeDesktopPanel(m_container); });
    applyColors();
}

void DesktopPanelBar::setTitle(const QString& title) {
    m_title->setText(title);
}

QString DesktopPanelBar::title() const {
    return m_title->text();
}

void DesktopPanelBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        applyColors();
    }
}

void DesktopPanelBar::applyColors() {
    // The arrow is a pixmap with the primary colour drawn in, so unlike palette-driven text it has
    // to be made again for each theme change.
    m_back->setIcon(
        QIcon(homeIconPixmap(HomeIcon::backArrow, AppColors::primaryFor(this), 20, devicePixelRatioF())));
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, AppColors::textPrimaryFor(this));
    m_title->setPalette(palette);
}

}  // namespace zuvaro::app

#include "moc_desktop_panel_bar.cpp"
