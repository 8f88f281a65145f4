#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <QCoroTask>

#include <optional>

namespace zuvaro::app {

class ProgressRing;

// Why a crop failed: a message when the crop gave one, else nothing to say.
struct CropError {
    std::optional<QString> message;
};

// The picture under a fixed circular frame: dragged with the mouse and zoomed with the wheel
// beneath it, the outside dimmed. crop() cuts the circle out on a worker thread and gives a
// PNG whose pixels outside the circle are transparent.
class AvatarCropView : public QWidget {
    Q_OBJECT

public:
    enum class Status { nothing, loading, ready, cropping };
    Q_ENUM(Status)

    static constexpr qreal kInitialArea = 0.8;  // of the picture's shorter side
    static constexpr qreal kWheelZoomStep = 0.05;
    static constexpr qreal kMaskOpacity = 0.7;

    explicit AvatarCropView(QWidget* parent = nullptr);
    ~AvatarCropView() override;

    // Decodes the picture off the UI thread (loading), then shows it (ready). Bytes that are no
    // picture leave the view with nothing.
    void setImageBytes(const QByteArray& bytes);
    Status status() const { return m_status; }
    const QImage& image() const { return m_image; }

    // The circle's square and the picture's place, in view coordinates.
    QRectF cropRect() const;
    QRectF imageRect() const;
    // The part of the picture under the circle, in picture pixels.
    QRectF sourceCropRect() const;

    // Moves the picture by `delta` and zooms it by `steps` wheel steps about `focus`; the
    // picture always covers the circle.
    void panBy(QPointF delta);
    void zoomBy(qreal steps, QPointF focus);

    // Starts a circular crop when ready; cropped() or cropFailed() follows.
    void crop();

    // The circular cut-out of `source` (picture pixels) as PNG bytes; empty when encoding fails.
    static QByteArray cropCircle(const QImage& image, const QRectF& source);

Q_SIGNALS:
    void statusChanged(zuvaro::app::AvatarCropView::Status status);
    void cropped(const QByteArray& png);
    void cropFailed(const zuvaro::app::CropError& error);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void setStatus(Status status);
    void resetLayout();
    void clampPlacement();
    qreal minimumScale() const;
    QCoro::Task<void> decode(QByteArray bytes);
    QCoro::Task<void> runCrop(QImage image, QRectF source);

    Status m_status = Status::nothing;
    QImage m_image;
    qreal m_scale = 1;  // view pixels per picture pixel
    QPointF m_offset;   // the picture's top-left in the view
    std::optional<QPointF> m_dragFrom;
    ProgressRing* m_ring;
};

}  // namespace zuvaro::app
