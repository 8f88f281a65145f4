/*
 * Keeps at most one content widget stretched over a black background. The content is held through
 * a QPointer, so a widget deleted elsewhere reads as null here.
 */
#include "app/core/services/rtc/rtc_video_view.h"

#include <QPainter>

namespace zuvaro::rtc {

RtcVideoView::RtcVideoView(QString trackLabel, bool mirrored, QWidget* parent)
    : QWidget(parent), m_trackLabel(std::move(trackLabel)), m_mirrored(mirrored) {
    // Qt skips erasing the background, which works because paintEvent fills the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(16, 16);
}

RtcVideoView::~RtcVideoView() = default;

void RtcVideoView::setContent(QWidget* content) {
    if (m_content == content)
        return;
    // Setting the same widget again has returned above, before this could delete it.
    delete m_content.data();
    m_content = content;
    if (content) {
        content->setParent(this);
        content->setGeometry(rect());
        content->show();
    }
    update();
}

void RtcVideoView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void RtcVideoView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

}  // namespace zuvaro::rtc

#include "moc_rtc_video_view.cpp"
