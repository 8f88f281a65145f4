/*
 * Shows a painted text bar at the bottom of a host widget and takes it away on a timer, a button
 * press or the arrival of a newer bar. The host carries a property pointing at its bar, which is
 * how a later call finds the one to replace. The constructor builds the buttons, places the bar
 * and shows it; after that, changes of the area place it again, and a resize lays out the buttons.
 * Measuring, button layout and painting share the same widths and must change together.
 */
#include "app/shared/widgets/plain_snack_bar.h"

#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/modal_cover.h"
#include "app/shared/widgets/snack_bar_host.h"
#include "framework/clock.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVariant>

#include <algorithm>

namespace zuvaro::app {

namespace {

// The host's bar, kept as a property so that one host has one bar whoever asks.
constexpr char kPlainSnackBarProperty[] = "zuvaroPlainSnackBar";

constexpr int kPlainSnackBarFontSize = 14;
constexpr int kPlainSnackBarMarkSize = 16;
constexpr int kPlainSnackBarMarkGap = 12;
constexpr int kPlainSnackBarButtonGap = 8;
constexpr int kPlainSnackBarCloseSize = 28;

}  // namespace

QColor PlainSnackBar::defaultBackground() {
    return QColor(0x32, 0x32, 0x32);
}

QColor PlainSnackBar::failureBackground() {
    return QColor(0xE5, 0x39, 0x35);
}

QColor PlainSnackBar::successBackground() {
    return QColor(0x4C, 0xAF, 0x50);
}

QColor PlainSnackBar::reviewBackground() {
    return QColor(0xFF, 0x98, 0x00);
}

// Gives null for a null context, so show() then needs a host in its options.
QWidget* PlainSnackBar::defaultHost(QWidget* context) {
    if (!context) {
        return nullptr;
    }
    if (SnackBarHost* host = SnackBarHost::of(context)) {
        return host->root();
    }
    return context->window();
}

PlainSnackBar* PlainSnackBar::show(QWidget* context, const QString& text) {
    return show(context, text, Options{});
}

PlainSnackBar* PlainSnackBar::show(QWidget* context, const QString& text, const Options& options) {
    QWidget* host = options.host ? options.host : defaultHost(context);
    if (!host) {
        return nullptr;
    }
    // The old bar goes before the property is overwritten, since the property is the way to find
    // it.
    hideCurrent(host);
    auto* bar = new PlainSnackBar(text, options, host);
    // Stored as a plain QObject*, the type that current() and the destructor read back.
    host->setProperty(kPlainSnackBarProperty, QVariant::fromValue(static_cast<QObject*>(bar)));
    return bar;
}

PlainSnackBar* PlainSnackBar::current(const QWidget* host) {
    if (!host) {
        return nullptr;
    }
    auto* bar = qobject_cast<PlainSnackBar*>(host->property(kPlainSnackBarProperty).value<QObject*>());
    // A hidden bar may still be waiting for its deferred deletion; it counts as gone.
    return bar && bar->isVisible() ? bar : nullptr;
}

void PlainSnackBar::hideCurrent(const QWidget* host) {
    if (PlainSnackBar* shown = current(host)) {
        // Hidden at once, deleted when control returns to the event loop, so a caller further up
        // the stack can still be inside the bar's own code.
        shown->hide();
        shown->deleteLater();
    }
}

PlainSnackBar::PlainSnackBar(const QString& text, const Options& options, QWidget* host)
    : QWidget(host)
    , m_text(text)
    , m_options(options)
    , m_timer(new ClockTimer(this))
    , m_area(new SnackBarArea(host, this)) {
    setObjectName(QStringLiteral("plain_snack_bar"));
    setAttribute(Qt::WA_NoSystemBackground);
    // The bar paints its text: a screen reader reads it as the bar's name.
    setAccessibleName(text);
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, [this] {
        hide();
        deleteLater();
    });
    if (!options.untilClosed) {
        // A negative duration counts as 0. With untilClosed the timer is never started, and its
        // timeout cannot take the bar away.
        m_timer->start(std::max(std::chrono::milliseconds(0), options.duration));
    }
    if (!options.actionText.isEmpty()) {
        m_action = new QToolButton(this);
        m_action->setObjectName(QStringLiteral("plainSnackBarAction"));
        m_action->setText(options.actionText);
        m_action->setAutoRaise(true);
        m_action->setCursor(Qt::PointingHandCursor);
        QFont font = m_action->font();
        font.setPixelSize(kPlainSnackBarFontSize);
        font.setWeight(QFont::DemiBold);
        m_action->setFont(font);
        m_action->setStyleSheet(
            QStringLiteral("QToolButton { color: #90CAF9; border: none; background: transparent; }"));
        connect(m_action, &QToolButton::clicked, this, [this] {
            // The bar goes first: the action may open a page that shows bars of its own.
            const std::function<void()> action = m_options.onAction;
            // The local copy of the action keeps it alive even if running it destroys the host,
            // which would take the bar and m_options with it.
            close();
            if (action) {
                action();
            }
        });
    }
    if (options.closeIcon) {
        m_close = new QToolButton(this);
        m_close->setObjectName(QStringLiteral("plainSnackBarClose"));
        m_close->setAutoRaise(true);
        m_close->setCursor(Qt::PointingHandCursor);
        m_close->setFixedSize(kPlainSnackBarCloseSize, kPlainSnackBarCloseSize);
        m_close->setText(QStringLiteral("\u2715"));
        m_close->setStyleSheet(
            QStringLiteral("QToolButton { color: white; border: none; background: transparent; }"));
        connect(m_close, &QToolButton::clicked, this, [this] { close(); });
    }
    connect(m_area, &SnackBarArea::changed, this, &PlainSnackBar::place);
    // Placed before it is shown, so it first appears at its final spot.
    place();
    // Showing it is what a listening reader hears.
    QWidget::show();
    raise();
}

PlainSnackBar::~PlainSnackBar() {
    // A replaced bar is deleted after its successor has been stored on the host. The comparison
    // keeps the old bar from wiping the new one's entry.
    if (QWidget* host = parentWidget();
        host && host->property(kPlainSnackBarProperty).value<QObject*>() == static_cast<QObject*>(this)) {
        host->setProperty(kPlainSnackBarProperty, QVariant());
    }
}

void PlainSnackBar::close() {
    // Without this the timeout could still fire between hiding and the deferred deletion.
    m_timer->stop();
    hide();
    deleteLater();
}

// Each button brings one gap with it: a 60 pixel action and the close icon take 60 + 8 + 28 + 8 =
// 104. Both place() and paintEvent() subtract this, so the text wraps where it was measured to
// wrap.
int PlainSnackBar::buttonsWidth() const {
    int width = 0;
    if (m_action) {
        width += m_action->sizeHint().width() + kPlainSnackBarButtonGap;
    }
    if (m_close) {
        width += kPlainSnackBarCloseSize + kPlainSnackBarButtonGap;
    }
    return width;
}

void PlainSnackBar::placeButtons() {
    // Works from the right edge inwards. In a bar 400 wide the close icon lands at 400 - 8 - 28 =
    // 364 and a 60 pixel action at 364 - 8 - 60 = 296, which is 400 less the 104 of
    // buttonsWidth().
    int right = width() - kPlainSnackBarButtonGap;
    if (m_close) {
        right -= kPlainSnackBarCloseSize;
        m_close->move(right, (height() - kPlainSnackBarCloseSize) / 2);
        right -= kPlainSnackBarButtonGap;
    }
    if (m_action) {
        const QSize hint = m_action->sizeHint();
        right -= hint.width();
        m_action->setGeometry(right, (height() - hint.height()) / 2, hint.width(), hint.height());
    }
}

void PlainSnackBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // place() sets the geometry alone; the buttons follow from here when the size changes.
    placeButtons();
}

void PlainSnackBar::place() {
    if (!parentWidget()) {
        return;
    }
    const QRect area = m_area->rect();
    const bool floating = m_options.behavior == Behavior::floating;
    const int margin = floating ? kMargin : 0;
    QFont font = this->font();
    font.setPixelSize(kPlainSnackBarFontSize);
    // In an area 800 by 600 at the origin a floating bar is 768 wide, and at the least height of
    // 48 its top is at 600 - 16 - 48 = 536. A fixed bar has no margin and fills the width.
    const int width = std::max(0, area.width() - 2 * margin);
    const int markWidth = m_options.mark == Mark::none ? 0 : kPlainSnackBarMarkSize + kPlainSnackBarMarkGap;
    const QFontMetrics metrics(font);
    // The 32 is the 16 pixels paintEvent() leaves on either side of the mark, text and buttons.
    // The floor of 1 keeps the width positive when the host is narrower than those.
    const QRect textBox = metrics.boundingRect(
        QRect(0, 0, std::max(1, width - 32 - markWidth - buttonsWidth()), 1000), Qt::TextWordWrap, m_text);
    // Text 40 pixels high gives a bar of 68; anything up to 20 stays at 48.
    const int height = std::max(48, textBox.height() + 28);
    // Uses top plus height because QRect::bottom() is one pixel less.
    setGeometry(area.left() + margin, area.top() + area.height() - margin - height, width, height);
    // Over what came after it, but never over a sheet or dialog opened after it.
    raiseBeneathModals(this);
}

void PlainSnackBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_options.background);
    if (m_options.behavior == Behavior::floating) {
        painter.drawRoundedRect(QRectF(rect()), m_options.cornerRadius, m_options.cornerRadius);
    } else {
        painter.drawRect(rect());
    }
    int left = 16;
    if (m_options.mark != Mark::none) {
        const QRectF box(left, (height() - kPlainSnackBarMarkSize) / 2.0, kPlainSnackBarMarkSize,
                         kPlainSnackBarMarkSize);
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        switch (m_options.mark) {
            case Mark::spinner:
                // Angles are in sixteenths of a degree: from twelve o'clock, three quarters
                // clockwise, leaving the upper left open. The inset of 1 keeps the 2 pixel stroke
                // inside the box.
                painter.drawArc(box.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
                break;
            case Mark::check: {
                QPainterPath path;
                // Relative to the 16 pixel box the stroke runs from (2, 8) down to (6.5, 13) and
                // up to (14.5, 3).
                path.moveTo(box.left() + 2, box.center().y());
                path.lineTo(box.left() + 6.5, box.bottom() - 3);
                path.lineTo(box.right() - 1.5, box.top() + 3);
                painter.drawPath(path);
                break;
            }
            case Mark::error:
                painter.drawEllipse(box.adjusted(1, 1, -1, -1));
                painter.drawLine(QPointF(box.center().x(), box.top() + 4),
                                 QPointF(box.center().x(), box.center().y() + 1));
                // The round cap of the pen turns this single point into a visible dot.
                painter.drawPoint(QPointF(box.center().x(), box.bottom() - 4));
                break;
            case Mark::none:
                break;
        }
        left += kPlainSnackBarMarkSize + kPlainSnackBarMarkGap;
    }
    QFont font = this->font();
    // Must match the size place() measured with, or the text could outgrow the bar.
    font.setPixelSize(kPlainSnackBarFontSize);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // drawText never reads markup: the text shows as it stands.
    painter.drawText(rect().adjusted(left, 0, -16 - buttonsWidth(), 0),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, m_text);
}

}  // namespace zuvaro::app

#include "moc_plain_snack_bar.cpp"
