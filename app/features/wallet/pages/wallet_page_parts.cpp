/*
 * Draws and wires the small pieces shared by wallet screens: a title bar, a spinning arc, a flat
 * glyph button and a way to leave a page. The bar builds its back arrow with the same button
 * factory and only signals that the arrow was pressed, so the page decides what closing means and
 * may then call the pop helper. Bar and spinner look up the theme's primary colour while painting
 * when they were given no valid colour. The spinner's clock runs only between its show and hide
 * events.
 */
#include "app/features/wallet/pages/wallet_page_parts.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/theme/app_colors.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/widgets/key_focus.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

// Renders at twice the asked size and marks the pixmap with ratio 2, so a 22 unit glyph has 44
// pixels a side and stays sharp on dense screens.
QIcon walletGlyphIcon(WalletGlyph glyph, const QColor& color, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintWalletGlyph(painter, QRectF(0, 0, size * 2, size * 2), glyph, color);
    painter.end();
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

}  // namespace

WalletPageBar::WalletPageBar(const QString& title, const QColor& background, const QColor& foreground,
                             QWidget* parent)
    : QWidget(parent), m_background(background) {
    setObjectName(u"WalletPageBar"_s);
    setFixedHeight(56);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    m_back = makeWalletGlyphButton(WalletGlyph::backArrow, foreground, 22, this);
    m_back->setObjectName(u"backButton"_s);
    setAccessibleNameTexts(m_back, u"Back"_s, u"返回"_s, u"返回"_s);
    m_back->setFixedSize(40, 40);
    // The bar never closes anything itself; it passes the click on as a signal.
    connect(m_back, &QPushButton::clicked, this, &WalletPageBar::backRequested);
    m_title = new QLabel(title, this);
    m_title->setObjectName(u"pageTitle"_s);
    m_title->setAlignment(Qt::AlignCenter);
    QFont font = m_title->font();
    font.setPixelSize(17);
    font.setWeight(QFont::DemiBold);
    m_title->setFont(font);
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, foreground);
    m_title->setPalette(palette);
    m_title->setStyleSheet(u"color: %1;"_s.arg(foreground.name()));
    layout->addWidget(m_back);
    layout->addWidget(m_title, 1);
    layout->addSpacing(40);  // keeps the title centred against the arrow
}

QString WalletPageBar::title() const {
    return m_title->text();
}

void WalletPageBar::setTitle(const QString& title) {
    m_title->setText(title);
}

void WalletPageBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The colour is looked up at each paint when none was given, so the next repaint picks up a
    // theme change.
    painter.fillRect(rect(), m_background.isValid() ? m_background : AppColors::primaryFor(this));
}

WalletSpinner::WalletSpinner(int diameter, QColor color, QWidget* parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_color(color)
    , m_turn(new ClockAnimation(1000ms, QEasingCurve::Linear, this)) {
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // QWidget::update has several overloads; qOverload<>() picks the one without arguments, which
    // repaints the whole arc at each tick.
    connect(m_turn, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

WalletSpinner::~WalletSpinner() = default;

void WalletSpinner::setColor(const QColor& color) {
    m_color = color;
    update();
}

// Starting here and stopping in hideEvent means a hidden spinner causes no ticks or repaints, so
// callers need only toggle its visibility.
void WalletSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_turn->repeat();
}

void WalletSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_turn->stop();
}

void WalletSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color.isValid() ? m_color : AppColors::primaryFor(this);
    // A tenth of the diameter but at least 2: a diameter of 20 gives 2, and 40 gives 4.
    const qreal pen = qMax(2.0, m_diameter / 10.0);
    painter.setPen(QPen(color, pen, Qt::SolidLine, Qt::RoundCap));
    // The stroke is centred on the arc's path, so the box is pulled in by the pen width to keep
    // the round ends inside the widget.
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // drawArc counts in sixteenths of a degree and positive angles run anticlockwise, so the minus
    // sign turns the arc clockwise. A value of 0.25 gives -1440, a quarter turn; the remainder
    // keeps the start within one turn.
    const int start = int(-m_turn->value() * 360.0 * 16.0) % (360 * 16);
    painter.drawArc(box, start, 270 * 16);
}

QPushButton* makeWalletGlyphButton(WalletGlyph glyph, const QColor& color, int glyphSize, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // A Tab stop, ringed by keys; a click leaves the focus where it is.
    makeKeyPressable(button, [button] { button->click(); });
    button->setIcon(walletGlyphIcon(glyph, color, glyphSize));
    button->setIconSize(QSize(glyphSize, glyphSize));
    button->setStyleSheet(u"QPushButton { border: none; background: transparent; }"_s);
    return button;
}

// Does nothing when the container has no router or the router has nothing to pop, so a page shown
// outside the router can call it too.
void popWalletPage(ProviderContainer& container) {
    if (!container.exists(appRouterProvider)) {
        return;
    }
    router::Router& router = container.read(appRouterProvider);
    if (router.canPop()) {
        router.pop();
    }
}

}  // namespace zuvaro::app

#include "moc_wallet_page_parts.cpp"
