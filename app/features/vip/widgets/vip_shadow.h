#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace zuvaro::app {

// A soft shadow of a rounded rectangle at the origin (a radius of half the shorter side or
// more gives a circle or a stadium), blurred as a Gaussian of sigma 0.57735 × blur + 0.5.
struct VipShadowStyle {
    QSizeF size;
    qreal radius = 0;
    QColor color;
    QPointF offset;
    qreal blurRadius = 0;

    friend bool operator==(const VipShadowStyle&, const VipShadowStyle&) = default;
};

// How far past the shape (and its offset) the blur reaches, in logical pixels.
qreal vipShadowExtent(qreal blurRadius);
// Where the shadow's pixmap goes, in the shape's coordinates.
QRectF vipShadowRect(const VipShadowStyle& style);
// The shadow drawn once per style and device pixel ratio, then kept in the pixmap cache.
QPixmap vipShadowPixmap(const VipShadowStyle& style, qreal devicePixelRatio);

// Draws a shadow under the widget it is set on, outside the widget's own box (a widget cannot
// paint beyond its box itself), so that the mark keeps the size its callers lay out.
class VipShadowEffect : public QGraphicsEffect {
    Q_OBJECT

public:
    explicit VipShadowEffect(QObject* parent = nullptr);
    ~VipShadowEffect() override;

    void setStyle(std::optional<VipShadowStyle> style);
    const std::optional<VipShadowStyle>& style() const { return m_style; }

    QRectF boundingRectFor(const QRectF& sourceRect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    std::optional<VipShadowStyle> m_style;
};

}  // namespace zuvaro::app
