#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace zuvaro::app {

// The shape the red-packet and transfer cards share: 230 logical pixels wide, rounded by 8 and
// clipped, an upper band on a diagonal gradient over a lower band of one colour, a soft shadow
// beneath. The widget keeps room around the card for the shadow; cardRect() is the card.
// A tap anywhere on the card gives one light haptic and then calls the tap callback once.
class WalletCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCardWidth = 230;
    static constexpr int kRadius = 8;
    static constexpr int kUpperHeight = 64;
    static constexpr int kLowerHeight = 26;
    static constexpr int kTileSide = 40;
    static constexpr int kPictureSide = 28;

    // The card inside the widget.
    QRect cardRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    struct Look {
        QColor gradientStart;
        QColor gradientEnd;
        QColor lowerBand;
        QColor shadow;
    };
    virtual Look look() const = 0;
    // Whether the tile shows its picture (else the fallback icon), for the current asset folder.
    bool showsPicture() const;

protected:
    WalletCard(std::function<void()> onTap, QString pictureAsset, QWidget* parent);

    // Each band in widget coordinates, already clipped to the card.
    virtual void paintUpperContent(QPainter& painter, const QRect& band) const = 0;
    virtual void paintLowerContent(QPainter& painter, const QRect& band) const = 0;
    // The icon drawn in the tile when the picture cannot be loaded.
    virtual void paintFallbackIcon(QPainter& painter, const QRectF& tile) const = 0;
    virtual qreal tileOpacity() const = 0;

    // The 40-pixel tile with the picture or the fallback icon; returns the tile's rectangle.
    QRectF paintTile(QPainter& painter, const QRect& band) const;
    QFont font(int pixelSize, QFont::Weight weight = QFont::Normal) const;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool onCard(const QPointF& point) const;

    std::function<void()> m_onTap;
    QString m_pictureAsset;
    bool m_pressed = false;
};

}  // namespace zuvaro::app
