/*
 * Shows a membership level as a small badge in two widgets. `VipBadge` is empty without a class,
 * the built-in picture when there is no icon address, and otherwise a pill with an icon and a
 * label; `VipProfileBadge` knows only the first two. In `VipBadge` the setters and a font change
 * lead to `relayout`, which stores the size, label width and content position that painting and
 * the size hints read later. The pill's body is a cached pixmap, while its icon is a child widget
 * lying above it.
 */
#include "app/features/vip/widgets/vip_badge.h"

#include "app/features/vip/widgets/vip_badge_parts.h"
#include "app/features/vip/widgets/vip_shadow.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

QColor pillFill(VipClass vipClass) {
    return QColor::fromRgba(vipClass == VipClass::svip ? 0xFFFFF3D0 : 0xFFEFF3F8);
}

QColor pillBorder(VipClass vipClass) {
    QColor color = QColor::fromRgba(vipClass == VipClass::svip ? 0xFFD2A24B : 0xFF9BADBF);
    color.setAlphaF(vipClass == VipClass::svip ? 0.68f : 0.55f);
    return color;
}

// Rounds each side up so that the painted shape fits, after taking off a tiny amount that absorbs
// floating-point noise: 42.0000000001 gives 42, and 66.3 gives 67.
QSize wholePixels(QSizeF size) {
    return QSize(qCeil(size.width() - 1e-9), qCeil(size.height() - 1e-9));
}

}  // namespace

// The values are matched by position, so they must keep the order of the fields in `PillMetrics`.
VipBadge::PillMetrics VipBadge::pillMetrics(bool compact) {
    if (compact) {
        return {34, 7, 12, 4, 10, 4};
    }
    return {42, 9, 14, 5, 11, 6};
}

VipBadge::VipBadge(qint64 level, QString text, QString iconUrl, qreal height, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_level(level)
    , m_text(std::move(text))
    , m_iconUrl(std::move(iconUrl))
    , m_height(height)
    , m_compact(compact) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Has to come last, since it reads the members set above and fills the stored measures before
    // the first paint.
    relayout();
}

VipBadge::~VipBadge() = default;

void VipBadge::setLevel(qint64 level) {
    if (level != m_level) {
        m_level = level;
        relayout();
    }
}

void VipBadge::setText(const QString& text) {
    if (text != m_text) {
        m_text = text;
        relayout();
    }
}

void VipBadge::setIconUrl(const QString& iconUrl) {
    if (iconUrl != m_iconUrl) {
        m_iconUrl = iconUrl;
        relayout();
    }
}

void VipBadge::setBadgeHeight(qreal height) {
    if (height != m_height) {
        m_height = height;
        relayout();
    }
}

void VipBadge::setCompact(bool compact) {
    if (compact != m_compact) {
        m_compact = compact;
        relayout();
    }
}

VipBadge::Form VipBadge::form() const {
    if (vipClassOf(m_level) == VipClass::none) {
        return Form::none;
    }
    // An address of nothing but spaces counts as none and gives the picture.
    return m_iconUrl.trimmed().isEmpty() ? Form::picture : Form::pill;
}

// Both the measuring in `relayout` and the drawing in `pillBody` take their text from here, so
// they agree on the trimming and on the class's default label.
QString VipBadge::label() const {
    const QString trimmed = m_text.trimmed();
    return trimmed.isEmpty() ? vipDefaultLabel(vipClassOf(m_level)) : trimmed;
}

QRectF VipBadge::iconRect() const {
    if (form() != Form::pill) {
        return {};
    }
    const PillMetrics metrics = pillMetrics(m_compact);
    // Depends on `m_contentLeft`, so within `relayout` it may be called only after that is set.
    // Vertically the icon is centred: a side of 14 in a height of 20 starts at 3.
    return QRectF(m_contentLeft, (m_height - metrics.iconSide) / 2, metrics.iconSide, metrics.iconSide);
}

void VipBadge::relayout() {
    const VipClass vipClass = vipClassOf(m_level);
    const Form shape = form();
    if (shape != Form::pill) {
        // Deleting a null pointer does nothing, so this also serves a badge that never had an
        // icon. The shadow effect stays installed and is given a style again if the pill returns.
        delete ui_.icon;
        if (ui_.shadow) {
            ui_.shadow->setStyle(std::nullopt);
        }
        m_layoutSize = shape == Form::none ? QSizeF(0, 0) : QSizeF(kVipPictureAspect * m_height, m_height);
    } else {
        const PillMetrics metrics = pillMetrics(m_compact);
        QFont labelFont = font();
        // A pixel size must be a whole number above zero, hence the rounding and the floor of 1.
        // `pillBody` repeats these font settings, and the two must stay alike or the label would
        // no longer fit the measured width.
        labelFont.setPixelSize(qMax(1, qRound(metrics.fontPixelSize)));
        labelFont.setWeight(QFont::Bold);
        m_labelWidth = QFontMetricsF(labelFont).horizontalAdvance(label());
        const qreal content = metrics.iconSide + metrics.gap + m_labelWidth;
        // With an icon of 14, a gap of 5, a label of 30 and padding of 9, the content is 49, the
        // width 67 and the content starts at 9. A label of 4 gives 23 + 18 = 41, so a minimum
        // width of 42 applies and the content is centred from 9.5.
        m_layoutSize = QSizeF(qMax(metrics.minWidth, content + 2 * metrics.horizontalPadding), m_height);
        m_contentLeft = (m_layoutSize.width() - content) / 2;
        const QString url = m_iconUrl.trimmed();
        if (!ui_.icon) {
            ui_.icon = new detail::VipBadgeIcon(url, vipClass, metrics.iconSide, this);
        } else {
            // An existing icon widget is updated in place, so a change of text or level does not
            // build a new one.
            ui_.icon->setVipClass(vipClass);
            ui_.icon->setSide(metrics.iconSide);
            ui_.icon->setUrl(url);
        }
        // Widgets sit on whole pixels, so the icon's position is rounded, while the label in the
        // pixmap keeps its fractional one.
        ui_.icon->move(iconRect().topLeft().toPoint());
        // A child created after its parent became visible stays hidden until it is shown.
        ui_.icon->show();
        if (!ui_.shadow) {
            ui_.shadow = new VipShadowEffect(this);
            setGraphicsEffect(ui_.shadow);
        }
        VipShadowStyle style;
        style.size = m_layoutSize;
        style.radius = 999;
        // The alpha comes to 10 of 255, from 10.2 rounded.
        style.color = QColor(0, 0, 0, qRound(0.04 * 255));
        style.offset = QPointF(0, 1);
        style.blurRadius = metrics.shadowBlur;
        ui_.shadow->setStyle(style);
    }
    // The widget is rounded up but painting uses the unrounded size, so less than one pixel may
    // stay empty at the right and bottom.
    setFixedSize(wholePixels(m_layoutSize));
    updateGeometry();
    update();
}

// Gives the pill without its icon, which the child widget paints. The label's position and width
// are not in the key because they follow from the text, the font and the compact flag, which are.
QPixmap VipBadge::pillBody(qreal ratio) const {
    const VipClass vipClass = vipClassOf(m_level);
    const QString text = label();
    // The label is appended after the `arg` calls, so a text containing something like "%1" is not
    // taken for a placeholder.
    const QString key = u"vip_pill|%1|%2|%3|%4|%5|%6|"_s.arg(int(vipClass))
                            .arg(m_layoutSize.width())
                            .arg(m_layoutSize.height())
                            .arg(m_compact)
                            .arg(ratio)
                            .arg(font().key()) +
                        text;
    QPixmap body;
    if (QPixmapCache::find(key, &body)) {
        return body;
    }
    const PillMetrics metrics = pillMetrics(m_compact);
    // Physical pixels, rounded up: a width of 67 at ratio 1.5 needs 101.
    const QSize pixels(qCeil(m_layoutSize.width() * ratio), qCeil(m_layoutSize.height() * ratio));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    {
        // The block ends this painter before the image is handed over to the pixmap.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QRectF box(QPointF(0, 0), m_layoutSize);
        // Half the height makes the ends full semicircles: a height of 20 gives 10, and the
        // border's path, half a pixel further in, gets 9.5.
        const qreal radius = qMin<qreal>(999, box.height() / 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(pillFill(vipClass));
        painter.drawRoundedRect(box, radius, radius);
        // The 1-wide border inside the box.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(pillBorder(vipClass), 1));
        const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(inner, radius - 0.5, radius - 0.5);
        QFont labelFont = font();
        labelFont.setPixelSize(qMax(1, qRound(metrics.fontPixelSize)));
        labelFont.setWeight(QFont::Bold);
        labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        painter.setFont(labelFont);
        painter.setPen(vipInkColor(vipClass));
        const qreal left = m_contentLeft + metrics.iconSide + metrics.gap;
        // The extra pixel of width keeps a label that draws slightly wider than measured from
        // being clipped; left alignment means it does not shift the text.
        painter.drawText(QRectF(left, 0, m_labelWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text);
    }
    body = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, body);
    return body;
}

QSize VipBadge::sizeHint() const {
    return wholePixels(m_layoutSize);
}

QSize VipBadge::minimumSizeHint() const {
    return sizeHint();
}

void VipBadge::paintEvent(QPaintEvent*) {
    const Form shape = form();
    if (shape == Form::none) {
        return;
    }
    QPainter painter(this);
    if (shape == Form::picture) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        detail::DefaultVipBadgeImage::paint(painter, vipClassOf(m_level),
                                            QRectF(QPointF(0, 0), m_layoutSize));
        return;
    }
    // The ratio is read at each paint and is part of the key, so a move to a screen with another
    // scale gets a sharp pixmap of its own.
    painter.drawPixmap(QPointF(0, 0), pillBody(devicePixelRatioF()));
}

void VipBadge::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The label's width was measured with the old font, so the pill has to be measured again.
        relayout();
    }
}

// ---- Profile badge -----------------------------------------------------------------------------

VipProfileBadge::VipProfileBadge(qint64 level, qreal height, QWidget* parent)
    : QWidget(parent), m_level(level), m_height(height) {
    setAttribute(Qt::WA_TranslucentBackground);
    relayout();
}

void VipProfileBadge::setLevel(qint64 level) {
    if (level != m_level) {
        m_level = level;
        relayout();
    }
}

void VipProfileBadge::setBadgeHeight(qreal height) {
    if (height != m_height) {
        m_height = height;
        relayout();
    }
}

// Computed afresh from level and height on each call, so this widget has no stored measures that
// could go stale; `relayout` merely applies the result.
QSizeF VipProfileBadge::layoutSize() const {
    if (vipClassOf(m_level) == VipClass::none) {
        return QSizeF(0, 0);
    }
    return QSizeF(kVipPictureAspect * m_height, m_height);
}

void VipProfileBadge::relayout() {
    setFixedSize(wholePixels(layoutSize()));
    updateGeometry();
    update();
}

QSize VipProfileBadge::sizeHint() const {
    return wholePixels(layoutSize());
}

QSize VipProfileBadge::minimumSizeHint() const {
    return sizeHint();
}

void VipProfileBadge::paintEvent(QPaintEvent*) {
    const VipClass vipClass = vipClassOf(m_level);
    if (vipClass == VipClass::none) {
        return;
    }
    QPainter painter(this);
    // The picture is scaled to the badge's height, and smooth scaling keeps its edges from looking
    // jagged.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    detail::DefaultVipBadgeImage::paint(painter, vipClass, QRectF(QPointF(0, 0), layoutSize()));
}

}  // namespace zuvaro::app

#include "moc_vip_badge.cpp"
