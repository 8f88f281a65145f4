/*
 * Draws the top of the chat list: a fixed-height header with a centred title and a two-button
 * pill, and below it in the code a field that looks like a search input but acts as one large
 * button. The icons and the spinner are painted by hand with one shared round-ended pen. Data
 * comes in through setTitle(), setText() and setDark(), which push it to child widgets or store it
 * and ask for a repaint. Control goes out as signals: the header emits createPressed and
 * composePressed, the field emits tapped, and what they open is left to the receiver.
 */
#include "app/features/chat_list/pages/chat_page_header.h"

#include "app/core/theme/app_colors.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/widgets/key_focus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Duration of one full turn of the spinner; with the linear curve its speed stays even across the
// turn.
constexpr std::chrono::milliseconds kSpinnerTurn{900};

// Width is in painter units, so an icon that scales its painter scales the stroke with it.
QPen iconPen(const QColor& color, qreal width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Wraps a hand-painted icon widget in a flat button. The icon may arrive without a parent: adding
// it to the button's layout makes the button its owner.
QToolButton* iconButton(const QString& objectName, QWidget* icon, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // A tool button keeps to its size hint by default; expanding lets the two buttons share the
    // pill, so the whole half is clickable and not just the icon.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    button->setStyleSheet(u"QToolButton { border: none; background: transparent; }"_s);
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(icon, 0, Qt::AlignCenter);
    // Without this the icon, lying on top of the button, would be the target of clicks at its
    // centre.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    return button;
}

}  // namespace

ComposeOutlineIcon::ComposeOutlineIcon(QColor color, QWidget* parent) : QWidget(parent), m_color(color) {
    setObjectName(u"ComposeOutlineIcon"_s);
    setFixedSize(kSize, kSize);
}

void ComposeOutlineIcon::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

// The shapes are laid out on a 23-unit grid and scaled to the widget, so coordinates here are grid
// units and not pixels.
void ComposeOutlineIcon::paintEvent(QPaintEvent*) {
    ++m_paints;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal scale = qMin(width(), height()) / 23.0;
    painter.scale(scale, scale);
    painter.setPen(iconPen(m_color, 1.7));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(4.3, 5.2, 12.8, 13.6), 2.2, 2.2);
    QPainterPath pencil;
    pencil.moveTo(10.1, 15.5);
    pencil.lineTo(17.5, 8.1);
    pencil.lineTo(20.0, 10.6);
    pencil.lineTo(12.6, 18.0);
    pencil.lineTo(9.7, 18.6);
    pencil.closeSubpath();
    painter.drawPath(pencil);
    painter.drawLine(QPointF(16.4, 9.2), QPointF(18.9, 11.7));
    painter.drawLine(QPointF(7.0, 8.7), QPointF(13.0, 8.7));
    painter.drawLine(QPointF(7.0, 12.0), QPointF(11.2, 12.0));
}

AddCircleIcon::AddCircleIcon(QColor color, QWidget* parent) : QWidget(parent), m_color(color) {
    setObjectName(u"AddCircleIcon"_s);
    setFixedSize(kSize, kSize);
}

void AddCircleIcon::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

// Same approach on a 24-unit grid: the circle of radius 9 around (12, 12) spans 3 to 21, which
// leaves room for the stroke.
void AddCircleIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal scale = qMin(width(), height()) / 24.0;
    painter.scale(scale, scale);
    painter.setPen(iconPen(m_color, 1.7));
    painter.drawEllipse(QPointF(12, 12), 9, 9);
    painter.drawLine(QPointF(12, 7.5), QPointF(12, 16.5));
    painter.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
}

SmallSpinner::SmallSpinner(QWidget* parent)
    : QWidget(parent), m_turn(new ClockAnimation(kSpinnerTurn, QEasingCurve::Linear, this)) {
    setObjectName(u"RefreshingSpinner"_s);
    setFixedSize(kSize, kSize);
    // update() is overloaded, so the version without arguments has to be picked explicitly; each
    // animation step then schedules a repaint.
    connect(m_turn, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

// The animation is tied to visibility: it starts here, is handed its current value, and stops in
// hideEvent(), so a hidden spinner causes no repaints.
void SmallSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_turn->repeat(m_turn->value());
}

void SmallSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_turn->stop();
}

void SmallSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Looked up at each paint, so the spinner needs no setDark() of its own.
    const QColor color = AppColors::primaryFor(this);
    painter.setPen(iconPen(color, 2.0));
    // The pen is 2 wide and reaches 1 beyond the arc's path; the 1.5 inset keeps the stroke and
    // its smoothing inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // Qt measures arcs in sixteenths of a degree, counter-clockwise, so the minus sign makes the
    // turn clockwise. A value of 0.25 gives -1440, a quarter turn; the arc itself covers 270
    // degrees.
    const int start = int(-m_turn->value() * 360.0 * 16);
    painter.drawArc(box, start, 270 * 16);
}

ChatPageHeader::ChatPageHeader(QWidget* parent) : QWidget(parent) {
    setObjectName(u"ChatPageHeader"_s);
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(0);

    // The title sits in the middle of the whole header; the pill is laid over the right side.
    auto* titleBox = new QWidget(this);
    auto* titleRow = new QHBoxLayout(titleBox);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    titleRow->addStretch(1);
    ui_.spinner = new SmallSpinner(titleBox);
    // A hidden widget takes no room in the layout, so the title is centred alone until setTitle()
    // shows the spinner; then the pair is centred together.
    ui_.spinner->hide();
    titleRow->addWidget(ui_.spinner, 0, Qt::AlignVCenter);
    ui_.title = new QLabel(titleBox);
    ui_.title->setObjectName(u"ChatPageTitle"_s);
    QFont font = ui_.title->font();
    font.setPixelSize(18);
    font.setWeight(QFont::DemiBold);
    ui_.title->setFont(font);
    titleRow->addWidget(ui_.title, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    row->addSpacing(kPillWidth);  // balances the pill, so the title is centred
    row->addWidget(titleBox, 1);

    ui_.pill = new QWidget(this);
    ui_.pill->setObjectName(u"ChatHeaderPill"_s);
    ui_.pill->setFixedSize(kPillWidth, kPillHeight);
    // Lets a plain QWidget paint the background that setDark() gives it by style sheet; the
    // divider needs the same.
    ui_.pill->setAttribute(Qt::WA_StyledBackground);
    auto* pillRow = new QHBoxLayout(ui_.pill);
    pillRow->setContentsMargins(0, 0, 0, 0);
    pillRow->setSpacing(0);
    ui_.createIcon = new AddCircleIcon(iconColor(false));
    ui_.create = iconButton(u"ChatCreateButton"_s, ui_.createIcon, ui_.pill);
    ui_.composeIcon = new ComposeOutlineIcon(iconColor(false));
    ui_.compose = iconButton(u"ChatComposeButton"_s, ui_.composeIcon, ui_.pill);
    // Icons only: a screen reader reads what each opens (the create menu, the user search).
    setAccessibleNameTexts(ui_.create, u"Create"_s, u"新建"_s, u"建立"_s);
    setAccessibleNameTexts(ui_.compose, u"Search Users"_s, u"搜索用户"_s, u"搜尋用戶"_s);
    clickOnReturn(ui_.create);
    clickOnReturn(ui_.compose);
    ui_.divider = new QWidget(ui_.pill);
    ui_.divider->setObjectName(u"ChatHeaderPillDivider"_s);
    ui_.divider->setFixedSize(1, 18);
    ui_.divider->setAttribute(Qt::WA_StyledBackground);
    pillRow->addWidget(ui_.create, 1);
    pillRow->addWidget(ui_.divider, 0, Qt::AlignVCenter);
    pillRow->addWidget(ui_.compose, 1);
    row->addWidget(ui_.pill, 0, Qt::AlignVCenter);

    connect(ui_.create, &QToolButton::clicked, this, &ChatPageHeader::createPressed);
    connect(ui_.compose, &QToolButton::clicked, this, &ChatPageHeader::composePressed);
    // Must come last, since it uses the icons, pill, divider and title created above. The icons
    // already have the light colour, so this mainly sets the style sheets and the title's palette.
    setDark(false);
}

// Showing or hiding the spinner also starts or stops its animation through its show and hide
// events. Both texts are passed on each call, and `refreshing` picks the one shown.
void ChatPageHeader::setTitle(bool refreshing, const QString& title, const QString& refreshingText) {
    ui_.spinner->setVisible(refreshing);
    ui_.title->setText(refreshing ? refreshingText : title);
}

void ChatPageHeader::setDark(bool dark) {
    const QColor icon = iconColor(dark);
    ui_.createIcon->setColor(icon);
    ui_.composeIcon->setColor(icon);
    // The fills are translucent, so the header's background shows through: alpha 26 of 255 is
    // about 10 % white in dark mode, 13 about 5 % black in light mode.
    const QColor fill = dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 13);
    const QColor line = dark ? QColor(255, 255, 255, 46) : QColor(0, 0, 0, 31);
    // The HexArgb form keeps the alpha, which the default colour name drops: white at alpha 26
    // becomes #1affffff. The id selector keeps the fill off the buttons inside the pill, and a
    // radius of half the height rounds its ends fully.
    ui_.pill->setStyleSheet(u"#ChatHeaderPill { background: %1; border-radius: %2px; }"_s.arg(
        fill.name(QColor::HexArgb), QString::number(kPillHeight / 2)));
    ui_.divider->setStyleSheet(u"background: %1;"_s.arg(line.name(QColor::HexArgb)));
    QPalette palette = ui_.title->palette();
    palette.setColor(QPalette::WindowText,
                     AppColors::textPrimaryFor(dark ? Brightness::dark : Brightness::light));
    ui_.title->setPalette(palette);
}

// Tests the spinner's own hidden flag rather than isVisible(), which would be false whenever the
// header itself is not on screen.
bool ChatPageHeader::showsSpinner() const {
    return !ui_.spinner->isHidden();
}

QString ChatPageHeader::titleText() const {
    return ui_.title->text();
}

QColor ChatPageHeader::iconColor(bool dark) {
    return dark ? QColor(Qt::white) : QColor(0x42, 0x42, 0x42);
}

ChatSearchField::ChatSearchField(QWidget* parent) : QWidget(parent) {
    setObjectName(u"ChatSearchField"_s);
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    // A Tab stop that opens the search as a tap does (a reader's press too); a click leaves the
    // focus where it is.
    setAccessibleTap(this, [this] { Q_EMIT tapped(); });
    makeKeyPressable(this);
}

// The hint is painted, not held by a child label, so it is also set as the accessible name to let
// a screen reader read it.
void ChatSearchField::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    update();
}

void ChatSearchField::setDark(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    update();
}

void ChatSearchField::mousePressEvent(QMouseEvent* event) {
    // Accepting the press also makes Qt deliver the matching release to this widget, which
    // mouseReleaseEvent() relies on.
    event->accept();  // the field takes the click (the page does not unfocus for it)
}

// The tap fires on release, for the left button and inside the field; dragging off before letting
// go cancels it.
void ChatSearchField::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void ChatSearchField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Brightness brightness = m_dark ? Brightness::dark : Brightness::light;
    // The rounded shape is smaller than the widget, but the margins around it still react to
    // clicks, because the release is tested against the full rect().
    const QRectF field = QRectF(rect()).adjusted(16, 4, -16, -4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::inputBackgroundFor(brightness));
    painter.drawRoundedRect(field, field.height() / 2, field.height() / 2);
    const QColor hint = AppColors::textTertiaryFor(brightness);
    // The search mark: a lens and its handle.
    const QPointF centre(field.left() + 22, field.center().y() - 1);
    painter.setPen(iconPen(hint, 1.6));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, 6, 6);
    // The handle starts at (4.3, 4.3), about 6.1 from the centre, so it just meets the rim of the
    // lens with radius 6.
    painter.drawLine(centre + QPointF(4.3, 4.3), centre + QPointF(8, 8));
    QFont font = painter.font();
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(hint);
    painter.drawText(field.adjusted(40, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

}  // namespace zuvaro::app

#include "moc_chat_page_header.cpp"
