#include "app/shared/widgets/plain_snack_bar.h"

#include "app/shared/widgets/snack_bar_host.h"
#include "framework/clock.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace zuvaro::app {

PlainSnackBar::PlainSnackBar(const QString& text, bool isError, int durationMs, QWidget* parent)
    : QWidget(parent), m_text(text), m_error(isError), m_timer(new ClockTimer(this)) {
    setObjectName(QStringLiteral("plain_snack_bar"));
    setAttribute(Qt::WA_NoSystemBackground);
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, [this] {
        hide();
        deleteLater();
    });
    m_timer->start(std::max(0, durationMs));
    if (parent)
        parent->installEventFilter(this);
    place();
    show();
    raise();
}

PlainSnackBar::~PlainSnackBar() = default;

PlainSnackBar* PlainSnackBar::showPlain(QWidget* context, const QString& text) {
    if (!context)
        return nullptr;
    QWidget* host = nullptr;
    if (const SnackBarHost* snackBars = SnackBarHost::of(context))
        host = snackBars->root();
    if (!host)
        host = context->window();
    for (PlainSnackBar* shown : host->findChildren<PlainSnackBar*>(Qt::FindDirectChildrenOnly)) {
        shown->hide();
        shown->deleteLater();
    }
    return new PlainSnackBar(text, false, int(kDefaultDuration.count()), host);
}

QColor PlainSnackBar::background() const {
    return m_error ? QColor(0xE5, 0x39, 0x35) : QColor(0x32, 0x32, 0x32);
}

void PlainSnackBar::place() {
    const QWidget* host = parentWidget();
    if (!host)
        return;
    QFont font = this->font();
    font.setPixelSize(14);
    const int width = std::max(0, host->width() - 2 * kMargin);
    const QFontMetrics metrics(font);
    const QRect textBox =
        metrics.boundingRect(QRect(0, 0, std::max(1, width - 32), 1000), Qt::TextWordWrap, m_text);
    const int height = std::max(48, textBox.height() + 28);
    setGeometry(kMargin, host->height() - kMargin - height, width, height);
}

bool PlainSnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void PlainSnackBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background());
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    QFont font = this->font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
                     m_text);
}

}  // namespace zuvaro::app
