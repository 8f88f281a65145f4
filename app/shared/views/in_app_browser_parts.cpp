/*
 * Draws the small widgets of the in-app browser by hand: vector icons, round buttons, the address
 * pill, the progress line and a toast. Setters store a value and ask for a repaint, and the paint
 * handlers work everything out again from that state and the theme colours of the moment. The pill
 * measures and paints with the same font and the same fixed widths, so those have to change
 * together. The toast is a separate window that places itself, closes on a timer and then deletes
 * itself.
 */
#include "app/shared/views/in_app_browser_parts.h"

#include "app/core/theme/app_colors.h"
#include "app/core/theme/app_theme.h"
#include "app/shared/views/clock_animation.h"
#include "framework/clock.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace zuvaro::app {

// Coordinates below are in grid units; the painter's scale maps them to the box, pen widths
// included. In a 20-pixel box a 2-unit stroke is about 1.7 pixels wide. Save and restore keep the
// scale, pen and brush from leaking into the caller's drawing.
void drawBrowserIcon(QPainter& painter, const QRectF& box, BrowserIcon icon, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (icon) {
        case BrowserIcon::close:
            painter.drawLine(QPointF(6, 6), QPointF(18, 18));
            painter.drawLine(QPointF(18, 6), QPointF(6, 18));
            break;
        case BrowserIcon::more:
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            for (qreal x : {5.0, 12.0, 19.0})
                painter.drawEllipse(QPointF(x, 12), 2.0, 2.0);
            break;
        case BrowserIcon::lock: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawRoundedRect(QRectF(5, 10.5, 14, 10.5), 2, 2);
            painter.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            QPainterPath shackle;
            shackle.moveTo(8, 11);
            shackle.lineTo(8, 8);
            // Qt counts angles anticlockwise from three o'clock, so this starts at the left end
            // (8, 8) and the negative sweep goes over the top to (16, 8).
            shackle.arcTo(QRectF(8, 3.5, 8, 9), 180, -180);
            shackle.lineTo(16, 11);
            painter.drawPath(shackle);
            break;
        }
        case BrowserIcon::copy:
            painter.drawRoundedRect(QRectF(8.5, 8.5, 11.5, 12.5), 2, 2);
            // The rear sheet is an open line that stops where the front sheet begins; neither is
            // filled, so a full outline would show through.
            painter.drawPolyline(
                QPolygonF({QPointF(15.5, 5.5), QPointF(15.5, 4.5), QPointF(14.5, 3.5), QPointF(5.5, 3.5),
                           QPointF(4.5, 4.5), QPointF(4.5, 15.5), QPointF(5.5, 16.5)}));
            break;
        case BrowserIcon::refresh: {
            QPainterPath arc;
            // Moving to the arc's start first avoids a stray line from the origin. The arc begins
            // near (15.75, 5.5), where the arrowhead sits, and its 290 degrees leave a gap of 70.
            arc.arcMoveTo(QRectF(4.5, 4.5, 15, 15), 60);
            arc.arcTo(QRectF(4.5, 4.5, 15, 15), 60, 290);
            painter.drawPath(arc);
            painter.drawPolyline(QPolygonF({QPointF(15.5, 3.0), QPointF(16.3, 6.3), QPointF(13.0, 7.3)}));
            break;
        }
    }
    painter.restore();
}

BrowserRoundButton::BrowserRoundButton(BrowserIcon icon, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon) {
    setFixedSize(kDiameter, kDiameter);
    setCursor(Qt::PointingHandCursor);
    // A click on a button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

// The dark fill is opaque, while the light one is a 6% black that tints whatever lies beneath it.
QColor BrowserRoundButton::fillColor(const QWidget* context) {
    return AppColors::brightnessOf(context) == Brightness::dark ? QColor::fromRgba(0xFF29313A)
                                                                : AppColors::withOpacity(Qt::black, 0.06);
}

void BrowserRoundButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor(this));
    painter.drawEllipse(QRectF(rect()));
    const qreal inset = (kDiameter - kIconSize) / 2.0;
    drawBrowserIcon(painter, QRectF(inset, inset, kIconSize, kIconSize), m_icon,
                    AppColors::textPrimaryFor(this));
}

BrowserAddressPill::BrowserAddressPill(QWidget* parent)
    : QWidget(parent)
    , m_spin(new ClockAnimation(std::chrono::milliseconds(1000), QEasingCurve::Linear, this)) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    // Each animation step repaints the pill, which reads the spinner's angle from the animation's
    // value.
    connect(m_spin, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void BrowserAddressPill::setDomain(const QString& domain) {
    m_domain = domain;
    setAccessibleName(domain);
    update();
}

void BrowserAddressPill::setSecure(bool secure) {
    m_secure = secure;
    update();
}

// Can be called with true twice in a row, as the page does in its constructor and again when a
// load starts; the present value is therefore handed to the animation instead of zero.
void BrowserAddressPill::setLoading(bool loading) {
    m_loading = loading;
    if (loading)
        m_spin->repeat(m_spin->value());
    else
        m_spin->stop();
    update();
}

// Used for both measuring and painting, so the cut text matches the room it was cut for.
QFont BrowserAddressPill::domainFont() const {
    QFont font = this->font();
    font.setPixelSize(15);
    font.setWeight(QFont::Normal);
    return font;
}

// The lock takes 14 + 6 pixels and the spinner 8 + 14, as in paintEvent. A 200-pixel pill showing
// both has 200 - 28 - 20 - 22 = 130 left for the domain; a very narrow one gets 0, not a negative
// width.
int BrowserAddressPill::textRoom() const {
    int room = width() - 2 * kPadding;
    if (m_secure)
        room -= 14 + 6;
    if (m_loading)
        room -= 8 + 14;
    return qMax(0, room);
}

QString BrowserAddressPill::elidedDomain() const {
    return QFontMetrics(domainFont()).elidedText(m_domain, Qt::ElideRight, textRoom());
}

QSize BrowserAddressPill::sizeHint() const {
    return QSize(200, kHeight);
}

// Lets a layout squeeze the pill down to its padding; the domain is elided to fit.
QSize BrowserAddressPill::minimumSizeHint() const {
    return QSize(2 * kPadding, kHeight);
}

void BrowserAddressPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill(rect());
    if (AppColors::brightnessOf(this) == Brightness::light) {
        // A faint shadow, 1 down with a 2-pixel blur.
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withOpacity(Qt::black, 0.05));
        painter.drawRoundedRect(pill.adjusted(0, 1, 0, 1), kHeight / 2.0, kHeight / 2.0);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::inputBackgroundFor(this));
    // The body ends one pixel early, leaving the bottom row to the shadow; the contents are
    // centred on these 35 pixels too.
    painter.drawRoundedRect(pill.adjusted(0, 0, 0, -1), kHeight / 2.0, kHeight / 2.0);

    const QFont font = domainFont();
    const QString text = elidedDomain();
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text);
    qreal contentWidth = textWidth;
    if (m_secure)
        contentWidth += 14 + 6;
    if (m_loading)
        contentWidth += 8 + 14;
    // Lock, text and spinner are centred as one group. In a 200-pixel pill with 80 pixels of text
    // and both marks, the group is 122 wide: the lock starts at 39, the text at 59 and the
    // spinner's space at 147.
    qreal x = (width() - contentWidth) / 2.0;
    const qreal middle = (kHeight - 1) / 2.0;
    const QColor secondary = AppColors::textSecondaryFor(this);
    if (m_secure) {
        drawBrowserIcon(painter, QRectF(x, middle - 7, 14, 14), BrowserIcon::lock, secondary);
        x += 14 + 6;
    }
    painter.setFont(font);
    painter.setPen(AppColors::textPrimaryFor(this));
    // The spare pixel keeps a fractional text width from clipping the last letter.
    painter.drawText(QRectF(x, 0, textWidth + 1, kHeight - 1), Qt::AlignVCenter | Qt::AlignLeft, text);
    x += textWidth;
    if (m_loading) {
        x += 8;
        QPen pen(secondary, 2, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The 2-pixel pen reaches one pixel beyond the circle, so a 12-pixel circle fills the 14
        // pixels reserved.
        const QRectF spinner(x + 1, middle - 6, 12, 12);
        // Qt takes arc angles in sixteenths of a degree, anticlockwise; the minus sign makes the
        // spinner turn clockwise. A value of 0.25 gives -1440, a quarter turn.
        const int start = int(-m_spin->value() * 360 * 16);
        painter.drawArc(spinner, start, 270 * 16);
    }
}

BrowserProgressLine::BrowserProgressLine(QWidget* parent) : QWidget(parent) {
    // The strip keeps its height when nothing is loading, so the web content below does not jump.
    setFixedHeight(2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void BrowserProgressLine::setLoading(bool loading) {
    m_loading = loading;
    update();
}

void BrowserProgressLine::setProgress(double progress) {
    // Values outside 0 to 1 are pulled in, so the bar stays within the widget.
    m_progress = qBound(0.0, progress, 1.0);
    update();
}

void BrowserProgressLine::paintEvent(QPaintEvent*) {
    if (!m_loading)
        return;
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, width() * m_progress, height()), AppColors::primaryFor(this));
}

// Being a child of the anchor's window, the toast is destroyed along with it.
FloatingToast::FloatingToast(QWidget* anchor, QString message)
    : QWidget(anchor ? anchor->window() : nullptr,
              Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    , m_message(std::move(message)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(m_message);
    QFont font = this->font();
    font.setPixelSize(14);
    setFont(font);
    const QFontMetrics metrics(font);
    // The 16 pixels on each side must match the text inset in paintEvent, or the message is cut
    // off.
    resize(metrics.horizontalAdvance(m_message) + 2 * 16, metrics.height() + 2 * 14);
}

// The returned pointer is good only until the toast closes, as closing deletes it. Without an
// anchor the toast is shown but not positioned.
FloatingToast* FloatingToast::show(QWidget* anchor, const QString& message,
                                   std::chrono::milliseconds duration) {
    auto* toast = new FloatingToast(anchor, message);
    if (anchor) {
        const QWidget* window = anchor->window();
        // A top-level window is placed in screen coordinates, hence the mapping. For a 400 by 800
        // window at the origin, a toast of 120 by 45 lands at (139, 738).
        const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
        toast->move(area.center().x() - toast->width() / 2, area.bottom() - 16 - toast->height());
    }
    // The static show of this class hides the inherited one, so the base class has to be named.
    toast->QWidget::show();
    ClockTimer::singleShot(duration, toast, [toast] { toast->close(); });
    return toast;
}

void FloatingToast::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const SnackBarTokens tokens = AppTheme::forBrightness(AppColors::brightnessOf(parentWidget())).snackBar;
    painter.setBrush(tokens.background);
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    // White stands in when the theme sets no text colour.
    painter.setPen(tokens.contentText.color.isValid() ? tokens.contentText.color : QColor(Qt::white));
    painter.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft, m_message);
}

}  // namespace zuvaro::app

#include "moc_in_app_browser_parts.cpp"
