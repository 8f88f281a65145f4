/*
 * Shows a scrollable page with one card: a banner carousel when there are banners, a fixed Square
 * tile, then one tile per server entry. The page listens to the entry and banner notifiers, and
 * each change runs rebuild(), which picks a spinner, an empty page, an in-place banner update or a
 * new card. Taps travel back through callbacks guarded by a weak page pointer, and addresses pass
 * a scheme check before the launcher. The carousel keeps a fractional page position, shared by its
 * timer, slide animation and mouse drag, and updates its whole-number index when a slide settles.
 */
#include "app/features/discover/pages/discover_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/theme/app_colors.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/moments/pages/moment_cards.h"
#include "app/shared/utils/platform_actions.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/theme_follower.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

constexpr int kTileHeight = 56;
constexpr int kIconSize = 30;
// Equals the tile's left margin, icon and spacing, 16 + 30 + 16 = 62, so the divider starts where
// the title does. Change it together with the row margins in DiscoverTile.
constexpr int kTileIndent = 62;
// Pointer travel in pixels that still counts as a tap on the carousel: 6 is a tap, 7 is a drag.
constexpr int kDragSlop = 6;

Brightness discoverBrightness(bool dark) {
    return dark ? Brightness::dark : Brightness::light;
}

// The "Square" icon: the single-colour asset drawn in `color`.
QPixmap tintedSquareIcon(const QColor& color, qreal ratio) {
    // Both the colour with its alpha and the pixel ratio are in the key, so a theme change or a
    // move to another screen density gets its own pixmap.
    const QString key = u"discover_square:"_s + color.name(QColor::HexArgb) + u':' + QString::number(ratio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }
    QImage source(MediaSourcePolicy::assetFilePath(u"assets/icons/tab_moments_active.png"));
    // An unreadable asset gives a null pixmap that is not cached, so the next paint tries again.
    // SquareIcon then draws nothing.
    if (source.isNull()) {
        return {};
    }
    // The image is scaled in device pixels: at ratio 2 the side is 60, and setting the ratio on
    // the pixmap below makes it draw as 30 logical pixels.
    const int side = qRound(kIconSize * ratio);
    source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                 .scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&source);
    // SourceIn keeps the asset's alpha and replaces its colour, so the shape and its soft edges
    // survive while the fill becomes the wanted colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(source.rect(), color);
    // The painter must end before the image it draws on is converted to a pixmap.
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(source);
    pixmap.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// The "Square" tile's icon.
class SquareIcon : public QWidget {
public:
    SquareIcon(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color) {
        setObjectName(u"discover_square_icon"_s);
        setFixedSize(kIconSize, kIconSize);
        // Presses fall through to the tile beneath, which handles the tap for its whole area.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const QColor& color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QPixmap pixmap = tintedSquareIcon(m_color, devicePixelRatioF());
        if (!pixmap.isNull()) {
            painter.drawPixmap(0, 0, pixmap);
        }
    }

private:
    QColor m_color;
};

// A hairline across the card, indented from the start.
class DiscoverHairline : public QWidget {
public:
    DiscoverHairline(int indent, const QColor& color, QWidget* parent)
        : QWidget(parent), m_indent(indent), m_color(color) {
        setObjectName(u"discover_hairline"_s);
        setFixedHeight(1);
    }
    int indent() const { return m_indent; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The line runs from the indent to the right edge: at width 343 and indent 16 it is 327
        // wide.
        painter.fillRect(QRect(m_indent, 0, width() - m_indent, 1), m_color);
    }

private:
    int m_indent;
    QColor m_color;
};

QWidget* hairline(int indent, bool dark, QWidget* parent) {
    return new DiscoverHairline(indent, AppColors::dividerFor(discoverBrightness(dark)), parent);
}

// The carousel's dots, drawn above its pages.
class DiscoverDotLayer : public QWidget {
public:
    // The layer owns no dot state. It calls back into the carousel, which is its parent and
    // therefore outlives it.
    DiscoverDotLayer(std::function<void(QPainter&)> paint, QWidget* parent)
        : QWidget(parent), m_paint(std::move(paint)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_paint(painter);
    }

private:
    std::function<void(QPainter&)> m_paint;
};

}  // namespace

// ---- Icon -------------------------------------------------------------------------------------

DiscoverIcon::DiscoverIcon(const std::optional<QString>& iconUrl, const QColor& color, bool isDark,
                           QWidget* parent)
    : QWidget(parent), m_glyphColor(isDark && !iconUrl ? darkGlyphColor() : color) {
    setObjectName(u"discover_icon"_s);
    setFixedSize(kIconSize, kIconSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (iconUrl) {
        CachedImageOptions options;
        options.fit = BoxFit::cover;
        options.borderRadius = 6;
        options.decodeSize = QSize(80, 80);
        const QColor glyph = m_glyphColor;
        // An empty placeholder leaves the space blank while loading, so the compass does not flash
        // before the picture arrives.
        options.placeholder = [](QPainter&, const QRectF&, const QWidget*) {};
        // The glyph colour is captured by value, so the callback does not depend on this object.
        // In the 30 px box the centre is 15, giving a rectangle at (1, 1) of 28 by 28, the same
        // place paintEvent() uses.
        options.error = [glyph](QPainter& painter, const QRectF& box, const QWidget*) {
            paintMomentIcon(painter, QRectF(box.center().x() - 14, box.center().y() - 14, 28, 28),
                            MomentIcon::compass, glyph);
        };
        m_picture = new CachedNetworkImage(*iconUrl, options, this);
        m_picture->setObjectName(u"discover_icon_picture"_s);
        m_picture->setGeometry(rect());
    }
}

bool DiscoverIcon::showsGlyph() const {
    // True with no picture at all or with one that failed; a picture still loading counts as not
    // showing the glyph.
    return !m_picture || m_picture->status() == CachedNetworkImage::Status::failed;
}

void DiscoverIcon::paintEvent(QPaintEvent*) {
    if (m_picture) {
        return;  // the picture draws the compass itself when it fails
    }
    QPainter painter(this);
    paintMomentIcon(painter, QRectF(1, 1, 28, 28), MomentIcon::compass, m_glyphColor);
}

// ---- Tile -------------------------------------------------------------------------------------

DiscoverTile::DiscoverTile(QWidget* icon, const QString& title, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_onTap(std::move(onTap)) {
    setObjectName(u"discover_tile"_s);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kTileHeight);
    const Brightness b = AppColors::brightnessOf(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(16);
    icon->setParent(this);
    row->addWidget(icon);
    m_title = new QLabel(this);
    m_title->setObjectName(u"discover_tile_title"_s);
    styleMomentLabel(m_title, 16, 400, AppColors::textPrimaryFor(b));
    // Ignoring the label's width hint stops a long title from widening the tile; the label takes
    // what is left between icon and chevron.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The label's text may later be a shortened form, so the whole title is kept in this property.
    // title() and the elision in paintEvent() read it from there.
    m_title->setProperty("fullText", title);
    m_title->setText(title);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_title, 1);
    auto* chevron = new MomentIconButton(MomentIcon::chevronRight, 20, 18, this);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    chevron->setColors(AppColors::textTertiaryFor(b));
    row->addWidget(chevron);
}

QString DiscoverTile::title() const {
    return m_title->property("fullText").toString();
}

void DiscoverTile::setDivider(bool divider) {
    m_divider = divider;
    update();
}

void DiscoverTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // One line with an ellipsis.
    const QString full = title();
    // Shortening starts from the full title each time, so the text grows back when the tile gets
    // wider. The floor of 10 covers a label that has no useful width yet.
    const QString shown = m_title->fontMetrics().elidedText(full, Qt::ElideRight, qMax(10, m_title->width()));
    // setText() schedules another paint, so it is called just when the result differs. Without
    // this test each paint would trigger the next.
    if (shown != m_title->text()) {
        m_title->setText(shown);
    }
    if (m_pressed) {
        painter.fillRect(rect(), AppColors::withOpacity(AppColors::textPrimaryFor(this), 0.06));
    }
    if (m_divider) {
        painter.fillRect(QRect(kTileIndent, height() - 1, width() - kTileIndent, 1),
                         AppColors::dividerFor(this));
    }
}

void DiscoverTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
}

void DiscoverTile::mouseReleaseEvent(QMouseEvent* event) {
    // A tap needs a left press that began on this tile and a left release inside it; dragging off
    // the tile before letting go cancels it.
    const bool tap =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    if (tap && m_onTap) {
        // The callback comes last because it may navigate away or change the page; no member of
        // the tile is used after it.
        m_onTap();
    }
}

// ---- Carousel ---------------------------------------------------------------------------------

DiscoverBannerCarousel::DiscoverBannerCarousel(QList<DiscoverBanner> banners,
                                               std::function<void(const DiscoverBanner&)> onTap, bool isDark,
                                               QWidget* parent)
    : QWidget(parent)
    , m_banners(std::move(banners))
    , m_onTap(std::move(onTap))
    , m_dark(isDark)
    , m_timer(new ClockTimer(this))
    , m_slide(new ClockAnimation(kSlide, QEasingCurve::OutCubic, this))
    , m_dots(new ClockAnimation(kDotChange, QEasingCurve::Linear, this)) {
    setObjectName(u"discover_carousel"_s);
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets the layout ask heightForWidth(), so the banner keeps its aspect ratio as the page width
    // changes.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // At 1 the dot transition is complete, so the first paint shows the dot of the current page at
    // full width with no animation.
    m_dots->setValue(1);
    connect(m_timer, &ClockTimer::timeout, this, [this] {
        // A tick during a drag is dropped, not postponed, because a slide would fight the pointer
        // for m_position.
        if (m_banners.isEmpty() || m_dragging) {
            return;
        }
        // The modulo returns to the first page after the last: with 3 banners, index 2 leads to 0,
        // and the slide runs back across page 1.
        slideTo((m_index + 1) % m_banners.size());
    });
    connect(m_slide, &ClockAnimation::valueChanged, this, [this](qreal t) {
        // Maps the animation's 0 to 1 onto the page range: from 1 to 2, a value of 0.25 gives
        // position 1.25.
        m_position = m_slideFrom + (m_slideTo - m_slideFrom) * t;
        placePages();
    });
    connect(m_slide, &ClockAnimation::finished, this, [this] { settle(); });
    connect(m_dots, &ClockAnimation::valueChanged, this, [this] { update(); });
    // Child widgets paint over their parent, so dots drawn in the carousel's own paintEvent()
    // would be hidden by the pages. The layer must exist before rebuildPages(), which raises it.
    m_dotLayer = new DiscoverDotLayer([this](QPainter& painter) { paintDots(painter); }, this);
    m_dotLayer->setObjectName(u"discover_carousel_dots"_s);
    rebuildPages();
    _startTimer();
}

DiscoverBannerCarousel::~DiscoverBannerCarousel() {
    m_timer->stop();
}

int DiscoverBannerCarousel::heightForWidth(int width) const {
    return qRound(width / kAspect);
}

QSize DiscoverBannerCarousel::sizeHint() const {
    return {343, heightForWidth(343)};
}

bool DiscoverBannerCarousel::timerActive() const {
    return m_timer->isActive();
}

void DiscoverBannerCarousel::_startTimer() {
    // Stopping first makes this a restart with a full interval. With no banner or just one the
    // timer stays off, as there is nowhere to slide.
    m_timer->stop();
    if (m_banners.size() > 1) {
        m_timer->setInterval(kInterval);
        m_timer->start();
    }
}

// m_pages and m_banners must have the same length. A new count therefore recreates the pages and
// starts again at the first one, while an equal count swaps the addresses in place and leaves
// position and timer alone.
void DiscoverBannerCarousel::setBanners(QList<DiscoverBanner> banners) {
    const bool newCount = banners.size() != m_banners.size();
    m_banners = std::move(banners);
    if (newCount) {
        // The slide has to stop before the position is reset, or its next value would write the
        // old range back into m_position.
        m_slide->stop();
        m_index = 0;
        m_position = 0;
        m_dotFrom = 0;
        rebuildPages();
        _startTimer();
    } else {
        // The same count with other content keeps the page.
        for (int i = 0; i < m_banners.size(); ++i) {
            m_pages.at(i)->setUrl(m_banners.at(i).image_url);
        }
    }
    update();
}

void DiscoverBannerCarousel::rebuildPages() {
    qDeleteAll(m_pages);
    m_pages.clear();
    const QColor fill = m_dark ? QColor(0xFF24242Au) : QColor(0xFFF1F2F5u);
    for (const DiscoverBanner& banner : std::as_const(m_banners)) {
        CachedImageOptions options;
        options.fit = BoxFit::cover;
        options.placeholder = [fill](QPainter& painter, const QRectF& box, const QWidget*) {
            painter.fillRect(box, fill);
        };
        options.error = [fill](QPainter& painter, const QRectF& box, const QWidget*) {
            painter.fillRect(box, fill);
            paintMomentIcon(painter, QRectF(box.center().x() - 15, box.center().y() - 15, 30, 30),
                            MomentIcon::imageOff, QColor(0x9E, 0x9E, 0x9E));
        };
        auto* page = new CachedNetworkImage(banner.image_url, options, this);
        page->setObjectName(u"discover_banner_page"_s);
        page->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A child added to a parent that is already visible stays hidden until shown, which is the
        // case when setBanners() leads here.
        page->show();
        m_pages.append(page);
    }
    // New children are stacked on top of older ones, so the dot layer has to be raised again after
    // the pages are created.
    m_dotLayer->raise();
    placePages();
}

void DiscoverBannerCarousel::resizeEvent(QResizeEvent*) {
    // The corners are round.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    // A mask is used because it also clips child widgets; rounding in paintEvent() would leave the
    // pages with square corners.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    m_dotLayer->setGeometry(rect());
    placePages();
}

void DiscoverBannerCarousel::placePages() {
    const int w = width();
    for (int i = 0; i < m_pages.size(); ++i) {
        // Each page sits at its distance from the current position. With width 300 and position
        // 1.25, page 1 is at -75 and page 2 at 225.
        m_pages.at(i)->setGeometry(qRound((i - m_position) * w), 0, w, height());
    }
    update();
}

// Starts from wherever the pages are now, so a slide after a drag continues without a jump. Both
// ends are set before the value goes back to 0, because the valueChanged handler computes the
// position from them.
void DiscoverBannerCarousel::slideTo(qreal target) {
    m_slideFrom = m_position;
    m_slideTo = target;
    m_slide->setValue(0);
    m_slide->animateTo(1);
}

void DiscoverBannerCarousel::settle() {
    // Rounds to the nearest whole page and keeps it within the list; an empty list gives 0, which
    // also avoids a modulo by zero.
    const int shown = m_banners.isEmpty() ? 0 : int(std::lround(m_position)) % int(m_banners.size());
    m_position = shown;
    placePages();
    if (shown != m_index) {
        // The index follows the page shown.
        m_dotFrom = m_index;
        m_index = shown;
        m_dots->setValue(0);
        m_dots->animateTo(1);
    }
}

// Computes the dot row for the current moment of the transition, right-aligned 12 px from the
// right and bottom edges. Three settled dots take 16 + 6 + 6 plus two gaps of 4, which is 36, so
// at width 343 the row starts at x 295.
QList<QRectF> DiscoverBannerCarousel::dotRects() const {
    QList<QRectF> rects;
    if (!showsDots()) {
        return rects;
    }
    const qreal t = m_dots->value();
    QList<qreal> widths;
    qreal total = 0;
    for (int i = 0; i < m_banners.size(); ++i) {
        const qreal from = i == m_dotFrom ? 16 : 6;
        const qreal to = i == m_index ? 16 : 6;
        // The old dot shrinks as the new one grows: halfway both are 11 wide, so the total stays
        // the same and the row does not shift.
        widths.append(from + (to - from) * t);
        total += widths.last();
    }
    total += 4 * (m_banners.size() - 1);
    qreal x = width() - 12 - total;
    const qreal y = height() - 12 - 6;
    for (const qreal w : widths) {
        rects.append(QRectF(x, y, w, 6));
        x += w + 4;
    }
    return rects;
}

void DiscoverBannerCarousel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With banners the pages cover this area and draw their own fill, so the background is painted
    // just for an empty list.
    if (m_banners.isEmpty()) {
        painter.fillRect(rect(), m_dark ? QColor(0xFF24242Au) : QColor(0xFFF1F2F5u));
    }
}

void DiscoverBannerCarousel::paintDots(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QRectF> dots = dotRects();
    const qreal t = m_dots->value();
    for (int i = 0; i < dots.size(); ++i) {
        const qreal from = i == m_dotFrom ? 0.95 : 0.55;
        const qreal to = i == m_index ? 0.95 : 0.55;
        QColor white(Qt::white);
        // Opacity follows the same transition as the width: halfway, the old and the new dot are
        // both at 0.75.
        white.setAlphaF(float(from + (to - from) * t));
        painter.setPen(Qt::NoPen);
        painter.setBrush(white);
        painter.drawRoundedRect(dots.at(i), 3, 3);
    }
}

void DiscoverBannerCarousel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_dragging = true;
    m_moved = false;
    m_pressAt = event->position().toPoint();
    // The drag is measured from this position, which can be fractional when the press interrupts a
    // slide.
    m_pressPosition = m_position;
    m_slide->stop();
}

void DiscoverBannerCarousel::mouseMoveEvent(QMouseEvent* event) {
    // Mouse tracking delivers moves without a pressed button, so hovering is filtered out here.
    // The width test guards the division below, and a single banner has nothing to drag to.
    if (!m_dragging || width() <= 0 || m_banners.size() < 2) {
        return;
    }
    const int dx = event->position().toPoint().x() - m_pressAt.x();
    if (qAbs(dx) > kDragSlop) {
        // Once set, this holds until the next press, so dragging away and back to the starting
        // point does not turn into a tap.
        m_moved = true;
    }
    // Moving left raises the position: 75 px to the left at width 300 goes from 1 to 1.25. The
    // clamp stops a drag at the first and last page; wrapping round is left to the timer.
    m_position = qBound(0.0, m_pressPosition - qreal(dx) / width(), qreal(m_banners.size() - 1));
    placePages();
}

void DiscoverBannerCarousel::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging) {
        return;
    }
    m_dragging = false;
    if (m_moved) {
        // A swipe moves one page in its direction; the timer runs on as it was.
        const qreal moved = m_position - m_pressPosition;
        qreal target = std::round(m_position);
        // More than 0.15 of a page completes the swipe, less falls back to the nearest page.
        // Starting at 1, a release at 1.2 goes on to 2, while 1.1 returns to 1.
        if (qAbs(moved) > 0.15) {
            target = moved > 0 ? std::ceil(m_position) : std::floor(m_position);
        }
        slideTo(qBound(0.0, target, qreal(m_banners.size() - 1)));
        return;
    }
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_index < m_banners.size()) {
        const DiscoverBanner& banner = m_banners.at(m_index);
        // A banner without a link does not react.
        if (!banner.url.trimmed().isEmpty() && m_onTap) {
            m_onTap(banner);
        }
    }
}

// ---- Page -------------------------------------------------------------------------------------

DiscoverPage::DiscoverPage(ProviderContainer& container, bool embedded, QWidget* parent)
    : QWidget(parent), m_container(container), m_embedded(embedded) {
    setObjectName(u"DiscoverPage"_s);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(u"discover_bar"_s);
    bar->setFixedHeight(56);
    auto* barLayout = new QHBoxLayout(bar);
    m_title = new QLabel(bar);
    m_title->setObjectName(u"discover_title"_s);
    m_title->setAlignment(Qt::AlignCenter);
    barLayout->addWidget(m_title);
    column->addWidget(bar);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(u"discover_scroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    m_content->setObjectName(u"discover_content"_s);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_scroll->setWidget(m_content);
    // The refresh callback captures the container and not the page, so the refresh itself does not
    // use the page's members.
    m_refresh = new FancyRefreshIndicator(
        m_scroll, [c = &m_container]() -> QCoro::Task<void> { return refreshDiscoverEntries(*c); }, 52, this);
    column->addWidget(m_refresh, 1);

    // The page always scrolls, so that it can be pulled when short.
    class AlwaysScrolls : public QObject {
    public:
        AlwaysScrolls(QScrollArea* area, QWidget* content) : QObject(area), m_area(area), m_content(content) {
            area->viewport()->installEventFilter(this);
        }
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Resize) {
                // One pixel more than the viewport gives the scroll area a range even for short
                // content: a viewport of 600 makes the content at least 601.
                m_content->setMinimumHeight(m_area->viewport()->height() + 1);
            }
            // Returning false lets the viewport handle the event as usual; the filter just
            // observes.
            return false;
        }

    private:
        QScrollArea* m_area;
        QWidget* m_content;
    };
    // The scroll area is its parent and deletes it, so no pointer is kept.
    new AlwaysScrolls(m_scroll, m_content);

    LanguageNotifier& language = m_container.read(languageProvider);
    connect(&language, &NotifierBase::stateChanged, this, [this] { refreshTitle(); });
    DiscoverEntriesNotifier& entries = m_container.read(discoverEntriesProvider);
    DiscoverBannersNotifier& banners = m_container.read(discoverBannersProvider);
    connect(&entries, &NotifierBase::stateChanged, this, [this] { rebuild(); });
    connect(&banners, &NotifierBase::stateChanged, this, [this] { rebuild(); });
    // A new REST client builds new lists; follow them.
    connect(&m_container, &ProviderContainer::created, this, [this](const ProviderBase* provider) {
        if (provider == &discoverEntriesProvider || provider == &discoverBannersProvider) {
            auto* notifier = provider == &discoverEntriesProvider
                                 ? static_cast<NotifierBase*>(&m_container.read(discoverEntriesProvider))
                                 : static_cast<NotifierBase*>(&m_container.read(discoverBannersProvider));
            // The earlier connections belong to the previous notifier objects, so a newly created
            // one has to be connected again before its state is read.
            connect(notifier, &NotifierBase::stateChanged, this, [this] { rebuild(); });
            rebuild();
        }
    });
    new ThemeFollower(this, [this] {
        applyColours();
        // The card and its tiles are built in the colours of a theme: build them again.
        m_shownEntriesValid = false;
        rebuild();
    });
    applyColours();
    refreshTitle();
    rebuild();
}

void DiscoverPage::applyColours() {
    const Brightness b = discoverBrightness(isDark());
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::backgroundFor(b));
    setPalette(palette);
    styleMomentLabel(m_title, 17, 600, AppColors::textPrimaryFor(b));
}

DiscoverPage::~DiscoverPage() = default;

bool DiscoverPage::isDark() const {
    return AppColors::brightnessOf(this) == Brightness::dark;
}

void DiscoverPage::refreshTitle() {
    m_title->setText(AppLocalizations::current().get(u"discover_title"));
}

QList<DiscoverTile*> DiscoverPage::tiles() const {
    // Tiles are direct children of the card, so the search need not go deeper. While loading or
    // after an error there is no card and the list is empty.
    return m_card ? m_card->findChildren<DiscoverTile*>(Qt::FindDirectChildrenOnly) : QList<DiscoverTile*>();
}

// Brings the content in line with both notifiers and can be called at any time. Loading entries
// show the spinner, failed or missing ones leave the page empty, unchanged ones keep the card, and
// anything else builds the card anew.
void DiscoverPage::rebuild() {
    const AsyncValue<QList<DiscoverEntry>> entries = m_container.read(discoverEntriesProvider).state();
    const AsyncValue<QList<DiscoverBanner>> banners = m_container.read(discoverBannersProvider).state();
    const bool dark = isDark();
    const Brightness b = discoverBrightness(dark);

    if (entries.isLoading()) {
        // A spinner already on screen is left alone, so repeated notifications while loading do
        // not restart it.
        if (!m_spinner) {
            // takeAt() hands over the layout item but not its widget, so both are deleted. Spacing
            // items have no widget, and deleting null does nothing.
            while (QLayoutItem* item = m_column->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            // The loop has just deleted the card and, inside it, the carousel, so both pointers
            // must be cleared before the next rebuild() tests them.
            m_card = nullptr;
            m_carousel = nullptr;
            m_shownEntriesValid = false;
            m_spinner = new QWidget(m_content);
            m_spinner->setObjectName(u"discover_loading"_s);
            auto* layout = new QVBoxLayout(m_spinner);
            layout->addStretch(1);
            layout->addWidget(new MomentSpinner(28, AppColors::primaryFor(b), m_spinner), 0, Qt::AlignCenter);
            layout->addStretch(1);
            m_column->addWidget(m_spinner, 1);
        }
        return;
    }
    if (m_spinner) {
        m_column->removeWidget(m_spinner);
        delete m_spinner;
        m_spinner = nullptr;
    }
    if (entries.hasError() || !entries.value) {
        while (QLayoutItem* item = m_column->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_card = nullptr;
        m_carousel = nullptr;
        m_shownEntriesValid = false;
        return;
    }
    // Banners that are loading, failed or empty all become an empty list, so the entries appear
    // without waiting for them.
    const QList<DiscoverBanner> bannerList =
        banners.value && !banners.value->isEmpty() ? *banners.value : QList<DiscoverBanner>();
    // The card can stay when the entries are equal and a carousel is present exactly when there
    // are banners. The first banner arriving or the last one leaving changes the card's structure
    // and needs a full build.
    if (m_card && m_shownEntriesValid && m_shownEntries == *entries.value &&
        (m_carousel != nullptr) == !bannerList.isEmpty()) {
        // Only the banners moved: the carousel keeps its page when their number stays.
        if (m_carousel) {
            m_carousel->setBanners(bannerList);
        }
        return;
    }
    while (QLayoutItem* item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_carousel = nullptr;
    // Kept as the reference for the comparison above on the next call.
    m_shownEntries = *entries.value;
    m_shownEntriesValid = true;

    m_column->addSpacing(8);
    auto* card = new QWidget(m_content);
    card->setObjectName(u"discover_group_card"_s);
    card->setAutoFillBackground(true);
    QPalette palette = card->palette();
    palette.setColor(QPalette::Window, AppColors::surfaceFor(b));
    card->setPalette(palette);
    m_cardColumn = new QVBoxLayout(card);
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    m_cardColumn->setSpacing(0);
    m_cardColumn->addWidget(hairline(0, dark, card));
    // The tap handlers hold a weak pointer, so a handler called after the page is gone does
    // nothing.
    const QPointer<DiscoverPage> self(this);
    if (!bannerList.isEmpty()) {
        m_carousel = new DiscoverBannerCarousel(
            bannerList,
            [self](const DiscoverBanner& banner) {
                if (self) {
                    fireAndForget(self->_openDiscoverUrl(banner.url));
                }
            },
            dark, card);
        auto* holder = new QWidget(card);
        auto* margins = new QVBoxLayout(holder);
        margins->setContentsMargins(16, 12, 16, 12);
        margins->addWidget(m_carousel);
        m_cardColumn->addWidget(holder);
        m_cardColumn->addWidget(hairline(16, dark, card));
    }
    QList<DiscoverTile*> tiles;
    auto* square = new DiscoverTile(
        new SquareIcon(AppColors::linkFor(b), nullptr), pickText(u"Square"_s, u"广场"_s, u"廣場"_s),
        [self] {
            if (self) {
                self->_openSquare();
            }
        },
        card);
    square->setObjectName(u"discover_square"_s);
    tiles.append(square);
    for (const DiscoverEntry& entry : std::as_const(m_shownEntries)) {
        // The handler needs its own copy, because the entry belongs to m_shownEntries, which the
        // next full build replaces.
        const QString url = entry.url;
        auto* tile = new DiscoverTile(
            new DiscoverIcon(entry.icon_url, entry.color, dark, nullptr), entry.title,
            [self, url] {
                if (self) {
                    fireAndForget(self->_openDiscoverUrl(url));
                }
            },
            card);
        tiles.append(tile);
    }
    for (int i = 0; i < tiles.size(); ++i) {
        // Each tile except the last gets a divider, because the full-width hairline below closes
        // the card. Three entries make four tiles with Square, and the first three have dividers.
        tiles.at(i)->setDivider(i + 1 < tiles.size());
        m_cardColumn->addWidget(tiles.at(i));
    }
    m_cardColumn->addWidget(hairline(0, dark, card));
    m_card = card;
    m_column->addWidget(card);
    m_column->addSpacing(24);
    // The stretch takes the spare height, so the card stays at the top at its natural size.
    m_column->addStretch(1);
}

void DiscoverPage::_openSquare() {
    // Inside the desktop layout the Square is a navigation section, so the selected index changes
    // and no route is pushed.
    if (m_embedded) {
        m_container.read(desktopNavIndexProvider).set(kNavMoments);
        return;
    }
    m_container.read(appRouterProvider).push(u"/discover/square"_s);
}

// Turns entry text into an address, or nothing when it is blank or malformed. Text with its own
// scheme is taken as it is; a bare host name gets https in front. Whether the scheme may be opened
// is decided separately by isOpenableUri().
std::optional<QUrl> DiscoverPage::_parseDiscoverUri(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // Strict mode rejects malformed text instead of repairing it, so what is launched is what was
    // configured. Text without a scheme can still parse as a relative address, hence the scheme
    // test below.
    const QUrl direct(trimmed, QUrl::StrictMode);
    if (direct.isValid() && !direct.scheme().isEmpty()) {
        return direct;
    }
    const QUrl web(u"https://"_s + trimmed, QUrl::StrictMode);
    if (web.isValid()) {
        return web;
    }
    return std::nullopt;
}

bool DiscoverPage::isOpenableUri(const QUrl& uri) {
    const QString scheme = uri.scheme().toLower();
    if (scheme == u"http"_s || scheme == u"https"_s) {
        // A web address must name a host. The phone, mail and message schemes below carry none, so
        // it is not asked of them.
        return !uri.host().isEmpty();
    }
    return scheme == u"tel"_s || scheme == u"mailto"_s || scheme == u"sms"_s;
}

// The text is taken by value because the coroutine can outlive the banner or tile handler that
// supplied it.
QCoro::Task<void> DiscoverPage::_openDiscoverUrl(QString text) {
    const std::optional<QUrl> uri = _parseDiscoverUri(text);
    // Only web links and the system's phone, mail and message handlers: any other scheme a
    // server sends never reaches the launcher.
    if (!uri || !isOpenableUri(*uri)) {
        _showDiscoverOpenError();
        co_return;
    }
    // The launch finishes later and the failure branch uses this page, so the wait is tied to it
    // through whileAlive. The address is passed fully percent-encoded, so spaces and non-ASCII
    // characters arrive in escaped form.
    const bool opened = co_await whileAlive(this, UrlLauncher::launch(uri->toString(QUrl::FullyEncoded)));
    if (!opened) {
        _showDiscoverOpenError();
    }
}

void DiscoverPage::_showDiscoverOpenError() {
    PlainSnackBar::show(
        this, pickText(u"This entry is unavailable. Configure a valid link in the admin console."_s,
                       u"该入口暂不可用，请在后台配置有效链接"_s, u"該入口暫不可用，請在後台配置有效連結"_s));
}

}  // namespace zuvaro::app

#include "moc_discover_page.cpp"
