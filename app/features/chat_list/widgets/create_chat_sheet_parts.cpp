/*
 * Draws the small pieces the create sheets are made of: line icons, a spinner, the avatar well,
 * the public/private choice and the error bar. The widgets share one icon painter and look up most
 * of their colours while painting. The clickable ones report through signals and leave the
 * consequences to their owner: a click does not itself select an option, open a picker or remove
 * the bar. The two helpers at the end supply a divider and the colour format for style sheets.
 */
#include "app/features/chat_list/widgets/create_chat_sheet_parts.h"

#include "app/core/theme/app_colors.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "app/shared/widgets/glyphs.h"
#include "framework/clock.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace zuvaro::app {

namespace create_chat_icons {

namespace {

// The sheets' symbols that are the application's own glyphs; the megaphone stays the sheets' own.
std::optional<AppGlyph> sharedCreateChatGlyph(Glyph glyph) {
    // Names each glyph and has no default, so a compiler can warn when a new one is added without
    // a decision here.
    switch (glyph) {
        case Glyph::camera:
            return AppGlyph::camera;
        case Glyph::globe:
            return AppGlyph::globeParallels;
        case Glyph::lock:
            return AppGlyph::lock;
        case Glyph::search:
            return AppGlyph::search;
        case Glyph::group:
            return AppGlyph::group;
        case Glyph::check:
            return AppGlyph::check;
        case Glyph::close:
            return AppGlyph::close;
        case Glyph::qrScanner:
            return AppGlyph::scanner;
        case Glyph::megaphone:
            return std::nullopt;
    }
    // Reached only by a value outside the enumeration.
    return std::nullopt;
}

}  // namespace

// Shared glyphs are drawn by paintGlyph and return early; whatever has no shared glyph falls
// through to the megaphone. A second glyph of the sheets' own would therefore need its own branch,
// or it would come out as a megaphone.
void paint(QPainter& painter, const QRectF& box, Glyph glyph, const QColor& color, qreal stroke) {
    if (const std::optional<AppGlyph> shared = sharedCreateChatGlyph(glyph)) {
        paintGlyph(painter, box, *shared, color, stroke);
        if (glyph == Glyph::lock) {
            // The private group's lock shows its keyhole.
            const qreal side = qMin(box.width(), box.height());
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            // The dot is as wide as the stroke is on the 24-unit grid. In a 22-px box with stroke
            // 1.8 the radius is 0.825 px, and the centre lies about 14.2 px below the top.
            const qreal radius = stroke * side / 48.0;
            painter.drawEllipse(QPointF(box.center().x(), box.center().y() - side / 2 + 15.5 * side / 24.0),
                                radius, radius);
            painter.restore();
        }
        return;
    }
    // The megaphone, on the 24-unit grid.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // The scale applies to the pen too, so the stroke is given in grid units: 1.8 in a 32-px box
    // is drawn 2.4 px wide. A box that is not square would stretch the horn.
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    QPainterPath horn;
    // The horn is symmetric about y = 12, the middle of the grid; the two short lines after it add
    // the handle below and the sound mark on the right.
    horn.moveTo(4, 9.5);
    horn.lineTo(9, 9.5);
    horn.lineTo(17, 5);
    horn.lineTo(17, 19);
    horn.lineTo(9, 14.5);
    horn.lineTo(4, 14.5);
    horn.closeSubpath();
    painter.drawPath(horn);
    painter.drawLine(QPointF(7, 14.5), QPointF(8.5, 19.5));
    painter.drawLine(QPointF(19.5, 12), QPointF(21.5, 12));
    painter.restore();
}

}  // namespace create_chat_icons

// ---- spinner -----------------------------------------------------------------------------

SheetSpinner::SheetSpinner(int diameter, QWidget* parent)
    : QWidget(parent), m_diameter(diameter), m_timer(new ClockTimer(this)) {
    setFixedSize(diameter, diameter);
    // 30 degrees every 50 ms makes twelve steps, or 600 ms, for a full turn.
    m_timer->setInterval(50);
    connect(m_timer, &ClockTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void SheetSpinner::setColor(const QColor& color) {
    m_color = color;
    update();
}

QSize SheetSpinner::sizeHint() const {
    return {m_diameter, m_diameter};
}

// The timer runs only while the ring is visible, so a spinner on a hidden page of a stack causes
// no wake-ups or repaints.
void SheetSpinner::showEvent(QShowEvent* event) {
    m_timer->start();
    QWidget::showEvent(event);
}

void SheetSpinner::hideEvent(QHideEvent* event) {
    m_timer->stop();
    QWidget::hideEvent(event);
}

void SheetSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 16-px ring gets a 1.6-px line; below 15 px the minimum of 1.5 applies, so that the line
    // does not get too faint.
    const qreal stroke = std::max(1.5, m_diameter / 10.0);
    // Until setColor is given a valid colour, the primary colour is looked up at each paint and so
    // follows the theme.
    const QColor color = m_color.isValid() ? m_color : AppColors::primaryFor(this);
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    // The pen reaches half its width beyond the arc, so without this inset the ring would be cut
    // at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The minus sign makes the
    // ring turn clockwise, and the 270-degree span leaves a quarter open so that the turning
    // shows.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

// ---- avatar well -------------------------------------------------------------------------

AvatarPickButton::AvatarPickButton(int side, bool circle, create_chat_icons::Glyph glyph, QWidget* parent)
    : QWidget(parent), m_side(side), m_circle(circle), m_glyphSide(circle ? 32 : 28), m_glyph(glyph) {
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
}

// An empty path clears the picture. If the file cannot be read the image is null, so the well goes
// back to its glyph and hasImage is false, although imagePath still returns the path.
void AvatarPickButton::setImagePath(const QString& path) {
    m_path = path;
    QImageReader reader(path);
    // Applies the orientation stored in the file; without it, photos taken with a turned camera
    // could appear on their side.
    reader.setAutoTransform(true);
    m_image = path.isEmpty() ? QImage() : reader.read();
    update();
}

QSize AvatarPickButton::sizeHint() const {
    return {m_side, m_side};
}

void AvatarPickButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    const QRectF box(rect());
    if (m_circle)
        shape.addEllipse(box);
    else
        shape.addRoundedRect(box, 12, 12);
    if (!m_image.isNull()) {
        painter.setClipPath(shape);
        // Cover: fill the well, cut what is left over.
        const QSize scaled = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        // The offsets go negative on the side that is too long, which centres the cut. In an 80-px
        // well an 800 by 600 picture scales to 106 by 80 and starts at x = -13.
        const QRect target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                           scaled.height());
        painter.drawImage(target, m_image);
        return;
    }
    painter.fillPath(shape, AppColors::primaryWithOpacity(this, 0.15));
    const qreal g = m_glyphSide;
    create_chat_icons::paint(painter, QRectF((width() - g) / 2, (height() - g) / 2, g, g), m_glyph,
                             AppColors::linkFor(this));
}

// Accepted so that the press does not go on to the parent; the click itself is decided on release.
void AvatarPickButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void AvatarPickButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Letting go outside the well, or with another button, gives no click, so a press can still be
    // taken back by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

// ---- type option -------------------------------------------------------------------------

GroupTypeOption::GroupTypeOption(create_chat_icons::Glyph glyph, const QString& title,
                                 const QString& subtitle, QWidget* parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_title(new QLabel(title, this))
    , m_subtitle(new QLabel(subtitle, this)) {
    setCursor(Qt::PointingHandCursor);
    auto* text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(2);
    text->addWidget(m_title);
    text->addWidget(m_subtitle);
    auto* row = new QHBoxLayout(this);
    // Room for the 42-px circle on the left and the 22-px mark on the right.
    row->setContentsMargins(16 + 42 + 14, 10, 16 + 22 + 12, 10);
    row->addLayout(text, 1);
    m_subtitle->setWordWrap(true);
    // Leaves at least 11 px above and below the 42-px circle.
    setMinimumHeight(64);
    restyle();
}

QString GroupTypeOption::title() const {
    return m_title->text();
}

// Changes the drawing alone: no signal is sent and the other option is not told, so the owner has
// to set both options of a pair.
void GroupTypeOption::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

// The labels carry fixed colours in their style sheets and would keep the old theme's without
// this. The circle and the mark need nothing here, as they read their colours when painted.
void GroupTypeOption::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        restyle();
    QWidget::changeEvent(event);
}

void GroupTypeOption::restyle() {
    QFont title = font();
    title.setPixelSize(16);
    title.setWeight(QFont::Medium);
    m_title->setFont(title);
    QFont subtitle = font();
    subtitle.setPixelSize(14);
    m_subtitle->setFont(subtitle);
    // Set on the labels and not on this widget, where a new style sheet would bring another
    // StyleChange and call restyle again.
    m_title->setStyleSheet(
        QStringLiteral("color: %1;").arg(AppColors::textPrimaryFor(this).name(QColor::HexArgb)));
    m_subtitle->setStyleSheet(
        QStringLiteral("color: %1;").arg(AppColors::textSecondaryFor(this).name(QColor::HexArgb)));
}

// The positions must agree with the layout margins set in the constructor. The circle covers x 16
// to 58 and the text starts at 72; in a row 360 wide the text ends at 310 and the mark covers 322
// to 344.
void GroupTypeOption::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal cy = height() / 2.0;
    const QRectF circle(16, cy - 21, 42, 42);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_selected ? AppColors::primaryWithOpacity(this, 0.15)
                                : AppColors::inputBackgroundFor(this));
    painter.drawEllipse(circle);
    create_chat_icons::paint(painter, QRectF(circle.center().x() - 11, cy - 11, 22, 22), m_glyph,
                             m_selected ? AppColors::linkFor(this) : AppColors::textTertiaryFor(this));
    const QRectF mark(width() - 16 - 22, cy - 11, 22, 22);
    if (m_selected) {
        painter.setBrush(AppColors::primaryFor(this));
        painter.drawEllipse(mark);
        create_chat_icons::paint(painter, mark.adjusted(4, 4, -4, -4), create_chat_icons::Glyph::check,
                                 AppColors::onPrimaryFor(this), 3);
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(AppColors::textTertiaryFor(this), 2));
        // The 2-px pen is centred on the outline, so an inset of 1 gives the open ring the same
        // outer size as the filled mark.
        painter.drawEllipse(mark.adjusted(1, 1, -1, -1));
    }
}

void GroupTypeOption::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void GroupTypeOption::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

// ---- error bar ---------------------------------------------------------------------------

CreateSheetErrorBar::CreateSheetErrorBar(const QString& text, const QString& actionText, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(text, this)), m_close(new QPushButton(this)) {
    setObjectName(QStringLiteral("createSheetErrorBar"));
    m_label->setWordWrap(true);
    m_label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    QFont font = m_label->font();
    font.setPixelSize(14);
    m_label->setFont(font);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(8);
    row->addWidget(m_label, 1);
    const QString buttonStyle = QStringLiteral(
        "QPushButton { color: white; background: transparent; border: none; font-weight: 600; padding: 6px "
        "8px; }");
    // Without an action text no button is made, and m_action stays null for actionButton to
    // return.
    if (!actionText.isEmpty()) {
        m_action = new QPushButton(actionText, this);
        m_action->setObjectName(QStringLiteral("createSheetErrorAction"));
        m_action->setCursor(Qt::PointingHandCursor);
        m_action->setStyleSheet(buttonStyle);
        m_action->setFont(font);
        row->addWidget(m_action);
        connect(m_action, &QPushButton::clicked, this, &CreateSheetErrorBar::actionTriggered);
    }
    m_close->setObjectName(QStringLiteral("createSheetErrorClose"));
    m_close->setFixedSize(32, 32);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    m_close->setIconSize(QSize(18, 18));
    {
        // Drawn at the screen's real resolution so that the cross stays sharp: at a ratio of 2 the
        // pixmap is 36 by 36 pixels, while the painter still works in 18 by 18 units.
        QPixmap cross(QSize(18, 18) * devicePixelRatioF());
        cross.setDevicePixelRatio(devicePixelRatioF());
        // A new pixmap's contents are undefined, so it has to be cleared before the cross is
        // drawn.
        cross.fill(Qt::transparent);
        QPainter painter(&cross);
        create_chat_icons::paint(painter, QRectF(0, 0, 18, 18), create_chat_icons::Glyph::close, Qt::white,
                                 2.2);
        // The painter must let go of the pixmap before the icon takes it.
        painter.end();
        m_close->setIcon(QIcon(cross));
    }
    row->addWidget(m_close);
    connect(m_close, &QPushButton::clicked, this, &CreateSheetErrorBar::closeRequested);
}

QString CreateSheetErrorBar::text() const {
    return m_label->text();
}

// Fills the rounded background itself; the label and the buttons are transparent, so this colour
// shows through them.
void CreateSheetErrorBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppSnackBar::backgroundFor(SnackBarType::error));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

QWidget* makeSheetDivider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(false);
    // Lets the style sheet's background be drawn on a plain widget. The colour is read once, when
    // the line is made.
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(
        QStringLiteral("background: %1;").arg(AppColors::dividerFor(parent).name(QColor::HexArgb)));
    return line;
}

// Alpha comes first in this format: half-transparent red gives "#80ff0000".
QString colorRule(const QColor& color) {
    return color.name(QColor::HexArgb);
}

}  // namespace zuvaro::app

#include "moc_create_chat_sheet_parts.cpp"
