/*
 * Paints and drives the rail's two widgets, a tappable tile and a connection dot. The tile's
 * setters ignore unchanged values, then repaint or notify accessibility as needed, and paintEvent
 * derives colour, icon and badge from the stored state. A network image is a child widget on top
 * of the tile, while icons are painted directly; an image that fails to load falls back to the
 * same iconPixmap. The dot's setState works out colour and tooltip together, so both describe the
 * same connection state.
 */
#include "app/features/home/widgets/nav_rail.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "app/shared/widgets/key_focus.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kTile = 52;
constexpr int kPicture = 24;

// Recolours an asset picture and caches it by asset, colour and pixel ratio. The colour's name
// includes its alpha, so a 54 % tint and an opaque one are separate entries. An unreadable file
// gives a null pixmap that isn't cached, so the next paint tries again.
QPixmap tinted(const QString& assetKey, const QColor& color, qreal ratio) {
    const QString key =
        u"home_rail:"_s + assetKey + u':' + color.name(QColor::HexArgb) + u':' + QString::number(ratio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }
    QImage source(MediaSourcePolicy::assetFilePath(assetKey));
    if (source.isNull()) {
        return {};
    }
    // Scaled in device pixels: at a ratio of 2 the 24 px picture becomes 48 px, and
    // setDevicePixelRatio below makes it draw at 24 again. SourceIn needs the alpha channel this
    // format provides.
    source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                 .scaled(QSize(kPicture, kPicture) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&source);
    // SourceIn keeps the picture's shape and replaces its colours with the fill, whose own alpha
    // is multiplied in.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(source.rect(), color);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(source);
    pixmap.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

}  // namespace

NavRailItem::NavRailItem(const QString& label, Picture picture, QWidget* parent)
    : QWidget(parent), m_picture(std::move(picture)) {
    setFixedSize(kTile, kTile + 8);  // 4 px above and below
    setCursor(Qt::PointingHandCursor);
    // The tooltip is the only place the label is stored; setLabel and accessibleFace read it back
    // from there.
    setToolTip(label);
    placeImage();
    makeKeyPressable(this, [this] { Q_EMIT tapped(); });
}

void NavRailItem::setActive(bool active) {
    if (active != m_active) {
        m_active = active;
        update();
        if (QAccessible::isActive()) {
            // This set names the flag that changed, not its new value, so it is true for
            // deactivation as well.
            QAccessible::State changed;
            changed.checked = true;
            QAccessibleStateChangeEvent event(this, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
}

// The exact count is stored and capped only as text, so going from 120 to 130 repaints although
// both show 99+.
void NavRailItem::setBadge(int badge) {
    if (badge != m_badge) {
        m_badge = badge;
        update();
        announceAccessibleNameChanged(this);
        announceAccessibleDescriptionChanged(this);
    }
}

PaintedAccessibleFace NavRailItem::accessibleFace() const {
    PaintedAccessibleFace face;
    face.role = QAccessible::PageTab;
    face.name = toolTip();
    face.description = badgeText();
    face.pressable = true;
    // The shown tab is the selected one of the rail, as a tab bar's is.
    face.selected = m_active;
    return face;
}

// Zero and negative counts give an empty text, for which paintEvent draws no pill. 99 stays "99"
// and 100 becomes "99+".
QString NavRailItem::badgeTextFor(int badge) {
    if (badge <= 0) {
        return {};
    }
    return badge > 99 ? u"99+"_s : QString::number(badge);
}

QString NavRailItem::badgeText() const {
    return badgeTextFor(m_badge);
}

void NavRailItem::setLabel(const QString& label) {
    if (label != toolTip()) {
        setToolTip(label);
        announceAccessibleNameChanged(this);
        announceAccessibleDescriptionChanged(this);
    }
}

// An empty url removes the image and brings the painted icon back.
void NavRailItem::setImageUrl(const QString& url) {
    if (url == m_picture.imageUrl) {
        return;
    }
    m_picture.imageUrl = url;
    placeImage();
    update();
}

// An image isn't tinted as the icons are, so an inactive tile dims it instead.
qreal NavRailItem::imageOpacity() const {
    return m_active ? 1.0 : 0.78;
}

void NavRailItem::placeImage() {
    if (m_picture.imageUrl.isEmpty()) {
        // m_image is a QPointer and turns null with the deletion, which sends paintEvent to its
        // icon branch. Deleting null does nothing, so a tile without an image passes through here
        // too.
        delete m_image;
        return;
    }
    if (!m_image) {
        CachedImageOptions options;
        options.borderRadius = 8;
        options.placeholder = {};
        // A picture that does not load gives way to the drawn icon.
        options.error = [this](QPainter& painter, const QRectF& box, const QWidget*) {
            // The icon is fetched at paint time, so the fallback follows the current active state
            // and theme.
            painter.drawPixmap(box.topLeft(), iconPixmap());
        };
        m_image = new CachedNetworkImage(m_picture.imageUrl, options, this);
        m_image->setObjectName(u"rail_image"_s);
        // Clicks on the picture have to reach the tile, which is what emits tapped.
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
        // (52 - 24) / 2 = 14, so the image sits at (14, 18), exactly where paintEvent puts an
        // icon.
        m_image->setGeometry((kTile - kPicture) / 2, 4 + (kTile - kPicture) / 2, kPicture, kPicture);
        auto* effect = new QGraphicsOpacityEffect(m_image);
        m_image->setGraphicsEffect(effect);
    } else {
        m_image->setUrl(m_picture.imageUrl);
    }
}

QPixmap NavRailItem::iconPixmap() const {
    const QColor color = m_active ? AppColors::primaryFor(this)
                                  : AppColors::withOpacity(AppColors::textPrimaryFor(this), 0.54);
    // A drawn icon wins over the asset paths whenever iconData is set. Without activeIconData the
    // active tile keeps the same shape and only changes colour.
    if (!m_picture.iconData) {
        return tinted(m_active ? m_picture.activeIconPath : m_picture.iconPath, color, devicePixelRatioF());
    }
    const HomeIcon icon =
        m_active && m_picture.activeIconData ? *m_picture.activeIconData : *m_picture.iconData;
    return homeIconPixmap(icon, color, kPicture, devicePixelRatioF());
}

void NavRailItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 4, kTile, kTile);
    if (m_active) {
        QPainterPath path;
        path.addRoundedRect(tile, 12, 12);
        painter.fillPath(path, AppColors::primaryWithOpacity(this, 0.15));
    }
    if (m_image) {
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_image->graphicsEffect())) {
            // Setting an equal opacity does nothing in Qt, so doing it on each paint does not
            // cause endless repaints.
            effect->setOpacity(imageOpacity());
        }
    } else {
        const QPixmap pixmap = iconPixmap();
        painter.drawPixmap(QPointF(tile.center().x() - kPicture / 2.0, tile.center().y() - kPicture / 2.0),
                           pixmap);
    }
    const QString text = badgeText();
    if (!text.isEmpty()) {
        QFont font = this->font();
        font.setPixelSize(10);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        // A text 6 px wide would need 16 and gets the minimum of 18, which at a height of 18 makes
        // a circle; 20 px of text gives a 30 px pill.
        const qreal width = std::max<qreal>(18, QFontMetricsF(font).horizontalAdvance(text) + 10);
        // The right edge stays 8 px inside the tile and longer texts grow to the left: a width of
        // 18 spans x 26 to 44.
        const QRectF pill(tile.right() - 8 - width, tile.top() + 8 - 9, width, 18);
        QPainterPath path;
        path.addRoundedRect(pill, 9, 9);
        painter.fillPath(path, AppColors::primaryFor(this));
        painter.setPen(Qt::white);
        painter.drawText(pill, Qt::AlignCenter, text);
    }
}

void NavRailItem::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the tile is no tap, so a press can be cancelled by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT tapped();
    }
    QWidget::mouseReleaseEvent(event);
}

ConnectionIndicator::ConnectionIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(u"connection_indicator"_s);
    setFixedSize(52, 34);
    m_color = colorFor(false, 0);
}

// Being disconnected overrides the latency. The limits belong to the slower side: 99 is green, 100
// orange, 299 orange and 300 red.
QColor ConnectionIndicator::colorFor(bool connected, int latencyMs) {
    if (!connected || latencyMs >= 300) {
        return QColor(0xF4, 0x43, 0x36);
    }
    return latencyMs < 100 ? QColor(0x4C, 0xAF, 0x50) : QColor(0xFF, 0x98, 0x00);
}

QString ConnectionIndicator::tooltipFor(bool connected, int latencyMs, AppLanguage language) {
    const QString code = appLanguageCode(language);
    if (!connected) {
        return pickTextForCode(code, u"Connection lost"_s, u"连接已断开"_s, u"連線已中斷"_s);
    }
    const QString ms = QString::number(latencyMs);
    return pickTextForCode(code, u"Connected · "_s + ms + u"ms latency"_s, u"已连接 · 延迟 "_s + ms + u"ms"_s,
                           u"已連線 · 延遲 "_s + ms + u"ms"_s);
}

// The language is not stored, so after a language change the tooltip stays as it was until the
// next call.
void ConnectionIndicator::setState(bool connected, int latencyMs, AppLanguage language) {
    m_connected = connected;
    m_latency = latencyMs;
    m_color = colorFor(connected, latencyMs);
    setToolTip(tooltipFor(connected, latencyMs, language));
    update();
}

void ConnectionIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The glow's radius of 9 fills y 0 to 18, and the latency text starts right below it at 18.
    const QPointF centre(width() / 2.0, 9);
    // The glow: the dot's colour at 40 %, fading out.
    QRadialGradient glow(centre, 9);
    glow.setColorAt(0, AppColors::withOpacity(m_color, 0.4));
    glow.setColorAt(1, Qt::transparent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, 9, 9);
    painter.setBrush(m_color);
    painter.drawEllipse(centre, 5, 5);
    if (m_connected) {
        QFont font = this->font();
        font.setPixelSize(8);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(m_color);
        painter.drawText(QRectF(0, 18, width(), 12), Qt::AlignCenter, latencyText());
    }
}

}  // namespace zuvaro::app

#include "moc_nav_rail.cpp"
