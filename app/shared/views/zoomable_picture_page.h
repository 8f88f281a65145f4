#pragma once

#include "app/shared/widgets/cached_image/cached_network_image.h"

#include <QPointF>
#include <QWidget>

namespace zuvaro::app {

// One page of a picture gallery: the picture fitted inside the page, zoomed between 0.5 and 4
// times (wheel or pinch, around the pointer) and panned by dragging. A press and release without
// a drag is a tap. The picture loads through CachedNetworkImage with the caller's looks.
class ZoomablePicturePage : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kMinScale = 0.5;
    static constexpr qreal kMaxScale = 4;

    ZoomablePicturePage(const QString& url, CachedImageOptions options, QWidget* parent = nullptr);

    CachedNetworkImage* image() const { return m_image; }
    qreal scale() const { return m_scale; }
    QPointF offset() const { return m_offset; }
    // Zooms to `scale` (kept within the limits) around `anchor`, a point of the page.
    void zoomTo(qreal scale, QPointF anchor);
    void resetZoom();

Q_SIGNALS:
    void tapped();
    // A horizontal drag of the unzoomed picture: the gallery turns the page (+1 next, -1 back).
    void swiped(int direction);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layoutPicture();

    CachedNetworkImage* m_image;
    qreal m_scale = 1;
    QPointF m_offset;  // of the picture's centre from the page's centre
    QPointF m_pressAt;
    QPointF m_lastAt;
    bool m_pressed = false;
    bool m_dragged = false;
};

}  // namespace zuvaro::app
