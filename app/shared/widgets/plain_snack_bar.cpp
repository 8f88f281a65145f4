#include "app/shared/widgets/plain_snack_bar.h"

#include "framework/clock.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zuvaro::app {

namespace {
constexpr int kMarkSize = 16;
constexpr int kMarkGap = 12;
const char* const kObjectName = "plain_snack_bar";
}  // namespace

PlainSnackBar* PlainSnackBar::current(const QWidget* context) {
    if (!context || !context->window())
        return nullptr;
    for (QObject* child : context->window()->children()) {
        auto* bar = qobject_cast<PlainSnackBar*>(child);
        if (bar && !bar->isHidden())
            return bar;
    }
    return nullptr;
}

void PlainSnackBar::hideCurrent(const QWidget* context) {
    while (PlainSnackBar* bar = current(context)) {
        bar->hide();
        bar->deleteLater();
    }
}

PlainSnackBar* PlainSnackBar::show(const QWidget* context, const QString& text, const QColor& background,
                                   std::chrono::milliseconds duration, Mark mark) {
    if (!context || !context->window())
        return nullptr;
    hideCurrent(context);
    return new PlainSnackBar(text, background, duration, mark, context->window());
}

PlainSnackBar::PlainSnackBar(const QString& text, const QColor& background,
                             std::chrono::milliseconds duration, Mark mark, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_background(background)
    , m_duration(duration)
    , m_mark(mark)
    , m_timer(new ClockTimer(this)) {
    setObjectName(QString::fromLatin1(kObjectName));
    setAttribute(Qt::WA_NoSystemBackground);
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, [this] {
        hide();
        deleteLater();
    });
    m_timer->start(int(std::max<qint64>(0, duration.count())));
    parent->installEventFilter(this);
    place();
    QWidget::show();
    raise();
}

PlainSnackBar::~PlainSnackBar() = default;

void PlainSnackBar::place() {
    const QWidget* host = parentWidget();
    if (!host)
        return;
    QFont font = this->font();
    font.setPixelSize(14);
    const int width = std::max(0, host->width() - 2 * kMargin);
    const int markWidth = m_mark == Mark::none ? 0 : kMarkSize + kMarkGap;
    const QFontMetrics metrics(font);
    const QRect textBox = metrics.boundingRect(QRect(0, 0, std::max(1, width - 32 - markWidth), 1000),
                                               Qt::TextWordWrap, m_text);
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
    painter.setBrush(m_background);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    int left = 16;
    if (m_mark != Mark::none) {
        const QRectF box(left, (height() - kMarkSize) / 2.0, kMarkSize, kMarkSize);
        QPen pen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        switch (m_mark) {
            case Mark::spinner:
                painter.drawArc(box.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
                break;
            case Mark::check: {
                QPainterPath path;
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
                painter.drawPoint(QPointF(box.center().x(), box.bottom() - 4));
                break;
            case Mark::none:
                break;
        }
        left += kMarkSize + kMarkGap;
    }
    QFont font = this->font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(left, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
                     m_text);
}

}  // namespace zuvaro::app
