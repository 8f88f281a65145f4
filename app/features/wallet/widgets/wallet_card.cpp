/*
 * Draws the frame shared by the wallet's chat cards and turns mouse clicks into taps. A paint
 * takes the colours from look(), draws the shadow, clips to the rounded card, fills both bands and
 * then hands each band to the derived class. One rounded path serves both the clip and the hit
 * test, so the cut corners and the shadow do not react to clicks. A tap needs a press and a
 * release on the card, linked by m_pressed.
 */
#include "app/features/wallet/widgets/wallet_card.h"

#include "app/features/wallet/widgets/wallet_card_painting.h"
#include "app/shared/views/haptics.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace zuvaro::app {

namespace {

// Room for the shadow: the blur spreads about 8 pixels, moved 2 down.
constexpr int kShadowSide = 10;
// The side room of 10 less the 2 pixels the shadow moves down; the bottom has those 2 added.
// paintEvent passes the same shift, so the three values must change with it.
constexpr int kShadowTop = 8;
constexpr int kShadowBottom = 12;

QPainterPath cardPath(const QRect& card) {
    QPainterPath path;
    path.addRoundedRect(QRectF(card), WalletCard::kRadius, WalletCard::kRadius);
    return path;
}

}  // namespace

WalletCard::WalletCard(std::function<void()> onTap, QString pictureAsset, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_pictureAsset(std::move(pictureAsset)) {
    Q_ASSERT_X(m_onTap, "WalletCard", "the tap callback is required");
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The size comes from constants alone, here 250 by 110. look() and the other pure virtual
    // methods cannot be called yet, as the derived part does not exist.
    resize(sizeHint());
}

QRect WalletCard::cardRect() const {
    return QRect(kShadowSide, kShadowTop, kCardWidth, kUpperHeight + kLowerHeight);
}

QSize WalletCard::sizeHint() const {
    return QSize(kCardWidth + 2 * kShadowSide, kShadowTop + kUpperHeight + kLowerHeight + kShadowBottom);
}

// Makes the same request as paintTile, so the answer matches what is drawn. It may load the
// picture into the cache.
bool WalletCard::showsPicture() const {
    return !wallet_card::assetPicture(m_pictureAsset, kPictureSide, devicePixelRatioF()).isNull();
}

QFont WalletCard::font(int pixelSize, QFont::Weight weight) const {
    // Qualified because this class's own font() hides the one of QWidget.
    QFont out = QWidget::font();
    out.setPixelSize(pixelSize);
    out.setWeight(weight);
    return out;
}

QRectF WalletCard::paintTile(QPainter& painter, const QRect& band) const {
    const QRectF tile(band.left() + 12, band.top() + (band.height() - kTileSide) / 2.0, kTileSide, kTileSide);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(wallet_card::white(tileOpacity()));
    painter.drawRoundedRect(tile, 8, 8);
    const QPixmap picture = wallet_card::assetPicture(m_pictureAsset, kPictureSide, devicePixelRatioF());
    if (picture.isNull()) {
        paintFallbackIcon(painter, tile);
    } else {
        const QRectF target(tile.center() - QPointF(kPictureSide / 2.0, kPictureSide / 2.0),
                            QSizeF(kPictureSide, kPictureSide));
        painter.drawPixmap(target, picture, QRectF(picture.rect()));
    }
    painter.restore();
    return tile;
}

void WalletCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect card = cardRect();
    const Look colours = look();
    // The shadow must come before the clip, which would cut away all of it outside the card.
    wallet_card::paintSoftShadow(painter, QRectF(card), kRadius, colours.shadow, 2, 8);

    painter.setClipPath(cardPath(card));
    const QRect upper(card.left(), card.top(), card.width(), kUpperHeight);
    const QRect lower(card.left(), upper.bottom() + 1, card.width(), kLowerHeight);
    // bottomRight() is one pixel inside the true corner, so (1, 1) is added.
    QLinearGradient gradient(QPointF(upper.topLeft()), QPointF(upper.bottomRight()) + QPointF(1, 1));
    gradient.setColorAt(0, colours.gradientStart);
    gradient.setColorAt(1, colours.gradientEnd);
    painter.fillRect(upper, gradient);
    painter.fillRect(lower, colours.lowerBand);
    paintUpperContent(painter, upper);
    paintLowerContent(painter, lower);
}

bool WalletCard::onCard(const QPointF& point) const {
    return cardPath(cardRect()).contains(point);
}

void WalletCard::mousePressEvent(QMouseEvent* event) {
    // Pressing another button while the left one is held clears the flag and so cancels the tap.
    m_pressed = event->button() == Qt::LeftButton && onCard(event->position());
    event->setAccepted(m_pressed);
}

void WalletCard::mouseReleaseEvent(QMouseEvent* event) {
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && onCard(event->position());
    m_pressed = false;
    if (!tapped) {
        event->ignore();
        return;
    }
    event->accept();
    Haptics::lightImpact();
    // The constructor's assertion is absent from release builds, so an empty callback is caught
    // here. The call comes last, and no member is read after it.
    if (m_onTap) {
        m_onTap();
    }
}

}  // namespace zuvaro::app

#include "moc_wallet_card.cpp"
