/*
 * Paints and runs the small controls of the profile editor: the tappable rows, the mark beside the
 * username and the question before a username change. The rows and the mark keep only what they
 * must show, so a setter stores the new value and asks for a repaint, and the paint handler works
 * out all positions from the current size. The question lives on an overlay layer over a blurred
 * picture of that layer, follows its size through an event filter and reports through one signal.
 * Button, barrier and Escape all end in the same answer method, which lets just the first answer
 * through.
 */
#include "app/features/settings/pages/profile_editor_views.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/shared/views/backdrop_blur.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/avatar/progress_ring.h"
#include "app/shared/widgets/glyphs.h"
#include "app/shared/widgets/overlay_layer.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Qt sends the release to the widget that took the press even when the pointer has left it. The
// rectangle test therefore lets a user cancel a tap by dragging off the row before letting go, and
// other mouse buttons never count.
bool releasedInside(const QWidget* widget, const QMouseEvent* event) {
    return event->button() == Qt::LeftButton && widget->rect().contains(event->position().toPoint());
}

// What of these is drawn from the application's glyphs.
std::optional<AppGlyph> sharedProfileEditorGlyph(ProfileGlyph value) {
    // The default covers moon, the one value painted by hand below. It also takes in a value added
    // to the enum later: without a case here or in paintProfileGlyph such a glyph draws nothing,
    // and the compiler gives no warning.
    switch (value) {
        case ProfileGlyph::camera:
            return AppGlyph::camera;
        case ProfileGlyph::photo:
            return AppGlyph::photo;
        case ProfileGlyph::deleteBin:
            return AppGlyph::trash;
        case ProfileGlyph::copy:
            return AppGlyph::copy;
        case ProfileGlyph::close:
            return AppGlyph::close;
        case ProfileGlyph::scanner:
            return AppGlyph::scanner;
        case ProfileGlyph::personAdd:
            return AppGlyph::personAdd;
        default:
            return std::nullopt;
    }
}

}  // namespace

// Tries the application's glyphs first and returns before the painter is touched. Only a glyph
// without a counterpart there goes through the drawing code below, which works in fractions of the
// shorter side of the box, so that it scales with the box and stays centred in one that is not
// square.
void paintProfileGlyph(QPainter& painter, ProfileGlyph glyph, const QRectF& box, const QColor& color) {
    if (const std::optional<AppGlyph> shared = sharedProfileEditorGlyph(glyph)) {
        paintGlyph(painter, box, *shared, color, glyphStrokeAtLeast(qMin(box.width(), box.height()), 1.4));
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(box.width(), box.height());
    const QPointF c = box.center();
    // The stroke is 9 % of the side but never thinner than 1.4: a side of 22 gives 1.98, while a
    // side of 12 would give 1.08 and is raised to 1.4.
    QPen pen = settingsGlyphPen(color, qMax<qreal>(1.4, s * 0.09));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Maps an offset from the centre, in fractions of the side, to painter coordinates. With a
    // side of 22, at(0.16, -0.12) lies 3.52 to the right of the centre and 2.64 above it, because
    // y grows downwards.
    const auto at = [&](qreal x, qreal y) { return QPointF(c.x() + x * s, c.y() + y * s); };
    switch (glyph) {
        default:
            break;  // drawn from the application's glyphs
        case ProfileGlyph::moon: {
            QPainterPath moon;
            // The crescent is a full disc minus a smaller one moved up and to the right. It is a
            // filled shape, so the outline pen set above is replaced by the brush; leaving the pen
            // on would thicken the thin tips.
            moon.addEllipse(at(0, 0), s * 0.34, s * 0.34);
            QPainterPath bite;
            bite.addEllipse(at(0.16, -0.12), s * 0.28, s * 0.28);
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawPath(moon.subtracted(bite));
            break;
        }
    }
    // Pairs with the save above, so the caller gets back its own pen, brush and render hints.
    painter.restore();
}

// ---- action item ------------------------------------------------------------------------------

ProfileActionItem::ProfileActionItem(Icon icon, const QColor& tile, const QString& label, bool dark,
                                     QWidget* parent)
    : QWidget(parent), m_icon(std::move(icon)), m_tile(tile), m_label(label), m_dark(dark) {
    setObjectName(u"profileActionItem"_s);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(52);
    setAccessibleName(label);
}

// The label is held twice, as the painted text and as the accessible name, and both must change
// together or a screen reader would go on announcing the old language.
void ProfileActionItem::setLabel(const QString& label) {
    m_label = label;
    setAccessibleName(label);
    update();
}

// The width is only a wish, since the row is painted to whatever width the layout gives it. The
// height matches the minimum set in the constructor.
QSize ProfileActionItem::sizeHint() const {
    return {320, 52};
}

void ProfileActionItem::mouseReleaseEvent(QMouseEvent* event) {
    if (releasedInside(this, event)) {
        Haptics::selectionClick();
        Q_EMIT tapped();
    }
}

void ProfileActionItem::setDark(bool dark) {
    m_dark = dark;
    update();
}

// Everything hangs on the tile, which is centred vertically: in a row 52 high it starts at 11. The
// colours are looked up on each paint from the dark flag, so setDark needs no more than a repaint.
void ProfileActionItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Brightness brightness = m_dark ? Brightness::dark : Brightness::light;
    const QRectF square(16, (height() - 30) / 2.0, 30, 30);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_tile);
    painter.drawRoundedRect(square, 8, 8);
    // An empty function is allowed and leaves the plain tile. The margin of 6 on each side turns
    // the 30 pixel tile into an 18 pixel icon box.
    if (m_icon)
        m_icon(painter, square.adjusted(6, 6, -6, -6), Qt::white);
    QFont font = painter.font();
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(AppColors::textPrimaryFor(brightness));
    // The tile ends at 46, so the text starts at 60. In a row 320 wide it gets 220 pixels and
    // stops at 280, short of the chevron that starts at 286. A longer label is cut with an
    // ellipsis to fit this width.
    const QRectF text(square.right() + 14, 0, width() - square.right() - 14 - 40, height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(m_label, Qt::ElideRight, int(text.width())));
    paintSettingsGlyph(painter, SettingsGlyph::chevron, QRectF(width() - 34, (height() - 18) / 2.0, 18, 18),
                       AppColors::textTertiaryFor(brightness));
}

// ---- sheet item -------------------------------------------------------------------------------

ProfileSheetItem::ProfileSheetItem(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    setObjectName(u"profileSheetItem"_s);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(54);
    setAccessibleName(m_options.label);
}

// The destructive red wins over the theme and is the same in light and dark. The icon is painted
// with this colour too, so it always matches its label.
QColor ProfileSheetItem::textColor() const {
    if (m_options.destructive)
        return QColor::fromRgba(0xFFE53935);
    return AppColors::textPrimaryFor(m_options.dark ? Brightness::dark : Brightness::light);
}

QSize ProfileSheetItem::sizeHint() const {
    return {320, 54};
}

void ProfileSheetItem::mouseReleaseEvent(QMouseEvent* event) {
    if (releasedInside(this, event)) {
        Haptics::selectionClick();
        Q_EMIT tapped();
    }
}

// Icon and label are centred as one group, not the label alone. In a row 320 wide, a label of 100
// with an icon takes 22 + 10 + 100 = 132, so the icon starts at 94 and the text at 126.
void ProfileSheetItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = textColor();
    QFont font = painter.font();
    font.setPixelSize(17);
    font.setWeight(m_options.bold ? QFont::Bold : QFont::Normal);
    painter.setFont(font);
    painter.setPen(color);
    // Must be measured after the font has been set on the painter, because size and weight both
    // change the advance width.
    const int textWidth = painter.fontMetrics().horizontalAdvance(m_options.label);
    // Without an icon both its side and the gap are zero, which centres the bare label with the
    // same formula.
    const int iconSide = m_options.icon ? 22 : 0;
    const int gap = m_options.icon ? 10 : 0;
    const int left = (width() - textWidth - iconSide - gap) / 2;
    if (m_options.icon)
        paintProfileGlyph(painter, *m_options.icon,
                          QRectF(left, (height() - iconSide) / 2.0, iconSide, iconSide), color);
    // The two extra pixels give the text some slack, as the measured advance is a whole number and
    // glyphs may reach slightly beyond it.
    painter.drawText(QRect(left + iconSide + gap, 0, textWidth + 2, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, m_options.label);
}

// ---- username status mark ---------------------------------------------------------------------

UsernameStatusMark::UsernameStatusMark(QWidget* parent)
    : QWidget(parent)
    , m_spinner(new ProgressRing(16, QColor::fromRgba(0xFF8E8E93), this))
    , m_scale(new ClockAnimation(kScaleIn, QEasingCurve::OutBack, this)) {
    setObjectName(u"usernameStatusMark"_s);
    setFixedSize(22, 22);
    // An offset of 3 centres the 16 pixel ring in the 22 pixel mark (3 + 16 + 3). The fixed outer
    // size keeps the username row from shifting when the state changes.
    m_spinner->move(3, 3);
    m_spinner->hide();
    connect(m_scale, &ClockAnimation::valueChanged, this, [this] { update(); });
}

// A repeated state is ignored. The page sets the state again on many occasions, and without this
// check each of them would restart the growing of a check that is already shown.
void UsernameStatusMark::setState(State state) {
    if (state == m_state)
        return;
    m_state = state;
    m_spinner->setVisible(state == State::checking);
    if (state == State::available) {
        // Starts from zero each time, so the check grows again after every new successful lookup.
        // The cross skips the animation and stands at full size at once.
        m_scale->setValue(0);
        m_scale->animateTo(1);
    } else {
        m_scale->setValue(state == State::unavailable ? 1 : 0);
    }
    update();
}

qreal UsernameStatusMark::scale() const {
    return m_scale->value();
}

// The spinner is a child widget and paints itself, so checking needs nothing here, just like none.
void UsernameStatusMark::paintEvent(QPaintEvent*) {
    if (m_state != State::available && m_state != State::unavailable)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An easing curve may leave the range between 0 and 1, hence the guard against a negative
    // side. At scale 1 the disc is 20 wide, which leaves one pixel free on each side of the mark.
    const qreal side = 20 * qMax<qreal>(0, m_scale->value());
    const QRectF circle(QPointF(width() / 2.0 - side / 2, height() / 2.0 - side / 2), QSizeF(side, side));
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_state == State::available ? availableColor() : unavailableColor());
    painter.drawEllipse(circle);
    // The inset follows the disc, so the symbol grows with it: a side of 20 gives an inset of 4.4
    // and a symbol 11.2 wide.
    const QRectF inner = circle.adjusted(side * 0.22, side * 0.22, -side * 0.22, -side * 0.22);
    if (m_state == State::available)
        paintSettingsGlyph(painter, SettingsGlyph::check, inner, Qt::white);
    else
        paintProfileGlyph(painter, ProfileGlyph::close, inner, Qt::white);
}

// ---- username change confirmation ---------------------------------------------------------------

UsernameChangeConfirm::UsernameChangeConfirm(QWidget* context, const QString& newUsername)
    : QWidget(overlayLayerFor(context)), m_window(parentWidget()) {
    // The parent is the overlay layer found for the context, not the context itself. The question
    // therefore covers the whole layer and is not deleted together with the widget that asked.
    QWidget* window = m_window;
    setObjectName(u"usernameChangeConfirm"_s);
    setAccessibleName(pickText(u"Confirm change"_s, u"确认修改"_s, u"確認修改"_s));
    setFocusPolicy(Qt::StrongFocus);
    // The picture has to be taken while this widget is still hidden, otherwise it would show up in
    // its own background. A layer without a size yields no picture, and paintEvent then draws just
    // the dimming.
    if (window->width() > 0 && window->height() > 0)
        m_backdrop = blurMenuBackdrop(window->grab().toImage(), 12);
    const bool dark = AppColors::brightnessOf(window) == Brightness::dark;
    m_card = new QWidget(this);
    m_card->setObjectName(u"usernameChangeCard"_s);
    m_card->setAttribute(Qt::WA_StyledBackground);
    // The colour is written with its alpha part, since the short form of the name would lose the
    // 0.92 and make the card opaque. The selector names the card's object so that the labels and
    // buttons inside do not inherit the background.
    QColor cardColor = AppColors::cardFor(window);
    cardColor.setAlphaF(0.92);
    m_card->setStyleSheet(u"#usernameChangeCard { background: %1; border-radius: 18px; }"_s.arg(
        cardColor.name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);
    auto* warning = new QLabel(m_card);
    warning->setObjectName(u"usernameChangeWarning"_s);
    // Drawn at twice the size for sharp edges: 88 by 88 real pixels, which the device pixel ratio
    // of 2 turns into a canvas of 44 by 44 for the coordinates below.
    QImage sign(QSize(44, 44) * 2, QImage::Format_ARGB32_Premultiplied);
    sign.setDevicePixelRatio(2);
    // A new QImage holds undefined pixels, so it must be cleared before anything translucent is
    // painted on it.
    sign.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is converted to a pixmap below.
        QPainter painter(&sign);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withOpacity(warningColor(), 0.15));
        painter.drawEllipse(QRectF(0, 0, 44, 44));
        QPainterPath triangle;
        triangle.moveTo(22, 10);
        triangle.lineTo(34, 32);
        triangle.lineTo(10, 32);
        triangle.closeSubpath();
        painter.setBrush(warningColor());
        painter.drawPath(triangle);
        painter.setPen(settingsGlyphPen(Qt::white, 2.2));
        painter.drawLine(QPointF(22, 17), QPointF(22, 24));
        painter.drawPoint(QPointF(22, 28.5));
    }
    warning->setPixmap(QPixmap::fromImage(sign));
    column->addWidget(warning, 0, Qt::AlignHCenter);
    auto* title = new QLabel(
        pickText(u"Confirm username change?"_s, u"确认修改用户名？"_s, u"確認修改使用者名稱？"_s), m_card);
    title->setObjectName(u"usernameChangeTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setStyleSheet(u"color: %1; font-size: 18px; font-weight: 600;"_s.arg(
        AppColors::textPrimaryFor(dark ? Brightness::dark : Brightness::light).name()));
    column->addWidget(title);
    const QString body = pickText(u"After changing your username, your login account will change as well."_s,
                                  u"修改用户名后，您的登录账号也会随之改变。"_s,
                                  u"修改使用者名稱後，您的登入帳號也會隨之改變。"_s) +
                         u"\n\n"_s + pickText(u"New username"_s, u"新用户名"_s, u"新使用者名稱"_s) +
                         u": @"_s + newUsername;
    m_body = new QLabel(body, m_card);
    m_body->setObjectName(u"usernameChangeBody"_s);
    m_body->setAlignment(Qt::AlignCenter);
    m_body->setWordWrap(true);
    // The new name comes from an input field. With plain text its characters are shown as typed
    // instead of being taken for markup, and the blank line in the text is kept.
    m_body->setTextFormat(Qt::PlainText);
    m_body->setStyleSheet(u"color: %1; font-size: 14px;"_s.arg(
        AppColors::textSecondaryFor(dark ? Brightness::dark : Brightness::light).name()));
    column->addWidget(m_body);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* cancel = new QPushButton(pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), m_card);
    cancel->setObjectName(u"usernameChangeCancel"_s);
    cancel->setMinimumHeight(44);
    // The plain answer: the input fill and the text colour, so that only Confirm wears the primary.
    cancel->setStyleSheet(
        u"QPushButton { background: %1; color: %2; border: none; border-radius: 10px; }"_s.arg(
            AppColors::inputBackgroundFor(window).name(), AppColors::textPrimaryFor(window).name()));
    auto* confirm = new QPushButton(pickText(u"Confirm"_s, u"确认修改"_s, u"確認修改"_s), m_card);
    confirm->setObjectName(u"usernameChangeConfirmButton"_s);
    confirm->setMinimumHeight(44);
    confirm->setStyleSheet(
        u"QPushButton { background: %1; color: %2; border: none; border-radius: 10px; }"_s.arg(
            AppColors::primaryFor(window).name(), AppColors::onPrimaryFor(window).name()));
    buttons->addWidget(cancel, 1);
    buttons->addWidget(confirm, 1);
    column->addLayout(buttons);
    m_cancel = cancel;
    m_confirm = confirm;
    connect(cancel, &QPushButton::clicked, this, [this] { answer(false); });
    connect(confirm, &QPushButton::clicked, this, [this] { answer(true); });
    // From here on a resize of the layer reaches eventFilter. The first placing is done by hand
    // before the widget is shown, so it never appears at a wrong size, and taking the focus is
    // what brings Escape to keyPressEvent.
    window->installEventFilter(this);
    place();
    show();
    raise();
    setFocus();
}

// Covers an end without an answer, for example when the layer deletes its children. The layer may
// be gone by then, which the guarded pointer reveals.
UsernameChangeConfirm::~UsernameChangeConfirm() {
    if (m_window)
        m_window->removeEventFilter(this);
}

QString UsernameChangeConfirm::bodyText() const {
    return m_body->text();
}

// The order matters. The flag is set first, so a second call made while the signal is being
// handled returns at once; hiding comes before the signal, so receivers run with the question off
// the screen. Deletion is deferred because this often runs inside the click of one of its own
// buttons, which must outlive its signal.
void UsernameChangeConfirm::answer(bool confirmed) {
    if (m_answered)
        return;
    m_answered = true;
    if (m_window)
        m_window->removeEventFilter(this);
    hide();
    Q_EMIT answered(confirmed);
    deleteLater();
}

// Runs once at the start and after each resize of the layer. The widget takes the layer's size
// first, because the centring at the end uses it.
void UsernameChangeConfirm::place() {
    if (!m_window)
        return;
    setGeometry(m_window->rect());
    // The card takes 80 % of the layer but at most 360: a layer 400 wide gives 320, one 600 wide
    // gives 360.
    const int width = qMin(360, qRound(m_window->width() * 0.8));
    m_card->setFixedWidth(width);
    // The labels wrap, so the height depends on the width chosen above. A layout that has no such
    // dependence reports no positive height, and the size hint stands in.
    const int height =
        m_card->heightForWidth(width) > 0 ? m_card->heightForWidth(width) : m_card->sizeHint().height();
    m_card->setFixedHeight(height);
    m_card->move((this->width() - width) / 2, (this->height() - height) / 2);
}

// The picture is stretched to the current size, as it is taken just once and not renewed on a
// resize. The black on top has an alpha of 102 out of 255, that is 40 %.
void UsernameChangeConfirm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_backdrop.isNull())
        painter.drawImage(rect(), m_backdrop);
    painter.fillRect(rect(), QColor(0, 0, 0, 102));
}

// Presses on the card's labels and margins are passed up to this widget too, so the position
// decides and not the mere arrival of the event.
void UsernameChangeConfirm::mousePressEvent(QMouseEvent* event) {
    // The barrier: a click outside the card is a refusal.
    if (!m_card->geometry().contains(event->position().toPoint()))
        answer(false);
}

// Other keys go to the base class, so normal handling such as moving the focus goes on working.
void UsernameChangeConfirm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        answer(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Only watches: the event is passed on to the base class in every case, so the layer still handles
// its own resize.
bool UsernameChangeConfirm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == m_window.data())
        place();
    return QWidget::eventFilter(watched, event);
}

}  // namespace zuvaro::app

#include "moc_profile_editor_views.cpp"
