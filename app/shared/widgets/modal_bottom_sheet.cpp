#include "app/shared/widgets/modal_bottom_sheet.h"

#include "app/shared/views/backdrop_blur.h"
#include "app/shared/widgets/escape_closes.h"
#include "app/shared/widgets/modal_cover.h"
#include "app/shared/widgets/overlay_layer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

namespace zuvaro::app {

namespace {

// The barrier's shade over the screen below.
constexpr QColor kBackdrop(0, 0, 0, 138);
// On a wide window the sheet keeps a readable width, centred.
constexpr int kMaxSheetWidth = 640;
// A press that moves less than this is a click, not a drag.
constexpr int kDragSlop = 4;
// Released this far below its smallest size, the sheet closes; less, it springs back.
constexpr int kCloseDistance = 16;

bool hasFractions(const ModalBottomSheet::Options& options) {
    return options.initialFraction > 0 || options.minFraction > 0 || options.maxFraction > 0;
}

}  // namespace

ModalBottomSheet::ModalBottomSheet(QWidget* host, QWidget* content, Options options)
    : QWidget(overlayLayerFor(host)), m_layer(parentWidget()), m_content(content), m_options(options) {
    if (hasFractions(m_options)) {
        // Fill in whichever bound was left out, and keep the three in order.
        if (m_options.maxFraction <= 0)
            m_options.maxFraction = 1.0;
        m_options.maxFraction = std::min(m_options.maxFraction, 1.0);
        m_options.minFraction = std::clamp(m_options.minFraction, 0.0, m_options.maxFraction);
        if (m_options.initialFraction <= 0)
            m_options.initialFraction = m_options.maxFraction;
        m_options.initialFraction =
            std::clamp(m_options.initialFraction, m_options.minFraction, m_options.maxFraction);
        m_fraction = m_options.initialFraction;
    }
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("modalBottomSheet"));
    m_content->setParent(this);
    m_content->installEventFilter(this);
    if (m_layer)
        m_layer->installEventFilter(this);
    hide();
}

ModalBottomSheet::~ModalBottomSheet() {
    // Taken down with its window: the watchers still hear that it closed.
    if (!m_dismissed) {
        m_dismissed = true;
        Q_EMIT closed();
    }
}

void ModalBottomSheet::setFraction(double fraction) {
    if (!hasFractions(m_options))
        return;
    m_fraction = std::clamp(fraction, m_options.minFraction, m_options.maxFraction);
    m_dragOffset = 0;
    place();
}

void ModalBottomSheet::open() {
    if (m_dismissed || !m_layer)
        return;
    m_previousFocus = QApplication::focusWidget();
    if (m_options.blurredBackdrop && m_layer->width() > 0 && m_layer->height() > 0) {
        constexpr qreal kBlurSigma = 10;
        m_blurred = blurMenuBackdrop(m_layer->grab().toImage(), kBlurSigma);
    }
    place();
    show();
    raise();
    m_content->show();
    // The screen below takes no keys while the sheet is up; Escape reaches the sheet. The keys
    // and a reader start at its first entry, else at the sheet itself.
    if (!m_content->isAncestorOf(QApplication::focusWidget())) {
        if (QWidget* first = firstEntry())
            first->setFocus(Qt::PopupFocusReason);
        else
            setFocus(Qt::PopupFocusReason);
    }
    coverBeneathModal(this);
}

QWidget* ModalBottomSheet::firstEntry() const {
    for (QWidget* next = m_content->nextInFocusChain(); next && next != m_content;
         next = next->nextInFocusChain()) {
        // A scroll area around the entries is no entry of its own.
        if (m_content->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && next->isEnabled() &&
            next->isVisibleTo(m_content) && !qobject_cast<QScrollArea*>(next))
            return next;
    }
    return nullptr;
}

void ModalBottomSheet::dismiss() {
    if (m_dismissed)
        return;
    m_dismissed = true;
    if (m_layer)
        m_layer->removeEventFilter(this);
    // What lay beneath takes input again before the keys go back to it.
    uncoverBeneathModal(this);
    hide();
    if (m_previousFocus && m_previousFocus->isVisible())
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    Q_EMIT closed();
    deleteLater();
}

double ModalBottomSheet::fraction() const {
    if (hasFractions(m_options) || !m_layer || m_layer->height() <= 0)
        return m_fraction;
    return double(m_content->height()) / m_layer->height();
}

QRect ModalBottomSheet::sheetRect() const {
    return m_content ? m_content->geometry() : QRect();
}

bool ModalBottomSheet::event(QEvent* event) {
    // The content asked for another size (updateGeometry reaches its parent).
    if (event->type() == QEvent::LayoutRequest)
        place();
    // Escape belongs to the sheet before any shortcut of the screen below.
    if (claimEscapeShortcut(event))
        return true;
    return QWidget::event(event);
}

bool ModalBottomSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_layer && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        place();
    // A content-sized sheet follows its content's size.
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        place();
    return QWidget::eventFilter(watched, event);
}

void ModalBottomSheet::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (!sheetRect().contains(pos)) {
        // The backdrop swallows the click either way; it closes only when allowed.
        event->accept();
        m_backdropPress = true;
        return;
    }
    // A press on a part of the sheet that no control took: the start of a drag.
    m_dragStartY = pos.y();
    m_dragStartFraction = m_fraction;
    m_dragging = false;
    event->accept();
}

void ModalBottomSheet::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragStartY < 0) {
        event->accept();
        return;
    }
    const int dy = event->position().toPoint().y() - m_dragStartY;
    if (!m_dragging && std::abs(dy) < kDragSlop) {
        event->accept();
        return;
    }
    m_dragging = true;
    const int windowHeight = m_layer ? m_layer->height() : height();
    if (hasFractions(m_options) && windowHeight > 0) {
        const double wanted = m_dragStartFraction - double(dy) / windowHeight;
        m_fraction = std::clamp(wanted, m_options.minFraction, m_options.maxFraction);
        // Below its smallest size the sheet slides down as a whole.
        m_dragOffset = std::max(0, int((m_options.minFraction - wanted) * windowHeight));
    } else {
        m_dragOffset = std::max(0, dy);
    }
    place();
    event->accept();
}

void ModalBottomSheet::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (m_backdropPress) {
        m_backdropPress = false;
        if (event->button() == Qt::LeftButton && m_options.dismissOnBackdrop &&
            !sheetRect().contains(event->position().toPoint()))
            dismiss();
        return;
    }
    if (m_dragStartY < 0)
        return;
    m_dragStartY = -1;
    const bool dragged = m_dragging;
    m_dragging = false;
    if (!dragged)
        return;
    // Content-sized: half of it pulled away closes it; with fractions, anything past the smallest size.
    const int closeAt =
        hasFractions(m_options) ? kCloseDistance : std::max(kCloseDistance, sheetRect().height() / 2);
    if (m_dragOffset >= closeAt) {
        dismiss();
        return;
    }
    m_dragOffset = 0;
    place();
}

void ModalBottomSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        dismiss();
        return;
    }
    // Keys the sheet's controls did not take go no further: the screen below is covered.
    event->accept();
}

bool ModalBottomSheet::focusNextPrevChild(bool next) {
    // Tab goes round the sheet: the screen below is covered. Closing, it lets the keys go on.
    return isVisible() ? focusNextInModal(this, next) : QWidget::focusNextPrevChild(next);
}

void ModalBottomSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_blurred.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_blurred);
    }
    painter.fillRect(rect(), kBackdrop);
}

void ModalBottomSheet::place() {
    if (!m_layer || !m_content)
        return;
    setGeometry(m_layer->rect());
    const int windowHeight = m_layer->height();
    const int width = std::min(m_layer->width(), kMaxSheetWidth);
    int sheetHeight = 0;
    if (hasFractions(m_options)) {
        sheetHeight = int(m_fraction * windowHeight);
    } else {
        const int wanted = m_content->hasHeightForWidth() ? m_content->heightForWidth(width)
                                                          : m_content->sizeHint().height();
        const int cap = m_options.maxContentFraction > 0 ? int(m_options.maxContentFraction * windowHeight)
                                                         : windowHeight;
        sheetHeight = std::min(wanted, cap);
    }
    const int x = (m_layer->width() - width) / 2;
    m_content->setGeometry(x, windowHeight - sheetHeight + m_dragOffset, width, sheetHeight);
    update();
}

}  // namespace zuvaro::app

#include "moc_modal_bottom_sheet.cpp"
