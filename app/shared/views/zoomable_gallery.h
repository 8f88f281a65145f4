#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

class ClockAnimation;

// A full-screen picture view of one or more pages that turn sideways with a bouncing edge. Each
// picture starts fitted inside the view and zooms with the wheel (around the pointer) or a pinch
// between a smallest and a largest zoom (by default from the fitted size up to four times the
// size that covers the view); a zoomed picture pans with the pointer. A tap, a page turn and a
// vertical drag of an unzoomed picture are reported; the owner moves and scales the picture for
// the drag (setPictureTransform). The owner supplies the pictures (setPicture, setFailed):
// while a page has none a white spinner shows, a failed one shows a white broken-picture icon.
class ZoomableGallery : public QWidget {
    Q_OBJECT

public:
    enum class PageState { loading, loaded, failed };

    static constexpr qreal kCoverZoomLimit = 4;
    static constexpr int kPageTurnMs = 250;
    static constexpr qreal kEdgeResistance = 0.35;
    // The loading spinner turns once in this time.
    static constexpr int kSpinnerTurnMs = 1000;

    ZoomableGallery(int count, int initialIndex, QWidget* parent = nullptr);
    ~ZoomableGallery() override;

    int count() const { return int(m_pages.size()); }
    int currentIndex() const { return m_index; }
    void setCurrentIndex(int index);

    void setPicture(int index, QImage image);
    void setFailed(int index);
    PageState pageState(int index) const;

    // The zoom of the current page, 1 being the fitted size.
    qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom, std::optional<QPointF> anchor = std::nullopt);
    // The zoom range, relative to the fitted size; no largest: four times the covering size.
    void setZoomRange(qreal smallest, std::optional<qreal> largest);
    qreal minimumZoom() const { return m_minZoom; }
    qreal maximumZoom() const;
    // The size of the broken-picture icon.
    void setBrokenIconSize(qreal size) { m_brokenIconSize = size; }

    // The owner's drag: the picture moved down by `offsetY` and scaled by `scale`.
    void setPictureTransform(qreal offsetY, qreal scale);
    // Where the current picture is drawn, in the view's coordinates (empty while it has none).
    QRectF pictureRect() const;
    // The spinner: whether it turns (while a page on screen loads) and where it is (0 to 1).
    bool isSpinning() const;
    qreal spinnerTurn() const;

Q_SIGNALS:
    void currentIndexChanged(int index);
    // A tap; `onPicture` when it fell on the current picture.
    void tapped(bool onPicture);
    void verticalDragStarted();
    void verticalDragMoved(qreal deltaY);
    // The release speed in pixels per second, down positive.
    void verticalDragEnded(qreal velocityY);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Page {
        QImage image;
        PageState state = PageState::loading;
    };
    enum class Drag { none, undecided, paging, vertical, panning };

    QRectF fittedRect(int index, const QRectF& page) const;
    QRectF shownRect(int index, const QRectF& page) const;
    void clampPan();
    void animatePageTo(qreal target, int nextIndex);
    void onAnimationTick();
    void paintPage(QPainter& painter, int index, const QRectF& page);
    void updateSpinner();

    QList<Page> m_pages;
    int m_index = 0;
    qreal m_zoom = 1;
    QPointF m_pan;
    qreal m_minZoom = 1;
    std::optional<qreal> m_maxZoom;
    qreal m_brokenIconSize = 100;
    qreal m_offsetY = 0;
    qreal m_scale = 1;
    qreal m_pageOffset = 0;

    Drag m_drag = Drag::none;
    QPointF m_pressPosition;
    QPointF m_lastPosition;
    qint64 m_lastMoveMs = 0;
    qreal m_velocityX = 0;
    qreal m_velocityY = 0;

    ClockTimer* m_animation;
    qint64 m_animationStartMs = 0;
    qreal m_animationFrom = 0;
    qreal m_animationTo = 0;
    int m_animationNextIndex = -1;
    qreal m_pinchStartZoom = 1;
    ClockAnimation* m_spinner;
};

}  // namespace zuvaro::app
