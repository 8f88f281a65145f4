// (being written) temporary bodies so that every caller links; helper S2 replaces this file.
#include "app/shared/widgets/modal_bottom_sheet.h"

#include <QKeyEvent>

namespace zuvaro::app {

ModalBottomSheet::ModalBottomSheet(QWidget* host, QWidget* content, Options options)
    : QWidget(host ? host->window() : nullptr), m_window(host ? host->window() : nullptr), m_content(content),
      m_options(options) {
    m_content->setParent(this);
}
ModalBottomSheet::~ModalBottomSheet() = default;
void ModalBottomSheet::setFraction(double fraction) { m_fraction = fraction; }
void ModalBottomSheet::open() { show(); }
void ModalBottomSheet::dismiss() {
    if (m_dismissed)
        return;
    m_dismissed = true;
    Q_EMIT closed();
    deleteLater();
}
bool ModalBottomSheet::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }
void ModalBottomSheet::mousePressEvent(QMouseEvent* event) { QWidget::mousePressEvent(event); }
void ModalBottomSheet::mouseMoveEvent(QMouseEvent* event) { QWidget::mouseMoveEvent(event); }
void ModalBottomSheet::mouseReleaseEvent(QMouseEvent* event) { QWidget::mouseReleaseEvent(event); }
void ModalBottomSheet::keyPressEvent(QKeyEvent* event) { QWidget::keyPressEvent(event); }
void ModalBottomSheet::paintEvent(QPaintEvent* event) { QWidget::paintEvent(event); }
void ModalBottomSheet::place() {}

}  // namespace zuvaro::app
