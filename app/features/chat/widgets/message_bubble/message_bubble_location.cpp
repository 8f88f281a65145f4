/*
 * Builds the chat bubble content for a shared place and gives other code a factory and a read-only
 * summary of it. The constructor takes texts, coordinates and map addresses from the message, and
 * layout() turns them into wrapped lines and rectangles relative to the content's top left corner.
 * Painting, hit testing and view placement read those stored rectangles, so layout() has to run
 * before them and again when the width changes. The bubble background, pin, texts and time row are
 * painted directly, while the map picture and its pill are child widgets of the host, created in
 * attachViews() and positioned in placeViews().
 */
#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/utils/map_urls.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_cards.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_media.h"
#include "app/features/chat/widgets/message_bubble/message_card_text.h"
#include "app/shared/utils/platform_actions.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "framework/async.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace zuvaro::app {

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kLocationMaxWidth = 280;
constexpr qreal kLocationPadding = 12;
// Width divided by height: an inner width of 256 gives a map about 134.7 high.
constexpr qreal kLocationMapAspect = 1.9;
constexpr qreal kLocationMapRadius = 14;
constexpr qreal kLocationMapGap = 10;
constexpr qreal kLocationPinSize = 20;
constexpr qreal kLocationPinGap = 8;
constexpr qreal kLocationTitleSize = 16;
constexpr qreal kLocationAddressSize = 14;
// Applies to the address or coordinate lines, which advance by 14 * 1.4 = 19.6 each; title lines
// take their height from the font metrics instead.
constexpr qreal kLocationLineHeight = 1.4;
const QColor kLocationPinRed(0xE5, 0x39, 0x35);

// Builds the pin as one closed outline in proportion to the box width, so the same code serves the
// 20-pixel title pin and the 14-pixel pill pin. In a 20-pixel box the head has radius 6 with its
// centre 7.6 below the top, and the tip lies 1.2 above the bottom.
void paintLocationPin(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = box.width();
    QPainterPath pin;
    const QPointF top(box.center().x(), box.top() + s * 0.08);
    const qreal r = s * 0.3;
    const QPointF centre(box.center().x(), box.top() + s * 0.08 + r);
    pin.moveTo(box.center().x(), box.bottom() - s * 0.06);
    // The outline runs from the tip up the left side and ends exactly where the arc begins, so no
    // extra connecting line appears.
    pin.cubicTo(centre.x() - r * 0.6, centre.y() + r * 1.4, centre.x() - r, centre.y() + r * 0.5,
                centre.x() - r, centre.y());
    // Qt counts arc angles counter-clockwise from three o'clock, so starting at 180 and sweeping
    // -180 goes from the left over the top to the right. A positive sweep would pass under the
    // head instead.
    pin.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 180, -180);
    pin.cubicTo(centre.x() + r, centre.y() + r * 0.5, centre.x() + r * 0.6, centre.y() + r * 1.4,
                box.center().x(), box.bottom() - s * 0.06);
    QPainterPath hole;
    hole.addEllipse(centre, r * 0.38, r * 0.38);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The hole is cut out of the shape rather than painted over, so whatever lies behind the pin
    // shows through, be it the bubble colour or the pill.
    painter.drawPath(pin.subtracted(hole));
    Q_UNUSED(top);
    painter.restore();
}

// Draws a folded map as an outline with two fold lines, scaled to the box width. In a 30-pixel box
// the stroke is 2.5 wide and the three panels are 7.6 each; below 18 pixels the stroke stays at
// 1.5 so that it does not get too thin.
void paintLocationMapIcon(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = box.width();
    QPen pen(color, qMax(1.5, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal x0 = box.left() + s * 0.12;
    const qreal x3 = box.right() - s * 0.12;
    const qreal third = (x3 - x0) / 3;
    const qreal top = box.top() + s * 0.18;
    const qreal bottom = box.bottom() - s * 0.18;
    // Neighbouring corners differ in height by 6 % of the size, which gives the zigzag edge. The
    // fold lines below end on the same corners, so a change to these offsets has to be made there
    // too.
    painter.drawPolygon(QPolygonF{{x0, top + s * 0.06},
                                  {x0 + third, top},
                                  {x0 + 2 * third, top + s * 0.06},
                                  {x3, top},
                                  {x3, bottom - s * 0.06},
                                  {x0 + 2 * third, bottom},
                                  {x0 + third, bottom - s * 0.06},
                                  {x0, bottom}});
    painter.drawLine(QPointF(x0 + third, top), QPointF(x0 + third, bottom - s * 0.06));
    painter.drawLine(QPointF(x0 + 2 * third, top + s * 0.06), QPointF(x0 + 2 * third, bottom));
    painter.restore();
}

// A shared place: the static map of its coordinates with the "Map location" pill, then the
// title, the address (or the coordinates) and the time. A tap opens the web map.
class LocationBubbleContent : public BubbleContent {
public:
    explicit LocationBubbleContent(const BubbleContext& context) : BubbleContent(context) {
        const MessageItem& message = item();
        m_title = card_text::locationTitle(message);
        // Trimming makes an address of nothing but spaces count as empty, so layout() falls back
        // to the coordinates.
        m_address = message.locationAddress.value_or(QString()).trimmed();
        // Both values are needed: with just one of them there is no map, no coordinate text and no
        // tap action.
        m_hasCoordinates = message.latitude.has_value() && message.longitude.has_value();
        if (m_hasCoordinates) {
            m_coordinates = map_urls::displayCoordinates(*message.latitude, *message.longitude);
            // A map host that may not be used gives no preview and no opening.
            m_mapUrl = map_urls::staticMapUrl(*message.latitude, *message.longitude);
            m_webUrl = map_urls::webMapUrl(*message.latitude, *message.longitude);
        }
        // The time row is measured once here; layout() only places it and adds its height, without
        // measuring it again for a new width.
        m_timeRow = measureTimeRow(false);
    }

    // The views hold callbacks that use this object, so they must go no later than it does. If the
    // host has already deleted them as its children, the QPointers are null and deleting null does
    // nothing.
    ~LocationBubbleContent() override {
        delete m_pill.data();
        delete m_map.data();
    }

    MessageContentView view() const override { return MessageContentView::location; }

    // Both layout() and attachViews() ask this, so the space reserved for the map and the
    // existence of its widget always agree.
    bool hasMapPreview() const { return m_hasCoordinates && m_mapUrl.has_value(); }
    CachedNetworkImage* mapView() const { return m_map; }
    const QString& title() const { return m_title; }
    const QStringList& detailLines() const { return m_detailLines; }

    // Stacks the parts from top to bottom with y as the running edge and records where each one
    // lands. With a map and maxWidth 400 the width is 280, the inner width 256, and the title
    // starts at 12 + 134.7 + 10 = 156.7.
    QSizeF layout(qreal maxWidth) override {
        // Rounding down keeps the width whole without exceeding the space offered: 250.6 becomes
        // 250.
        const qreal width = std::floor(qMin(kLocationMaxWidth, maxWidth));
        const qreal inner = width - 2 * kLocationPadding;
        qreal y = kLocationPadding;
        if (hasMapPreview()) {
            m_mapRect = QRectF(kLocationPadding, y, inner, inner / kLocationMapAspect);
            y = m_mapRect.bottom() + kLocationMapGap;
        }
        const QFont titleFont = bubble_rules::fontOf(context().widget, kLocationTitleSize, QFont::DemiBold);
        m_titleLines =
            media_rules::wrappedLines(m_title, titleFont, inner - kLocationPinSize - kLocationPinGap, 2);
        const qreal titleLine = QFontMetricsF(titleFont).height();
        // The row is never lower than the pin: one 19-pixel line still takes 20, while two such
        // lines take 38.
        const qreal titleHeight = qMax(kLocationPinSize, titleLine * m_titleLines.size());
        m_titleRect = QRectF(kLocationPadding, y, inner, titleHeight);
        y += titleHeight;
        const QFont detailFont = bubble_rules::fontOf(context().widget, kLocationAddressSize);
        m_detailLines.clear();
        if (!m_address.isEmpty())
            m_detailLines = media_rules::wrappedLines(m_address, detailFont, inner, 3);
        else if (m_hasCoordinates)
            m_detailLines = media_rules::wrappedLines(m_coordinates, detailFont, inner, 2);
        // The 6-pixel gap belongs to the detail lines, so a place with neither address nor
        // coordinates leaves no hole above the time row.
        if (!m_detailLines.isEmpty()) {
            y += 6;
            m_detailTop = y;
            y += kLocationAddressSize * kLocationLineHeight * m_detailLines.size();
        }
        y += 8;
        m_timeOrigin = QPointF(kLocationPadding, y);
        y += m_timeRow.size.height() + kLocationPadding;
        m_size = QSizeF(width, std::ceil(y));
        return m_size;
    }

    // Works in content coordinates with the origin at the bubble's top left. Fonts and line
    // heights must stay the same as in layout(), otherwise the wrapped lines no longer fit the
    // space measured for them.
    void paint(QPainter& painter, qreal spinnerTurn) const override {
        const QPainterPath box = bubble_rules::roundedPath(QRectF(QPointF(0, 0), m_size), context().radii);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(context().colors.bubble);
        painter.drawPath(box);
        paintLocationPin(painter,
                         QRectF(m_titleRect.left(), m_titleRect.top(), kLocationPinSize, kLocationPinSize),
                         kLocationPinRed);
        painter.setPen(context().colors.text);
        painter.setFont(bubble_rules::fontOf(context().widget, kLocationTitleSize, QFont::DemiBold));
        media_rules::paintLines(
            painter, m_titleLines,
            QPointF(m_titleRect.left() + kLocationPinSize + kLocationPinGap, m_titleRect.top()),
            QFontMetricsF(painter.font()).height());
        if (!m_detailLines.isEmpty()) {
            QColor detail = context().colors.text;
            // Multiplying keeps any transparency the text colour already has; an opaque colour
            // ends up at 75 %.
            detail.setAlphaF(detail.alphaF() * 0.75f);
            painter.setPen(detail);
            painter.setFont(bubble_rules::fontOf(context().widget, kLocationAddressSize));
            media_rules::paintLines(painter, m_detailLines, QPointF(kLocationPadding, m_detailTop),
                                    kLocationAddressSize * kLocationLineHeight);
        }
        // Restored first so that the time row starts from the caller's painter state, not from the
        // detail font and faded pen.
        painter.restore();
        paintTimeRow(painter, m_timeRow, m_timeOrigin, spinnerTurn);
        if (m_pill)
            m_pill->update();
    }

    std::optional<BubbleHit> hitTest(const QPointF& point) const override {
        // The whole bubble is one target, including texts and padding, as long as there is a web
        // address to open.
        if (!m_hasCoordinates || !m_webUrl || !QRectF(QPointF(0, 0), m_size).contains(point))
            return std::nullopt;
        BubbleHit hit;
        hit.kind = BubbleHit::Kind::action;
        return hit;
    }

    void runAction(const BubbleHit&, MessageBubble&) override {
        if (!m_hasCoordinates || !m_webUrl)
            return;
        // Whether the map opened is not reported.
        fireAndForget(UrlLauncher::launch(*m_webUrl));
    }

    std::optional<QRectF> statusMarkRect() const override {
        if (!m_timeRow.showStatus)
            return std::nullopt;
        // The mark's rectangle is relative to the time row, so it is moved by the row's origin
        // into content coordinates.
        return m_timeRow.statusRect.translated(m_timeOrigin);
    }

    bool animates() const override { return statusAnimates(); }

    void attachViews(MessageBubble& host) override {
        if (!hasMapPreview())
            return;
        {
            CachedImageOptions options;
            options.fit = BoxFit::cover;
            options.fadeInDuration = std::chrono::milliseconds(media_rules::kFadeMs);
            options.borderRadius = kLocationMapRadius;
            options.decodeSize = QSize(800, 360);
            options.placeholder = [](QPainter& painter, const QRectF& box, const QWidget*) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(0, 0, 0, 13));
                painter.drawRoundedRect(box, kLocationMapRadius, kLocationMapRadius);
                media_rules::paintRing(painter, QRectF(box.center() - QPointF(11, 11), QSizeF(22, 22)),
                                       QColor(0x9E, 0x9E, 0x9E), 2);
            };
            // Captures this object, which is why the destructor deletes the map widget.
            options.error = [this](QPainter& painter, const QRectF& box, const QWidget*) {
                paintMapFailure(painter, box);
            };
            m_map = new CachedNetworkImage(*m_mapUrl, options, &host);
            // Lets presses on the map through to the host, where hitTest() decides about them.
            m_map->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_map->show();
        }
        m_pill = new PaintedOverlay([this](QPainter& painter) { paintPill(painter); }, &host);
        m_pill->show();
    }

    // contentRect is in the host's coordinates and m_mapRect in the content's, so the map is
    // shifted by the content's corner. toAlignedRect() rounds outwards to whole pixels, which
    // keeps fractional edges from being cut off.
    void placeViews(const QRectF& contentRect) override {
        const QRectF map = m_mapRect.translated(contentRect.topLeft());
        if (m_map)
            m_map->setGeometry(map.toAlignedRect());
        if (m_pill) {
            m_pill->setGeometry(QRectF(map.topLeft() + QPointF(10, 10), pillSize()).toAlignedRect());
            // Keeps the pill above the map, its sibling widget, which it overlaps 10 pixels in
            // from the corner.
            m_pill->raise();
        }
    }

private:
    QString pillText() const {
        return bubble_rules::localizedUiText(u"Map location"_s, u"地图位置"_s, u"地圖位置"_s);
    }

    // The width adds left padding 8, pin 14, gap 4, the text and right padding 10, so a 70-pixel
    // text gives 106. paintPill() uses the same 8, 14 and 4, and both must change together.
    QSizeF pillSize() const {
        const QFontMetricsF metrics(bubble_rules::fontOf(context().widget, 11, QFont::DemiBold));
        return QSizeF(std::ceil(8 + 14 + 4 + metrics.horizontalAdvance(pillText()) + 10),
                      std::ceil(qMax<qreal>(14, metrics.height()) + 8));
    }

    void paintPill(QPainter& painter) const {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF pill(QPointF(0, 0), pillSize());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 117));
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        paintLocationPin(painter, QRectF(8, (pill.height() - 14) / 2, 14, 14), Qt::white);
        painter.setFont(bubble_rules::fontOf(context().widget, 11, QFont::DemiBold));
        painter.setPen(Qt::white);
        const QFontMetricsF metrics(painter.font());
        // drawText() at a point expects the baseline, so the ascent is added to the top of the
        // vertically centred line.
        painter.drawText(QPointF(8 + 14 + 4, (pill.height() - metrics.height()) / 2 + metrics.ascent()),
                         pillText());
    }

    void paintMapFailure(QPainter& painter, const QRectF& box) const {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 13));
        painter.drawRoundedRect(box, kLocationMapRadius, kLocationMapRadius);
        const QFont font = bubble_rules::fontOf(context().widget, 14);
        const qreal textHeight = QFontMetricsF(font).height();
        // Centres icon, gap and text as one block: with a 17-pixel text the block is 53 high and
        // starts 26.5 above the middle. The text then begins at top + 36, just after the 30-pixel
        // icon and the 6-pixel gap.
        const qreal top = box.center().y() - (30 + 6 + textHeight) / 2;
        paintLocationMapIcon(painter, QRectF(box.center().x() - 15, top, 30, 30),
                             AppColors::primaryFor(context().widget));
        QColor text = context().colors.text;
        text.setAlphaF(text.alphaF() * 0.72f);
        painter.setPen(text);
        painter.setFont(font);
        painter.drawText(QRectF(box.left(), top + 36, box.width(), textHeight),
                         Qt::AlignHCenter | Qt::AlignTop, m_coordinates);
        painter.restore();
    }

    QString m_title;
    QString m_address;
    QString m_coordinates;
    bool m_hasCoordinates = false;
    std::optional<QString> m_mapUrl;
    std::optional<QString> m_webUrl;
    TimeRow m_timeRow;
    QSizeF m_size;
    QRectF m_mapRect;
    QRectF m_titleRect;
    QStringList m_titleLines;
    QStringList m_detailLines;
    qreal m_detailTop = 0;
    QPointF m_timeOrigin;
    // The host is the parent of both widgets and may delete them first; a QPointer then turns null
    // instead of dangling. Both also stay null while there is no map preview.
    QPointer<CachedNetworkImage> m_map;
    QPointer<PaintedOverlay> m_pill;
};

}  // namespace

// The content class is local to this source, so callers learn its state through this copy. For
// content of another kind the cast gives null and the facts keep their defaults. The map pointer
// is borrowed and is null until attachViews() has created the widget.
LocationFacts locationFacts(const BubbleContent& content) {
    LocationFacts facts;
    if (const auto* location = dynamic_cast<const LocationBubbleContent*>(&content)) {
        facts.isLocation = true;
        facts.hasMapPreview = location->hasMapPreview();
        facts.title = location->title();
        facts.detailLines = location->detailLines();
        facts.map = location->mapView();
    }
    return facts;
}

std::unique_ptr<BubbleContent> buildLocationContent(const BubbleContext& context) {
    return std::make_unique<LocationBubbleContent>(context);
}

}  // namespace zuvaro::app
