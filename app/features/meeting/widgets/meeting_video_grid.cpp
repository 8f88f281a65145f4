/*
 * Shows the people of a meeting as swiped pages of video tiles and keeps their video views alive
 * while the tiles around them are rebuilt. The grid builds its pages once in its constructor, and
 * the tile widgets take their views from the shared cache as they are made. Later movement, from a
 * resize, a drag or a settled swipe, runs through _layoutPages(), which places the pages from
 * m_page and m_dragX. A rebuild must call shelveAll() before the old tiles are deleted, build the
 * new tiles, then call dropUnused(). The dots below only follow the page that settleOn() has
 * chosen.
 */
#include "app/features/meeting/widgets/meeting_video_grid.h"

#include "app/core/services/rtc/rtc_video_view.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/shared/views/clock_animation.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// A tile is dark in both themes, a step darker than the dark theme's card; a placeholder cell is
// a box lighter than the tiles: pale in the light theme, a lighter slate in the dark one.
const QColor kGridTileDark(0x1F, 0x29, 0x37);
const QColor kGridTileOnDarkCard(0x11, 0x18, 0x27);
const QColor kGridPlaceholder(0xEE, 0xF2, 0xF7);
const QColor kGridPlaceholderDark(0x2A, 0x35, 0x47);
const QColor kGridDotBlue(0x53, 0x6D, 0xFE);
const QColor kGridDotLight(0xC7, 0xD2, 0xFE);

// Sizes follow the shorter side: a 200 by 150 box gives side 42, so a head about 25 across and a
// body 42 wide and 21 high, with a gap of about 2 between them.
void paintGridPerson(QPainter& painter, const QRectF& box, const QColor& color) {
    const qreal side = std::min(box.width(), box.height()) * 0.28;
    const QPointF centre = box.center();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(centre.x() - side * 0.3, centre.y() - side * 0.55, side * 0.6, side * 0.6));
    QPainterPath body;
    body.addRoundedRect(QRectF(centre.x() - side * 0.5, centre.y() + side * 0.1, side, side * 0.5),
                        side * 0.25, side * 0.25);
    painter.drawPath(body);
}

// Two cells and the 2-pixel gap add up to side: a box 100 high and wider than that gives side 20
// and cells of 9, and 9 + 2 + 9 is 20.
void paintGridIcon(QPainter& painter, const QRectF& box, const QColor& color) {
    const qreal side = std::min(box.width(), box.height()) * 0.2;
    const qreal cell = side / 2 - 1;
    const QPointF start(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col)
            painter.drawRoundedRect(
                QRectF(start.x() + col * (cell + 2), start.y() + row * (cell + 2), cell, cell), 2, 2);
}

}  // namespace

// ---- the kept views ------------------------------------------------------------------------

MeetingVideoViewCache::MeetingVideoViewCache(QWidget* shelf) : QObject(shelf), m_shelf(shelf) {}

// Deletes no view: the hash holds guarded pointers, and a view goes with its parent widget, a tile
// or the shelf.
MeetingVideoViewCache::~MeetingVideoViewCache() = default;

// Hands out the view kept under the tile's key, or makes it, and moves it into `parent`. Returns
// nullptr for a tile without video. Two tiles with the same key share one view, and the later
// caller gets it.
rtc::RtcVideoView* MeetingVideoViewCache::take(const MeetingVideoTile& tile, QWidget* parent) {
    if (tile.viewKey.isEmpty() || !tile.makeView)
        return nullptr;
    m_used.append(tile.viewKey);
    // The reference points into the hash, so m_views must not gain or lose entries before take()
    // returns. The slot is also empty when an earlier view was destroyed along with its parent,
    // and then a new one is made.
    QPointer<rtc::RtcVideoView>& slot = m_views[tile.viewKey];
    if (!slot) {
        slot = tile.makeView(parent);
        if (!slot)
            return nullptr;
        ++m_created;
    }
    // setParent() hides a widget, so show() has to follow it even for a view that was visible
    // before.
    slot->setParent(parent);
    slot->show();
    return slot;
}

// Without this step, deleting the old tiles would delete the views too, as they are the tiles'
// children. Clearing m_used starts the count of what the next build asks for.
void MeetingVideoViewCache::shelveAll() {
    m_used.clear();
    for (const QPointer<rtc::RtcVideoView>& view : std::as_const(m_views)) {
        if (view) {
            view->hide();
            view->setParent(m_shelf);
        }
    }
}

// Run it once the new tiles have taken their views: called straight after shelveAll(), it would
// find no key in use and delete them all. erase() returns the next entry, so the iterator moves on
// by hand only when an entry stays.
void MeetingVideoViewCache::dropUnused() {
    for (auto it = m_views.begin(); it != m_views.end();) {
        if (!it.value() || !m_used.contains(it.key())) {
            delete it.value().data();
            it = m_views.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- a tile --------------------------------------------------------------------------------

MeetingVideoTileWidget::MeetingVideoTileWidget(const MeetingVideoTile* tile, MeetingVideoViewCache* cache,
                                               QWidget* parent)
    : QWidget(parent), m_placeholder(tile == nullptr) {
    // The tile data is read here and its address is not kept, so it need not outlive the
    // constructor. A placeholder stops here, with no view and no name tag.
    setObjectName(tile ? tile->objectName : u"meeting_tile_placeholder"_s);
    if (!tile)
        return;
    if (cache)
        m_view = cache->take(*tile, this);
    auto* tag = new QLabel(tile->name, this);
    tag->setObjectName(u"meeting_tile_name"_s);
    tag->setStyleSheet(
        u"QLabel { color: white; font-size: 11px; background: rgba(0, 0, 0, 140); "
        u"border-radius: 6px; padding: 2px 6px; }"_s);
    // Measured after the style sheet is set, since its font size and padding count towards the
    // size.
    tag->adjustSize();
    m_tag = tag;
    // The name stays above the view.
    tag->raise();
}

// The view fills the tile and the tag keeps 8 pixels from the left and bottom edges: in a tile 150
// high, a tag 18 high sits at y = 124.
void MeetingVideoTileWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_view)
        m_view->setGeometry(rect());
    if (m_tag) {
        m_tag->adjustSize();
        m_tag->move(8, height() - m_tag->height() - 8);
        m_tag->raise();
    }
}

void MeetingVideoTileWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Looked up at each paint, so a change of theme needs no more than a repaint.
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    if (m_placeholder)
        painter.setBrush(dark ? kGridPlaceholderDark : kGridPlaceholder);
    else
        painter.setBrush(dark ? kGridTileOnDarkCard : kGridTileDark);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
    if (m_placeholder)
        paintGridIcon(painter, QRectF(rect()), dark ? QColor(0x64, 0x74, 0x8B) : QColor(0x94, 0xA3, 0xB8));
    else if (!m_view)
        paintGridPerson(painter, QRectF(rect()), QColor(255, 255, 255, 150));
}

// ---- the grid ------------------------------------------------------------------------------

MeetingVideoGrid::MeetingVideoGrid(QList<MeetingVideoTile> tiles, int columns, int pageIndex,
                                   MeetingVideoViewCache* cache, QWidget* parent)
    : QWidget(parent)
    , m_tiles(std::move(tiles))
    , m_columns(columns)
    , m_page(std::max(0, std::min(pageIndex, std::max(0, pageCount() - 1))))
    , m_cache(cache)
    , m_viewport(new QWidget(this)) {
    // m_page is clamped by the initialiser through pageCount(), which reads m_tiles and m_columns,
    // so those two must stay declared before it. Ten tiles in 3 columns make 2 pages, and a
    // pageIndex of 5 becomes 1.
    setObjectName(u"meeting_video_grid"_s);
    // With no tiles there is still one page, made up of placeholders.
    const int pages = std::max(1, pageCount());
    for (int page = 0; page < pages; ++page)
        m_pages.append(_buildPage(page));
    if (pageCount() > 1) {
        m_dots = new MeetingPageDots(pageCount(), m_page, this);
        m_dots->setObjectName(u"meeting_video_dots"_s);
    }
    // Holds until the first _layoutPages(), whose fixed height replaces it.
    setMinimumHeight(120);
}

// Rounds up: 10 tiles at 9 a page give 18 / 9 = 2, 9 tiles give 17 / 9 = 1, and none give 0.
int MeetingVideoGrid::pageCountFor(int tiles, int cellsPerPage) {
    if (cellsPerPage <= 0)
        return 0;
    return (tiles + cellsPerPage - 1) / cellsPerPage;
}

// What is left after the gaps is shared out: 612 wide in 2 columns has one gap of 8, so each tile
// is 302. `columns` must be at least 1.
double MeetingVideoGrid::tileWidthFor(int width, int columns) {
    const int spacing = spacingFor(width);
    return double(width - (columns - 1) * spacing) / columns;
}

// Appends to m_cells, so pages must be built in rising order for cellsOf() to match. With 10 tiles
// in 3 columns, page 1 runs from index 9 to 10: one tile, then eight placeholders.
QWidget* MeetingVideoGrid::_buildPage(int page) {
    auto* box = new QWidget(m_viewport);
    box->setObjectName(u"meeting_video_page_%1"_s.arg(page));
    QList<MeetingVideoTileWidget*> cells;
    const int first = page * cellsPerPage();
    const int end = std::min(first + cellsPerPage(), int(m_tiles.size()));
    for (int index = first; index < end; ++index)
        cells.append(new MeetingVideoTileWidget(&m_tiles[index], m_cache, box));
    while (cells.size() < cellsPerPage())
        cells.append(new MeetingVideoTileWidget(nullptr, nullptr, box));
    m_cells.append(cells);
    return box;
}

QList<MeetingVideoTileWidget*> MeetingVideoGrid::cellsOf(int page) const {
    return page >= 0 && page < m_cells.size() ? m_cells[page] : QList<MeetingVideoTileWidget*>();
}

// The height follows from the width: 616 in 3 columns gives tiles of 200 by 152, a pager of 3 *
// 152 + 2 * 8 = 472, and 492 with the dots.
void MeetingVideoGrid::_layoutPages() {
    const int width = this->width();
    const int spacing = spacingFor(width);
    const double tileWidth = tileWidthFor(width, m_columns);
    const double tileHeight = tileHeightFor(tileWidth, m_columns);
    const int pagerHeight = int(3 * tileHeight + 2 * spacing);
    const int dotsHeight = m_dots ? 20 : 0;
    // This may bring a nested resizeEvent() and so a second pass. It ends there, because the same
    // width gives the same height again.
    setFixedHeight(pagerHeight + dotsHeight);
    m_viewport->setGeometry(0, 0, width, pagerHeight);
    for (int page = 0; page < m_pages.size(); ++page) {
        QWidget* box = m_pages[page];
        // Pages stand side by side around the current one, and the viewport clips the rest. At
        // width 600, with page 1 current and a drag of -100, page 2 starts at x = 500.
        box->setGeometry((page - m_page) * width + m_dragX, 0, width, pagerHeight);
        const QList<MeetingVideoTileWidget*>& cells = m_cells[page];
        for (int index = 0; index < cells.size(); ++index) {
            const int row = index / m_columns;
            const int col = index % m_columns;
            cells[index]->setGeometry(int(col * (tileWidth + spacing)), int(row * (tileHeight + spacing)),
                                      int(tileWidth), int(tileHeight));
        }
    }
    if (m_dots) {
        const QSize hint = m_dots->sizeHint();
        m_dots->setGeometry((width - hint.width()) / 2, pagerHeight + 6, hint.width(), hint.height());
    }
}

void MeetingVideoGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _layoutPages();
}

// Also brings the page back after a drag that was too short or went past either end. The signal
// goes out in those cases too, with the page unchanged, and comes last so that a listener finds
// the new page already laid out.
void MeetingVideoGrid::settleOn(int page) {
    const int target = std::clamp(page, 0, std::max(0, int(m_pages.size()) - 1));
    m_dragX = 0;
    m_page = target;
    if (auto* dots = static_cast<MeetingPageDots*>(m_dots))
        dots->setCurrent(target);
    _layoutPages();
    Q_EMIT pageSettled(target);
}

void MeetingVideoGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    // Measured in the grid's own coordinates, so the pages moving under the pointer do not disturb
    // the drag.
    m_pressX = int(event->position().x());
    event->accept();
}

void MeetingVideoGrid::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed)
        return QWidget::mouseMoveEvent(event);
    // Not limited at the first and last page: they can be pulled away from the edge until
    // settleOn() sets the offset back to 0.
    m_dragX = int(event->position().x()) - m_pressX;
    _layoutPages();
}

void MeetingVideoGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressed)
        return QWidget::mouseReleaseEvent(event);
    // At width 500 a drag of -101 goes to the next page and -100 stays. One swipe turns at most
    // one page, and a plain click settles on the current one.
    m_pressed = false;
    const int drag = int(event->position().x()) - m_pressX;
    // A swipe past a fifth of the width turns the page.
    int page = m_page;
    if (drag < -width() / 5)
        ++page;
    else if (drag > width() / 5)
        --page;
    settleOn(page);
}

// ---- the dots ------------------------------------------------------------------------------

MeetingPageDots::MeetingPageDots(int count, int current, QWidget* parent)
    : QWidget(parent)
    , m_count(count)
    , m_current(current)
    , m_previous(current)
    , m_animation(new ClockAnimation(std::chrono::milliseconds(180), QEasingCurve::OutCubic, this)) {
    // Starts in the finished state, so the first current dot is at full width without an
    // animation.
    m_animation->setValue(1.0);
    connect(m_animation, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

// The animation restarts from 0 for the new pair. If a change comes while one is running, the dot
// before the previous one drops to its resting look at once.
void MeetingPageDots::setCurrent(int current) {
    if (current == m_current)
        return;
    m_previous = m_current;
    m_current = current;
    m_animation->setValue(0.0);
    m_animation->animateTo(1.0);
    update();
}

// What one dot gains the other loses: at t = 0.5 both are 12 wide, and their sum stays 24, so the
// row keeps its length.
double MeetingPageDots::dotWidth(int index) const {
    const double t = m_animation->value();
    if (index == m_current)
        return 8 + 8 * t;
    if (index == m_previous && m_previous != m_current)
        return 16 - 8 * t;
    return 8;
}

// One wide dot, the rest narrow, and gaps of 6: three dots need 16 + 8 + 8 + 12 = 44.
QSize MeetingPageDots::sizeHint() const {
    return {m_count * 8 + 8 + (m_count - 1) * 6, 8};
}

void MeetingPageDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double t = m_animation->value();
    double x = 0;
    for (int index = 0; index < m_count; ++index) {
        const double width = dotWidth(index);
        QColor color = kGridDotLight;
        // The colours cross over with the widths: the current dot goes from light to blue while
        // the previous one goes back, by the same t.
        if (index == m_current)
            color = QColor::fromRgbF(
                kGridDotLight.redF() + (kGridDotBlue.redF() - kGridDotLight.redF()) * t,
                kGridDotLight.greenF() + (kGridDotBlue.greenF() - kGridDotLight.greenF()) * t,
                kGridDotLight.blueF() + (kGridDotBlue.blueF() - kGridDotLight.blueF()) * t);
        else if (index == m_previous && m_previous != m_current)
            color =
                QColor::fromRgbF(kGridDotBlue.redF() + (kGridDotLight.redF() - kGridDotBlue.redF()) * t,
                                 kGridDotBlue.greenF() + (kGridDotLight.greenF() - kGridDotBlue.greenF()) * t,
                                 kGridDotBlue.blueF() + (kGridDotLight.blueF() - kGridDotBlue.blueF()) * t);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(x, 0, width, 8), 4, 4);
        x += width + 6;
    }
}

}  // namespace zuvaro::app

#include "moc_meeting_video_grid.cpp"
